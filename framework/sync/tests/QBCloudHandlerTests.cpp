/*
 * Synchronizes two copies of one document through a fake Dropbox server or a temporary folder and
 * checks that changes made in one reach the other. A save hands an archive to the copy's handler,
 * a listing proposes foreign archives as versions, and a background session merges them while the
 * user default allows it. Requests, folder watches and merges need the event loop of the test's
 * thread, so the tests wait on conditions with a timeout. The environment's clock is moved by
 * hand, which lets synchronization dates be compared exactly.
 */
#include "CloudTestSupport.h"
#include "DropboxTestSupport.h"
#include "QBNetworkTestSupport.h"

#include "platform/QBUserDefaults.h"
#include "sync/cloud/QBDropboxDocumentSynchronizationHandler.h"
#include "sync/cloud/QBDropboxFolderObserver.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"
#include "sync/cloud/QBFolderDocumentVersion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

using Dropbox = QBDropboxDocumentSynchronizationHandler;
using Folder = QBFolderDocumentSynchronizationHandler;

// Gives the text shown when a wait times out: each version with its status and error, then the
// last synchronization date, which tells a failed merge from one that never began.
std::string describeVersions(QBDocumentSynchronizationHandler* handler)
{
    std::string text;
    for (const QBDocumentVersionPtr& version : handler->versionsToSynchronize())
        text += version->ID().toStdString() + " status " + std::to_string(version->status()) + " " + version->error().toStdString() + "\n";
    return text + "last date " + handler->lastSynchronizationDate().toString(Qt::ISODate).toStdString();
}

// Relies on the order of the status values: those up to Synchronizing are still to be worked on,
// those after it are finished. An empty list also gives true, so the waits pair this with a
// condition that shows the work took place.
bool noVersionWaits(QBDocumentSynchronizationHandler* handler)
{
    const QList<QBDocumentVersionPtr> versions = handler->versionsToSynchronize();
    return std::none_of(versions.begin(), versions.end(),
                        [](const QBDocumentVersionPtr& version) { return version->status() <= QBDocumentVersion::Synchronizing; });
}

class CloudHandlerTest : public ::testing::Test {
protected:
    // Runs once for each suite derived from this class, before its first document is opened, so
    // that the copies can be asked for their handlers.
    static void SetUpTestSuite()
    {
        Dropbox::registerPlugin();
        Folder::registerPlugin();
    }
    // Set in the constructor so that it holds before a derived SetUp() opens the documents.
    CloudHandlerTest() { background(true); }
    // Derived fixtures call this last, after closing their documents. The default is shared by the
    // whole process and must not reach later tests.
    void TearDown() override
    {
        settleNetwork();
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBDocumentSynchronizationHandler::SynchronizeInBackgroundKey);
    }
    static void background(bool on)
    {
        QBUserDefaults::standardUserDefaults()->setBool(on, QBDocumentSynchronizationHandler::SynchronizeInBackgroundKey);
    }
    CloudTestEnvironment env;
};

class DropboxHandlerTest : public CloudHandlerTest {
protected:
    void SetUp() override
    {
        // Signing in comes before the copies are made, so their handlers start with a token in
        // place.
        fake.signIn(scope.client());
        env.makeTwoCopies();
        ASSERT_TRUE(env.a && env.b);
        handlerA = env.a->handler<Dropbox>();
        handlerB = env.b->handler<Dropbox>();
        ASSERT_TRUE(handlerA && handlerB);
    }
    void TearDown() override
    {
        // The listings' requests are served by this thread: let them end before waiting for them.
        for (Dropbox* handler : {handlerA, handlerB})
            if (handler)
                handler->setActive(false);
        // Deactivating comes first so that no new listing is expected, then the running ones may
        // end. The pointers are tested because a failed SetUp() leaves them null, and they are not
        // used again once the copies are reset.
        waitForNetwork([&] { return !(handlerA && handlerA->isListing()) && !(handlerB && handlerB->isListing()); }, 20000);
        env.a.reset();
        env.b.reset();
        CloudHandlerTest::TearDown();
    }
    // The archive is named after the root object's ID. Both copies have the same ID, so they write
    // to one path.
    QString archivePath() const { return "/Synchronization/" + env.a->manager->rootObject()->ID() + ".zip"; }

