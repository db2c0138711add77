/*
 * Builds a keyed archive in memory as a flat table of property-list nodes in which values refer to
 * each other by index, the UID. The public encode functions write into the dictionary on top of a
 * container stack. encodeObject() first sends its value through QBKeyedArchiverEncoder, which
 * recurses into lists, dictionaries and objects; an object gets its own dictionary pushed on the
 * stack and calls the same public functions to fill it. A failure does not stop the encoding: the
 * first one is recorded and UID 0 stands in for the value. encodedData() works once, resolves the
 * conditional references and serialises the table.
 */
#include "platform/QBKeyedArchiver.h"

#include "platform/QBVariantNumber.h"

#include "platform/QBBinaryPropertyListWriter.h"
#include "platform/QBDecimal.h"
#include "platform/QBClass.h"
#include "platform/QBKeyedArchiverSupport.h"
#include "platform/QBRuntimeObject.h"

#include <plist/plist.h>

#include <QDateTime>
#include <QStringList>
#include <QUrl>

#include <algorithm>

using namespace QBKeyedArchiveFormat;

namespace {

// Bounds the recursion through value(): level 10000 is still encoded, level 10001 records a limit
// error. Object cycles do not reach it, because an object met again is answered from objectUIDs.
constexpr int maxEncodingDepth = 10000;

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

// Everything that has to outlast a single encode call. It owns the nodes until encodedData() moves
// them into the final tree.
struct QBKeyedArchiver::State {
    std::vector<plist_t> objects; // index = UID; owned until encodedData()
    // Objects are known by address, so an encoded object has to stay alive until the archive is
    // finished; another object at a reused address would be given the old UID.
    QHash<const QBRuntimeObject*, quint64> objectUIDs;
    QHash<QString, quint64> stringUIDs;
    // Keyed by archived class name; the chain given with the first use of a name is the one
    // written.
    QHash<QString, quint64> classUIDs;
    // Used as a stack. Entries above [0] are borrowed from objects, so only $top is owned here.
    std::vector<plist_t> containers; // the dictionary being filled; [0] is $top
    // A reference left open until all objects are known. The dictionary is borrowed, and the
    // object serves only as a lookup key and is not dereferenced.
    struct Conditional {
        plist_t dictionary;
        QByteArray key;
        const QBRuntimeObject* object;
    };
    std::vector<Conditional> conditionals;
    QHash<const QBClass*, QString> archivedNames;
    struct Encoder {
        QBKeyedArchiver::ClassChainForValue classChain;
        QBKeyedArchiver::ValueEncoder encode;
    };
    // Keyed by meta type id. Fill it before encoding starts: customValue() holds a reference into
    // it while an encoder runs.
    QHash<int, Encoder> valueEncoders;
    std::vector<std::unique_ptr<QBRuntimeObject>> replacements; // alive until finished
    bool finished = false;
    int depth = 0;

    // Frees what encodedData() did not take over, as after a failure. Slots already handed over
    // are null and skipped.
    ~State()
    {
        for (plist_t node : objects)
            if (node)
                plist_free(node);
        if (!containers.empty() && containers.front())
            plist_free(containers.front());
    }

