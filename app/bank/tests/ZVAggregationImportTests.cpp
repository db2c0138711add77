#include "ZVAggregationTestSupport.h"

#include "accounts/ZVAccount.h"
#include "import/ZVLibraryImport.h"
#include "import/session/ZVImportSession.h"
#include "library/ZVLibrary.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using Fields = ZVScriptedHTTPServer::Fields;

// Each provider runs through the import session into a document whose account "Cheque" the
// downloaded account's number maps; a second run over the overlap adds nothing twice.
class ZVAggregationImportTest : public ZVAggregationTest {
protected:
    void SetUp() override
    {
        ZVAggregationTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        step([&] {
            cheque = addAccount(QStringLiteral("Cheque"));
            cheque->setNumber(QStringLiteral("FR76"));
        });
    }
    template <class Provider>
    Provider* storedProvider()
    {
        Provider* provider = nullptr;
        step([&] {
            provider = QBDatabaseObject::create<Provider>(manager.get());
            ZVLibraryImport::of(library).addImportDataProviders({provider});
        });
        return provider;
    }
    // The whole road on a scratch copy, then the commit into the document.
    template <class Provider>
    void runImport(Provider* stored, const std::function<void(Provider*)>& prepare = {})
    {
        auto copy = QB::copyDatabaseManager(*manager);
        ZVImportSession session(copy.get());
        auto* provider = copy->objectWithID<Provider>(stored->ID());
        ASSERT_TRUE(provider);
        provider->setPluginClass(&ZVJSONImportPlugin::staticClass());
        provider->createPlugin();
        provider->plugin()->setDateFormat(QStringLiteral("yyyy-MM-dd"));
        if (prepare)
            prepare(provider);
        session.addDataProvider(provider);
        bool again = true;
        while (again) {
            again = false;
            session.getDataWithCompletionHandler([&again](ZVImportDataProvider*) { again = true; });
            ASSERT_TRUE(ZVWaitFor([&] { return !session.isGettingData(); }, 30000));
        }
        ASSERT_EQ(provider->status(), ZVImportDataProvider::DataReceived) << provider->log().toStdString();
        session.parseData();
        EXPECT_TRUE(session.mapAccounts().isEmpty()) << "the number maps the account";
        session.createAccounts();
        session.checkUnmappedValues();
        session.createTransactions();
        step([&] { ASSERT_TRUE(session.finalizeDataProviders(session.dataProviders())); });
    }
    QStringList filed() const
    {
        QStringList lines;
        for (const ZVTransaction* transaction : cheque->transactions()) {
            if (!transaction->isDeleted())
                lines.append(transaction->date().toUTC().date().toString(Qt::ISODate) + ' ' + transaction->amount().toString()
                             + ' ' + transaction->externalID() + ' '
                             + (transaction->status() == ZVTransactionStatus::clearedStatus() ? "cleared" : "other"));
        }
        lines.sort();
        return lines;
    }

    ZVAccount* cheque = nullptr;
};

QByteArray line(const char* id, const char* amount, qint64 date, const char* status = "BOOKED")
{
    return QByteArray("{\"id\":\"") + id + "\",\"amount\":" + amount + ",\"date\":" + QByteArray::number(date) + ",\"label\":\"L\",\"status\":\""
           + status + "\"}";
}

