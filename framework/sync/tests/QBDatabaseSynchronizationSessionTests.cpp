/*
 * Runs whole synchronization sessions between two copies of a saved document and checks what the
 * document holds once they end. The fixture saves a document, copies its file, and lets a test
 * edit both copies under a fixed clock; the other copy's path then goes to a session, which a
 * controller drives to a single completion. With a presenter on screen the user's choices are
 * reviewed before they apply, otherwise the defaults do. Edits must be saved before a session can
 * see them in the other file, and the clock must be set before each edit whose date matters.
 */
#include "LibraryTestSupport.h"
#include "SessionTestSupport.h"

#include "foundation/QBClock.h"
#include "foundation/QBFileManagerExtensions.h"
#include "platform/QBDeferredCalls.h"
#include "sync/session/QBDatabaseSynchronizationSession.h"
#include "sync/session/QBDatabaseSynchronizationSessionController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, with no error raised.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes a minute from 0 to 59, as QTime has no others: at(5) is 09:05 UTC on the fixed day. Tests
// order their edits by these minutes.
QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, minute), Qt::UTC);
}

// Flips every change of the groups it is shown, then validates.
class FlippingPresenter : public QBDatabaseSynchronizationSessionPresenter {
public:
    void showPreparing(const QString& text) override { texts.append(text); }
    void showComputing(const QString& text) override { texts.append(text); }
    void showChanges(const QList<QBSynchronizationChangesGroupPtr>& groups) override
    {
        ++reviews;
        // Toggling, instead of setting one fixed value, gives the opposite of whatever default
        // each change came with, so the result differs from an unattended run wherever a change
        // was offered.
        for (const QBSynchronizationChangesGroupPtr& group : groups)
            for (const QBSynchronizationChangePtr& change : group->changes())
                change->setKeepOther(!change->keepOther());
        // Handed to qbDispatchMain so that validate() does not run inside the controller's own
        // call to showChanges. With no controller set, the review stays unanswered.
        if (controller)
            qbDispatchMain([this] { controller->validate(); });
    }
    bool isOnScreen() const override { return onScreen; }
    void close() override { ++closes; }

    // Not owned. synchronize() sets it before the start and destroys the controller before
    // returning, so it is valid during that one run.
    QBDatabaseSynchronizationSessionController* controller = nullptr;
    bool onScreen = true;
    int reviews = 0;
    int closes = 0;
    QStringList texts;
};

