/*
 * Checks the QIF reader from its lowest step up. QIFArrays cuts text into sections, records and
 * fields without interpreting them; parseText walks these into accounts, transactions and splits;
 * and read starts from bytes and also deals with dates. The remaining tests cover the mapping of a
 * new configuration, the order of the registered readers, and broken input, where the outcome is
 * either no accounts or the records that could be read.
 */
#include "ZVReadersTestSupport.h"

#include "accounts/ZVAccountType.h"
#include "foundation/QBClock.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/readers/ZVQIFImportPluginAdditions.h"
#include "platform/QBClass.h"
#include "store/QBPluginsManager.h"

namespace {

using ZVQIFImportPluginTest = ZVReadersTest;
using ZVQIFImportPluginAdditions::QIFArrays;

TEST_F(ZVQIFImportPluginTest, ANewConfigurationMapsTheQIFCodesAndHidesTheMapping)
{
    auto* plugin = newPlugin<ZVQIFImportPlugin>();
    EXPECT_FALSE(plugin->showMapping());
    EXPECT_EQ(plugin->transactionsField(QStringLiteral("date")), QStringLiteral("D"));
    // The action of an investment record has a key of its own, "Invst:N", so that it does not
    // collide with the N of a bank record.
    EXPECT_EQ(plugin->transactionsField(QStringLiteral("investmentTransactionInfo.type")), QStringLiteral("Invst:N"));
    EXPECT_EQ(plugin->splitsField(QStringLiteral("amount")), QStringLiteral("$"));
    EXPECT_EQ(plugin->splitsField(QStringLiteral("ratio")), QStringLiteral("%"));
    EXPECT_EQ(plugin->mappedValueForKey(QStringLiteral("ZVTransactionStatus.X")), QStringLiteral("ClearedStatus"));
    EXPECT_EQ(plugin->mappedValueForKey(QStringLiteral("ZVInvestmentTransactionType.XOut")),
              QStringLiteral("RemoveTransaction"));
    EXPECT_EQ(plugin->mappedValueForKey(QStringLiteral("ZVInvestmentTransactionType.MiscExp")),
              QStringLiteral("ExpenseTransaction"));
    EXPECT_EQ(plugin->dateFormat(), ZVImportPlugin::localeDateFormat());
    EXPECT_EQ(plugin->formatDescription(), QStringLiteral("QIF"));
    EXPECT_EQ(plugin->extensions(), QStringList{QStringLiteral("qif")});
    EXPECT_EQ(plugin->MIMETypes().size(), 8);
    EXPECT_EQ(plugin->possibleTransactionsFieldsForKeyPath(QStringLiteral("payee")),
              (QStringList{QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("A")}));
    EXPECT_EQ(plugin->possibleTransactionsFieldsForKeyPath(QStringLiteral("project")), QStringList());
    // A QIF split has one signed amount field, so credit is offered the same "$" that the amount
    // maps to.
    EXPECT_EQ(plugin->possibleSplitsFieldsForKeyPath(QStringLiteral("credit")), QStringList{QStringLiteral("$")});
}

TEST_F(ZVQIFImportPluginTest, TheReadersAreRegisteredInTheirOrder)
{
    const std::optional<QList<const QBClass*>> classes
        = QBPluginsManager::sharedManager().pluginsOfType(ZVImportPlugin::staticClass());
    ASSERT_TRUE(classes);
    QStringList names;
    for (const QBClass* cls : *classes)
        names.append(cls->name());
    // Compares the first five names alone, so readers registered after them do not disturb the
    // test, while one placed among them does.
    EXPECT_EQ(names.mid(0, 5), (QStringList{QStringLiteral("ZVQIFImportPlugin"), QStringLiteral("ZVOFXImportPlugin"),
                                            QStringLiteral("ZVCSVImportPlugin"), QStringLiteral("ZVXMLImportPlugin"),
                                            QStringLiteral("ZVJSONImportPlugin")}));
}

TEST(ZVQIFArraysTest, CutsSectionsAndRecordsWithoutMeaning)
{
    // The text mixes what the cutter must tolerate: a record before any header, a header in lower
    // case with blanks around it, an empty line, a tab before a field, and a line ended by a
    // carriage return alone.
    const QList<QIFArray> sections = QIFArrays(QStringLiteral(
        "Dbefore\n^\n  !type:Invst \r\n\r\nNBuy\n\tT 1.5\t\r^\n^\n!Account\nNSavings\n!Option:AutoSwitch\n"));
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections[0].type(), QString());
    EXPECT_EQ(sections[0].items().size(), 1);
    EXPECT_EQ(sections[1].type(), QStringLiteral("Invst"));
    ASSERT_EQ(sections[1].items().size(), 2);
    ASSERT_EQ(sections[1].items()[0].size(), 2);
    EXPECT_EQ(sections[1].items()[0][1].name(), QStringLiteral("T"));
    EXPECT_EQ(sections[1].items()[0][1].value(), QStringLiteral("1.5"));
    EXPECT_EQ(sections[1].items()[0][1].line(), 6);
    EXPECT_TRUE(sections[1].items()[1].isEmpty()) << "a lone ^ leaves an empty record";
    EXPECT_EQ(sections[2].type(), QStringLiteral("Account"));
    EXPECT_EQ(sections[3].type(), QStringLiteral("Option:AutoSwitch"));
    EXPECT_TRUE(QIFArrays(QString()).isEmpty());
}

