/*
 * Implements access by key for the base object: a call looks the key up in the property table of
 * the object's class and runs the function stored there. Since objectClass is virtual, the lookup
 * sees a subclass's table. Plain reads and writes of undeclared keys go to the undefined-key
 * hooks, while the to-many mutators simply answer false.
 */
#include "platform/QBRuntimeObject.h"

#include "platform/QBClass.h"
#include "platform/QBKeyValueCoding.h"
#include "platform/QBKeyDeclarations.h"

const QBClass& QBRuntimeObject::staticClass()
{
    static const QBClass descriptor(QStringLiteral("QBRuntimeObject"), nullptr);
    return descriptor;
}

const QBClass& QBRuntimeObject::objectClass() const
{
    return staticClass();
}

bool QBRuntimeObject::isKindOfClass(const QBClass& cls) const
{
    return objectClass().isSubclassOf(cls);
}

QVariant QBRuntimeObject::valueForKey(const QString& key) const
{
    if (const QBProperty* property = objectClass().property(key))
        return property->get(*this);
    // Asked after the table, so a class that declares its own "self" property is answered by that.
    if (key == QLatin1String("self"))
        return qbWrap(this);
    return valueForUndefinedKey(key);
}

bool QBRuntimeObject::setValueForKey(const QVariant& value, const QString& key)
{
    const QBProperty* property = objectClass().property(key);
    if (!property)
        return setValueForUndefinedKey(value, key);
    // A property without a setter is read-only: the write answers false and does not go to the
    // undefined-key hook.
    return property->set && property->set(*this, value);
}

QVariant QBRuntimeObject::valueForKeyPath(const QString& keyPath) const
{
    return qbValueForKeyPath(this, keyPath);
}

bool QBRuntimeObject::setValueForKeyPath(const QVariant& value, const QString& keyPath)
{
    return qbSetValueForKeyPath(this, value, keyPath);
}

bool QBRuntimeObject::insertValueForKey(const QString& key, const QVariant& value, qsizetype index)
{
    const QBProperty* property = objectClass().property(key);
    // An undeclared key, a property without this mutator and a refusal by the mutator all give the
    // same false.
    return property && property->insert && property->insert(*this, value, index);
}

bool QBRuntimeObject::removeValueForKeyAtIndex(const QString& key, qsizetype index)
{
    const QBProperty* property = objectClass().property(key);
    return property && property->removeAt && property->removeAt(*this, index);
}

bool QBRuntimeObject::addValueForKey(const QString& key, const QVariant& value)
{
    const QBProperty* property = objectClass().property(key);
    return property && property->add && property->add(*this, value);
}

bool QBRuntimeObject::removeValueForKey(const QString& key, const QVariant& value)
{
    const QBProperty* property = objectClass().property(key);
    return property && property->remove && property->remove(*this, value);
}

QVariant QBRuntimeObject::valueForUndefinedKey(const QString&) const
{
    // An invalid variant, which QBPredicateValues::isNull counts as null.
    return {};
}

bool QBRuntimeObject::setValueForUndefinedKey(const QVariant&, const QString& key)
{
    // Reached only by a class that answers no undefined key itself, or for a key it does not.
    QBKeyDeclarations::report(QBKeyDeclarations::faultOfKey(*this, key));
    return false;
}

bool QBRuntimeObject::validateValue(QVariant&, const QString&) const
{
    return true;
}
