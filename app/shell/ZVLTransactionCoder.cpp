/*
 * Turns quick-entry records into one keyed archive and back by wrapping each record in a coder, a
 * runtime object that the archiver can handle. Writing wraps the list and archives it; reading
 * registers the class, decodes the archive into coders and copies their records out. Reading is
 * all or nothing: one element of another kind discards the whole list.
 */
#include "shell/ZVLTransactionCoder.h"

#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBClass.h"
#include "platform/QBKeyedUnarchiver.h"

#include <QUuid>

#include <mutex>

const QBClass& ZVLTransactionCoder::staticClass()
{
    // Archived under the record's own name, which stored files and drags rely on.
    static const QBClass descriptor = QBClass::make<ZVLTransactionCoder>(
        QStringLiteral("ZVLTransaction"), &QBRuntimeObject::staticClass(),
        [](QBClassBuilder<ZVLTransactionCoder>& c) { c.creatable(); });
    return descriptor;
}

using namespace QB;

namespace {

// Registration happens at the first read, and call_once keeps two threads that read at the same
// moment from registering twice.
void registerCoder()
{
    static std::once_flag once;
    std::call_once(once, [] { QBKeyedUnarchiver::registerClass(ZVLTransactionCoder::staticClass()); });
}

// A null string writes no key, while an empty but non-null string is written, so the archive keeps
// the two apart.
void encodeIfSet(QBKeyedArchiver& coder, const QString& text, const QString& key)
{
    if (!text.isNull())
        coder.encodeObject(QVariant(text), key);
}

// Accepts a number of any listed type as a double: the integer 48 becomes 48.0. Text such as
// "48.5", a boolean or a missing value gives an invalid QVariant, which encodeWithCoder() in turn
// leaves out.
QVariant numberOrNull(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return {};
    }
}

} // namespace

void ZVLTransactionCoder::encodeWithCoder(QBKeyedArchiver& coder) const
{
    encodeIfSet(coder, record_.ID(), QStringLiteral("ID"));
    if (record_.date().isValid())
        coder.encodeObject(QVariant(record_.date()), QStringLiteral("date"));
    encodeIfSet(coder, record_.name(), QStringLiteral("name"));
    encodeIfSet(coder, record_.comment(), QStringLiteral("comment"));
    encodeIfSet(coder, record_.payee(), QStringLiteral("payee"));
    encodeIfSet(coder, record_.type(), QStringLiteral("type"));
    // NaN means that there is no amount and writes nothing; zero is an amount and is written.
    if (!record_.amount().isNaN())
        coder.encodeObject(QVariant::fromValue(record_.amount()), QStringLiteral("amount"));
    // The currency encodes itself into a nested map. It is written just when it has a code, so the
    // presence of the key tells the reader whether to set one.
    if (!record_.currency().code().isEmpty()) {
        QVariantMap currency;
        record_.currency().encodeWithCoder(currency);
        coder.encodeObject(QVariant(currency), QStringLiteral("currency"));
    }
    encodeIfSet(coder, record_.categoryID(), QStringLiteral("categoryID"));
    // HexArgb keeps the alpha channel: opaque red is written as "#ffff0000", a form that
    // QColor::fromString() reads back.
    if (record_.categoryColor().isValid())
        coder.encodeObject(QVariant(record_.categoryColor().name(QColor::HexArgb)), QStringLiteral("categoryColor"));
    if (record_.latitude().isValid())
        coder.encodeObject(record_.latitude(), QStringLiteral("latitude"));
    if (record_.longitude().isValid())
        coder.encodeObject(record_.longitude(), QStringLiteral("longitude"));
}

void ZVLTransactionCoder::initWithCoder(QBKeyedUnarchiver& coder)
{
    record_.setID(coder.decodeString(QStringLiteral("ID")));
    record_.setDate(coder.decodeDate(QStringLiteral("date")));
    record_.setName(coder.decodeString(QStringLiteral("name")));
    record_.setComment(coder.decodeString(QStringLiteral("comment")));
    record_.setPayee(coder.decodeString(QStringLiteral("payee")));
    record_.setType(coder.decodeString(QStringLiteral("type")));
    record_.setAmount(coder.decodeDecimal(QStringLiteral("amount")));
    // Without the key the record keeps the currency it was constructed with, instead of one built
    // from an empty map.
    if (coder.containsValue(QStringLiteral("currency")))
        record_.setCurrency(QBCurrency::initWithCoder(coder.decodeDictionary(QStringLiteral("currency"))));
    record_.setCategoryID(coder.decodeString(QStringLiteral("categoryID")));
    // Text that is no colour gives an invalid QColor, which the next encoding leaves out.
    if (coder.containsValue(QStringLiteral("categoryColor")))
        record_.setCategoryColor(QColor::fromString(coder.decodeString(QStringLiteral("categoryColor"))));
    record_.setLatitude(numberOrNull(coder.decodeObject(QStringLiteral("latitude"))));
    record_.setLongitude(numberOrNull(coder.decodeObject(QStringLiteral("longitude"))));
}

ZVLTransaction ZVLTransactionCoder::newRecord()
{
    ZVLTransaction record;
    // Hexadecimal digits in upper case with hyphens and no braces, in groups of 8, 4, 4, 4 and 12.
    record.setID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    record.setDate(startOfDay(QBClock::now()));
    return record;
}

QByteArray ZVLTransactionCoder::archivedRecords(const QList<ZVLTransaction>& records, QBError* error)
{
    // The list refers to the coders by pointer, so this vector must live until archivedData() has
    // returned. Each coder has its own allocation, hence growing the vector does not move it.
    std::vector<std::unique_ptr<ZVLTransactionCoder>> coders;
    QVariantList list;
    for (const ZVLTransaction& record : records) {
        coders.push_back(std::make_unique<ZVLTransactionCoder>(record));
        list.append(qbWrap(static_cast<const QBRuntimeObject*>(coders.back().get())));
    }
    return QBKeyedArchiver::archivedData(list, error);
}

std::optional<QList<ZVLTransaction>> ZVLTransactionCoder::recordsFromArchive(const QByteArray& archive, QBError* error)
{
    registerCoder();
    // Owns the decoded objects that the root refers to, and so must outlive the loop that copies
    // the records out.
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    // A local error, since the caller may pass null and a failure must still be noticed.
    QBError failure;
    const QVariant root = QBKeyedUnarchiver::unarchivedObject(archive, {&staticClass()}, &owned, &failure);
    if (!failure.isNull()) {
        QBError::set(error, failure.domain(), failure.code(), failure.message());
        return std::nullopt;
    }
    if (root.typeId() != QMetaType::QVariantList) {
        QBError::set(error, QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                     QStringLiteral("The archive does not hold a list of records"));
        return std::nullopt;
    }
    // An archive of an empty list is valid and gives an empty list, not nullopt.
    QList<ZVLTransaction> records;
    for (const QVariant& element : root.toList()) {
        const auto* coder = dynamic_cast<const ZVLTransactionCoder*>(qbUnwrap(element));
        if (!coder) {
            QBError::set(error, QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                         QStringLiteral("The archive holds an element that is not a record"));
            return std::nullopt;
        }
        records.append(coder->record());
    }
    return records;
}
