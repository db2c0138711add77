/*
 * Runs a synchronization pane against fakes and checks what it does with a downloaded copy, a peer
 * browser and service panels. In the copy tests, synchronizeWithCopy asks the copy for its data,
 * finish() delivers a file or an error, and the synchronizer lambda from SetUp then plays the
 * session. Its result decides whether the service validates or an error is recorded. The lambda
 * reads sessionCancelled and sessionMessage when it is called, so a test must set them before it
 * finishes the copy. The fakes answer on the calling thread, so assertions can follow a call
 * without waiting.
 */
#include "shell/ZVSynchronizationController.h"

#include "PeerPaneSupport.h"

#include "controls/QBAlert.h"
#include "platform/QBActivityQueue.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVDocument.h"
#include "shell/ZVPeerPresenter.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"
#include "sync/peer/QBPeerIdentity.h"
#include "sync/peer/QBTCPClientController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSpinBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A copy whose download the test finishes.
class FakeCopy : public ZVSynchronizationCopy {
public:
    // Only stores the handlers, so the download stays open until the test calls progress() or
    // finish().
    void getData(DataCompletion completion, Progress progress) override
    {
        completion_ = std::move(completion);
        progress_ = std::move(progress);
    }
    void setSynchronizationSessionController(QBDatabaseSynchronizationSessionControllerProtocol* controller) override
    {
        sessionControllers << controller;
    }
    // Valid between getData and finish, because finish empties the stored handler.
    void progress(double fraction) { progress_(fraction); }
    // Called once and released, as completions are.
    void finish(const QUrl& location, bool temporary, const QBError& error = {})
    {
        // The member is emptied before the handler runs, so the completion and whatever it
        // captured are released when this statement ends.
        std::exchange(completion_, {})(location, temporary, error);
        progress_ = {};
    }

    // Keeps every pointer handed over, nulls included and in order, so a test can see both the
    // start and the end of a session.
    QList<QBDatabaseSynchronizationSessionControllerProtocol*> sessionControllers;

private:
    DataCompletion completion_;
    Progress progress_;
};

class FakeService : public ZVSynchronizationService {
public:
    QString description() const override { return QStringLiteral("Dropbox"); }
    // Counts calls and ignores the copy. The count runs on through a whole test, so 0 after
    // several downloads means that none of them validated.
    void validateSynchronizationWithVersion(ZVSynchronizationCopy&) override { ++validations; }
    int validations = 0;
};

// Only its address matters: the first test checks that this object is what the copy receives.
class FakeSessionController : public QBDatabaseSynchronizationSessionControllerProtocol {
public:
    void cancel() override {}
};

// Collects messages as text, so a test can compare exactly which errors the pane reported and how
// many.
class RecordingPane : public ZVSynchronizationController {
public:
    QStringList errors;

protected:
    void showError(const QString& message) override { errors << message; }
};

class ZVSynchronizationControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pane.setWindowForSheet(&window);
        pane.setActivities(&activities);
        // Plays a whole session in one call: record the database, hand over the session
        // controller, then complete. The file is checked between start and completion, so a pane
        // that removed the download too early would fail here. With the defaults, false and an
        // empty message, the session counts as a success.
        pane.setSynchronizer([this](const QUrl& database, const QImage&, QBDatabaseManagerSynchronization::StartHandler start,
                                    QBDatabaseManagerSynchronization::Completion completion) {
            synchronized << database;
            start(&session);
            EXPECT_TRUE(QFile::exists(database.toLocalFile()));
            completion(sessionCancelled, sessionMessage);
        });
    }
    // Objects released with deleteLater() go when their DeferredDelete event is delivered. Sending
    // those events here destroys them while the fixture's window and pane still exist.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Uses the same path on each call and truncates what is there, so a file kept by one case is
    // simply rewritten for the next. The local QFile closes on return, before the pane gets the
    // URL.
    QUrl downloadedFile()
    {
        const QString path = folder.filePath(QStringLiteral("copy.zdb"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SQLite format 3");
        return QUrl::fromLocalFile(path);
    }

    QTemporaryDir folder;
    QWidget window;
    QBActivityQueue activities;
    // Declared after window and activities, whose addresses it receives in SetUp. Members are
    // destroyed in reverse order, so the pane goes before both.
    RecordingPane pane;
    FakeService service;
    FakeSessionController session;
    QList<QUrl> synchronized;
    bool sessionCancelled = false;
    QString sessionMessage;
};

TEST_F(ZVSynchronizationControllerTest, ADownloadedCopyIsSynchronizedValidatedAndRemoved)
{
    auto copy = std::make_shared<FakeCopy>();
    pane.synchronizeWithCopy(service, copy);
    ASSERT_NE(pane.progressAlert(), nullptr);
    EXPECT_EQ(pane.progressAlert()->messageText(), QStringLiteral("Dropbox"));
    ASSERT_NE(pane.progressBar(), nullptr);
    EXPECT_EQ(pane.progressBar()->width(), ZVSynchronizationController::progressBarWidth);
    copy->progress(0.5);
    // Half the download must give half the bar: with a maximum of 100 the value would be 50.
    EXPECT_EQ(pane.progressBar()->value(), pane.progressBar()->maximum() / 2);

    const QUrl file = downloadedFile();
    copy->finish(file, true);
    EXPECT_EQ(synchronized, QList<QUrl>{file});
    // The copy gets the controller when the session starts and null when it is over, so it keeps
    // no pointer to a finished session.
    EXPECT_EQ(copy->sessionControllers,
              (QList<QBDatabaseSynchronizationSessionControllerProtocol*>{&session, nullptr}));
    EXPECT_EQ(service.validations, 1);
    EXPECT_FALSE(QFile::exists(file.toLocalFile()));
    EXPECT_TRUE(pane.errors.isEmpty());
}

TEST_F(ZVSynchronizationControllerTest, OnlyAFinishedUncancelledSessionValidatesAndAKeptCopyStays)
{
    // The two cases differ in how the session ends and in whether the file is temporary. A
    // cancelled session reports no error and its kept file stays; a session that ends with a
    // message reports that one message and its temporary file goes. Neither may validate.
    const struct {
        const char* name;
        bool cancelled;
        const char* message;
        bool temporary;
    } cases[] = {
        {"cancelled in review", true, "", false},
        {"already synchronizing", false, "SynchronizationInProgress", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        sessionCancelled = testCase.cancelled;
        sessionMessage = QString::fromLatin1(testCase.message);
        // Clears the errors of the previous case, since pane and service are shared by the whole
        // loop.
        pane.errors.clear();
        auto copy = std::make_shared<FakeCopy>();
        pane.synchronizeWithCopy(service, copy);
        const QUrl file = downloadedFile();
        copy->finish(file, testCase.temporary);
        EXPECT_EQ(service.validations, 0);
        EXPECT_EQ(pane.errors, sessionMessage.isEmpty() ? QStringList() : QStringList{sessionMessage});
        EXPECT_EQ(QFile::exists(file.toLocalFile()), !testCase.temporary);
    }
}

TEST_F(ZVSynchronizationControllerTest, ACancelOrAFailedDownloadStartsNoSessionAndLeavesNoFile)
{
    auto copy = std::make_shared<FakeCopy>();
    pane.synchronizeWithCopy(service, copy);
    ASSERT_NE(pane.progressAlert(), nullptr);
    // The index comes as a 64-bit number, while the button list is read with an int.
    const qint64 cancel = pane.progressAlert()->cancelButtonIndex();
    pane.progressAlert()->buttons().at(int(cancel))->click();
    const QUrl file = downloadedFile();
    // The download ends after the cancel. The pane must still accept the late file, because it is
    // temporary and has to be removed, but must neither start a session nor report an error.
    copy->finish(file, true);
    EXPECT_TRUE(synchronized.isEmpty());
    EXPECT_FALSE(QFile::exists(file.toLocalFile()));
    EXPECT_TRUE(pane.errors.isEmpty());

    auto failing = std::make_shared<FakeCopy>();
    pane.synchronizeWithCopy(service, failing);
    // A failure has no file: the URL is empty and temporary is false. The pane is expected to show
    // the error's message without its domain or code.
    failing->finish({}, false, QBError(QStringLiteral("Dropbox"), 1, QStringLiteral("The copy is gone.")));
    EXPECT_TRUE(synchronized.isEmpty());
    EXPECT_EQ(pane.errors, QStringList{QStringLiteral("The copy is gone.")});
}

TEST_F(ZVSynchronizationControllerTest, APeerBrowserExistsOnlyWhileThePaneIsShown)
{
    QTemporaryDir settings;
    QBUserDefaults defaults(settings.filePath(QStringLiteral("peer.ini")));
    // Counts factory calls, not browsers. One showing may call the factory more than once, so the
    // first count is taken as the measure: if it is 2, the second showing must bring it to 4.
    int discoveries = 0;
    pane.setPeerDefaults(&defaults);
    pane.setPeerIdentityProvider([](QBError*) { return QBPeerIdentity::create(QStringLiteral("test")); });
    pane.setPeerDiscoveryFactory([&discoveries] {
        ++discoveries;
        return std::make_unique<SilentDiscovery>();
    });
    pane.setPeerDocument(std::make_unique<UnsavedPeerDocument>());
    QWidget* view = pane.view();
    ASSERT_NE(pane.peerPresenter(), nullptr);
    EXPECT_EQ(pane.BonjourController(), nullptr) << "nothing is offered before the pane shows";

    view->show();
    ASSERT_NE(pane.BonjourController(), nullptr);
    ASSERT_NE(pane.peerBrowser(), nullptr);
    EXPECT_NE(pane.peerBrowser()->server(), nullptr) << "the document is offered while the pane shows";
    // The presenter's list uses the controller's peer list as its model, so the model must be null
    // again once hiding has removed the controller.
    EXPECT_EQ(pane.peerPresenter()->peerList()->model(), pane.BonjourController()->peerList());
    const int firstDiscoveries = discoveries;
    EXPECT_GT(firstDiscoveries, 0);

    view->hide();
    EXPECT_EQ(pane.BonjourController(), nullptr);
    EXPECT_EQ(pane.peerBrowser(), nullptr);
    EXPECT_EQ(pane.peerPresenter()->peerList()->model(), nullptr);

    view->show();
    ASSERT_NE(pane.peerBrowser(), nullptr);
    EXPECT_EQ(discoveries, 2 * firstDiscoveries) << "a fresh browser each time";
    // The pane is a fixture member and outlives this body, while defaults and discoveries, which
    // it reaches through a pointer and a reference, do not. Hiding ends the browser before they
    // go.
    view->hide();
}

TEST_F(ZVSynchronizationControllerTest, TheKeychainIsAskedAtConnectNotWhenThePaneShowsAndARefusalIsOnePlainSentence)
{
    QTemporaryDir settings;
    QBUserDefaults defaults(settings.filePath(QStringLiteral("peer.ini")));
    int keychainCalls = 0;
    pane.setPeerDefaults(&defaults);
    // Refuses as a keychain would: it fills in the error and returns a null identity. The object
    // path in the text is there to prove that it never reaches a label.
    pane.setPeerIdentityProvider([&keychainCalls](QBError* error) {
        ++keychainCalls;
        *error = QBError(QStringLiteral("QBKeychain"), 1,
                         QStringLiteral("Prompt dismissed for /org/freedesktop/secrets/prompt/u1"));
        return std::shared_ptr<const QBPeerIdentity>();
    });
    pane.setPeerDiscoveryFactory([] { return std::make_unique<SilentDiscovery>(); });
    pane.setPeerDocument(std::make_unique<UnsavedPeerDocument>());
    pane.view()->show();
    ZVPeerPresenter* presenter = pane.peerPresenter();
    EXPECT_EQ(keychainCalls, 0) << "showing the pane must not ask for the keyring";
    ASSERT_NE(pane.BonjourController(), nullptr);
    EXPECT_EQ(presenter->portField()->value(), 0);
    // Port 0 must look like an empty field. The text is trimmed because a blank is accepted too.
    EXPECT_EQ(presenter->portField()->text().trimmed(), QString());

    presenter->hostField()->setText(QStringLiteral("127.0.0.1"));
    presenter->portField()->setValue(9);
    presenter->connectButton()->click();
    EXPECT_EQ(keychainCalls, 1);
    // A refusal must stop the attempt before a connection exists, so the stored count of created
    // connections stays at 0 as well.
    EXPECT_EQ(pane.BonjourController()->activeConnection(), nullptr);
    EXPECT_EQ(defaults.integerForKey(QBTCPClient::CreatedConnectionsCountKey), 0);
    const auto labels = presenter->findChildren<QLabel*>();
    // One plain sentence: the keychain's object paths mean nothing to the user.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        // isHidden() looks at the label's own state, whereas isVisible() would also depend on each
        // of its parents.
        return !label->isHidden() && label->text() == QBLocalizedString(QStringLiteral("PeerIdentityUnavailable"));
    }));
    EXPECT_TRUE(std::none_of(labels.begin(), labels.end(), [](QLabel* label) { return label->text().contains("/org/"); }));

    presenter->connectButton()->click();
    EXPECT_EQ(keychainCalls, 2) << "a refusal is asked again at the next conversation";
    pane.view()->hide();
}

