/*
 * Each test binds values to a prepared SQLite statement, runs it through a connection and reads
 * the rows back, checking both the typed value and the text that was stored. A shared fixture
 * opens a new database file with one table and supplies a helper that writes a single row and
 * reads it again. Other tests call the static text and image converters directly, or open database
 * files of their own. Later ones follow a statement through its life: it is prepared, bound,
 * executed, returned to the connection's cache and handed out again. Time zone, locale, calendar
 * and log settings reach beyond one object, so tests that change them use scoped helpers or reset
 * them before they end.
 */
#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <tuple>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "foundation/QBBoolean.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "platform/QBClass.h"
#include "store/QBDatabaseConnection.h"
#include "ZVTestEnvironment.h"

namespace {

// GoogleTest constructs a new fixture object for each test, so every test starts with its own
// folder, file and empty table, and no rows or cached statements carry over.
class DatabaseQueryTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use the
    // connection without checking it again.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QBError error;
        connection = QBDatabaseConnection::create(QUrl::fromLocalFile(folder.filePath("test.sqlite")), false, false,
                                                  &error);
        ASSERT_TRUE(connection) << error.message().toStdString();
        QBError message;
        // The columns have no declared type, so SQLite applies no conversion on storing: the
        // integer 3 and the text '3' stay different values. The UNIQUE column w lets a test
        // provoke a constraint failure, yet it accepts many NULLs, so rows that leave it out never
        // collide.
        ASSERT_TRUE(connection->executeStatements(
            "CREATE TABLE T (sqlID INTEGER PRIMARY KEY, v, vScale, vUnit, w UNIQUE);", &message))
            << message.message().toStdString();
    }

    // Writes one row through the binder and reads it back with the reader.
    template <typename Bind, typename Read>
    auto roundTrip(Bind bind, Read read)
    {
        // The table is emptied first because the SELECT below has no condition, and the check
        // after reading expects exactly one row.
        exec("DELETE FROM T");
        // All three value columns are named because one binder call may fill more than one of
        // them, as a duration does. A parameter the binder leaves alone is stored as NULL.
        auto insert = connection->prepareQuery("INSERT INTO T (v, vScale, vUnit) VALUES (:v, :vScale, :vUnit)");
        EXPECT_TRUE(insert);
        bind(*insert);
        QBError error;
        EXPECT_TRUE(connection->executeUpdate(insert, &error)) << error.message().toStdString();
        auto rows = connection->executeQuery(connection->prepareQuery("SELECT * FROM T"));
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns one. The checks here are EXPECTs, which record a failure and let the function
        // run on.
        EXPECT_TRUE(rows && rows->next());
        // The value has to be taken before the next step, since a result set only gives access to
        // its current row.
        auto value = read(*rows);
        EXPECT_FALSE(rows->next());
        return value;
    }

    // Shows what the last round trip left in the column, as text. A stored NULL gives a null
    // string, so the marker for a missing row keeps the two cases apart. SQLite converts numbers
    // on reading: a stored integer 1 comes back as "1".
    QString storedText()
    {
        auto rows = connection->executeQuery(connection->prepareQuery("SELECT v FROM T"));
        return rows && rows->next() ? rows->stringForColumn("v") : QString("<no row>");
    }

    // A failed ASSERT leaves only this helper, not the calling test: the failure is recorded and
    // the caller continues with its next statement.
    void exec(const QString& sql)
    {
        QBError message;
        ASSERT_TRUE(connection->executeStatements(sql, &message)) << message.message().toStdString();
    }

    // Members are destroyed in reverse order of declaration. The folder must stay declared before
    // the connection, so that the database is closed before its directory is removed.
    QTemporaryDir folder;
    std::unique_ptr<QBDatabaseConnection> connection;
};

