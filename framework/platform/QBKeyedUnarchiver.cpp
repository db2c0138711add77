/*
 * Decodes a keyed archive: a binary property list whose objects sit in one table and refer to each
 * other by index (UID). The constructor checks the outer structure and makes $top the current
 * container; the decode methods look their key up there and hand the node to
 * QBKeyedUnarchiverDecoder, which reads the object and caches it by UID. An object's own
 * initWithCoder() calls the same decode methods again, with its dictionary pushed as the current
 * container. The first error sticks: later decodes answer empty values, so callers may test for
 * failure once at the end.
 */
#include "platform/QBKeyedUnarchiver.h"

#include "platform/QBClass.h"
#include "platform/QBKeyedArchiverSupport.h"
#include "platform/QBRuntimeObject.h"
#include "platform/QBBinaryPropertyListReader.h"

#include <QMutex>
#include <QVarLengthArray>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <unordered_map>

using namespace QBKeyedArchiveFormat;

namespace {

// Tables shared by all unarchivers in the process, guarded by the mutex. Classes are keyed by
// their own name; aliases lead from an archived name to a class.
struct Registry {
    QMutex mutex;
    QHash<QString, std::pair<const QBClass*, QBKeyedUnarchiver::Factory>> classes;
    QHash<QString, const QBClass*> aliases;
};

// The function-local static is built on first use, so registration also works from initialisers
// that run before this file's.
Registry& registry()
{
    static Registry instance;
    return instance;
}

QBError archiveError(int code, const QString& message)
{
    return QBError(QBKeyedArchiveErrorDomain, code, message);
}

// The argument is a clause that completes the sentence, so it starts in lower case and has no full
// stop.
QBError corrupt(const QString& what)
{
    return archiveError(QBKeyedArchiveErrorCorrupt, QStringLiteral("The archive is damaged: %1.").arg(what));
}

using Reader = QBBinaryPropertyListReader;
using Node = Reader::Object;
using NodeType = Reader::Type;

// No object: an absent key (no table holds 2^32 - 1 objects).
constexpr Node none = std::numeric_limits<Node>::max();

// An absent node is of no type, so a lookup's result can be passed in untested.
bool isType(const Reader& plist, Node node, NodeType type)
{
    return node != none && plist.isType(node, type);
}

// An absent dictionary gives an absent item, which lets lookups be chained and tested once at the
// end.
Node item(const Reader& plist, Node dict, QByteArrayView key)
{
    if (dict == none)
        return none;
    return plist.value(dict, key).value_or(none);
}

// A key's escaped UTF-8 bytes, on the stack for the usual short ASCII key (every
// decode looks one up).
class KeyBytes {
public:
    // ASCII characters are copied one by one after the extra "$", so "$a" becomes "$$a". The first
    // character outside ASCII discards the bytes copied so far and converts the whole key again,
    // prefix included.
    explicit KeyBytes(QStringView key)
    {
        if (key.startsWith(u'$'))
            bytes_.append('$');
        for (QChar c : key) {
            if (c.unicode() >= 0x80) {
                const QByteArray utf8 = escapedKey(key.toString()).toUtf8();
                bytes_.clear();
                bytes_.append(utf8.constData(), utf8.size());
                return;
            }
            bytes_.append(char(c.unicode()));
        }
    }
    // The view points into this object. A temporary passed straight to item() lives until that
    // call returns; a view stored beyond it would dangle.
    operator QByteArrayView() const { return QByteArrayView(bytes_.constData(), bytes_.size()); }

private:
    QVarLengthArray<char, 64> bytes_;
};

// Names the kind of a value for error messages and leaves its content out. Objects are recognised
// before the type switch, which has no case for them.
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

// Mutable and immutable forms share one result, and sets count as lists. A name not in the table
// gives None, which sends the object on to the registered classes.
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

// objectNodes, status and cache are parallel tables indexed by UID. They are filled at the end of
// the constructor, so after a failed construction containers is empty, which the public lookups
// test before calling back().
struct QBKeyedUnarchiver::State {
    QBBinaryPropertyListReader plist;
    std::vector<Node> objectNodes; // $objects by UID
    quint64 count = 0;
    qsizetype references = 0; // list elements read so far, against the object limit
    enum Status : quint8 { NotStarted, InProgress, Done };
    std::vector<Status> status;
    // Holds the final value once the status is Done. While an object is in progress it holds the
    // unfinished object, if one has been made already.
    std::vector<QVariant> cache;
    std::vector<Node> containers; // the dictionary being read; [0] is $top
    QList<const QBClass*> allowed;
    Limits limits;
    // Number of table objects being read at this moment, one inside the other.
    int depth = 0;
    // Keeps adopted objects alive; the cache and the decoded values hold plain pointers to them.
    // They are destroyed with the unarchiver unless takeOwnedObjects() moved them out.
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    QHash<QString, std::pair<const QBClass*, QBKeyedUnarchiver::Factory>> archiveClasses;
    QHash<QString, QBKeyedUnarchiver::ValueDecoder> valueDecoders;
    // Each class description resolved once, by its UID (every instance names the same
    // one); shared, so a table change during a decode leaves the one in use alive.
    struct ArchivedClass {
        QString name;
        QBKeyedUnarchiver::ValueDecoder decoder;
        ValueClass value = ValueClass::None;
        // Stays null for plain values, for names with a value decoder and for names nobody
        // registered.
        const QBClass* cls = nullptr;
        QBKeyedUnarchiver::Factory factory;
        bool allowed = false;
    };
    std::unordered_map<quint64, std::shared_ptr<const ArchivedClass>> classes;
};

// Keeps the address of the class, which must therefore outlive its use by any unarchiver.
// Registering the same name again replaces the earlier entry.
void QBKeyedUnarchiver::registerClass(const QBClass& cls, Factory factory)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.classes.insert(cls.name(), {&cls, std::move(factory)});
}