// A service panel that keeps what it was bound to.
class RecordingPanel : public ZVSynchronizationHandlerPanel {
public:
    // Keeps each binding in order, and the block too, so a test can start a synchronization just
    // as a panel would.
    void bind(QBDatabaseManager* manager, QBDocumentSynchronizationHandler* handler, SynchronizeWithCopy block) override
    {
        binds.push_back({manager, handler});
        synchronize = std::move(block);
    }
    std::vector<std::pair<QBDatabaseManager*, QBDocumentSynchronizationHandler*>> binds;
    SynchronizeWithCopy synchronize;
};

// A version of the synchronized folder whose download the test chooses.
class ReadyVersion : public QBDocumentVersion {
public:
    ReadyVersion(const QDateTime& date, QUrl file, QString error)
        : QBDocumentVersion(QStringLiteral("copy"), date, false), file_(std::move(file)), error_(std::move(error))
    {
    }
    // Completes within the call. An empty error_ delivers the file; any other text delivers an
    // empty URL with that error. The file is marked temporary in both cases, so the pane has to
    // remove it.
    void getData(DataCompletion completion, ProgressHandler progress) override
    {
        progress(1);
        completion(error_.isEmpty() ? file_ : QUrl(), true, error_);
    }

private:
    QUrl file_;
    QString error_;
};

