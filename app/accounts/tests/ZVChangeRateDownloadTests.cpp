/*
 * Downloads exchange rates from a test HTTP server and checks which answers may change the rate of
 * a currency. The fixture makes EUR the first currency and USD a second one at 0.9, then points
 * the service address to the server. A test sets the reply with answer(), turns the update default
 * on with startDownloads() and runs the event loop until the currency has let go of its
 * connection. The defaults are shared by the whole process, so TearDown() turns the updates off
 * again.
 */
#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>

#include "ZVModelTestSupport.h"
#include "ZVTestHTTPServer.h"

#include "accounts/ZVChangeRateConnection.h"
#include "accounts/ZVCurrency.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBMainThreadHandOver.h"

namespace {

using Response = ZVTestHTTPServer::Response;

class ZVChangeRateDownloadTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        server = std::make_unique<ZVTestHTTPServer>();
        // EUR has to be added first: the first currency is the one the others are converted to.
        // Its own rate stays 1 and is not downloaded.
        euro = addCurrency("EUR");
        dollar = addCurrency("USD", "0.9");
        defaults()->setObject(server->url(QStringLiteral("/")).toString(), ZVCurrency::ChangeRateServiceURLDefaultsKey);
    }
    void TearDown() override
    {
        // Switching the default off first cancels downloads still running, then the base class
        // tears down, and the server goes last so that no connection outlives it.
        defaults()->setBool(false, ZVCurrency::UpdateChangeRatesDefaultsKey);
        ZVModelTest::TearDown();
        server.reset();
    }

    static QBUserDefaults* defaults() { return QBUserDefaults::standardUserDefaults(); }
    void answer(const Response& response)
    {
        // The handler holds its own copy of the response, so callers can pass a temporary.
        server->route("/changeRate", [response](const ZVTestHTTPServer::Request&) { return response; });
    }
    // Turning the default on refreshes every currency of every open document.
    void startDownloads() { defaults()->setBool(true, ZVCurrency::UpdateChangeRatesDefaultsKey); }
    // Handles pending events in slices of at most 20 ms until the condition holds or the time is
    // up. The condition is read once more at the end, so a success in the last slice still counts.
    // With a condition that stays false this is a plain pause during which events keep running.
    static bool waitFor(const std::function<bool()>& done, int milliseconds = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // Returns at once when there is no connection, so a test that needs to see a download first
    // asserts that one has started.
    bool waitForAnswer(ZVCurrency* currency)
    {
        return waitFor([currency] { return currency->changeRateConnection() == nullptr; });
    }

    std::unique_ptr<ZVTestHTTPServer> server;
    ZVCurrency* euro = nullptr;
    ZVCurrency* dollar = nullptr;
};

TEST_F(ZVChangeRateDownloadTest, AnsweredRateIsStoredOutsideTheUndoHistoryAndOnlyForOthersThanTheFirst)
{
    // The space and the line feed around the number check that the body is trimmed before it is
    // read.
    answer(Response::text(200, " 0.5\n"));
    // Adding the currencies in SetUp() may have left undo steps, so the count is compared with
    // this one and not with zero.
    const qsizetype undoSteps = manager->undoManager()->undoCount();
    startDownloads();
    ASSERT_TRUE(dollar->changeRateConnection());
    EXPECT_EQ(euro->changeRateConnection(), nullptr);
    ASSERT_TRUE(waitForAnswer(dollar));
    EXPECT_EQ(dollar->changeRate().toString(), "0.5");
    EXPECT_EQ(euro->changeRate().toString(), "1");
    EXPECT_EQ(manager->undoManager()->undoCount(), undoSteps);
    ASSERT_EQ(server->requestCount("/changeRate"), 1);
    EXPECT_EQ(server->requests().last().target, "/changeRate?from=USD&to=EUR");
}

TEST_F(ZVChangeRateDownloadTest, AnythingButAPlainPositiveDecimalIn2xxKeepsTheRate)
{
    Response cut = Response::text(200, "0.123456789");
    // The reply promises 40 bytes and breaks off after 3. What has arrived by then, "0.1", would
    // be a valid rate by itself, so the broken transfer has to be noticed.
    cut.announcedLength = 40;
    cut.dropAfter = 3;
    // The server's address uses https. The redirect leads to the same path over http, which must
    // not be followed.
    const Response refused = Response::redirect(302, server->url(QStringLiteral("/changeRate")).toString().replace("https", "http").toUtf8());
    struct Case {
        const char* name;
        Response response;
    };
    for (const Case& c : {Case{"empty", Response::text(200, "")}, Case{"server error", Response::text(500, "0.7")},
                          Case{"words", Response::text(200, "abc")}, Case{"portal", Response::text(200, "<html>0.7</html>")},
                          Case{"exponent", Response::text(200, "5e-1")}, Case{"negative", Response::text(200, "-0.5")},
                          Case{"zero", Response::text(200, "0")}, Case{"ten megabytes", Response::text(200, QByteArray(10 << 20, '1'))},
                          Case{"reset mid-body", cut}, Case{"redirect to http", refused}}) {
        SCOPED_TRACE(c.name);
        answer(c.response);
        // The default is still on from the round before. Turning it off makes the next
        // startDownloads() a real change from off to on, which is what starts a refresh.
        defaults()->setBool(false, ZVCurrency::UpdateChangeRatesDefaultsKey);
        startDownloads();
        ASSERT_TRUE(dollar->changeRateConnection());
        ASSERT_TRUE(waitForAnswer(dollar));
        // Each round begins at 0.9, so an answer wrongly taken shows up in its own round, under
        // the name given to SCOPED_TRACE.
        EXPECT_EQ(dollar->changeRate().toString(), "0.9");
    }
}

