#pragma once

#include "platform/QBKeyedArchiver.h"

#include "platform/QBDecimal.h"

#include <QDateTime>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

// Reads keyed archives (see QBKeyedArchiver.h for the form and the value types).
//
// Archives are outside input. Decoding therefore:
// - makes objects only of the classes listed by the caller (or their subclasses), and
//   only through factories registered by code; any other class name fails;
// - checks the type of every value against the one asked for (a wrong type is an
//   error, never a crash);
// - bounds the archive's size, its number of objects and the nesting depth;
// - resolves every UID within bounds, and refuses a value that contains itself; an
//   object may refer back to an object still being decoded (a child to its parent).
// After the first failure every decode answers an empty value; the entry points
// below report that first failure through their QBError.
class QBKeyedUnarchiver {
public:
    // Makes an empty object for decoding, owned either by the caller's structures (a
    // database manager's registry) or by the unarchiver (through adopt()).
    using Factory = std::function<QBRuntimeObject*(QBKeyedUnarchiver& coder)>;

    // Decodable classes: cls's instances are made by the factory, or without one by the
    // class's own factory (QBClassBuilder::creatable), owned by the unarchiver.
    static void registerClass(const QBClass& cls, Factory factory = {});
    // Archives naming archivedName decode as cls (names of an earlier generation).
    static void setClass(const QBClass& cls, const QString& archivedName);

    // Per-archive class table, set before decoding: archivedName decodes as cls (made by
    // the factory, else by the registered one, else by the class's own), and cls is
    // allowed in this archive. Looked up before the process-wide names.
    void setClassForArchivedName(const QString& archivedName, const QBClass& cls, Factory factory = {});
    // Per-archive readers of platform objects that decode to values (a colour, an image):
    // the decoder reads the object's fields with the decode functions and answers the
    // value, or fails the coder.
    using ValueDecoder = std::function<QVariant(QBKeyedUnarchiver& coder)>;
    void setValueDecoder(const QString& archivedName, ValueDecoder decoder);

    // Handed to the objects being decoded (not owned).
    void setContext(QBKeyedCoderContext* context) { context_ = context; }
    QBKeyedCoderContext* context() const { return context_; }

    struct Limits {
        qsizetype maxBytes = 64 * 1024 * 1024;
        qsizetype maxObjects = 1000000;
        int maxDepth = 256;
    };

    ~QBKeyedUnarchiver();
    QBKeyedUnarchiver(const QBKeyedUnarchiver&) = delete;
    QBKeyedUnarchiver& operator=(const QBKeyedUnarchiver&) = delete;

    // The root object of an archive made by QBKeyedArchiver::archivedData(). Objects made
    // by the unarchiver's own factories are handed to *owned (destroyed when it is null).
    static QVariant unarchivedObject(const QByteArray& data, const QList<const QBClass*>& allowedClasses,
                                     std::vector<std::unique_ptr<QBRuntimeObject>>* owned,
                                     QBError* error = nullptr);

    // Runs decode over the archive's top level (typed decoding of its keys, or a
    // root object made in a database manager). False, with *error saying why,
    // when the archive cannot be read or any decode in it failed. Objects the
    // unarchiver owns are destroyed when this returns.
    using Decode = std::function<void(QBKeyedUnarchiver& coder)>;
    static bool decodeArchive(const QByteArray& data, const QList<const QBClass*>& allowedClasses,
                              const Decode& decode, QBError* error);
    static bool decodeArchive(const QByteArray& data, const QList<const QBClass*>& allowedClasses,
                              const Limits& limits, const Decode& decode, QBError* error);

    // Lets decoded stored objects be made in this manager (not owned).
    void setDatabaseManager(QBDatabaseManager* manager) { databaseManager_ = manager; }
    QBDatabaseManager* databaseManager() const { return databaseManager_; }

    bool containsValue(const QString& key) const;
    // The archived class name of the object under key ("NSMutableSet", "Account"); empty
    // for inline scalars, plain texts and absent keys. Decodes nothing.
    QString archivedClassNameForKey(const QString& key) const;
    // The type the value under key decodes to (invalid when absent), recording no wrong
    // type: lets a reader accept a field that older writers stored as another type. A
    // later typed decode of the same key reads the value already decoded.
    QMetaType typeOfValueForKey(const QString& key);

    // Any allowed value (see QBKeyedArchiver.h); null when absent.
    QVariant decodeObject(const QString& key);
    // Typed decoding: an absent key or $null answers the empty value without error.
    QString decodeString(const QString& key);
    QByteArray decodeData(const QString& key);
    QDateTime decodeDate(const QString& key);
    QUrl decodeURL(const QString& key);
    QVariantList decodeArray(const QString& key);
    QVariantMap decodeDictionary(const QString& key);
    // A list, set or ordered set with the kind its archived class name tells.
    QBArchivedCollection decodeCollection(const QString& key);
    QBDecimal decodeDecimal(const QString& key); // not-a-number when absent
    QBRuntimeObject* decodeObjectOfClass(const QBClass& cls, const QString& key);
    template <class T>
    T* decodeObjectOfClass(const QString& key)
    {
        return dynamic_cast<T*>(decodeObjectOfClass(T::staticClass(), key));
    }
    // A list whose every element is an object of the class.
    template <class T>
    QList<T*> decodeArrayOfObjects(const QString& key)
    {
        QList<T*> out;
        for (QBRuntimeObject* object : decodeArrayOfObjects(T::staticClass(), key))
            out.append(dynamic_cast<T*>(object));
        return out;
    }
    QList<QBRuntimeObject*> decodeArrayOfObjects(const QBClass& cls, const QString& key);

    // Scalars; 0 / false when absent. decodeInt fails for values outside 32 bits.
    int decodeInt(const QString& key);
    qint64 decodeInt64(const QString& key);
    bool decodeBool(const QString& key);
    double decodeDouble(const QString& key);
    // A real of either width (or an integer), narrowed to single precision.
    float decodeFloat(const QString& key);

    // Keeps an object made by a factory until the decode is over (see takeOwnedObjects).
    QBRuntimeObject* adopt(std::unique_ptr<QBRuntimeObject> object);
    std::vector<std::unique_ptr<QBRuntimeObject>> takeOwnedObjects();

    // Marks the decoding failed (the first failure is the one reported).
    void failWithError(const QBError& error);
    bool hasFailed() const { return !error_.isNull(); }

private:
    QBKeyedUnarchiver(const QByteArray& data, const QList<const QBClass*>& allowedClasses, const Limits& limits);
    const QBError& error() const { return error_; }

    friend struct QBKeyedUnarchiverDecoder;
    struct State;
    std::unique_ptr<State> d;
    QBDatabaseManager* databaseManager_ = nullptr;
    QBKeyedCoderContext* context_ = nullptr;
    QBError error_;
};
