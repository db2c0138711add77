#include "ZVAggregationTestSupport.h"

#include "import/ZVLibraryImport.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using Fields = ZVScriptedHTTPServer::Fields;
using Relayed = ZVLinxo2ImportDataProvider;

class ZVLinxo2ImportDataProviderTest : public ZVAggregationTest {
protected:
    void expectAccounts(const QByteArray& body) { service.expect("GET", "user/Linxo/accounts", ZVScriptedHTTPServer::json(200, body)); }
    void expectCategories(const QByteArray& body = "[]")
    {
        service.expect("GET", "user/Linxo/categories", ZVScriptedHTTPServer::json(200, body));
    }
    // One page then the empty one that ends the account.
    void expectTransactions(qint64 account, const QByteArray& page, const std::optional<qint64>& start = std::nullopt)
    {
        for (const QByteArray& body : {page, QByteArray("[]")}) {
            if (body == "[]" && page == "[]")
                break;
            Fields query = {{"page", body == "[]" ? "2" : "1"}};
            if (start)
                query.append({"startDate", QString::number(*start)});
            service.expect("GET", "user/Linxo/accounts/" + QByteArray::number(account) + "/transactions",
                           ZVScriptedHTTPServer::json(200, body))
                .query = query;
        }
        if (page == "[]") {
            Fields query = {{"page", "1"}};
            if (start)
                query.append({"startDate", QString::number(*start)});
            service.expect("GET", "user/Linxo/accounts/" + QByteArray::number(account) + "/transactions",
                           ZVScriptedHTTPServer::json(200, "[]"))
                .query = query;
        }
    }
    static QVariantList transactionsOf(const QVariantList& document, int index)
    {
        return document.value(index).toMap().value("transactions").toList();
    }
};

