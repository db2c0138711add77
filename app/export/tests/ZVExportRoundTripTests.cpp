/*
 * Writes transactions with an export plugin, parses the resulting bytes with the import plugin for
 * the same format, and compares the parsed values with what was booked. The fixture supplies the
 * two halves, write and read, and a test chains them, passing the reader whatever settings the
 * format needs to match the writer. OFX and QIF values are looked up by the format's own tags,
 * while CSV and JSON values are looked up by the field names set in useFields. Texts are chosen to
 * contain characters that are special in the format under test.
 */
#include "ZVExportTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVOFXExportPlugin.h"
#include "export/writers/ZVQIFExportPlugin.h"
#include "foundation/QBCharacterSeparator.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"

// What a file written here gives back through our own readers.
namespace {

class ZVExportRoundTripTest : public ZVExportTest {
protected:
    QByteArray write(ZVExportPlugin* plugin, const QList<ZVTransaction*>& transactions)
    {
        ZVExportedAccountList accounts = group(transactions);
        plugin->checkUnmappedValues(accounts);
        plugin->formatTransactions(accounts);
        std::optional<QString> text;
        return plugin->dataForAccounts(accounts, &text).value_or("<none>");
    }
    // Callers name the reader class explicitly, because a lambda passed as configure cannot be
    // used to deduce it.
    template <class Reader>
    ZVImportedAccountList read(const QByteArray& bytes, const QString& dateFormat = {},
                               const std::function<void(Reader*)>& configure = {})
    {
        auto* reader = QBDatabaseObject::create<Reader>(manager.get());
        // An empty format leaves the reader's own setting alone, as the OFX test does.
        if (!dateFormat.isEmpty())
            reader->setDateFormat(dateFormat);
        // An empty std::function throws when called, so the default has to be skipped.
        if (configure)
            configure(reader);
        std::optional<QString> text;
        // A failed parse becomes an empty list, which is why the tests assert the number of
        // accounts before indexing into it.
        return reader->parseData(bytes, &text).value_or(ZVImportedAccountList{});
    }
};

TEST_F(ZVExportRoundTripTest, OFXGivesBackAccountsIdentifiersAmountsAndTexts)
{
    current->setNumber("FR76-1");
    // The ampersand and angle brackets are markup characters in OFX, so the name survives only if
    // the writer escapes them and the reader turns them back.
    ZVTransaction* rent = book(current, "M&S <Rent>", "-1000.25");
    rent->setComment("two\nlines");
    rent->setNumber("12");
    ZVTransaction* other = book(current, "Other", "5");
    const ZVImportedAccountList accounts = read<ZVOFXImportPlugin>(write(newPlugin<ZVOFXExportPlugin>(), {rent, other}));
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0]->number(), QStringLiteral("FR76-1"));
    ASSERT_EQ(accounts[0]->transactions().size(), 2);
    const ZVImportedValues& first = accounts[0]->transactions()[0]->values();
    EXPECT_EQ(first.value("NAME"), QStringLiteral("M&S <Rent>"));
    // This one is not given back unchanged: the line break in the comment arrives as a single
    // space.
    EXPECT_EQ(first.value("MEMO"), QStringLiteral("two lines"));
    EXPECT_EQ(first.value("TRNAMT"), QStringLiteral("-1000.25"));
    EXPECT_EQ(first.value("CHECKNUM"), QStringLiteral("12"));
    EXPECT_EQ(first.value("DTPOSTED"), QStringLiteral("20240305"));
    // Identifiers differ per transaction, so that matching keeps them apart.
    EXPECT_NE(first.value("FITID"), accounts[0]->transactions()[1]->values().value("FITID"));
}

TEST_F(ZVExportRoundTripTest, QIFGivesBackDatesAmountsNamesCategoriesAndSplits)
{
    ZVCategory* food = addCategory("Food");
    ZVTransaction* shared = book(current, "Shared", "-30");
    shared->setComment("memo");
    // The booked transaction already has one split. It is cut to -20 and a second of -10 is added,
    // so the parts still add up to the total of -30.
    shared->splits().first()->setAmount(decimal("-20"));
    shared->splits().first()->setCategory(food);
    shared->addSplit()->setAmount(decimal("-10"));
    auto* plugin = newPlugin<ZVQIFExportPlugin>();
    // Writer and reader are given the same format, since a QIF date does not say in which order
    // its parts stand.
    plugin->setDateFormat("yyyy-MM-dd");
    const ZVImportedAccountList accounts = read<ZVQIFImportPlugin>(write(plugin, {shared}), "yyyy-MM-dd");
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0]->name(), QStringLiteral("Current"));
    ASSERT_EQ(accounts[0]->transactions().size(), 1);
    // From here on the local name hides the fixture's read, so the file has to be parsed before
    // this line.
    const ZVImportedTransaction& read = *accounts[0]->transactions()[0];
    EXPECT_EQ(read.values().value("D"), QStringLiteral("2024-03-05"));
    EXPECT_EQ(read.values().value("P"), QStringLiteral("Shared"));
    EXPECT_EQ(read.values().value("M"), QStringLiteral("memo"));
    EXPECT_EQ(read.values().value("T"), QStringLiteral("-30"));
    ASSERT_EQ(read.splits().size(), 2);
    // In a split, S carries the category and $ the amount. The second split was given no category,
    // so only its amount is checked.
    EXPECT_EQ(read.splits()[0].value("S"), QStringLiteral("Food"));
    EXPECT_EQ(read.splits()[0].value("$"), QStringLiteral("-20"));
    EXPECT_EQ(read.splits()[1].value("$"), QStringLiteral("-10"));
}

