/*
 * Checks that the streaming reader gives the same rows by every route: text in memory against a
 * slow reference, files cut into small chunks against the text decoded whole, and the row
 * converter and table against the listing reader. Helpers in the namespace copy the reader's views
 * into strings, since the comparisons come after the reader has moved on. File tests change the
 * chunk size through a scoped guard, which puts the earlier size back. Random texts come from
 * fixed seeds, so a failure repeats on the next run.
 */
#include "foundation/QBCSVStreamReader.h"

#include "foundation/QBCSVReader.h"
#include "foundation/QBCSVRowConverter.h"
#include "foundation/QBTextEncoding.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Rows = QList<QStringList>;

// Compares addresses, not characters, so an equal text stored elsewhere does not count. An empty
// view at the very end of the text still does.
bool pointsInto(QStringView field, QStringView text)
{
    return field.utf16() >= text.utf16() && field.utf16() + field.size() <= text.utf16() + text.size();
}

// The dialect one character at a time, as QBCSVReader.h states it.
Rows referenceRows(QStringView text, QStringView separator)
{
    const auto isLineBreak = [](QChar c) {
        return (c >= u'\x0A' && c <= u'\x0D') || c == u'\x85' || c == u'\u2028' || c == u'\u2029';
    };
    // Separator_Space covers the no-break and the ideographic space too. A tab is a control
    // character, so it has to be named.
    const auto isWhiteSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    Rows rows;
    QStringList row;
    QString field;
    // An empty field is added only after other fields. So "a," ends with an empty field, while a
    // blank line leaves the row empty and adds nothing.
    const auto endRow = [&] {
        if (!field.isEmpty() || !row.isEmpty())
            row.append(field);
        if (!row.isEmpty())
            rows.append(row);
        row.clear();
        field.clear();
    };
    bool quoted = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i++];
        // Quotes are tested before the separator, so a quote given as separator never splits.
        // Inside quotes a pair gives one literal quote; outside, the same pair opens and closes
        // and adds nothing.
        if (c == u'"') {
            if (quoted && i < text.size() && text[i] == u'"')
                field += text[i++];
            else
                quoted = !quoted;
        } else if (quoted) {
            field += c;
        } else if (!separator.isEmpty() && c == separator.front()) {
            // Only the first character of the separator counts. Since this branch precedes the
            // line break test, a separator of \n splits fields and leaves \r alone to end rows.
            row.append(field);
            field.clear();
            // The skip stops at a separator even if that is white space itself; otherwise two tabs
            // in a row would lose the empty field between them.
            while (i < text.size() && text[i] != separator.front() && isWhiteSpace(text[i]))
                ++i;
        } else if (c == u'\n' || c == u'\r') {
            while (i < text.size() && isLineBreak(text[i]))
                ++i;
            endRow();
        } else {
            field += c;
        }
    }
    // Ends a last row that has no line break, and also one whose quote was never closed.
    endRow();
    return rows;
}

// Copies each field inside the handler, so the collected rows do not depend on the views after it
// returns. Returning true asks for the next row.
Rows streamedRows(QStringView text, QStringView separator)
{
    Rows rows;
    QBCSVStreamReader::readRows(text, separator, [&rows](std::span<const QStringView> fields) {
        QStringList row;
        for (const QStringView field : fields)
            row.append(field.toString());
        rows.append(row);
        return true;
    });
    return rows;
}

// Texts made of the characters the dialect treats apart, long enough to cross the
// reader's blocks of 64 characters.
QString randomText(QRandomGenerator& random)
{
    // The quote is listed twice, so about one character in eight is a quote and quoted stretches
    // open and close often. The section sign is there because it also serves as a separator.
    static const char16_t alphabet[] = {u'a', u'b', u' ', u'\t', u',', u';', u'"', u'"', u'\n', u'\r',
                                        u'\u2028', u'\x85', u'\xe9', u'\xa0', u'\u3000', u'\u00a7'};
    QString text;
    // The upper bound is excluded, so lengths run from 0 to 299 and an empty text can occur.
    const int length = random.bounded(300);
    for (int i = 0; i < length; ++i)
        text += QChar(alphabet[random.bounded(int(std::size(alphabet)))]);
    return text;
}

