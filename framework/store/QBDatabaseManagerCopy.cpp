#include "store/QBDatabaseManagerCopy.h"

#include "store/QBDatabaseManagerCopyTask.h"
#include "store/QBDatabaseObject.h"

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

} // namespace

void QBDatabaseManagerCopyDetail::registerFactory(std::type_index type, Factory factory)
{
    Factories& f = factories();
    QMutexLocker lock(&f.mutex);
    f.byType.insert(type, std::move(factory));
}

std::unique_ptr<QBDatabaseManager> QBDatabaseManagerCopyDetail::newManagerLike(const QBDatabaseManager& original)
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

namespace QB {
bool copiesMembersOnTheirOwn(const QBDatabaseManager& copy)
{
    return QBDatabaseManagerCopyTask::isFillingMembersApart(copy);
}

bool copyTaskReaches(const QBDatabaseManager& copy, const QBDatabaseObject& member)
{
    if (!copiesMembersOnTheirOwn(copy) || member.isDeleted() || member.ID().isEmpty())
        return false;
    // An object with an ID is registered under it (setID registers it again): no lookup,
    // which a holder of many members would pay for each.
    const QBDatabaseManager* original = member.databaseManager();
    Q_ASSERT(!original || original->objects().objectForKey(QStringView(member.ID())) == &member);
    return original && original == copy.originalDatabaseManager();
}

std::unique_ptr<QBDatabaseManager> copyDatabaseManager(QBDatabaseManager& original)
{
    // Every live object is copied, so the copy answers objectWithID for all of them;
    // references between the shadows resolve by ID once all are registered.
    QBDatabaseManagerCopyTask task(original, QBDatabaseManagerCopyTask::Order::AsLoaded);
    task.advance(std::chrono::nanoseconds::zero());
    return task.takeCopy();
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
