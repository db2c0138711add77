#include "rules/QBRegularExpressionGuard.h"

#include <QSet>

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
    // Measure first, then fill a buffer of the right size.
    const int32_t length =
        uregex_replaceAll(regex.get(), chars(replacement), int32_t(replacement.size()), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        if (exhausted(status))
            exhaustedPatterns().insert(pattern);
        return std::nullopt;
    }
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