// The two arguments of a session's completion. Success is canceled false with an empty error;
// tests hold it in an optional, so a completion that has not come yet differs from a successful
// one.
struct Outcome {
    bool canceled = false;
    QString error;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable belongs to the whole process, so its value is kept for TearDown. Until
        // then, whatever is stored under the user's data folder lands in a temporary one.
        previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        documentPath = folder.filePath(QStringLiteral("document.zdb"));
        otherPath = folder.filePath(QStringLiteral("other.zdb"));
    }
    void TearDown() override
    {
        // The fixed time is static and would carry over into the next test; the null date
        // withdraws it.
        QBClock::setFixedNow(QDateTime());
        // A variable that was unset comes back as empty, which the XDG base directory
        // specification treats as unset.
        qputenv("XDG_DATA_HOME", previousDataHome);
    }

    // The new object takes its dates from the clock in force here and is in memory until save()
    // writes it.
    SessionItem* add(QBDatabaseManager& manager, const QString& name, const QString& parentID = QString())
    {
        auto* item = QBDatabaseObject::create<SessionItem>(&manager);
        item->setName(name);
        item->setParentID(parentID);
        return item;
    }

    // A failed ASSERT leaves this helper, not the test that called it, which carries on with the
    // next statement.
    static void save(QBDatabaseManager& manager)
    {
        QBError error;
        ASSERT_TRUE(manager.saveChanges(manager.computeChanges(), &error)) << error.message().toStdString();
    }

    // A saved document and a second copy of it, both open.
    void makeTwoCopies(const std::function<void(SessionTestManager&)>& fill)
    {
        // 09:00 is the common starting date. Later edits use 09:05 or after, so they are newer
        // than anything both copies began with.
        QBClock::setFixedNow(at(0));
        document = openSessionDocument(documentPath);
        ASSERT_TRUE(document);
        fill(*document);
        // The copy below is made from the file, so an object not saved by now would be missing
        // from it.
        save(*document);
        // Copying the file, instead of filling a second document, gives both sides the same
        // objects with the same IDs; two separate fills would create unrelated ones.
        ASSERT_TRUE(QFile::copy(documentPath, otherPath));
        other = openSessionDocument(otherPath);
        // As in save(), a failure here ends the helper alone, which is why callers test the
        // pointers again before using them.
        ASSERT_TRUE(other);
    }

    // Runs a whole session over the other file; the outcome once it has ended.
    std::optional<Outcome> synchronize(QBDatabaseManagerSynchronization& synchronization, const QString& path,
                                       FlippingPresenter* presenter = nullptr)
    {
        auto session = std::make_shared<QBDatabaseSynchronizationSession>(
            synchronization, QUrl::fromLocalFile(path),
            QBDatabaseSynchronizationSession::openerForClass<SessionTestManager>());
        // Read now because the session is gone by the time a test asks whether its folder was
        // removed.
        workingDirectory = session->workingDirectory();
        std::optional<Outcome> outcome;
        int calls = 0;
        auto controller = std::make_unique<QBDatabaseSynchronizationSessionController>(
            session, [&](bool canceled, const QString& error) {
                // Counted apart from the outcome, since a second completion would overwrite the
                // first one unnoticed.
                ++calls;
                outcome = Outcome{canceled, error};
            });
        // Leaves the controller as the session's holder on this side. If this reference stayed,
        // the session would outlive controller.reset() below, and its working folder could not be
        // expected to go with it.
        session.reset();
        if (presenter) {
            // Both links are made before start(), so that the review finds a controller to answer.
            presenter->controller = controller.get();
            controller->setPresenter(presenter);
        }
        controller->start();
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a timeout
        // the optional returned is empty, and the caller's own ASSERT_TRUE stops the test.
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
        // Destroyed before the count is checked, so that a completion sent while it goes down is
        // counted too.
        controller.reset();
        EXPECT_EQ(calls, 1);
        return outcome;
    }

    std::optional<Outcome> synchronize(const QString& path, FlippingPresenter* presenter = nullptr)
    {
        // The session refers to this object, which may be local because the overload called next
        // destroys the controller before it returns.
        QBDatabaseManagerSynchronization synchronization(*document, nullptr);
        return synchronize(synchronization, path, presenter);
    }

    QTemporaryDir dataHome;
    QTemporaryDir folder;
    QByteArray previousDataHome;
    QString documentPath;
    QString otherPath;
    QString workingDirectory;
    std::unique_ptr<SessionTestManager> document;
    std::unique_ptr<SessionTestManager> other;
};

