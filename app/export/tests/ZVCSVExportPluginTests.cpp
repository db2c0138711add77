/*
 * Checks the text the CSV writer makes for small hand-built transactions, from default settings
 * and column mapping to quoting and a file on disk. Most tests build a configured plugin, run it
 * over grouped transactions and compare the result with literal lines. The quoting test takes its
 * expected text from the shared CSV line function instead, and two tests also let Python's csv
 * module read the output, so that the format is judged by a reader other than this program.
 * Formatting comes before the text is asked for, both in the helper and when a data handler runs
 * the steps.
 */
#include "ZVExportTestSupport.h"

#include <QProcess>
#include <QTemporaryFile>

#include "accounts/ZVAccount.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "foundation/QBCSVWriter.h"
#include "foundation/QBCharacterSeparator.h"
#include "platform/QBLocalizedString.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"

namespace {

using S = QBCharacterSeparator;

class ZVCSVExportPluginTest : public ZVExportTest {
protected:
    // A mapping links a column title to the key whose value fills it, while the field lists decide
    // which columns appear and in what order. A mapping without its field therefore gives no
    // column.
    ZVCSVExportPlugin* csv(const QStringList& fields, const QVariantMap& mapping, const QStringList& splitFields = {},
                           const QVariantMap& splitMapping = {})
    {
        auto* plugin = newPlugin<ZVCSVExportPlugin>();
        plugin->setTransactionsFields(fields);
        plugin->setTransactionsMapping(mapping);
        plugin->setSplitsFields(splitFields);
        plugin->setSplitsMapping(splitMapping);
        return plugin;
    }
    QString text(ZVCSVExportPlugin* plugin, const QList<ZVTransaction*>& transactions)
    {
        ZVExportedAccountList accounts = group(transactions);
        plugin->formatTransactions(accounts);
        return plugin->textForAccounts(accounts).value_or(QStringLiteral("<none>"));
    }
    // The rows as Python's csv module reads the bytes back.
    QString readByPython(const QByteArray& bytes, const QString& delimiter)
    {
        QProcess python;
        // splitlines(True) keeps the line ends, so a break inside a quoted cell reaches the reader
        // whole. ensure_ascii=False leaves letters such as é readable in the JSON. If Python
        // cannot be started the output is empty and the caller's comparison fails.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv,sys,json\n"
                                     "rows=list(csv.reader(sys.stdin.buffer.read().decode('utf-8').splitlines(True), delimiter=sys.argv[1]))\n"
                                     "print(json.dumps(rows, ensure_ascii=False))"),
                      delimiter});
        python.write(bytes);
        // The script reads its input to the end, so it would go on waiting if the channel stayed
        // open.
        python.closeWriteChannel();
        python.waitForFinished(20000);
        return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    }
};

TEST_F(ZVCSVExportPluginTest, ANewConfigurationHasItsDefaultsAndClassAnswers)
{
    auto* plugin = newPlugin<ZVCSVExportPlugin>();
    EXPECT_EQ(plugin->separator(), S::semicolonSeparator());
    EXPECT_EQ(plugin->accountNameColumn(), QBLocalizedString("Account"));
    EXPECT_TRUE(plugin->accountNumberColumn().isEmpty());
    EXPECT_EQ(plugin->transactionsFields().size(), 19);
    EXPECT_EQ(plugin->splitsFields().size(), 14);
    EXPECT_EQ(plugin->extension(), QStringLiteral("csv"));
    EXPECT_EQ(plugin->MIMEType(), QStringLiteral("text/csv"));
    EXPECT_EQ(ZVCSVExportPlugin::availableSeparators(),
              QList<const S*>({S::commaSeparator(), S::semicolonSeparator(), S::tabSeparator()}));
    EXPECT_EQ(ZVExportDataHandler::allowedPluginClasses().first(), &ZVCSVExportPlugin::staticClass());
    step([&] { plugin->setSeparator(S::tabSeparator()); });
    // Null resets the separator to the semicolon and is an undo step of its own, so a single undo
    // brings back the tab and not the first default.
    step([&] { plugin->setSeparator(nullptr); });
    EXPECT_EQ(plugin->separator(), S::semicolonSeparator());
    undo();
    EXPECT_EQ(plugin->separator(), S::tabSeparator());
}