// Stores the alias alone. Decoding goes from the alias to the class's own name and looks that up
// among the registered classes, so registerClass() is needed too, in either order.
void QBKeyedUnarchiver::setClass(const QBClass& cls, const QString& archivedName)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.aliases.insert(archivedName, &cls);
}

// Applies to this unarchiver alone, takes precedence over the shared tables and also allows the
// class. Clearing the resolved classes makes the mapping count for objects read from now on;
// values already cached stay as they are.
void QBKeyedUnarchiver::setClassForArchivedName(const QString& archivedName, const QBClass& cls, Factory factory)
{
    d->archiveClasses.insert(archivedName, {&cls, std::move(factory)});
    d->classes.clear();
}

// A value decoder is consulted before the built-in value classes and the object classes, so it can
// replace the handling of a name such as NSDate, and the list of allowed classes is not applied to
// it.
void QBKeyedUnarchiver::setValueDecoder(const QString& archivedName, ValueDecoder decoder)
{
    d->valueDecoders.insert(archivedName, std::move(decoder));
    d->classes.clear();
}

// A constructor has no result to return, so a problem is recorded with failWithError() and
// construction stops. Callers learn of it from hasFailed().
QBKeyedUnarchiver::QBKeyedUnarchiver(const QByteArray& data, const QList<const QBClass*>& allowedClasses,
                                     const Limits& limits)
    : d(std::make_unique<State>())
{
    d->allowed = allowedClasses;
    d->limits = limits;
    // Tested before any parsing, so an oversized archive costs no more than this comparison.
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
    // to each other by UID, which the decoder bounds), so the plain nesting bound is small.
    QBBinaryPropertyListReader::Limits plistLimits;
    plistLimits.maxBytes = limits.maxBytes;
    plistLimits.maxDepth = 32;
    QString problem;
    const Reader& plist = d->plist;
    if (!d->plist.read(data, plistLimits, &problem)) {
        failWithError(corrupt(problem));
        return;
    }
    const Node root = plist.root();
    if (!isType(plist, root, NodeType::Dictionary)) {
        failWithError(corrupt(QStringLiteral("its property list cannot be read")));
        return;
    }
    const Node archiver = item(plist, root, "$archiver");
    const Node version = item(plist, root, "$version");
    const Node top = item(plist, root, "$top");
    const Node objects = item(plist, root, "$objects");
    if (!isType(plist, archiver, NodeType::String) || !plist.stringEquals(archiver, archiverName)) {
        failWithError(corrupt(QStringLiteral("it is not a keyed archive")));
        return;
    }
    if (!isType(plist, version, NodeType::Integer) || !isType(plist, top, NodeType::Dictionary)
        || !isType(plist, objects, NodeType::Array)) {
        failWithError(corrupt(QStringLiteral("its $version, $top or $objects is missing")));
        return;
    }
    d->count = plist.count(objects);
    // Has to come before the tables below are sized, since each gets one entry per stored object.
    if (qsizetype(d->count) > limits.maxObjects) {
        failWithError(archiveError(QBKeyedArchiveErrorLimit,
                                   QStringLiteral("The archive holds more than %1 objects.").arg(limits.maxObjects)));
        return;
    }
    // Finding each object's node once makes a later lookup by UID a plain index.
    d->objectNodes.resize(d->count);
    for (quint32 i = 0; i < d->count; ++i)
        d->objectNodes[i] = plist.item(objects, i);
    d->status.assign(d->count, State::NotStarted);
    d->cache.resize(d->count);
    // Until an object is being read, keys refer to the archive's top level.
    d->containers.push_back(top);
}

