/*
 * Builds one CSV line by turning each value into text by its type, quoting the text where the
 * reader would otherwise split or trim it, and joining the results with the separator. The same
 * quoting test is offered to callers as CSVFieldNeedsQuotes(), so the two can't disagree.
 */
#include "foundation/QBCSVWriter.h"

#include "platform/QBVariantNumber.h"

#include "platform/QBDecimal.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {

QString doubleText(double value)
{
    // NaN and the infinities are named here, so the result doesn't depend on how QString::number
    // spells them.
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
    // Tested ahead of the number kinds, so a decimal is written from its own digits and not by way
    // of a double.
    if (value.metaType() == QMetaType::fromType<QBDecimal>())
        return value.value<QBDecimal>().toString();
    switch (QBVariantNumber::kind(value)) {
    case QBVariantNumber::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QBVariantNumber::Signed:
        return QString::number(value.toLongLong());
    case QBVariantNumber::Unsigned:
        return QString::number(value.toULongLong());
    case QBVariantNumber::Floating:
        // Shortest for a float itself, not for its widened double.
        if (value.typeId() == QMetaType::Float)
            return QString::number(value.toFloat(), 'f', QLocale::FloatingPointShortest);
        return doubleText(value.toDouble());
    case QBVariantNumber::NotANumber:
        break;
    }
    switch (value.typeId()) {
    case QMetaType::QDate:
        return QLocale().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime:
        // The day is taken after conversion to local time: an instant late in the UTC evening can
        // fall on the next local day.
        return QLocale().toString(value.toDateTime().toLocalTime().date(), QLocale::ShortFormat);
    default:
        return value.toString();
    }
}

bool isLeadingSpace(QChar c)
{
    if (c.unicode() < 0x80)
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    return c.category() == QChar::Separator_Space;
}

bool needsQuotes(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return false;
    if (isLeadingSpace(text.at(0)))
        return true;
    // Zero means there is no one-character separator; a longer one is searched for as a whole
    // after the loop.
    const char16_t single = separator.size() == 1 ? separator.at(0).unicode() : 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Besides line feed and carriage return, this covers vertical tab, form feed, next line
        // (U+0085) and the Unicode line and paragraph separators.
        if (u == '"' || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029 || (single && u == single))
            return true;
    }
    return separator.size() > 1 && text.contains(separator);
}

} // namespace

namespace QB {
bool CSVFieldNeedsQuotes(const QString& text, const QString& separator)
{
    return needsQuotes(text, separator);
}

QString CSVLineWithSeparator(const QVariantList& values, const QString& separator)
{
    QString line;
    line.reserve(values.size() * 12);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += separator;
        QString text = valueText(values[i]);
        if (needsQuotes(text, separator)) {
            // Inner quotes are doubled before the outer ones are added: a"b becomes "a""b".
            text.replace(QLatin1Char('"'), QLatin1String("\"\""));
            line += QLatin1Char('"') + text + QLatin1Char('"');
        } else {
            line += text;
        }
    }
    line += QLatin1Char('\n');
    return line;
}
} // namespace QB