// The chunk size belongs to the reader class, not to one reader, so a changed size would leak into
// later tests. The guard must be a named variable: a temporary would restore the old size at the
// end of its own statement.
class ScopedChunkSize {
public:
    explicit ScopedChunkSize(qsizetype bytes) : previous_(QBCSVStreamReader::setFileChunkSizeForTesting(bytes)) {}
    ~ScopedChunkSize() { QBCSVStreamReader::setFileChunkSizeForTesting(previous_); }

private:
    // What the setter returned: the size in force before this guard, so nested guards unwind in
    // order.
    qsizetype previous_;
};

// Outcome of reading one file. Rows are kept even when the read fails, so a test can see whether
// any were handed out before the error.
struct FileRows {
    bool read = false;
    Rows rows;
    QBError error;
};

FileRows fileRows(const QString& path, qint64 encoding, QStringView separator)
{
    FileRows result;
    result.read = QBCSVStreamReader::readFile(
        path, encoding, separator,
        [&result](std::span<const QStringView> fields) {
            QStringList row;
            for (const QStringView field : fields)
                row.append(field.toString());
            result.rows.append(row);
            return true;
        },
        &result.error);
    return result;
}

// What reading the file's text whole gives.
FileRows wholeTextRows(const QString& path, qint64 encoding, QStringView separator)
{
    // When decoding fails the rows stay empty, which makes "an error and no row" the expected
    // outcome for the chunked read.
    FileRows result;
    const std::optional<QString> text = QB::CSVTextFromFile(path, encoding, &result.error);
    result.read = text.has_value();
    if (text)
        result.rows = streamedRows(*text, separator);
    return result;
}

// Returns void because the ASSERT macros return from the function they stand in. A failure here
// marks the test as failed but does not stop the caller.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // Leaving the function destroys the QFile, which flushes and closes it, so the bytes are on
    // disk before a reader opens the path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

constexpr qint64 utf8 = 4;

} // namespace

// A field written as one run stays a view into the text; one that quotes cut into
// pieces is assembled, and every field of the row stays intact after the others.
TEST(QBCSVStreamReader, FieldsAreViewsUnlessAssembled)
{
    // The second and fifth fields are single runs between their outer quotes. The third has a
    // doubled quote and the fourth is p, q and r with quotes between, so neither stands in the
    // text as written and both must be built elsewhere.
    const QString text = QStringLiteral("plain,\"a,b\",\"x\"\"y\",\"p\"q\"r\",\"line\r\nbreak\"\nnext");
    QBCSVStreamReader reader(text, QStringLiteral(","));
    ASSERT_TRUE(reader.readRow());
    const auto fields = reader.fields();
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0], u"plain");
    EXPECT_EQ(fields[1], u"a,b");
    EXPECT_EQ(fields[2], u"x\"y");
    EXPECT_EQ(fields[3], u"pqr");
    EXPECT_EQ(fields[4], u"line\r\nbreak");
    EXPECT_TRUE(pointsInto(fields[0], text));
    EXPECT_TRUE(pointsInto(fields[1], text));
    EXPECT_FALSE(pointsInto(fields[2], text));
    EXPECT_FALSE(pointsInto(fields[3], text));
    EXPECT_TRUE(pointsInto(fields[4], text));
    ASSERT_TRUE(reader.readRow());
    EXPECT_EQ(reader.fields()[0], u"next");
    EXPECT_FALSE(reader.readRow());
    // Asking again after the end must keep giving false.
    EXPECT_FALSE(reader.readRow());
}

// Many assembled fields in one row: the buffer grows while the row is read, and
// the views are made only once it stops moving.
TEST(QBCSVStreamReader, AssembledFieldsSurviveTheBufferGrowing)
{
    QString line;
    QStringList expected;
    // The doubled quote forces each field to be assembled. Field i is f, its number, a quote and i
    // letters z, so sizes go from 3 to 204 characters, 20,790 in all, and an early view into a
    // moved buffer would show wrong text.
    for (int i = 0; i < 200; ++i) {
        line += QStringLiteral("\"f%1\"\"%2\",").arg(i).arg(QString(i, u'z'));
        expected.append(QStringLiteral("f%1\"%2").arg(i).arg(QString(i, u'z')));
    }
    // The line ends with a comma, which adds an empty 201st field.
    expected.append(QString());
    QBCSVStreamReader reader(line, QStringLiteral(","));
    ASSERT_TRUE(reader.readRow());
    QStringList got;
    for (const QStringView field : reader.fields())
        got.append(field.toString());
    EXPECT_EQ(got, expected);
}