QBKeyedUnarchiver::~QBKeyedUnarchiver() = default;

// Decodes the single root object and returns it with the objects it depends on. Any failure gives
// an empty value, and the caller's owner list is then left untouched.
QVariant QBKeyedUnarchiver::unarchivedObject(const QByteArray& data, const QList<const QBClass*>& allowedClasses,
                                             std::vector<std::unique_ptr<QBRuntimeObject>>* owned, QBError* error)
{
    QBKeyedUnarchiver unarchiver(data, allowedClasses, Limits());
    if (!unarchiver.hasFailed() && !unarchiver.containsValue(QBKeyedArchiveRootObjectKey))
        unarchiver.failWithError(corrupt(QStringLiteral("it has no root object")));
    // After an earlier failure this answers an empty value, and the checks below leave the first
    // error in place.
    const QVariant root = unarchiver.decodeObject(QBKeyedArchiveRootObjectKey);
    // A root that decodes to nothing is reported, never handed back as a silent none.
    const bool nullRoot = !root.isValid() || (root.metaType() == QMetaType::fromType<QBRuntimeObject*>() && !qbUnwrap(root));
    if (!unarchiver.hasFailed() && nullRoot)
        unarchiver.failWithError(corrupt(QStringLiteral("its root object is empty")));
    // Without an owner list the objects would be destroyed with the local unarchiver and the
    // returned root would point to freed memory.
    if (!unarchiver.hasFailed() && !owned && !unarchiver.d->owned.empty())
        unarchiver.failWithError(archiveError(QBKeyedArchiveErrorCannotEncode,
                                              QStringLiteral("Decoded objects need an owner.")));
    if (unarchiver.hasFailed()) {
        if (error)
            *error = unarchiver.error();
        return {};
    }
    // Assignment replaces the list, so objects the caller held in it before are destroyed.
    if (owned)
        *owned = unarchiver.takeOwnedObjects();
    return root;
}

bool QBKeyedUnarchiver::decodeArchive(const QByteArray& data, const QList<const QBClass*>& allowedClasses,
                                      const Decode& decode, QBError* error)
{
    return decodeArchive(data, allowedClasses, Limits(), decode, error);
}

// The unarchiver is local, so objects it still owns when the body returns are destroyed; a body
// that wants to keep them has to call takeOwnedObjects().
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

// Keeps the first error, since later ones are often mere consequences of it.
void QBKeyedUnarchiver::failWithError(const QBError& error)
{
    if (error_.isNull())
        error_ = error;
}

// The plain pointer is fetched before the move empties the unique_ptr. Null is passed through and
// nothing is stored.
QBRuntimeObject* QBKeyedUnarchiver::adopt(std::unique_ptr<QBRuntimeObject> object)
{
    QBRuntimeObject* raw = object.get();
    if (object)
        d->owned.push_back(std::move(object));
    return raw;
}

// Leaves the list empty. The cache still points to the objects handed out, so they must stay alive
// while decoding goes on.
std::vector<std::unique_ptr<QBRuntimeObject>> QBKeyedUnarchiver::takeOwnedObjects()
{
    return std::exchange(d->owned, {});
}

// The recursive part of decoding: entry() follows a field, value() looks after caching, cycles and
// depth, and read() picks the form by class. It holds references alone, so nested decode calls
// each create their own and still share one State.
struct QBKeyedUnarchiverDecoder {
    QBKeyedUnarchiver& coder;
    QBKeyedUnarchiver::State& d;

