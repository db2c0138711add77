#pragma once

#include "platform/QBKeyValueObserving.h"

#include <QAnyStringView>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <type_traits>

class QBClass;
class QBObservationState;

// The base of every key-value object: model objects, stored objects, templates.
// Not a QObject: an instance costs its fields plus a vtable pointer and one
// pointer for observation state, allocated only while someone observes it.
//
// Declaring a class (its property table is built once, on first use):
//
//   // ZVTax.h
//   class ZVTax : public QBRuntimeObject {
//       QB_RUNTIME_CLASS(ZVTax)
//   public:
//       const QString& name() const { return name_; }
//       void setName(const QString& name) { setAndNotify(name_, name, u"name"); }
//       QList<ZVSplit*> splits() const;
//       void insertSplit(ZVSplit* split, qsizetype index); // announces Insertion {index}
//       void removeSplitAt(qsizetype index);               // announces Removal {index}
//       QString title() const;                             // made from name and rate
//   };
//
//   // ZVTax.cpp
//   QB_DEFINE_RUNTIME_CLASS(ZVTax, QBRuntimeObject, [](QBClassBuilder<ZVTax>& c) {
//       c.property("name", &ZVTax::name, &ZVTax::setName);
//       c.list("splits", &ZVTax::splits).insert(&ZVTax::insertSplit).removeAt(&ZVTax::removeSplitAt);
//       c.property("title", &ZVTax::title).dependsOn({"name", "rate"});
//       c.creatable(); // instances can be made by class name
//   })
//   QBClass::registerClass(ZVTax::staticClass()); // only where stored data may name it
//
// Setters store, then announce with didChangeValueForKey (setAndNotify does
// both for plain values); to-many mutators announce their kind and indexes.
// Observing: keep the token; it unregisters when destroyed.
//
//   QBObservation token = tax->observe("account.name",
//       [](QBRuntimeObject* object, const QString& keyPath, const QBKeyValueChange& change) { ... });
//
// Objects travel in QVariant as QBRuntimeObject* (qbWrap / qbUnwrap<T>).
// Main thread only, like the model it is the base of.
class QBRuntimeObject {
public:
    QBRuntimeObject() = default;
    // A copy is a new object: it has no observers of its own.
    QBRuntimeObject(const QBRuntimeObject&) {}
    QBRuntimeObject& operator=(const QBRuntimeObject&) { return *this; }
    virtual ~QBRuntimeObject();

    static const QBClass& staticClass();
    virtual const QBClass& objectClass() const;
    bool isKindOfClass(const QBClass& cls) const;

    // Key-value coding. "self" answers the object itself; a key the class does
    // not declare goes to valueForUndefinedKey / setValueForUndefinedKey (null /
    // false by default). Key paths read every step through valueForKey, so an
    // override (a proxy of several objects) sees each key it is asked for.
    // A setter refuses a value it cannot convert (and a null for a number or
    // truth value) by answering false.
    virtual QVariant valueForKey(const QString& key) const;
    virtual bool setValueForKey(const QVariant& value, const QString& key);
    // Whether valueForKey answers every key its class declares with that property's
    // getter, so that readers of many objects (predicates, sorting) may call the
    // getter directly. A class whose valueForKey answers declared keys its own way
    // overrides this to answer false.
    virtual bool valuesComeFromProperties() const { return true; }
    QVariant valueForKeyPath(const QString& keyPath) const;
    bool setValueForKeyPath(const QVariant& value, const QString& keyPath);
    // Asked by bindings before they write a key path: true accepts, and the
    // value may be replaced by the one to write. Accepts by default.
    virtual bool validateValue(QVariant& value, const QString& keyPath) const;

    // To-many mutators declared in the property table (lists: insert and remove
    // at an index; sets: add and remove). False when the key has no such mutator.
    bool insertValueForKey(const QString& key, const QVariant& value, qsizetype index);
    bool removeValueForKeyAtIndex(const QString& key, qsizetype index);
    bool addValueForKey(const QString& key, const QVariant& value);
    bool removeValueForKey(const QString& key, const QVariant& value);