TEST_F(DatabaseQueryTest, ScalarEncodingsRoundTripAndNullReadsAsDefault)
{
    EXPECT_TRUE(roundTrip([](QBDatabaseQuery& q) { q.setBool(true, "v"); },
                          [](QBDatabaseResultSet& r) { return r.boolForColumn("v"); }));
    EXPECT_EQ(storedText(), "1");
    EXPECT_EQ(roundTrip([](QBDatabaseQuery& q) { q.setInt(-7, "v"); },
                        [](QBDatabaseResultSet& r) { return r.intForColumn("v"); }),
              -7);
    // The largest 64-bit integer shows that the value never passes through a double, which is
    // exact only up to 2^53 and would round it.
    EXPECT_EQ(roundTrip([](QBDatabaseQuery& q) { q.setInt64(9223372036854775807LL, "v"); },
                        [](QBDatabaseResultSet& r) { return r.int64ForColumn("v"); }),
              9223372036854775807LL);
    EXPECT_EQ(roundTrip([](QBDatabaseQuery& q) { q.setDouble(2.5, "v"); },
                        [](QBDatabaseResultSet& r) { return r.doubleForColumn("v"); }),
              2.5);
    EXPECT_EQ(roundTrip([](QBDatabaseQuery& q) { q.setString(QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac"), "v"); },
                        [](QBDatabaseResultSet& r) { return r.stringForColumn("v"); }),
              QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac"));
    // The explicit length of 3 keeps the zero byte in the middle. Without it the array would end
    // after "a", and the test would no longer show that data is bound and read by length.
    EXPECT_EQ(roundTrip([](QBDatabaseQuery& q) { q.setData(QByteArray("a\0b", 3), "v"); },
                        [](QBDatabaseResultSet& r) { return r.dataForColumn("v"); }),
              QByteArray("a\0b", 3));
    // Empty bytes read back as none.
    EXPECT_TRUE(roundTrip([](QBDatabaseQuery& q) { q.setData(QByteArray(""), "v"); },
                          [](QBDatabaseResultSet& r) { return r.dataForColumn("v"); })
                    .isNull());

    // Binding none stores NULL in every kind that accepts none.
    const std::vector<std::function<void(QBDatabaseQuery&)>> nullBinders = {
        [](QBDatabaseQuery& q) { q.setNull("v"); },
        [](QBDatabaseQuery& q) { q.setString(QString(), "v"); },
        [](QBDatabaseQuery& q) { q.setData(QByteArray(), "v"); },
        [](QBDatabaseQuery& q) { q.setDate(QDateTime(), "v"); },
        [](QBDatabaseQuery& q) { q.setDateTime(QDateTime(), "v"); },
        [](QBDatabaseQuery& q) { q.setColor(QColor(), "v"); },
        [](QBDatabaseQuery& q) { q.setJSONObject(QVariant(), "v"); },
        [](QBDatabaseQuery& q) { q.setImage(QImage(), "v"); },
    };
    // One stored NULL is read through many readers in turn. Each must answer with its type's own
    // default: false, 0, a null string or array, or an invalid date, colour, variant or image.
    for (const auto& bind : nullBinders) {
        EXPECT_TRUE(roundTrip(bind, [](QBDatabaseResultSet& r) {
            const bool allDefaults = r.isNullForColumn("v") && !r.boolForColumn("v") && r.intForColumn("v") == 0
                && r.stringForColumn("v").isNull() && r.dataForColumn("v").isNull()
                && !r.dateTimeForColumn("v").isValid() && !r.colorForColumn("v").isValid()
                && !r.JSONObjectForColumn("v").isValid() && r.imageForColumn("v").isNull();
            return allDefaults;
        }));
    }
}

// A date is stored as the day on the local clock and loses its time, while a date with time is
// stored as the UTC instant. The same input therefore gives texts with different days.
TEST_F(DatabaseQueryTest, DatesAreLocalDaysAndDateTimesAreGMT)
{
    ZVTestEnvironment::ScopedTimeZone zone("Europe/Paris");
    // 23:30 UTC on 31 December is already 1 January in Paris.
    const QDateTime instant(QDate(2020, 12, 31), QTime(23, 30, 15), Qt::UTC);
    const QDateTime readDate = roundTrip([&](QBDatabaseQuery& q) { q.setDate(instant, "v"); },
                                         [](QBDatabaseResultSet& r) { return r.dateForColumn("v"); });
    EXPECT_EQ(storedText(), "2021-01-01");
    // Reading a day gives local midnight, here 2020-12-31 23:00 UTC, and not the 23:30:15 that was
    // bound: the time of day is gone for good.
    EXPECT_EQ(readDate, QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::LocalTime));

    const QDateTime readDateTime = roundTrip([&](QBDatabaseQuery& q) { q.setDateTime(instant, "v"); },
                                             [](QBDatabaseResultSet& r) { return r.dateTimeForColumn("v"); });
    EXPECT_EQ(storedText(), "2020-12-31 23:30:15");
    // QDateTime compares instants, so this holds whatever time spec the reader returns. The input
    // has whole seconds because the stored text has no fraction.
    EXPECT_EQ(readDateTime, instant);
}

TEST(DatabaseValueTexts, OnlyExactShapesReadAsDates)
{
    struct Case {
        const char* text;
        bool date;
        bool dateTime;
    };
    // Both the shape and the calendar count. "2021-02-3 " has the right ten characters but no
    // digit at the end, and "2021-02-30" has the right shape but names no day. A text with a time
    // is not accepted as a date, nor a plain date as a date with time.
    const Case cases[] = {
        {"2021-02-03", true, false},
        {"2021-2-3", false, false},
        {"2021-02-3 ", false, false},
        {"2021-02-30", false, false},
        {"20a1-02-03", false, false},
        {"2021-02-03 10:11:12", false, true},
        {"2021-02-03 10:11:1", false, false},
        {"2021-02-03T10:11:12", false, false},
        {"2021-02-03 25:11:12", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        // The second argument turns off the correction of Japanese era years, which has its own
        // test below.
        EXPECT_EQ(QBDatabaseResultSet::dateFromText(c.text, false).isValid(), c.date) << c.text;
        EXPECT_EQ(QBDatabaseResultSet::dateTimeFromText(c.text, false).isValid(), c.dateTime) << c.text;
    }
}

// The day and instant texts are written without the pattern writer and the
// local days remembered per zone: both must agree with the pattern writer for
// any instant, in every zone, as the zone changes between calls.
TEST(DatabaseValueTexts, WrittenTextsAgreeWithThePatternWriterInEveryZone)
{
    // The fixed seed gives the same instants on every run, so a failure can be repeated.
    QRandomGenerator random(53);
    // Year 999 needs a leading zero, and the years 10000 and -44 do not fit four plain digits. For
    // these too, the expected text is whatever Qt's pattern writer produces.
    std::vector<QDateTime> instants = {
        QDateTime(QDate(2020, 12, 31), QTime(23, 30, 15), Qt::UTC), QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),           QDateTime(QDate(999, 6, 5), QTime(9, 8, 7), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC), QDateTime(QDate(10000, 1, 1), QTime(12, 0), Qt::UTC),
        QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::UTC),
        // One UTC day, then its next instant: local days part where UTC's do not.
        QDateTime(QDate(2024, 3, 31), QTime(0, 30), Qt::UTC),     QDateTime(QDate(2024, 3, 31), QTime(23, 30), Qt::UTC),
        QDateTime(QDate(2024, 4, 1), QTime(0, 30), Qt::UTC),
        // A day no clock showed in Apia, and a midnight none showed in São Paulo.
        QDateTime(QDate(2011, 12, 30), QTime(10, 0), Qt::UTC),    QDateTime(QDate(2018, 11, 4), QTime(3, 0), Qt::UTC),
        QDateTime(QDate(2018, 11, 4), QTime(2, 59, 59), Qt::UTC),
    };
    // The range runs from the start of 1900 up to, but not including, the start of 2100, in
    // seconds since 1970. It covers instants before the epoch, where the seconds are negative and
    // rounding towards zero would pick the wrong day.
    for (int i = 0; i < 300; ++i)
        instants.push_back(QDateTime::fromSecsSinceEpoch(random.bounded(-2208988800LL, 4102444800LL), Qt::UTC));
    // Paris comes first and last on purpose: the second visit fails if days remembered for another
    // zone are still in use. Kiritimati, 14 hours ahead of UTC, moves many instants to the next
    // day.
    for (const QByteArray zone : {"Europe/Paris", "America/New_York", "Pacific/Kiritimati", "Pacific/Apia",
                                  "America/Sao_Paulo", "UTC", "Europe/Paris"}) {
        ZVTestEnvironment::ScopedTimeZone scoped(zone);
        for (const QDateTime& instant : instants) {
            // The same instant is passed once in UTC and once in local time, since the text may
            // depend only on the instant and not on how the QDateTime expresses it.
            for (const QDateTime& value : {instant, instant.toLocalTime()}) {
                // For 2024-03-31 23:30 UTC in Paris, already on summer time, the local clock shows
                // 01:30 on 1 April. The day text is "2024-04-01", while the instant text below
                // still starts with "2024-03-31".
                EXPECT_EQ(QBDatabaseQuery::dateText(value), value.toLocalTime().date().toString("yyyy-MM-dd"))
                    << zone.constData() << " " << value.toString(Qt::ISODate).toStdString();
                EXPECT_EQ(QBDatabaseQuery::dateTimeText(value), value.toUTC().toString("yyyy-MM-dd HH:mm:ss"))
                    << value.toString(Qt::ISODate).toStdString();
            }
        }
    }
}

TEST(DatabaseValueTexts, StoredDaysFollowTheTimeZoneInForceWhenRead)
{
    // The comparisons run after both zone scopes have ended, so each result must keep the instant
    // it stood for when it was read.
    QDateTime inParis, inNewYork;
    {
        ZVTestEnvironment::ScopedTimeZone zone("Europe/Paris");
        inParis = QBDatabaseResultSet::dateFromText("2024-03-10", false);
    }
    {
        ZVTestEnvironment::ScopedTimeZone zone("America/New_York");
        inNewYork = QBDatabaseResultSet::dateFromText("2024-03-10", false);
    }
    // Midnight in Paris on 10 March is one hour ahead of UTC and falls on the day before. New York
    // changes to summer time at 02:00 that same day, so its midnight is still five hours behind
    // UTC.
    EXPECT_EQ(inParis, QDateTime(QDate(2024, 3, 9), QTime(23, 0), Qt::UTC));
    EXPECT_EQ(inNewYork, QDateTime(QDate(2024, 3, 10), QTime(5, 0), Qt::UTC));
}

TEST(DatabaseValueTexts, JapaneseEraYearsAreCorrectedOnlyWhenAsked)
{
    // The year added depends on the era the short year is taken to belong to: 30 becomes 1988 + 30
    // = 2018, while 2 in the next line becomes 2018 + 2 = 2020. With the flag off, year 30 stays
    // year 30.
    EXPECT_EQ(QBDatabaseResultSet::dateFromText("0030-04-01", true).toLocalTime().date(), QDate(2018, 4, 1));
    EXPECT_EQ(QBDatabaseResultSet::dateFromText("0002-05-01", true).toLocalTime().date(), QDate(2020, 5, 1));
    EXPECT_EQ(QBDatabaseResultSet::dateFromText("0030-04-01", false).toLocalTime().date(), QDate(30, 4, 1));
    EXPECT_EQ(QBDatabaseResultSet::dateTimeFromText("0002-05-01 00:00:00", true).date(), QDate(2020, 5, 1));
}

TEST_F(DatabaseQueryTest, ConnectionReadsYearsAsWrittenUnderJapaneseCalendar)
{
    // This is a static setting and not part of the fixture, so it would carry over into later
    // tests. It is reset right after the read, before the check.
    QBSQLiteDatabase::setUserCalendarIsJapanese(true);
    const QDateTime read = roundTrip([](QBDatabaseQuery& q) { q.setString("0030-04-01", "v"); },
                                     [](QBDatabaseResultSet& r) { return r.dateForColumn("v"); });
    QBSQLiteDatabase::resetUserCalendar();
    // The correction would have given 2018 for this text. The connection keeps year 30 even though
    // the user's calendar is Japanese.
    EXPECT_EQ(read.toLocalTime().date(), QDate(30, 4, 1));
}

TEST_F(DatabaseQueryTest, ColorsJSONAndImagesUseTheirStoredForms)
{
    {
        // German writes a decimal comma. The stored colour must use points all the same, or a file
        // written under one locale could not be read under another.
        ZVTestEnvironment::ScopedLocale german("de_DE");
        const QColor read = roundTrip([](QBDatabaseQuery& q) { q.setColor(QColor::fromRgbF(1, 0.6f, 0, 0.2f), "v"); },
                                      [](QBDatabaseResultSet& r) { return r.colorForColumn("v"); });
        // The components stand in the order red, green, blue, alpha, each with six decimals and
        // separated by single spaces.
        EXPECT_EQ(storedText(), "1.000000 0.600000 0.000000 0.200000");
        EXPECT_NEAR(read.greenF(), 0.6, 1e-4); // QColor keeps 16 bits a channel
        EXPECT_NEAR(read.alphaF(), 0.2, 1e-4);
    }
    const QVariantMap map{{"b", QVariantList{1, "x", true}}, {"a", 2.5}};
    EXPECT_EQ(roundTrip([&](QBDatabaseQuery& q) { q.setJSONObject(map, "v"); },
                        [](QBDatabaseResultSet& r) { return r.JSONObjectForColumn("v"); }),
              QVariant(map));
    // QVariantMap keeps its keys sorted, so "a" comes first although the map was built with "b"
    // first. The text is compact, without spaces or line breaks.
    EXPECT_EQ(storedText(), R"({"a":2.5,"b":[1,"x",true]})");
    // A JSON value need not be an object or an array: a bare string must survive the round trip as
    // well.
    EXPECT_EQ(roundTrip([](QBDatabaseQuery& q) { q.setJSONObject(QString("text"), "v"); },
                        [](QBDatabaseResultSet& r) { return r.JSONObjectForColumn("v"); }),
              QVariant(QString("text")));
    // Text that does not parse gives an invalid variant, the same answer as for NULL, so a reader
    // cannot tell the two apart by the value alone.
    EXPECT_FALSE(roundTrip([](QBDatabaseQuery& q) { q.setString("{not json", "v"); },
                           [](QBDatabaseResultSet& r) { return r.JSONObjectForColumn("v"); })
                     .isValid());
    // A missing component counts as 0: three numbers give a transparent colour.
    EXPECT_EQ(roundTrip([](QBDatabaseQuery& q) { q.setString("1 0 0", "v"); },
                        [](QBDatabaseResultSet& r) { return r.colorForColumn("v"); }),
              QColor::fromRgbF(1, 0, 0, 0));

    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // At a ratio of 2, the 40 by 20 pixels measure 20 by 10 units. If the ratio were lost in
    // storage, the same pixels would read back as 40 by 20 units and fail the size check below.
    image.setDevicePixelRatio(2);
    const QImage read = roundTrip([&](QBDatabaseQuery& q) { q.setImage(image, "v"); },
                                  [](QBDatabaseResultSet& r) { return r.imageForColumn("v"); });
    EXPECT_EQ(read.deviceIndependentSize(), QSizeF(20, 10));
    EXPECT_EQ(read.pixelColor(3, 3), QColor(Qt::red));
}

namespace {

// Makes a plain blue picture and returns it as an encoded file in memory. RGB32 has no
// transparency, so the same source suits both PNG and JPEG. The buffer writes into the byte array
// it was given, which is then returned.
QByteArray encodedImage(const char* format, QSize size = QSize(8, 4))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

// Pictures of stored objects come from other copies, peers and the clipboard: nothing
// larger than the stored pictures' bound is decoded, and a named format is the only one read.
TEST(DatabaseImages, OnlyPicturesOfAllowedSizeAndFormatAreDecoded)
{
    // The cases are derived from the constant and follow it if it changes. They are one pixel wide
    // or high, so that the length of a side decides and not the area.
    const int side = QBDatabaseResultSet::MaximumImageSide;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* format;
        bool decoded;
    } cases[] = {
        {"a small PNG", encodedImage("PNG"), "PNG", true},
        {"the longest side allowed", encodedImage("PNG", QSize(side, 1)), "PNG", true},
        {"a side too long", encodedImage("PNG", QSize(1, side + 1)), "PNG", false},
        {"a JPEG where PNG is expected", encodedImage("JPEG"), "PNG", false},
        {"a JPEG of any format", encodedImage("JPEG"), nullptr, true},
        {"bytes of no picture", QByteArray("not a picture at all"), nullptr, false},
        {"nothing", QByteArray(), nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A rejected picture comes back as a null image, whatever the reason: size, format,
        // unreadable bytes or no bytes at all. A null format accepts any format that can be read,
        // which is why the same JPEG passes once and fails once.
        EXPECT_EQ(!QBDatabaseResultSet::imageFromData(c.bytes, c.format).isNull(), c.decoded);
    }
}

TEST_F(DatabaseQueryTest, DecimalsAreStoredAsEnglishTextInAnyLocale)
{
    // French uses a decimal comma and groups thousands, neither of which may appear in the stored
    // text.
    ZVTestEnvironment::ScopedLocale french("fr_FR");
    const auto read = roundTrip([](QBDatabaseQuery& q) { q.setDecimalNumber(QBDecimal::fromString(u"-1234.56"), "v"); },
                                [](QBDatabaseResultSet& r) { return r.decimalNumberForColumn("v"); });
    EXPECT_EQ(storedText(), "-1234.56");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, QBDecimal::fromString(u"-1234.56"));
    // A missing number is stored as NULL and reads as no value. Text that is present but is no
    // number, as in the next case, reads as a value that is NaN, so the two stay distinguishable.
    EXPECT_FALSE(roundTrip([](QBDatabaseQuery& q) { q.setDecimalNumber(std::nullopt, "v"); },
                           [](QBDatabaseResultSet& r) { return r.decimalNumberForColumn("v"); }));
    const auto garbage = roundTrip([](QBDatabaseQuery& q) { q.setString("12,5", "v"); },
                                   [](QBDatabaseResultSet& r) { return r.decimalNumberForColumn("v"); });
    ASSERT_TRUE(garbage);
    EXPECT_TRUE(garbage->isNaN());
}

// Stored decimals are read from SQLite's bytes, the plain ones without the
// general reader: both must give the same value in the same form.
TEST(DatabaseValueTexts, DecimalsReadAsTheGeneralReaderReadsThem)
{
    QStringList texts {"", "-", "+", ".", "-.", "0", "-0", "+0", "000", "0.000", "00012.3400", ".5", "5.", "-.5",
                       "1234.56", "-1234.56", "+7", "1..2", "1.2.3", "12a", "1e3", "1E-3", "-2.5e+2", "NaN", "nan",
                       " 1", "1 ", "\u0661", "1\u00e9", "9999999999999999999", "10000000000000000000",
                       "18446744073709551615", "18446744073709551616", "0.0000000000000000001234567890123456789",
                       "123456789012345678.9", "1234567890123456789.5", QString(80, '9'), "0." + QString(90, '0') + "1"};
    QRandomGenerator random(5);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        const int length = 1 + random.bounded(24);
        // The character set has 17 entries, with extra zeros and each sign, point and exponent
        // letter once. Strings drawn from it are often malformed, such as "1-.e0", and test that
        // both readers reject the same texts.
        for (int k = 0; k < length; ++k)
            text += QChar("0123456789000.-+e"[random.bounded(17)]);
        texts.append(text);
        // A plain number of up to 24 digits, leading and trailing zeros included.
        QString plain = QString("-+ "[random.bounded(3)]).trimmed();
        const int digits = 1 + random.bounded(24);
        // The point is written before the digit with this index. The draw goes from 0 to digits +
        // 1, and its last two values match no digit, so those numbers have no point. With one
        // digit, 0 gives ".7", while 1 and 2 give "7".
        const int point = random.bounded(digits + 2);
        for (int k = 0; k < digits; ++k) {
            if (k == point)
                plain += '.';
            // A third of the digits are forced to zero and the rest are zero one time in ten, so
            // about 40 percent are zeros. That makes leading and trailing zeros frequent.
            plain += QChar('0' + (random.bounded(3) == 0 ? 0 : random.bounded(10)));
        }
        texts.append(plain);
    }
    for (const QString& text : texts) {
        // The trace puts the text into the failure message, which would otherwise show only two
        // differing numbers out of thousands of cases.
        SCOPED_TRACE(text.toStdString());
        const QByteArray bytes = text.toUtf8();
        const QBDecimal read = QBDatabaseResultSet::decimalFromText(QUtf8StringView(bytes));
        const QBDecimal expected = QBDecimal::fromString(text);
        ASSERT_EQ(read.isNaN(), expected.isNaN());
        // NaN has no digits to compare, so agreeing that the text is no number is enough.
        if (expected.isNaN())
            continue;
        // Mantissa and exponent are checked apart because equal values could be held in different
        // forms, such as 15 with exponent -1 and 150 with exponent -2.
        ASSERT_TRUE(read.mantissa() == expected.mantissa());
        ASSERT_EQ(read.exponent(), expected.exponent());
        ASSERT_EQ(read.isNegative(), expected.isNegative());
        ASSERT_EQ(read.toString(), expected.toString());
    }
}