    // Claims a UID before the contents are encoded, so that nested values can refer back to it.
    // The slot stays null until the caller fills it by index; a reference into the vector would
    // not survive the growth caused by nested values.
    quint64 reserve()
    {
        objects.push_back(nullptr);
        return objects.size() - 1;
    }
    quint64 add(plist_t node)
    {
        objects.push_back(node);
        return objects.size() - 1;
    }
};

QBKeyedArchiver::QBKeyedArchiver() : d(std::make_unique<State>())
{
    // Takes index 0, which is why UID 0 means null throughout, and why failing encoder methods can
    // return 0.
    d->add(plist_new_string("$null"));
    d->containers.push_back(plist_new_dict());
}

QBKeyedArchiver::~QBKeyedArchiver() = default;

QByteArray QBKeyedArchiver::archivedData(const QVariant& rootObject, QBError* error)
{
    QBKeyedArchiver archiver;
    archiver.encodeObject(rootObject, QBKeyedArchiveRootObjectKey);
    return archiver.encodedData(error);
}

// Later failures are often consequences of the first, so they are dropped.
void QBKeyedArchiver::failWithError(const QBError& error)
{
    if (error_.isNull())
        error_ = error;
}

QString QBArchivedCollection::className(Kind kind)
{
    switch (kind) {
    case Array: return QStringLiteral("NSArray");
    case MutableArray: return QStringLiteral("NSMutableArray");
    case Set: return QStringLiteral("NSSet");
    case MutableSet: return QStringLiteral("NSMutableSet");
    case OrderedSet: return QStringLiteral("NSOrderedSet");
    case MutableOrderedSet: return QStringLiteral("NSMutableOrderedSet");
    }
    return QStringLiteral("NSArray");
}

// The match is exact and case-sensitive; on false, *kind is left untouched.
bool QBArchivedCollection::kindForClassName(const QString& name, Kind* kind)
{
    for (Kind k : {Array, MutableArray, Set, MutableSet, OrderedSet, MutableOrderedSet}) {
        if (className(k) == name) {
            *kind = k;
            return true;
        }
    }
    return false;
}

// Call this before the first object of the class or of a subclass is encoded, because class
// descriptions already written keep the old name.
void QBKeyedArchiver::setArchivedName(const QString& archivedName, const QBClass& cls)
{
    d->archivedNames.insert(&cls, archivedName);
}

QString QBKeyedArchiver::archivedNameForClass(const QBClass& cls) const
{
    return d->archivedNames.value(&cls, cls.name());
}

// Wraps the fixed chain in a function, so that customValue() handles both forms alike. Registering
// a type again replaces its earlier encoder.
void QBKeyedArchiver::setValueEncoder(QMetaType type, const QStringList& classChain, ValueEncoder encoder)
{
    Q_ASSERT(!classChain.isEmpty());
    d->valueEncoders.insert(type.id(), {[classChain](const QVariant&) { return classChain; }, std::move(encoder)});
}

void QBKeyedArchiver::setValueEncoder(QMetaType type, ClassChainForValue classChain, ValueEncoder encoder)
{
    d->valueEncoders.insert(type.id(), {std::move(classChain), std::move(encoder)});
}

// Turns one value into a UID, adding nodes to the table as needed. It is created anew for each
// encodeObject() call, nested ones included, so it must hold no state of its own.
struct QBKeyedArchiverEncoder {
    QBKeyedArchiver& archiver;
    QBKeyedArchiver::State& d;

    quint64 classUID(const QString& name, const QStringList& classes)
    {
        if (auto it = d.classUIDs.constFind(name); it != d.classUIDs.cend())
            return *it;
        plist_t description = plist_new_dict();
        // plist_dict_set_item() and plist_array_append_item() take ownership of the node passed
        // in, so nothing created here is freed separately.
        plist_dict_set_item(description, "$classname", plist_new_string(utf8(name).constData()));
        plist_t chain = plist_new_array();
        for (const QString& c : classes)
            plist_array_append_item(chain, plist_new_string(utf8(c).constData()));
        plist_dict_set_item(description, "$classes", chain);
        const quint64 uid = d.add(description);
        d.classUIDs.insert(name, uid);
        return uid;
    }

    // May add a class description to the table, so the UID of an object that needs a lower one
    // must be reserved before this call.
    plist_t objectDictionary(const QString& className, const QStringList& classes)
    {
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "$class", plist_new_uid(classUID(className, classes)));
        return dict;
    }