TEST_F(ZVAggregationImportTest, RelayedDownloadsAreFiledOnceWithTheInitialBalance)
{
    QBScopedClock clock(QDateTime(QDate(2024, 3, 12), QTime(9, 0), Qt::UTC));
    auto* stored = storedProvider<ZVLinxo2ImportDataProvider>();
    const auto expectRun = [&](const QByteArray& page, const std::optional<qint64>& start) {
        service.expect("GET", "user/Linxo/accounts",
                       ZVScriptedHTTPServer::json(200, R"([{"id":1,"name":"Cheque","account_number":"FR76","connection_id":5,"balance":100}])"));
        service.expect("GET", "user/Linxo/categories", ZVScriptedHTTPServer::json(200, "[]"));
        for (const QByteArray& body : {page, QByteArray("[]")}) {
            Fields query = {{"page", body == "[]" ? "2" : "1"}};
            if (start)
                query.append({QStringLiteral("startDate"), QString::number(*start)});
            service.expect("GET", "user/Linxo/accounts/1/transactions", ZVScriptedHTTPServer::json(200, body)).query = query;
        }
    };
    expectRun("[" + line("a", "12.5", seconds(2024, 3, 5)) + "," + line("b", "-2.5", seconds(2024, 3, 8), "PENDING") + "]", std::nullopt);
    ASSERT_NO_FATAL_FAILURE(runImport(stored));
    EXPECT_EQ(filed(), QStringList({"2024-03-04 90 InitialBalance other", "2024-03-05 12.5 Linxo5_a cleared",
                                    "2024-03-08 -2.5 Linxo5_b other"}));
    ASSERT_EQ(stored->lastImportDate(), QBClock::now());

    expectRun("[" + line("b", "-2.5", seconds(2024, 3, 8), "PENDING") + "," + line("c", "5", seconds(2024, 3, 11)) + "]",
              QBClock::now().addDays(-3).toSecsSinceEpoch());
    ASSERT_NO_FATAL_FAILURE(runImport(stored));
    EXPECT_EQ(filed(), QStringList({"2024-03-04 90 InitialBalance other", "2024-03-05 12.5 Linxo5_a cleared",
                                    "2024-03-08 -2.5 Linxo5_b other", "2024-03-11 5 Linxo5_c cleared"}));
}

TEST_F(ZVAggregationImportTest, DirectDownloadsAreFiledOnceWithTheOpeningBalance)
{
    QBScopedClock clock(QDateTime(QDate(2024, 3, 12), QTime(9, 0), Qt::UTC));
    auto* stored = storedProvider<ZVLinxoImportDataProvider>();
    auto info = std::make_shared<ZVLinxoAccountInfo>(QVariantMap{{"id", 31}, {"name", "Cheque"}, {"account_number", "FR76"}});
    step([&] {
        stored->setMail(QStringLiteral("bob@example.com"));
        stored->setAccountInfos(ZVLinxoAccountInfoList{info});
    });
    ASSERT_TRUE(stored->setAccessToken(QStringLiteral("token-1")));
    ASSERT_TRUE(stored->setAccessTokenExpirationDate(QBClock::now().addSecs(3600)));
    const auto expectRun = [&](const QByteArray& page, const std::optional<qint64>& start) {
        const QMap<QByteArray, QByteArray> bearer{{"Authorization", "Bearer token-1"}};
        service.expect("GET", "v2.1/categories", ZVScriptedHTTPServer::json(200, "[]")).headers = bearer;
        service.expect("GET", "v2.1/accounts/31", ZVScriptedHTTPServer::json(200, R"({"balance":1000})")).headers = bearer;
        for (const QByteArray& body : {page, QByteArray("[]")}) {
            Fields query = {{"account_id", "31"}, {"included_statuses", ZVLinxoImportDataProvider::IncludedStatuses},
                            {"limit", "500"}, {"page", body == "[]" ? "2" : "1"}};
            if (start)
                query.append({QStringLiteral("start_date"), QString::number(*start)});
            service.expect("GET", "v2.1/transactions", ZVScriptedHTTPServer::json(200, body)).query = query;
        }
    };
    expectRun("[" + line("7", "100", seconds(2024, 3, 5)) + "," + line("8", "-40", seconds(2024, 3, 9)) + "]", std::nullopt);
    ASSERT_NO_FATAL_FAILURE(runImport(stored));
    EXPECT_EQ(filed(), QStringList({"2024-03-04 940 InitialBalance other", "2024-03-05 100 7 cleared", "2024-03-09 -40 8 cleared"}));
    EXPECT_EQ(info->lastDate(), QDateTime(QDate(2024, 3, 9), QTime(12, 0), Qt::UTC)) << "the copy's download reached the record";

    // The earlier of the last import and the account's last date, less five days.
    expectRun("[" + line("8", "-40", seconds(2024, 3, 9)) + "," + line("9", "3", seconds(2024, 3, 11)) + "]",
              QDateTime(QDate(2024, 3, 4), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
    ASSERT_NO_FATAL_FAILURE(runImport(stored));
    EXPECT_EQ(filed(), QStringList({"2024-03-04 940 InitialBalance other", "2024-03-05 100 7 cleared", "2024-03-09 -40 8 cleared",
                                    "2024-03-11 3 9 cleared"}));
}

} // namespace
