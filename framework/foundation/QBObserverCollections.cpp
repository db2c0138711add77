/*
 * Keeps one table for the whole process that maps a collection's metatype to the function that
 * reads it, and uses it to answer one-key paths. appendObjects narrows down through object, path,
 * property, typed getter and reader, and returns false at the first that does not fit, before out
 * is touched. The mutex covers only the table, so the getter itself runs unlocked.
 */
#include "foundation/QBObserverCollections.h"

#include "platform/QBRuntimeObject.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

// Registrations come from class descriptors, which any thread may make first.
std::mutex& readersMutex()
{
    static std::mutex mutex;
    return mutex;
}

using ReaderFunction = void (*)(const QBProperty&, const QBRuntimeObject&, QList<QBRuntimeObject*>&);

std::vector<std::pair<QMetaType, ReaderFunction>>& readers()
{
    static std::vector<std::pair<QMetaType, ReaderFunction>> registered;
    return registered;
}

} // namespace

void QBObserverCollections::registerReader(QMetaType type, Reader reader)
{
    const std::lock_guard<std::mutex> lock(readersMutex());
    // The first reader registered for a type stays, and a repeated registration adds no second
    // entry.
    for (const auto& [known, registered] : readers())
        if (known == type)
            return;
    readers().emplace_back(type, reader);
}

QBObserverCollections::Reader QBObserverCollections::readerOf(QMetaType type)
{
    const std::lock_guard<std::mutex> lock(readersMutex());
    for (const auto& [known, reader] : readers())
        if (known == type)
            return reader;
    return nullptr;
}

bool QBObserverCollections::appendObjects(const QBRuntimeObject* object, const QBKeyPath& path,
                                          QList<QBRuntimeObject*>& out)
{
    // valueForKey answers a declared key with its getter's value only when the class says so.
    if (!object || path.keys().size() != 1 || !object->valuesComeFromProperties())
        return false;
    const QBProperty* property = object->objectClass().property(path.keys().first(), path.hashes().first());
    if (!property || !property->getExact)
        return false;
    // Looked up by the property's exact type, because the reader passes getExact the address of a
    // collection it has built itself.
    const Reader reader = readerOf(property->type);
    if (!reader)
        return false;
    reader(*property, *object, out);
    return true;
}