TEST_F(DatabaseQueryTest, DurationsOccupyTwoColumnsAndNullCountReadsAsNone)
{
    // The binder gets one name and fills two columns: the count goes into v and the unit into
    // vUnit, a column name made by adding a suffix.
    const auto read = roundTrip([](QBDatabaseQuery& q) { q.setDuration(QBDuration(QBDuration::Month, 3), "v"); },
                                [](QBDatabaseResultSet& r) { return r.durationForColumn("v"); });
    EXPECT_EQ(storedText(), "3");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->unit(), QBDuration::Month);
    EXPECT_EQ(read->numberOfUnits(), 3);
    auto rows = connection->executeQuery(connection->prepareQuery("SELECT vUnit FROM T"));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->intForColumn("vUnit"), int(QBDuration::Month));
    // Only the count is cleared, so the unit is still stored. The duration must read as none all
    // the same, since the count alone decides whether there is one.
    exec("UPDATE T SET v = NULL");
    rows = connection->executeQuery(connection->prepareQuery("SELECT * FROM T"));
    ASSERT_TRUE(rows->next());
    EXPECT_FALSE(rows->durationForColumn("v"));
}

TEST_F(DatabaseQueryTest, NamedConstantsReadBackAsTheSameConstant)
{
    const QBConstant* read = roundTrip([](QBDatabaseQuery& q) { q.setConstant(QBBoolean::trueBoolean(), "v"); },
                                       [](QBDatabaseResultSet& r) { return r.constantForColumn("v"); });
    // The text joins class name and constant name with a point, so it can be resolved again by
    // looking up first the class and then the constant.
    EXPECT_EQ(storedText(), "QBBoolean.Yes");
    // Pointers are compared: reading must find the existing constant and not make an equal copy.
    EXPECT_EQ(read, QBBoolean::trueBoolean());
    // The texts fail at different steps: no point, an unknown class, a known class without that
    // constant, and an empty class name. Each gives a null pointer, so callers have to check the
    // result.
    for (const char* text : {"QBBooleanYes", "NoSuchClass.Yes", "QBBoolean.Maybe", ".Yes"})
        EXPECT_EQ(QBDatabaseResultSet::constantFromText(text), nullptr) << text;
}

