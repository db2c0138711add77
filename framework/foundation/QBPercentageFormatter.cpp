/*
 * Shows fractions as percentages and reads percentages back as fractions. The static functions
 * share two formatters per thread, one for each direction, so they need no lock and the digits set
 * by formatValue do not reach the parser. Parsing ends in getObjectValue, which scales what the
 * base class has parsed.
 */
#include "foundation/QBPercentageFormatter.h"

#include <memory>

namespace {
QBPercentageFormatter& formattingInstance()
{
    thread_local std::unique_ptr<QBPercentageFormatter> instance = std::make_unique<QBPercentageFormatter>();
    return *instance;
}
QBPercentageFormatter& parsingInstance()
{
    thread_local std::unique_ptr<QBPercentageFormatter> instance = std::make_unique<QBPercentageFormatter>();
    return *instance;
}
} // namespace

QBPercentageFormatter::QBPercentageFormatter()
{
    setNumberStyle(PercentStyle);
    setMaximumFractionDigits(2);
}

QString QBPercentageFormatter::formatValue(const QBDecimal& value, int maximumFractionDigits)
{
    QBPercentageFormatter& formatter = formattingInstance();
    // Set on each call, since the instance still holds the digits of the thread's previous call.
    formatter.setMaximumFractionDigits(maximumFractionDigits);
    return formatter.stringFromNumber(value);
}

QString QBPercentageFormatter::formatValue(const QVariant& value, int maximumFractionDigits)
{
    QBPercentageFormatter& formatter = formattingInstance();
    formatter.setMaximumFractionDigits(maximumFractionDigits);
    return formatter.stringForObjectValue(value);
}

std::optional<QBDecimal> QBPercentageFormatter::parseString(const QString& text)
{
    std::optional<QBDecimal> value;
    if (!parsingInstance().getObjectValue(&value, text))
        return std::nullopt;
    return value;
}

std::optional<QBDecimal> QBPercentageFormatter::evaluateString(const QString& text) const
{
    QString number = text;
    number.remove(u'%');
    return numberFromOperand(number);
}

bool QBPercentageFormatter::getObjectValue(std::optional<QBDecimal>* value, const QString& text) const
{
    std::optional<QBDecimal> parsed;
    if (!QBNumberFormatter::getObjectValue(&parsed, text))
        return false;
    // The base may succeed without a number; that passes through as success with an empty value,
    // which parseString returns just as it does a failure.
    if (parsed) {
        const QBDecimal fraction = parsed->decimalNumberByDividingBy(QBDecimal(100), decimalNumberBehavior());
        // A NaN quotient counts as a failed parse and leaves the caller's value untouched.
        if (fraction.isNaN())
            return false;
        parsed = fraction;
    }
    if (value)
        *value = parsed;
    return true;
}
