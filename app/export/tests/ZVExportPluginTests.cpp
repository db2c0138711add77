/*
 * Checks how export configurations keep their settings and turn booked transactions into text.
 * Most tests build a small ledger through the fixture, group its transactions by account, let a
 * plugin format or check that group, and compare the resulting values, texts or refused values.
 * Formatting fills the grouped records, so it has to run before text is asked for, except in the
 * on-demand path, which is held to the beforehand one. Further tests cover names within a list,
 * undo, saving and reopening, damaged rows, import and encodings. Loops over generated numbers use
 * fixed seeds.
 */
#include "ZVExportTestSupport.h"

#include "ZVTestEnvironment.h"

#include <random>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "export/ZVExportedValueSlots.h"
#include "export/ZVLibraryExport.h"
#include "export/ZVUnmappedExportedValue.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVOFXExportPlugin.h"
#include "export/writers/ZVQIFExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBCharacterSeparator.h"
#include "invoicing/ZVInvoice.h"
#include "securities/ZVSecurity.h"
#include "foundation/QBStringEncoding.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseQuery.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using ZVTestEnvironment::ScopedLocale;
using S = QBCharacterSeparator;

// Adds two helpers to the shared export fixture: one builds an investment operation, the other
// compares the two ways a plugin can write the same transactions. The document, its manager and
// the current account come from the base class.
class ZVExportPluginTest : public ZVExportTest {
protected:
    // An investment operation on a new security of that name.
    ZVInvestmentTransactionInfo* investment(const ZVInvestmentTransactionType* type, const QString& securityName,
                                            const QString& shares, const QString& commission)
    {
        // The security and the operation are created in the same manager as the transactions they
        // will be attached to. Shares and commission arrive as text and go through decimal(), so a
        // value such as 0.00000001 is handed over with its digits as written.
        auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
        security->setName(securityName);
        auto* info = QBDatabaseObject::create<ZVInvestmentTransactionInfo>(manager.get());
        info->setType(type);
        info->setSecurity(security);
        info->setShares(decimal(shares));
        info->setCommission(decimal(commission));
        return info;
    }

    // The text the plugin writes formatting as it goes, held to the one it writes from the
    // same transactions formatted beforehand; the latter is returned.
    QString expectSameTextFormattedOnDemand(ZVExportPlugin* plugin, const QList<ZVTransaction*>& transactions,
                                            const QString& what)
    {
        // The transactions are grouped twice, here and in the on-demand call below. Reusing this
        // group there would hand the second path records that already carry formatted values, and
        // the comparison would prove nothing.
        ZVExportedAccountList beforehand = group(transactions);
        plugin->formatTransactions(beforehand);
        const std::optional<QString> expected = plugin->textForAccounts(beforehand);
        // EXPECT rather than ASSERT, since this method returns a QString and a fatal assertion can
        // stand only in a function returning void. On failure the run goes on with an empty text,
        // hence the value_or() calls below.
        EXPECT_TRUE(expected) << qPrintable(what);
        ZVExportTextSink sink(QBStringEncoding::UTF8StringEncoding());
        // The text is read back from the sink after the writing has ended, so the sink must be
        // told before the first write to keep all of it.
        sink.setKeepsWholeText(true);
        EXPECT_TRUE(plugin->writeAccountsFormattingOnDemand(group(transactions), sink)) << qPrintable(what);
        EXPECT_EQ(sink.text(), expected.value_or(QString())) << qPrintable(what);
        return expected.value_or(QString());
    }
};

// Saves a freshly created configuration, reopens the document and reads it back, so the defaults
// are checked as they come out of the store and not as the constructor left them in memory.
TEST_F(ZVExportPluginTest, ANewCustomFieldConfigurationHasItsDefaultsAndReadsThemBack)
{
    // The default date format depends on the locale: MM/dd/yyyy is expected further down because
    // en_US is in force when the configuration is created.
    ScopedLocale locale("en_US");
    ZVTestExportPlugin* plugin = nullptr;
    step([&] { plugin = listedPlugin(); });
    // The order counts here. The loops below compare entry i of these lists with field i of the
    // configuration, so a new default field needs its key path at the same position, and the sizes
    // 19 and 14 changed with it.
    const QStringList transactionKeyPaths{
        "externalID", "status", "date", "valueDate", "name", "comment", "amount", "amountWithoutTaxes", "taxes",
        "taxesRate", "payee", "type", "number", "category", "investmentTransactionInfo.type",
        "investmentTransactionInfo.security", "investmentTransactionInfo.shares", "investmentTransactionInfo.commission",
        "linksDescription"};
    const QStringList splitKeyPaths{"amount",   "amountWithoutTaxes", "taxes",   "taxesRate",        "taxesCategory",
                                    "ratio",    "comment",            "project", "category",         "ignoredInBudgets",
                                    "invoice",  "ignoredInReports",   "ignoredInAverageBalance", "refund"};
    // The ID is copied before the document is reopened, because it is what finds the configuration
    // in the new manager; the old pointer is not used past that point.
    const QString ID = plugin->ID();
    saveAndReopen();

    auto* reloaded = manager->objectWithID<ZVTestExportPlugin>(ID);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->list(), ZVLibraryExport::of(library).exportPluginsList(ZVTestExportPlugin::staticClass()));
    EXPECT_EQ(reloaded->name(), QBLocalizedString("NewExportPlugin"));
    EXPECT_EQ(reloaded->encoding(), QBStringEncoding::UTF8StringEncoding());
    EXPECT_EQ(reloaded->dateFormat(), QStringLiteral("MM/dd/yyyy"));
    EXPECT_EQ(reloaded->decimalSeparator(), S::dotSeparator());
    EXPECT_EQ(reloaded->groupingSeparator(), S::noSeparator());
    EXPECT_TRUE(reloaded->showSettings());
    EXPECT_TRUE(reloaded->showMapping());
    EXPECT_TRUE(reloaded->mappedValues().isEmpty());
    // These two sizes are asserted, not just expected: the loops index the configuration's fields
    // by the length of the local lists and would run past the end of a shorter one.
    ASSERT_EQ(reloaded->transactionsFields().size(), 19);
    ASSERT_EQ(reloaded->splitsFields().size(), 14);
    for (qsizetype i = 0; i < transactionKeyPaths.size(); ++i) {
        EXPECT_EQ(reloaded->transactionsFields()[i], QBLocalizedString(transactionKeyPaths[i]));
        EXPECT_EQ(reloaded->transactionsMapping().value(reloaded->transactionsFields()[i]).toString(), transactionKeyPaths[i]);
    }
    for (qsizetype i = 0; i < splitKeyPaths.size(); ++i)
        EXPECT_EQ(reloaded->splitsMapping().value(reloaded->splitsFields()[i]).toString(), splitKeyPaths[i]);
    // Filling in defaults and loading them must not count as a change made to the configuration.
    EXPECT_EQ(reloaded->modificationsCount(), 0);
    // More key paths can be chosen than are mapped by default: 22 against 19 for a transaction, 17
    // against 14 for a split. The field asked about, "x", is not one of the default fields.
    EXPECT_EQ(reloaded->possibleKeyPathsForTransactionsField("x")->size(), 22);
    EXPECT_EQ(reloaded->possibleKeyPathsForSplitsField("x")->size(), 17);
    // A fixed-field writer offers nothing to map.
    EXPECT_FALSE(newPlugin<ZVChoiceTestExportPlugin>()->possibleKeyPathsForTransactionsField("TYPE"));
}

