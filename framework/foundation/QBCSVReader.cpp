#include "foundation/QBCSVReader.h"

#include "foundation/QBCSVRowConverter.h"
#include "foundation/QBCSVStreamReader.h"

namespace QB {
QVariantList CSVRowsWithSeparator(const QString& text, const QString& separator, bool hasHeader, bool createHeader,
                                  QStringList* header)
{
    QBCSVStreamReader reader(text, separator);
    QBCSVRowConverter converter(hasHeader, createHeader);
    QVariantList rows;
    // Each line break ends at most one row: reserving for them spares the
    // repeated growth of a list of a million rows.
    qsizetype lineFeeds = text.count(QLatin1Char('\n'));
    if (lineFeeds == 0)
        lineFeeds = text.count(QLatin1Char('\r'));
    rows.reserve(lineFeeds + 1);
    QVariant row;
    while (reader.readRow()) {
        if (converter.row(reader.fields(), &row))
            rows.append(std::move(row));
    }
    if (converter.hasHeader() && header)
        *header = converter.header();
    return rows;
}
} // namespace QB
