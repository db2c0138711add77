/*
 * Follows document versions through the synchronization handler, from listing and download to the
 * merge and the status it leaves. FileVersion supplies a file or an error as the download, and
 * ScriptedHandler answers the merge itself or passes it to the base class and its queue. Setting
 * versions starts their downloads if the background preference is on; the data leads to a merge,
 * whose result decides the version's status, the last date and whether a new listing is requested.
 * The preference is stored outside the fixture, so it is set before and removed after each test.
 */
#include "LibraryTestSupport.h"
#include "SessionTestSupport.h"

#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "sync/QBDatabaseManagerSynchronization.h"
#include "sync/session/QBDatabaseSynchronizationSession.h"
#include "sync/session/QBDatabaseSynchronizationSessionController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

namespace {

// Stands in for the document and counts each notice of a handler change as one edit.
struct EditedDocument : QBDatabaseManagerDocument {
    void synchronizationHandlersDidChange() override { ++edits; }
    int edits = 0;
};

// A version whose data is a file the test names (or an error).
class FileVersion : public QBDocumentVersion {
public:
    FileVersion(const QString& ID, const QString& file, bool conflict = false)
        : QBDocumentVersion(ID, QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC), conflict)
        , ID_(ID)
        , file_(file)
    {
    }
    QString ID() const override { return ID_; }
    void getData(DataCompletion completion, ProgressHandler) override
    {
        ++fetches;
        // Holds the completion back until finish(), so a test can act while the download is under
        // way. Otherwise it is called before getData returns.
        if (deferred) {
            pending = std::move(completion);
            return;
        }
        completion(file_.isEmpty() ? QUrl() : QUrl::fromLocalFile(file_), temporary, downloadError);
    }
    void finish()
    {
        // Emptied before the call, so that a new deferred fetch started from within the completion
        // is not lost. A deferred getData must have come first.
        const DataCompletion completion = std::exchange(pending, {});
        completion(QUrl::fromLocalFile(file_), temporary, downloadError);
    }
    void resolveConflict() override { ++resolutions; }

    QString ID_;
    QString file_;
    // Passed on together with the file, so a failed download can still leave a temporary file to
    // be removed.
    QString downloadError;
    bool temporary = true;
    bool deferred = false;
    DataCompletion pending;
    int fetches = 0;
    int resolutions = 0;
};

// Answers merges as the test says, and counts re-listings.
class ScriptedHandler : public QBDocumentSynchronizationHandler {
public:
    void updateVersionsToSynchronize() override { ++listings; }
    void activate() override { ++activations; }
    void deactivate() override { ++deactivations; }

    bool realQueue = false;
    bool canceled = false;
    QString failure;
    int merges = 0;
    std::atomic<int> listings{0};
    int activations = 0;
    int deactivations = 0;

protected:
    void synchronizeWithFile(const QUrl& file, const QImage& icon, StartHandler start,
                             MergeCompletion completion) override
    {
        // Counted ahead of the branch, so it covers scripted and real merges alike.
        ++merges;
        if (realQueue) {
            QBDocumentSynchronizationHandler::synchronizeWithFile(file, icon, std::move(start), std::move(completion));
            return;
        }
        // Ends the merge inside the call, without touching the file or calling the start handler.
        completion(canceled, failure);
    }
};

class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(document.manager);
        // The manager is given a bare pointer to the fixture's own member, which has to outlive
        // its use there.
        document.manager->setDocument(&edited);
        handler.setDatabaseManager(document.manager.get());
        background(true);
    }
    void TearDown() override
    {
        // Comes first because a merge still running could reach the handler and the version while
        // the fixture is being taken down.
        handler.waitForQueue();
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBDocumentSynchronizationHandler::SynchronizeInBackgroundKey);
    }
    static void background(bool on)
    {
        QBUserDefaults::standardUserDefaults()->setBool(on, QBDocumentSynchronizationHandler::SynchronizeInBackgroundKey);
    }
    // The content is not a real archive, which is enough for tests that answer the merge
    // themselves or have it refused before the file is read.
    QString temporaryFile(const QString& name)
    {
        const QString path = document.folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("archive");
        return path;
    }

    // Members are destroyed in reverse order, so the handler goes while the manager and the
    // document it works with still exist.
    TestDocument document;
    EditedDocument edited;
    ScriptedHandler handler;
};

