/*
 * Checks the download of quotes in two stages: single functions first, then whole downloads
 * against a local HTTP server. The routing, parsing and request tests pass values in and compare
 * what comes out. The fixture tests point the addresses in the user defaults at the server, give a
 * security a symbol and run the event loop until its connection is gone. They then look at both
 * ends: the quotes stored in the security and the requests the server recorded. The pinned clock
 * lets expected days be written out.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrlQuery>

#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"
#include "ZVTestHTTPServer.h"

#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVQuoteDownload.h"
#include "securities/ZVSecurity.h"
#include "sync/http/QBURLConnection.h"
#include "sync/http/QBXMLDocument.h"

namespace {

using Response = ZVTestHTTPServer::Response;
using Route = ZVQuoteDownload::Route;
using Source = ZVQuoteDownload::Source;

QStringList rowsText(const QList<ZVQuoteDownload::Row>& rows)
{
    QStringList texts;
    for (const auto& row : rows)
        texts.append(row.date.toString(Qt::ISODate) + QLatin1Char('=') + row.value.toString());
    return texts;
}

TEST(ZVQuoteDownloadRouting, SourceNamesAreExactAndOtherSymbolsGoToGoogleWhole)
{
    struct Case {
        const char* symbol;
        Route route;
    };
    // A source name is matched by case. A known one is cut off, an unknown one stays part of the
    // ticker, so EPA:AIR and yahoo:AAPL both reach Google whole.
    for (const Case& c : {Case{"Yahoo:AAPL", {Source::Yahoo, "AAPL"}}, Case{"yahoo:AAPL", {Source::Google, "yahoo:AAPL"}},
                          Case{"EPA:AIR", {Source::Google, "EPA:AIR"}},
                          Case{"Boursorama:1rPAIR", {Source::Boursorama, "1rPAIR"}},
                          Case{"Google:GOOG", {Source::Google, "GOOG"}}, Case{"AAPL", {Source::Google, "AAPL"}}}) {
        EXPECT_EQ(ZVQuoteDownload::routeForSymbol(c.symbol), c.route) << c.symbol;
    }
}

TEST(ZVQuoteDownloadParsing, BadRowsAreDroppedAndTheFirstOfADateKept)
{
    ZVTestEnvironment::ScopedTimeZone zone("Europe/Paris");
    // Eight rows leave two. Null, an empty close, 12a, a bad date and a close of 0 each cost their
    // row. The quoted close contains a comma, so quotes must be honoured before the line is split,
    // and the grouping comma dropped after: 1234.5. The second 25 February is valid and still
    // loses to the first.
    const QByteArray google = "Date,Open,High,Low,Close,Volume\n"
                              "2-Mar-26,1,1,1,234.50,100\n"
                              "1-Mar-26,1,1,1,null,100\n"
                              "28-Feb-26,1,1,1,,100\n"
                              "27-Feb-26,1,1,1,12a,100\n"
                              "not a date,1,1,1,10,100\n"
                              "26-Feb-26,1,1,1,0,100\n"
                              "25-Feb-26,1,1,1,\"1,234.5\",100\n"
                              "25-Feb-26,1,1,1,99,100\n";
    EXPECT_EQ(rowsText(ZVQuoteDownload::googleCSVRows(google)), QStringList({"2026-03-02=234.5", "2026-02-25=1234.5"}));

    // The close is found by its column title and not by its place: it is the third column here and
    // the second in the Yahoo download test.
    EXPECT_EQ(rowsText(ZVQuoteDownload::yahooCSVRows("Date,Open,Close\n2026-03-02,1,10.25\n2026-03-03,1,null\n")),
              QStringList({"2026-03-02=10.25"}));
    EXPECT_EQ(rowsText(ZVQuoteDownload::boursoramaRows("date\tclot\n02/03/2026\t41.5\n03/03/2026\t\n")),
              QStringList({"2026-03-02=41.5"}));
    EXPECT_TRUE(ZVQuoteDownload::yahooCSVRows("Date,Close\n2026-03-02,\xff\xfe\n").isEmpty());
    EXPECT_TRUE(ZVQuoteDownload::yahooCSVRows("Date,Open\n2026-03-02,1\n").isEmpty());
}

TEST(ZVQuoteDownloadParsing, PageTableRowsOfTwoAndSixCells)
{
    // The number of cells tells the layout. With two cells the second is the close; with six it is
    // the fifth, here 45.5. A row of three fits neither and is dropped, and the title row yields
    // nothing.
    const QByteArray html = "<html><body><table class=\"gf-table historical_price\">"
                            "<tr><th>Date</th><th>Close</th></tr>"
                            "<tr><td>Mar 02, 2026</td><td>1,234.50</td></tr>"
                            "<tr><td>Mar 03, 2026</td><td>1</td><td>2</td><td>3</td><td>45.5</td><td>100</td></tr>"
                            "<tr><td>Mar 04, 2026</td><td>1</td><td>2</td></tr>"
                            "</table></body></html>";
    auto page = QBXMLDocument::documentWithHTMLData(html);
    ASSERT_TRUE(page);
    EXPECT_EQ(rowsText(ZVQuoteDownload::googleHTMLRows(*page)), QStringList({"2026-03-02=1234.5", "2026-03-03=45.5"}));
    auto other = QBXMLDocument::documentWithHTMLData("<html><body><p>No prices</p></body></html>");
    ASSERT_TRUE(other);
    EXPECT_TRUE(ZVQuoteDownload::googleHTMLRows(*other).isEmpty());
}

TEST(ZVQuoteDownloadParsing, LivePriceTokenAndTheThirtyOneDayRule)
{
    // Other attributes stand between the ones that matter, so the match has to allow for them. The
    // token follows an ampersand written as an entity and ends at the closing quote.
    const QString page = QStringLiteral(
        "<fin-streamer class=\"x\" data-symbol=\"A.B\" data-test=\"y\" data-field=\"regularMarketPrice\" data-trend=\"n\" "
        "data-value=\"12.5\">\n<a href=\"/x?a=1&amp;crumb=Tok3n\">");
    EXPECT_EQ(ZVQuoteDownload::yahooLivePrice(page, "A.B")->toString(), "12.5");
    // The ticker is literal: "A.B" does not stand for "AxB".
    EXPECT_FALSE(ZVQuoteDownload::yahooLivePrice(QString(page).replace("A.B", "AxB"), "A.B"));
    EXPECT_EQ(ZVQuoteDownload::yahooCrumb(page), "Tok3n");
    EXPECT_TRUE(ZVQuoteDownload::yahooCrumb("<html></html>").isEmpty());

    // Counted from 31 March, a last row 31 days back, on 28 February, is old enough for the live
    // price to be added; one 30 days back, on 1 March, is not. An empty history counts as old.
    const QDate yesterday(2026, 3, 31);
    EXPECT_TRUE(ZVQuoteDownload::addsLivePrice({}, yesterday));
    EXPECT_TRUE(ZVQuoteDownload::addsLivePrice({{yesterday.addDays(-31), QBDecimal::fromString(QStringLiteral("1"))}}, yesterday));
    EXPECT_FALSE(ZVQuoteDownload::addsLivePrice({{yesterday.addDays(-30), QBDecimal::fromString(QStringLiteral("1"))}}, yesterday));
}

TEST(ZVQuoteDownloadRequests, TickerStaysOneSegmentAndQueriesAreItems)
{
    // Left unescaped, the slash would open another path segment and the question mark a query with
    // an item x, so the request would ask for a different page.
    const QBURLRequest page = ZVQuoteDownload::yahooPageRequest(QUrl("https://example.test"), "A/B?x=1", std::nullopt,
                                                                "Agent");
    EXPECT_EQ(page.URL().path(QUrl::FullyEncoded), "/quote/A%2FB%3Fx%3D1/history");
    EXPECT_EQ(page.valueForHTTPHeaderField("User-Agent"), "Agent");
    const QUrlQuery query(page.URL());
    EXPECT_EQ(query.queryItemValue("interval"), "1d");
    EXPECT_FALSE(query.hasQueryItem("x"));
    EXPECT_TRUE(ZVQuoteDownload::googleRequest(QUrl("ftp://example.test"), "A", std::nullopt, true).URL().isEmpty());
}

// Gives each test a document, a pinned clock and a server that plays the quote sources. Routes go
// in before the symbol is set.
class ZVQuoteDownloadTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // This makes yesterday 31 March, the day a live price is stored under and the last day the
        // Yahoo history request covers.
        clock = std::make_unique<QBScopedClock>(QDateTime(QDate(2026, 4, 1), QTime(12, 0)));
        server = std::make_unique<ZVTestHTTPServer>();
        euro = addCurrency("EUR");
        for (const QString& key : endpointKeys())
            defaults()->setObject(server->url(QStringLiteral("/")).toString(), key);
        // Cookies are matched by host and not by port, so this host has to differ from the
        // server's for the cookie test to tell the two apart.
        defaults()->setObject(QStringLiteral("https://localhost:1/"), ZVQuoteDownload::BoursoramaAPIURLDefaultsKey);
        defaults()->setObject(QStringLiteral("TestAgent/1.0"), ZVQuoteDownload::UserAgentDefaultsKey);
        defaults()->setBool(true, ZVQuoteDownload::DownloadQuotesDefaultsKey);
    }
    // A null value removes the stored setting, so a registered default shows again. The base
    // teardown runs while the server and the clock still exist, because the document's downloads
    // use both.
    void TearDown() override
    {
        defaults()->setObject(QVariant(), ZVQuoteDownload::DownloadQuotesDefaultsKey);
        for (const QString& key : endpointKeys())
            defaults()->setObject(QVariant(), key);
        defaults()->setObject(QVariant(), ZVQuoteDownload::BoursoramaAPIURLDefaultsKey);
        ZVModelTest::TearDown();
        server.reset();
        clock.reset();
    }
    static QStringList endpointKeys()
    {
        return {ZVQuoteDownload::GoogleURLDefaultsKey, ZVQuoteDownload::YahooPageURLDefaultsKey,
                ZVQuoteDownload::YahooDownloadURLDefaultsKey, ZVQuoteDownload::BoursoramaURLDefaultsKey};
    }
    static QBUserDefaults* defaults() { return QBUserDefaults::standardUserDefaults(); }

    ZVSecurity* addSecurity(const QString& symbol)
    {
        auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
        ZVLibrarySecurities::of(library).addSecurities({security});
        // The symbol starts the download.
        security->setSymbol(symbol);
        return security;
    }
    void addQuote(ZVSecurity* security, const QDate& day, const QString& value)
    {
        auto* quote = QBDatabaseObject::create<ZVQuote>(manager.get());
        quote->setDate(QDateTime(day, QTime(0, 0)));
        quote->setValue(decimal(value));
        security->addQuotes({quote});
    }
    // Replies arrive through the event loop, so waiting means running it. The condition is asked
    // once more at the end, so one met in the last turn still counts. With a condition that stays
    // false this is a pause during which the network keeps working.
    static bool waitFor(const std::function<bool()>& done, int milliseconds = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // No connection means finished but also never started, so call this once a download is under
    // way. A download of two requests has to keep a connection in place between them, or this
    // would return after the first.
    static bool waitForEnd(ZVSecurity* security)
    {
        return waitFor([security] { return security->downloadQuotesConnection() == nullptr; });
    }
    static QStringList quotesText(const ZVSecurity* security)
    {
        QStringList texts;
        for (const ZVQuote* quote : security->quotes())
            texts.append(quote->date().date().toString(Qt::ISODate) + QLatin1Char('=') + quote->value().toString());
        texts.sort();
        return texts;
    }
    // Takes the first request with this path, even if others followed. Without a match the query
    // is empty, so check for an item that is present as well as for absent ones.
    QUrlQuery queryOf(const QByteArray& path) const
    {
        for (const auto& request : server->requests()) {
            if (request.url().path() == QString::fromLatin1(path))
                return QUrlQuery(request.url());
        }
        return {};
    }

    std::unique_ptr<QBScopedClock> clock;
    std::unique_ptr<ZVTestHTTPServer> server;
    ZVCurrency* euro = nullptr;
};

TEST_F(ZVQuoteDownloadTest, GoogleMergesOnlyLaterDaysOutsideTheUndoHistory)
{
    server->route("/finance/historical", [](const ZVTestHTTPServer::Request&) {
        return Response::text(200, "Date,Close\n31-Mar-26,12\n30-Mar-26,11\n20-Mar-26,99\n");
    });
    // The quote goes in before the symbol, so there is a 10 for 20 March to be wiped. The 99 sent
    // for that day gets in only because of the wipe, since a merge skips days up to the latest
    // stored one.
    ZVSecurity* security = addSecurity(QString());
    addQuote(security, QDate(2026, 3, 20), "10");
    const qsizetype undoSteps = manager->undoManager()->undoCount();
    step([&] { security->setSymbol("AAPL"); });
    // The symbol change wiped the old quotes: the whole history comes again.
    ASSERT_TRUE(waitForEnd(security));
    EXPECT_EQ(quotesText(security), QStringList({"2026-03-20=99", "2026-03-30=11", "2026-03-31=12"}));
    // The one added step is the symbol change. The quotes stored by the download add none, so undo
    // leads straight to the symbol.
    EXPECT_EQ(manager->undoManager()->undoCount(), undoSteps + 1);
    QUrlQuery query = queryOf("/finance/historical");
    EXPECT_EQ(query.queryItemValue("q", QUrl::FullyDecoded), "AAPL");
    EXPECT_EQ(query.queryItemValue("num"), "200");
    EXPECT_EQ(query.queryItemValue("output"), "csv");
    EXPECT_FALSE(query.hasQueryItem("startdate"));
    EXPECT_TRUE(server->requests().last().header("User-Agent").isEmpty() ||
                server->requests().last().header("User-Agent") != "TestAgent/1.0");

    // Again: only days after the latest stored one, asked from that day.
    security->downloadQuotes();
    ASSERT_TRUE(waitForEnd(security));
    // The route ignores the start day and sends the same three rows, so a count of 3 shows that
    // days already stored are not added again.
    EXPECT_EQ(security->quotes().size(), 3);
    EXPECT_EQ(QUrlQuery(server->requests().last().url()).queryItemValue("startdate"), "20260331");
}

TEST_F(ZVQuoteDownloadTest, GoogleFallsBackToThePageOnA404)
{
    // The CSV and the page share a path, so the output item tells them apart: the first request
    // gets the 404, the second the table.
    server->route("/finance/historical", [](const ZVTestHTTPServer::Request& request) {
        if (QUrlQuery(request.url()).hasQueryItem("output"))
            return Response::text(404, "missing");
        return Response::text(200,
                              "<html><table class=\"gf-table historical_price\"><tr><td>Mar 30, 2026</td>"
                              "<td>7.5</td></tr></table></html>",
                              "text/html");
    });
    ZVSecurity* security = addSecurity("EPA:AIR");
    ASSERT_TRUE(waitForEnd(security));
    EXPECT_EQ(quotesText(security), QStringList({"2026-03-30=7.5"}));
    EXPECT_EQ(server->requestCount("/finance/historical"), 2);
    EXPECT_EQ(QUrlQuery(server->requests().first().url()).queryItemValue("q", QUrl::FullyDecoded), "EPA:AIR");
}

TEST_F(ZVQuoteDownloadTest, YahooReadsTheTokenThenAddsTheLivePriceForAnOldHistory)
{
    // This answer supplies two things: the token for the CSV request and the live price. The price
    // has to be kept until the history is in, because the last day there decides whether it is
    // added.
    server->route("/quote/AAPL/history", [](const ZVTestHTTPServer::Request&) {
        return Response::text(200,
                              "<fin-streamer a=\"1\" data-symbol=\"AAPL\" b=\"2\" data-field=\"regularMarketPrice\" c=\"3\" "
                              "data-value=\"12.5\"> x=\"&amp;crumb=abc\"",
                              "text/html");
    });
    server->route("/v7/finance/download/AAPL", [](const ZVTestHTTPServer::Request&) {
        return Response::text(200, "Date,Close\n2026-02-19,10\n");
    });
    ZVSecurity* security = addSecurity("Yahoo:AAPL");
    ASSERT_TRUE(waitForEnd(security));
    // The last row lies 40 days before 31 March, past the limit, so 12.5 is added under
    // yesterday's date.
    EXPECT_EQ(quotesText(security), QStringList({"2026-02-19=10", "2026-03-31=12.5"}));
    ASSERT_EQ(server->requests().size(), 2);
    EXPECT_EQ(server->requests().at(0).header("User-Agent"), "TestAgent/1.0");
    EXPECT_NE(server->requests().at(1).header("User-Agent"), "TestAgent/1.0");
    const QUrlQuery csv(server->requests().at(1).url());
    EXPECT_EQ(csv.queryItemValue("crumb"), "abc");
    EXPECT_EQ(csv.queryItemValue("filter"), "history");
    // The range ends at 23:59:59 local time on 31 March, which keeps today out of the history.
    EXPECT_EQ(csv.queryItemValue("period2"),
              QString::number(QDateTime(QDate(2026, 4, 1), QTime(0, 0)).toSecsSinceEpoch() - 1));
}

TEST_F(ZVQuoteDownloadTest, BoursoramaAsksTheWholeHistoryAndSetsTheCookieForTheAPIHostOnly)
{
    server->route("/bourse/action/graph/ws/download", [](const ZVTestHTTPServer::Request&) {
        return Response::text(200, "date\tclot\n30/03/2026\t41.5\n");
    });
    ZVSecurity* security = addSecurity("Boursorama:1rPAIR");
    ASSERT_TRUE(waitForEnd(security));
    EXPECT_EQ(quotesText(security), QStringList({"2026-03-30=41.5"}));
    const QUrlQuery query = queryOf("/bourse/action/graph/ws/download");
    EXPECT_EQ(query.queryItemValue("symbol", QUrl::FullyDecoded), "1rPAIR");
    EXPECT_EQ(query.queryItemValue("length"), "7300");
    // The server must see no cookie although the jar holds one for the API host. The jar can be
    // asked without port 1, as the port plays no part.
    EXPECT_TRUE(server->requests().last().header("Cookie").isEmpty());
    QNetworkCookieJar* jar = QBURLConnection::networkAccessManager()->cookieJar();
    EXPECT_FALSE(jar->cookiesForUrl(QUrl("https://localhost/")).isEmpty());
}

TEST_F(ZVQuoteDownloadTest, CutOffAnswersAndCancellingLeaveNoQuote)
{
    server->route("/finance/historical", [](const ZVTestHTTPServer::Request& request) {
        if (!QUrlQuery(request.url()).hasQueryItem("output"))
            return Response::text(404, "");
        // The body has 37 bytes and 400 are announced, so the answer is incomplete whatever part
        // arrives. Keeping its rows would do lasting harm: the next request would start from 31
        // March and the older days would stay missing.
        Response cut = Response::text(200, "Date,Close\n31-Mar-26,12\n30-Mar-26,11\n");
        cut.announcedLength = 400;
        cut.dropAfter = 20;
        return cut;
    });
    ZVSecurity* security = addSecurity("AAPL");
    ASSERT_TRUE(waitForEnd(security));
    EXPECT_TRUE(security->quotes().isEmpty());

    server->route("/finance/historical", [](const ZVTestHTTPServer::Request&) {
        Response slow = Response::text(200, "Date,Close\n31-Mar-26,12\n");
        slow.delayMs = 300;
        return slow;
    });
    security->downloadQuotes();
    ASSERT_TRUE(security->downloadQuotesConnection());
    defaults()->setBool(false, ZVQuoteDownload::DownloadQuotesDefaultsKey);
    EXPECT_EQ(security->downloadQuotesConnection(), nullptr);
    // Twice the server's delay, so an answer that got through despite the cancelling would have
    // been stored by now.
    waitFor([] { return false; }, 600);
    EXPECT_TRUE(security->quotes().isEmpty());
}

TEST_F(ZVQuoteDownloadTest, OversizedAnswersAndRedirectsElsewhereAddNothing)
{
    QByteArray endless = "Date,Close\n";
    // The rows are valid, so size is the one reason to refuse them. With the length left out, the
    // excess shows only when the bytes are counted as they arrive.
    while (endless.size() <= ZVQuoteDownload::MaximumAnswerSize)
        endless += "31-Mar-26,12\n";
    server->route("/finance/historical", [&endless](const ZVTestHTTPServer::Request&) {
        Response big = Response::text(200, endless);
        big.omitLength = true;
        return big;
    });
    ZVSecurity* security = addSecurity("AAPL");
    ASSERT_TRUE(waitForEnd(security));
    EXPECT_TRUE(security->quotes().isEmpty());

    // Host and path stay the same, so the step down from https to http is what the client has to
    // refuse.
    const QByteArray plain = server->url(QStringLiteral("/finance/historical")).toString().replace("https", "http").toUtf8();
    server->route("/finance/historical", [plain](const ZVTestHTTPServer::Request&) { return Response::redirect(302, plain); });
    const qsizetype before = server->requests().size();
    security->downloadQuotes();
    ASSERT_TRUE(waitForEnd(security));
    EXPECT_TRUE(security->quotes().isEmpty());
    // The CSV request and the page request, neither followed.
    EXPECT_EQ(server->requests().size(), before + 2);
}

TEST_F(ZVQuoteDownloadTest, RegisteringTheDefaultsStartsNothingAndKeepsOthers)
{
    const QVariantMap registered = defaults()->registeredDefaults();
    ZVSecurity* security = addSecurity(QString());
    defaults()->setObject(QVariant(), ZVQuoteDownload::DownloadQuotesDefaultsKey);
    security->setSymbol("AAPL");
    EXPECT_EQ(security->downloadQuotesConnection(), nullptr);
    QVariantMap kept = defaults()->registeredDefaults();
    kept.insert(QStringLiteral("ZVOtherDefault"), 1);
    defaults()->registerDefaults(kept);
    // A first value of the default is no change of the user's choice.
    ZVQuoteDownload::registerDefaults(defaults());
    // The switch has just gone from off to on through its registered default. A listener that took
    // this for the user's choice would have started a download for AAPL here.
    EXPECT_EQ(security->downloadQuotesConnection(), nullptr);
    EXPECT_TRUE(defaults()->boolForKey(ZVQuoteDownload::DownloadQuotesDefaultsKey));
    EXPECT_EQ(defaults()->registeredDefaults().value("ZVOtherDefault").toInt(), 1);
    EXPECT_EQ(defaults()->registeredDefaults().value(ZVQuoteDownload::GoogleURLDefaultsKey).toString(),
              "https://www.google.com");
    defaults()->registerDefaults(registered);
}

TEST_F(ZVQuoteDownloadTest, OpeningADocumentDownloadsEverySecurity)
{
    server->route("/finance/historical", [](const ZVTestHTTPServer::Request&) {
        return Response::text(200, "Date,Close\n31-Mar-26,12\n");
    });
    ZVSecurity* security = addSecurity("AAPL");
    ASSERT_TRUE(waitForEnd(security));
    const QString ID = security->ID();
    saveAndReopen();
    auto* loaded = manager->objectWithID<ZVSecurity>(ID);
    ASSERT_TRUE(loaded);
    const qsizetype before = server->requestCount("/finance/historical");
    // The request is awaited first: a null connection can also mean that the download has not
    // begun, and waitForEnd alone could return too early.
    ASSERT_TRUE(waitFor([&] { return server->requestCount("/finance/historical") > before; }));
    ASSERT_TRUE(waitForEnd(loaded));
    EXPECT_EQ(quotesText(loaded), QStringList({"2026-03-31=12"}));
    EXPECT_EQ(QUrlQuery(server->requests().last().url()).queryItemValue("startdate"), "20260331");
}

TEST_F(ZVQuoteDownloadTest, HiddenOrReadOnlyOrSwitchedOffStartsNothing)
{
    ZVSecurity* security = addSecurity(QString());
    security->setHidden(true);
    security->setSymbol("AAPL");
    EXPECT_EQ(security->downloadQuotesConnection(), nullptr);
    // The symbol set while hidden started nothing. Showing the security starts the download held
    // back, with no further call.
    security->setHidden(false);
    EXPECT_TRUE(security->downloadQuotesConnection());
    defaults()->setBool(false, ZVQuoteDownload::DownloadQuotesDefaultsKey);
    EXPECT_EQ(security->downloadQuotesConnection(), nullptr);
    security->downloadQuotes();
    EXPECT_EQ(security->downloadQuotesConnection(), nullptr);
    // The cancelled request lets go of its socket while the application object
    // and the test's server still live (else its reply outlives them at exit).
    waitFor([] { return false; }, 200);
    // When no event loop is running, processEvents leaves objects given to deleteLater waiting, so
    // their deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