    void fail(const QBError& error) { coder.failWithError(error); }

    const Reader& plist() const { return d.plist; }
    bool isType(Node node, NodeType type) const { return ::isType(d.plist, node, type); }
    Node item(Node dict, const char* key) const { return ::item(d.plist, dict, QByteArrayView(key)); }

    // The UID held by a reference node, checked against the object table.
    bool reference(Node node, quint64& uid)
    {
        // The output is written on success alone. With 5 objects the valid UIDs are 0 to 4; later
        // code indexes the tables with the result unchecked.
        if (!isType(node, NodeType::UID)) {
            fail(corrupt(QStringLiteral("a reference was expected")));
            return false;
        }
        const quint64 value = plist().uid(node);
        if (value >= d.count) {
            fail(corrupt(QStringLiteral("reference %1 points outside its %2 objects").arg(value).arg(d.count)));
            return false;
        }
        uid = value;
        return true;
    }

    // Containers and references give an invalid value, which the callers report as damage.
    QVariant scalar(Node node) const
    {
        switch (plist().type(node)) {
        case NodeType::Boolean: return plist().boolean(node);
        case NodeType::Integer: return qlonglong(qint64(plist().integer(node))); // archives hold signed 64-bit integers
        case NodeType::Real: return plist().real(node);
        case NodeType::String: return plist().string(node);
        case NodeType::Data: return plist().data(node);
        case NodeType::Date: return plist().dateTime(node);
        default: return {};
        }
    }

