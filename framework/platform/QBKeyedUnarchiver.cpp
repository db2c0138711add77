#include "platform/QBKeyedUnarchiver.h"

#include "platform/QBClass.h"
#include "platform/QBKeyedArchiverSupport.h"
#include "platform/QBRuntimeObject.h"

#include <plist/plist.h>

#include <QMutex>
#include <QStringList>

#include <cmath>
#include <cstdlib>

using namespace QBKeyedArchiveFormat;

namespace {

struct Registry {
    QMutex mutex;
    QHash<QString, std::pair<const QBClass*, QBKeyedUnarchiver::Factory>> classes;
    QHash<QString, const QBClass*> aliases;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

QBError archiveError(int code, const QString& message)
{
    return QBError(QBKeyedArchiveErrorDomain, code, message);
}

QBError corrupt(const QString& what)
{
    return archiveError(QBKeyedArchiveErrorCorrupt, QStringLiteral("The archive is damaged: %1.").arg(what));
}

QString stringOf(plist_t node)
{
    char* text = nullptr;
    plist_get_string_val(node, &text);
    const QString out = QString::fromUtf8(text);
    std::free(text);
    return out;
}

plist_t item(plist_t dict, const char* key)
{
    return dict && plist_get_node_type(dict) == PLIST_DICT ? plist_dict_get_item(dict, key) : nullptr;
}

bool isType(plist_t node, plist_type type)
{
    return node && plist_get_node_type(node) == type;
}

// The items of a list in one walk: plist_array_get_item walks the list from
// its start each time, which makes reading a long list quadratic.
std::vector<plist_t> arrayItems(plist_t array)
{
    std::vector<plist_t> items;
    items.reserve(plist_array_get_size(array));
    plist_array_iter iterator = nullptr;
    plist_array_new_iter(array, &iterator);
    if (!iterator)
        return items;
    for (plist_t node = nullptr;;) {
        plist_array_next_item(array, iterator, &node);
        if (!node)
            break;
        items.push_back(node);
    }
    std::free(iterator);
    return items;
}

QString describe(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("nothing");
    if (QBRuntimeObject* object = qbUnwrap(v))
        return QStringLiteral("an object of class “%1”").arg(object->objectClass().name());
    if (v.metaType() == QMetaType::fromType<QBDecimal>())
        return QStringLiteral("a decimal number");
    switch (v.typeId()) {
    case QMetaType::QString: return QStringLiteral("a text");
    case QMetaType::Bool: return QStringLiteral("a truth value");
    case QMetaType::LongLong:
    case QMetaType::Double: return QStringLiteral("a number");
    case QMetaType::QByteArray: return QStringLiteral("data");
    case QMetaType::QDateTime: return QStringLiteral("a date");
    case QMetaType::QUrl: return QStringLiteral("an address");
    case QMetaType::QVariantList: return QStringLiteral("a list");
    case QMetaType::QVariantMap: return QStringLiteral("a dictionary");
    default: return QString::fromLatin1(v.metaType().name());
    }
}

// Classes of the platform whose archived forms decode to plain values.
enum class ValueClass { None, String, Data, Date, Array, Dictionary, URL, Decimal, Null };

ValueClass valueClass(const QString& name)
{
    static const QHash<QString, ValueClass> names = {
        {QStringLiteral("NSString"), ValueClass::String},
        {QStringLiteral("NSMutableString"), ValueClass::String},
        {QStringLiteral("NSData"), ValueClass::Data},
        {QStringLiteral("NSMutableData"), ValueClass::Data},
        {QStringLiteral("NSDate"), ValueClass::Date},
        {QStringLiteral("__NSDate"), ValueClass::Date},
        {QStringLiteral("NSArray"), ValueClass::Array},
        {QStringLiteral("NSMutableArray"), ValueClass::Array},
        {QStringLiteral("NSSet"), ValueClass::Array},
        {QStringLiteral("NSMutableSet"), ValueClass::Array},
        {QStringLiteral("NSOrderedSet"), ValueClass::Array},
        {QStringLiteral("NSMutableOrderedSet"), ValueClass::Array},
        {QStringLiteral("NSDictionary"), ValueClass::Dictionary},
        {QStringLiteral("NSMutableDictionary"), ValueClass::Dictionary},
        {QStringLiteral("NSURL"), ValueClass::URL},
        {QStringLiteral("NSDecimalNumber"), ValueClass::Decimal},
        {QStringLiteral("NSNull"), ValueClass::Null},
    };
    return names.value(name, ValueClass::None);
}

} // namespace

struct QBKeyedUnarchiver::State {
    plist_t root = nullptr;
    plist_t objects = nullptr;
    std::vector<plist_t> objectNodes; // $objects by UID
    quint64 count = 0;
    qsizetype references = 0; // list elements read so far, against the object limit
    enum Status : quint8 { NotStarted, InProgress, Done };
    std::vector<Status> status;
    std::vector<QVariant> cache;
    std::vector<plist_t> containers; // the dictionary being read; [0] is $top
    QList<const QBClass*> allowed;
    Limits limits;
    int depth = 0;
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    QHash<QString, std::pair<const QBClass*, QBKeyedUnarchiver::Factory>> archiveClasses;
    QHash<QString, QBKeyedUnarchiver::ValueDecoder> valueDecoders;

