/*
 * Converts between the exchange file's XML and an editable libplist tree, with Qt values at the
 * edges. On the way in, the bytes are checked, dates are swapped for marker strings, and libplist
 * parses the result; on the way out, toXml() turns the markers back into date elements. The tree
 * and the marker table depend on each other, so they are moved and swapped together. The object
 * owns the root and frees it on destruction, while nodes looked up in the tree are borrowed.
 */
#include "ZVExchangeDictionary.h"

#include "ZVPropertyListCheck.h"

#include <QStringView>
#include <QTimeZone>
#include <QUuid>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <cstdlib>
#include <utility>

namespace {

using Dates = ZVExchangeDictionary::Dates;

// Copies by the reported length; the pointer belongs to the node and is not freed here.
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

// The date of a checked <date> text ("YYYY-MM-DDTHH:MM:SSZ"), in UTC.
QDateTime dateOfText(const QString& text)
{
    return QDateTime::fromString(text.trimmed(), Qt::ISODate).toUTC();
}

// The text, with each <date> element replaced by a <string> holding a new marker.
// The reader's offset may run a character ahead (after text it has seen the next
// "<"), so each element's bounds are found from its own brackets.
QString withMarkedDates(const QString& xml, Dates& dates)
{
    QString result;
    QXmlStreamReader reader(xml);
    // copied is the end of the input already taken into result; dateStart is where the open date
    // element begins, or -1 outside one. For a 20-character date whose opening tag starts at 10,
    // the text occupies 16 to 35 and the closing tag 36 to 42, so end is 43: the input before 10
    // is copied, the marker string follows, and copying resumes at 43.
    qsizetype copied = 0;
    qsizetype dateStart = -1;
    QString text;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("date")) {
            dateStart = xml.lastIndexOf(u'<', reader.characterOffset() - 1);
            text.clear();
        } else if (token == QXmlStreamReader::Characters && dateStart >= 0) {
            text += reader.text();
        } else if (token == QXmlStreamReader::EndElement && dateStart >= 0) {
            const qsizetype end = xml.indexOf(u'>', xml.lastIndexOf(QLatin1String("</"), reader.characterOffset() - 1)) + 1;
            // The table's size before the insertion is the number, so markers end in 0, 1, 2 and
            // so on; markDate() continues the same count.
            const QString marker = dates.prefix + QString::number(dates.texts.size());
            dates.texts.insert(marker, text.trimmed());
            result += QStringView(xml).mid(copied, dateStart - copied);
            result += QStringLiteral("<string>") + marker + QStringLiteral("</string>");
            copied = end;
            dateStart = -1;
        }
    }
    result += QStringView(xml).mid(copied);
    return result;
}

// The random id keeps text in the file from being taken for a marker; the final n parts its hex
// digits from the count.
Dates newDates()
{
    // Letters and digits only: written by libplist exactly as it stands.
    return {QStringLiteral("zvdate") + QUuid::createUuid().toString(QUuid::Id128) + u'n', {}};
}

QVariant variantOf(plist_t node, const Dates& dates);

QVariantMap mapOf(plist_t node, const Dates& dates)
{
    QVariantMap map;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        // libplist allocates the key for the caller, who must free it, while the item stays part
        // of the tree. A null key marks the end.
        plist_dict_next_item(node, iterator, &key, &item);
        if (!key)
            break;
        map.insert(QString::fromUtf8(key), variantOf(item, dates));
        std::free(key);
    }
    std::free(iterator);
    return map;
}

QVariant variantOf(plist_t node, const Dates& dates)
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
    case PLIST_STRING: {
        const QString text = stringOf(node);
        // The prefix alone is not proof: text that starts with it but is missing from the table is
        // returned as an ordinary string.
        if (text.startsWith(dates.prefix)) {
            if (auto date = dates.texts.constFind(text); date != dates.texts.cend())
                return dateOfText(*date);
        }
        return text;
    }
    case PLIST_DATA:
        return dataOf(node);
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            list.append(variantOf(plist_array_get_item(node, i), dates));
        return list;
    }
    case PLIST_DICT:
        return mapOf(node, dates);
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        // A UID becomes a map with one entry, so it stays distinct from a plain integer; UID 5
        // gives CF$UID mapped to 5.
        return QVariantMap{{QStringLiteral("CF$UID"), qint64(value)}};
    }
    default:
        return {};
    }
}

// Null when the key is missing; otherwise a node still owned by root, which must not be freed and
// is invalid once its key is removed or replaced.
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

ZVExchangeDictionary::ZVExchangeDictionary() : root_(plist_new_dict()), dates_(newDates()) {}

ZVExchangeDictionary::ZVExchangeDictionary(plist_t root, Dates dates) : root_(root), dates_(std::move(dates)) {}