TEST_F(HandlerTest, ActivationNeedsAWritableDocumentAndMarksItEdited)
{
    handler.setActive(true);
    EXPECT_TRUE(handler.isActive());
    EXPECT_EQ(edited.edits, 1);
    EXPECT_EQ(handler.activations, 1);
    handler.setActive(true);
    EXPECT_EQ(edited.edits, 1) << "no change, no edit";
    handler.setVersionsToSynchronize({std::make_shared<FileVersion>("a", QString())});
    handler.setActive(false);
    EXPECT_EQ(handler.deactivations, 1);
    EXPECT_TRUE(handler.versionsToSynchronize().isEmpty()) << "deactivation drops the versions";

    // Without a document behind the manager, activation is refused and is not an edit: the count
    // stays at 2, one for the activation and one for the deactivation above.
    document.manager->setDocument(nullptr);
    handler.setActive(true);
    EXPECT_FALSE(handler.isActive());
    EXPECT_EQ(edited.edits, 2);

    handler.setLastSynchronizationDate(QDateTime::currentDateTimeUtc());
    handler.reset();
    EXPECT_FALSE(handler.isActive());
    EXPECT_FALSE(handler.lastSynchronizationDate().isValid());
}

TEST_F(HandlerTest, ARelistingKeepsKnownVersionsAndRetiresTheMissingOnes)
{
    // Keeps the versions from being fetched, so the statuses checked below come from the listing
    // alone.
    background(false);
    auto kept = std::make_shared<FileVersion>("kept", QString());
    auto dropped = std::make_shared<FileVersion>("dropped", QString());
    handler.setVersionsToSynchronize({kept, dropped});
    // Marks the known object with a state that a newly made version would not have.
    kept->setStatus(QBDocumentVersion::Failed);
    kept->setError("earlier failure");
    // A new object with a known ID. Versions are matched by ID and the earlier object is kept,
    // error included, which the pointer comparison below confirms.
    handler.setVersionsToSynchronize({std::make_shared<FileVersion>("kept", QString()),
                                      std::make_shared<FileVersion>("new", QString())});
    const QList<QBDocumentVersionPtr> listed = handler.versionsToSynchronize();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.first(), kept);
    EXPECT_EQ(kept->error(), "earlier failure");
    EXPECT_EQ(dropped->status(), QBDocumentVersion::NoLongerListed);
    EXPECT_EQ(listed.last()->status(), QBDocumentVersion::Waiting) << "background merging is off";
    EXPECT_TRUE(handler.hasVersionsWaiting());
}

TEST_F(HandlerTest, TurningBackgroundMergingOnStartsTheWaitingDownloads)
{
    background(false);
    auto version = std::make_shared<FileVersion>("v", temporaryFile("v.zip"));
    handler.setVersionsToSynchronize({version});
    EXPECT_EQ(version->fetches, 0);
    // Changing the preference is enough: no listing is set again, so the handler must react to the
    // preference itself.
    background(true);
    EXPECT_EQ(version->fetches, 1);
    ASSERT_TRUE(waitUntil([&] { return handler.merges == 1; }));
}

