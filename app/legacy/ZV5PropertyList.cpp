#include "legacy/ZV5PropertyList.h"

#include "platform/QBBinaryPropertyListWriter.h"
#include "platform/QBKeyedArchiverSupport.h"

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
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - ReferenceDateOffset * 1000;
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(int32_t(seconds), int32_t((ms - seconds * 1000) * 1000));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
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
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

QVariant variant(plist_t item)
{
    switch (plist_get_node_type(item)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(item, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(item, &v);
        return qint64(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(item, &v);
        return v;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(item, &text);
        const QString result = QString::fromUtf8(text);
        std::free(text);
        return result;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(item, &length);
        return QByteArray(bytes, qsizetype(length));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micro = 0;
        plist_get_date_val(item, &seconds, &micro);
        return QDateTime::fromMSecsSinceEpoch((qint64(seconds) + ReferenceDateOffset) * 1000 + micro / 1000, Qt::UTC);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        for (uint32_t i = 0; i < plist_array_get_size(item); ++i)
            list.append(variant(plist_array_get_item(item, i)));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(item, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(item, it, &key, &value);
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), variant(value));
            std::free(key);
        }
        std::free(it);
        return map;
    }
    default:
        return {};
    }
}

} // namespace

QByteArray ZV5PropertyList::binaryData(const QVariantMap& dictionary)
{
    plist_t root = node(dictionary);
    QByteArray result = QBBinaryPropertyListWriter::data(root);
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
    QString problem;
    if (data.size() > MaxBytes || !QBKeyedArchiveFormat::checkBinaryPropertyList(data, 64, 100000, &problem))
        return fail(QStringLiteral("The store's metadata is not a property list. %1").arg(problem));
    plist_t root = nullptr;
    plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        if (root)
            plist_free(root);
        return fail(QStringLiteral("The store's metadata is not a property list."));
    }
    const QVariantMap result = variant(root).toMap();
    plist_free(root);
    return result;
}
