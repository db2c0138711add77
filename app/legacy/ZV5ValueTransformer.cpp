/*
 * Turns attribute values into keyed archive bytes and back. Writing chooses its route by the
 * value's type: bytes pass through, constants and durations are laid out by hand as a flat
 * archive, and the rest goes to the keyed archiver. Reading first parses the bytes within fixed
 * limits, then lets the attribute's kind decide what may come out. An archive of a class the kind
 * does not admit ends in an error and an invalid QVariant.
 */
#include "legacy/ZV5ValueTransformer.h"

#include "foundation/QBDuration.h"
#include "platform/QBBinaryPropertyListReader.h"
#include "platform/QBBinaryPropertyListWriter.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedArchiverSupport.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBRuntimeObject.h"

#include <plist/plist.h>

#include <cstdlib>

namespace {

const QString DomainName = QStringLiteral("ZV5StoreErrorDomain");
// 4,194,304 bytes, applied on reading.
constexpr qsizetype MaxArchiveBytes = 4 * 1024 * 1024;

QBError archiveError(const QString& message) { return QBError(DomainName, 4, message); }

struct FlatObject {
    QString className;
    QVariantMap values; // scalars and texts
};

// Lays the archive out by hand, so the class name is the given text and not that of a live type. A
// constant named "PlannedStatus" with value 0 gives the $objects "$null", body, "PlannedStatus",
// class description. In the body, "name" is then UID 2, "value" the plain integer 0 and "$class"
// UID 3.
QByteArray archiveOfFlatObject(const FlatObject& object)
{
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t body = plist_new_dict();
    plist_array_append_item(objects, body); // UID 1
    for (auto it = object.values.begin(); it != object.values.end(); ++it) {
        const QVariant& v = it.value();
        plist_t item = nullptr;
        if (v.typeId() == QMetaType::QString) {
            plist_array_append_item(objects, plist_new_string(v.toString().toUtf8().constData()));
            // The text was just appended, so its index is the size minus one. Taking the size
            // before the append would point one entry too low.
            item = plist_new_uid(plist_array_get_size(objects) - 1);
        } else {
            // Numbers sit in the body itself and take no entry in $objects.
            item = plist_new_uint(uint64_t(v.toLongLong()));
        }
        plist_dict_set_item(body, it.key().toUtf8().constData(), item);
    }
    plist_t classDescription = plist_new_dict();
    plist_dict_set_item(classDescription, "$classname", plist_new_string(object.className.toUtf8().constData()));
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string(object.className.toUtf8().constData()));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(classDescription, "$classes", classes);
    plist_array_append_item(objects, classDescription);
    // The body is already in the array but is still filled through its pointer, since the
    // description's index is known only after the texts.
    plist_dict_set_item(body, "$class", plist_new_uid(plist_array_get_size(objects) - 1));

    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    // The body is always entry 1, as it is appended right after "$null".
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root, "$top", top);
    plist_dict_set_item(root, "$objects", objects);
    QByteArray result = QBBinaryPropertyListWriter::data(root);
    // The containers own what was put into them, so freeing the root frees the whole tree, and no
    // item may be freed separately.
    plist_free(root);
    return result;
}

using Reader = QBBinaryPropertyListReader;

// The object a UID names in $objects.
std::optional<Reader::Object> objectAt(const Reader& plist, Reader::Object objects, std::optional<Reader::Object> uid)
{
    // A missing item or one that is not a UID gives no object, so callers can pass a lookup's
    // result straight on.
    if (!uid || !plist.isType(*uid, Reader::Type::UID))
        return std::nullopt;
    const quint64 index = plist.uid(*uid);
    // The index is compared at 64 bits before it is narrowed, so a huge UID cannot wrap round to a
    // valid entry.
    return index < plist.count(objects) ? std::optional(plist.item(objects, quint32(index))) : std::nullopt;
}

bool isDictionary(const Reader& plist, std::optional<Reader::Object> object)
{
    return object && plist.isType(*object, Reader::Type::Dictionary);
}

// The root object of an archive when it is a flat object (no nested objects).
std::optional<FlatObject> flatObjectOfArchive(const Reader& plist)
{
    // Follows $top, "root" and the body's "$class" in turn. A link that is absent or leads to
    // something other than a dictionary means there is no object.
    const Reader::Object root = plist.root();
    const std::optional<Reader::Object> objects = plist.value(root, "$objects");
    const std::optional<Reader::Object> top = plist.value(root, "$top");
    if (!objects || !plist.isType(*objects, Reader::Type::Array) || !isDictionary(plist, top))
        return std::nullopt;
    const std::optional<Reader::Object> body = objectAt(plist, *objects, plist.value(*top, "root"));
    if (!isDictionary(plist, body))
        return std::nullopt;
    const std::optional<Reader::Object> classDescription = objectAt(plist, *objects, plist.value(*body, "$class"));
    if (!isDictionary(plist, classDescription))
        return std::nullopt;
    FlatObject object;
    // Without a "$classname" the name stays empty, which no kind admits.
    if (const auto name = plist.value(*classDescription, "$classname"))
        object.className = plist.string(*name);
    // Constants use "name" and "value", durations "unit" and "numberOfUnits". Other keys are
    // ignored, and an absent one is left out of the map, so it later reads as 0 or an empty text.
    for (const char* key : {"name", "unit", "numberOfUnits", "value"}) {
        const std::optional<Reader::Object> item = plist.value(*body, key);
        if (!item)
            continue;
        if (plist.isType(*item, Reader::Type::UID)) {
            const std::optional<Reader::Object> text = objectAt(plist, *objects, item);
            // A UID past the end of $objects gives an empty text and does not reject the archive.
            object.values.insert(QString::fromLatin1(key), text ? plist.string(*text) : QString());
        } else if (plist.isType(*item, Reader::Type::Integer)) {
            object.values.insert(QString::fromLatin1(key), qint64(plist.integer(*item)));
        }
    }
    return object;
}

} // namespace