// Both copies edited apart: dates decide each property, tombstones decide one-sided objects,
// and an object whose parent the receiving side lacks is not offered.
class SessionMergeTest : public SessionTest {
protected:
    // Prepares one object for each rule of the merge. Names ending in Here or There say which side
    // has the later edit, the deletion or the new object; for the orphans they say which side
    // lacks the parent.
    void SetUp() override
    {
        SessionTest::SetUp();
        makeTwoCopies([this](SessionTestManager& manager) {
            for (const char* name : {"laterHere", "laterThere", "equal", "undated", "goneHere", "goneThere"})
                add(manager, QString::fromLatin1(name));
        });
        // The assertions in makeTwoCopies return from that helper alone. Going on after one failed
        // would use null documents below.
        if (HasFatalFailure())
            return;
        QBClock::setFixedNow(at(5));
        // Both sides rename it at 09:05, so the dates tie. The document's value is the default on
        // a tie.
        document->item(QStringLiteral("equal"))->setName(QStringLiteral("equal here"));
        other->item(QStringLiteral("equal"))->setName(QStringLiteral("equal there"));
        other->item(QStringLiteral("laterHere"))->setName(QStringLiteral("laterHere there"));
        document->item(QStringLiteral("laterThere"))->setName(QStringLiteral("laterThere here"));
        other->item(QStringLiteral("undated"))->setName(QStringLiteral("undated there"));
        // Deleted on one side and untouched on the other. By default both deletions hold: goneHere
        // does not come back and goneThere leaves the document.
        document->item(QStringLiteral("goneHere"))->deleteObject();
        other->item(QStringLiteral("goneThere"))->deleteObject();
        add(*document, QStringLiteral("newHere"));
        add(*other, QStringLiteral("newThere"));
        // parentThere can be imported, but when the two sides are compared the document does not
        // have it yet, so its child orphanHere is left out of the changes.
        SessionItem* parentThere = add(*other, QStringLiteral("parentThere"));
        add(*other, QStringLiteral("orphanHere"), parentThere->ID());
        // The mirror case. orphanThere is not offered either, so it stays in the document even in
        // the test that flips the choices and thereby removes parentHere.
        SessionItem* parentHere = add(*document, QStringLiteral("parentHere"));
        add(*document, QStringLiteral("orphanThere"), parentHere->ID());
        QBClock::setFixedNow(at(7));
        document->item(QStringLiteral("laterHere"))->setName(QStringLiteral("laterHere here"));
        other->item(QStringLiteral("laterThere"))->setName(QStringLiteral("laterThere there"));
        // At 09:07 this would beat the other side's 09:05. Once its date is cleared below, the
        // dated value from the other copy becomes the default.
        document->item(QStringLiteral("undated"))->setName(QStringLiteral("undated here"));
        // Edits made at 09:05 and 09:07 go into one save. Their dates come from the moment of the
        // change: if the save set them, laterThere would tie and keep the document's value.
        save(*document);
        save(*other);
        // Written after the save: a document object without a date, in memory.
        document->item(QStringLiteral("undated here"))->setLastModificationDate(QDateTime());
        // Read after the last save, as the reference for showing that a session leaves the other
        // file alone.
        otherBytes = bytesOf(otherPath);
        other.reset();
    }

    // Sorted so that the order of items() does not matter. Expected lists must therefore be
    // written in QString order, where capitals come before small letters.
    QStringList names() const
    {
        QStringList all;
        for (SessionItem* item : document->items())
            all.append(item->name());
        all.sort();
        return all;
    }

    QByteArray otherBytes;
};

TEST_F(SessionMergeTest, InTheBackgroundTheDefaultsApplyAndSurviveASave)
{
    const std::optional<Outcome> outcome = synchronize(otherPath);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->canceled);
    EXPECT_EQ(outcome->error, QString());
    // laterHere keeps 09:07 over 09:05 and laterThere takes 09:07 over 09:05. Both deleted objects
    // and orphanHere are absent.
    const QStringList expected{QStringLiteral("equal here"),   QStringLiteral("laterHere here"),
                               QStringLiteral("laterThere there"), QStringLiteral("newHere"),
                               QStringLiteral("newThere"),     QStringLiteral("orphanThere"),
                               QStringLiteral("parentHere"),   QStringLiteral("parentThere"),
                               QStringLiteral("undated there")};
    EXPECT_EQ(names(), expected);
    // Saving and reopening shows that the merged state reached the file and was not just in
    // memory. The old manager is released first, so two do not hold the same path.
    save(*document);
    document.reset();
    document = openSessionDocument(documentPath);
    ASSERT_TRUE(document);
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(bytesOf(otherPath), otherBytes) << "the other copy is never written";
    // Holds because synchronize() gave up its own reference to the session and destroyed the
    // controller.
    EXPECT_FALSE(QFileInfo::exists(workingDirectory)) << "the working folder goes with the session";
}