    // A value written inline in an object's dictionary, or the object it refers to.
    QVariant entry(Node node)
    {
        // An absent field is no error here; callers that need it notice the invalid value by its
        // type.
        if (node == none || coder.hasFailed())
            return {};
        if (isType(node, NodeType::UID)) {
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
        // UID 0 is the format's null object, so it answers empty without being read.
        if (uid == 0 || coder.hasFailed())
            return {};
        // Each object is read once, so two references to it yield the same pointer and not two
        // copies.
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
        // Counts nesting, not the total: with a limit of 2, an object inside another passes and a
        // third level fails.
        if (++d.depth > d.limits.maxDepth) {
            fail(archiveError(QBKeyedArchiveErrorLimit,
                              QStringLiteral("The archive is nested more than %1 levels deep.").arg(d.limits.maxDepth)));
            return {};
        }
        // Must be set before read(), which may come back to this UID; otherwise a cycle would
        // recurse until the depth limit.
        d.status[uid] = QBKeyedUnarchiver::State::InProgress;
        QVariant out = read(uid, d.objectNodes[uid]);
        --d.depth;
        if (coder.hasFailed())
            return {};
        // Replaces the unfinished entry that object() stored. If the object named a substitute for
        // itself, references met from now on get the substitute.
        d.cache[uid] = out;
        d.status[uid] = QBKeyedUnarchiver::State::Done;
        return out;
    }

    // Texts, numbers and the like stand in the table directly; anything else is a dictionary whose
    // $class leads to its class description.
    QVariant read(quint64 uid, Node node)
    {
        if (!isType(node, NodeType::Dictionary)) {
            const QVariant v = scalar(node);
            if (!v.isValid())
                fail(corrupt(QStringLiteral("object %1 has no archived form").arg(uid)));
            return v;
        }
        quint64 classUID = 0;
        if (!reference(item(node, "$class"), classUID))
            return {};
        const std::shared_ptr<const ArchivedClass> archived = archivedClass(uid, classUID);
        if (!archived)
            return {};
        const QString& name = archived->name;
        if (archived->decoder) {
            // The object's dictionary is the current container just while its decoder runs, so the
            // keys the decoder asks for are this object's fields. Each push needs its pop, or the
            // enclosing object would go on reading from the wrong dictionary.
            d.containers.push_back(node);
            QVariant out = archived->decoder(coder);
            d.containers.pop_back();
            return out;
        }
        switch (archived->value) {
        case ValueClass::String: return typedField(node, "NS.string", QMetaType::QString, name);
        case ValueClass::Data: return typedField(node, "NS.data", QMetaType::QByteArray, name);
        case ValueClass::Date: return date(node);
        case ValueClass::Array: return array(node);
        case ValueClass::Dictionary: return dictionary(node);
        case ValueClass::URL: return url(node);
        case ValueClass::Decimal: return decimal(node);
        // A null object is a legitimate empty value, so no error is set.
        case ValueClass::Null: return {};
        case ValueClass::None: break;
        }
        return object(uid, node, *archived);
    }

    using ArchivedClass = QBKeyedUnarchiver::State::ArchivedClass;

    // Resolves a class description in a fixed order: value decoder, built-in value class, object
    // class. The object's UID serves the error message; the cache is keyed by the class's UID,
    // which reference() has already checked against the table.
    std::shared_ptr<const ArchivedClass> archivedClass(quint64 uid, quint64 classUID)
    {
        if (auto it = d.classes.find(classUID); it != d.classes.end())
            return it->second;
        const Node className = item(d.objectNodes[classUID], "$classname");
        if (!isType(className, NodeType::String)) {
            fail(corrupt(QStringLiteral("object %1 names no class").arg(uid)));
            return nullptr;
        }
        auto archived = std::make_shared<ArchivedClass>();
        archived->name = plist().string(className);
        if (auto it = d.valueDecoders.constFind(archived->name); it != d.valueDecoders.cend())
            archived->decoder = *it;
        else if ((archived->value = valueClass(archived->name)) == ValueClass::None)
            resolveObjectClass(*archived);
        d.classes.emplace(classUID, archived);
        return archived;
    }

    // The class an archived name decodes as, its factory, and whether this archive allows it.
    void resolveObjectClass(ArchivedClass& archived) const
    {
        const QString& archivedName = archived.name;
        // A mapping made for this unarchiver comes first and allows its class by itself. If it
        // brings no factory, the one registered under the class's own name is used.
        if (auto it = d.archiveClasses.constFind(archivedName); it != d.archiveClasses.cend()) {
            archived.cls = it->first;
            archived.factory = it->second;
            archived.allowed = true;
            if (!archived.factory) {
                Registry& r = registry();
                QMutexLocker lock(&r.mutex);
                archived.factory = r.classes.value(archived.cls->name()).second;
            }
        } else {
            // The factory is copied out under the lock and called later without it, so a factory
            // may itself register classes without a deadlock.
            Registry& r = registry();
            QMutexLocker lock(&r.mutex);
            // An alias from "OldNote" to a class named "Note" looks up "Note"; a name without an
            // alias is looked up as it stands.
            const QString name = r.aliases.contains(archivedName) ? r.aliases.value(archivedName)->name() : archivedName;
            if (auto it = r.classes.constFind(name); it != r.classes.cend()) {
                archived.cls = it->first;
                archived.factory = it->second;
            }
        }
        // A permission already given is kept. A name that matched no class leaves cls null and so
        // stays refused.
        for (const QBClass* a : d.allowed)
            archived.allowed = archived.allowed || (archived.cls && a && archived.cls->isSubclassOf(*a));
    }

    QVariant typedField(Node node, const char* key, int type, const QString& className)
    {
        // A missing field comes back invalid, fails the type test and is reported as holding
        // nothing.
        const QVariant v = entry(item(node, key));
        if (!coder.hasFailed() && v.typeId() != type)
            fail(corrupt(QStringLiteral("a %1 holds %2").arg(className, describe(v))));
        return v;
    }

    QVariant date(Node node)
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
        // Archived times count from 2001: 0 seconds becomes 978307200000 ms, the first instant of
        // 2001 in UTC.
        return QDateTime::fromMSecsSinceEpoch(qRound64((seconds + referenceDateOffset) * 1000.0), Qt::UTC);
    }

    // Decodes the objects a list refers to, in stored order. False means that an error has been
    // recorded; an absent list gives true and leaves the output empty.
    bool references(Node node, const char* key, QVariantList& out)
    {
        const Node refs = item(node, key);
        if (refs == none)
            return true; // an empty collection may leave it out
        if (!isType(refs, NodeType::Array)) {
            fail(corrupt(QStringLiteral("%1 is not a list").arg(QLatin1String(key))));
            return false;
        }
        const quint32 items = plist().count(refs);
        // Lists may share their elements: bound the elements read in all, not
        // only the objects stored.
        d.references += qsizetype(items);
        if (d.references > d.limits.maxObjects) {
            fail(archiveError(QBKeyedArchiveErrorLimit,
                              QStringLiteral("The archive's lists hold more than %1 references.").arg(d.limits.maxObjects)));
            return false;
        }
        out.reserve(qsizetype(items));
        for (quint32 i = 0; i < items; ++i) {
            if (coder.hasFailed())
                break;
            quint64 uid = 0;
            if (!reference(plist().item(refs, i), uid))
                return false;
            // A reference to the null object adds an invalid value instead of being skipped, so
            // positions are kept and keys still line up with their values.
            out.append(value(uid));
        }
        return !coder.hasFailed();
    }