// Kinds without constants get an empty list, so the reading side's class check fails for them.
QStringList ZV5ValueTransformer::constantClassNames(ZV5ArchivedKind kind)
{
    switch (kind) {
    case ZV5ArchivedKind::TransactionStatus: return {QStringLiteral("ZVTransactionStatus")};
    case ZV5ArchivedKind::InvestmentTransactionType: return {QStringLiteral("ZVInvestmentTransactionType")};
    case ZV5ArchivedKind::ReportType: return {QStringLiteral("ZVReportType")};
    case ZV5ArchivedKind::AccountType: return {QStringLiteral("ZVAccountType")};
    case ZV5ArchivedKind::StatusOrInvestmentType:
        return {QStringLiteral("ZVTransactionStatus"), QStringLiteral("ZVInvestmentTransactionType")};
    case ZV5ArchivedKind::StringEncoding: return {QStringLiteral("QBStringEncoding")};
    case ZV5ArchivedKind::CharacterSeparator: return {QStringLiteral("QBCharacterSeparator")};
    default: return {};
    }
}

// Other names come back unchanged, so comparing the result with the argument tells whether the
// name was a legacy one.
QString ZV5ValueTransformer::transactionStatusName(const QString& name)
{
    if (name == QLatin1String("ComputedStatus"))
        return QStringLiteral("PlannedStatus");
    if (name == QLatin1String("ImportedStatus"))
        return QStringLiteral("CreatedStatus");
    return name;
}

// Only the keyed archiver is handed the error; the other routes leave it untouched.
QByteArray ZV5ValueTransformer::transformedValue(const QVariant& value, QBError* error)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray(); // an archive kept as it was stored
    if (value.canConvert<ZV5Constant>() && value.typeId() == qMetaTypeId<ZV5Constant>()) {
        const auto constant = value.value<ZV5Constant>();
        return archiveOfFlatObject({constant.className, {{QStringLiteral("name"), constant.name},
                                                         {QStringLiteral("value"), constant.value}}});
    }
    if (value.typeId() == qMetaTypeId<QBDuration>()) {
        const auto duration = value.value<QBDuration>();
        return archiveOfFlatObject({QStringLiteral("QBDuration"), {{QStringLiteral("unit"), qint64(duration.unit())},
                                                                   {QStringLiteral("numberOfUnits"), duration.numberOfUnits()}}});
    }
    return QBKeyedArchiver::archivedData(value, error);
}

QVariant ZV5ValueTransformer::reverseTransformedValue(const QByteArray& data, ZV5ArchivedKind kind, QBError* error)
{
    Reader plist;
    Reader::Limits limits;
    limits.maxBytes = MaxArchiveBytes;
    limits.maxDepth = 64;
    limits.maxExpandedValues = 100000;
    QString problem;
    // Every kind passes this parse, even those whose bytes are then returned as they are or
    // decoded by the unarchiver.
    if (!plist.read(data, limits, &problem)) {
        if (error)
            *error = archiveError(QStringLiteral("Not an archive. %1").arg(problem));
        return {};
    }
    // Handed back undecoded, matching the writing side, which stores bytes without wrapping them
    // again.
    if (kind == ZV5ArchivedKind::LinkArchive)
        return data;
    if (kind == ZV5ArchivedKind::Values) {
        std::vector<std::unique_ptr<QBRuntimeObject>> owned;
        return QBKeyedUnarchiver::unarchivedObject(data, {}, &owned, error);
    }
    const std::optional<FlatObject> object = flatObjectOfArchive(plist);
    // A duration kind holding another class falls through to the error below, because its list of
    // constant names is empty.
    if (object && kind == ZV5ArchivedKind::Duration && object->className == QLatin1String("QBDuration"))
        return QVariant::fromValue(QBDuration(std::int32_t(object->values.value(QStringLiteral("unit")).toLongLong()),
                                              object->values.value(QStringLiteral("numberOfUnits")).toLongLong()));
    if (object && constantClassNames(kind).contains(object->className)) {
        ZV5Constant constant{object->className, object->values.value(QStringLiteral("name")).toString(),
                             object->values.value(QStringLiteral("value")).toLongLong()};
        // The number is replaced along with a legacy name: "ImportedStatus" becomes
        // "CreatedStatus" with 1, "ComputedStatus" becomes "PlannedStatus" with 0, whatever number
        // was archived. A current name keeps its archived number.
        if (constant.className == QLatin1String("ZVTransactionStatus") && transactionStatusName(constant.name) != constant.name) {
            constant.name = transactionStatusName(constant.name);
            constant.value = constant.name == QLatin1String("PlannedStatus") ? 0 : 1;
        }
        return QVariant::fromValue(constant);
    }
    // Tells a readable object of the wrong class from an archive without a usable one. A
    // "ZVReportType" read for an account type attribute gets the first message.
    if (error)
        *error = archiveError(object ? QStringLiteral("The archived class %1 is not allowed here.").arg(object->className)
                                     : QStringLiteral("The archive holds no object."));
    return {};
}