    quint64 string(const QString& text)
    {
        // Equal texts share one entry, whether they occur as values or as dictionary keys.
        if (auto it = d.stringUIDs.constFind(text); it != d.stringUIDs.cend())
            return *it;
        if (text.contains(QChar(0))) {
            // The property-list library keeps texts as C strings: the rest would be lost.
            archiver.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorCannotEncode,
                                           QStringLiteral("Texts holding a NUL character cannot be archived.")));
            return 0;
        }
        const quint64 uid = d.add(plist_new_string(utf8(text).constData()));
        d.stringUIDs.insert(text, uid);
        return uid;
    }

    // Lists have no identity, so a list met twice is written twice. In a new archive, ["a", "b"]
    // reserves UID 1, its texts get 2 and 3 and the class description 4; the entry at 1 then holds
    // $class 4 and NS.objects [2, 3].
    quint64 list(const QVariantList& values, QBArchivedCollection::Kind kind = QBArchivedCollection::Array)
    {
        const quint64 uid = d.reserve();
        plist_t refs = plist_new_array();
        for (const QVariant& v : values)
            plist_array_append_item(refs, plist_new_uid(value(v)));
        const QString name = QBArchivedCollection::className(kind);
        // A mutable kind also names its immutable parent: "NSMutableOrderedSet" loses the seven
        // letters after "NS" and gives NSMutableOrderedSet, NSOrderedSet, NSObject.
        QStringList chain{name};
        if (kind == QBArchivedCollection::MutableArray || kind == QBArchivedCollection::MutableSet
            || kind == QBArchivedCollection::MutableOrderedSet)
            chain.append(name.sliced(0, 2) + name.sliced(9)); // "NSMutableSet" derives from "NSSet"
        chain.append(QStringLiteral("NSObject"));
        plist_t dict = objectDictionary(name, chain);
        plist_dict_set_item(dict, "NS.objects", refs);
        d.objects[uid] = dict;
        return uid;
    }

    quint64 dictionary(const QList<QPair<QString, QVariant>>& entries)
    {
        const quint64 uid = d.reserve();
        plist_t keys = plist_new_array();
        plist_t values = plist_new_array();
        // Keys and values are matched by position, so each turn must append exactly one UID to
        // both arrays, even when encoding one of them failed and gave 0.
        for (const auto& [k, v] : entries) {
            plist_array_append_item(keys, plist_new_uid(string(k)));
            plist_array_append_item(values, plist_new_uid(value(v)));
        }
        plist_t dict = objectDictionary(QStringLiteral("NSDictionary"),
                                        {QStringLiteral("NSDictionary"), QStringLiteral("NSObject")});
        plist_dict_set_item(dict, "NS.keys", keys);
        plist_dict_set_item(dict, "NS.objects", values);
        d.objects[uid] = dict;
        return uid;
    }

    quint64 decimal(const QBDecimal& number)
    {
        plist_t dict = objectDictionary(QStringLiteral("NSDecimalNumber"),
                                        {QStringLiteral("NSDecimalNumber"), QStringLiteral("NSNumber"),
                                         QStringLiteral("NSValue"), QStringLiteral("NSObject")});
        // The platform's decimal: up to eight 16-bit words of mantissa, little-endian.
        char words[16] = {};
        int length = 0;
        bool negative = false;
        int exponent = 0;
        // Not-a-number is written as length 0 with the negative flag set; zero also has length 0
        // but leaves the flag clear.
        if (number.isNaN()) {
            negative = true;
        } else if (!number.isZero()) {
            QBDecimal::Mantissa m = number.mantissa();
            // Lowest word first, until nothing is left. A mantissa of 100000 (0x186A0) gives the
            // words 0x86A0 and 0x0001, so the bytes A0 86 01 00 and length 2.
            for (int i = 0; i < 8 && m != 0; ++i) {
                const auto word = quint16(m & 0xFFFF);
                words[2 * i] = char(word & 0xFF);
                words[2 * i + 1] = char(word >> 8);
                m >>= 16;
                length = i + 1;
            }
            negative = number.sign() < 0;
            exponent = number.exponent();
        }
        // A negative exponent is sign-extended to 64 bits: -2 is stored as 0xFFFFFFFFFFFFFFFE.
        plist_dict_set_item(dict, "NS.exponent", plist_new_uint(quint64(qint64(exponent))));
        plist_dict_set_item(dict, "NS.length", plist_new_uint(quint64(length)));
        plist_dict_set_item(dict, "NS.negative", plist_new_bool(negative));
        plist_dict_set_item(dict, "NS.compact", plist_new_bool(true));
        plist_dict_set_item(dict, "NS.mantissa.bo", plist_new_uint(1));
        // All sixteen bytes are written whatever the size; NS.length tells how many words count.
        plist_dict_set_item(dict, "NS.mantissa", plist_new_data(words, sizeof words));
        return d.add(dict);
    }

    // The first name of the chain becomes the object's class. An empty chain is an error, not a
    // null value.
    quint64 customValue(const QVariant& v, const QBKeyedArchiver::State::Encoder& encoder)
    {
        const QStringList chain = encoder.classChain(v);
        if (chain.isEmpty()) {
            archiver.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorCannotEncode,
                                           QStringLiteral("A value has no archived class.")));
            return 0;
        }
        const quint64 uid = d.reserve();
        plist_t dict = objectDictionary(chain.first(), chain);
        d.objects[uid] = dict;
        // While dict is on top, the encode functions called by the encoder write their keys into
        // it. The push and pop must stay paired, or later keys would land in the wrong object.
        d.containers.push_back(dict);
        encoder.encode(archiver, v);
        d.containers.pop_back();
        return uid;
    }

    quint64 object(const QBRuntimeObject* original)
    {
        if (!original)
            return 0;
        // Looked up by the original, so an object that was already written is not asked for a
        // replacement again.
        if (auto it = d.objectUIDs.constFind(original); it != d.objectUIDs.cend())
            return *it;
        const QBRuntimeObject* object = original;
        if (const auto* coding = dynamic_cast<const QBCoding*>(original)) {
            if (std::unique_ptr<QBRuntimeObject> replacement = coding->replacementObjectForKeyedArchiver(archiver)) {
                object = replacement.get();
                // Kept alive because its address is about to become a key in objectUIDs. The
                // replacement is not asked for a replacement of its own.
                d.replacements.push_back(std::move(replacement));
                if (auto it = d.objectUIDs.constFind(object); it != d.objectUIDs.cend())
                    return *it;
            }
        }
        // Cast again, since a replacement may be of a class that cannot be archived.
        const auto* coding = dynamic_cast<const QBCoding*>(object);
        const QBClass& cls = object->objectClass();
        if (!coding) {
            archiver.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorCannotEncode,
                                           QStringLiteral("Objects of class “%1” cannot be archived.").arg(cls.name())));
            return 0;
        }
        QStringList chain;
        // Stops before the root class, whose place "NSObject" takes: for C derived from B derived
        // from the root, the chain is C, B, NSObject.
        for (const QBClass* c = &cls; c && c->superclass(); c = c->superclass())
            chain.append(archiver.archivedNameForClass(*c));
        chain.append(QStringLiteral("NSObject"));
        const quint64 uid = d.reserve();
        // Must come before encodeWithCoder(): an object that leads back to this one then finds the
        // UID instead of recursing without end.
        d.objectUIDs.insert(original, uid);
        // Both addresses lead to the one entry, so direct references to the replacement share it
        // too.
        if (object != original)
            d.objectUIDs.insert(object, uid);
        plist_t dict = objectDictionary(chain.first(), chain);
        d.objects[uid] = dict;
        d.containers.push_back(dict);
        coding->encodeWithCoder(archiver);
        d.containers.pop_back();
        return uid;
    }

    // The only entry to valueAtDepth(). Each nested list element, dictionary value and encoded
    // field passes through here, and the depth is restored on both ways out.
    quint64 value(const QVariant& v)
    {
        if (++d.depth > maxEncodingDepth) {
            --d.depth;
            archiver.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorLimit,
                                           QStringLiteral("The objects to archive are nested too deeply.")));
            return 0;
        }
        const quint64 uid = valueAtDepth(v);
        --d.depth;
        return uid;
    }

    // The order of the tests matters: registered encoders come after objects, decimals and
    // collections but before numbers and the built-in types, so they can override the latter.
    quint64 valueAtDepth(const QVariant& v)
    {
        if (!v.isValid() || v.isNull())
            return 0;
        // Only the exact type QBRuntimeObject* matches; a variant holding a pointer to a derived
        // class does not.
        if (v.metaType() == QMetaType::fromType<QBRuntimeObject*>())
            return object(qbUnwrap(v));
        if (v.metaType() == QMetaType::fromType<QBDecimal>())
            return decimal(v.value<QBDecimal>());
        if (v.metaType() == QMetaType::fromType<QBArchivedCollection>()) {
            const auto collection = v.value<QBArchivedCollection>();
            return list(collection.values, collection.kind);
        }
        if (auto it = d.valueEncoders.constFind(v.metaType().id()); it != d.valueEncoders.cend())
            return customValue(v, *it);
        switch (QBVariantNumber::kind(v)) {
        case QBVariantNumber::Boolean:
            return d.add(plist_new_bool(v.toBool()));
        case QBVariantNumber::Signed:
            // Negative numbers keep their 64-bit pattern, so -1 is passed on as
            // 0xFFFFFFFFFFFFFFFF.
            return d.add(plist_new_uint(quint64(v.toLongLong())));
        case QBVariantNumber::Unsigned:
            // Anything above 9223372036854775807 would read back as negative. The break leads to
            // the second switch, which has no case for it, and so to the error at the end.
            if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                break; // no signed 64-bit form
            return d.add(plist_new_uint(v.toULongLong()));
        case QBVariantNumber::Floating:
            return d.add(plist_new_real(v.toDouble()));
        // Means that the type is not numeric; texts, dates and containers go on to the next
        // switch.
        case QBVariantNumber::NotANumber:
            break;
        }
        switch (v.typeId()) {
        case QMetaType::QString:
            return string(v.toString());
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            return d.add(plist_new_data(bytes.constData(), quint64(bytes.size())));
        }
        case QMetaType::QDateTime: {
            const QDateTime when = v.toDateTime();
            // An invalid date is written as null, without an error.
            if (!when.isValid())
                return 0;
            plist_t dict = objectDictionary(QStringLiteral("NSDate"), {QStringLiteral("NSDate"), QStringLiteral("NSObject")});
            // Milliseconds become seconds, shifted to the format's own reference date: 1500 ms
            // after the Unix epoch gives 1.5 - referenceDateOffset.
            plist_dict_set_item(dict, "NS.time",
                                plist_new_real(double(when.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset));
            return d.add(dict);
        }
        case QMetaType::QUrl: {
            const QUrl url = v.toUrl();
            if (url.isEmpty())
                return 0;
            const quint64 uid = d.reserve();
            plist_t dict = objectDictionary(QStringLiteral("NSURL"), {QStringLiteral("NSURL"), QStringLiteral("NSObject")});
            // The URL is written whole in NS.relative, so its base is null.
            plist_dict_set_item(dict, "NS.base", plist_new_uid(0));
            plist_dict_set_item(dict, "NS.relative", plist_new_uid(string(url.toString(QUrl::FullyEncoded))));
            d.objects[uid] = dict;
            return uid;
        }
        case QMetaType::QStringList:
        case QMetaType::QVariantList:
            return list(v.toList());
        // A QVariantMap iterates in ascending key order, so it needs no sorting to give the same
        // bytes each time.
        case QMetaType::QVariantMap: {
            QList<QPair<QString, QVariant>> entries;
            const QVariantMap map = v.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                entries.append({it.key(), it.value()});
            return dictionary(entries);
        }
        case QMetaType::QVariantHash: {
            const QVariantHash hash = v.toHash();
            QStringList keys = hash.keys();
            std::sort(keys.begin(), keys.end()); // the same bytes for the same values
            QList<QPair<QString, QVariant>> entries;
            for (const QString& k : keys)
                entries.append({k, hash.value(k)});
            return dictionary(entries);
        }
        default:
            break;
        }
        archiver.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorCannotEncode,
                                       QStringLiteral("Values of type “%1” cannot be archived.")
                                           .arg(QString::fromLatin1(v.metaType().name()))));
        return 0;
    }
};