// A name is made unique against the other configurations of the same list by a number at its end;
// a configuration outside a list keeps whatever name it is given.
TEST_F(ZVExportPluginTest, NamesAreUniqueInTheirListOnly)
{
    struct Case {
        const char* existing;
        const char* asked;
        const char* expected;
    };
    // An empty name stands for the default one and is then numbered like any other. A name that
    // already ends in a number has it raised, so "Bank 2" becomes "Bank 3" and not "Bank 2 2"; a
    // free name such as "Other" is left alone.
    const Case cases[] = {
        {"", "", "New Configuration 2"},
        {"Bank", "Bank", "Bank 2"},
        {"Bank 2", "Bank 2", "Bank 3"},
        {"Bank", "Other", "Other"},
    };
    for (const Case& c : cases) {
        ZVTestExportPlugin* first = listedPlugin(QString::fromUtf8(c.existing));
        ZVTestExportPlugin* second = listedPlugin();
        second->setName(QString::fromUtf8(c.asked));
        EXPECT_EQ(second->name(), QString::fromUtf8(c.expected)) << c.asked;
        // Both are taken out again so that their names are free for the next row. Left in place,
        // "Bank" and "Bank 2" from the second row would make the third row's "Bank 2" already
        // taken, and "Bank 3" would no longer be the answer.
        ZVLibraryExport::of(library).exportPluginsList(ZVTestExportPlugin::staticClass())->removePlugins({first, second});
    }
    // This one is in no list, so "Bank" stays as asked although a listed configuration bears that
    // name already. The empty name still turns into the default, which shows that this rule does
    // not depend on a list.
    ZVTestExportPlugin* loose = newPlugin();
    listedPlugin("Bank");
    loose->setName("Bank");
    EXPECT_EQ(loose->name(), QStringLiteral("Bank"));
    loose->setName("");
    EXPECT_EQ(loose->name(), QBLocalizedString("NewExportPlugin"));
}

// The name is checked again when a configuration enters a list, but an undo has to bring back the
// earlier name and list exactly, without numbering anything.
TEST_F(ZVExportPluginTest, MovingIntoAnotherListRenamesUnlessUndoing)
{
    // The lists are kept per plugin class, so asking for two classes gives two separate lists in
    // one library, in which the same name may stand once each.
    ZVExportPluginsList* first = ZVLibraryExport::of(library).exportPluginsList(ZVTestExportPlugin::staticClass());
    ZVExportPluginsList* second = ZVLibraryExport::of(library).exportPluginsList(ZVChoiceTestExportPlugin::staticClass());
    ZVTestExportPlugin* moving = newPlugin();
    ZVTestExportPlugin* taken = newPlugin();
    step([&] {
        first->addPlugins({moving});
        second->addPlugins({taken});
        moving->setName("Bank");
        taken->setName("Bank");
    });
    // Leaving one list and entering the other form a single step, so the one undo() below reverts
    // both moves and the renaming together. In two steps it would stop with the configuration in
    // neither list.
    step([&] {
        first->removePlugins({moving});
        second->addPlugins({moving});
    });
    EXPECT_EQ(moving->name(), QStringLiteral("Bank 2"));
    EXPECT_EQ(moving->list(), second);
    undo();
    EXPECT_EQ(moving->list(), first);
    EXPECT_EQ(moving->name(), QStringLiteral("Bank"));
}

// A null or empty argument puts the default back instead of storing nothing, and such a change can
// be undone like any other.
TEST_F(ZVExportPluginTest, SettersFillTheirDefaultsAndUndo)
{
    ScopedLocale locale("en_US");
    ZVTestExportPlugin* plugin = listedPlugin();
    // The first step moves the settings away from their defaults. Without it the second step would
    // change nothing, and neither the defaults nor the undo would be put to the test.
    step([&] {
        plugin->setEncoding(QBStringEncoding::ISOLatin1StringEncoding());
        plugin->setDateFormat("yyyy-MM-dd");
        plugin->setDecimalSeparator(S::commaSeparator());
        plugin->setGroupingSeparator(S::spaceSeparator());
        plugin->setShowMapping(false);
    });
    step([&] {
        plugin->setEncoding(nullptr);
        plugin->setDateFormat({});
        plugin->setDecimalSeparator(nullptr);
        plugin->setGroupingSeparator(nullptr);
    });
    EXPECT_EQ(plugin->encoding(), QBStringEncoding::UTF8StringEncoding());
    EXPECT_EQ(plugin->dateFormat(), QStringLiteral("MM/dd/yyyy"));
    EXPECT_EQ(plugin->decimalSeparator(), S::dotSeparator());
    EXPECT_EQ(plugin->groupingSeparator(), S::noSeparator());
    // The first undo reverts the return to the defaults, so the Latin 1 encoding and the dashed
    // date are back. The second one, below, reverts the first step, which is why showMapping is
    // true again.
    undo();
    EXPECT_EQ(plugin->encoding(), QBStringEncoding::ISOLatin1StringEncoding());
    EXPECT_EQ(plugin->dateFormat(), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(plugin->groupingSeparator(), S::spaceSeparator());
    undo();
    EXPECT_TRUE(plugin->showMapping());
    // Setting a value that is already in force must not count as a modification; the mapping is
    // shown at this point because of the undo just before.
    const qint64 count = plugin->modificationsCount();
    plugin->setShowMapping(true);
    EXPECT_EQ(plugin->modificationsCount(), count);
}

// The mapping of a field goes away with the field. Adding the same name again gives a bare column
// at the end of the list, which has no value until it is mapped.
TEST_F(ZVExportPluginTest, RemovingAFieldRemovesItsMappingAndAddingItBackMapsNothing)
{
    ZVTestExportPlugin* plugin = listedPlugin();
    const QString name = QBLocalizedString("name");
    plugin->removeTransactionsField(name);
    EXPECT_FALSE(plugin->transactionsFields().contains(name));
    EXPECT_FALSE(plugin->transactionsMapping().contains(name));
    plugin->addTransactionsField(name);
    EXPECT_EQ(plugin->transactionsFields().last(), name);
    book(current, "Rent", "-10");
    ZVExportedAccountList accounts = group(current->transactions().values());
    plugin->formatTransactions(accounts);
    // An unmapped field has no entry at all in the record, which is not the same as an empty text.
    EXPECT_FALSE(accounts[0]->transactions()[0]->values().contains(name));
    // The records above were formatted before this mapping existed and still lack the value.
    // valueOfTransactionsField() is therefore asked with the transaction itself and reads it
    // through the new mapping.
    plugin->mapKeyPathWithTransactionsField("name", name);
    EXPECT_EQ(plugin->valueOfTransactionsField(name, accounts[0]->transactions()[0]->transaction(), current),
              std::optional<QVariant>(QStringLiteral("Rent")));
}

// Decimals become text digit by digit, never through a double.
TEST_F(ZVExportPluginTest, NumbersAreWrittenExactlyWithTheChosenSeparators)
{
    struct Case {
        const char* keyPath;
        const char* value;
        const S* decimal;
        const S* grouping;
        const char* expected;
    };
    // Ratios and tax rates are written as percentages: 0.196 becomes 19.6 and, with the comma,
    // "19,6". Zeros at the end of the fraction are dropped, so 12.50 gives "12.5". The amount
    // 123456789012345.67 has 17 digits, more than the 15 a double is sure to keep, and would show
    // a detour through one.
    const Case cases[] = {
        {"amount", "1234.5", S::commaSeparator(), S::spaceSeparator(), "1 234,5"},
        {"amount", "1234.5", S::dotSeparator(), S::noSeparator(), "1234.5"},
        {"amount", "12.50", S::dotSeparator(), S::noSeparator(), "12.5"},
        {"amount", "-1000000.25", S::dotSeparator(), S::quoteSeparator(), "-1'000'000.25"},
        {"amount", "123456789012345.67", S::dotSeparator(), S::noSeparator(), "123456789012345.67"},
        {"ratio", "0.25", S::dotSeparator(), S::noSeparator(), "25"},
        {"ratio", "1", S::dotSeparator(), S::noSeparator(), "100"},
        {"taxesRate", "0.196", S::commaSeparator(), S::noSeparator(), "19,6"},
        {"investmentTransactionInfo.shares", "0.00000001", S::dotSeparator(), S::noSeparator(), "0.00000001"},
    };
    ZVTestExportPlugin* plugin = listedPlugin();
    for (const Case& c : cases) {
        plugin->setDecimalSeparator(c.decimal);
        plugin->setGroupingSeparator(c.grouping);
        // The table is fetched again for each case, after both separators are set, so the result
        // does not rest on whether a table obtained earlier follows a later change.
        const ZVExportTransformers table = plugin->transformers();
        // A missing key has to end the test here, since the next statement calls whatever value()
        // returns for it.
        ASSERT_TRUE(table.contains(c.keyPath)) << c.keyPath;
        EXPECT_EQ(table.value(c.keyPath)(QVariant::fromValue(decimal(c.value)), current).toString(),
                  QString::fromUtf8(c.expected))
            << c.keyPath << " " << c.value;
    }
    const ZVExportTransformers table = plugin->transformers();
    auto* invoice = QBDatabaseObject::create<ZVInvoice>(manager.get());
    invoice->setNumber("F-12");
    auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
    security->setName("ACME");
    // Objects are written by one of their texts, an invoice by its number and a security by its
    // name, and booleans as 1 or 0. The name of a transaction is already text and has no
    // transformer.
    EXPECT_EQ(table.value("invoice")(qbWrap(invoice), current).toString(), QStringLiteral("F-12"));
    EXPECT_EQ(table.value("investmentTransactionInfo.security")(qbWrap(security), current).toString(), QStringLiteral("ACME"));
    EXPECT_EQ(table.value("refund")(true, current).toString(), QStringLiteral("1"));
    EXPECT_EQ(table.value("ignoredInReports")(false, current).toString(), QStringLiteral("0"));
    EXPECT_FALSE(table.contains("name"));
}

// Dates are written as the formatter writes them, whatever the pattern, the locale's digits and
// the year, and the same again once the date's text is kept for the run.
TEST_F(ZVExportPluginTest, DatesAreTheFormattersTextsInEveryPatternAndLocale)
{
    // ar_EG brings digits other than 0 to 9, so a text put together from ASCII digits alone would
    // be wrong there.
    const char* const locales[] = {"en_US", "de_DE", "ar_EG"};
    // The patterns mix plain numeric ones with those a shortcut could misread: single letters,
    // five year letters, month and weekday names, quoted text, hours, a leading space, a backslash
    // and a closing bar. A pattern the fast way cannot handle still has to give the formatter's
    // text.
    const char* const patterns[] = {"yyyyMMdd",     "dd/MM/yyyy", "d.M.yy",      "y-M-d",     "yyyyy MM dd", "LL-dd-uuuu",
                                    "MMM d, yyyy",  "yyyy'T'MM",  "EEE dd",      "HH:mm dd",  " dd MM",      "dd\\MM",
                                    "yyyy-MM-dd|", "ddMMyyyy",   "ddd MM yyyy", "dddd",
                                    // More parts than a date's text has room for.
                                    "yyyy-yyyy-yyyy-yyyy-yyyy-yyyy-yyyy-yyyy-yyyy-yyyy-yyyy-yyyy-yyyy-yyyy-yyyy-yyyy-yyyy"};
    // Years lie on both sides of the four-digit range: 999 and 1000, 9999 and 12345, and one is
    // negative. The last date is in UTC while the others are in local time, so the time zone has
    // to be respected too.
    const QDateTime dates[] = {
        QDateTime(QDate(2024, 1, 5), QTime(10, 30)),  QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(2024, 10, 15), QTime(0, 0)),  QDateTime(QDate(999, 3, 4), QTime(12, 0)),
        QDateTime(QDate(1000, 1, 1), QTime(12, 0)),   QDateTime(QDate(9999, 12, 31), QTime(12, 0)),
        QDateTime(QDate(12345, 6, 7), QTime(12, 0)),  QDateTime(QDate(-44, 3, 15), QTime(12, 0)),
        QDateTime(QDate(2001, 2, 3), QTime(0, 0), Qt::UTC),
    };
    ZVTestExportPlugin* plugin = listedPlugin();
    for (const char* name : locales) {
        ScopedLocale locale(QString::fromLatin1(name));
        for (const char* pattern : patterns) {
            plugin->setDateFormat(QString::fromLatin1(pattern));
            // A formatter is built for each pattern while the locale is in force, and serves as
            // the reference for the plugin's text.
            QBDateFormatter formatter;
            formatter.setDateFormat(QString::fromLatin1(pattern));
            // One transformer serves both passes, so in the second pass it meets dates it has
            // already written and may answer from the text kept for them.
            const ZVExportTransformer dateText = plugin->transformers().value("date");
            for (int pass = 0; pass < 2; ++pass) {
                for (const QDateTime& date : dates) {
                    EXPECT_EQ(dateText(date, current).toString(), formatter.stringFromDate(date))
                        << name << " " << pattern << " " << qPrintable(date.toString(Qt::ISODate)) << " pass " << pass;
                }
            }
        }
    }
}

