#include "import/readers/ZVCSVImportPlugin.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

#include "foundation/QBCSVRowConverter.h"
#include "foundation/QBCSVStreamReader.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"
#include "import/readers/ZVStatementLimits.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "store/QBStoredClassBuilder.h"

using C = ZVCSVImportPlugin;

namespace {

template <class Getter, class Setter>
void textField(QBStoredClassBuilder<C>& c, const char* name, Getter getter, Setter setter)
{
    c.field({QStringLiteral("CSV_") + QLatin1String(name), QBColumnEncoding::String}, getter, setter)
        .synchronizedAs(QStringLiteral("CSVImportPlugin.") + QLatin1String(name))
        .archivedAs(QLatin1String(name));
}

bool lies(QStringView field, QStringView text)
{
    const std::less_equal<const QChar*> before;
    return before(text.data(), field.data()) && before(field.data(), text.data() + text.size());
}

// The line of a field too long to read, 0 when there is none. A field that
// quotes cut into pieces lives in the reader's buffer, not in the text: its
// line is that of another field of its row, else the end of the row before.
qsizetype lineOfLongField(std::span<const QStringView> fields, QStringView text, const QChar*& lastInText)
{
    // A field's line ends count as one character each, as read ("\r\n" is one).
    const auto tooLong = std::find_if(fields.begin(), fields.end(), [](QStringView field) {
        return field.size() > ZVStatementLimits::MaximumFieldLength
            && field.size() - field.count(u"\r\n") > ZVStatementLimits::MaximumFieldLength;
    });
    if (tooLong == fields.end()) {
        if (!fields.empty() && lies(fields.back(), text))
            lastInText = fields.back().data();
        return 0;
    }
    const auto inText = lies(*tooLong, text)
                            ? tooLong
                            : std::find_if(fields.begin(), fields.end(), [text](QStringView field) { return lies(field, text); });
    const QChar* at = inText != fields.end() ? inText->data() : lastInText;
    return ZVStatementLimits::lineAt(text, at ? at - text.data() : 0);
}

} // namespace

QB_DEFINE_STORED_CLASS(ZVCSVImportPlugin, ZVImportPlugin, [](QBStoredClassBuilder<ZVCSVImportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field(
         {QStringLiteral("CSV_separator"), QBColumnEncoding::Constant},
         [](const C& plugin) -> const QBConstant* { return plugin.separator(); },
         [](C& plugin, const QBConstant* constant) {
             plugin.setSeparator(dynamic_cast<const QBCharacterSeparator*>(constant));
         })
        .alsoSetBy(&C::setSeparator)
        .synchronizedAs(QStringLiteral("CSVImportPlugin.separator"))
        .archivedAs(QStringLiteral("separator"));
    c.field({QStringLiteral("CSV_firstLine"), QBColumnEncoding::Int64}, &C::firstLine, &C::setFirstLine)
        .synchronizedAs(QStringLiteral("CSVImportPlugin.firstLine"))
        .archivedAs(QStringLiteral("firstLine"));
    c.field({QStringLiteral("CSV_hasHeader"), QBColumnEncoding::Bool}, &C::hasHeader, &C::setHasHeader)
        .synchronizedAs(QStringLiteral("CSVImportPlugin.hasHeader"))
        .archivedAs(QStringLiteral("hasHeader"));
    textField(c, "accountNameColumn", &C::accountNameColumn, &C::setAccountNameColumn);
    textField(c, "accountNumberColumn", &C::accountNumberColumn, &C::setAccountNumberColumn);
    textField(c, "splitsCountColumn", &C::splitsCountColumn, &C::setSplitsCountColumn);
    c.creatable();
})

ZVCSVImportPlugin::ZVCSVImportPlugin() : separator_(QBCharacterSeparator::semicolonSeparator()) {}

QStringList ZVCSVImportPlugin::extensions() const
{
    return {QStringLiteral("csv"), QStringLiteral("txt"), QLatin1String("")};
}

QStringList ZVCSVImportPlugin::MIMETypes() const
{
    return {QStringLiteral("text/csv"), QStringLiteral("text/x-csv"), QStringLiteral("text/comma-separated-values"),
            QStringLiteral("application/x-csv"), QStringLiteral("application/x-excel")};
}

QList<const QBCharacterSeparator*> ZVCSVImportPlugin::availableSeparators()
{
    return {QBCharacterSeparator::commaSeparator(), QBCharacterSeparator::semicolonSeparator(),
            QBCharacterSeparator::tabSeparator()};
}

void ZVCSVImportPlugin::setSeparator(const QBCharacterSeparator* separator)
{
    setStoredValue<&C::setSeparator>(separator_, separator ? separator : QBCharacterSeparator::semicolonSeparator());
}

void ZVCSVImportPlugin::setFirstLine(qint64 line)
{
    setStoredValue<&C::setFirstLine>(firstLine_, std::max<qint64>(line, 1));
}

void ZVCSVImportPlugin::setHasHeader(bool hasHeader) { setStoredValue<&C::setHasHeader>(hasHeader_, hasHeader); }
void ZVCSVImportPlugin::setAccountNameColumn(const QString& column)
{
    setStoredValue<&C::setAccountNameColumn>(accountNameColumn_, column);
}
void ZVCSVImportPlugin::setAccountNumberColumn(const QString& column)
{
    setStoredValue<&C::setAccountNumberColumn>(accountNumberColumn_, column);
}
void ZVCSVImportPlugin::setSplitsCountColumn(const QString& column)
{
    setStoredValue<&C::setSplitsCountColumn>(splitsCountColumn_, column);
}

