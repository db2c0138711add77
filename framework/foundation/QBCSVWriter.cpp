#include "foundation/QBCSVWriter.h"

#include "foundation/QBDecimal.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {

QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    // The shortest text that reads back as the same double, never in exponent form.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString valueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.metaType() == QMetaType::fromType<QBDecimal>())
        return value.value<QBDecimal>().toString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
        return doubleText(value.toDouble());
    case QMetaType::Float:
        // Shortest for the float itself, not for its widened double.
        return QString::number(value.toFloat(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return QLocale().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime:
        return QLocale().toString(value.toDateTime().toLocalTime().date(), QLocale::ShortFormat);
    default:
        return value.toString();
    }
}

bool needsQuotes(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (first == QLatin1Char('\t') || first.category() == QChar::Separator_Space)
        return true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '"' || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 ||
            u == 0x2029)
            return true;
    }
    return !separator.isEmpty() && text.contains(separator);
}

} // namespace

QString CSVLineWithSeparator(const QVariantList& values, const QString& separator)
{
    QString line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += separator;
        QString text = valueText(values[i]);
        if (needsQuotes(text, separator)) {
            text.replace(QLatin1Char('"'), QLatin1String("\"\""));
            line += QLatin1Char('"') + text + QLatin1Char('"');
        } else {
            line += text;
        }
    }
    line += QLatin1Char('\n');
    return line;
}