TEST_F(ZVLinxo2ImportDataProviderTest, ChosenAccountsComeInTheServiceOrderWithRewrittenTransactions)
{
    QBScopedClock clock(QDateTime(QDate(2024, 3, 12), QTime(9, 0), Qt::UTC));
    auto* provider = makeProvider<Relayed>();
    provider->setAccountInfos(ZVLinxoAccountInfoList{account(3, "Savings"), account(1, "Cheque")});
    expectAccounts(R"([{"id":1,"name":"Cheque","account_number":"FR76","connection_id":5,"balance":100},
                       {"id":2,"name":"Other","connection_id":5},
                       {"id":3,"name":"Savings","connection_id":8,"balance":"junk"}])");
    expectCategories(R"([{"id":10,"label":"Home"},{"id":11,"label":"Power","parent":{"id":10}}])");
    expectTransactions(1, QByteArray(R"([
        {"id":"a","amount":12.5,"date":)") + QByteArray::number(seconds(2024, 3, 5)) + R"(,"category_id":11,"type":"CHECK",
         "status":"BOOKED","category":"stale"},
        {"id":"b","amount":-2.5,"date":)" + QByteArray::number(seconds(2024, 3, 8)) + R"(,"transaction_date":)"
                           + QByteArray::number(seconds(2024, 3, 7)) + R"(,"category_id":99,"category":"stale","type":"ZZZ"}])");
    expectTransactions(3, R"([{"id":"a","amount":0.00001,"date":{"no":1}},{"amount":{"x":1},"date":"yesterday"}])");

    ASSERT_TRUE(download(provider));
    ASSERT_EQ(provider->status(), ZVImportDataProvider::DataReceived) << provider->log().toStdString();
    const QVariantList document = documentOf(provider);
    ASSERT_EQ(document.size(), 2);
    EXPECT_EQ(document[0].toMap().value("name"), "Cheque");
    EXPECT_EQ(document[0].toMap().value("number"), "FR76");
    EXPECT_EQ(document[1].toMap().value("name"), "Savings");
    EXPECT_FALSE(document[1].toMap().contains("number"));

    const QVariantList cheque = transactionsOf(document, 0);
    ASSERT_EQ(cheque.size(), 3);
    const QVariantMap first = cheque[0].toMap(), second = cheque[1].toMap(), opening = cheque[2].toMap();
    EXPECT_EQ(first.value("id"), "Linxo5_a");
    EXPECT_EQ(first.value("amount"), "12.5");
    EXPECT_EQ(first.value("date"), "2024-03-05");
    EXPECT_EQ(first.value("category"), "Home : Power");
    EXPECT_EQ(first.value("type"), text("Linxo.type.CHECK"));
    EXPECT_EQ(second.value("date"), "2024-03-07") << "the transaction date becomes the date";
    EXPECT_EQ(second.value("value_date"), "2024-03-08");
    EXPECT_FALSE(second.contains("transaction_date"));
    EXPECT_FALSE(second.contains("category"));
    EXPECT_EQ(second.value("type"), "ZZZ");
    EXPECT_EQ(opening.value("id"), "InitialBalance");
    EXPECT_EQ(opening.value("amount"), "90.000000");
    EXPECT_EQ(opening.value("date"), "2024-03-04");

    // Fields of the wrong type pass through and count for nothing.
    const QVariantList savings = transactionsOf(document, 1);
    ASSERT_EQ(savings.size(), 3);
    EXPECT_EQ(savings[0].toMap().value("id"), "Linxo8_a");
    EXPECT_EQ(savings[0].toMap().value("amount"), "0.00001");
    EXPECT_TRUE(savings[0].toMap().value("date").toMap().contains("no"));
    EXPECT_FALSE(savings[1].toMap().contains("id")) << "no identifier, no external ID";
    EXPECT_EQ(savings[1].toMap().value("date"), "yesterday");
    EXPECT_EQ(savings[2].toMap().value("amount"), "-0.000010");
    EXPECT_EQ(savings[2].toMap().value("date"), "2024-03-11");

    const QString log = provider->log();
    for (const char* piece : {"accounts/1/transactions", "accounts/3/transactions", "categories"})
        EXPECT_TRUE(log.contains(piece)) << piece;
    EXPECT_TRUE(log.contains("==> " + text("TransactionsInfo").replace("%@", "2")));
}

TEST_F(ZVLinxo2ImportDataProviderTest, StartDateIsTheEarlierDateLessThreeDaysOrTheWholeHistory)
{
    struct Case {
        QDate lastImport;
        QDate accountLast;
        std::optional<QDate> start;
    };
    const Case cases[] = {
        {QDate(2024, 3, 20), QDate(2024, 3, 10), QDate(2024, 3, 7)},
        {QDate(2024, 3, 1), QDate(2024, 3, 10), QDate(2024, 2, 27)},
        {QDate(2024, 3, 1), QDate(), QDate(2024, 2, 27)},
        {QDate(), QDate(2024, 3, 10), std::nullopt},
        {QDate(), QDate(), std::nullopt},
    };
    for (const Case& c : cases) {
        auto* provider = makeProvider<Relayed>();
        if (c.lastImport.isValid())
            provider->setLastImportDate(QDateTime(c.lastImport, QTime(12, 0), Qt::UTC));
        const QByteArray last = c.accountLast.isValid() ? ",\"lastDate\":\"" + c.accountLast.toString(Qt::ISODate).toLatin1() + "\"" : "";
        expectAccounts("[{\"id\":1,\"name\":\"A\",\"balance\":0" + last + "}]");
        expectCategories();
        std::optional<qint64> start;
        if (c.start) {
            const QDateTime from = c.lastImport.isValid() && (!c.accountLast.isValid() || c.lastImport < c.accountLast)
                                       ? QDateTime(*c.start, QTime(12, 0), Qt::UTC)
                                       : QDateTime(*c.start, QTime(0, 0));
            start = from.toSecsSinceEpoch();
        }
        expectTransactions(1, "[]", start);
        ASSERT_TRUE(download(provider));
        EXPECT_EQ(provider->status(), ZVImportDataProvider::DataReceived) << c.lastImport.toString().toStdString();
        const QVariantList only = transactionsOf(documentOf(provider), 0);
        ASSERT_EQ(only.size(), 1);
        EXPECT_EQ(only[0].toMap().value("id"), "InitialBalance");
    }
}

