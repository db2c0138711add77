/*
 * Checks how QBDateFormatter turns text into dates and dates into text under chosen locales, time
 * zones and a fixed clock. Parsing yields the UTC instant at which the day begins in the local
 * zone, so expected values are built by localDay() while the same zone is in force. The scoped
 * objects therefore come first in a test, before anything that reads local time. The last test
 * runs each text through two reading paths, picked by a static switch, and demands equal results.
 */
#include "foundation/QBClock.h"
#include "foundation/QBDateFormatter.h"

#include "ZVTestEnvironment.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

using ZVTestEnvironment::ScopedLocale;
using ZVTestEnvironment::ScopedTimeZone;

// Uses startOfDay() rather than a fixed 00:00 because some zones skip midnight when clocks go
// forward; the day then begins later, for example at 01:00. The result depends on the zone in
// force at the call.
QDateTime localDay(int y, int m, int d)
{
    return QDate(y, m, d).startOfDay(Qt::LocalTime).toUTC();
}

struct LenientCase {
    const char* pattern;
    const char* text;
    QDate expected; // invalid: refused
};

// "Today" is 20 July 2026 in these cases.
class QBDateFormatterLenient : public testing::TestWithParam<LenientCase> {};

TEST_P(QBDateFormatterLenient, ReadsDigitRunsInThePatternOrder)
{
    const LenientCase& c = GetParam();
    for (const char* zone : {"UTC", "Europe/Zurich", "America/Los_Angeles"}) {
        ScopedTimeZone tz(zone);
        // Has to follow the ScopedTimeZone, since 15:00 is meant as local time in the zone under
        // test. The clock supplies the parts that a short text leaves out.
        QBScopedClock clock(QDateTime(QDate(2026, 7, 20), QTime(15, 0), Qt::LocalTime));
        QBDateFormatter formatter;
        formatter.setDateFormat(QString::fromLatin1(c.pattern));
        // Declared inside the loop so that a date read for one zone cannot satisfy the check for
        // the next.
        std::optional<QDateTime> value;
        const bool ok = formatter.getObjectValue(&value, QString::fromLatin1(c.text));
        if (!c.expected.isValid()) {
            EXPECT_FALSE(ok) << c.pattern << ' ' << c.text << ' ' << zone;
            continue;
        }
        ASSERT_TRUE(ok && value) << c.pattern << ' ' << c.text << ' ' << zone;
        EXPECT_EQ(*value, localDay(c.expected.year(), c.expected.month(), c.expected.day())) << c.text << ' ' << zone;
    }
}

// With dd.MM.yy the number of digits decides what is read: "5" is a day in the current month,
// "0503" adds the month, six digits add a two-digit year and eight a four-digit one. Three or five
// digits are refused because they do not split into such fields. The fields follow the pattern, so
// "0305" under M/d/yy is 5 March. Rolling over applies to a bare run such as "3104"; with
// separators, "31.02.12" is refused.
INSTANTIATE_TEST_SUITE_P(
    Patterns, QBDateFormatterLenient,
    testing::Values(LenientCase{"dd.MM.yy", "5", QDate(2026, 7, 5)}, LenientCase{"dd.MM.yy", "0503", QDate(2026, 3, 5)},
                    LenientCase{"dd.MM.yy", "050312", QDate(2012, 3, 5)}, LenientCase{"dd.MM.yy", "05032012", QDate(2012, 3, 5)},
                    LenientCase{"dd.MM.yy", "050", QDate()}, LenientCase{"dd.MM.yy", "12345", QDate()},
                    LenientCase{"dd.MM.yy", "32", QDate()}, LenientCase{"dd.MM.yy", "0513", QDate()},
                    LenientCase{"dd.MM.yy", "00", QDate()}, LenientCase{"dd.MM.yy", "5a", QDate()},
                    LenientCase{"dd.MM.yy", "3104", QDate(2026, 5, 1)}, // 31 April rolls into May
                    LenientCase{"M/d/yy", "0305", QDate(2026, 3, 5)}, LenientCase{"M/d/yy", "030512", QDate(2012, 3, 5)},
                    LenientCase{"y-MM-dd", "120305", QDate(2012, 3, 5)}, LenientCase{"y-MM-dd", "20120305", QDate(2012, 3, 5)},
                    LenientCase{"EEEE", "0305", QDate()}, LenientCase{"MM/yy/dd", "050312", QDate()},
                    LenientCase{"dd.MM.yy", "05.03.12", QDate(2012, 3, 5)}, LenientCase{"dd.MM.y", "5.3.12", QDate(2012, 3, 5)},
                    LenientCase{"dd.MM.y", "5.3.2012", QDate(2012, 3, 5)}, LenientCase{"M/d/yy", "3/5/2012", QDate(2012, 3, 5)},
                    LenientCase{"dd.MM.yy", "31.02.12", QDate()}));