struct WalkCase {
    // Printed with a failure, to tell which row of the table it was.
    const char* what;
    const char* file;
    // account: "name|type|transaction count", accounts joined by ";"
    const char* accounts;
};

// Writes accounts as one string, such as "Savings|checking|2;Bank|checking|1", so a whole result
// is compared at once. An account of a type other than investment shows as "checking", a credit
// card included.
QString accountsSummary(const ZVImportedAccountList& accounts)
{
    QStringList parts;
    for (const auto& account : accounts)
        parts.append(QStringLiteral("%1|%2|%3")
                         .arg(account->name(),
                              account->type() == ZVAccountType::investmentAccount() ? QStringLiteral("invst")
                                                                                   : QStringLiteral("checking"))
                         .arg(account->transactions().size()));
    return parts.join(u';');
}

TEST_F(ZVQIFImportPluginTest, TheSectionWalkFindsAccountsAndTheirTransactions)
{
    // An account header names the transaction section that follows it and is then used up. In the
    // second row the two records of the first Bank section go to Savings, while the next section
    // has no header left and becomes an account named after its type. A memorized list in between
    // does not use the header up.
    const WalkCase cases[] = {
        {"records before any header", "D1/2/2024\nT-1\n^\n", "|checking|1"},
        {"account then two bank sections", "!Account\nNSavings\nTBank\n^\n!Type:Bank\nT1\n^\nT2\n^\n!Type:Bank\nT3\n^\n",
         "Savings|checking|2;Bank|checking|1"},
        {"investment section alone", "!Type:Invst\nNBuy\n^\n", "Invst|invst|1"},
        {"account type Invst in any case", "!Account\nNBroker\nTinvst\n^\n!Type:Invst\nNSell\n^\n", "Broker|invst|1"},
        {"a memorized list keeps the account", "!Account\nNMain\n^\n!Type:Memorized\nPRent\n^\n!Type:Bank\nT1\n^\n",
         "Main|checking|1"},
        {"only the first account record", "!Account\nNFirst\n^\nNSecond\n^\n!Type:Bank\nT1\n^\n", "First|checking|1"},
        {"upper-case header", "!TYPE:CCARD\nT-3\n^\n", "CCARD|checking|1"},
        {"two ^ in a row", "!Type:Bank\nT1\n^\n^\n", "Bank|checking|2"},
    };
    for (const WalkCase& c : cases) {
        // A new plugin for each row keeps one result from influencing the next.
        auto* plugin = newPlugin<ZVQIFImportPlugin>();
        const auto accounts = plugin->parseText(QString::fromUtf8(c.file));
        ASSERT_TRUE(accounts) << c.what;
        EXPECT_EQ(accountsSummary(*accounts), QString::fromUtf8(c.accounts)) << c.what;
    }
}

