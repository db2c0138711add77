#include "store/QBMainThreadHandOver.h"

#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <mutex>
#include <vector>

namespace {

std::mutex& handOverLock()
{
    static std::mutex lock;
    return lock;
}

// By object: an object of a load still on its worker is never read, only its address.
QHash<const QBDatabaseObject*, std::vector<std::function<void()>>>& keptWork()
{
    static QHash<const QBDatabaseObject*, std::vector<std::function<void()>>> kept;
    return kept;
}

} // namespace

void QBMainThreadHandOver::keep(const QBDatabaseObject* object, std::function<void()> block)
{
    if (!object || !block)
        return;
    const std::lock_guard<std::mutex> lock(handOverLock());
    keptWork()[object].push_back(std::move(block));
}

void QBMainThreadHandOver::withdraw(const QBDatabaseObject* object)
{
    const std::lock_guard<std::mutex> lock(handOverLock());
    keptWork().remove(object);
}

void QBMainThreadHandOver::handOver(const QBDatabaseManager* manager)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!manager)
        return;
    std::vector<std::function<void()>> due;
    {
        // An object of another load may be going on its worker: it waits here.
        const std::lock_guard<std::mutex> lock(handOverLock());
        if (keptWork().isEmpty())
            return;
        // Few objects keep work (a library, its currencies), made early in a load:
        // the walk ends once none is left waiting, not after every row of the document.
        for (const QBDatabaseObject* object : manager->allObjects()) {
            const auto found = keptWork().find(object);
            if (found == keptWork().end())
                continue;
            for (std::function<void()>& block : *found)
                due.push_back(std::move(block));
            keptWork().erase(found);
            if (keptWork().isEmpty())
                break;
        }
    }
    // The manager is the main thread's now: nothing deletes its objects meanwhile.
    for (const std::function<void()>& block : due)
        block();
}

bool QBMainThreadHandOver::isWaiting(const QBDatabaseObject* object)
{
    const std::lock_guard<std::mutex> lock(handOverLock());
    return keptWork().contains(object);
}
