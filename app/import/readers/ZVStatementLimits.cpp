#include "import/readers/ZVStatementLimits.h"

#include <algorithm>
#include <cstring>

#include "import/plugins/ZVImportLogging.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"

namespace {

constexpr qsizetype Maximum = ZVStatementLimits::MaximumFieldLength;

const char* nextOf(const char* from, const char* end, char c)
{
    // A null statement has no bytes to search (memchr may not be given null).
    if (from == end)
        return end;
    const void* found = std::memchr(from, c, size_t(end - from));
    return found ? static_cast<const char*>(found) : end;
}

// The last c in [from, end), null when there is none.
const char* lastOf(const char* from, const char* end, char c)
{
    for (const char* at = end; at != from;) {
        if (*--at == c)
            return at;
    }
    return nullptr;
}

qsizetype lineAt(QByteArrayView data, qsizetype position)
{
    return qsizetype(std::count(data.begin(), data.begin() + position, '\n')) + 1;
}

} // namespace

// Hops a bound at a time, not from stop to stop (a statement's runs are a few bytes): the
// last stop within the bound of a run's start ends every run that starts up to it, none
// of them too long, so the next to look at starts after it. No byte is read twice; the
// lines are counted only for a refusal.
qsizetype ZVStatementLimits::lineOfLongRun(QByteArrayView data, char stop)
{
    const char* const begin = data.data();
    const char* const end = begin + data.size();
    for (const char* run = begin;;) {
        if (end - run <= Maximum)
            return 0;
        const char* last = lastOf(run, run + Maximum + 1, stop);
        if (!last)
            return ::lineAt(data, run - begin);
        run = last + 1;
    }
}

qsizetype ZVStatementLimits::lineOfLongLine(QStringView text)
{
    for (qsizetype start = 0;;) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        // A long line may still be short lines ended by carriage returns alone.
        for (qsizetype piece = start; end - start > Maximum && piece < end;) {
            qsizetype cut = text.first(end).indexOf(u'\r', piece);
            if (cut < 0)
                cut = end;
            if (cut - piece > Maximum)
                return lineAt(text, piece);
            piece = cut + 1;
        }
        if (end == text.size())
            return 0;
        start = end + 1;
    }
}

qsizetype ZVStatementLimits::lineOfLongString(QByteArrayView json)
{
    const char* const begin = json.data();
    const char* const end = begin + json.size();
    for (const char* at = begin; at < end;) {
        const char* open = nextOf(at, end, '"');
        if (open == end)
            return 0;
        // The closing quote is the first one after an even run of backslashes.
        const char* close = open;
        for (;;) {
            close = nextOf(close + 1, end, '"');
            if (close - open - 1 > Maximum)
                return ::lineAt(json, open - begin);
            if (close == end)
                return 0;
            qsizetype backslashes = 0;
            for (const char* before = close - 1; before > open && *before == '\\'; --before)
                ++backslashes;
            if (backslashes % 2 == 0)
                break;
        }
        at = close + 1;
    }
    return 0;
}

qsizetype ZVStatementLimits::lineAt(QStringView text, qsizetype position)
{
    return text.first(std::clamp<qsizetype>(position, 0, text.size())).count(u'\n') + 1;
}

void ZVStatementLimits::refuseLongField(const char* format, qsizetype line, QBError* error)
{
    qCWarning(lcZVImport) << format << "statement refused: line" << line << "holds a field longer than"
                          << MaximumFieldLength << "characters";
    if (error)
        *error = QBError(ErrorDomain, FieldTooLongError,
                         ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("StatementFieldTooLong")),
                                                    {QString::number(line), QString::number(MaximumFieldLength)}));
}