TEST_F(ZVExportRoundTripTest, QIFGivesBackATransferAsTheBracketedAccount)
{
    ZVAccount* card = addAccount("Credit Card");
    ZVTransaction* payment = book(current, "Card payment", "-200");
    // Linking the only split to another account makes the entire payment a transfer.
    payment->splits().first()->setLinkedAccount(card);
    ZVTransaction* shared = book(current, "Shared", "-30");
    shared->splits().first()->setAmount(decimal("-20"));
    shared->addSplit()->setAmount(decimal("-10"));
    // The linked split is the one just added, so last() must follow addSplit().
    shared->splits().last()->setLinkedAccount(card);
    auto* plugin = newPlugin<ZVQIFExportPlugin>();
    plugin->setDateFormat("yyyy-MM-dd");
    const ZVImportedAccountList accounts = read<ZVQIFImportPlugin>(write(plugin, {payment, shared}), "yyyy-MM-dd");
    ASSERT_EQ(accounts.size(), 1);
    ASSERT_EQ(accounts[0]->transactions().size(), 2);
    EXPECT_EQ(accounts[0]->transactions()[0]->values().value("L"), QStringLiteral("[Credit Card]"));
    // With a single split, the transfer stands in the transaction's L field and no split lines are
    // read.
    EXPECT_TRUE(accounts[0]->transactions()[0]->splits().isEmpty());
    const ZVImportedTransaction& split = *accounts[0]->transactions()[1];
    // With two splits, L is absent and the bracketed account moves to the S field of the split
    // that is linked, here the second one.
    EXPECT_FALSE(split.values().contains("L"));
    ASSERT_EQ(split.splits().size(), 2);
    EXPECT_EQ(split.splits()[0].value("$"), QStringLiteral("-20"));
    EXPECT_EQ(split.splits()[1].value("S"), QStringLiteral("[Credit Card]"));
    EXPECT_EQ(split.splits()[1].value("$"), QStringLiteral("-10"));
}

// Fields named apart from their key paths, as a user would; the reader knows only the names.
void useFields(ZVExportPlugin* plugin)
{
    plugin->setDateFormat("yyyy-MM-dd");
    plugin->setTransactionsFields({"Date", "Name", "Memo", "Number", "Amount"});
    // Maps each field name to the key path it is read from; Memo, for example, is filled from
    // comment.
    plugin->setTransactionsMapping(
        {{"Date", "date"}, {"Name", "name"}, {"Memo", "comment"}, {"Number", "number"}, {"Amount", "amount"}});
    // Part and Amount both map to the key path amount, one on the split and the other on the
    // transaction. A CSV row holds both, so they need different names: -20.5 beside -30.5.
    plugin->setSplitsFields({"Category", "Part"});
    plugin->setSplitsMapping({{"Category", "category"}, {"Part", "amount"}});
}