TEST_F(SessionMergeTest, ThroughAReviewEveryFlippedChoiceApplies)
{
    FlippingPresenter presenter;
    const std::optional<Outcome> outcome = synchronize(otherPath, &presenter);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->canceled);
    EXPECT_EQ(outcome->error, QString());
    EXPECT_EQ(presenter.reviews, 1);
    EXPECT_EQ(presenter.closes, 1);
    // The reverse of each default: both deleted objects are kept, the objects new on either side
    // are absent, and the earlier edits win. orphanThere remains because there was no choice to
    // flip.
    const QStringList expected{QStringLiteral("equal there"),     QStringLiteral("goneHere"),
                               QStringLiteral("goneThere"),       QStringLiteral("laterHere there"),
                               QStringLiteral("laterThere here"), QStringLiteral("orphanThere"),
                               QStringLiteral("undated here")};
    EXPECT_EQ(names(), expected);
    save(*document);
    document.reset();
    document = openSessionDocument(documentPath);
    ASSERT_TRUE(document);
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(bytesOf(otherPath), otherBytes);
}

TEST_F(SessionMergeTest, AZippedCopyIsFoundByItsExtensionNotByItsPlace)
{
    // The name sorts before other.zdb and also goes first into the archive, so taking the first
    // entry by either order would open the text file.
    const QString readme = folder.filePath(QStringLiteral("aaa-readme.txt"));
    QFile text(readme);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database");
    text.close();
    const QString archive = folder.filePath(QStringLiteral("other.zip"));
    ASSERT_TRUE(QBFileManager::zipFiles({readme, otherPath}, archive, QString(), QString()));
    const std::optional<Outcome> outcome = synchronize(archive);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error, QString());
    EXPECT_TRUE(document->item(QStringLiteral("newThere")));
}

TEST_F(SessionMergeTest, OffScreenAReviewIsNeverOffered)
{
    FlippingPresenter presenter;
    // If a review did take place, the presenter would flip the choices and newThere would not be
    // imported. Its presence below thus confirms the defaults as well as the count.
    presenter.onScreen = false;
    const std::optional<Outcome> outcome = synchronize(otherPath, &presenter);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(presenter.reviews, 0);
    EXPECT_TRUE(document->item(QStringLiteral("newThere"))) << "the defaults applied at once";
}

TEST_F(SessionMergeTest, CancellingEndsAsCancelledWithNothingApplied)
{
    // Built by hand because synchronize() waits for the end, while this test has to cancel in
    // between. The order of the locals matters: the controller is declared last and so is
    // destroyed before the outcome its completion writes to.
    QBDatabaseManagerSynchronization synchronization(*document, nullptr);
    auto session = std::make_shared<QBDatabaseSynchronizationSession>(
        synchronization, QUrl::fromLocalFile(otherPath),
        QBDatabaseSynchronizationSession::openerForClass<SessionTestManager>());
    std::optional<Outcome> outcome;
    QBDatabaseSynchronizationSessionController controller(
        session, [&](bool canceled, const QString& error) { outcome = Outcome{canceled, error}; });
    controller.start();
    controller.cancel();
    // A second cancel must change nothing. The outcome is checked without waiting, so cancel() has
    // to report before it returns.
    controller.cancel();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->canceled);
    EXPECT_EQ(outcome->error, QString());
    QCoreApplication::processEvents();
    // The condition cannot become true, so this just gives background work time to deliver a late
    // result, which must not be applied.
    waitUntil([] { return false; }, 700);
    EXPECT_FALSE(document->item(QStringLiteral("newThere")));
}