TEST_F(ZVSynchronizationControllerTest, PanelsAreBoundOncePerManagerAndTheirCopiesValidateTheHandler)
{
    QTemporaryDir dataHome;
    // The environment belongs to the whole process, so the old value is kept and put back after
    // the document is gone.
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    QBFolderDocumentSynchronizationHandler::registerPlugin();
    {
        // Lives in its own block so that it is destroyed before the environment is restored and
        // the data directory removed.
        ZVDocument document;
        ASSERT_TRUE(document.initializeUntitled(nullptr));
        QBDatabaseManager* manager = document.databaseManager();
        // Hides the fixture's temporary directory of the same name; downloadedFile() still uses
        // the directory.
        QBDocumentSynchronizationHandler* folder = manager->synchronizationHandler(QStringLiteral("Folder"));
        ASSERT_NE(folder, nullptr);

        RecordingPanel iCloud, dropbox;
        pane.setICloudController(&iCloud);
        pane.setDatabaseManager(manager);
        // Setting the same manager again must not bind a second time, which the count of 1 below
        // checks.
        pane.setDatabaseManager(manager);
        pane.setDropboxController(&dropbox);
        ASSERT_EQ(iCloud.binds.size(), 1U) << "once per manager";
        EXPECT_EQ(iCloud.binds[0], std::make_pair(manager, folder));
        ASSERT_EQ(dropbox.binds.size(), 1U) << "a panel set later is bound at once";
        EXPECT_EQ(dropbox.binds[0].second, manager->synchronizationHandler(QStringLiteral("Dropbox")));

        const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        const QUrl file = downloadedFile();
        // Calling the stored block runs download, session and validation before it returns, so the
        // results can be checked at once.
        iCloud.synchronize(*folder, std::make_shared<ReadyVersion>(date, file, QString()));
        EXPECT_EQ(synchronized, QList<QUrl>{file});
        EXPECT_EQ(folder->lastSynchronizationDate(), date) << "the merged copy is validated with its handler";
        EXPECT_FALSE(QFile::exists(file.toLocalFile()));

        const QDateTime later = date.addDays(1);
        // This version is one day newer but fails to download. The handler's date must stay at the
        // earlier one, or the newer version would count as merged.
        iCloud.synchronize(*folder, std::make_shared<ReadyVersion>(later, QUrl(), QStringLiteral("Gone.")));
        EXPECT_EQ(pane.errors, QStringList{QStringLiteral("Gone.")});
        EXPECT_EQ(folder->lastSynchronizationDate(), date);
        // Lets the handler's queued work finish while its document is still open.
        folder->waitForQueue();
        document.close();
    }
    qputenv("XDG_DATA_HOME", previousDataHome);
}

} // namespace