TEST_F(ZVLinxo2ImportDataProviderTest, AFailureLeavesTheDataAndEndsTheLogWithTheError)
{
    auto* provider = makeProvider<Relayed>();
    provider->setData("earlier");
    expectAccounts(R"([{"id":1,"name":"A"},{"id":2,"name":"B"},{"id":3,"name":"C"}])");
    expectCategories();
    expectTransactions(1, "[]");
    service.expect("GET", "user/Linxo/accounts/2/transactions", ZVScriptedHTTPServer::json(500, R"({"error":"Busy <now>"})"));
    ASSERT_TRUE(download(provider));
    EXPECT_EQ(provider->status(), ZVImportDataProvider::Failed);
    EXPECT_EQ(provider->data(), "earlier");
    EXPECT_TRUE(provider->log().endsWith("Busy &lt;now&gt;<br>")) << provider->log().toStdString();

    int calls = 0;
    provider->setStatus(ZVImportDataProvider::GettingData);
    provider->getDataWithCompletionHandler([&calls](ZVImportDataProvider*) { ++calls; });
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0) << "a busy provider ignores a second call";
}

TEST_F(ZVLinxo2ImportDataProviderTest, AmountsAreWrittenInTheCLocaleWhateverTheUserLocale)
{
    ZVTestEnvironment::ScopedLocale locale(QStringLiteral("de_DE"));
    auto* provider = makeProvider<Relayed>();
    expectAccounts(R"([{"id":1,"name":"A","balance":10.25}])");
    expectCategories();
    expectTransactions(1, R"([{"id":"x","amount":0.1},{"id":"y","amount":0.2}])");
    ASSERT_TRUE(download(provider));
    const QVariantList list = transactionsOf(documentOf(provider), 0);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[2].toMap().value("amount"), "9.950000") << "decimal sums, no binary drift and no comma";
}

TEST_F(ZVLinxo2ImportDataProviderTest, ChosenAccountsAreStoredSharedByCopiesAndUndoable)
{
    Relayed* provider = nullptr;
    step([&] {
        provider = makeProvider<Relayed>();
        ZVLibraryImport::of(library).addImportDataProviders({provider});
    });
    EXPECT_TRUE(provider->accountInfosJSON().isNull());
    step([&] { provider->setAccountInfos(ZVLinxoAccountInfoList{account(1, "Cheque"), account(2, "Card")}); });
    EXPECT_EQ(provider->accountInfosDescription(), "Cheque, Card");
    EXPECT_FALSE(provider->accountInfosJSON().contains(' ')) << "compact JSON";

    auto copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<Relayed>(provider->ID());
    ASSERT_TRUE(copied);
    ASSERT_TRUE(copied->accountInfos());
    EXPECT_EQ(copied->accountInfos()->first().get(), provider->accountInfos()->first().get());
    EXPECT_EQ(provider->plugin()->transactionsField("status"), "status");
    EXPECT_EQ(provider->plugin()->mappedValues().value(ZVImportPlugin::mappingKey("ZVTransactionStatus", "REFUNDED")), "ClearedStatus");

    const QString ID = provider->ID();
    saveAndReopen();
    auto* reopened = manager->objectWithID<Relayed>(ID);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->accountInfosDescription(), "Cheque, Card");
    step([&] { reopened->setAccountInfos(std::nullopt); });
    EXPECT_FALSE(reopened->accountInfos());
    undo();
    EXPECT_EQ(reopened->accountInfosDescription(), "Cheque, Card");
}

} // namespace
