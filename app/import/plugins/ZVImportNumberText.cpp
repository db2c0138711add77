/*
 * Checks and prepares number texts before they are read as values. A text is cut into runs of
 * digits and separators, and each run is tested with the given separators or with ones guessed
 * from it; prepared refuses a text with wrong grouping and turns a parenthesised amount into a
 * negative one. plainNumber is a separate, direct way for short simple numbers and gives no value
 * where the reading would be ambiguous.
 */
#include "import/plugins/ZVImportNumberText.h"

#include <QStringList>

#include <algorithm>

namespace {

bool isGroupingBlank(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == u'\'';
}

bool isNumberCharacter(QChar c)
{
    return c.isDigit() || c == u'.' || c == u',' || isGroupingBlank(c);
}

// The runs of digits and separators of a text: its number operands.
QStringList numberRuns(const QString& text)
{
    // "1 234,50 EUR" gives the one run "1 234,50", and "12-3" gives "12" and "3". Runs of blanks
    // alone are dropped.
    QStringList runs;
    QString current;
    for (QChar c : text) {
        if (isNumberCharacter(c)) {
            current += c;
            continue;
        }
        if (!current.trimmed().isEmpty())
            runs.append(current.trimmed());
        current.clear();
    }
    if (!current.trimmed().isEmpty())
        runs.append(current.trimmed());
    return runs;
}

// The grouping character of a number as the formatters would guess it; empty
// when the number has none.
QChar guessedGrouping(const QString& run)
{
    const qsizetype dot = run.lastIndexOf(u'.');
    const qsizetype comma = run.lastIndexOf(u',');
    // When both occur, the later one is the decimal, so "1.234,56" is grouped by ".". A dot or
    // comma on its own counts as grouping only when repeated: "1.234.567" is grouped, but "1,234"
    // has a decimal comma.
    if (dot >= 0 && comma >= 0)
        return dot > comma ? u',' : u'.';
    for (QChar c : run) {
        if (isGroupingBlank(c))
            return c;
    }
    if (run.count(u'.') > 1)
        return u'.';
    if (run.count(u',') > 1)
        return u',';
    return {};
}

QChar guessedDecimal(const QString& run, QChar grouping)
{
    if (grouping == u'.')
        return u',';
    if (grouping == u',')
        return u'.';
    return run.contains(u',') ? u',' : u'.';
}

bool groupsByThrees(const QString& whole, QChar grouping)
{
    const QStringList groups = whole.split(grouping);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString& group = groups[i];
        const bool digitsOnly = std::all_of(group.cbegin(), group.cend(), [](QChar c) { return c.isDigit(); });
        if (!digitsOnly)
            return false;
        // The first group has one to three digits, the others exactly three: with "." as grouping
        // "1.234" passes, "12.34" and "1234.567" do not.
        if (i == 0 ? (group.isEmpty() || group.size() > 3) : group.size() != 3)
            return false;
    }
    return true;
}

bool isValidRun(const QString& run, const std::optional<ZVImportNumberText::Separators>& separators)
{
    QChar grouping;
    QChar decimal;
    if (separators) {
        grouping = separators->grouping.isEmpty() ? QChar() : separators->grouping.front();
        decimal = separators->decimal.isEmpty() ? QChar(u'.') : separators->decimal.front();
    } else {
        grouping = guessedGrouping(run);
        decimal = guessedDecimal(run, grouping);
    }
    if (run.count(decimal) > 1)
        return false;
    const qsizetype decimalAt = run.indexOf(decimal);
    const QString whole = decimalAt < 0 ? run : run.left(decimalAt);
    // Grouping after the decimal is refused: with "." as decimal and "," as grouping, "1.234,567"
    // fails here.
    if (decimalAt >= 0 && !grouping.isNull() && run.indexOf(grouping, decimalAt) >= 0)
        return false;
    if (grouping.isNull() || !whole.contains(grouping))
        return true;
    return groupsByThrees(whole, grouping);
}

} // namespace

