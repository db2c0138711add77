#include "export/writers/ZVQIFExportPlugin.h"

#include <QSet>

#include <algorithm>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "export/ZVExportLine.h"
#include "export/ZVExportTextSink.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransactionStatus.h"

QB_DEFINE_STORED_CLASS(ZVQIFExportPlugin, ZVExportPlugin, [](QBStoredClassBuilder<ZVQIFExportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.creatable();
})

namespace {

QString oneLine(QString value)
{
    // Nearly every value is one line already: kept as it is, not searched three times.
    if (!value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

QString lineCode(const QString& field)
{
    const qsizetype colon = field.indexOf(u':');
    return colon < 0 ? field : field.mid(colon + 1);
}

// QIF names the other account of a transfer in brackets where a category
// stands: readers take it back as a transfer, not as an expense or an income.
Q_NEVER_INLINE QString bracketedName(const ZVAbstractAccount& other)
{
    return u'[' + oneLine(other.fullName()) + u']';
}

// Inlined: nearly every split transfers nowhere.
inline QString transferText(const ZVAbstractAccount* other)
{
    return other ? bracketedName(*other) : QString();
}

// The account every split of the transaction transfers to, if there is one.
const ZVAbstractAccount* commonLinkedAccount(const ZVAbstractTransaction* transaction)
{
    const ZVAbstractAccount* common = nullptr;
    if (!transaction)
        return nullptr;
    for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
        const ZVAbstractAccount* other = split->linkedAccount();
        if (!other || (common && other != common))
            return nullptr;
        common = other;
    }
    return common;
}

// The fields fed by the category: a transfer writes its bracketed account there.
QSet<QString> categoryFields(const QVariantMap& mapping)
{
    QSet<QString> fields;
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
        if (it.value().toString() == u"category")
            fields.insert(it.key());
    }
    return fields;
}

// A line's code as written: most codes are one letter, copied as one fixed block of units.
struct LineCode {
    static constexpr qsizetype Fixed = 8;
    explicit LineCode(const QString& text)
        : text(text)
        , size(text.size())
    {
        std::copy_n(QStringView(text).utf16(), std::min(text.size(), Fixed), units);
    }
    QString text;
    qsizetype size;
    char16_t units[Fixed] = {};
};

// A list of output fields as one run writes them: each field's line code and
// whether a transfer's bracketed account stands in its value, decided once.
struct LineFields {
    LineFields(const QStringList& fields, bool codes, const QSet<QString>& transferFields)
        : fields(fields)
    {
        for (const QString& field : fields) {
            this->codes.emplace_back(codes ? lineCode(field) : field);
            transfers.append(transferFields.contains(field));
        }
    }
    const QStringList& fields;
    std::vector<LineCode> codes;
    QList<bool> transfers;
};

// One transaction's lines, reused: each line asks for its room once.
using Lines = ZVExportLine;

// The units from begin to the line's end, which hold a line break, made one line in place.
Q_NEVER_INLINE void replaceLineBreaks(Lines& out, size_t begin)
{
    char16_t* const units = out.at(begin);
    const size_t size = out.size() - begin;
    // Written no further than read: a pair becomes one space.
    char16_t* at = units;
    for (size_t k = 0; k < size; ++k) {
        const char16_t c = units[k];
        if (c == u'\r' && k + 1 < size && units[k + 1] == u'\n')
            ++k;
        *at++ = c == u'\r' || c == u'\n' ? u' ' : c;
    }
    out.truncate(size_t(at - out.at(0)));
}

// The units from begin to the line's end made one line as oneLine() makes it: the scan without
// branches, inlined where a value is written, tells the common value of one line; the others
// are rewritten apart.
Q_ALWAYS_INLINE void makeOneLine(Lines& out, size_t begin)
{
    // Room beyond the value, for its last units read eight at a time.
    out.room(8);
    char16_t* const units = out.at(begin);
    const size_t size = out.size() - begin;
    bool breaks = false;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi16(u'\n');
    const __m128i carriage = _mm_set1_epi16(u'\r');
    for (; i < size; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, feed), _mm_cmpeq_epi16(chunk, carriage)));
        // Two bits a unit: beyond the value, none looked at.
        if (size - i < 8)
            found &= (1 << (2 * (size - i))) - 1;
        breaks |= found != 0;
    }
#else
    for (; i < size; ++i)
        breaks |= (units[i] == u'\n') | (units[i] == u'\r');
#endif
    if (breaks) [[unlikely]]
        replaceLineBreaks(out, begin);
}