    FakeDropbox fake;
    // Declared after fake because it is built from it, and thus destroyed before it.
    DropboxClientScope scope{fake};
    Dropbox* handlerA = nullptr;
    Dropbox* handlerB = nullptr;
};

TEST_F(DropboxHandlerTest, ChangesTravelBetweenTwoCopiesThroughDropbox)
{
    handlerA->setActive(true);
    ASSERT_TRUE(handlerA->isActive());
    ASSERT_TRUE(waitForNetwork([&] { return fake.server().requestCount("/2/files/get_metadata") == 1 && !handlerA->isListing(); }));
    // Delivers what the finished listing may have queued for this thread, so that an empty list is
    // a result and not merely an early look.
    QCoreApplication::processEvents();
    EXPECT_TRUE(handlerA->versionsToSynchronize().isEmpty()) << "an empty Dropbox proposes nothing";

    // The clock stands at this date during the save, so the archive's modification date and B's
    // later synchronization date can be compared with it exactly.
    const QDateTime savedByA = env.advance(10);
    QBError error;
    ASSERT_TRUE(env.a->save(&error)) << error.message().toStdString();
    ASSERT_TRUE(error.isNull()) << error.message().toStdString();
    const FakeDropbox::File* archive = fake.file(archivePath());
    ASSERT_TRUE(archive);
    EXPECT_EQ(QBDropboxFile::dateFromString(archive->clientModified), savedByA);
    // A has seen no revision of the archive yet, so it uploads with "add", which does not replace
    // an existing file.
    EXPECT_EQ(fake.arguments("/2/files/upload").last().value("mode"), "add");

    // B has never synchronized: A's archive is proposed, merged in the background and validated.
    handlerB->setActive(true);
    // The date shows that A's archive was taken over, and the second condition that its version is
    // no longer in work.
    ASSERT_TRUE(waitForNetwork([&] { return handlerB->lastSynchronizationDate() == savedByA && noVersionWaits(handlerB); }, 20000))
        << describeVersions(handlerB) << " expected " << savedByA.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(env.b->sessions, 1);

    env.advance(10);
    env.b->manager->item("shared")->setName("from B");
    env.b->add("made in B");
    // One more second separates B's edits from the save, so savedByB is later than both the edits
    // and savedByA.
    const QDateTime savedByB = env.advance(1);
    ASSERT_TRUE(env.b->save(&error)) << error.message().toStdString();
    ASSERT_TRUE(error.isNull()) << error.message().toStdString();
    // With a known revision the mode is a map holding "update" instead of the plain string "add".
    // The upload replaces the archive, so the file count stays at 1.
    EXPECT_TRUE(fake.arguments("/2/files/upload").last().value("mode").toMap().contains("update"))
        << "B uploads over the revision it listed";
    EXPECT_EQ(fake.files().size(), 1);

    // A's folder observer brings the listing that proposes B's upload.
    ASSERT_TRUE(waitForNetwork([&] { return env.a->manager->item("made in B") != nullptr && noVersionWaits(handlerA); }, 20000));
    EXPECT_TRUE(env.a->manager->item("from B"));
    EXPECT_EQ(handlerA->lastSynchronizationDate(), savedByB);
    EXPECT_FALSE(handlerA->currentRevision().isEmpty());
}

