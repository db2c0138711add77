/*
 * Pins down the CSV dialect through the reader and the writer: text to rows, rows to maps keyed by
 * header names, file bytes to text, and values back to lines. The helper in the namespace reads
 * with both header flags off, so the dialect tables compare plain lists of strings, while the
 * header tests call the reader directly and inspect the maps. The last test closes the loop by
 * feeding the writer's lines to the reader. Table cases carry a label or their bytes, so a failure
 * names its case.
 */
#include "foundation/QBCSVReader.h"
#include "foundation/QBCSVWriter.h"

#include "platform/QBDecimal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "foundation/QBTextEncoding.h"

#include "ZVTestEnvironment.h"

namespace {

// Both flags stay false so that a row arrives as a string list. With a header the rows are maps,
// and toStringList would turn those into empty lists.
QList<QStringList> rowsOf(const QString& text, const QString& separator)
{
    QList<QStringList> rows;
    for (const QVariant& row : QB::CSVRowsWithSeparator(text, separator, false, false))
        rows.append(row.toStringList());
    return rows;
}

using Rows = QList<QStringList>;

} // namespace

TEST(QBCSVReader, Dialect)
{
    // With a tab as separator, the second tab of "a\t\tb\t c" is not skipped as white space,
    // because it is itself the separator, so an empty field results; the space after the third tab
    // is dropped. A final empty field counts only when the row already has fields: "a,,b," gives
    // four, but a lone pair of quotes gives no row.
    const struct {
        const char* label;
        QString text;
        QString separator;
        Rows rows;
    } cases[] = {
        {"two rows", "a;b;c\n1;2;3", ";", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"blank lines make no rows", "x,y\r\n\r\n\r\n1,2", ",", {{"x", "y"}, {"1", "2"}}},
        {"white space after a separator is dropped", "a, b ,c", ",", {{"a", "b ", "c"}}},
        {"white space before the first field stays", "  a,b", ",", {{"  a", "b"}}},
        {"tabs separate and are kept", "a\t\tb\t c", "\t", {{"a", "", "b", "c"}}},
        {"quoted separator", "\"a,b\",c", ",", {{"a,b", "c"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\"", ",", {{"say \"hi\""}}},
        {"quotes anywhere in a field", "\"ab\"c,d", ",", {{"abc", "d"}}},
        {"quoted line break kept as written", "\"a\r\nb\",c\nd", ",", {{"a\r\nb", "c"}, {"d"}}},
        {"empty fields count", "a,,b,", ",", {{"a", "", "b", ""}}},
        {"quoted white space after a separator stays", "a, \" b\"", ",", {{"a", " b"}}},
        {"a lone empty quoted field is no row", "\"\"\nx", ",", {{"x"}}},
        {"white space lines are rows", " \nx", ",", {{" "}, {"x"}}},
        {"other line breaks inside a field", "a\u2028b\nc", ",", {{"a\u2028b"}, {"c"}}},
        {"empty separator splits nothing", "a,b\nc", "", {{"a,b"}, {"c"}}},
        {"only line breaks", "\r\n\n\r", ",", {}},
        {"empty text", "", ",", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(rowsOf(c.text, c.separator), c.rows);
    }
}

// Input that other readers choke on: each case has a defined result and ends.
TEST(QBCSVReader, MalformedInput)
{
    // In a"b""c the first quote opens, the pair inside gives one literal quote, and the end of the
    // text closes the field: ab"c. Five quotes work alike: one opens and two pairs give two
    // literal quotes. The NUL case passes explicit lengths, since fromUtf16 would otherwise stop
    // at the NUL.
    const struct {
        const char* label;
        QString text;
        Rows rows;
    } cases[] = {
        {"unterminated quote takes the rest", "a,\"b\nc,d\n", {{"a", "b\nc,d\n"}}},
        {"quote at the very end", "a,\"", {{"a", ""}}},
        {"stray quote closes and reopens", "a\"b\"\"c", {{"ab\"c"}}},
        {"ragged rows", "a,b,c\n1\n1,2,3,4", {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}}},
        {"NUL is content", QString::fromUtf16(u"a\0b,c", 5), {{QString::fromUtf16(u"a\0b", 3), "c"}}},
        {"replacement characters from invalid UTF-8", QString::fromUtf8("a\xff,b"), {{QString::fromUtf8("a\xff"), "b"}}},
        {"lone surrogate", QString(QChar(0xD800)) + ",x", {{QString(QChar(0xD800)), "x"}}},
        {"only separators", ",,,", {{"", "", "", ""}}},
        {"only quotes", "\"\"\"\"\"", {{"\"\""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(rowsOf(c.text, ","), c.rows);
    }
}

TEST(QBCSVReader, HeaderRow)
{
    QStringList header;
    const QVariantList rows = QB::CSVRowsWithSeparator("a;b;c\n1;2;3", ";", true, false, &header);
    EXPECT_EQ(header, QStringList({"a", "b", "c"}));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap(), (QVariantMap {{"a", "1"}, {"b", "2"}, {"c", "3"}}));

    // An empty name becomes the column's zero-based index, here 0, and repeated names get a
    // counter from 2 on. The header is filled although no data row follows.
    QB::CSVRowsWithSeparator(",Amount,Amount,Amount\n", ",", true, false, &header);
    EXPECT_EQ(header, QStringList({"0", "Amount", "Amount (2)", "Amount (3)"}));

    // A row longer than the header extends it; a shorter one lacks the trailing names.
    const QVariantList ragged = QB::CSVRowsWithSeparator("a,b\n1\n1,2,3", ",", true, false, &header);
    // The made name joins the zero-based index and the value first found there: the third field of
    // 1,2,3 has index 2 and value 3. The header is therefore complete only after the last row has
    // been read.
    EXPECT_EQ(header, QStringList({"a", "b", "2 (3)"}));
    EXPECT_EQ(ragged[0].toMap(), (QVariantMap {{"a", "1"}}));
    EXPECT_EQ(ragged[1].toMap(), (QVariantMap {{"a", "1"}, {"b", "2"}, {"2 (3)", "3"}}));
}

TEST(QBCSVReader, CreatedHeader)
{
    QStringList header;
    const QVariantList rows = QB::CSVRowsWithSeparator("Date,Name\n\n1/2/2024,Rent,-500", ",", false, true, &header);
    // The first row lends its texts to the names and still counts as data. The third column first
    // appears in the second row, so it is named after -500, and the first map has only two
    // entries.
    EXPECT_EQ(header, QStringList({"0 (Date)", "1 (Name)", "2 (-500)"}));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().size(), 2);
    EXPECT_EQ(rows[1].toMap(), (QVariantMap {{"0 (Date)", "1/2/2024"}, {"1 (Name)", "Rent"}, {"2 (-500)", "-500"}}));

    QB::CSVRowsWithSeparator(",x", ",", false, true, &header);
    EXPECT_EQ(header, QStringList({"0", "1 (x)"}));

    // Without any row the output header is not written, so a caller's earlier content stays.
    QStringList untouched {"kept"};
    EXPECT_TRUE(QB::CSVRowsWithSeparator("\r\n\r\n", ",", true, false, &untouched).isEmpty());
    EXPECT_EQ(untouched, QStringList({"kept"}));
}

TEST(QBCSVReader, MadeNamesNeverHideAnotherColumn)
{
    QStringList header;
    // The first column is really called "2 (c)", which is also the name made for the third field,
    // index 2 with value c. Without the added counter, c would overwrite x in the map.
    const QVariantList rows = QB::CSVRowsWithSeparator("2 (c),b\nx,y,c", ",", true, false, &header);
    EXPECT_EQ(header, QStringList({"2 (c)", "b", "2 (c) (2)"}));
    EXPECT_EQ(rows[0].toMap(), (QVariantMap {{"2 (c)", "x"}, {"b", "y"}, {"2 (c) (2)", "c"}}));
}

// A file's text is what decoding its bytes gives, errors included, whichever way it is read.
TEST(QBCSVReader, TextFromFileIsTheDecodedBytes)
{
    constexpr qint64 utf8 = 4, latin1 = 5, utf16 = 10;
    // Literals are split after \xBF because a following letter a would be taken as another digit
    // of the hex escape. The UTF-16 bytes contain zeros, so their length is given.
    const struct {
        QByteArray bytes;
        qint64 encoding;
    } cases[] = {
        {"", utf8},
        {"Date,Payee\n2024-01-02,Caf\xC3\xA9\n", utf8},
        {"\xEF\xBB\xBF" "a,b\n", utf8},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "a", utf8},
        {"\xEF\xBB\xBF", utf8},
        {"a,\"open quote\n", utf8},
        {"cut \xC3", utf8},
        {"bad \xFF byte", utf8},
        {"Caf\xE9", latin1},
        {QByteArray("\xFF\xFEh\0i\0", 6), utf16},
        {"a", 123456},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("statement.csv"));
    for (const auto& c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        QBError expectedError, error;
        // The expected text or error comes from decoding the same bytes in memory, so the table
        // needs no results of its own; the two routes only have to agree.
        const std::optional<QString> expected = QBStringFromData(c.bytes, c.encoding, &expectedError);
        const std::optional<QString> text = QB::CSVTextFromFile(path, c.encoding, &error);
        const std::string label = c.bytes.toHex().toStdString();
        ASSERT_EQ(text.has_value(), expected.has_value()) << label;
        if (expected) {
            EXPECT_EQ(*text, *expected) << label;
            // QString treats a null and an empty string as equal, so the comparison above cannot
            // tell them apart.
            EXPECT_EQ(text->isNull(), expected->isNull()) << label;
        } else {
            EXPECT_EQ(error.domain(), expectedError.domain()) << label;
            EXPECT_EQ(error.code(), expectedError.code()) << label;
        }
    }
    QBError error;
    EXPECT_FALSE(QB::CSVTextFromFile(folder.filePath(QStringLiteral("missing.csv")), utf8, &error));
    EXPECT_EQ(error.domain(), QBCSVReaderErrorDomain);
    EXPECT_EQ(error.code(), QBCSVReaderUnreadableFileError);
}

TEST(QBCSVWriter, Line)
{
    // Quotes go only around texts that need them, and inner quotes are doubled. The number keeps a
    // decimal point.
    EXPECT_EQ(QB::CSVLineWithSeparator({1234.5, "a;b", "say \"hi\""}, ";"), "1234.5;\"a;b\";\"say \"\"hi\"\"\"\n");
    EXPECT_EQ(QB::CSVLineWithSeparator({1000000, qint64(-42), true, QVariant()}, ","), "1000000,-42,1,\n");
    // The leading space is quoted because the reader drops unquoted white space after a separator.
    EXPECT_EQ(QB::CSVLineWithSeparator({"two\nlines", "tab\there", " lead"}, "\t"),
              "\"two\nlines\"\t\"tab\there\"\t\" lead\"\n");
    EXPECT_EQ(QB::CSVLineWithSeparator({}, ","), "\n");
    EXPECT_EQ(QB::CSVLineWithSeparator({QDate(2024, 3, 5)}, ","), "3/5/24\n");
}

// Numbers keep every digit and a plain minus sign in any locale, so that what
// is written reads back as the same number.
TEST(QBCSVWriter, NumbersKeepFullPrecisionAndPlainMinus)
{
    ZVTestEnvironment::ScopedLocale locale("sv_SE"); // minus sign U+2212, decimal comma
    // These 25 significant digits are more than a double can hold, so a detour through double
    // would change the text.
    const QBDecimal decimal = QBDecimal::fromString(u"-1234567890.123456789012345");
    EXPECT_EQ(QB::CSVLineWithSeparator({1.23456, -0.1, QVariant::fromValue(decimal), -7}, ";"),
              "1.23456;-0.1;-1234567890.123456789012345;-7\n");
    // The sum is 0.30000000000000004 as a double; any shorter text would read back as a different
    // number.
    EXPECT_EQ(QB::CSVLineWithSeparator({0.1 + 0.2}, ",").trimmed().toDouble(), 0.1 + 0.2);
    EXPECT_EQ(QB::CSVLineWithSeparator({1e21}, ","), "1000000000000000000000\n");
}

TEST(QBCSVWriter, WrittenLinesReadBackAsTheSameTexts)
{
    const QStringList texts {"plain", " leading", "trailing ", "a,b", "q\"uote", "multi\r\nline", "", "\u00e9\u20ac",
                             "\"", ",", "\t"};
    // The separator decides which texts need quotes: a comma is plain content between semicolons,
    // and a lone tab would be lost as white space after a comma if it were not quoted.
    for (const QString& separator : {QStringLiteral(","), QStringLiteral(";"), QStringLiteral("\t")}) {
        SCOPED_TRACE(separator.toStdString());
        QVariantList values;
        for (const QString& text : texts)
            values.append(text);
        const Rows rows = rowsOf(QB::CSVLineWithSeparator(values, separator), separator);
        // An unquoted line break in "multi\r\nline" would show up here as a second row.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0], texts);
    }
}