// A line's code at the end of the line.
void appendCode(Lines& out, const LineCode& code)
{
    const qsizetype size = code.size;
    // Room beyond the code for its whole block.
    char16_t* at = out.room(size_t(std::max(size, LineCode::Fixed)));
    if (size <= LineCode::Fixed)
        std::copy_n(code.units, LineCode::Fixed, at);
    else
        std::copy_n(QStringView(code.text).utf16(), size, at);
    out.grow(at + size);
}

// The lines of one record's transaction or split: each field with a value as its
// code, its text made one line, and the line feed. A field the run's plan knows to be empty
// for the record is not read.
template <typename Read, typename MayHaveText>
void appendFields(Lines& out, const LineFields& lines, const Read& read, const MayHaveText& mayHaveText, const QString& transfer)
{
    for (qsizetype i = 0; i < lines.fields.size(); ++i) {
        const LineCode& code = lines.codes[size_t(i)];
        if (!transfer.isNull() && lines.transfers[i]) {
            // The bracketed account is one line already.
            out.append(code.text);
            out.append(transfer);
            out.append(u'\n');
            continue;
        }
        if (!mayHaveText(i))
            continue;
        const size_t lineStart = out.size();
        appendCode(out, code);
        const size_t valueStart = out.size();
        bool number = false;
        if (!read(i, out, number)) {
            out.truncate(lineStart);
            continue;
        }
        if (!number)
            makeOneLine(out, valueStart);
        out.append(u'\n');
    }
}

} // namespace

void ZVQIFExportPlugin::awakeFromCreation()
{
    ZVExportPlugin::awakeFromCreation();
    LoadingScope defaults(this);
    setTransactionsFields({"D", "P", "M", "A", "T", "C", "N", "L", "Invst:N", "Y", "Q", "O"});
    setTransactionsMapping({{"D", "date"},
                            {"P", "name"},
                            {"M", "comment"},
                            {"T", "amount"},
                            {"C", "status"},
                            {"N", "number"},
                            {"L", "category"},
                            {"Invst:N", "investmentTransactionInfo.type"},
                            {"Y", "investmentTransactionInfo.security"},
                            {"Q", "investmentTransactionInfo.shares"},
                            {"O", "investmentTransactionInfo.commission"}});
    setSplitsFields({"S", "E", "$", "%"});
    setSplitsMapping({{"S", "category"}, {"E", "comment"}, {"$", "amount"}, {"%", "ratio"}});
    using St = ZVTransactionStatus;
    using I = ZVInvestmentTransactionType;
    QVariantMap mapped;
    const std::pair<const QBConstant*, const char*> statuses[] = {
        {St::plannedStatus(), ""}, {St::createdStatus(), ""}, {St::importedStatus(), ""},
        {St::clearedStatus(), "X"}, {St::lockedStatus(), "X"}};
    for (const auto& [status, value] : statuses)
        mapped.insert(valueKey(QStringLiteral("C"), status->description()), QString::fromLatin1(value));
    const std::pair<const QBConstant*, const char*> actions[] = {
        {I::buyTransaction(), "Buy"},          {I::sellTransaction(), "Sell"},      {I::addTransaction(), "ShrsIn"},
        {I::removeTransaction(), "ShrsOut"},   {I::dividendTransaction(), "Div"},   {I::incomeTransaction(), "MiscInc"},
        {I::expenseTransaction(), "MiscExp"}};
    for (const auto& [action, value] : actions)
        mapped.insert(valueKey(QStringLiteral("Invst:N"), action->description()), QString::fromLatin1(value));
    setMappedValues(mapped);
    setShowMapping(false);
}

std::optional<QStringList> ZVQIFExportPlugin::possibleKeyPathsForTransactionsField(const QString& field) const
{
    static const QHash<QString, QStringList> keyPaths{
        {"D", {"date", "valueDate"}},
        {"P", {"name", "comment", "payee"}},
        {"M", {"name", "comment", "payee"}},
        {"A", {"name", "comment", "payee"}},
        {"T", {"amount"}},
        {"C", {"status"}},
        {"N", {"number"}},
        {"L", {"category"}},
        {"Invst:N", {"investmentTransactionInfo.type"}},
        {"Y", {"investmentTransactionInfo.security"}},
        {"Q", {"investmentTransactionInfo.shares"}},
        {"O", {"investmentTransactionInfo.commission"}}};
    const auto found = keyPaths.constFind(field);
    return found == keyPaths.cend() ? std::nullopt : std::optional<QStringList>(found.value());
}

std::optional<QStringList> ZVQIFExportPlugin::possibleKeyPathsForSplitsField(const QString& field) const
{
    static const QHash<QString, QStringList> keyPaths{
        {"S", {"category"}}, {"E", {"comment"}}, {"$", {"amount"}}, {"%", {"ratio"}}};
    const auto found = keyPaths.constFind(field);
    return found == keyPaths.cend() ? std::nullopt : std::optional<QStringList>(found.value());
}

