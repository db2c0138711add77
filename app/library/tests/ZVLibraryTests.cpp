/*
 * Exercises a document's library through the event loop, the undo manager and the database file.
 * The fixture supplies an open manager and its library, and the tests change these and read the
 * result back. Notification counts are read after pumping events by hand, because requests are
 * queued and not posted at once. Where a second manager is opened, the document is saved first, so
 * that the changes are on disk.
 */
#include <QCoreApplication>
#include <QElapsedTimer>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "platform/QBNotificationCenter.h"
#include "platform/QBUndoManager.h"
#include "library/ZVDatabaseManager.h"

#include <sqlite3.h>

namespace {

using ZVLibraryTest = ZVModelTest;

// Runs the event loop until the idle notifications are out.
void drainEvents()
{
    // Pumps for a fixed 100 ms, at most 10 ms a call, and does not wait for a count, so the same
    // helper can also show that nothing was posted.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_F(ZVLibraryTest, ComputationRequestsCoalesceIntoOneIdleNotification)
{
    int scheduled = 0;
    int budgets = 0;
    QBNotificationToken a = QBNotificationCenter::defaultCenter().addObserver(
        ZVLibrary::ComputeScheduledTransactionsNotification, library, [&](const QBNotification&) { ++scheduled; });
    QBNotificationToken b = QBNotificationCenter::defaultCenter().addObserver(
        ZVLibrary::ComputeBudgetsNotification, library, [&](const QBNotification&) { ++budgets; });
    library->setNeedsComputeScheduledTransactions();
    library->setNeedsComputeScheduledTransactions();
    library->setNeedsComputeBudgets();
    // The setters have only queued so far. After the drain, the two scheduled requests give one
    // post and the budgets request gives its own.
    EXPECT_EQ(scheduled, 0) << "posted when idle";
    drainEvents();
    EXPECT_EQ(scheduled, 1);
    EXPECT_EQ(budgets, 1);
    EXPECT_FALSE(library->isComputingScheduledTransactions());

    // A read-only document never asks.
    manager->saveChanges(manager->computeChanges());
    auto readOnly = openDocument("test.zdb", true);
    ZVLibrary* other = readOnly->library();
    int asked = 0;
    QBNotificationToken c = QBNotificationCenter::defaultCenter().addObserver(
        ZVLibrary::ComputeRemainingTransactionsNotification, other, [&](const QBNotification&) { ++asked; });
    other->setNeedsComputeRemainingTransactions();
    drainEvents();
    EXPECT_EQ(asked, 0);
}

TEST_F(ZVLibraryTest, IncludedInTotalAccountsComeFromTheWholeTree)
{
    addCurrency("EUR");
    ZVAccount* top = addAccount("Top");
    ZVAccountsGroup* group = addGroup("Group");
    ZVAccount* inner = addAccount("Inner", group);
    ZVAccount* excluded = addAccount("Excluded", group);
    excluded->setIncludedInTotal(false);
    // Inner is found inside Group, and Excluded drops out by its flag. Below, the flat list holds
    // the three accounts with false and gains the group itself with true.
    EXPECT_EQ(library->includedInTotalAccounts(), QList<ZVAccount*>({top, inner}));
    EXPECT_EQ(library->flatAccounts(false).size(), 3);
    EXPECT_EQ(library->flatAccounts(true).size(), 4);
}

TEST_F(ZVLibraryTest, ScheduledTransactionsSetWithUndo)
{
    auto* schedule = QBDatabaseObject::create<ZVCategory>(manager.get());
    step([&] { library->addScheduledTransactions({schedule}); });
    EXPECT_TRUE(library->scheduledTransactions().contains(schedule));
    undo();
    EXPECT_TRUE(library->scheduledTransactions().isEmpty());
    redo();
    EXPECT_TRUE(library->scheduledTransactions().contains(schedule));
    // Runs outside step(), since only the immediate effect on the set is checked here.
    library->removeScheduledTransactions({schedule});
    EXPECT_TRUE(library->scheduledTransactions().isEmpty());
}

} // namespace

namespace {

// A table of the application's that cannot be read fails even a read-only open,
// instead of showing the document without its rows.
TEST_F(ZVLibraryTest, AnUnreadableTableFailsTheOpen)
{
    addCategory("Food");
    QBError error;
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error)) << error.message().toStdString();
    const QString path = manager->URL().toLocalFile();
    // Destroys the document's manager before another connection alters the file. The path is read
    // beforehand because manager is null from here on.
    manager.reset();

    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &database), SQLITE_OK);
    // An EXPECT, not an ASSERT, so that the connection below is closed even if the statement
    // fails.
    EXPECT_EQ(sqlite3_exec(database, "DROP TABLE ZVCategory", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);

    auto reopened = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, true, false, &error);
    EXPECT_FALSE(reopened);
    EXPECT_FALSE(error.isNull());
}

} // namespace
