#include "import/readers/ZVStatementLimits.h"

#include <algorithm>
#include <array>

#include "import/plugins/ZVImportLogging.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"

namespace {

template <class Unit, class Stop>
qsizetype lineOfRun(const Unit* units, qsizetype size, const Stop& isStop)
{
    qsizetype line = 1;
    qsizetype runLine = 1;
    qsizetype runStart = 0;
    for (qsizetype at = 0; at < size; ++at) {
        const auto unit = units[at];
        if (isStop(unit)) {
            runStart = at + 1;
            runLine = line + (unit == '\n' ? 1 : 0);
        } else if (at - runStart >= ZVStatementLimits::MaximumFieldLength) {
            return runLine;
        }
        if (unit == '\n')
            ++line;
    }
    return 0;
}

} // namespace

qsizetype ZVStatementLimits::lineOfLongRun(QByteArrayView data, QByteArrayView stops)
{
    std::array<bool, 256> isStop{};
    for (const char stop : stops)
        isStop[uchar(stop)] = true;
    return lineOfRun(data.data(), data.size(), [&isStop](char unit) { return isStop[uchar(unit)]; });
}

qsizetype ZVStatementLimits::lineOfLongRun(QStringView text, QStringView stops)
{
    // The stops are ASCII (line ends, "<"): one look-up a unit.
    std::array<bool, 128> isStop{};
    for (const QChar stop : stops) {
        Q_ASSERT(stop.unicode() < 128);
        isStop[stop.unicode() & 0x7F] = true;
    }
    return lineOfRun(text.utf16(), text.size(), [&isStop](char16_t unit) { return unit < 128 && isStop[unit]; });
}

qsizetype ZVStatementLimits::lineOfLongString(QByteArrayView json)
{
    qsizetype line = 1;
    qsizetype stringLine = 0;
    qsizetype stringStart = -1;
    for (qsizetype at = 0; at < json.size(); ++at) {
        const char unit = json[at];
        if (stringStart >= 0) {
            if (unit == '\\')
                ++at;
            else if (unit == '"')
                stringStart = -1;
            else if (at - stringStart > MaximumFieldLength)
                return stringLine;
        } else if (unit == '"') {
            stringStart = at;
            stringLine = line;
        }
        if (unit == '\n')
            ++line;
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