    ~State()
    {
        // Objects go before the tree they were read from; the order matters to nobody else.
        owned.clear();
        if (root)
            plist_free(root);
    }
};

void QBKeyedUnarchiver::registerClass(const QBClass& cls, Factory factory)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.classes.insert(cls.name(), {&cls, std::move(factory)});
}

void QBKeyedUnarchiver::setClass(const QBClass& cls, const QString& archivedName)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.aliases.insert(archivedName, &cls);
}

void QBKeyedUnarchiver::setClassForArchivedName(const QString& archivedName, const QBClass& cls, Factory factory)
{
    d->archiveClasses.insert(archivedName, {&cls, std::move(factory)});
}

void QBKeyedUnarchiver::setValueDecoder(const QString& archivedName, ValueDecoder decoder)
{
    d->valueDecoders.insert(archivedName, std::move(decoder));
}

QBKeyedUnarchiver::QBKeyedUnarchiver(const QByteArray& data, const QList<const QBClass*>& allowedClasses,
                                     const Limits& limits)
    : d(std::make_unique<State>())
{
    d->allowed = allowedClasses;
    d->limits = limits;
    if (data.size() > limits.maxBytes) {
        failWithError(archiveError(QBKeyedArchiveErrorLimit,
                                   QStringLiteral("The archive is larger than %1 bytes.").arg(limits.maxBytes)));
        return;
    }
    if (data.size() < 8 || !data.startsWith("bplist00")) {
        failWithError(corrupt(QStringLiteral("it is not a binary property list")));
        return;
    }
    // A keyed archive nests only a few levels at the property-list level (objects refer
    // to each other by UID), so the plain nesting bound is small. Every reference costs
    // at least a byte, so a list that expands to more values than it has bytes shares
    // containers, which no archiver writes.
    QString problem;
    if (!checkBinaryPropertyList(data, 32, quint64(data.size()), &problem)) {
        failWithError(corrupt(problem));
        return;
    }
    plist_from_bin(data.constData(), uint32_t(data.size()), &d->root);
    if (!isType(d->root, PLIST_DICT)) {
        failWithError(corrupt(QStringLiteral("its property list cannot be read")));
        return;
    }
    plist_t archiver = item(d->root, "$archiver");
    plist_t version = item(d->root, "$version");
    plist_t top = item(d->root, "$top");
    d->objects = item(d->root, "$objects");
    if (!isType(archiver, PLIST_STRING) || stringOf(archiver) != QLatin1String(archiverName)) {
        failWithError(corrupt(QStringLiteral("it is not a keyed archive")));
        return;
    }
    if (!isType(version, PLIST_UINT) || !isType(top, PLIST_DICT) || !isType(d->objects, PLIST_ARRAY)) {
        failWithError(corrupt(QStringLiteral("its $version, $top or $objects is missing")));
        return;
    }
    d->objectNodes = arrayItems(d->objects);
    d->count = d->objectNodes.size();
    if (qsizetype(d->count) > limits.maxObjects) {
        failWithError(archiveError(QBKeyedArchiveErrorLimit,
                                   QStringLiteral("The archive holds more than %1 objects.").arg(limits.maxObjects)));
        return;
    }
    d->status.assign(d->count, State::NotStarted);
    d->cache.resize(d->count);
    d->containers.push_back(top);
}

