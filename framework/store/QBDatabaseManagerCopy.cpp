#include "store/QBDatabaseManagerCopy.h"

#include "platform/QBLogging.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Factories {
    QMutex mutex;
    QHash<std::type_index, QBDatabaseManagerCopyDetail::Factory> byType;
};

Factories& factories()
{
    static Factories instance;
    return instance;
}

std::unique_ptr<QBDatabaseManager> newManagerLike(const QBDatabaseManager& original)
{
    Factories& f = factories();
    QMutexLocker lock(&f.mutex);
    const auto found = f.byType.constFind(std::type_index(typeid(original)));
    if (found != f.byType.cend())
        return (*found)();
    if (typeid(original) != typeid(QBDatabaseManager))
        qCWarning(lcQBStore) << "copy of an unregistered manager class" << typeid(original).name()
                             << "is a plain manager";
    return std::make_unique<QBDatabaseManager>();
}

} // namespace

void QBDatabaseManagerCopyDetail::registerFactory(std::type_index type, Factory factory)
{
    Factories& f = factories();
    QMutexLocker lock(&f.mutex);
    f.byType.insert(type, std::move(factory));
}

namespace QB {
std::unique_ptr<QBDatabaseManager> copyDatabaseManager(QBDatabaseManager& original)
{
    std::unique_ptr<QBDatabaseManager> copy = newManagerLike(original);
    copy->setOriginalDatabaseManager(&original);
    copy->setLoaded(false);

    // Every live object is copied, so the copy answers objectWithID for all of them;
    // references between the shadows resolve by ID once all are registered.
    const QList<QBDatabaseObject*> objects = original.allObjects();
    copy->reserveObjects(objects.size());
    for (QBDatabaseObject* object : objects) {
        if (object->isDeleted() || original.objects().objectForKey(object->ID()) != object)
            continue;
        // A holder copies its members as it is copied: they are there already.
        if (copy->objects().objectForKey(object->ID()))
            continue;
        object->copyInDatabaseManager(copy.get());
    }
    copy->removeAllObjectRequests();
    // The root's shadow is the copy's object under its ID, when the root was copied at all.
    if (QBDatabaseObject* root = original.rootObject();
        root && !root->isDeleted() && original.objects().objectForKey(root->ID()) == root)
        copy->setRootObject(copy->objects().objectForKey(root->ID()));

    const QHash<QString, QDateTime>& tombstones = original.deletedIDs();
    for (auto it = tombstones.cbegin(); it != tombstones.cend(); ++it)
        copy->addDeletedID(it.key(), it.value());
    return copy;
}

void commitChangesToOriginalDatabaseManager(QBDatabaseManager& copy)
{
    if (!copy.originalDatabaseManager())
        return;
    // Objects the copy left as they were write nothing: only the others are sorted, each
    // by its priority read once. Lower priorities (currencies, categories, accounts) go
    // before what refers to them; equal ones keep their creation order.
    std::vector<std::pair<quint64, QBDatabaseObject*>> changed;
    qsizetype made = 0;
    for (QBDatabaseObject* object : copy.allObjects()) {
        if (object->hasChangesToCommit()) {
            changed.emplace_back(object->synchronizationPriority(), object);
            if (!object->originalObject())
                ++made;
        }
    }
    // Objects made in the copy become new objects of the original: its registry grows once.
    copy.originalDatabaseManager()->reserveObjects(made);
    std::stable_sort(changed.begin(), changed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : changed)
        entry.second->commitChangesToOriginalDatabaseManager();
    copy.originalDatabaseManager()->removeAllObjectRequests();
}
} // namespace QB