// Ratios and amounts with more digits than written are rounded by the writer's own
// path: it must give the decimal's banker's rounding and text, ties and signs included.
TEST_F(ZVExportPluginTest, RoundedNumbersAreTheDecimalsBankersRounding)
{
    struct Case {
        const char* keyPath;
        const char* value;
        const char* expected;
    };
    // Ratios are multiplied by 100 and rounded to three digits, ties going to the even digit.
    // 0.123455 is 12.3455 and gives 12.346, 0.123445 is 12.3445 and gives 12.344, while one more
    // digit far behind lifts the latter above the tie, to 12.345. -0.000005 is -0.0005, a tie that
    // goes to 0 and loses its sign; -0.0000051 is past it and gives -0.001. Amounts follow the
    // same rule with two digits: -200.205 becomes -200.2.
    const Case cases[] = {
        {"ratio", "0.487804878048780487804878048780487805", "48.78"},
        {"ratio", "0.12345", "12.345"},
        {"ratio", "0.123455", "12.346"},
        {"ratio", "0.123445", "12.344"},
        {"ratio", "0.12344500000000000001", "12.345"},
        {"ratio", "-0.0000004", "0"},
        {"ratio", "-0.000005", "0"},
        {"ratio", "-0.0000051", "-0.001"},
        {"ratio", "0.99999995", "100"},
        {"ratio", "0.00000000000000000000000000000000000001", "0"},
        {"amount", "-200.205", "-200.2"},
        {"amount", "-200.215", "-200.22"},
        {"amount", "0.005", "0"},
        {"amount", "-0.0051", "-0.01"},
        {"amount", "99999999999999999999999999999999999.999", "100000000000000000000000000000000000"},
        {"amount", "12345678901234567890123456.7890123456789", "12345678901234567890123456.79"},
    };
    ZVTestExportPlugin* plugin = listedPlugin();
    const ZVExportTransformers table = plugin->transformers();
    // The transformers are called without an account here, so amounts are rounded to two digits
    // with no currency to ask.
    for (const Case& c : cases)
        EXPECT_EQ(table.value(c.keyPath)(QVariant::fromValue(decimal(c.value)), nullptr).toString(), QString::fromUtf8(c.expected))
            << c.keyPath << " " << c.value;

    // Quotients with every digit, against the decimal's own rounding.
    std::mt19937_64 random(7);
    // The seed is fixed, so a failing quotient comes back on the next run.
    for (int i = 0; i < 2000; ++i) {
        // The remainder is turned into a signed number before the subtraction; done in unsigned
        // arithmetic, a small remainder would wrap around to a huge value. The numerators run from
        // -1000000 to 1000000.
        const QBDecimal numerator(qint64(random() % 2000001) - 1000000);
        // Adding one keeps the denominator between 1 and 999983, so there is no division by zero.
        const QBDecimal denominator(qint64(random() % 999983) + 1);
        const QBDecimal quotient = numerator / denominator;
        // The reference takes the long way through the decimal's own methods. For 1/3 it shifts
        // the quotient to 33.333… and rounds it to 33.333.
        const QBDecimal expected = quotient.decimalNumberByMultiplyingByPowerOf10(2).decimalNumberByRoundingAccordingToBehavior(
            {QBDecimalBehavior::Bankers, 3});
        // A fatal assertion ends the loop at the first difference, since a broken rounding could
        // otherwise report up to 2000 failures.
        ASSERT_EQ(table.value("ratio")(QVariant::fromValue(quotient), nullptr).toString(), expected.toString()) << qPrintable(quotient.toString());
    }
}