QBKeyedUnarchiver::~QBKeyedUnarchiver() = default;

QVariant QBKeyedUnarchiver::unarchivedObject(const QByteArray& data, const QList<const QBClass*>& allowedClasses,
                                             std::vector<std::unique_ptr<QBRuntimeObject>>* owned, QBError* error)
{
    QBKeyedUnarchiver unarchiver(data, allowedClasses, Limits());
    if (!unarchiver.hasFailed() && !unarchiver.containsValue(QBKeyedArchiveRootObjectKey))
        unarchiver.failWithError(corrupt(QStringLiteral("it has no root object")));
    const QVariant root = unarchiver.decodeObject(QBKeyedArchiveRootObjectKey);
    // A root that decodes to nothing is reported, never handed back as a silent none.
    const bool nullRoot = !root.isValid() || (root.metaType() == QMetaType::fromType<QBRuntimeObject*>() && !qbUnwrap(root));
    if (!unarchiver.hasFailed() && nullRoot)
        unarchiver.failWithError(corrupt(QStringLiteral("its root object is empty")));
    if (!unarchiver.hasFailed() && !owned && !unarchiver.d->owned.empty())
        unarchiver.failWithError(archiveError(QBKeyedArchiveErrorCannotEncode,
                                              QStringLiteral("Decoded objects need an owner.")));
    if (unarchiver.hasFailed()) {
        if (error)
            *error = unarchiver.error();
        return {};
    }
    if (owned)
        *owned = unarchiver.takeOwnedObjects();
    return root;
}

bool QBKeyedUnarchiver::decodeArchive(const QByteArray& data, const QList<const QBClass*>& allowedClasses,
                                      const Decode& decode, QBError* error)
{
    return decodeArchive(data, allowedClasses, Limits(), decode, error);
}

bool QBKeyedUnarchiver::decodeArchive(const QByteArray& data, const QList<const QBClass*>& allowedClasses,
                                      const Limits& limits, const Decode& decode, QBError* error)
{
    QBKeyedUnarchiver unarchiver(data, allowedClasses, limits);
    // Decoding after a failure answers empty values, so the body runs either way.
    decode(unarchiver);
    if (!unarchiver.hasFailed())
        return true;
    if (error)
        *error = unarchiver.error();
    return false;
}

void QBKeyedUnarchiver::failWithError(const QBError& error)
{
    if (error_.isNull())
        error_ = error;
}

QBRuntimeObject* QBKeyedUnarchiver::adopt(std::unique_ptr<QBRuntimeObject> object)
{
    QBRuntimeObject* raw = object.get();
    if (object)
        d->owned.push_back(std::move(object));
    return raw;
}

std::vector<std::unique_ptr<QBRuntimeObject>> QBKeyedUnarchiver::takeOwnedObjects()
{
    return std::exchange(d->owned, {});
}

struct QBKeyedUnarchiverDecoder {
    QBKeyedUnarchiver& coder;
    QBKeyedUnarchiver::State& d;

    void fail(const QBError& error) { coder.failWithError(error); }

    // The UID held by a reference node, checked against the object table.
    bool reference(plist_t node, quint64& uid)
    {
        if (!isType(node, PLIST_UID)) {
            fail(corrupt(QStringLiteral("a reference was expected")));
            return false;
        }
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        if (value >= d.count) {
            fail(corrupt(QStringLiteral("reference %1 points outside its %2 objects").arg(value).arg(d.count)));
            return false;
        }
        uid = value;
        return true;
    }

