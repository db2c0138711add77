#include "ZVExchangeDictionary.h"

#include "ZVPropertyListCheck.h"

#include <QTimeZone>

#include <plist/plist.h>

#include <cstdlib>
#include <utility>

namespace {

// Seconds between the Unix epoch and the property-list epoch, 2001-01-01 UTC.
constexpr qint64 propertyListEpoch = 978307200;

QString stringOf(plist_t node)
{
    uint64_t length = 0;
    const char* bytes = plist_get_string_ptr(node, &length);
    return QString::fromUtf8(bytes, qsizetype(length));
}

QByteArray dataOf(plist_t node)
{
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(node, &length);
    return QByteArray(bytes, qsizetype(length));
}

QDateTime dateOf(plist_t node)
{
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    const qint64 milliseconds = (propertyListEpoch + seconds) * 1000 + microseconds / 1000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc());
}

plist_t newDate(const QDateTime& date)
{
    const qint64 milliseconds = date.toMSecsSinceEpoch() - propertyListEpoch * 1000;
    const qint64 seconds = milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
    return plist_new_date(int32_t(seconds), int32_t((milliseconds - seconds * 1000) * 1000));
}

QVariant variantOf(plist_t node);

QVariantMap mapOf(plist_t node)
{
    QVariantMap map;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &key, &item);
        if (!key)
            break;
        map.insert(QString::fromUtf8(key), variantOf(item));
        std::free(key);
    }
    std::free(iterator);
    return map;
}

QVariant variantOf(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qint64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING:
        return stringOf(node);
    case PLIST_DATA:
        return dataOf(node);
    case PLIST_DATE:
        return dateOf(node);
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            list.append(variantOf(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT:
        return mapOf(node);
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariantMap{{QStringLiteral("CF$UID"), qint64(value)}};
    }
    default:
        return {};
    }
}

plist_t item(plist_t root, const QString& key)
{
    return plist_dict_get_item(root, key.toUtf8().constData());
}

bool refuse(QString* problem, const QString& why)
{
    if (problem)
        *problem = why;
    return false;
}

} // namespace

ZVExchangeDictionary::ZVExchangeDictionary() : root_(plist_new_dict()) {}

ZVExchangeDictionary::ZVExchangeDictionary(plist_t root) : root_(root) {}

ZVExchangeDictionary::~ZVExchangeDictionary()
{
    if (root_)
        plist_free(root_);
}

ZVExchangeDictionary::ZVExchangeDictionary(ZVExchangeDictionary&& other) noexcept
    : root_(std::exchange(other.root_, nullptr))
{
}

ZVExchangeDictionary& ZVExchangeDictionary::operator=(ZVExchangeDictionary&& other) noexcept
{
    std::swap(root_, other.root_);
    return *this;
}

std::optional<ZVExchangeDictionary> ZVExchangeDictionary::fromXml(const QByteArray& bytes, QString* problem)
{
    if (!ZVPropertyListCheck::isAcceptable(bytes, problem))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root) {
        refuse(problem, QStringLiteral("its property list does not parse"));
        return std::nullopt;
    }
    ZVExchangeDictionary dictionary(root);
    if (plist_get_node_type(root) != PLIST_DICT) {
        refuse(problem, QStringLiteral("its root is not a dictionary"));
        return std::nullopt;
    }
    plist_t raw = item(root, rawUnclassifiedTransactionsKey);
    if (raw && plist_get_node_type(raw) != PLIST_ARRAY) {
        refuse(problem, QStringLiteral("its %1 is not an array").arg(rawUnclassifiedTransactionsKey));
        return std::nullopt;
    }
    return dictionary;
}

QByteArray ZVExchangeDictionary::toXml() const
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root_, &xml, &length);
    QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return bytes;
}

QStringList ZVExchangeDictionary::keys() const
{
    QStringList keys;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(root_, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t ignored = nullptr;
        plist_dict_next_item(root_, iterator, &key, &ignored);
        if (!key)
            break;
        keys.append(QString::fromUtf8(key));
        std::free(key);
    }
    std::free(iterator);
    keys.sort();
    return keys;
}

bool ZVExchangeDictionary::contains(const QString& key) const
{
    return item(root_, key) != nullptr;
}

void ZVExchangeDictionary::remove(const QString& key)
{
    if (contains(key))
        plist_dict_remove_item(root_, key.toUtf8().constData());
}

QVariant ZVExchangeDictionary::value(const QString& key) const
{
    plist_t node = item(root_, key);
    return node ? variantOf(node) : QVariant();
}

std::optional<QByteArray> ZVExchangeDictionary::data(const QString& key) const
{
    plist_t node = item(root_, key);
    if (!node || plist_get_node_type(node) != PLIST_DATA)
        return std::nullopt;
    return dataOf(node);
}

void ZVExchangeDictionary::setData(const QString& key, const QByteArray& bytes)
{
    plist_dict_set_item(root_, key.toUtf8().constData(), plist_new_data(bytes.constData(), uint64_t(bytes.size())));
}

QVariantList ZVExchangeDictionary::rawEntries() const
{
    plist_t raw = item(root_, rawUnclassifiedTransactionsKey);
    return raw ? variantOf(raw).toList() : QVariantList();
}

void ZVExchangeDictionary::appendRawEntry(const ZVRawUnclassifiedTransaction& entry)
{
    Q_ASSERT(ZVPropertyListCheck::isStorableText(entry.name) && ZVPropertyListCheck::isStorableText(entry.amount));
    plist_t raw = item(root_, rawUnclassifiedTransactionsKey);
    if (!raw) {
        raw = plist_new_array();
        plist_dict_set_item(root_, rawUnclassifiedTransactionsKey.toUtf8().constData(), raw);
    }
    plist_t note = plist_new_dict();
    plist_dict_set_item(note, "date", newDate(entry.date));
    plist_dict_set_item(note, "name", plist_new_string(entry.name.toUtf8().constData()));
    plist_dict_set_item(note, "amount", plist_new_string(entry.amount.toUtf8().constData()));
    plist_array_append_item(raw, note);
}
