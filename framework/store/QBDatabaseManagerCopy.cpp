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

using Prioritized = std::vector<std::pair<quint64, QBDatabaseObject*>>;

// The entries by priority, equal ones in their order. Each class has one priority, so few
// occur: the entries are counted out by priority in one pass (a sort compared them some
// twenty times each). Many priorities are sorted.
void sortByPriority(Prioritized& entries)
{
    constexpr size_t fewPriorities = 16;
    std::vector<quint64> priorities;
    std::vector<size_t> rankOfEntry(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const quint64 priority = entries[i].first;
        const auto found = std::find(priorities.begin(), priorities.end(), priority);
        if (found == priorities.end() && priorities.size() == fewPriorities) {
            std::stable_sort(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            return;
        }
        rankOfEntry[i] = size_t(found - priorities.begin());
        if (found == priorities.end())
            priorities.push_back(priority);
    }
    // Where each priority's entries start, the lowest first.
    std::vector<size_t> order(priorities.size());
    for (size_t rank = 0; rank < order.size(); ++rank)
        order[rank] = rank;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return priorities[a] < priorities[b]; });
    std::vector<size_t> next(priorities.size(), 0);
    for (size_t rank : rankOfEntry)
        ++next[rank];
    size_t start = 0;
    for (size_t rank : order)
        start += std::exchange(next[rank], start);
    Prioritized sorted(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        sorted[next[rankOfEntry[i]]++] = entries[i];
    entries.swap(sorted);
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
    Prioritized changed;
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
    sortByPriority(changed);
    for (const auto& entry : changed)
        entry.second->commitChangesToOriginalDatabaseManager();
    copy.originalDatabaseManager()->removeAllObjectRequests();
}
} // namespace QB