ZVExchangeDictionary::~ZVExchangeDictionary()
{
    if (root_)
        plist_free(root_);
}

// The source is left with a null root, so its destructor frees nothing and the tree keeps a single
// owner.
ZVExchangeDictionary::ZVExchangeDictionary(ZVExchangeDictionary&& other) noexcept
    : root_(std::exchange(other.root_, nullptr))
    , dates_(std::move(other.dates_))
{
}

ZVExchangeDictionary& ZVExchangeDictionary::operator=(ZVExchangeDictionary&& other) noexcept
{
    // Swapping hands the old tree to other, whose destructor frees it.
    std::swap(root_, other.root_);
    std::swap(dates_, other.dates_);
    return *this;
}

std::optional<ZVExchangeDictionary> ZVExchangeDictionary::fromXml(const QByteArray& bytes, QString* problem)
{
    if (!ZVPropertyListCheck::isAcceptable(bytes, problem))
        return std::nullopt;
    // The check passed: the bytes are well-formed UTF-8 XML of the property-list grammar.
    Dates dates = newDates();
    const QByteArray marked = withMarkedDates(QString::fromUtf8(bytes), dates).toUtf8();
    plist_t root = nullptr;
    plist_from_xml(marked.constData(), uint32_t(marked.size()), &root);
    if (!root) {
        refuse(problem, QStringLiteral("its property list does not parse"));
        return std::nullopt;
    }
    // From here the object owns root, so the refusals below free the tree simply by returning.
    ZVExchangeDictionary dictionary(root, std::move(dates));
    if (plist_get_node_type(root) != PLIST_DICT) {
        refuse(problem, QStringLiteral("its root is not a dictionary"));
        return std::nullopt;
    }
    // A missing raw key is accepted: rawEntries() then gives an empty list and appendRawEntry()
    // creates the array. The type test lets both treat a node found in a parsed file as an array.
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
    if (dates_.texts.isEmpty())
        return bytes;
    // Each marker back into the date it stands for.
    const QByteArray open = "<string>" + dates_.prefix.toLatin1();
    for (qsizetype at = bytes.indexOf(open); at >= 0; at = bytes.indexOf(open, at)) {
        const qsizetype end = bytes.indexOf("</string>", at);
        if (end < 0)
            break;
        // 8 is the length of the opening string tag, and the 9 below that of the closing one. With
        // at = 100 and a 40-character marker, end is 148, the marker is read from 108 to 147, and
        // bytes 100 to 156 are replaced.
        const QString marker = QString::fromLatin1(bytes.mid(at + 8, end - at - 8));
        const auto date = dates_.texts.constFind(marker);
        if (date == dates_.texts.cend()) {
            // An unknown marker is ordinary text and stays; moving on to its closing tag keeps the
            // search from finding it again.
            at = end;
            continue;
        }
        const QByteArray element = "<date>" + date->toLatin1() + "</date>";
        bytes.replace(at, end + 9 - at, element);
        at += element.size();
    }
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
    return node ? variantOf(node, dates_) : QVariant();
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
    return raw ? variantOf(raw, dates_).toList() : QVariantList();
}

void ZVExchangeDictionary::appendRawEntry(const ZVRawUnclassifiedTransaction& entry)
{
    // A release build drops this assertion, so callers must test the texts first, as
    // ZVExchangeFile::appendRawEntry() does.
    Q_ASSERT(ZVPropertyListCheck::isStorableText(entry.name) && ZVPropertyListCheck::isStorableText(entry.amount));
    plist_t raw = item(root_, rawUnclassifiedTransactionsKey);
    if (!raw) {
        raw = plist_new_array();
        plist_dict_set_item(root_, rawUnclassifiedTransactionsKey.toUtf8().constData(), raw);
    }
    plist_t note = plist_new_dict();
    // Stored as a marker, like a date read from a file, so toXml() writes a date element and
    // variantOf() gives a QDateTime. Qt::ISODate keeps whole seconds and drops the milliseconds.
    const QString marker = markDate(entry.date.toUTC().toString(Qt::ISODate));
    plist_dict_set_item(note, "date", plist_new_string(marker.toLatin1().constData()));
    plist_dict_set_item(note, "name", plist_new_string(entry.name.toUtf8().constData()));
    plist_dict_set_item(note, "amount", plist_new_string(entry.amount.toUtf8().constData()));
    plist_array_append_item(raw, note);
}

QString ZVExchangeDictionary::markDate(const QString& text)
{
    // The count works as a unique number because entries are not taken out of the table, not even
    // by remove(); a marker whose node is gone just goes unused.
    const QString marker = dates_.prefix + QString::number(dates_.texts.size());
    dates_.texts.insert(marker, text);
    return marker;
}