TEST_F(DatabaseQueryTest, ClassNamesAreStoredUnderTheirRegisteredNames)
{
    // The stored name comes first and the class name second. The mapping is made by a static call
    // and is not undone here, so it outlives this test; no other test in these sources relies on
    // these names.
    QBDatabaseResultSet::registerStoredClassName("ZVClient", "QBZVClient");
    EXPECT_EQ(roundTrip([](QBDatabaseQuery& q) { q.setClass("QBZVClient", "v"); },
                        [](QBDatabaseResultSet& r) { return r.stringForColumn("v"); }),
              "ZVClient");
    EXPECT_EQ(roundTrip([](QBDatabaseQuery& q) { q.setClass("QBZVUnregistered", "v"); },
                        [](QBDatabaseResultSet& r) { return r.stringForColumn("v"); }),
              "QBZVUnregistered")
        << "only a registered class is stored under another name";
    EXPECT_EQ(QBDatabaseResultSet::classNameFromText("ZVClient"), "QBZVClient");
    // A name with no mapping is returned unchanged, so the result of this lookup does not prove
    // that such a class exists.
    EXPECT_EQ(QBDatabaseResultSet::classNameFromText("QBCondition"), "QBCondition");
    // To get a class object back from its name, the class must have been registered. The unknown
    // name at the end of this test reads as a null pointer.
    QBClass::registerClass(QBRuntimeObject::staticClass());
    const QBClass* read = roundTrip([](QBDatabaseQuery& q) { q.setClass(&QBRuntimeObject::staticClass(), "v"); },
                                    [](QBDatabaseResultSet& r) { return r.classForColumn("v"); });
    EXPECT_EQ(read, &QBRuntimeObject::staticClass());
    EXPECT_EQ(roundTrip([](QBDatabaseQuery& q) { q.setString("NoSuchClass", "v"); },
                        [](QBDatabaseResultSet& r) { return r.classForColumn("v"); }),
              nullptr);
}

TEST_F(DatabaseQueryTest, UnknownParametersAndColumnsAreSkipped)
{
    auto insert = connection->prepareQuery("INSERT INTO T (v) VALUES (:v)");
    insert->setString("kept", "v");
    // Binding a name the statement lacks does nothing and does not make the update below fail, so
    // a misspelt name shows up only as a value that was not stored.
    insert->setString("ignored", "missing");
    ASSERT_TRUE(connection->executeUpdate(insert));
    auto rows = connection->executeQuery(connection->prepareQuery("SELECT v FROM T"));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->stringForColumn("v"), "kept");
    // A column the result lacks reads just like a NULL: 0 for numbers and a null string for text.
    EXPECT_TRUE(rows->isNullForColumn("nothing"));
    EXPECT_EQ(rows->int64ForColumn("nothing"), 0);
    EXPECT_TRUE(rows->stringForColumn("nothing").isNull());
}