// Runs each session the queue starts with a controller of its own, as the document does.
class SessionRunningDocument : public QBDatabaseManagerDocumentSynchronization {
public:
    // The returned pointer is borrowed; the vector owns the controller. Holding unique_ptrs keeps
    // that pointer valid when the vector grows.
    QBDatabaseSynchronizationSessionControllerProtocol*
    startSynchronizationSessionController(const std::shared_ptr<QBDatabaseSynchronizationSession>& session, bool,
                                          Completion completion) override
    {
        controllers.push_back(std::make_unique<QBDatabaseSynchronizationSessionController>(session, completion));
        controllers.back()->start();
        return controllers.back().get();
    }
    std::vector<std::unique_ptr<QBDatabaseSynchronizationSessionController>> controllers;
};

TEST_F(SessionMergeTest, ClosingWaitsForTheRunningWorkAndRefusesLaterRequests)
{
    // Declared before the synchronization that points to it, so it is destroyed after it.
    SessionRunningDocument shown;
    QBDatabaseManagerSynchronization synchronization(*document, &shown);
    // The other copy opens only once the session is cancelled, and reads the document's
    // objects while it does: a close that returned before the work stopped would let the
    // document go under it.
    enum { Idle, Waiting, Done };
    // Atomic because the opener runs on a worker thread while the test polls from its own.
    std::atomic<int> opening{Idle};
    std::atomic<qsizetype> objectsSeen{0};
    SessionTestManager* original = document.get();
    synchronization.setSessionFactory([&](QBDatabaseManager&, const QUrl& URL, const QImage&) {
        // The session needs its opener when it is constructed, before there is a session to
        // capture. This holder is filled in afterwards, and is weak so that the opener does not
        // keep its own session alive.
        auto self = std::make_shared<std::weak_ptr<QBDatabaseSynchronizationSession>>();
        const QBDatabaseSynchronizationSession::Opener open = QBDatabaseSynchronizationSession::openerForClass<SessionTestManager>();
        auto session = std::make_shared<QBDatabaseSynchronizationSession>(
            synchronization, URL, [&, self, open](const QUrl& file, QBError* error) {
                opening = Waiting;
                // Ends when the session is cancelled or no longer exists. Until then the work
                // cannot finish by itself, so close() surely meets it running.
                while (auto running = self->lock()) {
                    if (running->isCanceled())
                        break;
                    std::this_thread::yield();
                }
                std::unique_ptr<QBDatabaseManager> opened = open(file, error);
                objectsSeen = qsizetype(original->items().size());
                // Stored after objectsSeen, so a reader who sees Done also sees the count.
                opening = Done;
                return opened;
            });
        *self = session;
        return session;
    });
    std::optional<Outcome> outcome;
    synchronization.synchronizeWithDatabaseAtURL(QUrl::fromLocalFile(otherPath), true, {}, {},
                                                 [&](bool canceled, const QString& error) {
                                                     outcome = Outcome{canceled, error};
                                                 });
    // Without this wait close() could come before the work had started, and the check that it
    // waits would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return opening == Waiting; }, 20000));

    synchronization.close();
    EXPECT_EQ(opening, Done) << "the work has stopped when close returns";
    EXPECT_GT(objectsSeen, 0);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->canceled);

    std::optional<Outcome> later;
    synchronization.synchronizeWithDatabaseAtURL(QUrl::fromLocalFile(otherPath), true, {}, {},
                                                 [&](bool canceled, const QString& error) {
                                                     later = Outcome{canceled, error};
                                                 });
    // There is no waiting here either: a refused request has to call its completion before
    // synchronizeWithDatabaseAtURL returns.
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->error.isEmpty());
    EXPECT_EQ(shown.controllers.size(), 1u) << "nothing starts after close";
    // The session goes, then the document, as a closed one does; the stopped work's last
    // reports find neither.
    shown.controllers.clear();
    document.reset();
    QCoreApplication::processEvents();
}