TEST_F(ZVExportRoundTripTest, CSVGivesBackEveryRowWithEachSeparator)
{
    // Each separator occurs inside some value: the semicolon in this category, the comma in the
    // name and the tab in the memo. Every pass of the loop therefore has a field that must be
    // quoted to stay whole.
    ZVCategory* food = addCategory("Food; \"fresh\"");
    // The leading space is part of the name and must not be trimmed on the way.
    ZVTransaction* shared = book(current, " Shared, \"café\"", "-30.5");
    shared->setComment("two\nlines\ttabbed");
    // The leading zeros are lost if the number is treated as numeric anywhere.
    shared->setNumber("0012");
    shared->splits().first()->setAmount(decimal("-20.5"));
    shared->splits().first()->setCategory(food);
    shared->addSplit()->setAmount(decimal("-10"));
    ZVTransaction* plain = book(current, "Salary", "1500");

    for (const QBCharacterSeparator* separator :
         {QBCharacterSeparator::semicolonSeparator(), QBCharacterSeparator::commaSeparator(),
          QBCharacterSeparator::tabSeparator()}) {
        SCOPED_TRACE(separator->character().toStdString());
        auto* writer = newPlugin<ZVCSVExportPlugin>();
        useFields(writer);
        writer->setSeparator(separator);
        const QByteArray bytes = write(writer, {shared, plain});
        // The account name is not among the fields set in useFields. It travels in a column of its
        // own, whose name the reader takes from the writer.
        const ZVImportedAccountList accounts = read<ZVCSVImportPlugin>(bytes, "yyyy-MM-dd", [&](ZVCSVImportPlugin* r) {
            r->setSeparator(separator);
            r->setAccountNameColumn(writer->accountNameColumn());
        });
        ASSERT_EQ(accounts.size(), 1) << bytes.constData();
        EXPECT_EQ(accounts[0]->name(), QStringLiteral("Current"));
        // One row per split, the transaction's values on each; a transaction without split fields set alone.
        ASSERT_EQ(accounts[0]->transactions().size(), 3) << bytes.constData();
        const ZVImportedValues& first = accounts[0]->transactions()[0]->values();
        EXPECT_EQ(first.value("Date"), QStringLiteral("2024-03-05"));
        EXPECT_EQ(first.value("Name"), QStringLiteral(" Shared, \"café\""));
        EXPECT_EQ(first.value("Memo"), QStringLiteral("two\nlines\ttabbed"));
        EXPECT_EQ(first.value("Number"), QStringLiteral("0012"));
        EXPECT_EQ(first.value("Amount"), QStringLiteral("-30.5"));
        EXPECT_EQ(first.value("Category"), QStringLiteral("Food; \"fresh\""));
        EXPECT_EQ(first.value("Part"), QStringLiteral("-20.5"));
        const ZVImportedValues& second = accounts[0]->transactions()[1]->values();
        EXPECT_EQ(second.value("Name"), first.value("Name"));
        // The transaction's values are repeated on the second row, but the category belongs to the
        // first split and must not be carried down.
        EXPECT_EQ(second.value("Category"), QString());
        EXPECT_EQ(second.value("Part"), QStringLiteral("-10"));
        const ZVImportedValues& third = accounts[0]->transactions()[2]->values();
        EXPECT_EQ(third.value("Name"), QStringLiteral("Salary"));
        EXPECT_EQ(third.value("Amount"), QStringLiteral("1500"));
        // Salary was booked without touching its split, which holds the full amount, so Part
        // equals Amount.
        EXPECT_EQ(third.value("Part"), QStringLiteral("1500"));
    }
}

TEST_F(ZVExportRoundTripTest, JSONGivesBackAccountsTransactionsAndSplits)
{
    current->setNumber("FR76 \"1\"");
    ZVAccount* cash = addAccount("Cash");
    ZVCategory* food = addCategory("Food/Fresh");
    // The backslash, the quotes and the control character all need escaping in JSON. The control
    // character ends the literal, so no following letter can be read as part of its hex escape.
    ZVTransaction* shared = book(current, "Shared \\ \"café\"\x01", "-30.5");
    shared->setComment("two\nlines");
    shared->setNumber("12");
    shared->splits().first()->setAmount(decimal("-20.5"));
    shared->splits().first()->setCategory(food);
    shared->addSplit()->setAmount(decimal("-10"));
    ZVTransaction* coffee = book(cash, "Coffee", "-3");

    auto* writer = newPlugin<ZVJSONExportPlugin>();
    useFields(writer);
    const ZVImportedAccountList accounts
        = read<ZVJSONImportPlugin>(write(writer, {shared, coffee}), "yyyy-MM-dd", [&](ZVJSONImportPlugin* r) {
              r->setAccountsPath(writer->accountsPath());
              r->setAccountNamePath(writer->accountNamePath());
              r->setAccountNumberPath(writer->accountNumberPath());
              r->setTransactionsPath(writer->transactionsPath());
              r->setSplitsPath(writer->splitsPath());
          });
    // The accounts come back in the order in which their transactions were passed, Current before
    // Cash.
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts[0]->name(), QStringLiteral("Current"));
    EXPECT_EQ(accounts[0]->number(), QStringLiteral("FR76 \"1\""));
    EXPECT_EQ(accounts[1]->name(), QStringLiteral("Cash"));
    ASSERT_EQ(accounts[0]->transactions().size(), 1);
    const ZVImportedTransaction& read = *accounts[0]->transactions()[0];
    EXPECT_EQ(read.values().value("Date"), QStringLiteral("2024-03-05"));
    EXPECT_EQ(read.values().value("Name"), QStringLiteral("Shared \\ \"café\"\x01"));
    EXPECT_EQ(read.values().value("Memo"), QStringLiteral("two\nlines"));
    EXPECT_EQ(read.values().value("Number"), QStringLiteral("12"));
    EXPECT_EQ(read.values().value("Amount"), QStringLiteral("-30.5"));
    // JSON nests the splits, so the shared transaction comes back once with two parts, where CSV
    // gives two rows.
    ASSERT_EQ(read.splits().size(), 2);
    EXPECT_EQ(read.splits()[0].value("Category"), QStringLiteral("Food/Fresh"));
    EXPECT_EQ(read.splits()[0].value("Part"), QStringLiteral("-20.5"));
    EXPECT_EQ(read.splits()[1].value("Part"), QStringLiteral("-10"));
    ASSERT_EQ(accounts[1]->transactions().size(), 1);
    EXPECT_EQ(accounts[1]->transactions()[0]->values().value("Amount"), QStringLiteral("-3"));
}

} // namespace