std::optional<QStringList> ZVCSVImportPlugin::possibleTransactionsFieldsForKeyPath(const QString& keyPath) const
{
    Q_UNUSED(keyPath);
    return transactionsFields_;
}

std::optional<QStringList> ZVCSVImportPlugin::possibleSplitsFieldsForKeyPath(const QString& keyPath) const
{
    Q_UNUSED(keyPath);
    return splitsCountColumn_.isEmpty() ? std::nullopt : transactionsFields_;
}

QString ZVCSVImportPlugin::columnValue(const QString& column, const QVariantMap& row, const QStringList& names) const
{
    if (column.isEmpty())
        return {};
    if (hasHeader_)
        return row.value(column).toString();
    bool ok = false;
    const qsizetype number = column.trimmed().toLongLong(&ok);
    if (!ok || number < 1 || number > names.size())
        return {};
    return row.value(names[number - 1]).toString();
}

std::optional<ZVImportedAccountList> ZVCSVImportPlugin::parseData(const QByteArray& data, std::optional<QString>* text,
                                                                 QBError* error)
{
    const QBStringEncoding* used = encoding() ? encoding() : QBStringEncoding::UTF8StringEncoding();
    const std::optional<QString> decoded = QBStringFromData(data, used->value(), error);
    if (text)
        *text = decoded;
    return read(decoded, error);
}

std::optional<ZVImportedAccountList> ZVCSVImportPlugin::parseText(const std::optional<QString>& text)
{
    return read(text, nullptr);
}

std::optional<ZVImportedAccountList> ZVCSVImportPlugin::read(const std::optional<QString>& text, QBError* error)
{
    if (!text)
        return std::nullopt;
    // Streamed from the text as it is: "\r\n" is one line end, and becomes "\n" inside a field.
    const QString& rest = *text;
    qsizetype start = 0;
    for (qint64 dropped = 1; dropped < firstLine_; ++dropped) {
        qsizetype end = start;
        while (end < rest.size() && rest[end] != u'\n' && rest[end] != u'\r')
            ++end;
        if (end >= rest.size())
            return std::nullopt;
        start = end + (rest[end] == u'\r' && end + 1 < rest.size() && rest[end + 1] == u'\n' ? 2 : 1);
    }

    // Rows are streamed: only the imported records are kept.
    QBCSVStreamReader reader(QStringView(rest).sliced(start), separator_->character());
    QBCSVRowConverter converter(hasHeader_, true);
    ZVImportedAccountList accounts;
    // Name and number, empty when absent: the key of an account.
    QHash<std::pair<QString, QString>, std::shared_ptr<ZVImportedAccount>> accountsByKey;
    std::shared_ptr<ZVImportedTransaction> splitOwner;
    qint64 splitsLeft = 0;
    QVariantMap row;
    std::vector<QString> joinedLineEnds;
    std::vector<QStringView> joinedFields;
    qsizetype rowPosition = 0;
    const QChar* lastInText = nullptr;
    while (reader.readRow()) {
        if (const qsizetype line = lineOfLongField(reader.fields(), rest, lastInText)) {
            ZVStatementLimits::refuseLongField("CSV", line, error);
            return std::nullopt;
        }
        // Columns past the record's bound are dropped before they are named:
        // naming a row's columns costs more than linear time in their number.
        std::span<const QStringView> fields = reader.fields();
        const qsizetype dropped = qsizetype(fields.size()) - ZVImportedValues::MaximumFields;
        if (dropped > 0)
            fields = fields.first(size_t(ZVImportedValues::MaximumFields));
        ++rowPosition;
        fields = QBCSVStreamReader::withUnixLineEnds(fields, joinedLineEnds, joinedFields);
        if (!converter.map(fields, &row))
            continue;
        if (dropped > 0)
            ZVImportedValues::logDroppedFields(QStringLiteral("CSV row %1").arg(rowPosition + firstLine_ - 1), dropped);
        ZVImportedValues values;
        for (auto field = row.cbegin(); field != row.cend(); ++field)
            values.insert(field.key(), field.value().toString());
        values.squeeze();
        if (splitsLeft > 0) {
            splitOwner->splits().append(std::move(values));
            --splitsLeft;
            continue;
        }
        const QStringList& names = converter.header();
        const QString name = columnValue(accountNameColumn_, row, names);
        const QString number = columnValue(accountNumberColumn_, row, names);
        std::shared_ptr<ZVImportedAccount>& account = accountsByKey[{name, number}];
        if (!account) {
            account = std::make_shared<ZVImportedAccount>();
            account->setName(name);
            account->setNumber(number);
            accounts.append(account);
        }
        auto transaction = std::make_shared<ZVImportedTransaction>();
        transaction->values() = std::move(values);
        account->addTransaction(transaction);
        if (!splitsCountColumn_.isEmpty()) {
            splitsLeft = std::max<qint64>(columnValue(splitsCountColumn_, row, names).trimmed().toLongLong(), 0);
            splitOwner = transaction;
        }
    }
    transactionsFields_ = converter.hasHeader() ? converter.header() : QStringList();
    return accounts;
}