TEST_F(SessionTest, TwoStepsCompareTheLaterClassesAgainstAFreshCopy)
{
    makeTwoCopies([](SessionTestManager&) {});
    ASSERT_TRUE(document && other);
    QBClock::setFixedNow(at(5));
    // Parent and child both exist in the other copy alone. Compared in a single step, the child
    // would be left out for want of its parent, as orphanHere is in the merge tests.
    SessionItem* parent = add(*other, QStringLiteral("parent"));
    auto* late = QBDatabaseObject::create<SessionLateItem>(other.get());
    late->setName(QStringLiteral("late child"));
    late->setParentID(parent->ID());
    save(*other);
    other.reset();
    TwoStepSynchronization synchronization(*document, nullptr);
    const std::optional<Outcome> outcome = synchronize(synchronization, otherPath);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error, QString());
    EXPECT_EQ(synchronization.preparedSteps, (QList<int>{1, 2}));
    EXPECT_TRUE(document->item(QStringLiteral("parent")));
    EXPECT_TRUE(document->item(QStringLiteral("late child"))) << "step 2 saw the parent step 1 imported";
}

// Whatever is wrong with the other copy, the run ends with a text and the document is untouched.
TEST_F(SessionTest, BadOtherCopiesEndWithAnErrorAndLeaveTheDocumentAlone)
{
    makeTwoCopies([this](SessionTestManager& manager) { add(manager, QStringLiteral("kept")); });
    ASSERT_TRUE(document && other);
    // A real difference, saved in the file that gets truncated. If any of it were merged, the
    // document's count would rise above the one kept object.
    add(*other, QStringLiteral("never merged"));
    save(*other);
    other.reset();

    const QString notSQLite = folder.filePath(QStringLiteral("text.zdb"));
    QFile text(notSQLite);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(8192, 'x'));
    text.close();
    const QString truncated = folder.filePath(QStringLiteral("truncated.zdb"));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Unlike the text file, this one begins with genuine database content and then breaks off
    // after 3000 bytes.
    cut.write(bytesOf(otherPath).left(3000));
    cut.close();
    QDir(folder.path()).mkpath(QStringLiteral("__MACOSX"));
    // macOS adds such companion files to its archives. This one ends in .zdb, so matching on the
    // extension alone would take it for the database; the archive has to count as empty.
    QFile hidden(folder.filePath(QStringLiteral("__MACOSX/._other.zdb")));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.write("resource fork");
    hidden.close();
    const QString macOnly = folder.filePath(QStringLiteral("mac.zip"));
    ASSERT_TRUE(QBFileManager::zipFiles({folder.filePath(QStringLiteral("__MACOSX"))}, macOnly, QString(), QString()));

    // 64 hex digits are the first 32 bytes of the file, read before the runs and compared again
    // after them.
    const QString bytesBefore = QString::fromLatin1(bytesOf(documentPath).toHex().left(64));
    // The same document goes through all four runs, so each later one also shows that the failure
    // before it left the document usable.
    for (const QString& path : {folder.filePath(QStringLiteral("missing.zdb")), notSQLite, truncated, macOnly}) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<Outcome> outcome = synchronize(path);
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->canceled);
        EXPECT_FALSE(outcome->error.isEmpty());
        EXPECT_EQ(document->items().size(), 1);
        EXPECT_FALSE(QFileInfo::exists(workingDirectory));
    }
    const std::optional<Outcome> empty = synchronize(macOnly);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->error, QStringLiteral("Archive is empty"));
    EXPECT_EQ(QString::fromLatin1(bytesOf(documentPath).toHex().left(64)), bytesBefore);
}

