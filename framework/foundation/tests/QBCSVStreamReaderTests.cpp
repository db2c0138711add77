#include "foundation/QBCSVStreamReader.h"

#include "foundation/QBCSVReader.h"
#include "foundation/QBCSVRowConverter.h"

#include <gtest/gtest.h>

namespace {

bool pointsInto(QStringView field, QStringView text)
{
    return field.utf16() >= text.utf16() && field.utf16() + field.size() <= text.utf16() + text.size();
}

} // namespace

// A field written as one run stays a view into the text; one that quotes cut into
// pieces is assembled, and every field of the row stays intact after the others.
TEST(QBCSVStreamReader, FieldsAreViewsUnlessAssembled)
{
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
    EXPECT_FALSE(reader.readRow());
}

// Many assembled fields in one row: the buffer grows while the row is read, and
// the views are made only once it stops moving.
TEST(QBCSVStreamReader, AssembledFieldsSurviveTheBufferGrowing)
{
    QString line;
    QStringList expected;
    for (int i = 0; i < 200; ++i) {
        line += QStringLiteral("\"f%1\"\"%2\",").arg(i).arg(QString(i, u'z'));
        expected.append(QStringLiteral("f%1\"%2").arg(i).arg(QString(i, u'z')));
    }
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
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, (QList<QStringList> {{"a"}, {"b", "c"}}));
}

// Streaming with the converter gives the rows the whole-text reader lists, also
// when a kept map shares its content with the next row's.
TEST(QBCSVStreamReader, ConvertedRowsMatchTheListedRows)
{
    const QString text = QStringLiteral("Date,Payee,,Payee\n1/2,Rent,x,y,extra\n\n3/4,Rent\n5/6,Caf\u00e9,,,,more");
    for (const auto& [hasHeader, createHeader] : {std::pair {false, false}, {true, false}, {false, true}}) {
        SCOPED_TRACE(hasHeader ? "header row" : createHeader ? "made header" : "lists");
        QStringList header;
        const QVariantList listed = QB::CSVRowsWithSeparator(text, QStringLiteral(","), hasHeader, createHeader, &header);
        QBCSVStreamReader reader(text, QStringLiteral(","));
        QBCSVRowConverter converter(hasHeader, createHeader);
        QVariantList streamed;
        QVariant row;
        while (reader.readRow()) {
            if (converter.row(reader.fields(), &row))
                streamed.append(row);
        }
        EXPECT_EQ(streamed, listed);
        if (converter.mapsRows())
            EXPECT_EQ(converter.header(), header);
    }
}
