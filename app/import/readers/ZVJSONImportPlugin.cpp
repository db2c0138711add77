/*
 * Turns a JSON statement into accounts, transactions and splits by following stored key paths
 * through the parsed value tree. parseData brings the bytes to UTF-8, refuses overlong strings,
 * parses, and hands each transaction list to accountOf, which flattens transactions and splits
 * into named text fields with collectFields. The path helpers return pointers into the parsed
 * tree, not copies, so the tree has to stay alive and unchanged until the walk is over. The field
 * names met on the way are kept for the possible...Fields methods.
 */
#include "import/readers/ZVJSONImportPlugin.h"

#include <QSet>

#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"
#include "import/readers/ZVStatementLimits.h"
#include "import/readers/ZVXMLImportPlugin.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "platform/QBDecimal.h"
#include "platform/QBVariantNumber.h"
#include "store/QBStoredClassBuilder.h"
#include "sync/http/QBJSONSerialization.h"

using J = ZVJSONImportPlugin;

namespace {

// One name yields three: "splitsPath" is the column JSON_splitsPath, the synchronized name
// XMLImportPlugin.splitsPath and the archive key splitsPath. Changing the argument changes all
// three, and data written under the old names would no longer match.
template <class Getter, class Setter>
void pathField(QBStoredClassBuilder<J>& c, const char* name, Getter getter, Setter setter)
{
    c.field({QStringLiteral("JSON_") + QLatin1String(name), QBColumnEncoding::String}, getter, setter)
        .synchronizedAs(QStringLiteral("XMLImportPlugin.") + QLatin1String(name))
        .archivedAs(QLatin1String(name));
}

// The exact type is compared, not convertibility, because callers go on to cast constData() to
// QVariantMap without another check.
bool isObject(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<QVariantMap>();
}

bool isList(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<QVariantList>();
}

// UTF-16 told by its byte order mark, or by the zero bytes of ASCII text
// (JSON starts with an ASCII character), becomes UTF-8 for the reader.
std::optional<QByteArray> UTF8Bytes(const QByteArray& data)
{
    // Past the end this gives 0x100, which equals no byte, so the equality tests fail on short
    // data by themselves. The "!= 0" tests would pass on it, hence their explicit size checks.
    const auto byte = [&data](qsizetype i) { return i < data.size() ? uchar(data[i]) : 0x100; };
    const char* charset = nullptr;
    if (byte(0) == 0xFE && byte(1) == 0xFF)
        charset = "UTF-16BE";
    else if (byte(0) == 0xFF && byte(1) == 0xFE)
        charset = "UTF-16LE";
    else if (data.size() >= 2 && byte(0) == 0 && byte(1) != 0)
        charset = "UTF-16BE";
    else if (data.size() >= 2 && byte(0) != 0 && byte(1) == 0)
        charset = "UTF-16LE";
    if (!charset)
        return byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF ? data.mid(3) : data;
    std::optional<QString> text = QBStringFromDataInCharset(data, QLatin1String(charset));
    if (!text)
        return std::nullopt;
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    return text->toUtf8();
}

// Every key of an object, nested objects under "key/"; the excluded values
// (a transaction's splits) are left out.
void collectFields(const QVariant& value, const QList<const QVariant*>& excluded, const QString& prefix,
                   ZVImportedValues& fields)
{
    if (!isObject(value))
        return;
    const QVariantMap& object = *static_cast<const QVariantMap*>(value.constData());
    for (auto it = object.cbegin(); it != object.cend(); ++it) {
        // Matched by address, not content: an equal list under another key stays a field. This
        // works because the map is read in place, so it.value() is the very element resolvedPath
        // pointed to.
        if (excluded.contains(&it.value()))
            continue;
        if (isObject(it.value()))
            collectFields(it.value(), excluded, prefix + it.key() + u'/', fields);
        else
            fields.insert(prefix + it.key(), ZVJSONImportPlugin::textForm(it.value()));
    }
}

// Takes one key per call: "payee/name" looks up "payee", goes on with "name", then with an empty
// path, which ends the walk at the value reached. A trailing slash therefore changes nothing. A
// list met halfway gives nothing, as there is no indexing.
const QVariant* resolvedIn(const QVariant& value, QStringView path)
{
    if (path.isEmpty() || path == u".")
        return &value;
    if (!isObject(value))
        return nullptr;
    const qsizetype slash = path.indexOf(u'/');
    const QStringView key = slash < 0 ? path : path.first(slash);
    const QVariantMap& object = *static_cast<const QVariantMap*>(value.constData());
    const auto found = object.constFind(key.toString());
    if (found == object.cend())
        return nullptr;
    return resolvedIn(*found, slash < 0 ? QStringView() : path.sliced(slash + 1));
}

const QVariant* resolvedPath(const QVariant& value, const QString& path)
{
    // A null path means none is set and finds nothing; an empty one that is not null means the
    // value itself, so the two must not be mixed up.
    return path.isNull() ? nullptr : resolvedIn(value, path);
}

// The caller must have checked with isList that list holds a QVariantList. The name sets are only
// added to, so over several calls they hold the union for the whole statement.
std::shared_ptr<ZVImportedAccount> accountOf(const QVariant& list, const QString& splitsPath,
                                             QSet<QString>& transactionNames, QSet<QString>& splitNames,
                                             qsizetype accountPosition)
{
    auto account = std::make_shared<ZVImportedAccount>();
    qsizetype position = 0;
    for (const QVariant& element : *static_cast<const QVariantList*>(list.constData())) {
        auto transaction = std::make_shared<ZVImportedTransaction>();
        ++position;
        const auto record = [position, accountPosition] {
            return QStringLiteral("JSON transaction %1 of account %2").arg(position).arg(accountPosition);
        };
        QList<const QVariant*> excluded;
        const QVariant* splits = resolvedPath(element, splitsPath);
        // A value at the splits path that is no list is not excluded, so an object there turns
        // into ordinary transaction fields such as "splits/amount".
        if (splits && isList(*splits)) {
            excluded.append(splits);
            qsizetype splitPosition = 0;
            for (const QVariant& split : *static_cast<const QVariantList*>(splits->constData())) {
                ZVImportedValues fields;
                collectFields(split, {}, {}, fields);
                ++splitPosition;
                if (fields.droppedFields() > 0)
                    fields.logDroppedFields(QStringLiteral("JSON split %1 of ").arg(splitPosition) + record());
                for (auto it = fields.cbegin(); it != fields.cend(); ++it)
                    splitNames.insert(it.key());
                transaction->splits().append(fields);
                excluded.append(&split);
            }
        }
        // Runs after the splits loop, because excluded has to hold the splits list before the
        // transaction is flattened; otherwise the list would also appear as a JSON text field.
        collectFields(element, excluded, {}, transaction->values());
        if (transaction->values().droppedFields() > 0)
            transaction->values().logDroppedFields(record());
        for (auto it = transaction->values().cbegin(); it != transaction->values().cend(); ++it)
            transactionNames.insert(it.key());
        account->addTransaction(transaction);
    }
    return account;
}

} // namespace

