/*
 * Checks how a document's database is opened, migrated, reported, loaded and prepared for
 * synchronization. Many tests save and close the document, alter its file directly through SQLite,
 * reopen it with the database manager and then read the result back with plain SQL. The others
 * watch what an open queues on the event loop, or prepare a synchronization between two open
 * databases. Work that an open queues only runs once the loop turns, so those tests turn it
 * explicitly before looking.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "library/ZVApplicationResources.h"
#include "library/ZVDatabaseManagerSynchronization.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include <sqlite3.h>

namespace {

// Runs for the whole time given, even when nothing is pending, so that events posted by other
// events also get their turn.
void turnEventLoop(int ms = 50)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One call of the usage reporter, kept so that tests can look at it after the event loop has
// turned.
struct ReportedEvent {
    QString name;
    QVariantMap properties;
    QVariant document;
};

class ZVDatabaseManagerTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // The reporter is static and outlives the fixture, while this lambda holds a pointer to
        // it. TearDown therefore replaces it with an empty one before the fixture goes away.
        ZVDatabaseManager::setUsageReporter([this](const QString& name, const QVariantMap& properties, const QVariant& doc) {
            events.append({name, properties, doc});
        });
    }
    void TearDown() override
    {
        ZVDatabaseManager::setUsageReporter([](const QString&, const QVariantMap&, const QVariant&) {});
        ZVModelTest::TearDown();
    }

    // Saves and closes the document, then runs the statements on its file.
    QString closeAndRun(const QString& sql)
    {
        QBError error;
        EXPECT_TRUE(manager->saveChanges(manager->computeChanges(), &error)) << error.message().toStdString();
        // The path has to be read before the manager is reset. Resetting closes the document, so
        // that the statements below work on the saved file alone; library is cleared with it and
        // must not be used until a test opens a document again and fetches it.
        const QString path = manager->URL().toLocalFile();
        manager.reset();
        library = nullptr;
        sqlite3* database = nullptr;
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &database), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(database, sql.toUtf8().constData(), nullptr, nullptr, &message), SQLITE_OK) << message;
        // The message stays null when the statements succeed, and sqlite3_free accepts null.
        sqlite3_free(message);
        sqlite3_close(database);
        return path;
    }

    // Returns the first column of each row as text. An SQL NULL becomes the word NULL, so a query
    // that must tell it from real text has to do so itself.
    QStringList column(const QString& path, const QString& sql)
    {
        QStringList values;
        sqlite3* database = nullptr;
        sqlite3_open(path.toUtf8().constData(), &database);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, sql.toUtf8().constData(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // SQLite owns this text and may reuse it at the next step, so it is copied into a
            // QString at once.
            const auto* text = sqlite3_column_text(statement, 0);
            values.append(text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QStringLiteral("NULL"));
        }
        // The statement has to be finalized first, because sqlite3_close refuses a connection that
        // still has open statements.
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return values;
    }

    // Builds a script that marks the file with the given version and adds actions in the old
    // parameter layout. The extractCategory rows differ in parameter2: NULL in X1, text in X2 and
    // the integer 42 in X3, which covers the three kinds of value a migration has to move. The
    // setVar row S1 fills all five parameters with a to e, so that a shift by one place can be
    // read off directly.
    static QString actionsOf(const QString& version)
    {
        return QStringLiteral("UPDATE QBMetadata SET version = '%1';"
                              "INSERT INTO QBAction (ID, name, parameter1, parameter2, parameter3, parameter4, parameter5)"
                              " VALUES ('X1', 'extractCategory', 'p1', NULL, 'old3', NULL, NULL);"
                              "INSERT INTO QBAction (ID, name, parameter1, parameter2, parameter3, parameter4, parameter5)"
                              " VALUES ('X2', 'extractCategory', 'p1', 'p2', NULL, NULL, NULL);"
                              "INSERT INTO QBAction (ID, name, parameter1, parameter2, parameter3, parameter4, parameter5)"
                              " VALUES ('S1', 'setVar', 'a', 'b', 'c', 'd', 'e');"
                              "INSERT INTO QBAction (ID, name, parameter1, parameter2, parameter3, parameter4, parameter5)"
                              " VALUES ('X3', 'extractCategory', 'p1', 42, NULL, NULL, NULL);")
            .arg(version);
    }

    QList<ReportedEvent> events;
};

TEST_F(ZVDatabaseManagerTest, UpdateFilesFollowTheStoredVersion)
{
    const QString file = ZVUpdateStatementsResource;
    // A file is due when its version is higher than the stored one. Stored 1.0.2 gives 1.0.4 and
    // 1.0.5; 1.0.3 has no update file yet is accepted as a stored version and gives the same two.
    // "1.0" counts as 1.0.0, and the newest version gives none.
    const struct {
        const char* stored;
        QStringList versions;
    } cases[] = {
        {"1.0", {"1.0.1", "1.0.2", "1.0.4", "1.0.5"}},
        {"1.0.0", {"1.0.1", "1.0.2", "1.0.4", "1.0.5"}},
        {"1.0.2", {"1.0.4", "1.0.5"}},
        {"1.0.3", {"1.0.4", "1.0.5"}},
        {"1.0.5", {}},
    };
    for (const auto& c : cases) {
        QStringList expected;
        for (const QString& version : c.versions)
            expected.append(file.arg(version));
        EXPECT_EQ(manager->updateStatementsFilesForVersion(QString::fromLatin1(c.stored)), expected) << c.stored;
    }
    for (const QString& version : ZVDatabaseManager::updateVersions())
        EXPECT_TRUE(QFile::exists(file.arg(version))) << version.toStdString();
    // A newly created document already carries the newest version and needs no migration.
    EXPECT_EQ(manager->version(), QStringLiteral("1.0.5"));
}

TEST_F(ZVDatabaseManagerTest, OpeningAnOldDocumentMigratesTheMovedActionParameters)
{
    // Version 1.0.0 makes all the update files run when the document is opened again.
    const QString path = closeAndRun(actionsOf(QStringLiteral("1.0.0")));
    manager = openDocument(QStringLiteral("test.zdb"));
    ASSERT_TRUE(manager);
    // The migrated document is closed before its file is read through a separate connection.
    manager.reset();

    EXPECT_EQ(column(path, QStringLiteral("SELECT version FROM QBMetadata")), QStringList{"1.0.5"});
    // The old parameter2 has moved to parameter3, and parameter2 now holds the ID of a new
    // QBParameter row whose string is "var". For X1 this overwrites "old3" with NULL, and for X3
    // the integer 42 arrives as text. Ordering by ID ties the three results to X1, X2 and X3.
    const QStringList extract = column(
        path, QStringLiteral("SELECT p.string || '|' || ifnull(a.parameter3, 'NULL') FROM QBAction a JOIN QBParameter p "
                             "ON p.ID = a.parameter2 WHERE a.name = 'extractCategory' ORDER BY a.ID"));
    EXPECT_EQ(extract, QStringList({"var|NULL", "var|p2", "var|42"})) << "NULL stays NULL; a number moves as text";
    // The values a, b, c, d, e become a, new parameter, b, c, d: b to d each move one place on and
    // e falls off the end. Joined without parameter2 they read "abcd", and the new parameter holds
    // "extract".
    const QStringList setVar = column(
        path, QStringLiteral("SELECT p.class || '|' || p.string || '|' || a.parameter1 || a.parameter3 || a.parameter4 || "
                             "a.parameter5 FROM QBAction a JOIN QBParameter p ON p.ID = a.parameter2 WHERE a.name = 'setVar'"));
    EXPECT_EQ(setVar, QStringList({"QBStringParameter|extract|abcd"})) << "the former fifth parameter is dropped";
}

TEST_F(ZVDatabaseManagerTest, OnlyTheMigrationsOfNewerVersionsRunAndReadOnlyOpensChangeNothing)
{
    const QString path = closeAndRun(actionsOf(QStringLiteral("1.0.2")));
    // The read-only open comes first, while there is still something to migrate: afterwards the
    // version must still be 1.0.2 and no parameter row may exist.
    auto readOnly = openDocument(QStringLiteral("test.zdb"), true);
    ASSERT_TRUE(readOnly);
    readOnly.reset();
    EXPECT_EQ(column(path, QStringLiteral("SELECT version FROM QBMetadata")), QStringList{"1.0.2"});
    EXPECT_EQ(column(path, QStringLiteral("SELECT count(*) FROM QBParameter")), QStringList{"0"});

    manager = openDocument(QStringLiteral("test.zdb"));
    ASSERT_TRUE(manager);
    manager.reset();
    // Only 1.0.4 and 1.0.5 run from here. The extractCategory rows keep their old parameter2,
    // whereas the setVar values still shift, so "cde" in parameters 3 to 5 becomes "bcd".
    EXPECT_EQ(column(path, QStringLiteral("SELECT parameter2 FROM QBAction WHERE name = 'extractCategory' ORDER BY ID")),
              QStringList({"NULL", "p2", "42"}))
        << "extractCategory was migrated before 1.0.2";
    EXPECT_EQ(column(path, QStringLiteral("SELECT parameter3 || parameter4 || parameter5 FROM QBAction WHERE name = 'setVar'")),
              QStringList{"bcd"});
}

TEST_F(ZVDatabaseManagerTest, AFailingMigrationFailsTheOpenAndLeavesTheFileAsItWas)
{
    // Without the QBParameter table the migration's insert cannot succeed, so the failure comes in
    // the middle of the update.
    const QString path = closeAndRun(actionsOf(QStringLiteral("1.0.0")) + QStringLiteral("DROP TABLE QBParameter;"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is compared byte by byte at the end, so even a changed version number or a
    // half-applied update would show.
    const QByteArray before = file.readAll();
    file.close();

    QBError error;
    auto opened = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &document, false, false, &error);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error.domain(), QBDatabaseErrorDomain);
    EXPECT_EQ(error.code(), 1);
    // The message names the failing statement but leaves out its literal values, which is why
    // 'var' must not appear in it.
    EXPECT_TRUE(error.message().contains(QStringLiteral("INSERT INTO QBParameter"))) << error.message().toStdString();
    EXPECT_FALSE(error.message().contains(QStringLiteral("'var'")));

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(ZVDatabaseManagerTest, ANewerDocumentOrOneWithoutLibraryIsRefused)
{
    // One step above the newest known version is enough to be refused.
    const QString path = closeAndRun(QStringLiteral("UPDATE QBMetadata SET version = '1.0.6'"));
    QBError error;
    EXPECT_FALSE(QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &document, false, false, &error));
    EXPECT_TRUE(error.message().contains(QStringLiteral("newer"))) << error.message().toStdString();

    sqlite3* database = nullptr;
    sqlite3_open(path.toUtf8().constData(), &database);
    // The version is put back to a known one, so that the deleted library row is the only reason
    // left for a refusal.
    sqlite3_exec(database, "UPDATE QBMetadata SET version = '1.0.5'; DELETE FROM ZVLibrary;", nullptr, nullptr, nullptr);
    sqlite3_close(database);
    // The error of the first open is cleared, otherwise its contents could satisfy the check
    // below.
    error = QBError();
    EXPECT_FALSE(QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &document, true, false, &error));
    EXPECT_EQ(error.code(), 1);
}

TEST_F(ZVDatabaseManagerTest, AWritableOpenReportsTheDocumentsCountsOnce)
{
    addAccount("A");
    addAccount("B");
    addCategory("Food");
    // closeAndRun resets the library pointer, so the ID is taken before.
    const QString libraryID = library->ID();
    const QString path = closeAndRun(QString());
    // Lets reports still queued by earlier opens arrive, then drops them, so that the counts below
    // belong to this test's opens.
    turnEventLoop();
    events.clear();

    // None of these three may report: a read-only open, an open without a document object and an
    // in-memory style copy made from the latter. They are kept alive while the loop turns, so that
    // a late report would be noticed.
    auto readOnly = openDocument(QStringLiteral("test.zdb"), true);
    auto withoutDocument = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false);
    ASSERT_TRUE(withoutDocument);
    auto copy = QB::copyDatabaseManager(*withoutDocument);
    turnEventLoop();
    EXPECT_TRUE(events.isEmpty());

    manager = openDocument(QStringLiteral("test.zdb"));
    EXPECT_TRUE(events.isEmpty()) << "handed over once the open has returned";
    turnEventLoop();
    ASSERT_EQ(events.size(), 1);
    const ReportedEvent& event = events.first();
    EXPECT_EQ(event.name, QStringLiteral("Document"));
    // The document is identified by its library's ID.
    EXPECT_EQ(event.document.toString(), libraryID);
    // Counts arrive as values that read as decimal text: accounts A and B give "2", the category
    // Food gives "1", and classes without objects are reported as "0" and not left out.
    EXPECT_EQ(event.properties.value(QStringLiteral("ZVAccount")).toString(), QStringLiteral("2"));
    EXPECT_EQ(event.properties.value(QStringLiteral("ZVCategory")).toString(), QStringLiteral("1"));
    EXPECT_EQ(event.properties.value(QStringLiteral("ZVTransaction")).toString(), QStringLiteral("0"));
    EXPECT_EQ(event.properties.value(QStringLiteral("Linxo")).toInt(), 0);
    EXPECT_TRUE(event.properties.contains(QStringLiteral("ZVChangePlannedTransactionsStatus")));
    EXPECT_EQ(event.properties.value(QStringLiteral("ZVInvoice")).toString(), QStringLiteral("0"));
    // The account is called A, so a property of that name would mean that document contents had
    // leaked into the keys.
    for (auto it = event.properties.cbegin(); it != event.properties.cend(); ++it)
        EXPECT_NE(it.key(), QStringLiteral("A")) << "no names of the document";
}

TEST_F(ZVDatabaseManagerTest, AfterLoadingTheScheduledAndRemainingComputationsRunOnce)
{
    closeAndRun(QString());
    manager = openDocument(QStringLiteral("test.zdb"));
    ASSERT_TRUE(manager);
    int scheduled = 0, budgets = 0, remaining = 0;
    QStringList order;
    // The bodies capture the counters by reference and record their order. They are installed
    // after the open has returned, which still catches the computations because these wait for the
    // event loop.
    ZVLibrary::ComputationBodies bodies;
    bodies.scheduledTransactions = [&](ZVLibrary&, const QDateTime&) { ++scheduled; order.append("scheduled"); };
    bodies.budgets = [&](ZVLibrary&) { ++budgets; };
    bodies.remainingTransactions = [&](ZVLibrary&, const QDateTime&, bool) { ++remaining; order.append("remaining"); };
    manager->library()->setComputationBodies(bodies);
    turnEventLoop(100);
    EXPECT_EQ(order, QStringList({"scheduled", "remaining"}));
    // Loading does not request the budgets by itself. With these replacement bodies nothing else
    // does either, so the count stays at 0.
    EXPECT_EQ(budgets, 0);

    // A new document gets none.
    auto fresh = openDocument(QStringLiteral("fresh.zdb"));
    // The same bodies and counters are used again: had the new document requested the computation,
    // scheduled would rise from 1 to 2.
    fresh->library()->setComputationBodies(bodies);
    turnEventLoop(100);
    EXPECT_EQ(scheduled, 1);
}

TEST_F(ZVDatabaseManagerTest, SynchronizationRunsTwoStepsSplitAtTheBudgetPeriods)
{
    addCategory("Food");
    ZVAccount* account = addAccount("A");
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
    account->addTransactions({transaction});
    ZVDatabaseManagerSynchronization synchronization(*manager, nullptr);
    // Steps are numbered from 1. The first takes objects up to priority 2000, such as accounts;
    // the last has no upper bound and takes the rest, such as transactions and objects without a
    // priority.
    EXPECT_EQ(synchronization.numberOfSynchronizationSteps(), 2);
    EXPECT_EQ(synchronization.maximumSynchronizationPriorityForStep(1), 2000u);
    EXPECT_EQ(synchronization.maximumSynchronizationPriorityForStep(2), QBDatabaseManagerSynchronization::NoPriorityBound);

    const QStringList first = synchronization.synchronizingObjectIDsForStep(*manager, 1);
    const QStringList second = synchronization.synchronizingObjectIDsForStep(*manager, 2);
    EXPECT_TRUE(first.contains(account->ID()));
    EXPECT_FALSE(first.contains(transaction->ID()));
    EXPECT_TRUE(second.contains(transaction->ID()));
    EXPECT_TRUE(second.contains(library->ID())) << "the library has no priority";

    // The preparation runs on the document's side against another database.
    auto other = openDocument(QStringLiteral("other.zdb"));
    ASSERT_TRUE(other);
    // Both preparations run in step order, and with an other database that lacks this account they
    // must still leave it in the library.
    synchronization.prepareSynchronization(1, *other);
    synchronization.prepareSynchronization(2, *other);
    EXPECT_EQ(library->accounts().size(), 1);
}

} // namespace

namespace {

// A schedule the other copy deleted: its occurrences take the statuses they have there,
// and a finished, empty one goes here too.
TEST_F(ZVDatabaseManagerTest, AScheduleDeletedInTheOtherCopyHandsOverItsOccurrencesAndGoesOnceFinished)
{
    ZVAccount* account = addAccount("A");
    // Makes a monthly schedule from 10 January 2020 with one split of -10. The count is the number
    // of occurrences still allowed, so a schedule made with 0 is finished from the start and has
    // no transactions.
    const auto schedule = [&](const QString& name, std::optional<qint64> count) {
        auto* made = QBDatabaseObject::create<ZVScheduledTransaction>(manager.get());
        made->setName(name);
        made->setDate(QDateTime(QDate(2020, 1, 10), QTime(12, 0), Qt::UTC));
        made->setFrequency(QBDuration(QBDuration::Month, 1));
        made->setNumberOfOccurrences(count);
        made->setAccount(account);
        made->addSplit()->setAmount(decimal(QStringLiteral("-10")));
        library->addScheduledTransactions({made});
        return made;
    };
    ZVScheduledTransaction* running = schedule(QStringLiteral("Rent"), 1);
    // Up to 1 March a monthly schedule would be due on 10 January and 10 February, but the count
    // of 1 stops it after the first.
    running->createTransactions(QDateTime(QDate(2020, 3, 1), QTime(12, 0), Qt::UTC));
    ASSERT_EQ(running->transactions().size(), 1);
    ZVTransaction* occurrence = *running->transactions().begin();
    ZVScheduledTransaction* finished = schedule(QStringLiteral("Done"), 0);
    // Equal to "Done" except that the other database does not list it as deleted, which shows that
    // being finished and empty is not enough to be removed.
    ZVScheduledTransaction* kept = schedule(QStringLiteral("Kept"), 0);

    auto other = openDocument(QStringLiteral("other.zdb"));
    ASSERT_TRUE(other);
    // Created under the same ID, which is how the two databases recognise the occurrence as one
    // object. Only its status differs.
    auto* there = QBDatabaseObject::create<ZVTransaction>(other.get(), occurrence->ID());
    there->setStatus(ZVTransactionStatus::clearedStatus());
    // The IDs are recorded as deleted in the other database although the schedules were never
    // created there; the record is all the preparation needs.
    other->addDeletedID(running->ID());
    other->addDeletedID(finished->ID());

    ZVDatabaseManagerSynchronization synchronization(*manager, nullptr);
    synchronization.prepareSynchronization(1, *other);
    EXPECT_EQ(occurrence->status(), ZVTransactionStatus::clearedStatus());
    // Realised there, the occurrence leaves its finished schedule, which goes; the occurrence stays.
    EXPECT_FALSE(occurrence->isDeleted());
    EXPECT_TRUE(running->isDeleted());
    EXPECT_TRUE(finished->isDeleted());
    EXPECT_FALSE(kept->isDeleted()) << "not deleted there";
}

} // namespace