// Statement files write dates as eight digits followed by a time, a fraction and a zone.
TEST(QBDateFormatter, CompactNumericFormatReadsTheLeadingDigitsOfALongerText)
{
    ScopedLocale locale("en_US");
    ScopedTimeZone tz("America/New_York");
    QBDateFormatter formatter;
    formatter.setDateFormat(QStringLiteral("yyyyMMdd"));
    // The three longer texts must give the same day as the bare one. Their time and zone suffix
    // are ignored: "20240305120000.000[-5:EST]" is still the start of 5 March in the local zone,
    // not noon.
    for (const char* text : {"20240305", "20240305120000.000[-5:EST]", "20240305120000", "20240305 12:00"}) {
        std::optional<QDateTime> value;
        ASSERT_TRUE(formatter.getObjectValue(&value, QString::fromLatin1(text)) && value) << text;
        EXPECT_EQ(*value, localDay(2024, 3, 5)) << text;
    }
    // One variable is enough for the refusals below, as only the return value is checked.
    std::optional<QDateTime> value;
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("2024030x"))) << "too few leading digits";
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("20241305 12:00"))) << "no 13th month";
    // The same text shape fails once the pattern has separators: eight leading digits followed by
    // more text are accepted for yyyyMMdd but not for dd.MM.yy.
    formatter.setDateFormat(QStringLiteral("dd.MM.yy"));
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("05031299 x"))) << "only compact formats";
}

TEST(QBDateFormatter, EmptyTextSucceedsWithoutDate)
{
    QBDateFormatter formatter;
    // Starts out filled so that the test can tell a call that clears the value from one that
    // leaves it untouched.
    std::optional<QDateTime> value = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(formatter.getObjectValue(&value, QString()));
    EXPECT_FALSE(value.has_value());
    // parseString() has no separate success flag, so empty text gives the same nullopt as no date
    // at all. Callers who must tell empty from unreadable need getObjectValue().
    EXPECT_EQ(QBDateFormatter::parseString(QString(), QBDateFormatter::ShortStyle), std::nullopt);
}

TEST(QBDateFormatter, LocaleShortDatesWithTwoDigitYearsAreInThe2000s)
{
    // The year 12 must become 2012, not 1912. The same short style also has to take a four-digit
    // year, even where the locale writes two digits, as in de_CH.
    const struct {
        const char* locale;
        const char* text;
    } cases[] = {{"en_US", "3/5/12"}, {"fr_FR", "05/03/12"}, {"de_CH", "05.03.12"}, {"de_CH", "5.3.2012"}, {"fr_FR", "05/03/2012"}};
    for (const auto& c : cases) {
        ScopedLocale locale(QString::fromLatin1(c.locale));
        const auto date = QBDateFormatter::parseString(QString::fromLatin1(c.text), QBDateFormatter::ShortStyle);
        ASSERT_TRUE(date.has_value()) << c.locale << ' ' << c.text;
        EXPECT_EQ(*date, localDay(2012, 3, 5)) << c.locale << ' ' << c.text;
    }
}

TEST(QBDateFormatter, FormatsInTheLocaleStylesAndTheUserTimeZone)
{
    ScopedTimeZone tz("America/New_York");
    // Chosen so that the UTC day and the local day differ. Formatting without converting to the
    // user's zone would print 5 March in the cases below.
    const QDateTime instant(QDate(2024, 3, 5), QTime(3, 30), Qt::UTC); // 22:30 on 4 March in New York
    const struct {
        const char* locale;
        QBDateFormatter::Style style;
        const char* text;
    } cases[] = {
        {"en_US", QBDateFormatter::ShortStyle, "3/4/24"},
        {"en_US", QBDateFormatter::MediumStyle, "Mar 4, 2024"},
        {"en_US", QBDateFormatter::LongStyle, "March 4, 2024"},
        {"fr_FR", QBDateFormatter::ShortStyle, "04/03/2024"},
        {"de_CH", QBDateFormatter::ShortStyle, "04.03.24"},
        {"de_CH", QBDateFormatter::LongStyle, "4. März 2024"},
    };
    for (const auto& c : cases) {
        ScopedLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(QBDateFormatter::formatDate(instant, c.style), QString::fromUtf8(c.text)) << c.locale << ' ' << c.style;
    }
    // From here on the locale is the one in force outside the loop, because the scoped ones have
    // ended. The English names expected below depend on it.
    EXPECT_EQ(QBDateFormatter::formatDate(instant, QStringLiteral("y-MM-dd HH:mm")), QStringLiteral("2024-03-04 22:30"));
    // Text in single quotes is copied literally, so "of" is not taken for pattern letters.
    EXPECT_EQ(QBDateFormatter::formatDate(instant, QStringLiteral("EEEE d 'of' MMMM")), QStringLiteral("Monday 4 of March"));
    // A template only names the wanted fields. "MMMy" has no space, yet the result does, which an
    // ordinary pattern would not add.
    EXPECT_EQ(QBDateFormatter::formatDateWithLocalizedDateFormatFromTemplate(instant, QStringLiteral("MMMy")), QStringLiteral("Mar 2024"));
}

