#include "rules/QBRegularExpressionGuard.h"

#include <QHash>
#include <QSet>

#include "platform/QBLogging.h"

#include <unicode/uregex.h>

#include <limits>
#include <memory>

namespace {

// In matcher steps (roughly milliseconds) and bytes.
constexpr int32_t matchTimeLimit = 1000;
constexpr int32_t matchStackLimit = 1024 * 1024;

struct RegexCloser {
    void operator()(URegularExpression* regex) const { uregex_close(regex); }
};
using Regex = std::unique_ptr<URegularExpression, RegexCloser>;

const UChar* chars(const QString& text) { return reinterpret_cast<const UChar*>(text.utf16()); }

// Patterns that ran out of time or stack once are refused from then on, so that a
// rule applied to many objects pays the limit once, not once per object.
QSet<QString>& exhaustedPatterns()
{
    thread_local QSet<QString> patterns;
    return patterns;
}

bool exhausted(UErrorCode status)
{
    return status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW;
}

// What a replacement template inserts per match: its literal characters and
// how often it names each group (as ICU reads "$n", "${name}" and "\\x").
struct TemplateShape {
    qint64 literals = 0;
    QHash<int32_t, qint64> references;
};

TemplateShape shapeOf(URegularExpression* regex, const QString& replacement)
{
    TemplateShape shape;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = uregex_groupCount(regex, &status);
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        if (c == u'\\') {
            ++i;
            ++shape.literals;
            continue;
        }
        if (c != u'$') {
            ++shape.literals;
            continue;
        }
        int32_t group = 0;
        if (i + 1 < replacement.size() && replacement.at(i + 1) == u'{') {
            const qsizetype close = replacement.indexOf(u'}', i + 2);
            if (close < 0)
                break; // ICU refuses the template
            const QString name = replacement.mid(i + 2, close - i - 2);
            UErrorCode nameStatus = U_ZERO_ERROR;
            group = uregex_groupNumberFromName(regex, chars(name), int32_t(name.size()), &nameStatus);
            if (U_FAILURE(nameStatus))
                group = 0;
            i = close;
        } else {
            // The longest run of digits that still names a group.
            qsizetype j = i + 1;
            while (j < replacement.size() && replacement.at(j).isDigit()) {
                const int32_t longer = group * 10 + replacement.at(j).digitValue();
                if (j > i + 1 && longer > groups)
                    break;
                group = longer;
                ++j;
            }
            i = j - 1;
        }
        ++shape.references[group];
    }
    return shape;
}

// Walks the matches and adds up what the template would insert, stopping as
// soon as the total passes the limit (the matches' own cost is bounded by
// the time limit). False when it passes, or when matching failed (status).
bool fitsWithinLimit(URegularExpression* regex, const QString& text, const TemplateShape& shape, UErrorCode* status)
{
    qint64 total = 0;
    int32_t previousEnd = 0;
    while (uregex_findNext(regex, status) && U_SUCCESS(*status)) {
        total += uregex_start(regex, 0, status) - previousEnd + shape.literals;
        for (auto it = shape.references.cbegin(); it != shape.references.cend(); ++it) {
            const int32_t start = uregex_start(regex, it.key(), status);
            const int32_t end = uregex_end(regex, it.key(), status);
            if (U_FAILURE(*status))
                return false;
            if (start >= 0 && end > start)
                total += qint64(end - start) * it.value();
        }
        previousEnd = uregex_end(regex, 0, status);
        if (total > qbMaximumReplacementLength)
            return false;
    }
    if (U_FAILURE(*status))
        return false;
    return total + (text.size() - previousEnd) <= qbMaximumReplacementLength;
}

} // namespace

std::optional<QString> qbReplaceAllMatches(const QString& text, const QString& pattern, const QString& replacement)
{
    constexpr qsizetype limit = std::numeric_limits<int32_t>::max() / 4;
    if (pattern.size() > limit || text.size() > limit || replacement.size() > limit)
        return std::nullopt;
    if (exhaustedPatterns().contains(pattern))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    Regex regex(uregex_open(chars(pattern), int32_t(pattern.size()), 0, &parseError, &status));
    if (U_FAILURE(status) || !regex)
        return std::nullopt;
    uregex_setTimeLimit(regex.get(), matchTimeLimit, &status);
    uregex_setStackLimit(regex.get(), matchStackLimit, &status);
    uregex_setText(regex.get(), chars(text), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // A template can repeat a long match many times over: a text grown past
    // any field's use is refused before it is built.
    if (!fitsWithinLimit(regex.get(), text, shapeOf(regex.get(), replacement), &status)) {
        if (exhausted(status))
            exhaustedPatterns().insert(pattern);
        if (U_SUCCESS(status))
            qCWarning(lcQBRules) << "A replacement would make a text longer than" << qbMaximumReplacementLength
                                 << "characters; it is refused";
        return std::nullopt;
    }
    uregex_reset(regex.get(), 0, &status);
    // Measure first, then fill a buffer of the right size.
    const int32_t length =
        uregex_replaceAll(regex.get(), chars(replacement), int32_t(replacement.size()), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        if (exhausted(status))
            exhaustedPatterns().insert(pattern);
        return std::nullopt;
    }
    if (length < 0 || length > qbMaximumReplacementLength)
        return std::nullopt;
    if (length == 0)
        return QStringLiteral("");
    status = U_ZERO_ERROR;
    uregex_reset(regex.get(), 0, &status);
    QString result(length, Qt::Uninitialized);
    uregex_replaceAll(regex.get(), chars(replacement), int32_t(replacement.size()),
                      reinterpret_cast<UChar*>(result.data()), length, &status);
    if (U_FAILURE(status)) {
        if (exhausted(status))
            exhaustedPatterns().insert(pattern);
        return std::nullopt;
    }
    return result;
}

QString qbEscapedPattern(const QString& text)
{
    // A backslash before a letter or digit starts an escape sequence; before
    // anything else it makes the character literal.
    QString result;
    result.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (!c.isLetterOrNumber() && !c.isSurrogate())
            result += u'\\';
        result += c;
    }
    return result;
}

QString qbEscapedReplacementTemplate(const QString& text)
{
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'$' || c == u'\\')
            result += u'\\';
        result += c;
    }
    return result;
}
