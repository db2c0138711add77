#include "export/writers/ZVCSVExportPlugin.h"

#include <QSet>

#include <algorithm>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "export/ZVExportLine.h"
#include "export/ZVExportTextSink.h"
#include "foundation/QBCSVWriter.h"
#include "foundation/QBCharacterSeparator.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

using C = ZVCSVExportPlugin;

QB_DEFINE_STORED_CLASS(ZVCSVExportPlugin, ZVExportPlugin, [](QBStoredClassBuilder<ZVCSVExportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field(
         {QStringLiteral("CSV_separator"), QBColumnEncoding::Constant},
         [](const C& plugin) -> const QBConstant* { return plugin.separator(); },
         [](C& plugin, const QBConstant* constant) {
             plugin.setSeparator(dynamic_cast<const QBCharacterSeparator*>(constant));
         })
        .alsoSetBy(&C::setSeparator)
        .synchronizedAs(QStringLiteral("CSVExportPlugin.separator"))
        .archivedAs(QStringLiteral("separator"));
    c.field({QStringLiteral("CSV_accountNameColumn"), QBColumnEncoding::String}, &C::accountNameColumn,
            &C::setAccountNameColumn)
        .synchronizedAs(QStringLiteral("CSVExportPlugin.accountNameColumn"))
        .archivedAs(QStringLiteral("accountNameColumn"));
    c.field({QStringLiteral("CSV_accountNumberColumn"), QBColumnEncoding::String}, &C::accountNumberColumn,
            &C::setAccountNumberColumn)
        .synchronizedAs(QStringLiteral("CSVExportPlugin.accountNumberColumn"))
        .archivedAs(QStringLiteral("accountNumberColumn"));
    c.creatable();
})

ZVCSVExportPlugin::ZVCSVExportPlugin()
    : separator_(QBCharacterSeparator::semicolonSeparator())
{
}

ZVCSVExportPlugin::~ZVCSVExportPlugin() = default;

void ZVCSVExportPlugin::awakeFromCreation()
{
    ZVExportPlugin::awakeFromCreation();
    LoadingScope defaults(this);
    accountNameColumn_ = QBLocalizedString(QStringLiteral("Account"));
}

QList<const QBCharacterSeparator*> ZVCSVExportPlugin::availableSeparators()
{
    return {QBCharacterSeparator::commaSeparator(), QBCharacterSeparator::semicolonSeparator(),
            QBCharacterSeparator::tabSeparator()};
}

void ZVCSVExportPlugin::setSeparator(const QBCharacterSeparator* separator)
{
    setStoredValue<&C::setSeparator>(separator_, separator ? separator : QBCharacterSeparator::semicolonSeparator());
}

void ZVCSVExportPlugin::setAccountNameColumn(const QString& title)
{
    setStoredValue<&C::setAccountNameColumn>(accountNameColumn_, title);
}

void ZVCSVExportPlugin::setAccountNumberColumn(const QString& title)
{
    setStoredValue<&C::setAccountNumberColumn>(accountNumberColumn_, title);
}

namespace {

using Line = ZVExportLine;

// The run's separator, told once: whether it is one unit, and which, held where each cell looks.
struct Separator {
    explicit Separator(const QString& text)
        : text(&text)
        , single(text.size() == 1 ? char16_t(text.front().unicode()) : u'\0')
        , isSingle(text.size() == 1)
    {
    }
    const QString* text;
    char16_t single;
    bool isSingle;
};

// Printable ASCII other than the quote and a one-character separator, not starting with a
// space: a text the quoting rule leaves as it is, found in one pass over the common case.
// Readable units from the text's start (its size at least): a last part shorter than eight is
// read as eight when they allow, the units beyond the text not looked at.
Q_ALWAYS_INLINE bool isPlainCell(QStringView text, Separator separator, qsizetype readable)
{
    if (!separator.isSingle || text.isEmpty() || text.front() == u' ')
        return text.isEmpty();
    const char16_t single = separator.single;
    // Every character looked at without a branch: cells are short and nearly all plain.
    const char16_t* units = text.utf16();
    bool quoted = false;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight at a time: below the space or from DEL up (as signed after the shift by 0x8000,
    // outside the printable run), the quote, the separator.
    const __m128i shift = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i lowest = _mm_set1_epi16(static_cast<short>(0x20 ^ 0x8000));
    const __m128i highest = _mm_set1_epi16(static_cast<short>(0x7E ^ 0x8000));
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i separatorUnit = _mm_set1_epi16(static_cast<short>(single));
    for (; i + 8 <= text.size(); i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i signedChunk = _mm_xor_si128(chunk, shift);
        const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(signedChunk, lowest), _mm_cmpgt_epi16(signedChunk, highest));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(chunk, quote), _mm_cmpeq_epi16(chunk, separatorUnit));
        quoted |= _mm_movemask_epi8(_mm_or_si128(outside, special)) != 0;
    }
    if (i < text.size() && i + 8 <= readable) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i signedChunk = _mm_xor_si128(chunk, shift);
        const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(signedChunk, lowest), _mm_cmpgt_epi16(signedChunk, highest));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(chunk, quote), _mm_cmpeq_epi16(chunk, separatorUnit));
        // Two bits a unit: only the text's own.
        const int mask = (1 << (2 * (text.size() - i))) - 1;
        return !quoted && (_mm_movemask_epi8(_mm_or_si128(outside, special)) & mask) == 0;
    }
