/*
 * Checks how separated text turns into accounts, transactions and splits. Each test sets the first
 * line, the header flag and column names on a plugin, parses a text and compares the accounts with
 * the field names the plugin reports. The plugin carries its settings and the fields of its last
 * parse from one step to the next, so the order of setters and parses within a test matters.
 * Values are compared as texts, because a row's cells are kept as they were written.
 */
#include "ZVReadersTestSupport.h"

#include "foundation/QBCharacterSeparator.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVStatementLimits.h"
#include "library/ZVLibrary.h"

namespace {

using ZVCSVImportPluginTest = ZVReadersTest;

// Renders each account as name[number]:count, so one comparison covers grouping, order and sizes:
// two rows for an unnumbered Bakery give "Bakery[]:2". An empty list renders as an empty string,
// which the tests keep apart from a parse that returned nothing.
QString summary(const ZVImportedAccountList& accounts)
{
    QStringList parts;
    for (const auto& account : accounts)
        parts.append(QStringLiteral("%1[%2]:%3").arg(account->name(), account->number()).arg(account->transactions().size()));
    return parts.join(u' ');
}

TEST_F(ZVCSVImportPluginTest, SettingsKeepTheirInvariantsAndSurviveSaveAndReopen)
{
    auto* plugin = newPlugin<ZVCSVImportPlugin>();
    // The plugin joins the library's list first, so that the save below has it to write and the
    // lookup by ID has something to find.
    step([&] { ZVLibraryImport::of(library).importPluginsList(ZVCSVImportPlugin::staticClass())->addPlugins({plugin}); });
    EXPECT_EQ(plugin->separator(), QBCharacterSeparator::semicolonSeparator());
    EXPECT_EQ(plugin->firstLine(), 1);
    EXPECT_TRUE(plugin->hasHeader());
    EXPECT_TRUE(plugin->showMapping());
    EXPECT_FALSE(plugin->transactionsFields());
    EXPECT_EQ(plugin->extensions(), (QStringList{QStringLiteral("csv"), QStringLiteral("txt"), QString()}));
    EXPECT_EQ(ZVCSVImportPlugin::availableSeparators().size(), 3);
    step([&] {
        plugin->setSeparator(QBCharacterSeparator::tabSeparator());
        // Lines count from one, so 0 is out of range and the getter answers 1 afterwards.
        plugin->setFirstLine(0);
        plugin->setHasHeader(false);
        plugin->setAccountNameColumn(QStringLiteral("2"));
        plugin->setSplitsCountColumn(QStringLiteral("4"));
    });
    EXPECT_EQ(plugin->firstLine(), 1);
    step([&] { plugin->setFirstLine(3); });
    // The ID is the link across the reopening: the settings are read back from the object looked
    // up by it, not from the pointer held before.
    const QString ID = plugin->ID();
    saveAndReopen();
    auto* reloaded = manager->objectWithID<ZVCSVImportPlugin>(ID);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->separator(), QBCharacterSeparator::tabSeparator());
    EXPECT_EQ(reloaded->firstLine(), 3);
    EXPECT_FALSE(reloaded->hasHeader());
    EXPECT_EQ(reloaded->accountNameColumn(), QStringLiteral("2"));
    EXPECT_EQ(reloaded->splitsCountColumn(), QStringLiteral("4"));
    // A null separator stands for the default, so the getter gives the semicolon and not null. The
    // change is one undoable step, and undoing it brings back the saved tab.
    step([&] { reloaded->setSeparator(nullptr); });
    EXPECT_EQ(reloaded->separator(), QBCharacterSeparator::semicolonSeparator());
    undo();
    EXPECT_EQ(reloaded->separator(), QBCharacterSeparator::tabSeparator());
}

