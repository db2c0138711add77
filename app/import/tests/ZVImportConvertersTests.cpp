/*
 * Checks how texts of a statement become amounts, dates, constants and objects, and what happens
 * to the texts that do not. The converter tests set up the plugin, call a converter by key path
 * and compare its result as text. The check tests go one level up: they read a small statement,
 * collect its unresolved texts and apply the choices made for them. Each test starts from the same
 * small library with an account, two categories and a security.
 */
#include "ZVImportTestSupport.h"

#include <QRandomGenerator>

#include "ZVTestEnvironment.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBDateFormatter.h"
#include "import/plugins/ZVImportNumberText.h"
#include "import/plugins/ZVUnmappedImportedValue.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVAmountSign.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using ZVTestEnvironment::ScopedLocale;

// A converted value as text: decimals by digits, constants by name, objects by name.
QString textOf(const QVariant& value)
{
    // An invalid QVariant is how a converter says it cannot read a text; "none" stays distinct
    // from the "no converter" that convert gives.
    if (!value.isValid())
        return QStringLiteral("none");
    if (value.metaType() == QMetaType::fromType<QBDecimal>())
        return value.value<QBDecimal>().toString();
    if (value.metaType() == QMetaType::fromType<const QBConstant*>())
        return value.value<const QBConstant*>()->name();
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime().toString(Qt::ISODate);
    // Categories are tested before the general case, as their full name shows the whole path:
    // "Food : Restaurant", not just the last part.
    if (const QBRuntimeObject* object = qbUnwrap(value)) {
        if (const auto* category = dynamic_cast<const ZVCategory*>(object))
            return category->fullName();
        return object->valueForKey(QStringLiteral("name")).toString();
    }
    return value.toString();
}

class ZVImportConvertersTest : public ZVImportTest {
protected:
    void SetUp() override
    {
        // The base comes first: the members used below, such as manager and library, are ready
        // only after it.
        ZVImportTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        account = addAccount(QStringLiteral("Checking"));
        ZVCategory* food = addCategory(QStringLiteral("Food"));
        // A nested category, so that the tests can look up a path as well as a single name.
        addCategory(QStringLiteral("Restaurant"), food);
        security = QBDatabaseObject::create<ZVSecurity>(manager.get());
        security->setName(QStringLiteral("ACME"));
        ZVLibrarySecurities::of(library).addSecurities({security});
        plugin = newPlugin();
    }

    // Fetches the converters anew at each call, so separators, patterns and mappings a test has
    // just set are in effect. A key path without a converter gives a text of its own, so a test
    // can tell it from a converter that refuses.
    QString convert(const QString& keyPath, const QString& text)
    {
        const ZVImportValueConverters converters = plugin->transformersForDatabaseManager(manager.get());
        const auto converter = converters.constFind(keyPath);
        return converter == converters.cend() ? QStringLiteral("no converter") : textOf(converter.value()(text, account));
    }

    ZVAccount* account = nullptr;
    ZVSecurity* security = nullptr;
    ZVTestImportPlugin* plugin = nullptr;
};