void QBKeyedArchiver::encodeObject(const QVariant& value, const QString& key)
{
    if (d->finished)
        return;
    // Encoded before the container is looked up: nested objects push and pop on the same stack,
    // and back() is this call's dictionary again afterwards. After a failure the key is still
    // written, as null.
    const quint64 uid = QBKeyedArchiverEncoder{*this, *d}.value(value);
    plist_dict_set_item(d->containers.back(), utf8(escapedKey(key)).constData(), plist_new_uid(uid));
}

void QBKeyedArchiver::encodeObject(const QBRuntimeObject* object, const QString& key)
{
    encodeObject(qbWrap(object), key);
}

// Does not encode the object. If it is written elsewhere, before or after this call, encodedData()
// puts its UID here; when the object was replaced, that is the replacement's UID.
void QBKeyedArchiver::encodeConditionalObject(const QBRuntimeObject* object, const QString& key)
{
    if (d->finished)
        return;
    const QByteArray k = utf8(escapedKey(key));
    plist_dict_set_item(d->containers.back(), k.constData(), plist_new_uid(0)); // resolved when finishing
    if (object)
        d->conditionals.push_back({d->containers.back(), k, object});
}

void QBKeyedArchiver::encodeInt(int value, const QString& key)
{
    encodeInt64(value, key);
}