TEST_F(ZVQIFImportPluginTest, SplitFieldsAndInvestmentActionsGoWhereTheyBelong)
{
    // Three bank records and an investment one. The first has two ordinary splits, the second
    // repeats "$" without a new S, and the third has a split field with no split to belong to.
    auto* plugin = newPlugin<ZVQIFImportPlugin>();
    const auto accounts = plugin->parseText(QStringLiteral(
        "!Type:Bank\nNBuy\nSFood\n$-10.00\nSTravel\n$-5.00\n^\nSFood\n$-10.00\n$-5.00\nPShop\nPShop 2\n^\nELunch\nT1\n^\n"
        "!Type:Invst\nNBuy\nYACME\n^\n"));
    ASSERT_TRUE(accounts);
    ASSERT_EQ(accounts->size(), 2);
    const auto& bank = (*accounts)[0]->transactions();
    EXPECT_EQ(bank[0]->values().value(QStringLiteral("N")), QStringLiteral("Buy"));
    ASSERT_EQ(bank[0]->splits().size(), 2);
    EXPECT_EQ(bank[0]->splits()[1].value(QStringLiteral("S")), QStringLiteral("Travel"));
    // A second "$" starts a new split when the current one already has an amount, so -5.00 stands
    // alone without a category.
    ASSERT_EQ(bank[1]->splits().size(), 2);
    EXPECT_FALSE(bank[1]->splits()[1].contains(QStringLiteral("S")));
    EXPECT_EQ(bank[1]->splits()[1].value(QStringLiteral("$")), QStringLiteral("-5.00"));
    EXPECT_EQ(bank[1]->values().value(QStringLiteral("P")), QStringLiteral("Shop 2")) << "a later field replaces";
    EXPECT_TRUE(bank[2]->splits().isEmpty()) << "a split field before any split is dropped";
    EXPECT_FALSE(bank[2]->values().contains(QStringLiteral("E")));
    const auto& invst = (*accounts)[1]->transactions();
    // The section decides the key, not the value: "Buy" stays under N in the bank record above and
    // goes to "Invst:N" here.
    EXPECT_EQ(invst[0]->values().value(QStringLiteral("Invst:N")), QStringLiteral("Buy"));
    EXPECT_FALSE(invst[0]->values().contains(QStringLiteral("N")));
}

