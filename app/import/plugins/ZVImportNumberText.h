#pragma once

#include <QString>

#include <optional>

#include "platform/QBDecimal.h"

// Amount texts of bank statements before the number formatters read them:
// the accounting form "(12.50)" is a negative amount, and a number whose
// grouping separators do not cut its whole part into groups of three digits
// ("12..5", "1.5.2", "1,2,3") is refused rather than read as 125, 152 or 123.
class ZVImportNumberText {
public:
    // Fixed separators (both given; an empty grouping means none), or none
    // to judge each number as the formatters guess its separators.
    struct Separators {
        QString decimal;
        QString grouping;
    };

    // The text for the formatter, with the sign of a parenthesised amount
    // moved in front; none when the text is refused.
    static std::optional<QString> prepared(const QString& text, const std::optional<Separators>& separators);
    // Whether every number of the text groups its whole part by threes.
    static bool hasValidGrouping(const QString& text, const std::optional<Separators>& separators);
    // A plain amount read without a formatter: an optional minus, then 1 to
    // 18 ASCII digits with at most one decimal separator between them (the
    // fixed one; when guessing, a dot or a comma followed by one or two
    // digits, which the formatters never take for grouping). The formatters'
    // value before rounding, provided no currency name passes
    // mayNameAPlainNumberPart; none for any other text (the formatters read it).
    static std::optional<QBDecimal> plainNumber(QStringView text, const std::optional<Separators>& separators);
    // Whether a currency symbol or code could be found inside a plain amount
    // (it is made of digits, minus signs, dots and commas only).
    static bool mayNameAPlainNumberPart(const QString& name);
};