TEST(QBCSVStreamReader, RowHandlerCanStop)
{
    QList<QStringList> seen;
    QBCSVStreamReader::readRows(u"a\n\nb;c\nd\n", u";", [&seen](std::span<const QStringView> fields) {
        QStringList row;
        for (const QStringView field : fields)
            row.append(field.toString());
        seen.append(row);
        // After the first row the size is 1 and reading goes on; after the second it is 2 and
        // reading stops. The row that stops it has been delivered, and d never is.
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, (QList<QStringList> {{"a"}, {"b", "c"}}));
}

// Streaming with the converter gives the rows the whole-text reader lists, also
// when a kept map shares its content with the next row's.
TEST(QBCSVStreamReader, ConvertedRowsMatchTheListedRows)
{
    // The header has an empty and a repeated name, and the rows are shorter and longer than it, so
    // names are made both at the start and midway.
    const QString text = QStringLiteral("Date,Payee,,Payee\n1/2,Rent,x,y,extra\n\n3/4,Rent\n5/6,Caf\u00e9,,,,more");
    for (const auto& [hasHeader, createHeader] : {std::pair {false, false}, {true, false}, {false, true}}) {
        SCOPED_TRACE(hasHeader ? "header row" : createHeader ? "made header" : "lists");
        QStringList header;
        const QVariantList listed = QB::CSVRowsWithSeparator(text, QStringLiteral(","), hasHeader, createHeader, &header);
        QBCSVStreamReader reader(text, QStringLiteral(","));
        QBCSVRowConverter converter(hasHeader, createHeader);
        QVariantList streamed;
        // One variable serves all rows. Appending it shares its data with the list, so filling it
        // again must not alter the rows already stored.
        QVariant row;
        while (reader.readRow()) {
            // False means the row only supplied names and there is nothing to append.
            if (converter.row(reader.fields(), &row))
                streamed.append(row);
        }
        EXPECT_EQ(streamed, listed);
        if (converter.mapsRows()) {
            EXPECT_EQ(converter.header(), header);
        }
    }
}

// The flat table holds, row for row, what the whole-text reader lists, and the same
// header: texts with no row, only a naming row, and rows that grow the header.
TEST(QBCSVStreamReader, TheTableHoldsTheListedRows)
{
    const QStringList texts {QString(), QStringLiteral("Date,Payee\n"),
                             QStringLiteral("Date,Payee,,Payee\n1/2,Rent,x,y,extra\n\n3/4,Rent\n5/6,Caf\u00e9,,,,more"),
                             QStringLiteral("a\nb,c\n\"q,\nr\",d,e,f\n")};
    for (const QString& text : texts) {
        for (const auto& [hasHeader, createHeader] : {std::pair {false, false}, {true, false}, {false, true}}) {
            SCOPED_TRACE(text.toStdString() + (hasHeader ? " header row" : createHeader ? " made header" : " lists"));
            // A marker: the listing reader leaves the header alone when it has none to report, and
            // the check at the end of the loop expects the marker exactly when the table says it
            // has no header.
            QStringList header {QStringLiteral("untouched")};
            const QVariantList listed
                = QB::CSVRowsWithSeparator(text, QStringLiteral(","), hasHeader, createHeader, &header);
            const QBCSVTable table = QB::CSVTableWithSeparator(text, QStringLiteral(","), hasHeader, createHeader);
            EXPECT_EQ(table.rowValues(), listed);
            ASSERT_EQ(table.rowCount(), listed.size());
            for (qsizetype i = 0; i < table.rowCount(); ++i) {
                const std::span<const QString> row = table.row(i);
                // A table row spans only the cells its line had: "3/4,Rent" has two, just as its
                // map has two entries, not one for each header name.
                EXPECT_EQ(QStringList(row.begin(), row.end()).size(),
                          table.mapsRows() ? listed.at(i).toMap().size() : listed.at(i).toStringList().size());
            }
            EXPECT_EQ(table.hasHeader() ? table.header() : QStringList {QStringLiteral("untouched")}, header);
        }
    }
}

// One map filled row after row holds what a new map per row holds; a map the
// caller shares meanwhile keeps its values, and one with other keys is replaced.
TEST(QBCSVStreamReader, ReusedMapsMatchNewMaps)
{
    const QString text = QStringLiteral("Date,Payee,Amount\n1/2,Rent,-500\n3/4,Caf\u00e9,-3\n5/6\n7/8,Shop,-1,x\n"
                                        "9/10,,\n11/12,Rent,-500\n1/1,Tax,-9\n2/2,Tax,-8\n");
    QStringList header;
    const QVariantList listed = QB::CSVRowsWithSeparator(text, QStringLiteral(","), true, false, &header);
    // Inserts entry by entry to get a map with its own storage. A plain copy would share data with
    // the row and could change along with it unnoticed.
    const auto unshared = [](const QVariantMap& map) {
        QVariantMap copy;
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            copy.insert(entry.key(), entry.value());
        return copy;
    };
    QBCSVStreamReader reader(text, QStringLiteral(","));
    QBCSVRowConverter converter(true, false);
    // The keys already match the header, so the map may be reused at once, but each value 0 must
    // be replaced.
    QVariantMap row {{"Date", 0}, {"Payee", 0}, {"Amount", 0}}; // the caller's own values
    QVariantList seen;
    QList<std::pair<QVariantMap, QVariantMap>> shared; // a map kept by the caller, and its values then
    while (reader.readRow()) {
        if (!converter.map(reader.fields(), &row))
            continue;
        seen.append(unshared(row));
        // Of the eight data rows this keeps the third and the sixth, each with an independent copy
        // of its values for the check after the loop.
        if (seen.size() % 3 == 0)
            shared.append({row, unshared(row)});
        // Three foreign keys, as many as the next row has fields: comparing sizes alone would
        // wrongly take this map as reusable.
        if (seen.size() == 5)
            row = QVariantMap {{"x", 1}, {"y", 2}, {"z", 3}};
        // The map is shared with the list at this moment, so the insertion detaches it. The next
        // row must come out without the extra key.
        if (seen.size() == 6)
            row.insert(QStringLiteral("Memo"), QStringLiteral("a key of the caller's"));
    }
    EXPECT_EQ(seen, listed);
    EXPECT_EQ(converter.header(), header);
    for (const auto& [kept, values] : shared)
        EXPECT_EQ(kept, values);
}

// The reader finds its stops many characters at a time; the rows are those of
// the dialect read one character at a time.
TEST(QBCSVStreamReader, RowsMatchTheDialectOneCharacterAtATime)
{
    QRandomGenerator random(15);
    const QString separators[] = {",", ";", "\t", " ", "\"", "\n", "\u00a7", ""};
    for (int i = 0; i < 3000; ++i) {
        const QString text = randomText(random);
        // Cycles through the eight separators, 375 texts each, including a quote, a line break and
        // none at all.
        const QString& separator = separators[i % std::size(separators)];
        ASSERT_EQ(streamedRows(text, separator), referenceRows(text, separator))
            << "separator " << separator.toStdString() << " text " << text.toStdString();
    }
}

// A file read in chunks gives the rows of its whole text, wherever the chunks cut
// it: inside a quoted field, a CRLF, a multi-byte character or the byte-order mark.
TEST(QBCSVStreamReader, FileReadInChunksGivesTheRowsOfItsText)
{
    // The third last file holds characters of two, three and four bytes, then a run of line breaks
    // of which only the \n can end a row; the run must be swallowed whole even when a chunk ends
    // inside it. The long row exceeds the small chunks, so its start has to be carried over many
    // reads.
    const QByteArray files[] = {
        "",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF" "Date,Payee\r\n2024-01-02,Caf\xC3\xA9\r\n",
        "\xEF\xBB\xBF\xEF\xBB\xBF" "a,b",
        "a,\"quoted\r\nline, and \"\"more\"\"\",b\r\n\r\n\r\nc\r\n",
        "x,\"open quote to the end\n1,2\n",
        "\xE2\x82\xAC,\xF0\x9F\x92\xB6\xF0\x9F\x92\xB6,\xC3\xA9\n\xE2\x80\xA8\xC2\x85\n,",
        "one row longer than any chunk " + QByteArray(300, 'z') + ",\"" + QByteArray(200, ',') + "\"\nend",
        "\n\n\r\r\n",
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("statement.csv"));
    // A chunk of one byte cuts at every possible place, while the largest takes each of these
    // files whole.
    for (const qsizetype chunk : {1, 2, 3, 4, 7, 64, 1 << 20}) {
        ScopedChunkSize chunkSize(chunk);
        for (const QByteArray& bytes : files) {
            SCOPED_TRACE(testing::Message() << "chunk " << chunk << " file " << bytes.toHex().toStdString());
            writeFile(path, bytes);
            const FileRows expected = wholeTextRows(path, utf8, u",");
            const FileRows got = fileRows(path, utf8, u",");
            EXPECT_TRUE(got.read);
            EXPECT_EQ(got.rows, expected.rows);
        }
    }
}

TEST(QBCSVStreamReader, RandomFilesReadInChunks)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("statement.csv"));
    QRandomGenerator random(7);
    for (int i = 0; i < 300; ++i) {
        ScopedChunkSize chunkSize(1 + random.bounded(40));
        const QString text = randomText(random);
        writeFile(path, text.toUtf8());
        // The text in memory can serve as the expectation because the alphabet has no surrogates
        // or byte-order mark, so UTF-8 returns it unchanged.
        ASSERT_EQ(fileRows(path, utf8, u";").rows, streamedRows(text, u";")) << text.toStdString();
    }
}

