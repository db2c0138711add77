/*
 * Converts between variant maps and binary property lists. Writing builds a libplist tree with
 * node() and hands it to the binary writer; reading goes through a bounded reader, after which
 * variant() walks the parsed objects. The two directions share no tree type, so a new kind of
 * value has to be added to both functions.
 */
#include "legacy/ZV5PropertyList.h"

#include "platform/QBBinaryPropertyListReader.h"
#include "platform/QBBinaryPropertyListWriter.h"

#include <QTimeZone>
#include <QDateTime>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr qint64 ReferenceDateOffset = 978307200; // 2001-01-01 in Unix seconds
constexpr qsizetype MaxBytes = 16 * 1024 * 1024;

plist_t node(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Signed and unsigned integers take one path; a negative one passes as its 64-bit pattern,
        // -1 as 2^64 - 1.
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - ReferenceDateOffset * 1000;
        // Rounds down rather than towards zero, so the fraction is never negative: -1500 ms gives
        // -2 seconds and 500000 microseconds, where plain division would give -1 and a negative
        // rest.
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(int32_t(seconds), int32_t((ms - seconds * 1000) * 1000));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        // The array takes ownership of each item, as the dictionary below does, so freeing the
        // root frees the whole tree.
        for (const QVariant& item : value.toList())
            plist_array_append_item(array, node(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), node(it.value()));
        return dict;
    }
    // Null lands here as well and is written as an empty text; its key is not left out.
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

// Recurses once per level of nesting and relies on the depth limit that dictionary() sets before
// reading.
QVariant variant(const QBBinaryPropertyListReader& plist, QBBinaryPropertyListReader::Object object)
{
    using Type = QBBinaryPropertyListReader::Type;
    switch (plist.type(object)) {
    case Type::Boolean: return plist.boolean(object);
    case Type::Integer: return qint64(plist.integer(object));
    case Type::Real: return plist.real(object);
    case Type::String: return plist.string(object);
    case Type::Data: return plist.data(object);
    case Type::Date: return plist.dateTime(object);
    case Type::Array: {
        QVariantList list;
        list.reserve(plist.count(object));
        for (quint32 i = 0; i < plist.count(object); ++i)
            list.append(variant(plist, plist.item(object, i)));
        return list;
    }
    case Type::Dictionary: {
        QVariantMap map;
        for (quint32 i = 0; i < plist.count(object); ++i)
            map.insert(plist.string(plist.key(object, i)), variant(plist, plist.value(object, i)));
        return map;
    }
    // Other kinds become null but keep their entry, so the items of a list do not shift.
    default: return {};
    }
}

} // namespace

QByteArray ZV5PropertyList::binaryData(const QVariantMap& dictionary)
{
    plist_t root = node(dictionary);
    QByteArray result = QBBinaryPropertyListWriter::data(root);
    // The tree belongs to this function and is released once the bytes have been made.
    plist_free(root);
    return result;
}

std::optional<QVariantMap> ZV5PropertyList::dictionary(const QByteArray& data, QBError* error)
{
    auto fail = [&](const QString& problem) -> std::optional<QVariantMap> {
        if (error)
            *error = QBError(QStringLiteral("ZV5StoreErrorDomain"), 3, problem);
        return std::nullopt;
    };
    // The bounds keep the conversion's recursion and copies of shared parts small.
    QBBinaryPropertyListReader plist;
    QBBinaryPropertyListReader::Limits limits;
    limits.maxBytes = MaxBytes;
    limits.maxDepth = 64;
    limits.maxExpandedValues = 100000;
    QString problem;
    if (!plist.read(data, limits, &problem))
        return fail(QStringLiteral("The store's metadata is not a property list. %1").arg(problem));
    // Checked before converting, because toMap() on a list or a text would give an empty map and
    // pass for a successful read.
    if (!plist.isType(plist.root(), QBBinaryPropertyListReader::Type::Dictionary))
        return fail(QStringLiteral("The store's metadata is not a property list."));
    return variant(plist, plist.root()).toMap();
}