TEST_F(ZVChangeRateDownloadTest, OpeningAWritableDocumentRefreshesEveryRate)
{
    answer(Response::text(200, "0.75"));
    // The document is saved and closed before the default goes on. The refresh seen below
    // therefore comes from opening the document and not from the switch.
    manager->saveChanges(manager->computeChanges());
    manager.reset();
    defaults()->setBool(true, ZVCurrency::UpdateChangeRatesDefaultsKey);
    manager = openDocument("test.zdb");
    library = manager->library();
    ZVCurrency* loaded = library->currencies().value(1);
    // Straight after the open there may be no connection yet, and waitForAnswer() would return at
    // once. The wait below looks at the rate instead.
    ASSERT_TRUE(loaded);
    // The refresh runs once the open has returned to the event loop.
    ASSERT_TRUE(waitFor([loaded] { return loaded->changeRate().toString() == QLatin1String("0.75"); }));
    EXPECT_EQ(library->currencies().first()->changeRateConnection(), nullptr);
}

TEST_F(ZVChangeRateDownloadTest, ACurrencyLoadedOnAWorkerFollowsTheDefaultOnceHandedOver)
{
    answer(Response::text(200, "0.75"));
    manager->saveChanges(manager->computeChanges());
    manager.reset();
    // As a document opened in the background: the manager is made on a worker
    // and the main thread takes it over.
    std::unique_ptr<ZVDatabaseManager> loaded;
    std::thread worker([this, &loaded] { loaded = openDocument("test.zdb"); });
    // The join has to come before the main thread reads loaded: it ends the worker's access and
    // makes its writes visible here.
    worker.join();
    ASSERT_TRUE(loaded);
    manager = std::move(loaded);
    library = manager->library();
    ZVCurrency* loadedDollar = library->currencies().value(1);
    ASSERT_TRUE(loadedDollar);
    // Until the main thread has taken the manager over the currency follows nothing.
    QCoreApplication::processEvents();
    // Running the event loop is not enough to end the waiting; that takes the explicit call to
    // handOver() on the main thread.
    EXPECT_TRUE(QBMainThreadHandOver::isWaiting(loadedDollar));
    QBMainThreadHandOver::handOver(manager.get());
    EXPECT_FALSE(QBMainThreadHandOver::isWaiting(loadedDollar));
    startDownloads();
    ASSERT_TRUE(loadedDollar->changeRateConnection());
    ASSERT_TRUE(waitForAnswer(loadedDollar));
    EXPECT_EQ(loadedDollar->changeRate().toString(), "0.75");
}

TEST_F(ZVChangeRateDownloadTest, TurningTheDefaultOffCancelsWithoutAnAnswer)
{
    Response slow = Response::text(200, "0.5");
    // The delay leaves 1.5 seconds between the arrival of the request and its answer, in which the
    // default is turned off.
    slow.delayMs = 1500;
    answer(slow);
    startDownloads();
    // Waiting until the server has counted the request makes sure that a download under way is
    // cancelled, not one that was still to be sent.
    ASSERT_TRUE(waitFor([this] { return server->requestCount("/changeRate") == 1; }));
    defaults()->setBool(false, ZVCurrency::UpdateChangeRatesDefaultsKey);
    EXPECT_EQ(dollar->changeRateConnection(), nullptr);
    // Two seconds exceed the delay of 1.5, so a late answer would have arrived by now and changed
    // the rate.
    waitFor([] { return false; }, 2000);
    EXPECT_EQ(dollar->changeRate().toString(), "0.9");
}

TEST_F(ZVChangeRateDownloadTest, MoreCurrenciesThanTheLimitWaitTheirTurn)
{
    // With USD this makes four currencies to download, while EUR as the first needs none. Hence
    // the four requests at the end.
    for (const char* code : {"CHF", "GBP", "JPY"})
        addCurrency(code, "2");
    Response answered = Response::text(200, "0.25");
    answered.delayMs = 50;
    answer(answered);
    const unsigned previous = QBURLConnection::maxNumberOfConcurrentConnections();
    QBURLConnection::setMaxNumberOfConcurrentConnections(1);
    startDownloads();
    // With one connection allowed and four wanted, some have to queue at once.
    EXPECT_GE(QBURLConnection::numberOfWaitingConnections(), 1);
    const bool done = waitFor([this] {
        for (const ZVCurrency* currency : library->currencies()) {
            if (currency->changeRateConnection())
                return false;
        }
        return true;
    });
    // The limit holds for the whole process. It is restored before ASSERT_TRUE, which leaves the
    // test on failure and would otherwise pass the limit of 1 on to later tests.
    QBURLConnection::setMaxNumberOfConcurrentConnections(previous);
    ASSERT_TRUE(done);
    for (const ZVCurrency* currency : library->currencies().mid(1))
        EXPECT_EQ(currency->changeRate().toString(), "0.25") << currency->code().toStdString();
    EXPECT_EQ(server->requestCount("/changeRate"), 4);
}