// Other encodings, text that is not UTF-8 and files that cannot be read give what
// reading the whole text gives: its rows, or its error and no row.
TEST(QBCSVStreamReader, FileInAnyEncodingOrUnreadable)
{
    constexpr qint64 latin1 = 5, utf16 = 10;
    const struct {
        QByteArray bytes;
        qint64 encoding;
    } cases[] = {
        {"Caf\xE9,1\n", latin1},
        {QByteArray("\xFF\xFEh\0,\0i\0", 8), utf16},
        {"a,b\nbad \xFF byte\n", utf8},
        {"a,b\ncut \xC3", utf8},
        {"a", 123456},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("statement.csv"));
    // With three bytes a chunk, "a,b" is read long before the bad byte at offset 8. If the whole
    // text cannot be decoded, that good first row must not have reached the handler either.
    ScopedChunkSize chunkSize(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        writeFile(path, c.bytes);
        const FileRows expected = wholeTextRows(path, c.encoding, u",");
        const FileRows got = fileRows(path, c.encoding, u",");
        EXPECT_EQ(got.read, expected.read);
        EXPECT_EQ(got.rows, expected.rows);
        EXPECT_EQ(got.error.domain(), expected.error.domain());
        EXPECT_EQ(got.error.code(), expected.error.code());
    }
    const FileRows missing = fileRows(folder.filePath(QStringLiteral("missing.csv")), utf8, u",");
    EXPECT_FALSE(missing.read);
    EXPECT_TRUE(missing.rows.isEmpty());
    EXPECT_EQ(missing.error.domain(), QBCSVReaderErrorDomain);
    EXPECT_EQ(missing.error.code(), QBCSVReaderUnreadableFileError);
}

TEST(QBCSVStreamReader, FileRowHandlerCanStop)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("statement.csv"));
    writeFile(path, "a\nb\nc\n");
    ScopedChunkSize chunkSize(1);
    QStringList seen;
    // Stopping early is not a failure, so the result is still true. Taking the first field needs
    // no check, since a row has at least one.
    EXPECT_TRUE(QBCSVStreamReader::readFile(path, utf8, u",", [&seen](std::span<const QStringView> fields) {
        seen.append(fields[0].toString());
        return seen.size() < 2;
    }));
    EXPECT_EQ(seen, QStringList({"a", "b"}));
}