TEST_F(DropboxHandlerTest, TwoUploadsOverOneRevisionMakeAConflictCopyThatIsMergedAndDeleted)
{
    handlerA->setActive(true);
    ASSERT_TRUE(waitForNetwork([&] { return fake.server().requestCount("/2/files/get_metadata") == 1 && !handlerA->isListing(); }));
    env.advance(10);
    ASSERT_TRUE(env.a->save());
    // No listing has run since the first save, so the handler still knows no revision and uploads
    // with "add" again. The server then keeps both files.
    env.a->add("second save");
    env.advance(1);
    ASSERT_TRUE(env.a->save()) << "the second upload still names no revision";
    // chopped(4) removes ".zip", so "/Synchronization/ID.zip" becomes "/Synchronization/ID
    // (1).zip".
    const QString conflictPath = archivePath().chopped(4) + " (1).zip";
    ASSERT_TRUE(fake.file(conflictPath));

    ASSERT_TRUE(waitForNetwork([&] { return !fake.file(conflictPath) && noVersionWaits(handlerA); }, 20000))
        << "the copy is proposed as a conflict, merged, then deleted";
    EXPECT_TRUE(fake.file(archivePath()));
}

TEST_F(DropboxHandlerTest, SigningOutDeactivatesTheHandler)
{
    handlerA->setActive(true);
    ASSERT_TRUE(handlerA->observer());
    EXPECT_FALSE(handlerA->path().isEmpty());
    // An empty token signs out. The handler reacts within this call: the checks below run without
    // turning the event loop.
    scope.client().setToken(QString());
    EXPECT_FALSE(handlerA->isActive());
    EXPECT_FALSE(handlerA->canSynchronize());
    EXPECT_EQ(handlerA->observer(), nullptr);
    EXPECT_TRUE(handlerA->path().isEmpty());
    EXPECT_TRUE(handlerA->currentRevision().isEmpty());

    // The outer optional tells whether the callback ran, the inner one whether a search was
    // possible. Without a token the callback runs at once with an empty inner value.
    std::optional<std::optional<QList<QBDocumentVersionPtr>>> found;
    Dropbox::searchAvailableDocuments([&](const auto& versions) { found = versions; });
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->has_value()) << "no token: nothing, not an empty list";
}

TEST_F(DropboxHandlerTest, TheSearchOffersPlainArchivesOnly)
{
    // Just the first name qualifies: the second contains a blank and the third is not a .zip. It
    // belongs to no open document and is offered all the same, not as a conflict.
    fake.addFile("/Synchronization/other-document.zip", "x");
    fake.addFile("/Synchronization/with blank.zip", "x");
    fake.addFile("/Synchronization/notes.txt", "x");
    std::optional<std::optional<QList<QBDocumentVersionPtr>>> found;
    Dropbox::searchAvailableDocuments([&](const auto& versions) { found = versions; });
    ASSERT_TRUE(waitForNetwork([&] { return found.has_value(); }));
    ASSERT_TRUE(found->has_value());
    ASSERT_EQ((*found)->size(), 1);
    EXPECT_FALSE((*found)->first()->isConflict());
}

class FolderHandlerTest : public CloudHandlerTest {
protected:
    void SetUp() override
    {
        // Set before the copies are made and removed after they are closed, so the handlers have a
        // folder for as long as they exist.
        QBUserDefaults::standardUserDefaults()->setObject(shared.path(), Folder::FolderPathDefaultsKey);
        env.makeTwoCopies();
        ASSERT_TRUE(env.a && env.b);
        handlerA = env.a->handler<Folder>();
        handlerB = env.b->handler<Folder>();
        ASSERT_TRUE(handlerA && handlerB);
    }
    void TearDown() override
    {
        env.a.reset();
        env.b.reset();
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(Folder::FolderPathDefaultsKey);
        CloudHandlerTest::TearDown();
    }
    QString rootID() const { return env.a->manager->rootObject()->ID(); }
    QString inFolder(const QString& name) const { return QDir(shared.path()).filePath("Synchronization/" + name); }
    // Lists the folder and returns what is proposed. Waiting for the listing is not enough: its
    // result reaches the handler through the event loop, hence processEvents(). The cast relies on
    // this handler proposing QBFolderDocumentVersion objects alone.
    QStringList proposedTitles(Folder* handler)
    {
        handler->queueListing();
        handler->waitForListings();
        QCoreApplication::processEvents();
        QStringList titles;
        for (const QBDocumentVersionPtr& version : handler->versionsToSynchronize())
            titles.append((version->isConflict() ? "conflict " : "own ") + QFileInfo(static_cast<QBFolderDocumentVersion*>(version.get())->path()).fileName());
        return titles;
    }