bool ZVImportNumberText::hasValidGrouping(const QString& text, const std::optional<Separators>& separators)
{
    const QStringList runs = numberRuns(text);
    // Without given separators each run is guessed on its own. A text without runs passes, as
    // all_of holds for an empty list.
    return std::all_of(runs.cbegin(), runs.cend(), [&separators](const QString& run) { return isValidRun(run, separators); });
}

std::optional<QString> ZVImportNumberText::prepared(const QString& text, const std::optional<Separators>& separators)
{
    QString trimmed = text.trimmed();
    if (!hasValidGrouping(trimmed, separators))
        return std::nullopt;
    // "(12.50)": one parenthesised amount, no expression inside.
    if (trimmed.size() > 2 && trimmed.startsWith(u'(') && trimmed.endsWith(u')')) {
        const QString inner = trimmed.mid(1, trimmed.size() - 2).trimmed();
        // "(12.50)" becomes "-12.50", while "(5-3)" keeps its parentheses, since a minus put
        // before "5-3" would apply to the 5 alone.
        const bool plain = !inner.isEmpty()
                           && std::none_of(inner.cbegin(), inner.cend(), [](QChar c) {
                                  return c == u'(' || c == u')' || c == u'+' || c == u'-' || c == u'*' || c == u'/';
                              });
        if (plain)
            return QStringLiteral("-") + inner;
    }
    return trimmed;
}

bool ZVImportNumberText::mayNameAPlainNumberPart(const QString& name)
{
    // Only the characters are tested, not their order: "1-2" passes here and is refused by
    // plainNumber. An empty name is refused explicitly, because all_of would accept it.
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u',';
    });
}

std::optional<QBDecimal> ZVImportNumberText::plainNumber(QStringView text, const std::optional<Separators>& separators)
{
    constexpr qsizetype MaxDigits = 18;
    const bool negative = text.startsWith(u'-');
    const QStringView unsignedText = negative ? text.mid(1) : text;
    if (unsignedText.isEmpty() || unsignedText.size() > MaxDigits + 1)
        return std::nullopt;
    // A length of 19 is allowed only when a separator is among the characters, which leaves 18
    // digits.
    if (unsignedText.size() == MaxDigits + 1 && !unsignedText.contains(u'.') && !unsignedText.contains(u','))
        return std::nullopt;
    // At most 18 digits: the mantissa fits 64 bits, and the value is the exact one the
    // formatters read before rounding, made without a general text reading.
    quint64 mantissa = 0;
    qsizetype separatorAt = -1;
    for (qsizetype i = 0; i < unsignedText.size(); ++i) {
        const char16_t c = unsignedText[i].unicode();
        if (c >= u'0' && c <= u'9') {
            mantissa = mantissa * 10 + quint64(c - u'0');
            continue;
        }
        if ((c != u'.' && c != u',') || separatorAt >= 0)
            return std::nullopt;
        separatorAt = i;
    }
    qsizetype fraction = 0;
    if (separatorAt >= 0) {
        fraction = unsignedText.size() - separatorAt - 1;
        if (separatorAt == 0 || fraction == 0)
            return std::nullopt;
        const QChar separator = unsignedText[separatorAt];
        if (separators) {
            // A separator other than the given decimal is refused rather than taken as grouping:
            // with "." as decimal, "1,234" gives no value.
            if (separators->decimal != separator || separators->grouping == separator)
                return std::nullopt;
        } else if (fraction >= 3) {
            // With nothing given, three digits after the separator could be a group: "1,234" may
            // mean 1234 or 1.234, so no value is returned. "12,50" is clear and goes on.
            return std::nullopt;
        }
    }
    // "-12.50" arrives here as mantissa 1250, exponent -2 and the negative sign.
    return QBDecimal::fromParts(mantissa, -int(fraction), negative);
}