QB_DEFINE_STORED_CLASS(ZVJSONImportPlugin, ZVImportPlugin, [](QBStoredClassBuilder<ZVJSONImportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    pathField(c, "accountsPath", &J::accountsPath, &J::setAccountsPath);
    pathField(c, "accountNamePath", &J::accountNamePath, &J::setAccountNamePath);
    pathField(c, "accountNumberPath", &J::accountNumberPath, &J::setAccountNumberPath);
    pathField(c, "transactionsPath", &J::transactionsPath, &J::setTransactionsPath);
    pathField(c, "splitsPath", &J::splitsPath, &J::setSplitsPath);
    c.creatable();
})

void ZVJSONImportPlugin::setAccountsPath(const QString& path) { setStoredValue<&J::setAccountsPath>(accountsPath_, path); }
void ZVJSONImportPlugin::setAccountNamePath(const QString& path)
{
    setStoredValue<&J::setAccountNamePath>(accountNamePath_, path);
}
void ZVJSONImportPlugin::setAccountNumberPath(const QString& path)
{
    setStoredValue<&J::setAccountNumberPath>(accountNumberPath_, path);
}
void ZVJSONImportPlugin::setTransactionsPath(const QString& path)
{
    setStoredValue<&J::setTransactionsPath>(transactionsPath_, path);
}
void ZVJSONImportPlugin::setSplitsPath(const QString& path) { setStoredValue<&J::setSplitsPath>(splitsPath_, path); }

// The choice affects only the text copy that parseData hands back; the JSON itself is decoded by
// what its bytes show.
QList<const QBStringEncoding*> ZVJSONImportPlugin::availableEncodings() const
{
    return {QBStringEncoding::UTF8StringEncoding(), QBStringEncoding::UTF16BigEndianStringEncoding(),
            QBStringEncoding::UTF16LittleEndianStringEncoding()};
}