    QTemporaryDir shared;
    Folder* handlerA = nullptr;
    Folder* handlerB = nullptr;
};

TEST_F(FolderHandlerTest, ChangesTravelBetweenTwoCopiesThroughASharedFolder)
{
    handlerA->setActive(true);
    ASSERT_TRUE(handlerA->isActive());
    const QDateTime savedByA = env.advance(10);
    QBError error;
    ASSERT_TRUE(env.a->save(&error));
    ASSERT_TRUE(error.isNull()) << error.message().toStdString();
    const QFileInfo archive(inFolder(rootID() + ".zip"));
    ASSERT_TRUE(archive.isFile());
    EXPECT_EQ(archive.lastModified().toUTC(), savedByA) << "the archive carries the last synchronization date";
    // The archive just written is in the folder and is listed, but it is this copy's own state and
    // offers nothing to merge.
    EXPECT_TRUE(proposedTitles(handlerA).isEmpty()) << "the own upload is not proposed again";

    handlerB->setActive(true);
    ASSERT_TRUE(waitForNetwork([&] { return handlerB->lastSynchronizationDate() == savedByA && noVersionWaits(handlerB); }, 20000))
        << describeVersions(handlerB) << " expected " << savedByA.toString(Qt::ISODate).toStdString();

    env.advance(10);
    env.b->manager->item("shared")->setName("from B");
    const QDateTime savedByB = env.advance(1);
    ASSERT_TRUE(env.b->save(&error));
    // The folder watch brings A's listing.
    ASSERT_TRUE(waitForNetwork([&] { return env.a->manager->item("from B") != nullptr && noVersionWaits(handlerA); }, 20000));
    EXPECT_EQ(handlerA->lastSynchronizationDate(), savedByB);
}

TEST_F(FolderHandlerTest, ConflictCopiesOfSyncClientsAreProposedAndOthersSkipped)
{
    // With background work off, a proposed version stays in the list; otherwise it could be merged
    // and its file deleted before the checks below.
    background(false);
    handlerA->setActive(true);
    env.advance(10);
    ASSERT_TRUE(env.a->save());
    const QString own = inFolder(rootID() + ".zip");
    const QString conflict = rootID() + " (conflicted copy 2026-12-27).zip";
    ASSERT_TRUE(QFile::copy(own, inFolder(conflict)));
    // Each name contains the document's ID but is a hidden, temporary or partial file: a leading
    // dot or tilde, or something other than .zip at the end.
    for (const QString& skipped : {"." + rootID() + ".zip", rootID() + ".zip.part", rootID() + ".tmp", "~" + rootID() + ".zip",
                                   rootID() + ".zip.Ab12Cd"})
        ASSERT_TRUE(QFile::copy(own, inFolder(skipped)));
    // A directory and a symbolic link have fitting names but are not regular files, and the last
    // archive carries another document's ID.
    ASSERT_TRUE(QDir().mkpath(inFolder(rootID() + " (folder).zip")));
    ASSERT_TRUE(QFile::link(own, inFolder(rootID() + " (link).zip")));
    ASSERT_TRUE(QFile::copy(own, inFolder("other-document.zip")));

    EXPECT_EQ(proposedTitles(handlerA), QStringList{"conflict " + conflict});
    EXPECT_TRUE(handlerA->versionsToSynchronize().first()->title().endsWith(" (conflicted copy 2026-12-27)"));

    // The version proposed above is now merged without a further call from the test, and its file
    // is deleted afterwards.
    background(true);
    ASSERT_TRUE(waitForNetwork([&] { return !QFile::exists(inFolder(conflict)); }, 20000)) << "a merged conflict copy is deleted";
    EXPECT_TRUE(QFile::exists(own));
    EXPECT_TRUE(QFileInfo(inFolder(rootID() + " (link).zip")).isSymLink()) << "links are left alone";
}