// The user hears that the other copy is damaged, never the query that failed nor a private path.
TEST_F(SessionTest, ADamagedOtherCopyIsReportedInPlainWords)
{
    makeTwoCopies([this](SessionTestManager& manager) { add(manager, QStringLiteral("kept")); });
    ASSERT_TRUE(document && other);
    // Closed before its file is read and cut short below.
    other.reset();
    const QString notSQLite = folder.filePath(QStringLiteral("text.zdb"));
    QFile text(notSQLite);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(8192, 'x'));
    text.close();
    const QString truncated = folder.filePath(QStringLiteral("truncated.zdb"));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytesOf(otherPath).left(3000));
    cut.close();
    for (const QString& path : {notSQLite, truncated}) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<Outcome> outcome = synchronize(path);
        ASSERT_TRUE(outcome);
        // Compared as a whole, so a path or database message added to the text would fail the
        // test. Both kinds of damage must give the same words.
        EXPECT_EQ(outcome->error, QStringLiteral("The other copy of the document is damaged: it cannot be read, and the "
                                                 "document was left unchanged."));
        EXPECT_EQ(document->items().size(), 1);
    }
}

// A copy written under a clock far ahead would win every difference by date alone.
TEST_F(SessionTest, AChangeDatedMoreThanADayAheadKeepsTheDocumentsValue)
{
    // otherDate is the clock's time when the other copy is edited; kept is the suffix of the name
    // that must win.
    struct Case {
        const char* name;
        QDateTime otherDate;
        const char* kept;
    };
    // The time of the merge, from which the limit is measured. 86400 seconds ahead is still
    // accepted, 86460 is not.
    const QDateTime now = at(10);
    const Case cases[] = {
        {"far ahead", QDateTime(QDate(9999, 12, 31), QTime(0, 0), Qt::UTC), "here"},
        {"a day and a minute ahead", now.addSecs(24 * 3600 + 60), "here"},
        {"a day ahead", now.addSecs(24 * 3600), "there"},
        {"an hour ahead", now.addSecs(3600), "there"},
    };
    makeTwoCopies([this, &cases](SessionTestManager& manager) {
        for (const Case& entry : cases)
            add(manager, QString::fromLatin1(entry.name));
    });
    ASSERT_TRUE(document && other);
    // 09:05 is earlier than every otherDate, so by date alone the other copy would win all four
    // cases.
    QBClock::setFixedNow(at(5));
    for (const Case& entry : cases)
        document->item(QString::fromLatin1(entry.name))->setName(QString::fromLatin1(entry.name) + QStringLiteral(" here"));
    save(*document);
    for (const Case& entry : cases) {
        // Set for each object in turn, because the rename takes its date from the clock.
        QBClock::setFixedNow(entry.otherDate);
        other->item(QString::fromLatin1(entry.name))->setName(QString::fromLatin1(entry.name) + QStringLiteral(" there"));
    }
    save(*other);
    other.reset();
    // Must be set back before merging. Left at the last case's time, an hour later, the clock
    // would make the day and a minute just 23 hours and one minute, and that change would be
    // accepted.
    QBClock::setFixedNow(now);
    const std::optional<Outcome> outcome = synchronize(otherPath);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->error.isEmpty()) << outcome->error.toStdString();
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const QString kept = QString::fromLatin1(entry.name) + QLatin1Char(' ') + QString::fromLatin1(entry.kept);
        EXPECT_TRUE(document->item(kept));
    }
}

TEST_F(SessionTest, NoOtherCopyIsAnErrorNotASuccess)
{
    makeTwoCopies([](SessionTestManager&) {});
    ASSERT_TRUE(document);
    QBDatabaseManagerSynchronization synchronization(*document, nullptr);
    // With neither a URL nor an opener the session can still be built and has its folder path. The
    // error comes when the other database is asked for.
    auto session = std::make_shared<QBDatabaseSynchronizationSession>(synchronization, QUrl(), nullptr);
    EXPECT_TRUE(session->workingDirectory().startsWith(QBDatabaseSynchronizationSession::tempDirectory()));
    QBError error;
    EXPECT_FALSE(session->createOtherDatabaseManager(&error));
    EXPECT_EQ(error.domain(), QBDatabaseSynchronizationSessionErrorDomain);
    EXPECT_EQ(session->otherDatabaseManager(), nullptr);
}

} // namespace
