#include "shell/ZVSynchronizationController.h"

#include "controls/QBAlert.h"
#include "platform/QBActivityQueue.h"

#include <QCoreApplication>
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
    void getData(DataCompletion completion, Progress progress) override
    {
        completion_ = std::move(completion);
        progress_ = std::move(progress);
    }
    void setSynchronizationSessionController(QBDatabaseSynchronizationSessionControllerProtocol* controller) override
    {
        sessionControllers << controller;
    }
    void progress(double fraction) { progress_(fraction); }
    // Called once and released, as completions are.
    void finish(const QUrl& location, bool temporary, const QBError& error = {})
    {
        std::exchange(completion_, {})(location, temporary, error);
        progress_ = {};
    }

    QList<QBDatabaseSynchronizationSessionControllerProtocol*> sessionControllers;

private:
    DataCompletion completion_;
    Progress progress_;
};

class FakeService : public ZVSynchronizationService {
public:
    QString description() const override { return QStringLiteral("Dropbox"); }
    void validateSynchronizationWithVersion(ZVSynchronizationCopy&) override { ++validations; }
    int validations = 0;
};

class FakeSessionController : public QBDatabaseSynchronizationSessionControllerProtocol {
public:
    void cancel() override {}
};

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
        pane.setSynchronizer([this](const QUrl& database, const QImage&, QBDatabaseManagerSynchronization::StartHandler start,
                                    QBDatabaseManagerSynchronization::Completion completion) {
            synchronized << database;
            start(&session);
            EXPECT_TRUE(QFile::exists(database.toLocalFile()));
            completion(sessionCancelled, sessionMessage);
        });
    }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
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
    EXPECT_EQ(pane.progressBar()->value(), pane.progressBar()->maximum() / 2);

    const QUrl file = downloadedFile();
    copy->finish(file, true);
    EXPECT_EQ(synchronized, QList<QUrl>{file});
    EXPECT_EQ(copy->sessionControllers,
              (QList<QBDatabaseSynchronizationSessionControllerProtocol*>{&session, nullptr}));
    EXPECT_EQ(service.validations, 1);
    EXPECT_FALSE(QFile::exists(file.toLocalFile()));
    EXPECT_TRUE(pane.errors.isEmpty());
}

TEST_F(ZVSynchronizationControllerTest, OnlyAFinishedUncancelledSessionValidatesAndAKeptCopyStays)
{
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
    const qint64 cancel = pane.progressAlert()->cancelButtonIndex();
    pane.progressAlert()->buttons().at(int(cancel))->click();
    const QUrl file = downloadedFile();
    copy->finish(file, true);
    EXPECT_TRUE(synchronized.isEmpty());
    EXPECT_FALSE(QFile::exists(file.toLocalFile()));
    EXPECT_TRUE(pane.errors.isEmpty());

    auto failing = std::make_shared<FakeCopy>();
    pane.synchronizeWithCopy(service, failing);
    failing->finish({}, false, QBError(QStringLiteral("Dropbox"), 1, QStringLiteral("The copy is gone.")));
    EXPECT_TRUE(synchronized.isEmpty());
    EXPECT_EQ(pane.errors, QStringList{QStringLiteral("The copy is gone.")});
}

TEST_F(ZVSynchronizationControllerTest, APeerBrowserExistsOnlyWhileThePaneIsShown)
{
    int made = 0;
    pane.setPeerBrowserFactory([&made] {
        ++made;
        return std::make_unique<QObject>();
    });
    QWidget* view = pane.view();
    view->show();
    EXPECT_EQ(made, 1);
    EXPECT_NE(pane.peerBrowser(), nullptr);
    view->hide();
    EXPECT_EQ(pane.peerBrowser(), nullptr);
    view->show();
    EXPECT_EQ(made, 2);
    view->hide();
}

} // namespace