TEST_F(FolderHandlerTest, APartialCopyFailsItsVersionAndLeavesTheDocumentAlone)
{
    handlerA->setActive(true);
    const QString broken = inFolder(rootID() + " (broken).zip");
    // Nothing has been saved yet, so the test creates the Synchronization folder itself.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(broken).path()));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These first four bytes are the signature of a ZIP entry, so the file starts like an archive
    // but cannot be read as one.
    file.write("PK\x03\x04 cut short");
    file.close();
    handlerA->queueListing();
    ASSERT_TRUE(waitForNetwork([&] {
        const auto versions = handlerA->versionsToSynchronize();
        return !versions.isEmpty() && versions.first()->status() == QBDocumentVersion::Failed;
    }, 20000));
    EXPECT_FALSE(handlerA->versionsToSynchronize().first()->error().isEmpty());
    EXPECT_TRUE(QFile::exists(broken)) << "a failed copy is not deleted";
    EXPECT_TRUE(env.a->manager->item("shared"));
}

TEST_F(FolderHandlerTest, AnArchiveThatCannotBeWrittenFailsTheHandOverButNotTheSave)
{
    handlerA->setActive(true);
    // A directory in the archive's place makes writing fail even for root, which ignores
    // permission bits.
    ASSERT_TRUE(QDir().mkpath(inFolder(rootID() + ".zip")));
    env.a->add("kept");
    env.advance(10);
    QBError error;
    // The two results are separate: the return value tells whether the document was saved, the
    // error whether the archive was handed over. Reopening the file below shows that the edit is
    // on disk.
    EXPECT_TRUE(env.a->save(&error)) << "the save stands";
    EXPECT_EQ(error.domain(), QBFolderSynchronizationErrorDomain);
    std::unique_ptr<SessionTestManager> reopened = openSessionDocument(env.a->path);
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->item("kept"));
}

TEST_F(FolderHandlerTest, SynchronizingNeedsAWritableFolder)
{
    struct Case {
        const char* name;
        QString folder;
        bool can;
    };
    QTemporaryDir readOnly;
    QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile plainFile(shared.filePath("plain"));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    QList<Case> cases{{"chosen", shared.path(), true},
                      {"none", QString(), false},
                      {"missing", shared.filePath("missing"), false},
                      {"a file", shared.filePath("plain"), false}};
    // Root can write regardless of the permission bits, so this case would fail for it.
    if (geteuid() != 0)
        cases.append({"read-only", readOnly.path(), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler is not recreated, so it has to read the default anew whenever it is asked or
        // activated.
        QBUserDefaults::standardUserDefaults()->setObject(c.folder, Folder::FolderPathDefaultsKey);
        EXPECT_EQ(handlerA->canSynchronize(), c.can);
        handlerA->setActive(true);
        EXPECT_EQ(handlerA->isActive(), c.can);
        // Without this the next case could find the handler still active from the one before.
        handlerA->setActive(false);
    }
    QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(FolderHandlerTest, TheSearchTitlesArchivesByTheirComment)
{
    handlerA->setActive(true);
    env.advance(10);
    ASSERT_TRUE(env.a->save());
    std::optional<std::optional<QList<QBDocumentVersionPtr>>> found;
    // The folder is searched within the call, so found is checked without waiting, unlike in the
    // Dropbox search.
    Folder::searchAvailableDocuments([&](const auto& versions) { found = versions; });
    ASSERT_TRUE(found && found->has_value());
    ASSERT_EQ((*found)->size(), 1);
    // The file itself is named after the root ID; this title is the document's own name, read from
    // inside the archive.
    EXPECT_EQ((*found)->first()->title(), "A.zdb");

    Folder::deleteAvailableDocuments();
    EXPECT_TRUE(QDir(inFolder("")).isEmpty());
}

} // namespace