#else
    Q_UNUSED(readable);
#endif
    for (; i < text.size(); ++i) {
        const char16_t u = units[i];
        quoted |= (char16_t(u - 0x20) >= 0x5F) | (u == u'"') | (u == single);
    }
    return !quoted;
}

// A cell's separator, where the cell begins; the cell's text follows it.
inline void appendSeparator(Line& line, Separator separator, bool first)
{
    if (first)
        return;
    if (separator.isSingle)
        line.append(separator.single);
    else
        line.append(QStringView(*separator.text));
}

// The cell's text, from begin to the line's end, quoted as QB::CSVLineWithSeparator quotes it, if the rule says so.
Q_NEVER_INLINE void quoteCellByTheRule(Line& line, size_t begin, Separator separator)
{
    const QStringView text(line.at(begin), qsizetype(line.size() - begin));
    if (!QB::CSVFieldNeedsQuotes(QString::fromRawData(text.data(), text.size()), *separator.text))
        return;
    const std::u16string units(text.utf16(), size_t(text.size()));
    line.truncate(begin);
    // In quotes with every quote doubled: twice the text at most.
    char16_t* at = line.room(2 * units.size() + 2);
    *at++ = u'"';
    for (const char16_t c : units) {
        if (c == u'"')
            *at++ = u'"';
        *at++ = c;
    }
    *at++ = u'"';
    line.grow(at);
}

// Nearly every cell is plain: found where the cell is written; anything else is looked at by the
// rule itself, in place.
Q_ALWAYS_INLINE void quoteCell(Line& line, size_t begin, Separator separator)
{
    // An empty cell is plain.
    if (line.size() == begin)
        return;
    // Room beyond the cell, for its last units read eight at a time.
    line.room(8);
    const QStringView text(line.at(begin), qsizetype(line.size() - begin));
    if (!isPlainCell(text, separator, text.size() + 8))
        quoteCellByTheRule(line, begin, separator);
}

// A cell of that text.
void appendCell(Line& line, QStringView text, Separator separator, bool first)
{
    appendSeparator(line, separator, first);
    const size_t begin = line.size();
    line.append(text);
    quoteCell(line, begin, separator);
}

} // namespace

namespace {

// The fields fed by a split's comment: a split row without one shows the transaction's.
QSet<QString> commentFields(const QVariantMap& splitsMapping)
{
    QSet<QString> fields;
    for (auto it = splitsMapping.cbegin(); it != splitsMapping.cend(); ++it) {
        if (it.value().toString() == u"comment")
            fields.insert(it.key());
    }
    return fields;
}

} // namespace

// A transaction with splits is written as its split rows, whose split columns show the split's cells.
QSet<QString> ZVCSVExportPlugin::fieldsTakenFromSplits() const
{
    if (splitsFields().isEmpty())
        return {};
    QSet<QString> fields(splitsFields().cbegin(), splitsFields().cend());
    for (const QString& comment : commentFields(splitsMapping()))
        fields.remove(comment);
    return fields;
}