// Row loops resolve their columns once per list of names; a column the result
// lacks stays -1, so that its reads still go by name (logged, default value).
TEST_F(DatabaseQueryTest, ColumnIndexesAreResolvedOncePerListOfNames)
{
    exec("INSERT INTO T (v, w) VALUES ('a', 'b')");
    // The columns are selected in the opposite order to the names asked for below, so the indexes
    // cannot be right by accident.
    auto rows = connection->executeQuery(connection->prepareQuery("SELECT w, v FROM T"));
    ASSERT_TRUE(rows->next());
    // The addresses of these variables are the keys under which the resolved lists are kept; their
    // values play no part. They are static so that an address stays unique while the program runs.
    static const char first = 0, second = 0;
    int asked = 0;
    const auto names = [&asked] {
        ++asked;
        return QStringList {"v", "missing", "w"};
    };
    // Column indexes start at 0 in the order of the SELECT, so v is 1 and w is 0. The answer keeps
    // the order of the names, with -1 in the place of the missing one.
    EXPECT_EQ(rows->indexesForColumns(&first, names), (std::vector<int> {1, -1, 0}));
    EXPECT_EQ(rows->indexesForColumns(&first, names), (std::vector<int> {1, -1, 0}));
    // The names are supplied by a function so that the list need not even be built on later calls:
    // two requests under one key ask for it once.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rows->indexesForColumns(&second, [] { return QStringList {"w"}; }), (std::vector<int> {0}));
    EXPECT_EQ(rows->stringAt(1), "a");
    EXPECT_EQ(rows->stringAt(0), "b");
}

// Long row loops share repeated texts and instants between rows: every value
// must still read exactly as its own row holds it (null, empty, non-ASCII,
// texts that differ only in the middle, long texts, unique texts).
TEST_F(DatabaseQueryTest, RepeatedTextsAndInstantsReadAsTheirOwnRows)
{
    const QStringList pool {"", "Card", "Caf\u00e9", "Payee 12", "Payee 13", "Payee 1 2", "ABCDEFGHxxxxIJKLMNOP",
                            "ABCDEFGHyyyyIJKLMNOP", QString(60, QLatin1Char('L')), "2024-01-02 03:04:05",
                            "2024-01-02 03:04:06"};
    QRandomGenerator random(7);
    std::vector<std::pair<QString, QString>> written; // text (null for NULL), instant text
    // One transaction covers all the inserts. Otherwise SQLite would commit each of the 6000 rows
    // to disk on its own.
    exec("BEGIN");
    auto insert = connection->prepareQuery("INSERT INTO T (v, w) VALUES (:v, :w)");
    for (int i = 0; i < 6000; ++i) {
        // The first rows repeat a lot, then most texts are new: sharing starts, then stops.
        const int pick = random.bounded(i < 3000 ? 14 : 40);
        // Picks 0 to 10 take a text from the pool, 13 gives NULL, and 11, 12 and anything from 14
        // up give a new text. In the first half 11 of 14 picks come from the pool, in the second
        // half only 11 of 40.
        QString text = pick < pool.size() ? pool[pick] : pick == 13 ? QString() : QString("unique %1").arg(i);
        // The day is padded to two digits and never passes 28, so the instant text is always a
        // valid date of exactly 19 characters.
        const QString instant = QString("2024-01-%1 03:04:05").arg(1 + random.bounded(i < 3000 ? 2 : 28), 2, 10, QChar('0'));
        insert->reset();
        if (text.isNull())
            insert->setNull("v");
        else
            insert->setString(text, "v");
        // The row number follows the 19 characters of the instant and makes the value unique. The
        // SELECT below cuts it off again with substr.
        insert->setString(instant + QString::number(i), "w"); // unique: w is UNIQUE
        ASSERT_TRUE(connection->executeUpdate(insert));
        written.emplace_back(text, instant);
    }
    exec("COMMIT");
    auto rows = connection->executeQuery(connection->prepareQuery("SELECT v, substr(w, 1, 19) AS w FROM T ORDER BY sqlID"));
    std::vector<QString> kept;
    for (const auto& [text, instant] : written) {
        ASSERT_TRUE(rows->next());
        const QString read = rows->stringAt(0);
        ASSERT_EQ(read, text);
        // Qt treats a null and an empty string as equal, so the comparison above cannot tell NULL
        // from ''. This check can.
        ASSERT_EQ(read.isNull(), text.isNull());
        ASSERT_EQ(rows->dateTimeAt(1), QBDatabaseResultSet::dateTimeFromText(instant, false)) << instant.toStdString();
        // Texts that live longer than the row go through this separate call, and the checks below
        // hold it to that after the result is gone.
        kept.push_back(rows->stringToKeepAt(0));
    }
    EXPECT_FALSE(rows->next());
    // Texts kept from the rows outlive the result and change one at a time.
    rows.reset();
    // Only every second text is changed. If a change reached a text kept from another row, an
    // unchanged neighbour would fail below.
    for (size_t i = 0; i < kept.size(); i += 2)
        kept[i].append(QStringLiteral("!"));
    for (size_t i = 0; i < kept.size(); ++i) {
        const QString& text = written[i].first;
        ASSERT_EQ(kept[i], i % 2 == 0 ? text + QStringLiteral("!") : text) << i;
        // Appending to a null string makes it non-null, so only the untouched texts at odd
        // positions can still be null.
        ASSERT_EQ(kept[i].isNull(), text.isNull() && i % 2 == 1) << i;
    }
}

// Long queries read their rows through one lock per row: every reader must
// answer what SQLite's own column readers answer, for every stored type and in
// any order of reading (SQLite converts a value in place when read as another type).
TEST(DatabaseConnection, RowsOfLongQueriesReadAsSQLiteReadsThem)
{
    // These are SQL expressions, pasted into the INSERT as they stand. They include values on
    // which the readers disagree: 4294967297 is 2^32 + 1 and loses its upper half as a 32-bit
    // integer, '12abc' counts as 12, and the empty blob has no bytes to point to.
    const QStringList values {"NULL", "0", "1", "-7", "4294967297", "9223372036854775807", "3.75", "-0.5", "1e300",
                              "''", "'12'", "'12abc'", "' 3.5'", "'Caf\u00e9'", "hex(randomblob(3000))", "x'00ff'",
                              "x''", "zeroblob(5000)"};
    QTemporaryDir folder;
    QRandomGenerator random(11);
    // A document from elsewhere may hold its texts in UTF-16.
    for (const QString encoding : {QString("UTF-8"), QString("UTF-16le")}) {
        SCOPED_TRACE(encoding.toStdString());
        const QString path = folder.filePath(encoding + ".sqlite");
        QBError error;
        auto database = QBDatabaseConnection::create(QUrl::fromLocalFile(path), false, false, &error);
        ASSERT_TRUE(database) << error.message().toStdString();
        QString statements = "PRAGMA encoding = '" + encoding + "'; CREATE TABLE U (a, b, c); BEGIN;";
        for (int i = 0; i < 300; ++i)
            statements += QString("INSERT INTO U VALUES (%1, %2, %3);")
                              .arg(values[random.bounded(values.size())], values[random.bounded(values.size())],
                                   values[random.bounded(values.size())]);
        ASSERT_TRUE(database->executeStatements(statements + "COMMIT;", &error)) << error.message().toStdString();

        // A second, plain SQLite connection to the same file gives the reference answers, so
        // nothing of the code under test is involved in them.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        const char* sql = "SELECT a, b, c FROM U ORDER BY rowid";
        ASSERT_EQ(sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr), SQLITE_OK);
        auto rows = database->executeQuery(database->prepareQuery(sql));
        ASSERT_TRUE(rows);
        int row = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ASSERT_TRUE(rows->next());
            for (int column = 0; column < 3; ++column) {
                std::array<int, 6> readers {0, 1, 2, 3, 4, 5};
                // Both sides are read in the same shuffled order. That matters because SQLite may
                // convert the stored value in place, so an earlier read can influence a later one.
                std::shuffle(readers.begin(), readers.end(), std::mt19937(random.generate()));
                for (int reader : readers) {
                    SCOPED_TRACE(testing::Message() << "row " << row << " column " << column << " reader " << reader);
                    switch (reader) {
                    case 0:
                        // Only NULL or not NULL is compared, because SQLite leaves the reported
                        // type undefined once a value has been converted.
                        ASSERT_EQ(rows->isNullAt(column), sqlite3_column_type(statement, column) == SQLITE_NULL);
                        break;
                    case 1:
                        ASSERT_EQ(rows->intAt(column), sqlite3_column_int(statement, column));
                        break;
                    case 2:
                        ASSERT_EQ(rows->int64At(column), sqlite3_column_int64(statement, column));
                        break;
                    case 3:
                        ASSERT_EQ(rows->doubleAt(column), sqlite3_column_double(statement, column));
                        break;
                    case 4: {
                        // The text has to be fetched before its length: the call converts the
                        // value to UTF-8, and only then does the byte count describe that form.
                        // With a UTF-16 file the count could otherwise belong to the old form.
                        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                        const QUtf8StringView read = rows->textViewAt(column);
                        ASSERT_EQ(read.isNull(), text == nullptr);
                        ASSERT_EQ(QByteArrayView(read.data(), read.size()),
                                  QByteArrayView(text, text ? sqlite3_column_bytes(statement, column) : 0));
                        break;
                    }
                    case 5: {
                        // SQLite returns a null pointer for an empty blob as well as for NULL, so
                        // the length is asked for only when there are bytes.
                        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
                        ASSERT_EQ(rows->dataAt(column), QByteArray(bytes, bytes ? sqlite3_column_bytes(statement, column) : 0));
                        break;
                    }
                    }
                }
            }
            ++row;
        }
        // The loop also ends if stepping fails, so the count proves that all inserted rows were
        // compared.
        EXPECT_EQ(row, 300);
        EXPECT_FALSE(rows->next());
        // The statement has to be finalized first, since sqlite3_close refuses to close a
        // connection that still has open statements.
        sqlite3_finalize(statement);
        sqlite3_close(raw);
    }
}

