/*
 * Turns nested lists of keys and values into archive bytes for the v4 reader. A test composes
 * QVariants with fixtureObject and the helpers built on it, and fixtureArchive encodes the tree
 * through a value encoder that calls itself for nested objects. fixtureDocument adds the root
 * object, and fixtureEncipher applies the password cipher to a finished archive.
 */
#pragma once

// Writers of v4 archives with chosen keys, for tests: every object is written under
// the class name and with exactly the fields the test gives, in its order, so
// that older layouts, odd values and hostile files can be made from the format's
// description alone.

#include "legacy/ZV4PlatformCoders.h"
#include "legacy/ZV4RC4.h"

#include "platform/QBKeyedArchiver.h"

#include <QColor>
#include <QVariant>

#include <utility>

// Fields are a list and not a map, so they are written in the order given.
struct ZV4FixtureObject {
    QString className;
    QList<std::pair<QString, QVariant>> fields;
};
Q_DECLARE_METATYPE(ZV4FixtureObject)

// A single-precision number in a fixture.
struct ZV4FixtureFloat {
    // A type of its own, so the encoder can tell it apart and call encodeFloat instead of
    // encodeObject.
    float value = 0;
};
Q_DECLARE_METATYPE(ZV4FixtureFloat)

inline QVariant fixtureObject(const QString& className, QList<std::pair<QString, QVariant>> fields = {})
{
    return QVariant::fromValue(ZV4FixtureObject{className, std::move(fields)});
}

inline QByteArray fixtureArchive(const QVariant& root)
{
    QBKeyedArchiver archiver;
    ZV4PlatformCoders::installEncoders(archiver);
    archiver.setValueEncoder(QMetaType::fromType<ZV4FixtureObject>(),
                             QBKeyedArchiver::ClassChainForValue([](const QVariant& v) {
                                 // The class chain is the chosen name followed by NSObject,
                                 // whatever the name is.
                                 return QStringList{v.value<ZV4FixtureObject>().className, QStringLiteral("NSObject")};
                             }),
                             [](QBKeyedArchiver& coder, const QVariant& v) {
                                 // The loop binds to a member of the temporary returned by
                                 // value(), which keeps that temporary alive until the loop ends.
                                 // Nested fixture objects pass through encodeObject and so come
                                 // back to this encoder.
                                 for (const auto& [key, value] : v.value<ZV4FixtureObject>().fields) {
                                     if (value.metaType() == QMetaType::fromType<ZV4FixtureFloat>())
                                         coder.encodeFloat(value.value<ZV4FixtureFloat>().value, key);
                                     else
                                         coder.encodeObject(value, key);
                                 }
                             });
    archiver.encodeObject(root, QBKeyedArchiveRootObjectKey);
    return archiver.encodedData();
}

inline QByteArray fixtureEncipher(const QVariant& root, const QString& password)
{
    // Both results are dereferenced directly, so the password has to be one that yields a key. The
    // whole archive is enciphered, with nothing put in front of it.
    return *ZV4RC4::apply(*ZV4RC4::keyForPassword(password), fixtureArchive(root));
}

inline QVariant fixtureCategory(const QString& id, const QString& name, const QString& color = {})
{
    return fixtureObject("OperationType", {{"uniqueID", id}, {"name", name}, {"colorComponents", color}});
}

inline QVariant fixtureAccount(const QString& id, const QString& name, QVariantList operations = {})
{
    return fixtureObject("Account", {{"uniqueID", id}, {"name", name}, {"currency", QString("EUR")},
                                     {"operations", operations}, {"accountType", QString("CheckingAccount")}});
}

inline QVariant fixtureOperation(const QString& id, QList<std::pair<QString, QVariant>> extra = {})
{
    // The ID and a name derived from it come first, then the test's own fields: "O1" is called "op
    // O1".
    QList<std::pair<QString, QVariant>> fields{{"uniqueID", id}, {"name", QString("op ") + id}};
    fields += extra;
    return fixtureObject("Operation", fields);
}

inline QVariant fixtureRule(const QString& id, const QVariant& predicate, const QVariantList& actions = {})
{
    return fixtureObject("Rule", {{"uniqueID", id}, {"name", QString("rule")}, {"predicate", predicate},
                                  {"actions", actions}});
}

// A plain "4.0" document; sections given by the test replace the defaults.
inline QByteArray fixtureDocument(QList<std::pair<QString, QVariant>> fields)
{
    QList<std::pair<QString, QVariant>> root{{"uniqueID", QString("ROOT")}};
    root += fields;
    return fixtureArchive(fixtureObject("Manager", root));
}