// A summed transaction's split ratios come from the amounts in one exact division: each
// must be the text the split's own ratio gives through the transformer, in either style.
TEST_F(ZVExportPluginTest, SplitRatiosOfASummedTransactionAreTheTextsOfTheirOwnRatios)
{
    // The ratio is a split's amount over the sum. 0.2 of 0.41 is 0.4878… and is written 48.78. 1
    // of 8000 is 0.0125 percent, halfway between 0.012 and 0.013, and gives 0.012; 3 of 8000 is
    // 0.0375 percent and gives 0.038. With 0 and 5 the shares are 0 and 100.
    const QList<QStringList> splitAmounts{
        {"0.2", "0.21"},
        {"-600.2", "-600.21"},
        {"1", "2"},
        {"1", "1", "1"},
        {"1", "7999"},                 // a tie in the last written digit, to the even one
        {"3", "7997"},                 // a tie, up to the even one
        {"-0.01", "100000"},           // a negative share too small to write
        {"0.0000001", "-3.3333333"},   // more fraction digits than the currency keeps
        {"1", "-1"},                   // no total: no quotient
        {"0", "5"},
        {"123456789012345.67", "0.01"},
    };
    std::mt19937_64 random(11);
    QList<QStringList> cases = splitAmounts;
    for (int i = 0; i < 200; ++i) {
        QStringList amounts;
        // Two or three amounts are made per case. The fraction is appended without padding, so 5
        // gives ".5" and not ".05"; either is a valid amount.
        for (std::uint64_t n = 2 + random() % 2; n > 0; --n)
            amounts.append(QString::number(qint64(random() % 2000001) - 1000000) + "." + QString::number(random() % 100));
        cases.append(amounts);
    }
    QList<ZVTransaction*> transactions;
    for (const QStringList& amounts : cases) {
        // A booked transaction comes with a first split holding its amount, so just the amounts
        // after the first one need a split of their own.
        ZVTransaction* transaction = book(current, "Split", amounts.first());
        for (qsizetype i = 1; i < amounts.size(); ++i)
            transaction->addSplit()->setAmount(decimal(amounts[i]));
        // This is the condition for the path under test: the transaction's amount must be the sum
        // of its splits. Were it not, the ratios would be computed in another way and the
        // comparison below would miss its target.
        ASSERT_TRUE(transaction->useSumOfSplits());
        transactions.append(transaction);
    }
    ZVTestExportPlugin* plugin = listedPlugin();
    for (const auto& [decimalSeparator, groupingSeparator] : {std::pair{S::dotSeparator(), S::noSeparator()},
                                                               std::pair{S::commaSeparator(), S::spaceSeparator()}}) {
        plugin->setDecimalSeparator(decimalSeparator);
        plugin->setGroupingSeparator(groupingSeparator);
        // Fetched after the separators are set, so the reference texts are in the same style as
        // the records formatted below.
        const ZVExportTransformer ratioText = plugin->transformers().value("ratio");
        ZVExportedAccountList accounts = group(transactions);
        plugin->formatTransactions(accounts);
        // The transactions were booked on a single account, so the first group must hold all of
        // them, which the size check confirms.
        const QList<std::shared_ptr<ZVExportedTransaction>>& records = accounts.first()->keptTransactions();
        ASSERT_EQ(records.size(), transactions.size());
        for (const std::shared_ptr<ZVExportedTransaction>& record : records) {
            const QList<ZVAbstractTransactionSplit*> splits = record->transaction()->splits();
            ASSERT_EQ(record->splits().size(), splits.size());
            // Splits and their value maps are matched by position, so the sizes are compared first
            // to keep the index within both lists.
            for (qsizetype i = 0; i < splits.size(); ++i)
                EXPECT_EQ(record->splits()[i].value(QBLocalizedString("ratio")).toString(),
                          ratioText(QVariant::fromValue(splits[i]->ratio()), current).toString())
                    << qPrintable(splits[i]->amount().toString()) << " of " << qPrintable(record->transaction()->amount().toString());
        }
    }
    // Written straight into a line, the same ratios are the texts formatting beforehand gives.
    for (const QBClass* writer : {&ZVCSVExportPlugin::staticClass(), &ZVQIFExportPlugin::staticClass()}) {
        for (const QBCharacterSeparator* decimalSeparator : {S::dotSeparator(), S::commaSeparator()}) {
            // The plugin is created from its class at run time, so the result has to be cast to
            // the export base class before its settings can be reached. The assertion guards
            // against a null pointer when the cast fails.
            auto* plugin = dynamic_cast<ZVExportPlugin*>(QBDatabaseObject::create(*writer, manager.get()));
            ASSERT_TRUE(plugin);
            plugin->setDecimalSeparator(decimalSeparator);
            // The label names the format and the decimal separator, so a failure tells which turn
            // of the two loops it belongs to.
            expectSameTextFormattedOnDemand(plugin, transactions, plugin->formatDescription() + u' ' + decimalSeparator->character());
        }
    }
}

// Formatting reads most fields as their types, not through the getter's variant: each
// record's values must be those every field reads alone, texts never set included.
TEST_F(ZVExportPluginTest, FormattedValuesAreThoseEachFieldReadsAlone)
{
    // A second currency without fraction digits makes sure that amounts are formatted for the
    // account they belong to; with one currency, a mix-up between accounts would go unnoticed.
    ZVCurrency* yen = addCurrency("JPY");
    yen->setFractionDigits(0);
    ZVAccount* tokyo = addAccount("Tōkyō 東京");
    tokyo->setCurrency(yen);
    ZVTransaction* cafe = book(current, "Café ☕ 日本 \U0001F600", "-0.004"); // rounds to a negative zero
    // The two dates are an hour apart but lie in different years, so a text kept for one and used
    // for the other would show up in the year, the day and the time.
    cafe->setDate(QDateTime(QDate(1999, 12, 31), QTime(23, 30), Qt::UTC));
    cafe->setValueDate(QDateTime(QDate(2000, 1, 1), QTime(0, 30), Qt::UTC));
    // This comment is set to an empty text, while other transactions here have none set, so both
    // kinds pass through the comparison.
    cafe->setComment("");
    ZVAbstractTransactionSplit* second = cafe->addSplit();
    second->setAmount(decimal("12.3456789"));
    second->setComment("Ünï \"quoted\"; line\nbreak");
    second->setRefund(true);
    second->setIgnoredInBudgets(true);
    second->setTaxesRate(decimal("0.1234567"), false);
    // Every split field a getter reads straight, set on one split or the other: each must read
    // what its property reads.
    second->setProject("Roof");
    second->setIgnoredInReports(true);
    // addSplit() has left the original split in first place, so this is the one with the amount
    // -0.004. Fields not set on the second split are set here.
    ZVAbstractTransactionSplit* first = cafe->splits().first();
    first->setTaxesCategory("VAT");
    first->setProject("");
    first->setIgnoredInAverageBalance(true);
    ZVTransaction* rent = book(tokyo, "Rent", "-1500.5");
    rent->setDate(QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC));
    // Transaction texts a getter reads straight, set on one transaction.
    rent->setPayee("Landlord");
    rent->setType("DIRECTDEBIT");
    rent->setExternalID("BANK-7");
    ZVTransaction* plain = book(current, "", "0");
    plain->setDate(QDateTime(QDate(2038, 1, 19), QTime(3, 14), Qt::UTC));
    // Objects read through transformers, each decided once: different ones must not mix.
    rent->setStatus(ZVTransactionStatus::clearedStatus());
    plain->setStatus(ZVTransactionStatus::lockedStatus());
    ZVTransaction* buy = book(current, "Buy", "-105");
    buy->setStatus(ZVTransactionStatus::clearedStatus());
    buy->setInvestmentTransactionInfo(investment(ZVInvestmentTransactionType::buyTransaction(), "ACME", "10", "5"));

    ZVTestExportPlugin* plugin = listedPlugin();
    // The hours are part of the pattern so that a shift in the time of day shows even when the day
    // stays the same.
    plugin->setDateFormat("yyyy-MM-dd HH:mm");
    ZVExportedAccountList accounts = group({cafe, rent, plain, buy});
    plugin->formatTransactions(accounts);
    // Presence and text have to agree separately: a field without a value must be missing from the
    // record, and an empty text does not pass for a missing one. Values are compared as text, so
    // the types inside the variants may differ.
    auto expectSame = [](const ZVExportedValues& values, const QString& field, const std::optional<QVariant>& alone) {
        const bool found = values.contains(field);
        EXPECT_EQ(found, alone.has_value()) << qPrintable(field);
        if (found && alone) {
            EXPECT_EQ(values.value(field).toString(), alone->toString()) << qPrintable(field);
        }
    };
    int compared = 0;
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
        for (const std::shared_ptr<ZVExportedTransaction>& record : account->keptTransactions()) {
            const ZVAbstractTransaction* transaction = record->transaction();
            for (auto it = plugin->transactionsMapping().cbegin(); it != plugin->transactionsMapping().cend(); ++it, ++compared)
                expectSame(record->values(), it.key(), plugin->valueOfTransactionsField(it.key(), transaction, account->account()));
            const QList<ZVAbstractTransactionSplit*> splits = transaction->splits();
            ASSERT_EQ(record->splits().size(), splits.size());
            for (qsizetype i = 0; i < splits.size(); ++i) {
                for (auto it = plugin->splitsMapping().cbegin(); it != plugin->splitsMapping().cend(); ++it, ++compared)
                    expectSame(record->splits()[i], it.key(), plugin->valueOfSplitsField(it.key(), splits[i], account->account()));
            }
        }
    }
    // Guards against loops that compare nothing. Four transactions with 19 fields make 76
    // comparisons, which is not enough, so the splits must have been visited too: five of them
    // with 14 fields bring the total to 146.
    EXPECT_GT(compared, 80);
    // The loops above show that two ways of reading agree, not that they are right, so a few
    // values are also held to fixed texts. The first account is the current one, with the
    // transaction booked first at its head, and the second is the yen account.
    const ZVExportedValues& values = accounts[0]->keptTransactions()[0]->values();
    EXPECT_EQ(values.value(QBLocalizedString("date")).toString(), QStringLiteral("1999-12-31 23:30"));
    EXPECT_EQ(values.value(QBLocalizedString("name")).toString(), QString::fromUtf8("Café ☕ 日本 \U0001F600"));
    const ZVExportedValues& firstSplit = accounts[0]->keptTransactions()[0]->splits()[0];
    EXPECT_EQ(firstSplit.value(QBLocalizedString("taxesCategory")).toString(), QStringLiteral("VAT"));
    EXPECT_EQ(firstSplit.value(QBLocalizedString("ignoredInAverageBalance")).toString(), QStringLiteral("1"));
    EXPECT_EQ(values.value(QBLocalizedString("valueDate")).toString(), QStringLiteral("2000-01-01 00:30"));
    const ZVExportedValues& rentValues = accounts[1]->keptTransactions()[0]->values();
    EXPECT_EQ(rentValues.value(QBLocalizedString("payee")).toString(), QStringLiteral("Landlord"));
    EXPECT_EQ(rentValues.value(QBLocalizedString("externalID")).toString(), QStringLiteral("BANK-7"));
}