    static QVariant scalar(plist_t node)
    {
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return bool(b);
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return qlonglong(qint64(v)); // archives hold signed 64-bit integers
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return v;
        }
        case PLIST_STRING:
            return stringOf(node);
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            QByteArray out(bytes, qsizetype(length));
            std::free(bytes);
            return out;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return QDateTime::fromMSecsSinceEpoch((qint64(sec) + qint64(referenceDateOffset)) * 1000 + usec / 1000,
                                                  Qt::UTC);
        }
        default:
            return {};
        }
    }

    // A value written inline in an object's dictionary, or the object it refers to.
    QVariant entry(plist_t node)
    {
        if (!node || coder.hasFailed())
            return {};
        if (isType(node, PLIST_UID)) {
            quint64 uid = 0;
            return reference(node, uid) ? value(uid) : QVariant();
        }
        const QVariant v = scalar(node);
        if (!v.isValid())
            fail(corrupt(QStringLiteral("an object's field is neither a value nor a reference")));
        return v;
    }

    QVariant value(quint64 uid)
    {
        if (uid == 0 || coder.hasFailed())
            return {};
        if (d.status[uid] == QBKeyedUnarchiver::State::Done)
            return d.cache[uid];
        if (d.status[uid] == QBKeyedUnarchiver::State::InProgress) {
            // An object may be reached again while it is being read (a child naming its
            // parent); a plain value that contains itself has no finite form.
            if (qbUnwrap(d.cache[uid]))
                return d.cache[uid];
            fail(archiveError(QBKeyedArchiveErrorCycle, QStringLiteral("The archive holds a value that contains itself.")));
            return {};
        }
        if (++d.depth > d.limits.maxDepth) {
            fail(archiveError(QBKeyedArchiveErrorLimit,
                              QStringLiteral("The archive is nested more than %1 levels deep.").arg(d.limits.maxDepth)));
            return {};
        }
        d.status[uid] = QBKeyedUnarchiver::State::InProgress;
        QVariant out = read(uid, d.objectNodes[uid]);
        --d.depth;
        if (coder.hasFailed())
            return {};
        d.cache[uid] = out;
        d.status[uid] = QBKeyedUnarchiver::State::Done;
        return out;
    }

    QVariant read(quint64 uid, plist_t node)
    {
        if (!isType(node, PLIST_DICT)) {
            const QVariant v = scalar(node);
            if (!v.isValid())
                fail(corrupt(QStringLiteral("object %1 has no archived form").arg(uid)));
            return v;
        }
        quint64 classUID = 0;
        if (!reference(item(node, "$class"), classUID))
            return {};
        plist_t description = d.objectNodes[classUID];
        plist_t className = item(description, "$classname");
        if (!isType(className, PLIST_STRING)) {
            fail(corrupt(QStringLiteral("object %1 names no class").arg(uid)));
            return {};
        }
        const QString name = stringOf(className);
        if (auto it = d.valueDecoders.constFind(name); it != d.valueDecoders.cend()) {
            d.containers.push_back(node);
            QVariant out = (*it)(coder);
            d.containers.pop_back();
            return out;
        }
        switch (valueClass(name)) {
        case ValueClass::String: return typedField(node, "NS.string", QMetaType::QString, name);
        case ValueClass::Data: return typedField(node, "NS.data", QMetaType::QByteArray, name);
        case ValueClass::Date: return date(node);
        case ValueClass::Array: return array(node);
        case ValueClass::Dictionary: return dictionary(node);
        case ValueClass::URL: return url(node);
        case ValueClass::Decimal: return decimal(node);
        case ValueClass::Null: return {};
        case ValueClass::None: break;
        }
        return object(uid, node, name);
    }

    QVariant typedField(plist_t node, const char* key, int type, const QString& className)
    {
        const QVariant v = entry(item(node, key));
        if (!coder.hasFailed() && v.typeId() != type)
            fail(corrupt(QStringLiteral("a %1 holds %2").arg(className, describe(v))));
        return v;
    }

    QVariant date(plist_t node)
    {
        const QVariant v = entry(item(node, "NS.time"));
        if (coder.hasFailed())
            return {};
        const double seconds = v.toDouble();
        if ((v.typeId() != QMetaType::Double && v.typeId() != QMetaType::LongLong) || !std::isfinite(seconds)
            || std::fabs(seconds) > 1e12) {
            fail(corrupt(QStringLiteral("a date has no valid time")));
            return {};
        }
        return QDateTime::fromMSecsSinceEpoch(qRound64((seconds + referenceDateOffset) * 1000.0), Qt::UTC);
    }

    bool references(plist_t node, const char* key, QVariantList& out)
    {
        plist_t refs = item(node, key);
        if (!refs)
            return true; // an empty collection may leave it out
        if (!isType(refs, PLIST_ARRAY)) {
            fail(corrupt(QStringLiteral("%1 is not a list").arg(QLatin1String(key))));
            return false;
        }
        const std::vector<plist_t> items = arrayItems(refs);
        // Lists may share their elements: bound the elements read in all, not
        // only the objects stored.
        d.references += qsizetype(items.size());
        if (d.references > d.limits.maxObjects) {
            fail(archiveError(QBKeyedArchiveErrorLimit,
                              QStringLiteral("The archive's lists hold more than %1 references.").arg(d.limits.maxObjects)));
            return false;
        }
        out.reserve(qsizetype(items.size()));
        for (plist_t node : items) {
            if (coder.hasFailed())
                break;
            quint64 uid = 0;
            if (!reference(node, uid))
                return false;
            out.append(value(uid));
        }
        return !coder.hasFailed();
    }

    QVariant array(plist_t node)
    {
        QVariantList out;
        return references(node, "NS.objects", out) ? QVariant(out) : QVariant();
    }

    QVariant dictionary(plist_t node)
    {
        QVariantList keys, values;
        if (!references(node, "NS.keys", keys) || !references(node, "NS.objects", values))
            return {};
        if (keys.size() != values.size()) {
            fail(corrupt(QStringLiteral("a dictionary has %1 keys for %2 values").arg(keys.size()).arg(values.size())));
            return {};
        }
        QVariantMap out;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys[i].typeId() != QMetaType::QString) {
                fail(archiveError(QBKeyedArchiveErrorWrongType,
                                  QStringLiteral("A dictionary's key is %1, not a text.").arg(describe(keys[i]))));
                return {};
            }
            out.insert(keys[i].toString(), values[i]);
        }
        return out;
    }

    QVariant url(plist_t node)
    {
        const QVariant relative = entry(item(node, "NS.relative"));
        const QVariant base = entry(item(node, "NS.base"));
        if (coder.hasFailed())
            return {};
        if (relative.typeId() != QMetaType::QString || (base.isValid() && base.typeId() != QMetaType::QUrl)) {
            fail(corrupt(QStringLiteral("an address is not made of texts")));
            return {};
        }
        const QUrl url(relative.toString());
        return base.isValid() ? base.toUrl().resolved(url) : url;
    }

    QVariant decimal(plist_t node)
    {
        const QVariant exponent = entry(item(node, "NS.exponent"));
        const QVariant length = entry(item(node, "NS.length"));
        const QVariant negative = entry(item(node, "NS.negative"));
        const QVariant order = entry(item(node, "NS.mantissa.bo"));
        const QVariant mantissa = entry(item(node, "NS.mantissa"));
        if (coder.hasFailed())
            return {};
        const qint64 e = exponent.toLongLong();
        const qint64 n = length.toLongLong();
        const qint64 bo = order.isValid() ? order.toLongLong() : 1;
        const QByteArray bytes = mantissa.toByteArray();
        if (exponent.typeId() != QMetaType::LongLong || length.typeId() != QMetaType::LongLong
            || mantissa.typeId() != QMetaType::QByteArray || e < QBDecimal::MinExponent
            || e > QBDecimal::MaxExponent || n < 0 || n > 8 || bytes.size() < 2 * n || (bo != 1 && bo != 2)) {
            fail(corrupt(QStringLiteral("a decimal number is malformed")));
            return {};
        }
        const bool isNegative = negative.toBool();
        if (n == 0)
            return QVariant::fromValue(isNegative ? QBDecimal::notANumber() : QBDecimal());
        QBDecimal::Mantissa m = 0;
        for (qint64 i = n - 1; i >= 0; --i) {
            const auto lo = quint8(bytes[2 * i]), hi = quint8(bytes[2 * i + 1]);
            const quint16 word = bo == 1 ? quint16(lo | (hi << 8)) : quint16(hi | (lo << 8));
            m = (m << 16) | word;
        }
        return QVariant::fromValue(QBDecimal::fromParts(m, int(e), isNegative));
    }

    QVariant object(quint64 uid, plist_t node, const QString& archivedName)
    {
        const QBClass* cls = nullptr;
        QBKeyedUnarchiver::Factory factory;
        bool allowed = false;
        if (auto it = d.archiveClasses.constFind(archivedName); it != d.archiveClasses.cend()) {
            cls = it->first;
            factory = it->second;
            allowed = true;
            if (!factory) {
                Registry& r = registry();
                QMutexLocker lock(&r.mutex);
                factory = r.classes.value(cls->name()).second;
            }
        } else {
            Registry& r = registry();
            QMutexLocker lock(&r.mutex);
            const QString name = r.aliases.contains(archivedName) ? r.aliases.value(archivedName)->name() : archivedName;
            if (auto it = r.classes.constFind(name); it != r.classes.cend()) {
                cls = it->first;
                factory = it->second;
            }
        }
        for (const QBClass* a : d.allowed)
            allowed = allowed || (cls && a && cls->isSubclassOf(*a));
        if (!allowed) {
            fail(archiveError(QBKeyedArchiveErrorClassNotAllowed,
                              QStringLiteral("The archive holds an object of class “%1”, which is not allowed here.")
                                  .arg(archivedName)));
            return {};
        }
        QBRuntimeObject* made = factory ? factory(coder) : cls ? coder.adopt(cls->create()) : nullptr;
        auto* coding = dynamic_cast<QBCoding*>(made);
        if (!made || !coding) {
            if (!coder.hasFailed())
                fail(archiveError(QBKeyedArchiveErrorClassNotAllowed,
                                  QStringLiteral("Objects of class “%1” cannot be decoded.").arg(cls->name())));
            return {};
        }
        d.cache[uid] = qbWrap(made);
        d.containers.push_back(node);
        coding->initWithCoder(coder);
        if (!coder.hasFailed())
            if (QBRuntimeObject* substitute = coding->awakeAfterUsingCoder(coder))
                made = substitute;
        d.containers.pop_back();
        return qbWrap(made);
    }
};

