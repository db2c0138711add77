#pragma once

#include "platform/QBError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QBClass;
class QBDatabaseManager;
class QBKeyedArchiver;
class QBKeyedUnarchiver;
class QBRuntimeObject;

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
};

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
// share its UID, so object cycles are kept.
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
    QBError error_;
};