TEST_F(ZVCSVImportPluginTest, RowsBecomeTransactionsOfTheAccountsTheirColumnsName)
{
    auto* plugin = newPlugin<ZVCSVImportPlugin>();
    // With no account column set, every row goes to one account without name or number.
    auto accounts = plugin->parseText(QStringLiteral("a;b\r\n1;2\r\n"));
    ASSERT_TRUE(accounts);
    EXPECT_EQ(summary(*accounts), QStringLiteral("[]:1"));
    EXPECT_EQ(values(*accounts, 0, 0).value(QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(plugin->transactionsFields(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(plugin->possibleTransactionsFieldsForKeyPath(QStringLiteral("amount")), plugin->transactionsFields());
    // No splits count column is set yet, so there are no split fields to offer at all.
    EXPECT_FALSE(plugin->possibleSplitsFieldsForKeyPath(QStringLiteral("amount")));

    // The empty second line counts too, which makes the header the third. Its second "Amount"
    // becomes "Amount (2)", and the nameless last column takes its index counted from zero, "2".
    plugin->setFirstLine(3);
    accounts = plugin->parseText(QStringLiteral("Statement of March\n\nAmount;Amount;\n5;6;7\n"));
    ASSERT_TRUE(accounts);
    EXPECT_EQ(plugin->transactionsFields(),
              (QStringList{QStringLiteral("Amount"), QStringLiteral("Amount (2)"), QStringLiteral("2")}));
    EXPECT_EQ(values(*accounts, 0, 0).value(QStringLiteral("Amount (2)")), QStringLiteral("6"));

    plugin->setFirstLine(1);
    // Without a header the first row is data and also lends its texts to the field names, as in "0
    // (2021-03-15)". Its third cell is empty, so that field is just "2". The account name column
    // "2", in contrast, picks the second column, the one with Bakery and Shop.
    plugin->setHasHeader(false);
    plugin->setAccountNameColumn(QStringLiteral("2"));
    accounts = plugin->parseText(QStringLiteral("2021-03-15;Bakery;\n2021-03-16;Shop;x\n2021-03-17;Bakery;y\n"));
    ASSERT_TRUE(accounts);
    EXPECT_EQ(plugin->transactionsFields(),
              (QStringList{QStringLiteral("0 (2021-03-15)"), QStringLiteral("1 (Bakery)"), QStringLiteral("2")}));
    EXPECT_EQ(summary(*accounts), QStringLiteral("Bakery[]:2 Shop[]:1"));

    plugin->setHasHeader(true);
    plugin->setAccountNameColumn(QStringLiteral("Name"));
    plugin->setAccountNumberColumn(QStringLiteral("Number"));
    // Name and number together tell accounts apart, and rows need not be adjacent: amounts 5 and 8
    // go to Main[1], 6 to Main[2], and the rows with neither, 7 and 9, share one unnamed account.
    // Accounts stand in the order they first appear.
    accounts = plugin->parseText(QStringLiteral("Name;Number;Amount\nMain;1;5\nMain;2;6\n;;7\nMain;1;8\n;;9\n"));
    ASSERT_TRUE(accounts);
    EXPECT_EQ(summary(*accounts), QStringLiteral("Main[1]:2 Main[2]:1 []:2"));
}

// "\r\n" reads as "\n" wherever it stands: between rows, in the lines skipped before the
// first, in quoted fields and header names, and in the length a field is refused at.
TEST_F(ZVCSVImportPluginTest, WindowsLineEndsReadAsUnixOnes)
{
    auto* plugin = newPlugin<ZVCSVImportPlugin>();
    // Flattens a parse into one text, field names first and then every key=value pair, so that a
    // difference in names, rows or contents shows up. A refused parse renders as "none" and can
    // therefore be compared as well.
    const auto rendered = [&](const QString& text) {
        const auto accounts = plugin->parseText(text);
        if (!accounts)
            return QStringLiteral("none");
        QStringList lines{plugin->transactionsFields().value_or(QStringList()).join(u'|')};
        for (const auto& account : *accounts)
            for (const auto& transaction : account->transactions())
                for (auto field = transaction->values().cbegin(); field != transaction->values().cend(); ++field)
                    lines << field.key() + u'=' + field.value();
        return lines.join(u'\n');
    };
    // Three characters repeated half the bound's times are one and a half times the bound as
    // written, but only the bound once each "\r\n" counts as one. Were the bound 1000, that would
    // be 1500 against 1000, so measuring too early could refuse one form and accept the other.
    const QString longNote = QStringLiteral("x\r\n").repeated(ZVStatementLimits::MaximumFieldLength / 2);
    const struct {
        const char* what;
        QString text;
        qint64 firstLine;
    } cases[] = {
        {"rows", QStringLiteral("a;b\r\n1;2\r\n3;4"), 1},
        {"lines skipped first", QStringLiteral("Statement\r\n\r\nBank\r\na;b\r\n1;2\r\n"), 4},
        {"a lone return and a doubled one", QStringLiteral("Top\r\r\na;b\r1;2\r\n"), 2},
        {"quoted fields", QStringLiteral("a;\"b\r\nB\"\r\n\"1\r\n\r\n2\";\"x\ry\"\r\n"), 1},
        {"a long field at the bound", QStringLiteral("a;b\r\n1;\"") + longNote + QStringLiteral("\"\r\n"), 1},
    };
    for (const auto& c : cases) {
        plugin->setFirstLine(c.firstLine);
        QString unix = c.text;
        // The replacement passes over the text once, so "\r\r\n" turns into "\r\n", which still
        // reads as a single line end. A lone "\r" stays in both forms.
        unix.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(rendered(c.text), rendered(unix)) << c.what;
    }
    plugin->setFirstLine(1);
    // The loop compares the reader with itself; this line pins the actual result. Of "2\r\r\n"
    // only the return next to the line feed goes, which leaves "2\r\n" in the field.
    EXPECT_EQ(rendered(QStringLiteral("a;\"b\r\nB\"\r\n1;\"2\r\r\n\"\r\n")), QStringLiteral("a|b\nB\na=1\nb\nB=2\r\n"));
}

TEST_F(ZVCSVImportPluginTest, SplitCountsTakeTheFollowingRowsAsFarAsTheFileReaches)
{
    auto* plugin = newPlugin<ZVCSVImportPlugin>();
    plugin->setSplitsCountColumn(QStringLiteral("n"));
    // The count 2 takes the next two rows as splits, and the final 3 finds only one row left.
    // Eight rows thus give five transactions and three splits.
    const auto accounts = plugin->parseText(QStringLiteral(
        "n;amount\n2;-10\n;-4\n;-6\n0;1\n;2\n-1;3\n3;4\n;5\n"));
    ASSERT_TRUE(accounts);
    const auto& transactions = accounts->first()->transactions();
    ASSERT_EQ(transactions.size(), 5);
    ASSERT_EQ(transactions[0]->splits().size(), 2);
    EXPECT_EQ(transactions[0]->splits()[1].value(QStringLiteral("amount")), QStringLiteral("-6"));
    EXPECT_TRUE(transactions[1]->splits().isEmpty()) << "a count of 0";
    EXPECT_TRUE(transactions[2]->splits().isEmpty()) << "an empty count";
    EXPECT_TRUE(transactions[3]->splits().isEmpty()) << "a negative count";
    ASSERT_EQ(transactions[4]->splits().size(), 1) << "a count beyond the rows takes what is left";
    // Split rows share the columns of the transaction rows, so both offer the same fields.
    EXPECT_EQ(plugin->possibleSplitsFieldsForKeyPath(QStringLiteral("amount")), plugin->transactionsFields());
}

TEST_F(ZVCSVImportPluginTest, BadInputGivesNoneOrTheRowsThatRead)
{
    auto* plugin = newPlugin<ZVCSVImportPlugin>();
    struct Case {
        const char* what;
        QByteArray data;
        qint64 firstLine;
        const char* summary; // null: none
    } cases[] = {
        {"empty file", "", 1, ""},
        {"header only", "a;b\n", 1, ""},
        {"first line beyond the end", "a;b\n1;2", 5, nullptr},
        {"unbalanced quotes take the rest", "a;b\n\"1;2\n3;4\n", 1, "[]:1"},
        {"truncated row", "a;b;c\n1;2", 1, "[]:1"},
        {"bad bytes", "a;b\n\xff;2\n", 1, nullptr},
        {"duplicate rows stay two", "a\n1\n1\n", 1, "[]:2"},
        {"overflowing amount and impossible date stay text", "date;amount\n2024-02-30;1e99999\n", 1, "[]:1"},
    };
    // An opening quote that is never closed swallows the separators and line ends after it, so
    // "1;2 and 3;4 end up in one row. A byte that is not valid UTF-8 refuses the whole text.
    for (const Case& c : cases) {
        plugin->setFirstLine(c.firstLine);
        const auto accounts = read(*plugin, c.data);
        // This stops the test on a mismatch, so the summary below is never built from a null
        // pointer.
        ASSERT_EQ(accounts.has_value(), c.summary != nullptr) << c.what;
        if (accounts) {
            EXPECT_EQ(summary(*accounts), QLatin1String(c.summary)) << c.what;
        }
    }
}

} // namespace
