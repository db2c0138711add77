#pragma once

#include "platform/QBClass.h"
#include "platform/QBKeyValueCoding.h"

#include <QList>
#include <QMetaType>
#include <QSet>

#include <utility>

class QBRuntimeObject;

// Reads the objects of a to-many property straight from its typed getter, for the
// observer's top-level lists: what the key path's QVariant list gives, in its order and
// without its null elements, but without a QVariant per element. A property's type is
// read so once a class registers it (registerCollectionsOf<T>: lists and sets of T*);
// any other value, a longer path or a class that answers keys its own way is left to
// the caller.
class QBObserverCollections {
public:
    template <class T>
    static void registerCollectionsOf()
    {
        registerReader(QMetaType::fromType<QSet<T*>>(), &appendElements<QSet<T*>>);
        registerReader(QMetaType::fromType<QList<T*>>(), &appendElements<QList<T*>>);
    }

    // Appends to out the objects the one-key path gives for the object; false, and
    // nothing appended, when they must be read through qbValueForKeyPath.
    static bool appendObjects(const QBRuntimeObject* object, const QBKeyPath& path, QList<QBRuntimeObject*>& out);

private:
    using Reader = void (*)(const QBProperty& property, const QBRuntimeObject& object, QList<QBRuntimeObject*>& out);

    static void registerReader(QMetaType type, Reader reader);
    static Reader readerOf(QMetaType type);

    template <class Collection>
    static void appendElements(const QBProperty& property, const QBRuntimeObject& object, QList<QBRuntimeObject*>& out)
    {
        Collection collection;
        property.getExact(object, &collection);
        out.reserve(out.size() + qsizetype(collection.size()));
        for (const auto* element : std::as_const(collection))
            if (element)
                out.append(const_cast<QBRuntimeObject*>(static_cast<const QBRuntimeObject*>(element)));
    }
};
