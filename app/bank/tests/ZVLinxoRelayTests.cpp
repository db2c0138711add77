/*
 * Checks the Linxo calls that a signed-in user makes through the relay service, from provider
 * search and widget sessions to paged transactions and categories. The fixture signs in and
 * provides the access token before each test. A test then queues scripted replies in the order of
 * the requests, starts a call and waits for its handler. Results are often optional lists, and the
 * tests keep a null list, which stands for a failure or for nothing known yet, apart from an empty
 * one.
 */
#include "ZVBankTestSupport.h"

#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoConnection.h"
#include "bank/ZVLinxoProvider.h"

#include <QJsonDocument>

namespace {

using Fields = ZVScriptedHTTPServer::Fields;
using Response = ZVScriptedHTTPServer::Response;

class ZVLinxoRelayTest : public ZVBankTest {
protected:
    void SetUp() override
    {
        ZVBankTest::SetUp();
        signIn();
        giveToken();
        account.setID(31);
    }
    // Without a start date the expected query holds the page number alone. The reference lets a
    // caller refine the queued expectation.
    ZVScriptedHTTPServer::Expectation& expectPage(int page, const QByteArray& body, const QString& startDate = {})
    {
        auto& expectation = service.expect("GET", "user/Linxo/accounts/31/transactions", ZVScriptedHTTPServer::json(200, body));
        Fields query = {{"page", QString::number(page)}};
        if (!startDate.isEmpty())
            query.append({"startDate", startDate});
        expectation.query = query;
        expectation.headers = {{"Authorization", "Bearer access-1"}};
        return expectation;
    }
    std::pair<std::optional<QVariantList>, QString> runTransactions(const std::optional<QDateTime>& from = std::nullopt)
    {
        // The outer optional tells whether the handler has run, the inner one whether it was given
        // a list. Folding them into one would make a failed first page look like a call still
        // waiting.
        std::optional<std::pair<std::optional<QVariantList>, QString>> result;
        user->getLinxoTransactions(account, from, [&](const std::optional<QVariantList>& list, const QString& error) {
            result = {list, error};
        });
        // The limit covers the whole chain of page requests, since the handler runs once at its
        // end.
        EXPECT_TRUE(ZVWaitFor([&] { return result.has_value(); }, 30000));
        return result.value_or(std::pair<std::optional<QVariantList>, QString>());
    }
    // The call is passed in as a function, so one helper serves adding, editing and managing. The
    // session is returned and the error text goes out through the pointer.
    ZVUser::WidgetSession runWidget(const std::function<void(ZVUser::WidgetSessionHandler)>& call, QString* error)
    {
        std::optional<ZVUser::WidgetSession> result;
        call([&](const ZVUser::WidgetSession& session, const QString& text) {
            result = session;
            *error = text;
        });
        EXPECT_TRUE(ZVWaitFor([&] { return result.has_value(); }));
        return result.value_or(ZVUser::WidgetSession());
    }