// Saves bind by index, resolved once per statement and owner; index 0 (a name
// the statement lacks) is skipped, and the plan stays with the cached statement.
TEST_F(DatabaseQueryTest, ParameterIndexesAreResolvedOncePerOwnerAndKeptWithTheStatement)
{
    const QString sql = "INSERT INTO T (v, w) VALUES (:v, :w)";
    static const char owner = 0, other = 0;
    int asked = 0;
    const auto names = [&asked] {
        ++asked;
        return QStringList {"w", "missing", "v"};
    };
    // Texts around the length bound of the short ASCII path, and non-ASCII ones.
    const QString texts[] = {"", "a", QString(256, 'x'), QString(257, 'y'), QString(255, 'z') + QChar(0xe9),
                             QString::fromUtf8("\xe2\x82\xac") + QString(300, 'q')};
    qint64 row = 0;
    // The last ASCII lengths differ by one, 256 and 257 characters. The text of 255 letters and
    // one accented letter has 256 characters but 257 bytes in UTF-8, so a limit checked in the
    // wrong unit would show. The number in w finds each row again.
    for (const QString& text : texts) {
        {
            auto insert = connection->prepareQuery(sql);
            // Parameters are numbered from 1 in the order of the SQL, so v is 1 and w is 2. The
            // list follows the order of the names: w gives 2, the missing name 0 and v 1.
            const std::vector<int>& indexes = insert->indexesForParameters(&owner, names);
            EXPECT_EQ(indexes, (std::vector<int> {2, 0, 1}));
            insert->setString(text, indexes[2]);
            insert->setInt64(++row, indexes[0]);
            // Index 0 stands for the missing name, so this call must leave the other bindings
            // alone and not fail.
            insert->setString("skipped", indexes[1]);
            ASSERT_TRUE(connection->executeUpdate(insert));
            // Another owner keeps its own list on the same statement and does not replace the
            // first one, as the count at the end confirms.
            EXPECT_EQ(insert->indexesForParameters(&other, [] { return QStringList {"v"}; }), (std::vector<int> {1}));
        }
        auto rows = connection->executeQuery(connection->prepareQuery(QStringLiteral("SELECT v FROM T WHERE w = %1").arg(row)));
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(rows->stringForColumn("v"), text);
        // An empty text must be stored as '' and not as NULL, which the comparison above would not
        // notice.
        EXPECT_FALSE(rows->isNullForColumn("v"));
    }
    // The query object leaves its scope on each turn and is prepared again on the next. A single
    // request for the names shows that the indexes stayed with the cached statement.
    EXPECT_EQ(asked, 1);
}

TEST_F(DatabaseQueryTest, LiveQueriesOfOneTextUseTheirOwnStatementsAndAllReturnToTheCache)
{
    exec("INSERT INTO T (v) VALUES (1); INSERT INTO T (v) VALUES (2);");
    const QString sql = "SELECT v FROM T ORDER BY v";
    auto first = connection->executeQuery(connection->prepareQuery(sql));
    auto second = connection->executeQuery(connection->prepareQuery(sql));
    ASSERT_TRUE(first && second);
    // While the first result is still live, its statement is not in the cache, so the same text
    // must get a second one. Sharing it would make the two loops move each other's row.
    EXPECT_NE(first->query().get(), second->query().get());
    ASSERT_TRUE(first->next());
    ASSERT_TRUE(second->next());
    EXPECT_EQ(first->intForColumn("v"), 1);
    EXPECT_EQ(second->intForColumn("v"), 1);
    // Reading to the end is what returns a statement to the cache, even though the result object
    // still exists. The first goes back before the second, which decides the order of reuse below.
    while (first->next()) {}
    while (second->next()) {}
    EXPECT_EQ(connection->cachedQueryCount(sql), 2);
    // The most recently returned one is reused first.
    EXPECT_EQ(connection->prepareQuery(sql).get(), second->query().get());
}

TEST_F(DatabaseQueryTest, CachedStatementComesBackWithoutItsOldBindings)
{
    const QString sql = "INSERT INTO T (v, w) VALUES (:v, :w)";
    auto insert = connection->prepareQuery(sql);
    insert->setString("first", "v");
    insert->setString("secret", "w");
    ASSERT_TRUE(connection->executeUpdate(insert));
    auto again = connection->prepareQuery(sql);
    // A finished update puts its statement back at once, so this is the same object although the
    // earlier pointer is still held. Whoever keeps such a pointer may be sharing the statement
    // with the next caller.
    ASSERT_EQ(again.get(), insert.get());
    again->setString("second", "v");
    ASSERT_TRUE(connection->executeUpdate(again));
    auto rows = connection->executeQuery(connection->prepareQuery("SELECT w FROM T WHERE v = 'second'"));
    ASSERT_TRUE(rows->next());
    // NULL shows that the old binding was cleared. Had "secret" still been bound, the second
    // insert would already have failed on the UNIQUE column.
    EXPECT_TRUE(rows->isNullForColumn("w"));
}

