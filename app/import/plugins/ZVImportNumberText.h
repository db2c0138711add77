#pragma once

#include <QString>

#include <optional>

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
};