TEST(QBDateFormatter, LocaleTextsRoundTrip)
{
    for (const char* name : {"en_US", "fr_FR", "de_CH"}) {
        ScopedLocale locale(QString::fromLatin1(name));
        for (const auto style : {QBDateFormatter::ShortStyle, QBDateFormatter::MediumStyle, QBDateFormatter::LongStyle}) {
            // Day 28 cannot pass for a month, so a swap of day and month would show up. The year
            // 31 also has to come back as 2031 from styles that shorten it.
            const QDateTime day = localDay(2031, 11, 28);
            const QString text = QBDateFormatter::formatDate(day, style);
            EXPECT_EQ(QBDateFormatter::parseString(text, style), day) << name << ' ' << text.toStdString();
        }
        // Whole minutes only, because the short time style carries no seconds and they would be
        // lost on the way back. An hour after noon also exercises the AM/PM marker in en_US.
        const QDateTime withTime = QDateTime(QDate(2031, 11, 28), QTime(14, 5), Qt::LocalTime).toUTC();
        const QString text = QBDateFormatter::formatDate(withTime, QBDateFormatter::ShortStyle, QBDateFormatter::ShortStyle);
        EXPECT_EQ(QBDateFormatter::parseString(text, QBDateFormatter::ShortStyle, QBDateFormatter::ShortStyle), withTime)
            << name << ' ' << text.toStdString();
    }
}

// Numeric patterns are read without the locale's parser: the results must be
// those of the general reading for well-formed days and for every near miss.
TEST(QBDateFormatter, NumericPatternsReadDirectlyAgreeWithTheGeneralReading)
{
    // The switch is static and so shared by every formatter. Restoring it in a destructor keeps
    // later tests on the direct path however this one ends.
    struct Restore {
        ~Restore() { QBDateFormatter::setNumericPatternsReadDirectly(true); }
    } restore;
    const char* const patterns[] = {"yyyyMMdd", "MM/dd/yyyy", "dd.MM.yyyy", "y-MM-dd", "dd.MM.y", "dd/MM/yy"};
    // Near misses sit beside valid days: 30 February, month 13, day 0, years 0, 99 and 100, a
    // ninth digit, and stray spaces. 4 November 2018 has no midnight in Sao Paulo, so both paths
    // must agree on a later start of day.
    QStringList texts = {"20240230", "00000101", "00990101", "01000101", "20241301", "20240005", "2024-3-05",
                         "2024-03-05", "2024/03/05", "03/05/2024", "3/5/2024", "05.03.2024", "05.03.24",
                         "20240305120000.000[-5:EST]", "202403051", "20240305x", "2024030", " 20240305",
                         "99991231", "12/31/1999 ", "0503", "5", QString::fromUtf8("\xd9\xa1\xd9\xa2/\xd9\xa3/2024"),
                         "2018-11-04", "20181104", "11/04/2018"};
    // The fixed seed gives the same days on each run, so a failure can be repeated. The offsets
    // span 1900 to early 2119.
    QRandomGenerator random(53);
    for (int i = 0; i < 60; ++i) {
        const QDate day = QDate(1900, 1, 1).addDays(random.bounded(80000));
        for (const char* pattern : {"yyyyMMdd", "MM/dd/yyyy", "dd.MM.yyyy", "yyyy-MM-dd"})
            texts << day.toString(QString::fromLatin1(pattern));
    }
    for (const char* zone : {"UTC", "Europe/Zurich", "America/Sao_Paulo"}) {
        ScopedTimeZone tz(zone);
        QBScopedClock clock(QDateTime(QDate(2026, 7, 20), QTime(15, 0), Qt::LocalTime));
        for (const char* localeName : {"en_US", "de_CH", "ar_EG"}) {
            ScopedLocale locale(QString::fromLatin1(localeName));
            for (const char* pattern : patterns) {
                QBDateFormatter formatter;
                formatter.setDateFormat(QString::fromLatin1(pattern));
                // Every text meets every pattern, so most pairs do not fit. Agreement on refusal
                // is tested as much as agreement on dates.
                for (const QString& text : std::as_const(texts)) {
                    std::optional<QDateTime> direct, general;
                    // The formatter already has its pattern here, so the switch must take effect
                    // when text is read, not when the format is set. Otherwise both calls would
                    // take one path and the comparison would prove nothing.
                    QBDateFormatter::setNumericPatternsReadDirectly(true);
                    const bool directOK = formatter.getObjectValue(&direct, text);
                    QBDateFormatter::setNumericPatternsReadDirectly(false);
                    const bool generalOK = formatter.getObjectValue(&general, text);
                    EXPECT_EQ(directOK, generalOK) << pattern << ' ' << text.toStdString() << ' ' << zone << ' ' << localeName;
                    // Also compared after a refusal: both values start empty, so neither path may
                    // leave behind a date that the other does not.
                    EXPECT_EQ(direct, general) << pattern << ' ' << text.toStdString() << ' ' << zone << ' ' << localeName;
                }
            }
        }
    }
}

} // namespace