namespace {

QString typeError(const QString& key, const QString& expected, const QVariant& found)
{
    return QStringLiteral("The archived value for “%1” is %2, not %3.").arg(key, describe(found), expected);
}

} // namespace

bool QBKeyedUnarchiver::containsValue(const QString& key) const
{
    return !d->containers.empty() && item(d->containers.back(), escapedKey(key).toUtf8().constData());
}

QString QBKeyedUnarchiver::archivedClassNameForKey(const QString& key) const
{
    if (hasFailed() || d->containers.empty())
        return {};
    plist_t node = item(d->containers.back(), escapedKey(key).toUtf8().constData());
    if (!isType(node, PLIST_UID))
        return {};
    uint64_t uid = 0;
    plist_get_uid_val(node, &uid);
    if (uid >= d->count)
        return {};
    plist_t description = nullptr;
    if (plist_t classRef = item(d->objectNodes[uid], "$class"); isType(classRef, PLIST_UID)) {
        uint64_t classUID = 0;
        plist_get_uid_val(classRef, &classUID);
        if (classUID < d->count)
            description = d->objectNodes[classUID];
    }
    plist_t className = item(description, "$classname");
    return isType(className, PLIST_STRING) ? stringOf(className) : QString();
}

QMetaType QBKeyedUnarchiver::typeOfValueForKey(const QString& key)
{
    return decodeObject(key).metaType();
}