    // Observation of a key path ("name", "account.name"): the callback runs for
    // every announced change of the path's keys, of the keys they depend on
    // (QBClassBuilder::dependent), and when an intermediate object is replaced
    // (the rest of the path then follows the new object). Keep the token.
    [[nodiscard]] QBObservation observe(const QString& keyPath, QBObserverCallback callback);
    // One registration for several key paths: the callback hears what one
    // observe() per path would hear, each notice naming its path as given.
    // Far lighter than separate registrations when many objects are observed.
    [[nodiscard]] QBObservation observeKeyPaths(const QStringList& keyPaths, QBObserverCallback callback);
    // Runs the callback when this object is destroyed (the base of QBWeakPointer).
    [[nodiscard]] QBObservation observeDestruction(std::function<void()> callback);
    bool isObserved() const { return observation_ != nullptr; }

    // Announces a change of a key to its observers and to the observers of keys
    // that depend on it. Call after the value is stored. Without a change it
    // announces a plain setting; nothing is made for an object no one observes
    // (every column of every loaded row is announced).
    void didChangeValueForKey(QAnyStringView key)
    {
        if (observation_)
            notifyObservers(key);
    }
    void didChangeValueForKey(QAnyStringView key, const QBKeyValueChange& change)
    {
        if (observation_)
            notifyObservers(key, change);
    }

protected:
    virtual QVariant valueForUndefinedKey(const QString& key) const;
    virtual bool setValueForUndefinedKey(const QVariant& value, const QString& key);

    // Stores value into field and announces key when they differ; answers
    // whether it changed. The concise body of a plain observable setter.
    template <class T, class U>
    bool setAndNotify(T& field, U&& value, QAnyStringView key)
    {
        if (field == value)
            return false;
        field = std::forward<U>(value);
        didChangeValueForKey(key);
        return true;
    }

private:
    friend class QBObservationState;
    void notifyObservers(QAnyStringView key);
    void notifyObservers(QAnyStringView key, const QBKeyValueChange& change);

    QBObservationState* observation_ = nullptr;
};

Q_DECLARE_METATYPE(QBRuntimeObject*)

// Objects travel in QVariant as QBRuntimeObject* (always the base pointer, so
// that any reader can unwrap them). Lists of objects travel as QVariantList.
inline QVariant qbWrap(const QBRuntimeObject* object)
{
    return object ? QVariant::fromValue(const_cast<QBRuntimeObject*>(object)) : QVariant();
}

// The object in a variant, or nullptr when it holds none (or another type).
inline QBRuntimeObject* qbUnwrap(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QBRuntimeObject*>())
        return *static_cast<QBRuntimeObject* const*>(value.constData());
    return nullptr;
}

template <class T>
T* qbUnwrap(const QVariant& value)
{
    return dynamic_cast<T*>(qbUnwrap(value));
}

template <class Container>
QVariantList qbWrapList(const Container& objects)
{
    QVariantList list;
    list.reserve(qsizetype(objects.size()));
    for (const auto* object : objects)
        list.append(qbWrap(object));
    return list;
}

// The objects of a list that are of type T, in order; others are skipped.
template <class T>
QList<T*> qbObjectsOfType(const QList<QBRuntimeObject*>& objects)
{
    QList<T*> typed;
    for (QBRuntimeObject* object : objects)
        if (T* each = dynamic_cast<T*>(object))
            typed.append(each);
    return typed;
}

// The objects of a list variant that are of type T, in order; others are skipped.
template <class T = QBRuntimeObject>
QList<T*> qbUnwrapList(const QVariant& value)
{
    QList<T*> objects;
    const QVariantList list = value.toList();
    objects.reserve(list.size());
    for (const QVariant& element : list)
        if (T* object = qbUnwrap<T>(element))
            objects.append(object);
    return objects;
}