// The writers of texts read each record's cells as they go: what they write must be what
// they write from values formatted beforehand, in either decimal style, for every edge a
// cell made in place could get wrong (rounding, negative zero, digits beyond 64 bits, no
// fraction digits, dates across years, non-ASCII, quotes and line breaks, empty and unset
// texts, nested categories, transfers, a summed transaction).
TEST_F(ZVExportPluginTest, EveryWriterWritesTheSameFormattingAsItGoesAsFormattedBeforehand)
{
    // The two texts to compare are written one after the other. With the clock held still, a
    // writer that puts the current time in its output gives the same one twice.
    QBScopedClock clock(QDateTime(QDate(2024, 4, 1), QTime(9, 0), Qt::UTC));
    ZVCurrency* yen = addCurrency("JPY");
    yen->setFractionDigits(0);
    ZVAccount* tokyo = addAccount("Tōkyō 東京", addGroup("Asia"));
    tokyo->setCurrency(yen);
    ZVAccount* card = addAccount("Card");
    // One category lies inside the other, and the two splits of the first transaction use one
    // each, so both a nested path and a top-level name are written.
    ZVCategory* food = addCategory("Food");
    ZVCategory* lunch = addCategory("Lunch ☕", food);
    ZVTransaction* cafe = book(current, "Café ☕ 日本 \U0001F600", "-0.004");
    cafe->setDate(QDateTime(QDate(1999, 12, 31), QTime(23, 30), Qt::UTC));
    cafe->setValueDate(QDateTime(QDate(2000, 1, 1), QTime(0, 30), Qt::UTC));
    cafe->setComment("");
    cafe->splits().first()->setCategory(lunch);
    ZVAbstractTransactionSplit* second = cafe->addSplit();
    second->setAmount(decimal("12.3456789"));
    // Leading space, quotes, semicolon, line break, ampersand and angle brackets stand together in
    // one text, so the CSV quoting and the XML escaping both have work to do in each path.
    second->setComment(" Ünï \"quoted\"; line\r\nbreak & <tag>");
    second->setCategory(food);
    second->setRefund(true);
    second->setTaxesRate(decimal("-0.000004"), false);
    // Rounded to two digits, .995 is a tie that goes up to the even digit, and the carry runs
    // through the nines in front of it, so the written number is one digit longer than the
    // amount's whole part.
    ZVTransaction* huge = book(current, "Huge", "99999999999999999999999999999999999.995");
    // The leading zeros are part of the text; treating the number field as a number would lose
    // them.
    huge->setNumber("0042");
    huge->setStatus(ZVTransactionStatus::clearedStatus());
    ZVTransaction* rent = book(tokyo, "Rent", "-1500.5");
    rent->setDate(QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC));
    rent->splits().first()->setComment("one split, with a comment");
    ZVTransaction* payment = book(current, "", "0");
    payment->setDate(QDateTime(QDate(2038, 1, 19), QTime(3, 14), Qt::UTC));
    // A linked account makes this a transfer, here combined with an empty name and a zero amount.
    payment->splits().first()->setLinkedAccount(card);
    // The sum is -0.405, which at two digits is a tie and goes to -0.4, and the last split,
    // -0.005, is a tie that goes to 0 and must not keep its sign.
    ZVTransaction* three = book(current, "Three", "-0.3");
    for (const char* amount : {"-0.10", "-0.005"})
        three->addSplit()->setAmount(decimal(amount));
    three->setStatus(ZVTransactionStatus::lockedStatus());
    ZVTransaction* buy = book(current, "Buy", "-105");
    buy->setInvestmentTransactionInfo(investment(ZVInvestmentTransactionType::sellTransaction(), "ACME & Co", "0.00000001", "5.5"));
    const QList<ZVTransaction*> transactions{cafe, huge, rent, payment, three, buy};

    const QList<const QBClass*> writers{&ZVCSVExportPlugin::staticClass(), &ZVOFXExportPlugin::staticClass(),
                                        &ZVQIFExportPlugin::staticClass(), &ZVXMLExportPlugin::staticClass(),
                                        &ZVJSONExportPlugin::staticClass()};
    // A new configuration is created for each writer and style, so no setting or kept text is
    // carried over from the turn before.
    for (const QBClass* writer : writers) {
        for (const auto& [decimalSeparator, groupingSeparator] : {std::pair{S::dotSeparator(), S::noSeparator()},
                                                                   std::pair{S::commaSeparator(), S::spaceSeparator()}}) {
            auto* plugin = dynamic_cast<ZVExportPlugin*>(QBDatabaseObject::create(*writer, manager.get()));
            ASSERT_TRUE(plugin);
            plugin->setDateFormat("yyyy-MM-dd HH:mm");
            plugin->setDecimalSeparator(decimalSeparator);
            plugin->setGroupingSeparator(groupingSeparator);
            expectSameTextFormattedOnDemand(plugin, transactions,
                                            plugin->formatDescription() + u' ' + decimalSeparator->character());
        }
    }
}