QBArchivedCollection QBKeyedUnarchiver::decodeCollection(const QString& key)
{
    QBArchivedCollection out;
    const QString name = archivedClassNameForKey(key);
    out.values = decodeArray(key);
    if (!QBArchivedCollection::kindForClassName(name, &out.kind))
        out.kind = QBArchivedCollection::Array;
    return out;
}

QVariant QBKeyedUnarchiver::decodeObject(const QString& key)
{
    if (hasFailed() || d->containers.empty())
        return {};
    return QBKeyedUnarchiverDecoder{*this, *d}.entry(item(d->containers.back(), escapedKey(key).toUtf8().constData()));
}

namespace {

template <class T>
T typed(QBKeyedUnarchiver& coder, const QString& key, int typeId, const QString& expected, QVariant v)
{
    if (!v.isValid())
        return T();
    if (v.typeId() != typeId) {
        coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType, typeError(key, expected, v)));
        return T();
    }
    return v.value<T>();
}

} // namespace

QString QBKeyedUnarchiver::decodeString(const QString& key)
{
    return typed<QString>(*this, key, QMetaType::QString, QStringLiteral("a text"), decodeObject(key));
}

QByteArray QBKeyedUnarchiver::decodeData(const QString& key)
{
    return typed<QByteArray>(*this, key, QMetaType::QByteArray, QStringLiteral("data"), decodeObject(key));
}

