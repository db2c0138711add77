#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class QBClass;
class QBRuntimeObject;

// Whether a key may be announced or set on an object: a key its class does not
// declare is heard by no observer and stored by no setter, so a debug build stops
// on one (announced through didChangeValueForKey, or set through setValueForKey
// on a class that does not answer undefined keys) and a release build logs it.
class QBKeyDeclarations {
public:
    // Why key may not be announced or set on the object, naming its class and the
    // key; empty when the class declares it: a property (own or inherited), a
    // dependent key or a key a property depends on, "self", a key declared as
    // announced, or any key of a class that answers undeclared keys. An object
    // whose class has no table of its own (the root class) is not checked.
    static QString faultOfKey(const QBRuntimeObject& object, QStringView key);

    // Keys that instances of the class so named (and of its subclasses) announce
    // although no property reads them: a cache's invalidation or an event whose
    // observers read typed getters. Called from the class's declaration body.
    static void declareAnnouncedKeys(const QString& className, const QStringList& keys);

    // Instances of cls and its subclasses answer keys beyond their table on purpose
    // (a proxy of other objects, a bag of settings). Main thread, at start-up.
    static void allowUndeclaredKeys(const QBClass& cls);

    // Stops a debug build with the fault, logs it in a release one; nothing for none.
    static void report(const QString& fault);
};