    QVariant array(Node node)
    {
        QVariantList out;
        return references(node, "NS.objects", out) ? QVariant(out) : QVariant();
    }

    // Keys and values are two lists paired by position, hence the size test. The result is sorted
    // by key, not in stored order, and of two equal keys the later one wins.
    QVariant dictionary(Node node)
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

    // The base is itself an archived address. When it is absent or null, the relative text is
    // taken as the whole address; otherwise "b.html" against a base path of /docs/a.html gives
    // /docs/b.html.
    QVariant url(Node node)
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

    // The mantissa is stored as up to eight 16-bit words, the lowest word first, and
    // NS.mantissa.bo tells the byte order inside each word.
    QVariant decimal(Node node)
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
        // An archive without a byte order is read as 1, low byte first.
        const qint64 bo = order.isValid() ? order.toLongLong() : 1;
        const QByteArray bytes = mantissa.toByteArray();
        // The limit on n is tested before 2 * n is compared with the data, which may be longer
        // than needed but not shorter.
        if (exponent.typeId() != QMetaType::LongLong || length.typeId() != QMetaType::LongLong
            || mantissa.typeId() != QMetaType::QByteArray || e < QBDecimal::MinExponent
            || e > QBDecimal::MaxExponent || n < 0 || n > 8 || bytes.size() < 2 * n || (bo != 1 && bo != 2)) {
            fail(corrupt(QStringLiteral("a decimal number is malformed")));
            return {};
        }
        const bool isNegative = negative.toBool();
        // With no mantissa words the sign flag separates the two special cases: set means not a
        // number, clear means zero.
        if (n == 0)
            return QVariant::fromValue(isNegative ? QBDecimal::notANumber() : QBDecimal());
        QBDecimal::Mantissa m = 0;
        // Runs from the highest word down. Two words 01 00 02 00 in byte order 1 give 2 first,
        // then (2 << 16) | 1 = 131073.
        for (qint64 i = n - 1; i >= 0; --i) {
            const auto lo = quint8(bytes[2 * i]), hi = quint8(bytes[2 * i + 1]);
            const quint16 word = bo == 1 ? quint16(lo | (hi << 8)) : quint16(hi | (lo << 8));
            m = (m << 16) | word;
        }
        return QVariant::fromValue(QBDecimal::fromParts(m, int(e), isNegative));
    }

    QVariant object(quint64 uid, Node node, const ArchivedClass& archived)
    {
        // Comes before the factory or create(), so no code of a refused class runs.
        if (!archived.allowed) {
            fail(archiveError(QBKeyedArchiveErrorClassNotAllowed,
                              QStringLiteral("The archive holds an object of class “%1”, which is not allowed here.")
                                  .arg(archived.name)));
            return {};
        }
        const QBClass* cls = archived.cls;
        // An object from create() is adopted here. A factory returns a plain pointer, so it has to
        // arrange the ownership itself. It also runs before this node becomes the current
        // container, so keys read in it would belong to the enclosing object.
        QBRuntimeObject* made = archived.factory ? archived.factory(coder) : cls ? coder.adopt(cls->create()) : nullptr;
        auto* coding = dynamic_cast<QBCoding*>(made);
        if (!made || !coding) {
            if (!coder.hasFailed())
                fail(archiveError(QBKeyedArchiveErrorClassNotAllowed,
                                  QStringLiteral("Objects of class “%1” cannot be decoded.").arg(cls->name())));
            return {};
        }
        // Has to be stored before initWithCoder(): a child that names its parent finds the
        // unfinished object here, where value() would otherwise report a cycle.
        d.cache[uid] = qbWrap(made);
        d.containers.push_back(node);
        coding->initWithCoder(coder);
        // Asked while the object's dictionary is still the current container, so a substitute can
        // be chosen from the same fields.
        if (!coder.hasFailed())
            if (QBRuntimeObject* substitute = coding->awakeAfterUsingCoder(coder))
                made = substitute;
        d.containers.pop_back();
        return qbWrap(made);
    }
};