TEST_F(ZVCSVExportPluginTest, RowsFollowTheHeaderAndSplitRowsRepeatTheTransactionCells)
{
    current->setNumber("FR76 1234");
    ZVAccount* cash = addAccount("Cash");
    ZVTransaction* rent = book(current, "Rent; March", "-700");
    rent->setComment("Flat");
    rent->splits().first()->setComment("Part one");
    // book() gives the transaction one split of -700. The two added here bring its amount to -775,
    // which is what the transaction's own column must show on each split row.
    rent->addSplit()->setAmount(decimal("-50"));
    rent->addSplit()->setAmount(decimal("-25"));
    ZVTransaction* coffee = book(cash, "Coffee \"large\"", "-3.5");
    const QVariantMap mapping{{"Name", "name"}, {"Memo", "comment"}, {"Amount", "amount"}};
    // Holds every split column used by the cases; each case copies only the ones it names. Memo
    // and Amount are also transaction columns, so they must not appear twice in the header.
    const QVariantMap splitMapping{{"Memo", "comment"}, {"Part", "amount"}, {"Amount", "amount"}};

    struct Case {
        const char* what;
        QStringList splitFields;
        const char* nameColumn;
        const char* numberColumn;
        const S* separator;
        QString expected;
    };
    // The account column stands first and a column fed only by splits comes last. Quotes depend on
    // the separator: "Rent; March" is quoted between semicolons but not between commas, and an
    // inner quote is doubled. Only the first split has a comment, so the other two rows fall back
    // to the transaction's Flat.
    const QList<Case> cases{
        {"transaction rows", {}, "Account", "", S::semicolonSeparator(),
         "Account;Name;Memo;Amount\n"
         "Current;\"Rent; March\";Flat;-775\n"
         "Cash;\"Coffee \"\"large\"\"\";;-3.5\n"},
        {"split rows", {"Memo", "Part"}, "", "Number", S::commaSeparator(),
         "Number,Name,Memo,Amount,Part\n"
         "FR76 1234,Rent; March,Part one,-775,-700\n"
         "FR76 1234,Rent; March,Flat,-775,-50\n"
         "FR76 1234,Rent; March,Flat,-775,-25\n"
         ",\"Coffee \"\"large\"\"\",,-3.5,-3.5\n"},
        // A column fed by the transaction and by its splits shows the split's cell.
        {"split rows of a shared column", {"Memo", "Amount"}, "", "", S::semicolonSeparator(),
         "Name;Memo;Amount\n"
         "\"Rent; March\";Part one;-700\n"
         "\"Rent; March\";Flat;-50\n"
         "\"Rent; March\";Flat;-25\n"
         "\"Coffee \"\"large\"\"\";;-3.5\n"},
    };
    for (const Case& c : cases) {
        QVariantMap splits;
        for (const QString& field : c.splitFields)
            splits.insert(field, splitMapping.value(field));
        // A new plugin for each case keeps columns and separator from carrying over to the next.
        ZVCSVExportPlugin* plugin = csv({"Name", "Memo", "Amount"}, mapping, c.splitFields, splits);
        plugin->setAccountNameColumn(QString::fromUtf8(c.nameColumn));
        plugin->setAccountNumberColumn(QString::fromUtf8(c.numberColumn));
        plugin->setSeparator(c.separator);
        const QString written = text(plugin, {rent, coffee});
        EXPECT_EQ(written, c.expected) << c.what;
        // Python's reader gives back the cells.
        const QString rows = readByPython(written.toUtf8(), c.separator->character());
        // The cell is looked for as JSON writes it: the doubled CSV quotes have become single
        // ones, each with a backslash in front.
        EXPECT_TRUE(rows.contains(QStringLiteral("\"Coffee \\\"large\\\"\""))) << rows.toStdString();
        EXPECT_TRUE(rows.contains(QStringLiteral("\"Rent; March\""))) << rows.toStdString();
    }
}