QDateTime QBKeyedUnarchiver::decodeDate(const QString& key)
{
    return typed<QDateTime>(*this, key, QMetaType::QDateTime, QStringLiteral("a date"), decodeObject(key));
}

QUrl QBKeyedUnarchiver::decodeURL(const QString& key)
{
    return typed<QUrl>(*this, key, QMetaType::QUrl, QStringLiteral("an address"), decodeObject(key));
}

QVariantList QBKeyedUnarchiver::decodeArray(const QString& key)
{
    return typed<QVariantList>(*this, key, QMetaType::QVariantList, QStringLiteral("a list"), decodeObject(key));
}

QVariantMap QBKeyedUnarchiver::decodeDictionary(const QString& key)
{
    return typed<QVariantMap>(*this, key, QMetaType::QVariantMap, QStringLiteral("a dictionary"), decodeObject(key));
}

QBDecimal QBKeyedUnarchiver::decodeDecimal(const QString& key)
{
    const QVariant v = decodeObject(key);
    if (!v.isValid())
        return QBDecimal::notANumber();
    if (v.typeId() == QMetaType::LongLong)
        return QBDecimal(v.toLongLong());
    if (v.metaType() != QMetaType::fromType<QBDecimal>()) {
        failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                              typeError(key, QStringLiteral("a decimal number"), v)));
        return QBDecimal::notANumber();
    }
    return v.value<QBDecimal>();
}

QBRuntimeObject* QBKeyedUnarchiver::decodeObjectOfClass(const QBClass& cls, const QString& key)
{
    const QVariant v = decodeObject(key);
    if (!v.isValid())
        return nullptr;
    QBRuntimeObject* object = qbUnwrap(v);
    if (!object || !object->isKindOfClass(cls)) {
        failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                              typeError(key, QStringLiteral("an object of class “%1”").arg(cls.name()), v)));
        return nullptr;
    }
    return object;
}

QList<QBRuntimeObject*> QBKeyedUnarchiver::decodeArrayOfObjects(const QBClass& cls, const QString& key)
{
    QList<QBRuntimeObject*> out;
    for (const QVariant& element : decodeArray(key)) {
        QBRuntimeObject* object = qbUnwrap(element);
        if (!object || !object->isKindOfClass(cls)) {
            failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                  typeError(key, QStringLiteral("a list of objects of class “%1”").arg(cls.name()),
                                            element)));
            return {};
        }
        out.append(object);
    }
    return out;
}

qint64 QBKeyedUnarchiver::decodeInt64(const QString& key)
{
    const QVariant v = decodeObject(key);
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::Double) {
        const double x = v.toDouble();
        if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 9.2e18)
            return qint64(x);
    }
    failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                          typeError(key, QStringLiteral("an integer"), v)));
    return 0;
}

int QBKeyedUnarchiver::decodeInt(const QString& key)
{
    const qint64 v = decodeInt64(key);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                              QStringLiteral("The archived value for “%1” does not fit 32 bits.").arg(key)));
        return 0;
    }
    return int(v);
}

bool QBKeyedUnarchiver::decodeBool(const QString& key)
{
    const QVariant v = decodeObject(key);
    if (!v.isValid())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::LongLong && (v.toLongLong() == 0 || v.toLongLong() == 1))
        return v.toLongLong() == 1;
    failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                          typeError(key, QStringLiteral("a truth value"), v)));
    return false;
}

double QBKeyedUnarchiver::decodeDouble(const QString& key)
{
    const QVariant v = decodeObject(key);
    if (!v.isValid())
        return 0.0;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                          typeError(key, QStringLiteral("a number"), v)));
    return 0.0;
}

float QBKeyedUnarchiver::decodeFloat(const QString& key)
{
    return float(decodeDouble(key));
}