// Amounts and ratios written in place into a cell are made digit by digit: at every scale a
// currency has, they must be the decimal's own text, as formatting beforehand writes it.
TEST_F(ZVExportPluginTest, NumbersWrittenInPlaceAreTheDecimalsTextsAtEveryScale)
{
    // The same amounts meet three scales. Without fraction digits 0.5 is a tie that goes to 0,
    // while with two or eight it stays 0.5. -123456789.125 is a tie at two digits and gives
    // -123456789.12, and -0.000000005 is one at eight digits and gives 0 without a sign.
    const QBDecimal amounts[] = {
        decimal("0"),
        decimal("0.5"),
        decimal("-0.05"),
        decimal("0.00000001"),
        decimal("-0.000000005"),
        decimal("7"),
        decimal("-123456789.125"),
        decimal("18446744073709551615"),            // the largest 64-bit mantissa
        decimal("18446744073709551616"),            // the smallest beyond it
        decimal("-9999999999999999999999999999.99"), // a 128-bit mantissa with fraction digits
        QBDecimal::fromParts(12, 3, false),          // 12000, kept as 12 and an exponent
        QBDecimal::fromParts(999, 40, true),         // zeros beyond the digits a mantissa holds
        QBDecimal::fromParts(5, -30, true),
    };
    QList<ZVTransaction*> transactions;
    // Each scale gets its own currency and account, since the number of fraction digits belongs to
    // the currency and the currency to the account.
    for (const int digits : {0, 2, 8}) {
        ZVCurrency* currency = addCurrency(QStringLiteral("X%1").arg(digits));
        currency->setFractionDigits(digits);
        ZVAccount* account = addAccount(QStringLiteral("Scale %1").arg(digits));
        account->setCurrency(currency);
        for (const QBDecimal& amount : amounts) {
            // Two splits: each one's ratio to the total is written too.
            ZVTransaction* transaction = book(account, "Scaled", "1");
            // book() takes the amount as text, but some of these values are built from parts, so
            // the split is booked with 1 and given its real amount afterwards.
            transaction->splits().first()->setAmount(amount);
            // No amount in the list is 0.001, so the total does not come to zero and a ratio can
            // be worked out for both splits.
            transaction->addSplit()->setAmount(decimal("-0.001"));
            transactions.append(transaction);
        }
    }
    for (const QBClass* writer : {&ZVCSVExportPlugin::staticClass(), &ZVQIFExportPlugin::staticClass()}) {
        // The dot, another point, and a grouping (written by the general path alone).
        for (const auto& [point, grouping] : {std::pair{S::dotSeparator(), S::noSeparator()},
                                              std::pair{S::commaSeparator(), S::noSeparator()},
                                              std::pair{S::commaSeparator(), S::spaceSeparator()}}) {
            auto* plugin = dynamic_cast<ZVExportPlugin*>(QBDatabaseObject::create(*writer, manager.get()));
            ASSERT_TRUE(plugin);
            plugin->setDecimalSeparator(point);
            plugin->setGroupingSeparator(grouping);
            const QString expected = expectSameTextFormattedOnDemand(
                plugin, transactions, plugin->formatDescription() + u' ' + point->character() + grouping->character());
            // Two equal texts could still lack a number in common, so one known amount is looked
            // for: 12 with the exponent 3 has to appear as 12000, or as "12 000" when a space
            // groups the digits.
            EXPECT_TRUE(expected.contains(grouping == S::noSeparator() ? QStringLiteral("12000") : QStringLiteral("12 000")))
                << qPrintable(expected);
        }
    }
}

// A writer's columns take a record's values by name: a column named twice takes
// the value at both places, and records naming their fields with other texts, or
// other fields at the same places, find their own columns.
TEST(ZVExportedValuesTest, ColumnsFindTheirValuesWhateverTheRecordsTexts)
{
    // insert() keeps the fields in key order and replaces the value of a key already there: four
    // insertions leave three entries, "a" comes first though it was added second, and "b" holds
    // 20.
    ZVExportedValues values;
    values.insert(QStringLiteral("b"), 2);
    values.insert(QStringLiteral("a"), 1);
    values.insert(QStringLiteral("c"), 3);
    values.insert(QStringLiteral("b"), 20);
    EXPECT_EQ(values.size(), 3);
    EXPECT_EQ(values.cbegin().key(), QStringLiteral("a"));
    EXPECT_EQ(values.value(QStringLiteral("b")).toInt(), 20);
    EXPECT_FALSE(values.contains(QStringLiteral("d")));
    values.remove(QStringLiteral("a"));
    EXPECT_EQ(values.cbegin().key(), QStringLiteral("b"));

    // The columns are set up once and filled anew for each record. "b" stands at two places and
    // "x" is missing from most records.
    ZVExportedValueSlots columns({"c", "b", "x", "b"});
    // These two strings are shared by several records, while others build an equal text anew with
    // QString("b"). Both kinds must find the same column, so the match may not rest on the texts
    // being the same object.
    const QString b = QStringLiteral("b");
    const QString c = QStringLiteral("c");
    struct Record {
        QList<std::pair<QString, int>> values;
        QList<int> expected; // per column, 0 for none
    };
    // In the first record b is 2 and c is 3, so the columns c, b, x, b read 3, 2, none, 2. No
    // record holds the value 0, which leaves it free to mean that the column has none.
    const Record records[] = {
        {{{b, 2}, {c, 3}}, {3, 2, 0, 2}},
        {{{b, 4}, {c, 5}}, {5, 4, 0, 4}},
        // The same places, other texts of the same fields, then other fields.
        {{{QString("b"), 6}, {QString("c"), 7}}, {7, 6, 0, 6}},
        {{{QString("a"), 8}, {c, 9}}, {9, 0, 0, 0}},
        {{{c, 10}, {QString("x"), 11}}, {10, 0, 11, 0}},
        {{{b, 12}}, {0, 12, 0, 12}},
        {{}, {0, 0, 0, 0}},
    };
    // The order of the records matters, as the same columns serve them in turn. After the record
    // with c and x, the one with b alone must show nothing at the places of those two, and the
    // empty record must clear what is left.
    for (const Record& record : records) {
        ZVExportedValues filled;
        // Each record lists its keys in ascending order, the order insert() keeps, and append()
        // adds them just as they come.
        for (const auto& [key, value] : record.values)
            filled.append(key, value);
        columns.fill(filled);
        for (qsizetype column = 0; column < record.expected.size(); ++column) {
            const QVariant* value = columns.value(column);
            EXPECT_EQ(value ? value->toInt() : 0, record.expected[column]) << "column " << column;
        }
    }
}

// Follows one formatting run from the transactions to the stored values: one map for the
// transaction, one for each of its splits, with amounts rounded as the account's currency asks.
TEST_F(ZVExportPluginTest, FormattingFillsValuesAndOneMapPerSplitInTheAccountsCurrency)
{
    ScopedLocale locale("en_US");
    ZVCurrency* yen = addCurrency("JPY");
    yen->setFractionDigits(0);
    ZVAccount* tokyo = addAccount("Tokyo");
    tokyo->setCurrency(yen);
    ZVTransaction* rent = book(current, "Rent", "-1234.56");
    rent->setStatus(ZVTransactionStatus::clearedStatus());
    ZVAbstractTransactionSplit* second = rent->addSplit();
    second->setAmount(decimal("-0.44"));
    second->setRefund(true);
    ZVTransaction* sushi = book(tokyo, "Sushi", "-1500.4");

    ZVTestExportPlugin* plugin = listedPlugin();
    plugin->setDateFormat("yyyy-MM-dd");
    ZVExportedAccountList accounts = group({rent, sushi});
    plugin->formatTransactions(accounts);
    const ZVExportedTransaction& first = *accounts[0]->transactions()[0];
    // No date is set in this test, so this is the one a booked transaction has by default.
    EXPECT_EQ(first.values().value(QBLocalizedString("date")).toString(), QStringLiteral("2024-03-05"));
    // The transaction's amount is the sum of its splits: -1234.56 and -0.44 make -1235.00, written
    // without the empty fraction. The first split still shows its own -1234.56 below.
    EXPECT_EQ(first.values().value(QBLocalizedString("amount")).toString(), QStringLiteral("-1235"));
    EXPECT_EQ(first.values().value(QBLocalizedString("status")).toString(),
              ZVTransactionStatus::clearedStatus()->description());
    // The transaction has no investment operation, so the field is left out of the record instead
    // of being stored as an empty text.
    EXPECT_FALSE(first.values().contains(QBLocalizedString("investmentTransactionInfo.type")));
    ASSERT_EQ(first.splits().size(), 2);
    EXPECT_EQ(first.splits()[0].value(QBLocalizedString("amount")).toString(), QStringLiteral("-1234.56"));
    EXPECT_EQ(first.splits()[1].value(QBLocalizedString("refund")).toString(), QStringLiteral("1"));
    // The yen has no fraction digits here, so -1500.4 is written as -1500.
    EXPECT_EQ(accounts[1]->transactions()[0]->values().value(QBLocalizedString("amount")).toString(), QStringLiteral("-1500"));
}