// Numbers written by key go straight into the current dictionary and take no entry in the object
// table, unlike numbers passed to encodeObject().
void QBKeyedArchiver::encodeInt64(qint64 value, const QString& key)
{
    if (!d->finished)
        plist_dict_set_item(d->containers.back(), utf8(escapedKey(key)).constData(), plist_new_uint(quint64(value)));
}

void QBKeyedArchiver::encodeBool(bool value, const QString& key)
{
    if (!d->finished)
        plist_dict_set_item(d->containers.back(), utf8(escapedKey(key)).constData(), plist_new_bool(value));
}

void QBKeyedArchiver::encodeDouble(double value, const QString& key)
{
    if (!d->finished)
        plist_dict_set_item(d->containers.back(), utf8(escapedKey(key)).constData(), plist_new_real(value));
}

void QBKeyedArchiver::encodeFloat(float value, const QString& key)
{
    // Widening a float to double is exact, so the value can be narrowed again without loss.
    encodeDouble(double(value), key);
}

QByteArray QBKeyedArchiver::encodedData(QBError* error)
{
    if (d->finished) {
        QBError::set(error, QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorCannotEncode,
                     QStringLiteral("The archive was already finished."));
        return {};
    }
    // Set before the error check, so a failed call finishes the archive too; a second call reports
    // only that it was already finished.
    d->finished = true;
    if (!error_.isNull()) {
        if (error)
            *error = error_;
        return {};
    }
    for (const auto& c : d->conditionals) {
        // UID 0 means that the object was not written anywhere else; its key keeps the null set by
        // encodeConditionalObject().
        const quint64 uid = d->objectUIDs.value(c.object, 0);
        if (uid)
            plist_dict_set_item(c.dictionary, c.key.constData(), plist_new_uid(uid));
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string(archiverName));
    plist_dict_set_item(root, "$version", plist_new_uint(version));
    plist_dict_set_item(root, "$top", d->containers.front());
    // $top now belongs to root; clearing the stack keeps ~State() from freeing it a second time.
    d->containers.clear();
    plist_t objects = plist_new_array();
    // The position in this array is the UID, so the order must not change and no slot may be left
    // out. Nulling each slot marks the node as handed over.
    for (plist_t& node : d->objects) {
        plist_array_append_item(objects, node);
        node = nullptr;
    }
    d->objects.clear();
    plist_dict_set_item(root, "$objects", objects);

    QByteArray out = QBBinaryPropertyListWriter::data(root);
    // Frees the whole tree, $top and all objects included, so it must follow the serialising.
    plist_free(root);
    return out;
}