bool ZVCSVExportPlugin::writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink)
{
    const QString separatorText = separator_ ? separator_->character() : QStringLiteral(";");
    const Separator separator(separatorText);
    const QStringList& fields = transactionsFields();
    QStringList splitOnly;
    for (const QString& field : splitsFields()) {
        if (!fields.contains(field))
            splitOnly.append(field);
    }
    const bool withName = !accountNameColumn_.isEmpty();
    const bool withNumber = !accountNumberColumn_.isEmpty();
    QVariantList header;
    if (withName)
        header.append(accountNameColumn_);
    if (withNumber)
        header.append(accountNumberColumn_);
    for (const QString& field : fields + splitOnly)
        header.append(field);
    sink << QB::CSVLineWithSeparator(header, separatorText);

    QSet<QString> splitFieldSet(splitsFields().cbegin(), splitsFields().cend());
    const QSet<QString> comments = commentFields(splitsMapping());
    std::vector<char> fromSplit(size_t(fields.size()));
    std::vector<char> comment(size_t(fields.size()));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        fromSplit[i] = splitFieldSet.contains(fields[i]);
        comment[i] = comments.contains(fields[i]);
    }
    // Where each run of columns fed by the transaction ends: the run reads the same in every
    // split row of a record, so the first row's is copied into the others.
    std::vector<qsizetype> runEnd(size_t(fields.size()));
    for (qsizetype i = fields.size() - 1; i >= 0; --i)
        runEnd[i] = fromSplit[i] ? i : (i + 1 < fields.size() && !fromSplit[i + 1] ? runEnd[i + 1] : i + 1);
    std::vector<std::pair<size_t, size_t>> runs;
    setCellColumns(fields, fields + splitOnly);
    // A cell read where it goes, then quoted if its text needs it.
    auto appendColumn = [&](Line& line, qsizetype column, bool first) {
        appendSeparator(line, separator, first);
        const size_t begin = line.size();
        if (columnMayHaveText(column) && appendColumnText(column, line))
            quoteCell(line, begin, separator);
    };
    Line line;
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
        Line accountCells;
        const ZVAbstractAccount* owner = account->account();
        if (withName)
            appendCell(accountCells, owner ? owner->fullName() : QString(), separator, true);
        if (withNumber) {
            const auto* real = dynamic_cast<const ZVAccount*>(owner);
            appendCell(accountCells, real ? real->number() : QString(), separator, !withName);
        }
        const bool noAccountCells = !withName && !withNumber;
        for (const std::shared_ptr<ZVExportedTransaction>& record : account->transactions()) {
            readColumnsOf(*record);
            const qsizetype splits = columnsSplitCount();
            line.clear();
            if (splits == 0 || splitsFields().isEmpty()) {
                line.append(accountCells.view());
                for (qsizetype i = 0; i < fields.size(); ++i)
                    appendColumn(line, i, noAccountCells && i == 0);
                line.append(u'\n');
                sink << line.view();
                continue;
            }
            runs.clear();
            for (qsizetype split = 0; split < splits; ++split) {
                line.append(accountCells.view());
                size_t run = 0;
                for (qsizetype i = 0; i < fields.size();) {
                    if (!fromSplit[i]) {
                        const qsizetype end = runEnd[i];
                        if (split == 0) {
                            const size_t begin = line.size();
                            for (qsizetype k = i; k < end; ++k)
                                appendColumn(line, k, noAccountCells && k == 0);
                            runs.emplace_back(begin, line.size());
                        } else {
                            line.appendOwn(runs[run].first, runs[run].second);
                        }
                        ++run;
                        i = end;
                        continue;
                    }
                    appendSeparator(line, separator, noAccountCells && i == 0);
                    const size_t begin = line.size();
                    appendSplitColumnText(split, i, line);
                    // A split without a comment shows the transaction's.
                    if (line.size() == begin && comment[i] && columnMayHaveText(i))
                        appendColumnText(i, line);
                    quoteCell(line, begin, separator);
                    ++i;
                }
                for (qsizetype i = 0; i < splitOnly.size(); ++i) {
                    appendSeparator(line, separator, noAccountCells && fields.isEmpty() && i == 0);
                    const size_t begin = line.size();
                    if (appendSplitColumnText(split, fields.size() + i, line))
                        quoteCell(line, begin, separator);
                }
                line.append(u'\n');
            }
            sink << line.view();
        }
    }
    return true;
}