// The key path makes no difference: unless set by hand, the answer is the sorted names from the
// last parse that got as far as walking the tree, over all its accounts, or nothing before that.
std::optional<QStringList> ZVJSONImportPlugin::possibleTransactionsFieldsForKeyPath(const QString& keyPath) const
{
    Q_UNUSED(keyPath);
    return transactionsFields_;
}

std::optional<QStringList> ZVJSONImportPlugin::possibleSplitsFieldsForKeyPath(const QString& keyPath) const
{
    Q_UNUSED(keyPath);
    return splitsFields_;
}

std::optional<QVariant> ZVJSONImportPlugin::resolve(const QVariant& value, const QString& path)
{
    const QVariant* found = resolvedPath(value, path);
    return found ? std::optional<QVariant>(*found) : std::nullopt;
}

QString ZVJSONImportPlugin::textForm(const QVariant& value)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QString>())
        return value.toString();
    if (type == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (!value.isValid() || value.isNull() || type == QMetaType::fromType<std::nullptr_t>())
        return QLatin1String("");
    if (isList(value) || isObject(value))
        return QBJSONSerialization::JSONRepresentationFromObject(value).value_or(QString());
    if (type == QMetaType::fromType<QBDecimal>())
        return value.value<QBDecimal>().toString();
    // Both 64-bit integer types have their own branch, since a double would round beyond 2^53:
    // 9007199254740993 would become 9007199254740992.
    if (type == QMetaType::fromType<qint64>())
        return QString::number(value.toLongLong());
    if (type == QMetaType::fromType<quint64>())
        return QString::number(value.toULongLong());
    if (type == QMetaType::fromType<double>())
        return QBDecimal::decimalNumberWithDouble(value.toDouble(), 17).toString();
    return value.toString();
}

// No result means undecodable bytes, an overlong string, no JSON object or list at the top, or no
// transaction list at the paths. An empty transaction list still counts as an account.
std::optional<ZVImportedAccountList> ZVJSONImportPlugin::parseData(const QByteArray& data, std::optional<QString>* text,
                                                                  QBError* error)
{
    // A log copy that does not decode is no failure of the parse.
    if (text) {
        const QBStringEncoding* used = encoding() ? encoding() : QBStringEncoding::UTF8StringEncoding();
        *text = QBStringFromData(data, used->value());
    }
    const std::optional<QByteArray> bytes = UTF8Bytes(data);
    if (const qsizetype line = bytes ? ZVStatementLimits::lineOfLongString(*bytes) : 0) {
        ZVStatementLimits::refuseLongField("JSON", line, error);
        return std::nullopt;
    }
    const std::optional<QVariant> top = bytes ? QBJSONSerialization::JSONObjectWithData(*bytes) : std::nullopt;
    if (!top || !(isObject(*top) || isList(*top)))
        return std::nullopt;
    std::optional<ZVImportedAccountList> accounts;
    QSet<QString> transactionNames;
    QSet<QString> splitNames;
    if (!accountsPath_.isNull()) {
        const QVariant* list = resolvedPath(*top, accountsPath_);
        if (list && isList(*list)) {
            for (const QVariant& element : *static_cast<const QVariantList*>(list->constData())) {
                const QVariant* transactions = resolvedPath(element, transactionsPath_);
                if (!transactions || !isList(*transactions))
                    continue;
                // Numbers the accounts that are kept, not the list elements: if the second of
                // three has no transaction list, the third is logged as account 2.
                auto account = accountOf(*transactions, splitsPath_, transactionNames, splitNames,
                                         (accounts ? accounts->size() : 0) + 1);
                if (const QVariant* name = resolvedPath(element, accountNamePath_))
                    account->setName(textForm(*name));
                if (const QVariant* number = resolvedPath(element, accountNumberPath_))
                    account->setNumber(textForm(*number));
                if (!accounts)
                    accounts.emplace();
                accounts->append(account);
            }
        }
    } else if (const QVariant* transactions = resolvedPath(*top, transactionsPath_)) {
        if (isList(*transactions)) {
            accounts.emplace();
            accounts->append(accountOf(*transactions, splitsPath_, transactionNames, splitNames, 1));
        }
    }
    // Reached even when no account was found, so the lists of an earlier parse are replaced by
    // empty ones; the early returns above leave them as they were.
    transactionsFields_ = ZVXMLImportPlugin::sortedFieldNames(transactionNames);
    splitsFields_ = ZVXMLImportPlugin::sortedFieldNames(splitNames);
    return accounts;
}