TEST_F(ZVCSVExportPluginTest, EdgeCasesGiveWholeLines)
{
    struct Case {
        const char* what;
        bool withTransaction;
        QStringList fields;
        const S* separator;
        const char* name;
        QString expected;
    };
    // With no account only the header is written. With no columns at all the header and the single
    // row are both empty but keep their line ends, hence two line breaks. A tab, a line break or a
    // leading space inside a cell brings quotes around it.
    const QList<Case> cases{
        {"no account", false, {"Name"}, S::semicolonSeparator(), "Rent", "Account;Name\n"},
        {"no fields, no account column", true, {}, S::semicolonSeparator(), "Rent", "\n\n"},
        {"a tab inside a tab-separated cell", true, {"Name"}, S::tabSeparator(), "a\tb", "Account\tName\nCurrent\t\"a\tb\"\n"},
        {"a line break", true, {"Name"}, S::commaSeparator(), "a\nb", "Account,Name\nCurrent,\"a\nb\"\n"},
        {"leading white space", true, {"Name"}, S::commaSeparator(), " padded", "Account,Name\nCurrent,\" padded\"\n"},
    };
    for (const Case& c : cases) {
        ZVCSVExportPlugin* plugin = csv(c.fields, {{"Name", "name"}});
        // A new plugin has an account name column by default, so an empty field list alone would
        // still write one column.
        if (c.fields.isEmpty())
            plugin->setAccountNameColumn({});
        plugin->setSeparator(c.separator);
        QList<ZVTransaction*> transactions;
        if (c.withTransaction)
            transactions.append(book(current, QString::fromUtf8(c.name), "-1"));
        EXPECT_EQ(text(plugin, transactions), c.expected) << c.what;
        // Removes the booked transaction, so each case starts from the same account.
        for (ZVTransaction* transaction : transactions)
            transaction->deleteObject();
    }
}

// Cells are looked at several characters at a time: a character that needs quotes
// anywhere in a long cell quotes it, as the quoting rule says.
TEST_F(ZVCSVExportPluginTest, ACharacterNeedingQuotesAnywhereInALongCellQuotesIt)
{
    ZVCSVExportPlugin* plugin = csv({"Name"}, {{"Name", "name"}});
    plugin->setAccountNameColumn({});
    // The list mixes characters that are plain special cases in CSV with others such as é and ~.
    // The test does not state which need quotes; it asks only that the plugin and the line
    // function agree.
    for (const QChar special : {QChar(u';'), QChar(u'"'), QChar(u'\t'), QChar(0x7F), QChar(u'é'), QChar(u'~')}) {
        // The name is 21 characters long each time while the special one moves from index 1 to 20.
        // At 3 it is xxx, the special character and 17 times y. A scan that handles several
        // characters at once thus meets it at different places within a group.
        for (int at = 1; at <= 20; ++at) {
            const QString name = QString(at, u'x') + special + QString(20 - at, u'y');
            ZVTransaction* transaction = book(current, name, "-1");
            EXPECT_EQ(text(plugin, {transaction}),
                      QB::CSVLineWithSeparator({QStringLiteral("Name")}, ";") + QB::CSVLineWithSeparator({name}, ";"))
                << at << ' ' << int(special.unicode());
            transaction->deleteObject();
        }
    }
}

TEST_F(ZVCSVExportPluginTest, AFileWrittenThroughTheHandlerReadsBackInPython)
{
    book(current, "Café ; \"quoted\"", "-1234.5");
    ZVCSVExportPlugin* plugin = csv({"Name", "Amount"}, {{"Name", "name"}, {"Amount", "amount"}});
    plugin->setSeparator(S::commaSeparator());
    plugin->setDecimalSeparator(S::commaSeparator());
    plugin->setGroupingSeparator(S::spaceSeparator());
    auto* handler = QBDatabaseObject::create<ZVURLExportDataHandler>(manager.get());
    handler->setPlugin(plugin);
    handler->setDataURL(QUrl::fromLocalFile(folder.filePath("out.csv")));
    // The steps run in the order they depend on each other: accounts are grouped, values checked,
    // transactions formatted, the data made and then written to the URL. The status is read
    // directly after the last call, without waiting for the event loop.
    handler->createAccountsFromTransations(transactionsOf(current));
    handler->checkUnmappedValues();
    handler->formatTransactions();
    handler->createData();
    handler->handleDataWithCompletionHandler({});
    ASSERT_EQ(handler->status(), ZVExportDataHandler::Handled) << handler->log().toStdString();
    QFile file(folder.filePath("out.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // With these separators -1234.5 is written as -1 234,5. Its decimal comma is also the column
    // separator, so the amount comes back as one cell only if it was quoted.
    EXPECT_EQ(readByPython(file.readAll(), ","),
              QStringLiteral("[[\"Account\", \"Name\", \"Amount\"], [\"Current\", \"Café ; \\\"quoted\\\"\", \"-1 234,5\"]]"));
}

} // namespace
