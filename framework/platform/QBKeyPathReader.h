#pragma once

#include "platform/QBKeyValueCoding.h"

#include <QVariant>

class QBClass;
struct QBProperty;
class QBRuntimeObject;

// Reads one key path from many objects of one class: the first key's property is
// resolved once, so that each read is that property's getter. Objects of another
// class, or whose class answers keys its own way, and the path's later keys go
// through qbValueForKeyPath; the values are the same either way.
class QBKeyPathReader {
public:
    QBKeyPathReader() = default;
    QBKeyPathReader(const QBKeyPath& path, const QBClass* cls);

    const QBKeyPath& path() const { return path_; }
    const QBClass* objectClass() const { return class_; }

    QVariant read(const QBRuntimeObject* receiver) const;
    QVariant read(const QVariant& receiver) const;
    // For a one-key path: the property whose getter gives the value for this
    // object, when read() would call just that getter; nullptr otherwise.
    const QBProperty* directProperty(const QBRuntimeObject* receiver) const;

    // The class of the first element when it is an object, else nullptr: the class
    // a reader of a list is best made for.
    static const QBClass* classOfFirstObject(const QVariantList& elements);

private:
    QBKeyPath path_;
    const QBClass* class_ = nullptr;
    const QBProperty* first_ = nullptr; // the first key's property in class_, if any
};
