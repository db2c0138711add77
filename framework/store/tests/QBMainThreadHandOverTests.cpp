/*
 * Checks that work kept on a worker thread stays queued per manager until that manager is handed
 * over. Two managers opened in one temporary folder supply the objects; the worker queues four
 * closures and withdraws one object, then the main thread hands over each manager in turn. The
 * closures append to a shared list, which shows what ran and in which order.
 */
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "store/QBMainThreadHandOver.h"

namespace {

std::unique_ptr<TestManager> openManager(const QTemporaryDir& folder, const char* name)
{
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QString::fromLatin1(name)));
    return QBDatabaseManager::open<TestManager>(url, nullptr, false, false);
}

// Work kept on a worker waits for its own manager's hand-over, runs once in the
// order kept, and never runs for an object that withdrew it.
TEST(QBMainThreadHandOver, KeptWorkRunsOnceWhenItsOwnManagerIsHandedOver)
{
    QTemporaryDir folder;
    auto loaded = openManager(folder, "loaded.zdb");
    auto other = openManager(folder, "other.zdb");
    ASSERT_TRUE(loaded && other);
    auto* first = QBDatabaseObject::create<TestItem>(loaded.get());
    auto* gone = QBDatabaseObject::create<TestItem>(loaded.get());
    auto* elsewhere = QBDatabaseObject::create<TestItem>(other.get());
    QStringList ran;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QBMainThreadHandOver::keep(first, [&] { ran << QStringLiteral("first"); });
        QBMainThreadHandOver::keep(first, [&] { ran << QStringLiteral("first again"); });
        QBMainThreadHandOver::keep(gone, [&] { ran << QStringLiteral("gone"); });
        QBMainThreadHandOver::keep(elsewhere, [&] { ran << QStringLiteral("elsewhere"); });
        // Withdrawn after its work was kept, so the call has to drop work that is already queued.
        QBMainThreadHandOver::withdraw(gone);
    }));
    worker->start();
    // The list is captured by reference and has no lock: the main thread reads it only once the
    // worker has ended.
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_TRUE(ran.isEmpty()) << "nothing runs before the hand-over";

    QBMainThreadHandOver::handOver(loaded.get());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("first again")}));
    EXPECT_FALSE(QBMainThreadHandOver::isWaiting(first));
    EXPECT_TRUE(QBMainThreadHandOver::isWaiting(elsewhere));

    QBMainThreadHandOver::handOver(loaded.get());
    EXPECT_EQ(ran.size(), 2) << "a second hand-over runs nothing again";
    QBMainThreadHandOver::handOver(other.get());
    EXPECT_EQ(ran.last(), QStringLiteral("elsewhere"));
    EXPECT_FALSE(QBMainThreadHandOver::isWaiting(elsewhere));
}

} // namespace