TEST_F(ZVQIFImportPluginTest, DatesTakeFourDigitYearsAndAnUnreadableDateIsNotedWithItsLine)
{
    // Two-digit years are completed relative to the current year, so the clock is held at 2026.
    // There 46 becomes 2046, twenty years ahead, while 47 falls back to 1947; without the fixed
    // date these rows would change as years pass.
    QBScopedClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
    const std::pair<const char*, const char*> years[] = {
        {"1/15'24", "1/15/2024"},  {" 1/ 5' 4", "1/5/2004"},   {"12/31/99", "12/31/1999"},
        {"3/4/46", "3/4/2046"},    {"3/4/47", "3/4/1947"},     {"01/15/2024", "01/15/2024"},
        {"15.01.24", "15.01.2024"}, {"garbage", "garbage"},
        // Full dates come back as they are; near misses go through the pattern.
        {"1/5/2024", "1/5/2024"},   {"1-5-2024", "1-5-2024"},   {"01/15/0999", "01/15/999"},
        {"1/5-2024", "1/5/2024"},   {"1/5/2024 ", "1/5/2024"},  {"1/5/20245", "1/5/20245"},
        {"123/5/2024", "123/5/2024"}, {"1//2024", "1//2024"},   {"1/5/", "1/5/"},
        {"1/5'2024", "1/5/2024"},
    };
    for (const auto& [text, expected] : years)
        EXPECT_EQ(ZVQIFImportPlugin::dateWithFullYear(QLatin1String(text)), QLatin1String(expected)) << text;

    auto* plugin = newPlugin<ZVQIFImportPlugin>();
    // Set explicitly, as the default follows the locale and could read day and month the other way
    // round.
    plugin->setDateFormat(QStringLiteral("MM/dd/yyyy"));
    QBError error;
    const auto accounts = read(*plugin, "!Type:Bank\nD1/15'24\nT1\n^\nD12/31/99\n^\n", &error);
    ASSERT_TRUE(accounts);
    // The value kept is the text with the year completed, not a date rewritten in the plugin's
    // format.
    EXPECT_EQ(values(*accounts, 0, 0).value(QStringLiteral("D")), QStringLiteral("1/15/2024"));
    EXPECT_EQ(values(*accounts, 0, 1).value(QStringLiteral("D")), QStringLiteral("12/31/1999"));

    EXPECT_TRUE((*accounts)[0]->unreadableDates().isEmpty());

    // Every line comes in; each date that does not read is noted with its line and text.
    const auto partly = read(*plugin, "!Type:Bank\nT1\n^\nD13/45/2024\nT2\n^\nD1/2/2024\nT3\n^\nDsoon\n^\n", &error);
    ASSERT_TRUE(partly);
    ASSERT_EQ(partly->size(), 1);
    EXPECT_EQ((*partly)[0]->transactions().size(), 4);
    EXPECT_EQ(values(*partly, 0, 1).value(QStringLiteral("D")), QStringLiteral("13/45/2024"));
    EXPECT_EQ((*partly)[0]->unreadableDates(),
              (QList<ZVImportedAccount::UnreadableDate>{{4, QStringLiteral("13/45/2024")}, {10, QStringLiteral("soon")}}));
}

TEST_F(ZVQIFImportPluginTest, BadInputGivesNoneOrTheRecordsThatRead)
{
    auto* plugin = newPlugin<ZVQIFImportPlugin>();
    plugin->setDateFormat(QStringLiteral("MM/dd/yyyy"));
    QByteArray garbage;
    // Since 7919 is odd, each run of 256 steps yields every byte value once, and 4096 steps make
    // sixteen runs. The bytes are the same in every run of the test, so a failure can be repeated.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) % 256));
    // A header the reader does not know still lets its records in, whereas category and security
    // lists give no account. A last record without "^" counts as well.
    struct Case {
        const char* what;
        QByteArray data;
        int accounts; // -1: none
    } cases[] = {
        {"no account or transactions section", "!Type:Cat\nNFood\n^\n!Type:Security\nNACME\n^\n", -1},
        {"empty", "", -1},
        {"truncated record", "!Type:Bank\nD1/2/2024\nT-1", 1},
        {"wrong header", "!Nonsense\nT-1\n^\n", 1},
        {"overflowing amount stays text", "!Type:Bank\nT99999999999999999999999999999999999999999\n^\n", 1},
        {"duplicate records stay two", "!Type:Bank\nT1\n^\nT1\n^\n", 1},
        {"impossible date comes in, noted", "!Type:Bank\nD2/30/2024\n^\n", 1},
        {"bad bytes", "!Type:Bank\nP\xff\xfe\n^\n", -1},
    };
    for (const Case& c : cases) {
        const auto accounts = read(*plugin, c.data);
        // Maps an absent result to -1, which keeps it apart from an empty list of accounts.
        EXPECT_EQ(accounts ? int(accounts->size()) : -1, c.accounts) << c.what;
    }
    // Binary garbage never crashes; whatever reads is records.
    read(*plugin, garbage);
}

} // namespace
