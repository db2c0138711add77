#include "legacy/ZV5ValueTransformer.h"

#include "foundation/QBDuration.h"
#include "platform/QBBinaryPropertyListWriter.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedArchiverSupport.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBRuntimeObject.h"

#include <plist/plist.h>

#include <cstdlib>

namespace {

const QString DomainName = QStringLiteral("ZV5StoreErrorDomain");
constexpr qsizetype MaxArchiveBytes = 4 * 1024 * 1024;

QBError archiveError(const QString& message) { return QBError(DomainName, 4, message); }

struct FlatObject {
    QString className;
    QVariantMap values; // scalars and texts
};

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
            item = plist_new_uid(plist_array_get_size(objects) - 1);
        } else {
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
    plist_dict_set_item(body, "$class", plist_new_uid(plist_array_get_size(objects) - 1));

    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root, "$top", top);
    plist_dict_set_item(root, "$objects", objects);
    QByteArray result = QBBinaryPropertyListWriter::data(root);
    plist_free(root);
    return result;
}

QString stringValue(plist_t item)
{
    if (!item || plist_get_node_type(item) != PLIST_STRING)
        return QString();
    char* text = nullptr;
    plist_get_string_val(item, &text);
    const QString result = QString::fromUtf8(text);
    std::free(text);
    return result;
}

plist_t objectAt(plist_t objects, plist_t uid)
{
    if (!uid || plist_get_node_type(uid) != PLIST_UID)
        return nullptr;
    uint64_t index = 0;
    plist_get_uid_val(uid, &index);
    return index < plist_array_get_size(objects) ? plist_array_get_item(objects, uint32_t(index)) : nullptr;
}

// The root object of an archive when it is a flat object (no nested objects).
std::optional<FlatObject> flatObjectOfArchive(const QByteArray& data)
{
    plist_t root = nullptr;
    plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    if (!root)
        return std::nullopt;
    std::optional<FlatObject> result;
    plist_t objects = plist_dict_get_item(root, "$objects");
    plist_t top = plist_dict_get_item(root, "$top");
    if (objects && plist_get_node_type(objects) == PLIST_ARRAY && top && plist_get_node_type(top) == PLIST_DICT) {
        plist_t body = objectAt(objects, plist_dict_get_item(top, "root"));
        if (body && plist_get_node_type(body) == PLIST_DICT) {
            plist_t classDescription = objectAt(objects, plist_dict_get_item(body, "$class"));
            if (classDescription && plist_get_node_type(classDescription) == PLIST_DICT) {
                FlatObject object;
                object.className = stringValue(plist_dict_get_item(classDescription, "$classname"));
                for (const char* key : {"name", "unit", "numberOfUnits", "value"}) {
                    plist_t item = plist_dict_get_item(body, key);
                    if (!item)
                        continue;
                    if (plist_get_node_type(item) == PLIST_UID) {
                        object.values.insert(QString::fromLatin1(key), stringValue(objectAt(objects, item)));
                    } else if (plist_get_node_type(item) == PLIST_UINT) {
                        uint64_t v = 0;
                        plist_get_uint_val(item, &v);
                        object.values.insert(QString::fromLatin1(key), qint64(v));
                    }
                }
                result = object;
            }
        }
    }
    plist_free(root);
    return result;
}

} // namespace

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

QString ZV5ValueTransformer::transactionStatusName(const QString& name)
{
    if (name == QLatin1String("ComputedStatus"))
        return QStringLiteral("PlannedStatus");
    if (name == QLatin1String("ImportedStatus"))
        return QStringLiteral("CreatedStatus");
    return name;
}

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
    QString problem;
    if (data.size() > MaxArchiveBytes || !QBKeyedArchiveFormat::checkBinaryPropertyList(data, 64, 100000, &problem)) {
        if (error)
            *error = archiveError(QStringLiteral("Not an archive. %1").arg(problem));
        return {};
    }
    if (kind == ZV5ArchivedKind::LinkArchive)
        return data;
    if (kind == ZV5ArchivedKind::Values) {
        std::vector<std::unique_ptr<QBRuntimeObject>> owned;
        return QBKeyedUnarchiver::unarchivedObject(data, {}, &owned, error);
    }
    const std::optional<FlatObject> object = flatObjectOfArchive(data);
    if (object && kind == ZV5ArchivedKind::Duration && object->className == QLatin1String("QBDuration"))
        return QVariant::fromValue(QBDuration(std::int32_t(object->values.value(QStringLiteral("unit")).toLongLong()),
                                              object->values.value(QStringLiteral("numberOfUnits")).toLongLong()));
    if (object && constantClassNames(kind).contains(object->className)) {
        ZV5Constant constant{object->className, object->values.value(QStringLiteral("name")).toString(),
                             object->values.value(QStringLiteral("value")).toLongLong()};
        if (constant.className == QLatin1String("ZVTransactionStatus") && transactionStatusName(constant.name) != constant.name) {
            constant.name = transactionStatusName(constant.name);
            constant.value = constant.name == QLatin1String("PlannedStatus") ? 0 : 1;
        }
        return QVariant::fromValue(constant);
    }
    if (error)
        *error = archiveError(object ? QStringLiteral("The archived class %1 is not allowed here.").arg(object->className)
                                     : QStringLiteral("The archive holds no object."));
    return {};
}