// Binders of many rows skip the NULLs of a statement that has no bindings yet:
// the state must follow every binder, by name and by index, and a clear.
TEST_F(DatabaseQueryTest, AStatementHasNoBindingsOnlyUntilItsFirstBinderAndAfterAClear)
{
    const QString sql = "INSERT INTO T (v, w) VALUES (:v, :w)";
    // Binders that store NULL are in the list too: the state records that a binder was called, not
    // that a value is present.
    const std::vector<std::pair<const char*, std::function<void(QBDatabaseQuery&)>>> binders = {
        {"null by name", [](QBDatabaseQuery& q) { q.setNull(QStringLiteral("v")); }},
        {"null by index", [](QBDatabaseQuery& q) { q.setNull(1); }},
        {"bool", [](QBDatabaseQuery& q) { q.setBool(true, 1); }},
        {"int", [](QBDatabaseQuery& q) { q.setInt(3, 1); }},
        {"int64", [](QBDatabaseQuery& q) { q.setInt64(3, 1); }},
        {"double", [](QBDatabaseQuery& q) { q.setDouble(0.5, 1); }},
        {"string", [](QBDatabaseQuery& q) { q.setString(QStringLiteral("x"), 1); }},
        {"null string", [](QBDatabaseQuery& q) { q.setString(QString(), 1); }},
        {"data", [](QBDatabaseQuery& q) { q.setData(QByteArray("x"), 1); }},
        {"UTF-8", [](QBDatabaseQuery& q) { q.setUTF8Text("x", 1); }},
        {"UTF-8 in place", [](QBDatabaseQuery& q) { q.setUTF8TextInPlace("x", 1); }},
        {"blob", [](QBDatabaseQuery& q) { q.setBlob("x", 1); }},
        {"blob in place", [](QBDatabaseQuery& q) { q.setBlobInPlace("x", 1); }},
        {"duration", [](QBDatabaseQuery& q) { q.setDuration(std::nullopt, QStringLiteral("v")); }},
    };
    for (const auto& [name, bind] : binders) {
        auto query = connection->prepareQuery(sql);
        ASSERT_TRUE(query);
        EXPECT_TRUE(query->hasNoBindings()) << name;
        bind(*query);
        EXPECT_FALSE(query->hasNoBindings()) << name;
        query->clearBindings();
        EXPECT_TRUE(query->hasNoBindings()) << name;
        bind(*query);
        ASSERT_TRUE(connection->executeUpdate(query)) << name;
        // The query is still held here, but its execution has returned it to the cache, so
        // preparing the text again must give a statement with its bindings cleared.
        EXPECT_TRUE(connection->prepareQuery(sql)->hasNoBindings()) << name << ": back from the cache";
        exec("DELETE FROM T");
    }
    auto skipped = connection->prepareQuery(sql);
    skipped->setString(QStringLiteral("x"), 0);
    EXPECT_TRUE(skipped->hasNoBindings()) << "index 0 binds nothing";
}

// Texts bound in place are read where they lie: once the statement has run,
// the bytes may go, and the statement's next use starts from NULLs.
TEST_F(DatabaseQueryTest, TextsBoundInPlaceAreStoredAndLeaveNothingBehindInTheCache)
{
    const QString sql = "INSERT INTO T (v, w) VALUES (:v, :w)";
    {
        // The bytes must stay alive until the update has run, since the statement refers to them
        // and makes no copy. They are declared before the query and are destroyed after it at the
        // end of the block.
        const QByteArray text = QByteArray("caf\xc3\xa9 ") + QByteArray(300, 'x');
        const QByteArray bytes("\x00\x01\x02", 3);
        auto insert = connection->prepareQuery(sql);
        insert->setUTF8TextInPlace(text, insert->indexForParameter("v"));
        insert->setBlobInPlace(bytes, insert->indexForParameter("w"));
        ASSERT_TRUE(connection->executeUpdate(insert));
        auto rows = connection->executeQuery(connection->prepareQuery("SELECT v, w, typeof(w) AS t FROM T"));
        ASSERT_TRUE(rows && rows->next());
        EXPECT_EQ(rows->stringForColumn("v"), QString::fromUtf8(text));
        EXPECT_EQ(rows->dataForColumn("w"), bytes);
        EXPECT_EQ(rows->stringForColumn("t"), "blob");
    }
    // The bytes bound above no longer exist at this point. If the cached statement still referred
    // to them, this insert without bindings would read freed memory instead of storing NULLs.
    auto again = connection->prepareQuery(sql);
    ASSERT_TRUE(connection->executeUpdate(again));
    auto rows = connection->executeQuery(connection->prepareQuery("SELECT count(*) AS n FROM T WHERE v IS NULL AND w IS NULL"));
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->intForColumn("n"), 1);
}

// A row bound over the last one leaves the values it repeats in place: what each
// row stores must still be exactly what it bound, whatever kind its neighbour held
// there, and a parameter it leaves alone stores NULL.
TEST_F(DatabaseQueryTest, RowsBoundOverTheLastOneStoreExactlyTheirOwnValues)
{
    // ab and sameBytes hold equal text at different addresses, while ac has the same length as ab
    // but other content. Deciding by address or by length alone whether a value repeats would
    // therefore go wrong on one of them.
    const QByteArray ab("ab"), sameBytes("ab"), ac("ac"), empty(""), blob("\x00", 1);
    using Bind = std::function<void(QBDatabaseQuery&, int v, int u)>;
    // The order of this list is part of the test, because each row is bound over the one before
    // it. Moving or removing an entry changes which change of type is covered.
    const std::vector<std::tuple<const char*, Bind, const char*>> rows = {
        {"integer and text",
         [&](QBDatabaseQuery& q, int v, int u) { q.setInt64(3, v); q.setUTF8TextInPlace(ab, u); },
         "3|'ab'"},
        {"the same again, text from other bytes",
         [&](QBDatabaseQuery& q, int v, int u) { q.setInt(3, v); q.setUTF8TextInPlace(sameBytes, u); },
         "3|'ab'"},
        {"null, text of the same length",
         [&](QBDatabaseQuery& q, int v, int u) { q.setNull(v); q.setUTF8TextInPlace(ac, u); },
         "NULL|'ac'"},
        {"copied text, one left alone",
         [&](QBDatabaseQuery& q, int v, int) { q.setString(QStringLiteral("3"), v); },
         "'3'|NULL"},
        {"integer after text, blob",
         [&](QBDatabaseQuery& q, int v, int u) { q.setInt64(3, v); q.setBlobInPlace(blob, u); },
         "3|X'00'"},
        {"bool, text after blob",
         [&](QBDatabaseQuery& q, int v, int u) { q.setBool(true, v); q.setUTF8TextInPlace(ac, u); },
         "1|'ac'"},
        {"another integer, null",
         [&](QBDatabaseQuery& q, int v, int u) { q.setInt64(-4, v); q.setNull(u); },
         "-4|NULL"},
        {"both left alone",
         [&](QBDatabaseQuery&, int, int) {},
         "NULL|NULL"},
        {"empty text, number",
         [&](QBDatabaseQuery& q, int v, int u) { q.setUTF8TextInPlace(empty, v); q.setInt64(7, u); },
         "''|7"},
        {"empty view, real",
         [&](QBDatabaseQuery& q, int v, int u) { q.setUTF8TextInPlace({}, v); q.setDouble(0.5, u); },
         "''|0.5"},
        {"copied text after text in place",
         [&](QBDatabaseQuery& q, int v, int u) { q.setUTF8Text(ab, v); q.setUTF8TextInPlace(ab, u); },
         "'ab'|'ab'"},
        {"text in place after copied text",
         [&](QBDatabaseQuery& q, int v, int u) { q.setUTF8TextInPlace(ab, v); q.setUTF8TextInPlace(ab, u); },
         "'ab'|'ab'"},
    };
    auto insert = connection->prepareQuery("INSERT INTO T (v, vUnit) VALUES (:v, :vUnit)");
    ASSERT_TRUE(insert);
    const int v = insert->indexForParameter("v"), u = insert->indexForParameter("vUnit");
    for (const auto& [name, bind, expected] : rows) {
        insert->reset();
        // Between beginRow and endRow the statement still holds the last row's values. Parameters
        // not bound in between become NULL: after the row with 'ac' in vUnit, the next one leaves
        // vUnit alone and must store NULL there.
        insert->beginRow();
        bind(*insert, v, u);
        // The row has to be closed before it is stepped, so that the parameters left alone are
        // settled by then.
        insert->endRow();
        QBError error;
        ASSERT_TRUE(connection->stepUpdate(*insert, &error)) << name << ": " << error.message().toStdString();
    }
    // SQLite's quote shows the type along with the value: the integer is 3, the text is '3', a
    // blob is X'00' and a null is NULL. Reading the columns as plain text would hide those
    // differences.
    auto stored = connection->executeQuery(
        connection->prepareQuery("SELECT quote(v) || '|' || quote(vUnit) AS row FROM T ORDER BY sqlID"));
    ASSERT_TRUE(stored);
    for (const auto& [name, bind, expected] : rows) {
        ASSERT_TRUE(stored->next()) << name;
        EXPECT_EQ(stored->stringForColumn("row").toStdString(), expected) << name;
    }
    EXPECT_FALSE(stored->next());
}

