/*
 * Checks the JSON writer by producing each document twice, streamed and built as a whole tree, and
 * comparing the two. The fixture's json() supplies a writer with known fields, write() groups,
 * formats and encodes the transactions, and jq() passes the bytes through the external jq program.
 * Where the layout matters, the readings are compared with sorted keys; where streaming itself is
 * under test, the raw bytes are compared.
 */
#include "ZVExportTestSupport.h"

#include <QProcess>

#include "accounts/ZVAccount.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "foundation/QBStringEncoding.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"

namespace {

class ZVJSONExportPluginTest : public ZVExportTest {
protected:
    // Sets a small fixed mapping so that the expected texts stay short. "Amount" reads the
    // transaction's total while "Part" reads the split's own amount, so a transaction with splits
    // of -700 and -50 shows -750 and then both parts.
    ZVJSONExportPlugin* json()
    {
        auto* plugin = newPlugin<ZVJSONExportPlugin>();
        plugin->setTransactionsFields({"Name", "Amount"});
        plugin->setTransactionsMapping({{"Name", "name"}, {"Amount", "amount"}});
        plugin->setSplitsFields({"Part"});
        plugin->setSplitsMapping({{"Part", "amount"}});
        return plugin;
    }
    QByteArray write(ZVJSONExportPlugin* plugin, const QList<ZVTransaction*>& transactions, bool wholeTree = false)
    {
        plugin->setBuildsWholeTree(wholeTree);
        ZVExportedAccountList accounts = group(transactions);
        plugin->formatTransactions(accounts);
        std::optional<QString> text;
        return plugin->dataForAccounts(accounts, &text).value_or("<none>");
    }
    // jq's sorted reading, or its error.
    QString jq(const QByteArray& bytes, const QStringList& arguments = {"-S", "-c", "."})
    {
        QProcess process;
        process.start(QStringLiteral("jq"), arguments);
        process.write(bytes);
        // jq reads its input to the end, so the channel has to be closed or it would go on waiting
        // until the timeout below.
        process.closeWriteChannel();
        process.waitForFinished(20000);
        // Errors and a non-zero exit status are folded into the returned text, so a failed reading
        // shows up in the comparison and in its message.
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed()
               + (process.exitCode() ? QStringLiteral(" <exit %1>").arg(process.exitCode()) : QString());
    }
};

TEST_F(ZVJSONExportPluginTest, TheDefaultsWriteOneObjectPerAccountAndOnlyUTF8)
{
    auto* plugin = newPlugin<ZVJSONExportPlugin>();
    EXPECT_EQ(plugin->accountsPath(), QStringLiteral("accounts"));
    EXPECT_EQ(plugin->splitsPath(), QStringLiteral("splits"));
    EXPECT_EQ(plugin->availableEncodings(), QList<const QBStringEncoding*>({QBStringEncoding::UTF8StringEncoding()}));
    EXPECT_EQ(write(plugin, {}), QByteArray("{}"));
    // Choosing another encoding does not change what is written: UTF-8 stays the effective one.
    plugin->setEncoding(QBStringEncoding::ISOLatin1StringEncoding());
    EXPECT_EQ(plugin->effectiveEncoding(), QBStringEncoding::UTF8StringEncoding());
    // Clearing the path inside a step and undoing it must bring back the default "splits", which
    // shows that the setting takes part in undo.
    step([&] { plugin->setSplitsPath({}); });
    undo();
    EXPECT_EQ(plugin->splitsPath(), QStringLiteral("splits"));
}

TEST_F(ZVJSONExportPluginTest, PathsShapeTheDocumentStreamedAsTheTreeWouldBe)
{
    current->setNumber("FR76");
    ZVAccount* cash = addAccount("Cash");
    ZVTransaction* rent = book(current, "Rent \"March\"\\\t\x01", "-700");
    rent->addSplit()->setAmount(decimal("-50"));
    // Half a surrogate pair on its own is no character, so the expected texts have U+FFFD in its
    // place.
    ZVTransaction* coffee = book(cash, QString(QChar(0xD800)) + "Caf\u00e9", "-3.5");
    struct Case {
        const char* what;
        const char* accounts;
        const char* name;
        const char* transactions;
        const char* splits;
        QStringList fields;
        QString expected;
    };
    // An empty path leaves its part out: no name, no splits. With an empty accounts path the
    // transactions of both accounts share one top-level array, without name or number. In the last
    // case the account's name has already taken the key "transactions", so the text stays and the
    // list is dropped.
    const QList<Case> cases{
        {"defaults", "accounts", "name", "transactions", "splits", {},
         "{\"accounts\":[{\"name\":\"Current\",\"number\":\"FR76\",\"transactions\":[{\"Amount\":\"-750\",\"Name\":\"Rent "
         "\\\"March\\\"\\\\\\t\\u0001\",\"splits\":[{\"Part\":\"-700\"},{\"Part\":\"-50\"}]}]},{\"name\":\"Cash\",\"transactions\":"
         "[{\"Amount\":\"-3.5\",\"Name\":\"\uFFFDCaf\u00e9\",\"splits\":[{\"Part\":\"-3.5\"}]}]}]}"},
        {"two components and no splits", "data/accounts", "", "list", "", {},
         "{\"data\":{\"accounts\":[{\"number\":\"FR76\",\"list\":[{\"Amount\":\"-750\",\"Name\":\"Rent \\\"March\\\"\\\\\\t\\u0001\"}]},"
         "{\"list\":[{\"Amount\":\"-3.5\",\"Name\":\"\uFFFDCaf\u00e9\"}]}]}}"},
        {"accounts in the top-level object", "", "name", "transactions", "", {"Name"},
         "{\"transactions\":[{\"Name\":\"Rent \\\"March\\\"\\\\\\t\\u0001\"},{\"Name\":\"\uFFFDCaf\u00e9\"}]}"},
        {"a name where the transactions go", "accounts", "transactions", "transactions", "", {"detail/name"},
         "{\"accounts\":[{\"transactions\":\"Current\",\"number\":\"FR76\"},{\"transactions\":\"Cash\"}]}"},
    };
    for (const Case& c : cases) {
        ZVJSONExportPlugin* plugin = json();
        plugin->setAccountsPath(QString::fromUtf8(c.accounts));
        plugin->setAccountNamePath(QString::fromUtf8(c.name));
        plugin->setTransactionsPath(QString::fromUtf8(c.transactions));
        plugin->setSplitsPath(QString::fromUtf8(c.splits));
        if (!c.fields.isEmpty()) {
            plugin->setTransactionsFields(c.fields);
            plugin->setTransactionsMapping({{c.fields.first(), "name"}});
        }
        const QByteArray streamed = write(plugin, {rent, coffee});
        const QByteArray tree = write(plugin, {rent, coffee}, true);
        EXPECT_EQ(jq(streamed), jq(tree)) << c.what;
        // Two documents broken in the same way would give equal jq errors and pass the comparison
        // above, so the exit mark is looked for as well.
        EXPECT_FALSE(jq(streamed).contains("<exit")) << c.what << ": " << jq(streamed).toStdString();
        EXPECT_EQ(jq(streamed), jq(c.expected.toUtf8())) << c.what << "\n" << streamed.toStdString();
        EXPECT_FALSE(streamed.startsWith("\xEF\xBB\xBF"));
        EXPECT_FALSE(streamed.contains('\n'));
    }
    // A field path nests, and a text meeting an object is skipped.
    ZVJSONExportPlugin* nested = json();
    // "detail/name" opens an object under "detail" first. The amount -3.5 mapped to "detail" then
    // finds that object there and is left out.
    nested->setTransactionsFields({"detail/name", "detail"});
    nested->setTransactionsMapping({{"detail/name", "name"}, {"detail", "amount"}});
    nested->setSplitsPath({});
    EXPECT_EQ(jq(write(nested, {coffee})),
              jq("{\"accounts\":[{\"name\":\"Cash\",\"transactions\":[{\"detail\":{\"name\":\"\uFFFDCaf\u00e9\"}}]}]}"));
    // With -e, jq exits non-zero when its last output is null or false, so a path that leads
    // nowhere would add the exit mark.
    EXPECT_EQ(jq(write(nested, {coffee}), {"-e", "-c", ".accounts[0].transactions[0].detail.name"}),
              QStringLiteral("\"\uFFFDCaf\u00e9\""));
}

// Compares raw bytes, so key order and spacing count here, unlike in a reading sorted by jq.
TEST_F(ZVJSONExportPluginTest, TransactionsWrittenOneAtATimeGiveTheTreesBytes)
{
    current->setNumber("FR76");
    ZVAccount* cash = addAccount("Cash");
    const QList<ZVTransaction*> transactions{book(current, "Rent", "-700"), book(current, "Salary", "1500"),
                                             book(cash, "Coffee", "-3.5"), book(cash, "Tea", "-2")};
    transactions[1]->addSplit()->setAmount(decimal("100"));
    struct Case {
        const char* what;
        const char* name;
        const char* transactions;
        QStringList fields;
    };
    // Keys that collide or share an object are where writing piece by piece could part from the
    // tree: "info/name" opens an object that "info/list" must continue, a field called "splits"
    // meets the splits' own key, and "Name" appears twice.
    const Case cases[] = {
        {"defaults", "name", "transactions", {}},
        {"an object of their own", "name", "data/list", {}},
        {"an object the name opened", "info/name", "info/list", {}},
        {"a name where the transactions go", "list", "list", {}},
        {"a field named as the splits' key", "name", "transactions", {"Name", "splits"}},
        {"a field named twice", "name", "transactions", {"Name", "Amount", "Name"}},
        {"keys of several words", "name", "transactions", {"Value Date", "1st"}},
    };
    for (const Case& c : cases) {
        ZVJSONExportPlugin* plugin = json();
        plugin->setAccountNamePath(QString::fromUtf8(c.name));
        plugin->setTransactionsPath(QString::fromUtf8(c.transactions));
        if (!c.fields.isEmpty()) {
            QVariantMap mapping;
            // The map holds a repeated field once while the field list keeps both, so {"Name",
            // "Amount", "Name"} gives two mappings and three fields.
            for (const QString& field : c.fields)
                mapping.insert(field, "name");
            plugin->setTransactionsFields(c.fields);
            plugin->setTransactionsMapping(mapping);
        }
        const QByteArray streamed = write(plugin, transactions);
        EXPECT_EQ(streamed, write(plugin, transactions, true)) << c.what;
        EXPECT_FALSE(jq(streamed).contains("<exit")) << c.what << ": " << streamed.toStdString();
    }
}

} // namespace
