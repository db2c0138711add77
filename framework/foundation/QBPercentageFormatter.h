#pragma once

#include "foundation/QBNumberFormatter.h"

// Percentages: shown in the percent style with at most 2 fraction digits; a typed 5, 5% and
// 5 % all read as 0.05.
class QBPercentageFormatter : public QBNumberFormatter {
public:
    QBPercentageFormatter();

    static QString formatValue(const QBDecimal& value, int maximumFractionDigits);
    static QString formatValue(const QVariant& value, int maximumFractionDigits);
    static std::optional<QBDecimal> parseString(const QString& text);

    // Every "%" removed, then the number operand rule.
    std::optional<QBDecimal> evaluateString(const QString& text) const override;
    // The parse pipeline, then the value divided by 100 with the formatter's behaviour.
    bool getObjectValue(std::optional<QBDecimal>* value, const QString& text) const override;
    using QBNumberFormatter::getObjectValue;
};
