// What a launch offers the user: the recent documents kept by an earlier run, the work of
// a run that was killed, and a window for every start handed over to a running program.
#include "DocumentTestSupport.h"
#include "QBAppDelegateTestSupport.h"

#include "document/QBDocumentRecovery.h"
#include "document/QBDocumentWorkingCopy.h"
#include "document/QBRecentDocumentsView.h"
#include "document/QBWelcomeWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// Does two jobs: its presence marks the process as the child, and its value carries the parent's
// application name.
constexpr const char* childVariable = "QB_RECOVERY_TEST_CHILD";

// The settings, controller and delegate of one run of the program over a private data folder.
struct ProgramRun {
    explicit ProgramRun(const QString& settingsFile)
        : defaults(settingsFile)
        , controller(&defaults)
        , delegate(&defaults, &controller)
    {
        controller.setDocumentFactory([] { return std::make_unique<TestDocument>(); });
    }
    // Declared in the order of need: the controller takes the address of the settings, and the
    // delegate takes both. Destruction runs in reverse, so neither outlives what it points to.
    QBUserDefaults defaults;
    QBDocumentController controller;
    TestAppDelegate delegate;
};

class QBDocumentLaunchTest : public ::testing::Test {
protected:
    // The same path for the whole test, so a second ProgramRun reads what the first one stored.
    QString settingsFile() const { return dir_.filePath(QStringLiteral("settings.ini")); }
    QUrl savedDocument(const QString& name)
    {
        TestDocument document;
        EXPECT_TRUE(document.initializeUntitled(nullptr));
        document.manager()->addItem(QStringLiteral("saved"));
        const QUrl url = QUrl::fromLocalFile(dir_.filePath(name));
        EXPECT_TRUE(saveAndWait(document, url, QBDocument::SaveOperation::SaveAs).isNull());
        return url;
    }
    // A program run that leaves an untitled document's unsaved work in its working copy,
    // killed before it could close it.
    void runKilledWithUnsavedWork()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child writes its working copy where this process looks for them.
        environment.insert(QString::fromLatin1(childVariable), QCoreApplication::applicationName());
        child.setProcessEnvironment(environment);
        // The test program starts itself again. The filter picks the one child test, and the other
        // flag is needed as well, because gtest skips tests named DISABLED_ even when a filter
        // matches them.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=QBDocumentLaunchChild.DISABLED_HoldsUnsavedWorkUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray output;
        // The output is gathered because the test framework prints lines of its own first and the
        // word may arrive in pieces. The loop also ends when 30 seconds pass without output or the
        // child exits, and the assertion below then shows what was printed.
        while (!output.contains("ready") && child.waitForReadyRead(30000))
            output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("ready")) << output.constData();
        // A kill runs no destructors in the child, so its working copy and recovery record stay on
        // the disk as after a crash.
        child.kill();
        // The child has to be gone before the next launch looks for abandoned copies.
        ASSERT_TRUE(child.waitForFinished(10000));
    }
    static QStringList leftCopies()
    {
        return QDir(QBDocumentWorkingCopy::supportDirectory()).entryList({QStringLiteral("*.recovery")}, QDir::Files);
    }

    QTemporaryDir dir_;
};

} // namespace