TEST_F(ZVChangeRateDownloadTest, NoRequestWithoutASafeAddressOrForUnsafeCodes)
{
    answer(Response::text(200, "0.5"));
    defaults()->setObject(server->url(QStringLiteral("/")).toString().replace("https", "http"),
                          ZVCurrency::ChangeRateServiceURLDefaultsKey);
    startDownloads();
    EXPECT_EQ(dollar->changeRateConnection(), nullptr);

    defaults()->setObject(server->url(QStringLiteral("/")).toString(), ZVCurrency::ChangeRateServiceURLDefaultsKey);
    // Put into the query as it is, this code would end the from value at the ampersand and add a
    // to parameter of its own. The address is valid again here, so the missing connection comes
    // from the code alone.
    dollar->setCode("U$D&to=X");
    EXPECT_EQ(dollar->changeRateConnection(), nullptr);
    // Eleven letters are too many for a code, while digits are allowed, as the next check shows.
    EXPECT_EQ(ZVChangeRateConnection::isValidCode("ABCDEFGHIJK"), false);
    EXPECT_EQ(ZVChangeRateConnection::isValidCode("BTC1"), true);
    // The updates are still on, so a valid code starts a download without another switch of the
    // default.
    dollar->setCode("GBP");
    ASSERT_TRUE(dollar->changeRateConnection()) << "a new code refreshes";
    ASSERT_TRUE(waitForAnswer(dollar));
    EXPECT_EQ(dollar->changeRate().toString(), "0.5");
}

TEST_F(ZVChangeRateDownloadTest, ReadOnlyDocumentsNeverAskAndAClosedDocumentIgnoresItsAnswer)
{
    Response slow = Response::text(200, "0.5");
    slow.delayMs = 500;
    answer(slow);
    manager->saveChanges(manager->computeChanges());
    // The same file is opened a second time as read-only while the writable document stays open,
    // so one switch of the default reaches both.
    auto readOnly = openDocument("test.zdb", true);
    startDownloads();
    for (const ZVCurrency* currency : readOnly->library()->currencies())
        EXPECT_EQ(currency->changeRateConnection(), nullptr);
    ASSERT_TRUE(dollar->changeRateConnection());
    // The document closes while the answer is still 500 ms away. The library pointer is cleared
    // with it, and dollar is not touched after this line.
    manager.reset();
    library = nullptr;
    // One second is longer than the delay, so the answer comes due when the currency no longer
    // exists.
    waitFor([] { return false; }, 1000);
    // The close may come before the request has reached the server, so zero is fine too. Two would
    // mean that the read-only document had asked as well.
    EXPECT_LE(server->requestCount("/changeRate"), 1);
}

TEST_F(ZVChangeRateDownloadTest, WithoutItsOwnAddressTheRateComesFromTheAccountServicesOrigin)
{
    QBUserDefaults* settings = defaults();
    settings->setObject(QVariant(), ZVCurrency::ChangeRateServiceURLDefaultsKey);
    settings->setObject(QStringLiteral("https://accounts.example.com:8443/api/v2?x=1"),
                        ZVCurrency::AccountServiceURLDefaultsKey);
    // Scheme, host and port are taken from the account service; its path and query are dropped.
    EXPECT_EQ(ZVCurrency::changeRateServiceURL(settings), QUrl("https://accounts.example.com:8443/"));
    settings->setObject(QStringLiteral("https://rates.example.com/base"), ZVCurrency::ChangeRateServiceURLDefaultsKey);
    // An address of its own takes precedence and keeps its path.
    EXPECT_EQ(ZVCurrency::changeRateServiceURL(settings), QUrl("https://rates.example.com/base"));
    settings->setObject(QVariant(), ZVCurrency::ChangeRateServiceURLDefaultsKey);
    settings->setObject(QVariant(), ZVCurrency::AccountServiceURLDefaultsKey);
    EXPECT_TRUE(ZVCurrency::changeRateServiceURL(settings).isEmpty());

    answer(Response::text(200, "0.75"));
    settings->setObject(server->url(QStringLiteral("/api/v2")).toString(), ZVCurrency::AccountServiceURLDefaultsKey);
    startDownloads();
    ASSERT_TRUE(waitForAnswer(dollar));
    // TearDown() doesn't touch this key, so it is cleared here to keep it out of the tests that
    // follow.
    settings->setObject(QVariant(), ZVCurrency::AccountServiceURLDefaultsKey);
    // The path begins at the root of the server: /api/v2 from the account address is not part of
    // it.
    EXPECT_EQ(server->requests().last().target, "/changeRate?from=USD&to=EUR");
    EXPECT_EQ(dollar->changeRate().toString(), "0.75");
}

} // namespace
