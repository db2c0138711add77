#pragma once

#include "platform/QBError.h"
#include "platform/QBRuntimeObject.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QMetaType>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QBClass;
class QBDatabaseManager;
class QBKeyedArchiver;
class QBKeyedUnarchiver;
class QBRuntimeObject;

// What a caller hands to the objects of one archive while they encode or decode
// themselves (the document they belong to, a mode); subclassed by the caller.
class QBKeyedCoderContext {
public:
    virtual ~QBKeyedCoderContext() = default;
};

// An object that writes itself into a keyed archive and reads itself back: a
// QBRuntimeObject that also derives from QBCoding. Its archived class name is its
// QBClass name; decoding makes it through QBKeyedUnarchiver::registerClass.
class QBCoding {
public:
    virtual ~QBCoding() = default;
    virtual void encodeWithCoder(QBKeyedArchiver& coder) const = 0;
    // Reads the fields written by encodeWithCoder. The decode functions record a wrong
    // type as the coder's error; call coder.failWithError() for other bad input.
    virtual void initWithCoder(QBKeyedUnarchiver& coder) = 0;

    // Asked before the object is written: another object to write in its place (the
    // archiver keeps it until it finishes), or null to write this one. Every reference
    // to the object is written as the one replacement.
    virtual std::unique_ptr<QBRuntimeObject> replacementObjectForKeyedArchiver(QBKeyedArchiver& coder) const
    {
        (void)coder;
        return nullptr;
    }
    // Asked once initWithCoder is done: the object that stands for this one from now on
    // (owned elsewhere, e.g. a registered constant), or null to keep this one.
    virtual QBRuntimeObject* awakeAfterUsingCoder(QBKeyedUnarchiver& coder)
    {
        (void)coder;
        return nullptr;
    }
};

// A list written under one of the platform's collection class names, for readers
// that tell an ordered list from a set or a mutable one. Plain QVariantLists are
// written as "NSArray".
struct QBArchivedCollection {
    enum Kind { Array, MutableArray, Set, MutableSet, OrderedSet, MutableOrderedSet };
    Kind kind = Array;
    QVariantList values;

    static QString className(Kind kind);
    static bool kindForClassName(const QString& name, Kind* kind);
    bool operator==(const QBArchivedCollection& other) const = default;
};
Q_DECLARE_METATYPE(QBArchivedCollection)

inline const QString QBKeyedArchiveErrorDomain = QStringLiteral("QBKeyedArchiveErrorDomain");
enum QBKeyedArchiveErrorCode {
    QBKeyedArchiveErrorCorrupt = 1,         // not a keyed archive, or its structure is broken
    QBKeyedArchiveErrorClassNotAllowed = 2, // a class that the caller did not list
    QBKeyedArchiveErrorWrongType = 3,       // a value of another type than the one asked for
    QBKeyedArchiveErrorLimit = 4,           // too large, too many objects, nested too deeply
    QBKeyedArchiveErrorCannotEncode = 5,    // a value that has no archived form
    QBKeyedArchiveErrorCycle = 6,           // a value (not an object) that contains itself
};

// The key under which archivedData() stores its root object.
inline const QString QBKeyedArchiveRootObjectKey = QStringLiteral("root");

// Writes keyed archives: binary property lists in the platform's keyed-archive
// form ($archiver "NSKeyedArchiver", $version 100000, $top, $objects with "$null"
// first, objects referenced by UID, class descriptions with $classname/$classes).
//
// Values (QVariant) and their archived classes: QString (string), integers, double,
// bool (numbers), QByteArray (data), QDateTime (NSDate), QUrl (NSURL), QVariantList
// and QStringList (NSArray), QVariantMap and QVariantHash (NSDictionary), QBDecimal
// (NSDecimalNumber), a null QVariant ($null), and a wrapped QBRuntimeObject* that
// derives from QBCoding. An object reached twice is written once; references to it
// share its UID, so object cycles are kept. A QBArchivedCollection is written under
// its kind's class name; other value types through encoders set per archive.
class QBKeyedArchiver {
public:
    QBKeyedArchiver();
    ~QBKeyedArchiver();
    QBKeyedArchiver(const QBKeyedArchiver&) = delete;
    QBKeyedArchiver& operator=(const QBKeyedArchiver&) = delete;

    // The archive of one root object under "root"; empty with the error on failure.
    static QByteArray archivedData(const QVariant& rootObject, QBError* error = nullptr);

    void encodeObject(const QVariant& value, const QString& key);
    void encodeObject(const QBRuntimeObject* object, const QString& key);
    // Written only when the object is also encoded unconditionally somewhere in the
    // archive; otherwise the key reads as null.
    void encodeConditionalObject(const QBRuntimeObject* object, const QString& key);
    void encodeInt(int value, const QString& key);
    void encodeInt64(qint64 value, const QString& key);
    void encodeBool(bool value, const QString& key);
    void encodeDouble(double value, const QString& key);
    // Written as a 4-byte real (the property list keeps a value as narrow as it fits).
    void encodeFloat(float value, const QString& key);

    // Per-archive class names: objects of exactly cls (and cls in the $classes chains)
    // are written as archivedName instead of the class's own name.
    void setArchivedName(const QString& archivedName, const QBClass& cls);
    QString archivedNameForClass(const QBClass& cls) const;

    // Per-archive writers of value types the archiver does not know (a colour): values
    // of type are written as an object of classChain.first() whose fields the encoder
    // writes with the encode functions.
    using ValueEncoder = std::function<void(QBKeyedArchiver& coder, const QVariant& value)>;
    void setValueEncoder(QMetaType type, const QStringList& classChain, ValueEncoder encoder);
    // The same, where the class depends on the value (a compound or a comparison).
    using ClassChainForValue = std::function<QStringList(const QVariant& value)>;
    void setValueEncoder(QMetaType type, ClassChainForValue classChain, ValueEncoder encoder);

    // Handed to the objects being encoded (not owned).
    void setContext(QBKeyedCoderContext* context) { context_ = context; }
    QBKeyedCoderContext* context() const { return context_; }

    // Lets stored objects reach their manager while encoding (not owned).
    void setDatabaseManager(QBDatabaseManager* manager) { databaseManager_ = manager; }
    QBDatabaseManager* databaseManager() const { return databaseManager_; }

    // Records the first failure; encodedData() then answers it.
    void failWithError(const QBError& error);
    const QBError& error() const { return error_; }

    // Finishes the archive: its bytes, or empty with the first failure.
    QByteArray encodedData(QBError* error = nullptr);

private:
    friend struct QBKeyedArchiverEncoder;
    struct State;
    std::unique_ptr<State> d;
    QBDatabaseManager* databaseManager_ = nullptr;
    QBKeyedCoderContext* context_ = nullptr;
    QBError error_;
};
