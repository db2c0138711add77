// Feeds arbitrary bytes to the CSV reader with every separator and header mode,
// and checks that rows written back with the writer read back the same.
#include "foundation/QBCSVReader.h"
#include "foundation/QBCSVWriter.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char16_t separators[] = {u',', u';', u'\t', u'|', u' ', u'"', u'\n'};
    const uint8_t mode = data[0];
    const QString separator = QString(QChar(separators[(mode & 7) % std::size(separators)]));
    const bool hasHeader = mode & 8;
    const bool createHeader = mode & 16;
    const QString text = (mode & 32) ? QString::fromUtf16(reinterpret_cast<const char16_t*>(data + 1), (size - 1) / 2)
                                     : QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    QStringList header;
    const QVariantList rows = QB::CSVRowsWithSeparator(text, separator, hasHeader, createHeader, &header);
    if (hasHeader || createHeader) {
        for (const QVariant& row : rows) {
            if (row.toMap().size() > header.size())
                std::abort();
        }
        return 0;
    }

    // Plain separators only: a quote or line break as separator is not a dialect anyone writes.
    if (separator == QLatin1String("\"") || separator == QLatin1String("\n"))
        return 0;
    for (const QVariant& row : rows) {
        const QStringList fields = row.toStringList();
        if (fields.isEmpty())
            std::abort(); // empty rows are dropped
        if (fields.size() == 1 && fields[0].isEmpty())
            continue; // a single empty field writes a blank line
        QVariantList values;
        for (const QString& field : fields)
            values.append(field);
        const QVariantList again = QB::CSVRowsWithSeparator(QB::CSVLineWithSeparator(values, separator), separator, false, false);
        if (again.size() != 1 || again[0].toStringList() != fields)
            std::abort();
    }
    return 0;
}