namespace {

// The arguments are filled in together, so a key that itself contains "%2" is not expanded. A
// typical result says that the value for “age” is a text, not a number.
QString typeError(const QString& key, const QString& expected, const QVariant& found)
{
    return QStringLiteral("The archived value for “%1” is %2, not %3.").arg(key, describe(found), expected);
}

} // namespace

// Tests presence without decoding. A key that refers to the null object counts as present although
// decoding it gives an empty value.
bool QBKeyedUnarchiver::containsValue(const QString& key) const
{
    return !d->containers.empty() && item(d->plist, d->containers.back(), KeyBytes(key)) != none;
}

// Follows the key to its object, to that object's $class and on to $classname, without decoding or
// recording an error; a broken link gives an empty name. The name is the stored one, with no alias
// applied.
QString QBKeyedUnarchiver::archivedClassNameForKey(const QString& key) const
{
    if (hasFailed() || d->containers.empty())
        return {};
    const Reader& plist = d->plist;
    const Node node = item(plist, d->containers.back(), KeyBytes(key));
    if (!isType(plist, node, NodeType::UID))
        return {};
    const quint64 uid = plist.uid(node);
    if (uid >= d->count)
        return {};
    Node description = none;
    if (const Node classRef = item(plist, d->objectNodes[uid], "$class"); isType(plist, classRef, NodeType::UID)) {
        const quint64 classUID = plist.uid(classRef);
        if (classUID < d->count)
            description = d->objectNodes[classUID];
    }
    const Node className = item(plist, description, "$classname");
    return isType(plist, className, NodeType::String) ? plist.string(className) : QString();
}

// Decodes the value to learn its type, so objects may be created and errors recorded. An absent
// key gives an invalid type.
QMetaType QBKeyedUnarchiver::typeOfValueForKey(const QString& key)
{
    return decodeObject(key).metaType();
}

// Sets and ordered sets decode to plain lists, so the archived class name is what tells them
// apart. A name without a known kind counts as an array.
QBArchivedCollection QBKeyedUnarchiver::decodeCollection(const QString& key)
{
    QBArchivedCollection out;
    const QString name = archivedClassNameForKey(key);
    out.values = decodeArray(key);
    if (!QBArchivedCollection::kindForClassName(name, &out.kind))
        out.kind = QBArchivedCollection::Array;
    return out;
}

// The typed methods below all get their value through here, directly or through one another. The
// key is looked up in the object being read, or at the top level outside of one.
QVariant QBKeyedUnarchiver::decodeObject(const QString& key)
{
    if (hasFailed() || d->containers.empty())
        return {};
    return QBKeyedUnarchiverDecoder{*this, *d}.entry(item(d->plist, d->containers.back(), KeyBytes(key)));
}

namespace {

// An absent or null value gives the type's default without an error, while a value of another type
// is an error. Nothing is converted, so a number under a text key fails. After an earlier failure
// the value is invalid, which also ends in the default.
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

// Absence answers not-a-number, which callers can tell from a stored zero. Archived integers are
// accepted; floating-point values are refused.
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

// The list of allowed classes covers the whole archive, so the kind expected under this key is
// checked separately. The pointer does not pass ownership to the caller.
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

// One element that is null or of another class fails the whole list, so callers don't get a
// partial result. An absent key gives an empty list without an error.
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
        // A real number passes if it is whole: 3.0 gives 3, while 3.5 is an error. The bound lies
        // just below 2^63, about 9.22e18, so the cast cannot overflow.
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
    // A value such as 3000000000 fits 64 bits but not 32 and is reported instead of being cut off.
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
    // Integers 0 and 1 are accepted as truth values; any other number, such as 2, is a type error.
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
    // Integers are accepted too, though beyond 2^53 a double can no longer hold each one exactly.
    // Truth values are refused.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                          typeError(key, QStringLiteral("a number"), v)));
    return 0.0;
}

// Absent and wrongly typed values behave as in decodeDouble(); digits beyond the precision of a
// float are lost.
float QBKeyedUnarchiver::decodeFloat(const QString& key)
{
    return float(decodeDouble(key));
}