std::optional<QVariantList> ZVQIFExportPlugin::possibleValuesForTransactionsField(const QString& field) const
{
    if (field == u"C")
        return QVariantList{QString(""), "*", "c", "X", "R"};
    if (field == u"Invst:N")
        return QVariantList{"Buy",     "BuyX", "Sell", "SellX",   "ShrsIn",   "XIn",    "ShrsOut",
                            "XOut",    "Div",  "MiscInc", "MiscExp", "ReinvDiv", "RtrnCap"};
    return std::nullopt;
}

QString ZVQIFExportPlugin::typeWord(const ZVAbstractAccount* account)
{
    const auto* real = dynamic_cast<const ZVAccount*>(account);
    const ZVAccountType* type = real ? real->type() : nullptr;
    if (type == ZVAccountType::creditCardAccount())
        return QStringLiteral("CCard");
    if (type == ZVAccountType::cashAccount())
        return QStringLiteral("Cash");
    if (type == ZVAccountType::assetsAccount())
        return QStringLiteral("Oth A");
    if (type == ZVAccountType::loanAccount())
        return QStringLiteral("Oth L");
    if (type == ZVAccountType::investmentAccount())
        return QStringLiteral("Invst");
    return QStringLiteral("Bank");
}

bool ZVQIFExportPlugin::writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink)
{
    const QSet<QString> splitTransferFields = categoryFields(splitsMapping());
    const LineFields transactionLines(transactionsFields(), true, categoryFields(transactionsMapping()));
    const LineFields splitLines(splitsFields(), false, splitTransferFields);
    const QString startField = QStringLiteral("S");
    const QString commentField = QStringLiteral("E");
    const bool writesStart = splitsFields().contains(startField);
    const bool startTakesTransfers = splitTransferFields.contains(startField);
    const qsizetype startColumn = splitsFields().indexOf(startField);
    // A split's comment is read beyond the written columns.
    const qsizetype commentColumn = splitsFields().size();
    setCellColumns(transactionsFields(), splitsFields() + QStringList{commentField});
    Lines out;
    // A split column read only to know what it holds.
    Lines scratch;
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
        const ZVAbstractAccount* owner = account->account();
        const QString type = typeWord(owner);
        sink << u"!Account\nN" << oneLine(owner ? owner->fullName() : QString()) << u"\nT" << type << u"\n^\n!Type:"
             << type << u"\n";
        for (const std::shared_ptr<ZVExportedTransaction>& record : account->transactions()) {
            readColumnsOf(*record);
            const ZVAbstractTransaction* transaction = record->transaction();
            out.clear();
            appendFields(
                out, transactionLines, [&](qsizetype column, Lines& line, bool& number) { return appendColumnText(column, line, &number); },
                [&](qsizetype column) { return columnMayHaveText(column); }, transferText(commonLinkedAccount(transaction)));
            const qsizetype splits = columnsSplitCount();
            auto splitColumn = [&](qsizetype split, qsizetype column) {
                scratch.clear();
                return appendSplitColumnText(split, column, scratch);
            };
            if (splits >= 2 || (splits == 1 && splitColumn(0, commentColumn) && scratch.size() > 0)) {
                static const QList<ZVAbstractTransactionSplit*> noSplits;
                const QList<ZVAbstractTransactionSplit*>& objects = transaction ? transaction->splits() : noSplits;
                for (qsizetype i = 0; i < splits; ++i) {
                    const QString transfer = transferText(i < objects.size() ? objects[i]->linkedAccount() : nullptr);
                    // Readers start a split at its "S" line: without one, a split
                    // without category would merge into the one before. The start read
                    // to know that is written from there.
                    const bool readsStart = writesStart && !(!transfer.isNull() && startTakesTransfers);
                    const bool hasStart = readsStart && splitColumn(i, startColumn);
                    if (readsStart && !hasStart)
                        out.append(QStringView(u"S\n"));
                    appendFields(
                        out, splitLines,
                        [&](qsizetype column, Lines& line, bool& number) {
                            if (!readsStart || column != startColumn)
                                return appendSplitColumnText(i, column, line, &number);
                            line.append(scratch.view());
                            return hasStart;
                        },
                        // A start without a value was written above: its field is not read again.
                        [&](qsizetype column) { return !readsStart || column != startColumn || hasStart; }, transfer);
                }
            }
            out.append(QStringView(u"^\n"));
            sink << out.view();
        }
    }
    return true;
}
