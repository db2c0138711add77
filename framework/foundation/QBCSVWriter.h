#pragma once

#include <QString>
#include <QVariantList>

namespace QB {
// One CSV line of the values, ending with "\n", that CSVRowsWithSeparator reads
// back as the same texts. Numbers (integers, doubles, QBDecimal) are written in
// full precision in the C locale form ("-1234.5", no grouping); dates in the
// current locale's short date form; anything else as its text. A value is put in
// double quotes (inner quotes doubled) when it holds the separator, a line break
// or a quote, or begins with white space the reader would drop.
QString CSVLineWithSeparator(const QVariantList& values, const QString& separator);
// Whether CSVLineWithSeparator puts the text in double quotes.
bool CSVFieldNeedsQuotes(const QString& text, const QString& separator);
} // namespace QB