// Run only as the child of the recovery test.
TEST(QBDocumentLaunchChild, DISABLED_HoldsUnsavedWorkUntilKilled)
{
    // Without this, running all disabled tests by hand would never get past the endless loop
    // below.
    if (qEnvironmentVariableIsEmpty(childVariable))
        GTEST_SKIP();
    // Set before the document is made, so that its working copy goes to the folder the parent will
    // search.
    QCoreApplication::setApplicationName(qEnvironmentVariable(childVariable));
    auto* document = new TestDocument; // the kill ends it
    ASSERT_TRUE(document->initializeUntitled(nullptr));
    document->manager()->addItem(QStringLiteral("unsaved work"));
    // An untitled document has no file, so the autosave gets an empty URL and the work is kept in
    // the working copy alone.
    ASSERT_TRUE(saveAndWait(*document, QUrl(), QBDocument::SaveOperation::Autosave).isNull());
    std::puts("ready");
    // Standard output to a pipe is buffered, so without the flush the parent could wait in vain
    // for the word.
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

TEST_F(QBDocumentLaunchTest, TheWorkOfAKilledRunIsOfferedAtTheNextLaunchAndGoesEitherWay)
{
    for (const bool recover : {true, false}) {
        SCOPED_TRACE(recover ? "recovered" : "discarded");
        runKilledWithUnsavedWork();
        // A failed ASSERT in the helper leaves only the helper, so the test has to ask and stop by
        // itself.
        if (HasFatalFailure())
            return;
        const QStringList killed = leftCopies();
        // Exactly one record is expected in both passes, so the first pass must leave nothing
        // behind for the second.
        ASSERT_EQ(killed.size(), 1);
        ProgramRun run(settingsFile());
        run.delegate.setRecoversDocumentsAtLaunch(true);
        // The answer is the index of a button: 0 is Recover and 1 is Discard, in the order checked
        // below.
        run.delegate.answer = recover ? 0 : 1;
        run.delegate.launch({});
        ASSERT_EQ(run.delegate.alerts.size(), 1);
        EXPECT_TRUE(run.delegate.alerts.first().title.contains(QStringLiteral("not saved when the program ended")));
        EXPECT_EQ(run.delegate.alerts.first().buttons, (QStringList{QStringLiteral("Recover"), QStringLiteral("Discard")}));
        EXPECT_FALSE(leftCopies().contains(killed.first())) << "the copy goes whichever the answer";
        if (recover) {
            ASSERT_EQ(run.controller.documents().size(), 1);
            auto* document = static_cast<TestDocument*>(run.controller.documents().first());
            EXPECT_EQ(document->manager()->itemNames(), QStringList{QStringLiteral("unsaved work")});
            // Recovered work is in no file of the user's yet, so the document has to count as
            // changed.
            EXPECT_TRUE(document->isDocumentEdited());
            EXPECT_EQ(run.delegate.welcomeWindow(), nullptr);
            document->close();
        } else {
            EXPECT_TRUE(run.controller.documents().isEmpty());
            EXPECT_NE(run.delegate.welcomeWindow(), nullptr) << "the launch goes on to the welcome window";
        }
        // Carries out the deferred deletion of the closed document while its controller still
        // exists, and before the next pass counts the copies.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The settings file gives a list of one text back as that text: one recent document was lost.
TEST_F(QBDocumentLaunchTest, TheRecentDocumentsOfAnEarlierRunAreListedAndOpen)
{
    const QUrl only = savedDocument(QStringLiteral("Household.zdb"));
    {
        ProgramRun earlier(settingsFile());
        earlier.controller.noteNewRecentDocumentURL(only);
        // Writes the settings to the file, since the next run knows of the recent document only
        // from there.
        ASSERT_TRUE(earlier.defaults.synchronize(nullptr));
    }
    {
        ProgramRun run(settingsFile());
        EXPECT_EQ(run.controller.recentDocumentURLs(), QList<QUrl>{only});
        run.delegate.launch({});
        ASSERT_NE(run.delegate.welcomeWindow(), nullptr);
        QBRecentDocumentsView* list = run.delegate.welcomeWindow()->recentDocumentsView();
        ASSERT_EQ(list->count(), 1);
        list->setCurrentRow(0);
        // Return on the selected row has to open the document. The open is complete when the key
        // event returns, so the next line checks without waiting.
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_EQ(run.controller.documents().size(), 1);
        EXPECT_EQ(run.controller.documents().first()->fileURL(), only);
        run.controller.documents().first()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Without the welcome window, the most recent document opens again.
    ProgramRun run(settingsFile());
    // Has to be set before launch(), which chooses between the welcome window and the last
    // document.
    run.defaults.setBool(false, QBAppDelegate::QBShowWelcomeWindow);
    run.delegate.launch({});
    ASSERT_EQ(run.controller.documents().size(), 1);
    EXPECT_EQ(run.controller.documents().first()->fileURL(), only);
    run.controller.documents().first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A second start handed to a program whose last document closed must show something.
TEST_F(QBDocumentLaunchTest, AHandOverWithoutAWindowShowsTheWelcomeWindowOrTheDocuments)
{
    ProgramRun run(settingsFile());
    run.delegate.launch({});
    run.delegate.closeWelcomeWindow();
    // Lets a deferred deletion of the closed window happen first, so the hand-over starts with no
    // window left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    run.delegate.reopenAfterHandOver();
    ASSERT_NE(run.delegate.welcomeWindow(), nullptr);
    EXPECT_TRUE(run.delegate.welcomeWindow()->isVisible());

    QBError error;
    QBDocument* document = run.controller.openUntitledDocumentAndDisplay(false, &error);
    ASSERT_NE(document, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    run.delegate.reopenAfterHandOver();
    EXPECT_EQ(run.delegate.welcomeWindow(), nullptr) << "with a document open, the documents come forward";
    // Bringing the documents forward must not open another one beside the untitled document.
    EXPECT_EQ(run.controller.documents().size(), 1);
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A launch whose only document failed in the background showed the error, then nothing.
TEST_F(QBDocumentLaunchTest, ALaunchWhoseDocumentFailsToOpenShowsTheWelcomeWindow)
{
    QFile damaged(dir_.filePath(QStringLiteral("Damaged.zdb")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Seven bytes of plain text: the file exists, but it is no database, so the failure comes from
    // reading it.
    damaged.write("damaged");
    damaged.close();
    ProgramRun run(settingsFile());
    // With background opening, launch() returns before the failure is known. The welcome window
    // can therefore be decided on only when the load has ended.
    run.controller.setOpensDocumentsInBackground(true);
    run.delegate.launch({damaged.fileName()});
    EXPECT_EQ(run.delegate.welcomeWindow(), nullptr) << "the document is loading";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.delegate.alerts.isEmpty(); }, 10000));
    EXPECT_TRUE(run.delegate.alerts.first().title.contains(QStringLiteral("Damaged.zdb")));
    EXPECT_TRUE(run.controller.documents().isEmpty());
    // Checked as soon as the alert has been seen: with no document open, the welcome window must
    // already be there.
    ASSERT_NE(run.delegate.welcomeWindow(), nullptr);
    EXPECT_TRUE(run.delegate.welcomeWindow()->isVisible());
}