// The check reads objects (a status, an investment operation's type) once each: every
// object without a mapping is still asked for, whatever came before it, and a transaction
// without an operation asks nothing.
TEST_F(ZVExportPluginTest, EveryUnmappedObjectIsAskedForOnce)
{
    using St = ZVTransactionStatus;
    using I = ZVInvestmentTransactionType;
    // Objects that keep their mapping and objects that lose it below take turns: created, cleared,
    // created, locked. A check that remembered just the last answer, or stopped at the first known
    // object, would miss one.
    for (const St* status : {St::createdStatus(), St::clearedStatus(), St::createdStatus(), St::lockedStatus()})
        book(current, "Shop", "-5")->setStatus(status);
    for (const I* type : {I::buyTransaction(), I::incomeTransaction(), I::buyTransaction()})
        book(current, "Trade", "-5")->setInvestmentTransactionInfo(investment(type, "ACME", "1", "0"));
    auto* plugin = newPlugin<ZVQIFExportPlugin>();
    ZVLibraryExport::of(library).exportPluginsList(ZVQIFExportPlugin::staticClass())->addPlugins({plugin});
    // This is a copy of the configuration's mappings, so the removals take effect when it is set
    // again below. Each removal must take out exactly one entry, which proves that the writer had
    // a mapping for that object to begin with.
    QVariantMap mapped = plugin->mappedValues();
    for (const QString& key : {ZVExportPlugin::valueKey("C", St::clearedStatus()->description()),
                               ZVExportPlugin::valueKey("C", St::lockedStatus()->description()),
                               ZVExportPlugin::valueKey("Invst:N", I::incomeTransaction()->description())})
        ASSERT_EQ(mapped.remove(key), 1) << qPrintable(key);
    plugin->setMappedValues(mapped);

    plugin->checkUnmappedValues(group(current->transactions().values()));
    EXPECT_EQ(QStringList(plugin->unmappedValues().keyBegin(), plugin->unmappedValues().keyEnd()),
              QStringList({ZVExportPlugin::valueKey("C", St::clearedStatus()->description()),
                           ZVExportPlugin::valueKey("C", St::lockedStatus()->description()),
                           ZVExportPlugin::valueKey("Invst:N", I::incomeTransaction()->description())}));
}

// The check reads a text of few values once per text: every text the writer refuses is asked
// for, whatever texts came before it, and a transaction without one (an empty text here) asks nothing.
TEST_F(ZVExportPluginTest, EveryRefusedTextIsAskedForOnce)
{
    struct Case {
        QStringList types;
        QStringList unmapped;
    };
    // In the first row CASH is accepted, XYZ is refused three times and ABC once, which leaves two
    // entries. The second row puts transactions without a type between them, and the third has
    // nothing to refuse.
    const Case cases[] = {
        {{"CASH", "XYZ", "XYZ", "ABC", "XYZ", "CASH"}, {"TYPE.ABC", "TYPE.XYZ"}},
        {{"XYZ", "", "CASH", "", "ABC", "ABC"}, {"TYPE.ABC", "TYPE.XYZ"}},
        {{"", "DEBIT", "", "DEBIT"}, {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Every case gets its own account and its own configuration, so entries found for an
        // earlier row cannot appear in a later one.
        ZVAccount* account = addAccount(QStringLiteral("Types %1").arg(++i));
        QList<ZVTransaction*> transactions;
        for (const QString& type : c.types) {
            transactions.append(book(account, "Shop", "-5"));
            // For an empty entry the setter is not called, so the transaction keeps the type a
            // booked one starts with.
            if (!type.isEmpty())
                transactions.last()->setType(type);
        }
        auto* plugin = newPlugin<ZVChoiceTestExportPlugin>();
        ZVLibraryExport::of(library).exportPluginsList(ZVChoiceTestExportPlugin::staticClass())->addPlugins({plugin});
        plugin->checkUnmappedValues(group(transactions));
        // The entries come in the order of their keys and not in that of the transactions: ABC is
        // expected before XYZ although XYZ is met first.
        EXPECT_EQ(QStringList(plugin->unmappedValues().keyBegin(), plugin->unmappedValues().keyEnd()), c.unmapped)
            << qPrintable(c.types.join(u','));
    }
}

// Follows a refused value the whole way: it is found by the check, given a replacement, stored in
// the configuration and then used in the written text.
TEST_F(ZVExportPluginTest, AValueTheWriterRefusesIsAskedForOnceAndItsMappingIsUsed)
{
    for (const char* type : {"XYZ", "CASH", "XYZ"})
        book(current, "Shop", "-5")->setType(QString::fromLatin1(type));
    auto* plugin = newPlugin<ZVChoiceTestExportPlugin>();
    ZVLibraryExport::of(library).exportPluginsList(ZVChoiceTestExportPlugin::staticClass())->addPlugins({plugin});
    ZVExportedAccountList accounts = group(current->transactions().values());

    plugin->checkUnmappedValues(accounts);
    ASSERT_EQ(plugin->unmappedValues().size(), 1);
    // The entry's key joins the field and the refused text with a dot. The shared pointer keeps
    // the entry alive after map() has taken it out of the plugin's collection.
    const std::shared_ptr<ZVUnmappedExportedValue> unmapped = plugin->unmappedValues().value("TYPE.XYZ");
    ASSERT_TRUE(unmapped);
    EXPECT_EQ(unmapped->value().toString(), QStringLiteral("XYZ"));
    EXPECT_EQ(unmapped->field(), QStringLiteral("TYPE"));
    EXPECT_EQ(unmapped->ID(), QStringLiteral("TYPE.XYZ"));
    // The entry comes with a proposed replacement before one is chosen; what is set below takes
    // its place.
    EXPECT_EQ(unmapped->mappedObject().toString(), QStringLiteral("DEBIT"));
    // Checking again must not add a second entry for a value that is already waiting.
    plugin->checkUnmappedValues(accounts);
    EXPECT_EQ(plugin->unmappedValues().size(), 1);

    // The choice has to be set before map() is called, as map() hands the current one to the
    // configuration and removes the entry from those waiting.
    unmapped->setMappedObject(QStringLiteral("CREDIT"));
    unmapped->map();
    EXPECT_TRUE(plugin->unmappedValues().isEmpty());
    EXPECT_EQ(plugin->mappedValues().value("TYPE.XYZ").toString(), QStringLiteral("CREDIT"));
    plugin->checkUnmappedValues(accounts);
    EXPECT_TRUE(plugin->unmappedValues().isEmpty());
    // The transactions are grouped and formatted again now that the mapping exists. Both XYZ
    // transactions come out as CREDIT, and the CASH one is untouched.
    ZVExportedAccountList again = group(current->transactions().values());
    plugin->formatTransactions(again);
    const std::optional<QString> text = plugin->textForAccounts(again);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->count(QStringLiteral("CREDIT|Shop")), 2);
    EXPECT_EQ(text->count(QStringLiteral("CASH|Shop")), 1);

    ZVUnmappedExportedValue loose;
    loose.map(); // no map block: nothing happens
    // The map block holds the configuration weakly.
    plugin->checkUnmappedValues(accounts);
}

// A mapping can be stored with a key path that is not among those offered. Formatting leaves such
// a field out and notes its name, while the remaining fields are filled as usual.
TEST_F(ZVExportPluginTest, AStoredMappingNamingAnotherKeyPathIsSkippedAndNamed)
{
    book(current, "Rent", "-10");
    ZVTestExportPlugin* plugin = listedPlugin();
    QVariantMap mapping = plugin->transactionsMapping();
    mapping.insert("Owner", "account.name");
    mapping.insert("Notes", "databaseManager");
    plugin->setTransactionsMapping(mapping);
    ZVExportedAccountList accounts = group(current->transactions().values());
    plugin->formatTransactions(accounts);
    EXPECT_FALSE(accounts[0]->transactions()[0]->values().contains("Owner"));
    // The names come in alphabetical order, not in the order of insertion: "Owner" was added
    // first.
    EXPECT_EQ(plugin->skippedFields(), QStringList({"Notes", "Owner"}));
    EXPECT_TRUE(accounts[0]->transactions()[0]->values().contains(QBLocalizedString("name")));
}

// A column that cannot be read gives an empty or default setting, and the stored text has to stay
// as it was, so that opening and saving a document does not wipe it out.
TEST_F(ZVExportPluginTest, DamagedColumnsLoadEmptyAndAreNotRewritten)
{
    ZVTestExportPlugin* plugin = listedPlugin("Damaged");
    ZVExportPluginsList* list = plugin->list();
    const QString ID = plugin->ID();
    const QString listID = list->ID();
    // The row must be in the table before the statement below can change it. The update and the
    // insert then go straight to the database, past the objects in memory, so the damage is met
    // when the document is opened again.
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges()));
    // Four kinds of damage in one row: text that is not JSON, JSON of the wrong shape (a list
    // where a map belongs), a map with one value that is not a text, and an encoding name that is
    // not known.
    auto update = manager->prepareQuery(QStringLiteral(
        "UPDATE ZVExportPlugin SET transactionsFields = 'not json', transactionsMapping = '[1, 2]', "
        "splitsMapping = '{\"a\": 3, \"b\": \"amount\"}', encoding = 'QBStringEncoding.NoSuchEncoding' WHERE ID = :ID"));
    update->setString(ID, QStringLiteral("ID"));
    ASSERT_TRUE(manager->executeUpdate(update));
    // A second row names a class that does not exist, attached to the same list, to see that it
    // neither becomes an object nor hides the valid one.
    auto insert = manager->prepareQuery(QStringLiteral(
        "INSERT INTO ZVExportPlugin (ID, class, list, name) VALUES ('unknown-row', 'ZVNoSuchExportPlugin', :list, 'X')"));
    insert->setString(listID, QStringLiteral("list"));
    ASSERT_TRUE(manager->executeUpdate(insert));
    saveAndReopen();

    auto* reloaded = manager->objectWithID<ZVTestExportPlugin>(ID);
    ASSERT_TRUE(reloaded);
    EXPECT_TRUE(reloaded->transactionsFields().isEmpty());
    EXPECT_TRUE(reloaded->transactionsMapping().isEmpty());
    // Damage is judged entry by entry in a map: the number under "a" is dropped and the text under
    // "b" is kept.
    EXPECT_EQ(reloaded->splitsMapping(), QVariantMap({{"b", "amount"}}));
    EXPECT_EQ(reloaded->encoding(), QBStringEncoding::UTF8StringEncoding());
    // Falling back to defaults must not mark the object as changed, otherwise the next save would
    // write them over the stored columns.
    EXPECT_EQ(reloaded->modificationsCount(), 0);
    EXPECT_EQ(ZVLibraryExport::of(library).exportPluginsList(ZVTestExportPlugin::staticClass())->plugins(), QSet<ZVExportPlugin*>({reloaded}));
    EXPECT_FALSE(manager->objectWithID("unknown-row"));
    // The save is made after loading, and the row is then read with a plain query, because the
    // object itself could show just its empty list. A count of 2 means that the row of the unknown
    // class is still there as well.
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges()));
    auto rows = manager->executeQuery(manager->prepareQuery(
        QStringLiteral("SELECT transactionsFields, (SELECT COUNT(*) FROM ZVExportPlugin) AS count FROM ZVExportPlugin WHERE ID = '%1'").arg(ID)));
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->stringForColumn("transactionsFields"), QStringLiteral("not json"));
    EXPECT_EQ(rows->intForColumn("count"), 2);
}