TEST_F(DatabaseQueryTest, LastExecutedQueryIsTheTextOfEachStatementSteppedInTurn)
{
    const QString insert = "INSERT INTO T (v) VALUES (:v)";
    const QString update = "UPDATE T SET v = :v";
    // The sequence both repeats a statement and switches between two, so the remembered text has
    // to be right after either step.
    for (const QString& sql : {insert, insert, update, insert, update, update}) {
        auto query = connection->prepareQuery(sql);
        query->setInt(1, "v");
        ASSERT_TRUE(connection->executeUpdate(query));
        EXPECT_EQ(connection->lastExecutedQuery(), sql);
    }
    // The last statement in the loop was the same update that runs next. It must still replace the
    // text set by hand, so the connection cannot skip the change just because the statement is the
    // same as before.
    connection->setLastExecutedQuery("set by hand");
    auto query = connection->prepareQuery(update);
    ASSERT_TRUE(connection->executeUpdate(query));
    EXPECT_EQ(connection->lastExecutedQuery(), update);
}

TEST_F(DatabaseQueryTest, ErrorsCarryCodesAndNeverTheBoundValues)
{
    QBError error;
    EXPECT_FALSE(connection->prepareQuery("SELEC nonsense", &error));
    EXPECT_EQ(error.domain(), QBDatabaseErrorDomain);
    EXPECT_EQ(error.code(), 2);
    EXPECT_TRUE(error.message().startsWith("Invalid query : SELEC nonsense\n")) << error.message().toStdString();

    // The error object is filled beforehand to show that it is emptied. With no query to run, the
    // call returns nothing and reports no error of its own, and an old error must not look like a
    // new one.
    error = QBError(QBDatabaseErrorDomain, 9, "stale");
    EXPECT_FALSE(connection->executeQuery(nullptr, &error));
    EXPECT_TRUE(error.isNull());
    error = QBError(QBDatabaseErrorDomain, 9, "stale");
    EXPECT_FALSE(connection->executeUpdate(nullptr, &error));
    EXPECT_TRUE(error.isNull());

    exec("INSERT INTO T (w) VALUES ('5f4dcc3b5aa765d61d8327deb882cf99')");
    auto insert = connection->prepareQuery("INSERT INTO T (w) VALUES (:w)");
    insert->setString("5f4dcc3b5aa765d61d8327deb882cf99", "w");
    EXPECT_FALSE(connection->executeUpdate(insert, &error));
    EXPECT_EQ(error.code(), 3);
    // The message quotes the SQL with its placeholder and adds SQLite's own text, which names the
    // column and not the value.
    EXPECT_EQ(error.message(), "Error while executing update : INSERT INTO T (w) VALUES (:w)\n"
                               "UNIQUE constraint failed: T.w");
    EXPECT_FALSE(connection->lastExecutedQuery().contains("5f4dcc3b"));
    // A failed update is not cached.
    EXPECT_EQ(connection->cachedQueryCount("INSERT INTO T (w) VALUES (:w)"), 0);
}

// Qt's message handler is a plain function pointer and cannot capture anything, so the lines are
// collected in a variable outside the test.
QStringList loggedLines;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    loggedLines.append(message);
}

TEST(DatabaseConnection, LogsStatementsOnlyUnderItsOwnDefaultAndWithoutValues)
{
    QTemporaryDir folder;
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // Each run opens a new connection, so the defaults set just before are in force from its
    // opening on.
    auto runQuery = [&] {
        loggedLines.clear();
        auto connection = QBDatabaseConnection::create(QUrl::fromLocalFile(folder.filePath("log.sqlite")), false, false);
        auto query = connection->prepareQuery("SELECT :secret AS s");
        query->setString("hunter2", "secret");
        // The handler is in place only while the query runs and its rows are read, so messages
        // from opening and preparing are not counted. The previous one is restored before the
        // lambda returns.
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        auto rows = connection->executeQuery(query);
        while (rows && rows->next()) {}
        qInstallMessageHandler(previous);
        return loggedLines.join("\n");
    };
    defaults->setBool(true, QBDatabaseManager::SQLLogDefaultsKey);
    EXPECT_EQ(runQuery(), "");
    defaults->setBool(true, QBDatabaseConnection::SQLLogDefaultsKey);
    const QString logged = runQuery();
    // Both keys are removed before the checks, so the defaults are back to normal whatever the
    // result.
    defaults->removeObjectForKey(QBDatabaseManager::SQLLogDefaultsKey);
    defaults->removeObjectForKey(QBDatabaseConnection::SQLLogDefaultsKey);
    EXPECT_TRUE(logged.contains("SELECT :secret AS s")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("hunter2"));
}

TEST_F(DatabaseQueryTest, FilesAreOpenedWithTheDefensiveSettings)
{
    QBError message;
    // Defensive mode keeps SQL from rewriting the schema text behind SQLite's back.
    EXPECT_FALSE(connection->executeStatements(
        "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE TABLE T (x)' WHERE name = 'T';", &message));
    EXPECT_EQ(message.domain(), QBDatabaseErrorDomain);
    EXPECT_EQ(message.code(), QBDatabaseStatementFailedError);
    auto rows = connection->executeQuery(connection->prepareQuery("PRAGMA trusted_schema"));
    ASSERT_TRUE(rows && rows->next());
    // With this setting at 0, SQLite lets views, triggers and other parts of the schema use only
    // those SQL functions that are marked as innocuous.
    EXPECT_EQ(rows->intForColumn("trusted_schema"), 0);
}

TEST(DatabaseConnection, OpensMissingFilesOnlyWhenWritable)
{
    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath("new.sqlite"));
    QBError error;
    // The second argument asks for reading only, in which case a missing file is an error and is
    // not created.
    EXPECT_FALSE(QBDatabaseConnection::create(url, true, false, &error));
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.message(), "Could not open database at URL : " + url.toString());
    {
        // The third argument ties the file to the connection: it exists while the connection does
        // and is gone once this block ends.
        auto connection = QBDatabaseConnection::create(url, false, true, &error);
        ASSERT_TRUE(connection);
        EXPECT_TRUE(QFile::exists(url.toLocalFile()));
    }
    // Delete on destruction.
    EXPECT_FALSE(QFile::exists(url.toLocalFile()));
}

} // namespace

TEST_F(DatabaseQueryTest, StoredImagesLargerThanTheBoundReadAsNone)
{
    struct Case {
        QSize size;
        bool decoded;
    };
    // Each side is tested at 1024 and at 1025 with the other side kept at 2, so either one alone
    // is enough to have the picture rejected.
    const Case cases[] = {
        {{1024, 2}, true}, {{2, 1024}, true}, {{1025, 2}, false}, {{2, 1025}, false}};
    for (const Case& c : cases) {
        QImage image(c.size, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        // The limit applies on reading: binding and storing the larger pictures must still
        // succeed, since the helper checks the update, and only the read gives a null image.
        const QImage read = roundTrip([&](QBDatabaseQuery& q) { q.setImage(image, "v"); },
                                      [](QBDatabaseResultSet& r) { return r.imageForColumn("v"); });
        EXPECT_EQ(!read.isNull(), c.decoded) << c.size.width() << "x" << c.size.height();
    }
    // Bytes that are no image.
    EXPECT_TRUE(roundTrip([](QBDatabaseQuery& q) { q.setData(QByteArray("\x89PNG\r\n\x1a\nbroken"), "v"); },
                          [](QBDatabaseResultSet& r) { return r.imageForColumn("v"); })
                    .isNull());
}