TEST_F(ZVImportConvertersTest, TextsConvertToTheirTargetValues)
{
    ScopedLocale locale(QStringLiteral("en_US"));
    struct Case {
        const char* keyPath;
        const char* text;
        const char* expected;
    };
    // Amounts are accepted in both notations: "1,234.56" and "1.234,56" give the same number. A
    // repeated comma passes only between groups of three digits, so "1,234,567" reads and "1,2,3"
    // does not. Parentheses make a number negative, and rates are percentages, with or without the
    // sign: 50 gives 0.5. "Debit" gives none as a sign, although a status is found by its
    // constant's name. The yes-or-no fields expect 1 and 0, where a QVariant holding a bool would
    // print true or false.
    const std::vector<Case> cases{
        {"amount", "1,234.56", "1234.56"},
        {"amount", "1.234,56", "1234.56"},
        {"amount", "-12.5", "-12.5"},
        {"debit", "(12.50)", "-12.5"},
        {"credit", "( 7 )", "-7"},
        {"amount", "12..5", "none"},
        {"amount", "1.5.2", "none"},
        {"amount", "1,2,3", "none"},
        {"amount", "1,234,567", "1234567"},
        {"amount", "abc", "none"},
        {"investmentTransactionInfo.shares", "1,2,3", "none"},
        {"investmentTransactionInfo.shares", "10.5", "10.5"},
        {"ratio", "50", "0.5"},
        {"taxesRate", "50 %", "0.5"},
        {"amountSign", "Debit", "none"},
        {"status", "ClearedStatus", "ClearedStatus"},
        {"status", "cleared?", "none"},
        {"category", "Food:Restaurant", "Food : Restaurant"},
        {"category", " Food  :Restaurant ", "Food : Restaurant"},
        {"category", "Travel", "none"},
        {"investmentTransactionInfo.security", "ACME", "ACME"},
        {"investmentTransactionInfo.security", "Other", "none"},
        {"refund", "1", "1"},
        {"ignoredInBudgets", "Yes", "1"},
        {"ignoredInReports", "0", "0"},
        {"refund", "maybe", "none"},
        {"invoice", "F-1", "none"},
        {"name", "Coffee", "no converter"},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(convert(QLatin1String(c.keyPath), QLatin1String(c.text)), QLatin1String(c.expected))
            << c.keyPath << " " << c.text;
}

TEST_F(ZVImportConvertersTest, FixedSeparatorsReadExactlyThoseCharacters)
{
    plugin->setDecimalSeparator(QBCharacterSeparator::commaSeparator());
    plugin->setGroupingSeparator(QBCharacterSeparator::dotSeparator());
    EXPECT_EQ(convert(QStringLiteral("amount"), QStringLiteral("1.234,56")), QStringLiteral("1234.56"));
    EXPECT_EQ(convert(QStringLiteral("amount"), QStringLiteral("12,5")), QStringLiteral("12.5"));
    // With the dot fixed as grouping, it must stand before three digits; "1.23,4" has two after it
    // and is refused rather than guessed at.
    EXPECT_EQ(convert(QStringLiteral("amount"), QStringLiteral("1.23,4")), QStringLiteral("none"));
    // Rates follow the same separators: 12,5 percent is 0.125.
    EXPECT_EQ(convert(QStringLiteral("ratio"), QStringLiteral("12,5")), QStringLiteral("0.125"));
}

// Needs no fixture, as plainNumber depends only on its text and separators. "none" here means that
// the quick reading declines the text, not that nothing else could read it.
TEST(ZVImportNumberTextTest, PlainNumbersAreReadWithoutAFormatter)
{
    using Separators = ZVImportNumberText::Separators;
    // Without separators the quick reading has to tell a decimal mark from a grouping one by
    // itself; in the two others the first text is the decimal separator and the second the
    // grouping one.
    const std::optional<Separators> guessing;
    const std::optional<Separators> dot = Separators{QStringLiteral("."), QStringLiteral(",")};
    const std::optional<Separators> comma = Separators{QStringLiteral(","), QString()};
    struct Case {
        const char* text;
        std::optional<Separators> separators;
        const char* expected;
    };
    // "1.234" is declined while guessing, since it may be a decimal or a grouped thousand, but
    // reads once the dot is fixed as decimal. The long rows mark the limit: 18 digits in all are
    // read, with or without a decimal mark, and 19 are not. Signed zeros come out as 0, and
    // needless zeros at either end are dropped, so "0012.30" gives 12.3.
    const std::vector<Case> cases{
        {"12", guessing, "12"},        {"-12.5", guessing, "-12.5"},   {"12,50", guessing, "12.5"},
        {"-0", guessing, "0"},         {"1.234", guessing, "none"},    {"1.234", dot, "1.234"},
        {"1,234", dot, "none"},        {"12,5", comma, "12.5"},        {"12.5", comma, "none"},
        {"", guessing, "none"},        {"-", guessing, "none"},        {".5", guessing, "none"},
        {"5.", guessing, "none"},      {"1.2.3", dot, "none"},         {"--1", guessing, "none"},
        {" 1", guessing, "none"},      {"+1", guessing, "none"},       {"1e5", guessing, "none"},
        {"123456789012345678", guessing, "123456789012345678"},        {"1234567890123456789", guessing, "none"},
        {"12345678901234567.8", dot, "12345678901234567.8"},
        {"-0.50", guessing, "-0.5"},   {"0012.30", dot, "12.3"},       {"-0,00", guessing, "0"},
        {"999999999999999999", guessing, "999999999999999999"},        {"-99999999999999999.9", dot, "-99999999999999999.9"},
        {"1000", guessing, "1000"},
    };
    for (const Case& c : cases) {
        const std::optional<QBDecimal> read = ZVImportNumberText::plainNumber(QString::fromLatin1(c.text), c.separators);
        EXPECT_EQ(read ? read->toString() : QStringLiteral("none"), QLatin1String(c.expected)) << c.text;
    }
}

// A leading blank sends a text to the formatter's general reading, so each
// plain amount's quick reading is compared with it: over guessed and fixed
// separators, locales, currencies of 2 and 0 fraction digits, then with a
// currency whose symbol is a digit (found inside amounts: only the formatter
// reads them), for a table and random texts.
TEST_F(ZVImportConvertersTest, PlainAmountsReadAsTheFormatterReadsThem)
{
    ZVCurrency* euro = library->currencies().first();
    ZVCurrency* yen = addCurrency(QStringLiteral("JPY"));
    // Without fraction digits, 2.5 lies halfway between two yen, as 0.005 lies halfway between two
    // cents: the table includes both so that a difference in rounding would show.
    yen->setFractionDigits(0);
    QStringList texts{QStringLiteral("12"),    QStringLiteral("-12.5"),  QStringLiteral("12,50"), QStringLiteral("-0"),
                      QStringLiteral("1.234"), QStringLiteral("1,234"),  QStringLiteral("0.005"), QStringLiteral("2.5"),
                      QStringLiteral("-3,5"),  QStringLiteral("10.99"),  QStringLiteral("1"),     QStringLiteral("100")};
    // A fixed seed gives the same texts at every run, so a failure can be reproduced.
    QRandomGenerator generator(53);
    // Forty digits against three signs and separators: most characters are digits, so many texts
    // look like amounts while some have marks in odd places.
    const QString alphabet = QStringLiteral("0123456789012345678901234567890123456789-.,");
    for (int i = 0; i < 300; ++i) {
        QString text;
        // From 1 to 21 characters, which goes past the 18 digits the quick reading accepts.
        const int length = 1 + int(generator.bounded(21));
        for (int k = 0; k < length; ++k)
            text += alphabet[int(generator.bounded(alphabet.size()))];
        texts << text;
    }
    struct Setup {
        const char* locale;
        const QBCharacterSeparator* decimal;
        const QBCharacterSeparator* grouping;
    };
    // Null separators leave the guessing on, so the first three rows differ only by locale. The
    // others fix both marks, one of them with no grouping at all.
    const std::vector<Setup> setups{
        {"en_US", nullptr, nullptr},
        {"de_DE", nullptr, nullptr},
        {"fr_FR", nullptr, nullptr},
        {"en_US", QBCharacterSeparator::dotSeparator(), QBCharacterSeparator::commaSeparator()},
        {"en_US", QBCharacterSeparator::commaSeparator(), QBCharacterSeparator::dotSeparator()},
        {"en_US", QBCharacterSeparator::dotSeparator(), QBCharacterSeparator::noSeparator()},
        {"de_DE", QBCharacterSeparator::commaSeparator(), QBCharacterSeparator::spaceSeparator()},
    };
    const auto compare = [&](const QString& what) {
        for (const Setup& setup : setups) {
            ScopedLocale locale(QLatin1String(setup.locale));
            plugin->setDecimalSeparator(setup.decimal);
            plugin->setGroupingSeparator(setup.grouping);
            // Taken after the locale and separators are set, so that the converters are made for
            // this setup.
            const ZVImportValueConverters converters = plugin->transformersForDatabaseManager(manager.get());
            for (const char* keyPath : {"amount", "investmentTransactionInfo.shares"}) {
                const ZVImportValueConverter converter = converters.value(QLatin1String(keyPath));
                // Both sides go through the same converter; only the leading blank differs. A
                // failed ASSERT leaves just this lambda, so the loop over the currencies below
                // still goes on.
                for (const QString& text : std::as_const(texts))
                    ASSERT_EQ(textOf(converter(text, account)), textOf(converter(u' ' + text, account)))
                        << what.toStdString() << " " << setup.locale << " " << keyPath << " " << text.toStdString();
            }
        }
    };
    // The cast gives the list a single type: a bare nullptr beside two pointers would leave it
    // undeduced. The null entry covers an account without a currency.
    for (ZVCurrency* currency : {static_cast<ZVCurrency*>(nullptr), euro, yen}) {
        account->setCurrency(currency);
        compare(currency ? currency->code() : QStringLiteral("no currency"));
    }
    // Added only after the other comparisons, because its symbol changes how amounts holding a 1
    // are read, even for an account in euros.
    ZVCurrency* digit = addCurrency(QStringLiteral("DIG"), QStringLiteral("2"));
    digit->setSymbol(QStringLiteral("1"));
    account->setCurrency(euro);
    compare(QStringLiteral("a digit symbol"));
    // The 1 is taken as the symbol, leaving 2 of that currency, which comes to 4 in the account's
    // euros. A quick reading that ignored symbols would give 12.
    EXPECT_EQ(convert(QStringLiteral("amount"), QStringLiteral("12")), QStringLiteral("4"));
}

TEST_F(ZVImportConvertersTest, MappedValuesResolveWhatTheTextDoesNot)
{
    // The second argument is the key, made of the class name, a dot and the text as the statement
    // has it; the first names what the text stands for.
    plugin->mapValue(QStringLiteral("Debit"), QStringLiteral("ZVAmountSign.D"));
    plugin->mapValue(QStringLiteral("LockedStatus"), QStringLiteral("ZVTransactionStatus.R"));
    plugin->mapValue(QStringLiteral("Food : Restaurant"), QStringLiteral("ZVCategory.Dining"));
    plugin->mapValue(QStringLiteral("ACME"), QStringLiteral("ZVSecurity.ACME Corp"));
    plugin->mapValue(QStringLiteral("Yes"), QStringLiteral("QBBoolean.Y"));
    // A null target maps the text to nothing: the key is known, yet the conversion still gives
    // none.
    plugin->mapValue(QString(), QStringLiteral("ZVCategory.Nothing"));
    EXPECT_EQ(convert(QStringLiteral("amountSign"), QStringLiteral("D")), QStringLiteral("Debit"));
    EXPECT_EQ(convert(QStringLiteral("status"), QStringLiteral("R")), QStringLiteral("LockedStatus"));
    EXPECT_EQ(convert(QStringLiteral("category"), QStringLiteral("Dining")), QStringLiteral("Food : Restaurant"));
    EXPECT_EQ(convert(QStringLiteral("investmentTransactionInfo.security"), QStringLiteral("ACME Corp")), QStringLiteral("ACME"));
    EXPECT_EQ(convert(QStringLiteral("refund"), QStringLiteral("Y")), QStringLiteral("1"));
    EXPECT_EQ(convert(QStringLiteral("category"), QStringLiteral("Nothing")), QStringLiteral("none"));
}

TEST_F(ZVImportConvertersTest, DatesReadWithTheConfigurationsPattern)
{
    plugin->setDateFormat(QStringLiteral("dd/MM/yyyy"));
    // Day first: 5 March, not 3 May. Only the date's ten characters are compared, so the time of
    // day the converter sets does not matter.
    EXPECT_EQ(convert(QStringLiteral("date"), QStringLiteral("05/03/2026")).left(10), QStringLiteral("2026-03-05"));
    EXPECT_EQ(convert(QStringLiteral("valueDate"), QStringLiteral("not a date")), QStringLiteral("none"));
}

// The date converter reads the part of a longer text that holds the day (as a
// record keeps it, with other characters around), and a day it read before from
// such a part is the same day when asked again with a text of its own.
TEST_F(ZVImportConvertersTest, ADateReadFromPartOfALongerTextIsTheDayOfThatPartAlone)
{
    plugin->setDateFormat(QStringLiteral("dd/MM/yyyy"));
    // One converter serves the whole test, so whatever it remembers from the first readings is
    // there for the second ones.
    const ZVImportValueConverter date = plugin->transformersForDatabaseManager(manager.get()).value(QStringLiteral("date"));
    const QStringList days{QStringLiteral("05/03/2026"), QStringLiteral("06/03/2026"), QStringLiteral("not a date")};
    QStringList first;
    for (const QString& day : days) {
        // The day is followed by text that looks like another date, so reading past the end of the
        // view would change or spoil the result.
        QString buffer = QStringLiteral("<") + day + QStringLiteral(">1/1/2000");
        first.append(textOf(date(QStringView(buffer).sliced(1, day.size()), account)));
        // Overwrites the characters just read. A converter that had kept a view of them, not a
        // copy, would compare later texts with nines.
        buffer.fill(u'9');
    }
    EXPECT_EQ(first.first().left(10), QStringLiteral("2026-03-05"));
    EXPECT_EQ(first[1].left(10), QStringLiteral("2026-03-06"));
    EXPECT_EQ(first.last(), QStringLiteral("none"));
    // Asked in reverse and from separate strings, so the answers cannot depend on the order or on
    // the first buffers. The unreadable text has to stay unreadable too.
    for (qsizetype i = days.size() - 1; i >= 0; --i)
        EXPECT_EQ(textOf(date(days[i], account)), first[i]) << days[i].toStdString();
}

// A compact pattern's converter remembers days by their leading digits: every text,
// asked once and again in any order, still reads as the formatter reads it whole
// (texts that share digits but not a readable day included), with the direct
// reading of numeric patterns on and off.
TEST_F(ZVImportConvertersTest, CompactPatternDatesReadAsTheFormatterReadsTheWholeText)
{
    // Several texts share their first eight digits but differ after them, and 20240230 is no day
    // at all. "2024030" is a digit short, and others have a blank or hyphens. The last text ends
    // with an Arabic-Indic one, a digit to Unicode but not an ASCII one. The texts starting with
    // 0503 suit the day-first pattern, so each pattern meets texts written for the other.
    const QStringList texts{
        QStringLiteral("20240305120000.000[-5:EST]"), QStringLiteral("20240305"), QStringLiteral("20240305235959"),
        QStringLiteral("20240230120000"), QStringLiteral("20240230"), QStringLiteral("2024030512"),
        QStringLiteral("2024030"), QStringLiteral("2024-03-05"), QStringLiteral(" 20240305"),
        QStringLiteral("20240305 "), QStringLiteral("00050305120000"), QStringLiteral("05032024"),
        QStringLiteral("05032024120000"), QStringLiteral("2024031\u0661")};
    for (const QString& pattern : {QStringLiteral("yyyyMMdd"), QStringLiteral("ddMMyyyy")}) {
        for (const bool direct : {true, false}) {
            // A static switch that outlasts this test, hence the reset at its end. The checks
            // inside the loops are EXPECTs, so a failure does not skip that reset.
            QBDateFormatter::setNumericPatternsReadDirectly(direct);
            plugin->setDateFormat(pattern);
            // The reference: a formatter of its own, given each text whole and sharing nothing
            // with the plugin's converter but the switch.
            QBDateFormatter whole;
            whole.setDateFormat(pattern);
            const ZVImportValueConverter date = plugin->transformersForDatabaseManager(manager.get()).value(QStringLiteral("date"));
            // The first pass lets the converter remember days, the second asks for them again;
            // both must agree with the formatter.
            for (int pass = 0; pass < 2; ++pass) {
                for (const QString& text : texts) {
                    // Declared inside the loop, so a text that fails cannot inherit the day of the
                    // one before.
                    std::optional<QDateTime> expected;
                    const bool read = whole.getObjectValue(&expected, text);
                    EXPECT_EQ(textOf(date(text, account)), textOf(read && expected ? QVariant(*expected) : QVariant()))
                        << pattern.toStdString() << " " << text.toStdString() << " direct " << direct;
                }
            }
        }
    }
    QBDateFormatter::setNumericPatternsReadDirectly(true);
}

// Adds a field mapping to the converter fixture, so that whole statements can be read: each key
// path is tied to the letter its field has in the test statements, and splits have a category
// field of their own.
class ZVImportCheckTest : public ZVImportConvertersTest {
protected:
    void SetUp() override
    {
        ZVImportConvertersTest::SetUp();
        plugin->setTransactionsMapping({{QStringLiteral("category"), QStringLiteral("C")},
                                        {QStringLiteral("amountSign"), QStringLiteral("S")},
                                        {QStringLiteral("status"), QStringLiteral("T")},
                                        {QStringLiteral("refund"), QStringLiteral("R")},
                                        {QStringLiteral("investmentTransactionInfo.security"), QStringLiteral("X")}});
        plugin->setSplitsMapping({{QStringLiteral("category"), QStringLiteral("SC")}});
    }

    // Reads the statement, gives every imported account the fixture's account, then returns the
    // keys of the texts that neither the library nor a mapping resolves. The plugin keeps the
    // entries behind those keys, so a test can go on to apply choices to them.
    QStringList check(const QString& statement)
    {
        ZVImportedAccountList accounts = read(plugin, statement);
        for (const auto& imported : accounts)
            imported->setAccount(account);
        plugin->checkUnmappedValues(accounts, manager.get());
        return plugin->unmappedValues().keys();
    }
};

TEST_F(ZVImportCheckTest, EachUnresolvedTextIsAskedOnce)
{
    // "Travel" appears with and without blanks around it and is asked once. The empty category
    // asks nothing, nor do texts that resolve: ClearedStatus, 1, Yes and Food:Restaurant. "Debit"
    // is listed as a sign, in line with the converter, which does not take the constant's name.
    const QStringList keys = check(QStringLiteral("account;A;1\n"
                                                  "t;C=Travel;S=Debit;T=ClearedStatus;R=1\n"
                                                  "t;C= Travel ;S=+;T=odd;R=maybe;X=NEW\n"
                                                  "s;SC=Food:Restaurant\n"
                                                  "s;SC=Gifts\n"
                                                  "t;C=;R=Yes\n"));
    EXPECT_EQ(keys, QStringList({"QBBoolean.maybe", "ZVAmountSign.+", "ZVAmountSign.Debit", "ZVCategory.Gifts",
                                 "ZVCategory.Travel", "ZVSecurity.NEW", "ZVTransactionStatus.odd"}));
    const auto& values = plugin->unmappedValues();
    // Each entry already proposes an answer: debit for a sign, the created status, No for a
    // yes-or-no field.
    EXPECT_EQ(values.value(QStringLiteral("ZVAmountSign.+"))->mappedObject().value<const QBConstant*>(),
              ZVAmountSign::debit());
    EXPECT_EQ(values.value(QStringLiteral("ZVTransactionStatus.odd"))->mappedObject().value<const QBConstant*>(),
              ZVTransactionStatus::createdStatus());
    EXPECT_EQ(values.value(QStringLiteral("QBBoolean.maybe"))->mappedObject().value<const QBConstant*>()->name(),
              QStringLiteral("No"));
    const auto& category = values.value(QStringLiteral("ZVCategory.Travel"));
    // A category starts out as one to be created. Its ID drops the ZV that its key carries.
    EXPECT_TRUE(category->create());
    EXPECT_TRUE(category->canSelectGroups());
    EXPECT_EQ(category->nullPlaceholder(), QStringLiteral("No Category"));
    EXPECT_EQ(category->ID(), QStringLiteral("Category.Travel"));
}

TEST_F(ZVImportCheckTest, ChoicesAreRememberedOrCreateTheObject)
{
    check(QStringLiteral("account;A;1\nt;C=Travel;S=minus;X=NEW\nt;C=Food : Restaurant\n"));
    // Three, not four: "Food : Restaurant" is found in the library. An ASSERT, since the lines
    // below look the entries up and use them.
    ASSERT_EQ(plugin->unmappedValues().size(), 3);
    step([&] { plugin->unmappedValues().value(QStringLiteral("ZVAmountSign.minus"))->applyChoice(); });
    EXPECT_EQ(plugin->mappedValueForKey(QStringLiteral("ZVAmountSign.minus")), QStringLiteral("Debit"));
    // Creating the security makes its name resolve by itself, so no mapping is stored for it,
    // unlike the sign above.
    step([&] { plugin->unmappedValues().value(QStringLiteral("ZVSecurity.NEW"))->applyChoice(); });
    EXPECT_EQ(convert(QStringLiteral("investmentTransactionInfo.security"), QStringLiteral("NEW")), QStringLiteral("NEW"));
    EXPECT_FALSE(plugin->isValueMapped(QStringLiteral("ZVSecurity.NEW")));
    // The empty choice for a category: remembered as nothing, never asked again.
    std::shared_ptr<ZVUnmappedImportedValue> category = plugin->unmappedValues().value(QStringLiteral("ZVCategory.Travel"));
    // With creation off and no category selected, the choice is empty. The test holds its own
    // shared pointer to the entry, because applying a choice takes it out of the plugin's list.
    category->setCreate(false);
    step([&] { category->applyChoice(); });
    EXPECT_TRUE(plugin->unmappedValues().isEmpty());
    EXPECT_TRUE(plugin->isValueMapped(QStringLiteral("ZVCategory.Travel")));
    // Mapped, yet to null: isValueMapped tells this answer from a text that was never asked about.
    EXPECT_TRUE(plugin->mappedValueForKey(QStringLiteral("ZVCategory.Travel")).isNull());
    EXPECT_EQ(convert(QStringLiteral("category"), QStringLiteral("Travel")), QStringLiteral("none"));

    // The same three texts raise no question now, each for its own reason: mapped to nothing,
    // mapped to a sign, and found as a security.
    EXPECT_TRUE(check(QStringLiteral("account;A;1\nt;C=Travel;S=minus;X=NEW\n")).isEmpty());
    // Takes back the last step, the empty category choice, so that the text counts as unmapped
    // again.
    undo();
    EXPECT_FALSE(plugin->isValueMapped(QStringLiteral("ZVCategory.Travel")));
}

TEST_F(ZVImportCheckTest, CreatingACategoryMakesItsPath)
{
    // Neither part of the path exists beforehand, so the choice has to make the parent as well as
    // the child. The lookup then writes the path without blanks and still finds it.
    check(QStringLiteral("account;A;1\nt;C=Travel : Trains\n"));
    plugin->unmappedValues().value(QStringLiteral("ZVCategory.Travel : Trains"))->applyChoice();
    EXPECT_EQ(convert(QStringLiteral("category"), QStringLiteral("Travel:Trains")), QStringLiteral("Travel : Trains"));
}

TEST_F(ZVImportCheckTest, TheBlocksHoldTheConfigurationWeakly)
{
    check(QStringLiteral("account;A;1\nt;S=minus\n"));
    // Fetched while the plugin can still be used; the shared pointer then keeps the entry alive on
    // its own.
    std::shared_ptr<ZVUnmappedImportedValue> sign = plugin->unmappedValues().value(QStringLiteral("ZVAmountSign.minus"));
    // Destroys the manager, and the configuration with it, before the choice is applied. There is
    // nothing to compare afterwards: the test passes if applyChoice returns without touching the
    // configuration that is gone.
    manager.reset();
    sign->applyChoice();
}

} // namespace