// The title is built from the names of the attached data handlers in alphabetical order: b.csv is
// attached first and still comes second. Without handlers it is empty.
TEST_F(ZVExportPluginTest, TitleJoinsTheHandlersNamesAndDeletionDetachesThem)
{
    ZVTestExportPlugin* plugin = listedPlugin();
    EXPECT_EQ(plugin->title(), QString());
    auto* b = QBDatabaseObject::create<ZVExportDataHandler>(manager.get());
    auto* a = QBDatabaseObject::create<ZVExportDataHandler>(manager.get());
    b->setName("b.csv");
    a->setName("a.csv");
    b->setPlugin(plugin);
    a->setPlugin(plugin);
    EXPECT_EQ(plugin->title(), QStringLiteral("a.csv, b.csv"));
    // The list is fetched before the deletion, because the configuration may not be able to name
    // it afterwards.
    ZVExportPluginsList* list = plugin->list();
    step([&] { plugin->deleteObject(); });
    EXPECT_EQ(a->plugin(), nullptr);
    EXPECT_EQ(b->plugin(), nullptr);
    EXPECT_FALSE(list->plugins().contains(plugin));
}

// Compares two ways of carrying a configuration elsewhere: a copy of the whole database brings the
// list along, while importing a single configuration into another document does not.
TEST_F(ZVExportPluginTest, ACopyKeepsItsListAndAnImportWithoutTheListDeletesItself)
{
    ZVTestExportPlugin* plugin = listedPlugin("Bank");
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges()));
    std::unique_ptr<QBDatabaseManager> copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<ZVTestExportPlugin>(plugin->ID());
    ASSERT_TRUE(copied);
    ASSERT_TRUE(copied->list());
    // The copy has objects of its own, so the lists are compared by their IDs and not by their
    // pointers.
    EXPECT_EQ(copied->list()->ID(), plugin->list()->ID());
    EXPECT_EQ(copied->name(), QStringLiteral("Bank"));
    EXPECT_EQ(copied->transactionsFields(), plugin->transactionsFields());

    std::unique_ptr<ZVDatabaseManager> other = openDocument("other.zdb");
    auto* imported = dynamic_cast<ZVExportPlugin*>(plugin->importInDatabaseManager(other.get()));
    ASSERT_TRUE(imported);
    // The imported configuration is still waiting for its list at this point. Dropping the open
    // requests settles that the list will not come, and the configuration then deletes itself.
    other->removeAllObjectRequests();
    EXPECT_TRUE(imported->isDeleted());
}

// Text and bytes are produced separately: when the encoding lacks a character, no bytes are
// returned, but the text is still handed out and the error names the character.
TEST_F(ZVExportPluginTest, TextThatTheEncodingCannotHoldGivesNoBytesButTheText)
{
    book(current, "Café €", "-1");
    ZVTestExportPlugin* plugin = listedPlugin();
    plugin->setEncoding(QBStringEncoding::ISOLatin1StringEncoding());
    std::optional<QString> text;
    QBError error;
    ZVExportedAccountList accounts = group(current->transactions().values());
    plugin->formatTransactions(accounts);
    // The euro sign, U+20AC, has no place in ISO Latin 1, whereas é does, so the error has to
    // single out the right one of the two.
    EXPECT_FALSE(plugin->dataForAccounts(accounts, &text, &error));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("Café €")));
    EXPECT_TRUE(error.message().contains(QStringLiteral("U+20AC"))) << error.message().toStdString();
    plugin->setEncoding(QBStringEncoding::WindowsCP1252StringEncoding());
    // The records are not formatted again, since the encoding matters just for turning the text
    // into bytes.
    const std::optional<QByteArray> bytes = plugin->dataForAccounts(accounts, &text);
    ASSERT_TRUE(bytes);
    // In Windows-1252 é is the byte E9 and the euro sign the byte 80. The space after \xe9 also
    // ends the escape, which would otherwise take in hexadecimal digits that follow.
    EXPECT_TRUE(bytes->contains("Caf\xe9 \x80"));
    // A writer that writes nothing produces nothing.
    ZVExportPlugin base;
    EXPECT_FALSE(base.textForAccounts({}));
}

} // namespace