    ZVLinxoAccountInfo account;
};

// A null list gives the same result as an empty one, so tests that care about the difference check
// the optional themselves.
QVariantList ids(const std::optional<QVariantList>& list)
{
    QVariantList result;
    for (const QVariant& element : list.value_or(QVariantList()))
        result.append(element.toMap().value("id"));
    return result;
}

TEST_F(ZVLinxoRelayTest, ProviderSearchSendsItsFilterIntactAndNoneWhenEmpty)
{
    // The 3 in this reply is not an object and is dropped, which leaves one provider.
    service.expect("GET", "Linxo/providers", ZVScriptedHTTPServer::json(200, R"([{"id":1,"name":"A"},3])")).query = Fields();
    // Blank, ampersand, plus, hash and equals sign all have a meaning in a URL, and the accents
    // need encoding. The server must still decode exactly this text.
    const QString filter = QStringLiteral("Crédit & Co+ #1=é");
    // This reply is an object where a list belongs, and the handler gets an empty list for it, not
    // a null one.
    auto& search = service.expect("GET", "Linxo/providers", ZVScriptedHTTPServer::json(200, "{}"));
    search.query = Fields{{"search", filter}};
    search.absentHeaders = {};
    std::optional<QList<std::shared_ptr<ZVLinxoProvider>>> providers, searched;
    int answers = 0;
    user->getLinxoProviders(QString(), [&](const auto& list, const QString&) { providers = list; ++answers; });
    ASSERT_TRUE(ZVWaitFor([&] { return answers == 1; }));
    user->getLinxoProviders(filter, [&](const auto& list, const QString&) { searched = list; ++answers; });
    ASSERT_TRUE(ZVWaitFor([&] { return answers == 2; }));
    ASSERT_TRUE(providers);
    ASSERT_EQ(providers->size(), 1);
    EXPECT_EQ(providers->first()->ID(), "1");
    ASSERT_TRUE(searched);
    EXPECT_TRUE(searched->isEmpty());
}

TEST_F(ZVLinxoRelayTest, ConnectionListSetsTheConnectionsNeedingActionAndClearsThemOnFailure)
{
    // Connection 2 needs action for its own status and connection 3 for that of its channel,
    // although its own status is SUCCESS. Connection 1 stays out.
    service.expect("GET", "user/Linxo/connections", ZVScriptedHTTPServer::json(200,
        R"([{"id":1,"status":"SUCCESS"},{"id":2,"status":"FAILED"},{"id":3,"status":"SUCCESS","channels":[{"status":"AUTH_FAILED"}]}])"));
    service.expect("POST", "user/Linxo/connections/synchronize", ZVScriptedHTTPServer::json(200, R"([{"id":1,"status":"SUCCESS"}])"));
    service.expect("GET", "user/Linxo/connections", ZVScriptedHTTPServer::json(500, R"({"error":"Down"})"));
    int changes = 0;
    // Three changes are expected in all: the first check, the synchronization and the failing
    // check each set the property once.
    QBObservation observation = user->observe(QStringLiteral("linxoConnectionsNeedingUserAction"),
                                              [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++changes; });
    EXPECT_FALSE(user->linxoConnectionsNeedingUserAction());

    user->checkLinxoConnections();
    ASSERT_TRUE(ZVWaitFor([&] { return changes == 1; }));
    ASSERT_TRUE(user->linxoConnectionsNeedingUserAction());
    QStringList needing;
    for (const auto& connection : *user->linxoConnectionsNeedingUserAction())
        needing.append(connection->ID());
    EXPECT_EQ(needing, QStringList({"2", "3"}));
    EXPECT_EQ(user->valueForKey("linxoConnectionsNeedingUserAction").toList().size(), 2);

    std::optional<QString> error;
    user->synchronizeLinxoConnections([&](const auto& list, const QString& text) {
        EXPECT_EQ(list->size(), 1);
        error = text;
    });
    ASSERT_TRUE(ZVWaitFor([&] { return error.has_value(); }));
    // An empty list says that the connections are known and none needs action. The failing check
    // below goes back to null, the state before the first check.
    ASSERT_TRUE(user->linxoConnectionsNeedingUserAction());
    EXPECT_TRUE(user->linxoConnectionsNeedingUserAction()->isEmpty());

    user->checkLinxoConnections();
    ASSERT_TRUE(ZVWaitFor([&] { return changes == 3; }));
    EXPECT_FALSE(user->linxoConnectionsNeedingUserAction());
}

TEST_F(ZVLinxoRelayTest, WidgetSessionReadsItsAddressesLastOneWinning)
{
    // Both close_url and redirect_url set the close address, and the later one in the query wins,
    // here the one on b.example. The callback address has its own field.
    service.expect("POST", "user/Linxo/widget/addConnection", ZVScriptedHTTPServer::json(200,
        R"({"url":"https://widget.example/start?close_url=https%3A%2F%2Fa.example%2Fclose&redirect_url=https%3A%2F%2Fb.example%2Fdone&aspsp_callback_uri=https%3A%2F%2Fc.example%2Fcb"})"))
        .absentHeaders = {"Content-Type"};
    service.expect("POST", "user/Linxo/widget/connections/12/providers/bnp-1/editCredentials",
                   ZVScriptedHTTPServer::json(200, R"({"url":"http://widget.example/plain"})"));
    QString error;
    const auto added = runWidget([&](auto handler) { user->createLinxoWidgetSessionForAddingConnection(handler); }, &error);
    EXPECT_EQ(added.widgetURL.host(), "widget.example");
    EXPECT_EQ(added.closeURL, QUrl("https://b.example/done"));
    EXPECT_EQ(added.callbackURL, QUrl("https://c.example/cb"));
    EXPECT_TRUE(error.isNull());

    const ZVLinxoConnection connection(QVariantMap{{"id", 12}, {"provider_id", "bnp-1"}});
    const auto plain = runWidget([&](auto handler) { user->createLinxoWidgetSessionForEditingCredentials(connection, handler); }, &error);
    // The reply itself was fine, so there is no error; its plain http address is just not handed
    // on as a widget address.
    EXPECT_TRUE(plain.widgetURL.isEmpty());
    EXPECT_TRUE(error.isNull());
}

TEST_F(ZVLinxoRelayTest, UnsafeIdentifiersAreRefusedBeforeSending)
{
    // The id becomes part of the request path. With its slashes and dots it would point to another
    // resource, so the call has to fail before a request is made.
    const ZVLinxoConnection bad(QVariantMap{{"id", "12/../../user"}, {"provider_id", "x"}});
    QString error;
    runWidget([&](auto handler) { user->createLinxoWidgetSessionForManagingAccounts(bad, handler); }, &error);
    // The message is translated text with a filled-in place. Taking the part before %1 compares
    // what is fixed and leaves the inserted detail open.
    EXPECT_TRUE(error.startsWith(text("UnknownError").section("%1", 0, 0)));
    std::optional<QString> deleted;
    user->deleteLinxoConnection(bad, [&](const QString& text) { deleted = text; });
    // No waiting here: the refusal reaches the handler before deleteLinxoConnection() returns.
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(deleted->isNull());
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(ZVLinxoRelayTest, PagesAreJoinedUntilTheFirstEmptyOne)
{
    // 600 ms after the epoch round to 1 second, hence the start date "1", which has to be repeated
    // on each page request.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(600, Qt::UTC);
    expectPage(1, R"([{"id":1},{"id":2}])", "1");
    expectPage(2, R"([{"id":3}])", "1");
    expectPage(3, "[]", "1");
    EXPECT_EQ(ids(runTransactions(start).first), QVariantList({1, 2, 3}));

    // An empty first page is a valid answer, so the list is there but has no elements.
    expectPage(1, "[]");
    const auto empty = runTransactions();
    ASSERT_TRUE(empty.first);
    EXPECT_TRUE(empty.first->isEmpty());
}

TEST_F(ZVLinxoRelayTest, LaterFailureKeepsTheEarlierPages)
{
    expectPage(1, R"([{"id":1}])");
    expectPage(2, R"([{"id":2}])");
    // The third page fails. The two pages before it are delivered together with the error, so a
    // caller must look at both values.
    service.expect("GET", "user/Linxo/accounts/31/transactions", ZVScriptedHTTPServer::json(500, R"({"error":"Busy"})"));
    const auto result = runTransactions();
    EXPECT_EQ(ids(result.first), QVariantList({1, 2}));
    EXPECT_EQ(result.second, "Busy");

    // When the very first page fails there is nothing to keep, and the list is null instead of
    // empty.
    service.expect("GET", "user/Linxo/accounts/31/transactions", ZVScriptedHTTPServer::json(500, R"({"error":"Busy"})"));
    EXPECT_FALSE(runTransactions().first);
}

TEST_F(ZVLinxoRelayTest, ServerIgnoringThePageNumberEndsWithAnError)
{
    expectPage(1, R"([{"id":1}])");
    // The second page equals the first, as from a server that ignores the page number. Its content
    // is not added again, and the run stops with an error instead of asking without end.
    expectPage(2, R"([{"id":1}])");
    const auto result = runTransactions();
    EXPECT_EQ(ids(result.first), QVariantList({1}));
    EXPECT_TRUE(result.second.contains("repeats")) << result.second.toStdString();
}

TEST_F(ZVLinxoRelayTest, CategoryMapJoinsParentLabelsAndStopsAtALoop)
{
    // Entry 3 climbs over 2 to 1 and gets all three labels, outermost first. Entry 4 names a
    // parent that does not exist and keeps its own label. Entries 5 and 6 are each other's parent,
    // so the climb from 5 takes in 6 and stops where it would meet 5 again.
    const QVariantList categories = QJsonDocument::fromJson(R"([
        {"id":1,"label":"Home"},
        {"id":2,"label":"Energy","parent":{"id":1}},
        {"id":3,"label":"Power","parent":{"id":2}},
        {"id":4,"label":"Orphan","parent":{"id":99}},
        {"id":5,"label":"Ping","parent":{"id":6}},
        {"id":6,"label":"Pong","parent":{"id":5}}])").toVariant().toList();
    const QVariantMap labels = ZVUser::categoryLabels(categories);
    EXPECT_EQ(labels.value("3"), "Home : Energy : Power");
    EXPECT_EQ(labels.value("4"), "Orphan");
    EXPECT_EQ(labels.value("5"), "Pong : Ping");

    // A failed request still calls the handler, with an empty map, so a caller can go on without
    // labels.
    service.expect("GET", "user/Linxo/categories", ZVScriptedHTTPServer::json(500, "{}"));
    std::optional<QVariantMap> failed;
    user->getLinxoCategories([&](const QVariantMap& map, const QString&) { failed = map; });
    ASSERT_TRUE(ZVWaitFor([&] { return failed.has_value(); }));
    EXPECT_TRUE(failed->isEmpty());
}

TEST_F(ZVLinxoRelayTest, AccountsAndCountriesBecomeRecordsAndNames)
{
    service.expect("GET", "user/Linxo/accounts", ZVScriptedHTTPServer::json(200, R"([{"id":5,"name":"Cheque"},"junk"])"));
    // Codes become names and the names are sorted. ZZ, QQ and the number 7 have no name and are
    // dropped, which leaves three of the six entries.
    service.expect("GET", "Linxo/countries", ZVScriptedHTTPServer::json(200, R"(["FR","ZZ","QQ","BE",7,"DE"])"));
    std::optional<QList<std::shared_ptr<ZVLinxoAccountInfo>>> accounts;
    std::optional<QStringList> countries;
    // One after the other: the script answers requests in order, and two requests in flight
    // at once may reach it either way round.
    user->getLinxoAccounts([&](const auto& list, const QString&) { accounts = list; });
    ASSERT_TRUE(ZVWaitFor([&] { return accounts.has_value(); }));
    user->getLinxoCountries([&](const auto& list, const QString&) { countries = list; });
    ASSERT_TRUE(ZVWaitFor([&] { return countries.has_value(); }));
    ASSERT_TRUE(accounts);
    ASSERT_EQ(accounts->size(), 1);
    EXPECT_EQ(accounts->first()->name(), "Cheque");
    EXPECT_EQ(countries.value_or(QStringList()), QStringList({"Belgium", "France", "Germany"}));
}

TEST(ZVUserRoundingTest, StartDateRoundsHalfAwayFromZero)
{
    EXPECT_EQ(ZVUser::roundedSecondsSinceEpoch(QDateTime::fromMSecsSinceEpoch(600, Qt::UTC)), 1);
    EXPECT_EQ(ZVUser::roundedSecondsSinceEpoch(QDateTime::fromMSecsSinceEpoch(1499, Qt::UTC)), 1);
    // -1.5 seconds become -2. Cutting off the fraction would give -1, and so would adding a half
    // and rounding down.
    EXPECT_EQ(ZVUser::roundedSecondsSinceEpoch(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)), -2);
}

} // namespace