// Every ending of a merge: the version's status, its error, the last date, the temporary file.
TEST_F(HandlerTest, MergeOutcomesSetTheVersionAndTheLastDate)
{
    struct Case {
        const char* name;
        bool conflict;
        bool canceled;
        QString failure;
        QString downloadError;
        int status;
        bool dateMoves;
    };
    // A resolved conflict counts as merged but does not move the last date. The download case
    // fails before any merge, with a file that still has to be removed.
    const QList<Case> cases{
        {"merged", false, false, {}, {}, QBDocumentVersion::Synchronizing, true},
        {"conflict", true, false, {}, {}, QBDocumentVersion::Synchronizing, false},
        {"canceled", false, true, {}, {}, QBDocumentVersion::Failed, false},
        {"failed", false, false, "Archive is empty", {}, QBDocumentVersion::Failed, false},
        {"download", false, false, {}, "offline", QBDocumentVersion::Failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler is shared by all the cases, so the date is cleared each time; otherwise the
        // first success would make the later ones look as if they had moved it.
        handler.setLastSynchronizationDate(QDateTime());
        handler.canceled = c.canceled;
        handler.failure = c.failure;
        // Listings add up over the cases, so the check below uses the difference from this value.
        const int listings = handler.listings;
        const QString file = temporaryFile(QString::fromLatin1(c.name) + ".zip");
        auto version = std::make_shared<FileVersion>(c.name, file, c.conflict);
        version->downloadError = c.downloadError;
        handler.setVersionsToSynchronize({version});
        // Waits for the file to go as well as for the status to change, since the one may come
        // before the other. The result is ignored because the checks below report what is wrong.
        waitUntil([&] { return version->status() != QBDocumentVersion::GettingData && !QFile::exists(file); }, 2000);
        handler.waitForQueue();
        EXPECT_EQ(version->status(), c.status);
        EXPECT_FALSE(QFile::exists(file)) << "the temporary file goes on every path";
        EXPECT_EQ(handler.lastSynchronizationDate().isValid(), c.dateMoves);
        EXPECT_EQ(version->resolutions, c.conflict ? 1 : 0);
        // A success stays at Synchronizing and asks once for a new listing; a failure or a
        // cancellation asks for none.
        EXPECT_EQ(handler.listings - listings, c.status == QBDocumentVersion::Synchronizing ? 1 : 0);
        if (c.status == QBDocumentVersion::Failed)
            EXPECT_FALSE(version->error().isEmpty());
    }
}

TEST_F(HandlerTest, AVersionRetiredDuringItsDownloadIsNotMerged)
{
    const QString file = temporaryFile("late.zip");
    auto version = std::make_shared<FileVersion>("late", file);
    version->deferred = true;
    handler.setVersionsToSynchronize({version});
    // The empty listing retires the version while its data is still on the way.
    handler.setVersionsToSynchronize({});
    version->finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(version->status(), QBDocumentVersion::NoLongerListed);
    EXPECT_EQ(handler.merges, 0);
    // Though nothing is merged, the handler still has to delete the temporary file that arrived
    // late.
    EXPECT_FALSE(QFile::exists(file));
}

// Runs the framework's controller for each session the queue starts.
class ControllerDocument : public QBDatabaseManagerDocumentSynchronization {
public:
    QBDatabaseSynchronizationSessionControllerProtocol*
    startSynchronizationSessionController(const std::shared_ptr<QBDatabaseSynchronizationSession>& session, bool,
                                          Completion completion) override
    {
        // The controller is kept in the vector because the caller gets just a bare pointer to it.
        controllers.push_back(std::make_unique<QBDatabaseSynchronizationSessionController>(session, completion));
        controllers.back()->start();
        return controllers.back().get();
    }
    std::vector<std::unique_ptr<QBDatabaseSynchronizationSessionController>> controllers;
};

TEST_F(HandlerTest, AVanishedDownloadFailsTheVersionInsteadOfCountingAsMerged)
{
    ControllerDocument sessions;
    QBDatabaseManagerSynchronization queue(*document.manager, &sessions);
    // Tells the queue which manager class its sessions open the other copy with.
    QBDatabaseSynchronizationSession::registerWithSynchronization<SessionTestManager>(queue);
    queue.serveHandler(handler);
    handler.realQueue = true;
    // This file is never created, yet the version reports a successful download, so the failure
    // has to be found by the queue.
    auto version = std::make_shared<FileVersion>("gone", document.folder.filePath("vanished.zip"));
    handler.setVersionsToSynchronize({version});
    // The file is checked when access is asked for: gone by then, the run is abandoned.
    ASSERT_TRUE(waitUntil([&] { return version->status() == QBDocumentVersion::Failed; }));
    EXPECT_FALSE(handler.lastSynchronizationDate().isValid());
    EXPECT_EQ(handler.listings, 0);
}

// A handler outlives its queue (the document keeps its queue past its manager, or
// replaces it): its merges then fail as unavailable, as they do before any queue served it.
TEST_F(HandlerTest, AMergeWithNoQueueServingFailsAsUnavailable)
{
    // The order matters because both rounds use the same handler: the unserved case must run
    // before any queue has been attached.
    for (const bool servedBefore : {false, true}) {
        SCOPED_TRACE(servedBefore ? "queue gone" : "never served");
        // The queue lives in this block alone, so it is destroyed before the merge below is
        // requested.
        if (servedBefore) {
            ControllerDocument sessions;
            QBDatabaseManagerSynchronization queue(*document.manager, &sessions);
            queue.serveHandler(handler);
        }
        handler.realQueue = true;
        const QString file = temporaryFile("unserved.zip");
        auto version = std::make_shared<FileVersion>(servedBefore ? "gone" : "never", file);
        handler.setVersionsToSynchronize({version});
        ASSERT_TRUE(waitUntil([&] { return version->status() == QBDocumentVersion::Failed; }));
        // Compared through the same localization lookup, so the test does not depend on the
        // language in use.
        EXPECT_EQ(version->error(), QBFrameworkLocalizedString(QStringLiteral("Synchronization is not available.")));
        EXPECT_FALSE(QFile::exists(file));
    }
}

} // namespace
