/*
 * Checks that a load on a worker thread gives what a load on the main thread gives, and that the
 * finished manager is adopted on the main thread. The fixture saves real files, starts a load or a
 * revert and runs the event loop until the completion has stored its result.
 * ThreadRecordingDocument notes the thread of three steps and can stop the worker between two
 * semaphores, so a test can look at the document in the middle of a load. The other tests cover
 * failing files, cancelling, a controller asked twice for one file and the freeing of a replaced
 * manager.
 */
#include "DocumentTestSupport.h"

#include "document/QBDocumentController.h"
#include "document/QBDocumentWorkingCopy.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseOperation.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "store/QBPluginsManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A transport that runs a timer while active, as the watching handlers do.
class TickingTransport : public QBDocumentSynchronizationHandler {
    QB_RUNTIME_CLASS(TickingTransport)
public:
    QString description() const override { return QStringLiteral("Ticking"); }
    void activate() override {
        // A QTimer belongs to the thread that creates it. Making it here, and not with the object,
        // lets timerThread() tell on which thread activate() ran.
        timer_ = std::make_unique<QTimer>();
        // The timer is its own context object, so the connection ends with it and the lambda
        // cannot run after deactivate().
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { ++ticks; });
        timer_->start(5);
    }
    void deactivate() override { timer_.reset(); }
    QThread* timerThread() const { return timer_ ? timer_->thread() : nullptr; }

    // Counts on over several activations; nothing sets it back to 0.
    int ticks = 0;

private:
    std::unique_ptr<QTimer> timer_;
};

} // namespace

// The anonymous namespace is closed before this macro and opened again after it, so what the macro
// defines lands at global scope.
QB_DEFINE_RUNTIME_CLASS(TickingTransport, QBDocumentSynchronizationHandler, [](QBClassBuilder<TickingTransport>& c) { c.creatable(); })

namespace {

// Records where each step of a load runs; the loading thread can be held
// until the test lets it go.
class ThreadRecordingDocument : public TestDocument {
public:
    // The thread is noted before the hold. Once a test has acquired entered, it can read
    // managerThread without a race, because the semaphore orders the write before the read.
    std::unique_ptr<QBDatabaseManager> openDatabaseManager(const QUrl& url, bool readOnly, QBError* error) override {
        managerThread = QThread::currentThread();
        if (holdLoad) {
            // First tell the test that the worker has arrived, then wait for its permit. In the
            // other order the test would wait for an arrival that could only follow its own
            // release.
            entered.release();
            release.acquire();
        }
        // The real opening starts after the hold, so while the worker is held this load has no
        // manager yet.
        return TestDocument::openDatabaseManager(url, readOnly, error);
    }
    // Stays unreached when a load is cancelled; the cancel test reads that from adoptionThread
    // still being null.
    void setDatabaseManager(std::shared_ptr<QBDatabaseManager> manager) override {
        adoptionThread = QThread::currentThread();
        TestDocument::setDatabaseManager(std::move(manager));
    }
    void setFileURL(const QUrl& url) override {
        fileURLThread = QThread::currentThread();
        TestDocument::setFileURL(url);
    }

    // Null means that the step has not run, so these tell both whether a step happened and on
    // which thread.
    QThread* managerThread = nullptr;
    QThread* adoptionThread = nullptr;
    QThread* fileURLThread = nullptr;
    // A plain bool, so it has to be set before the load starts, while no worker can be reading it.
    bool holdLoad = false;
    // Both semaphores start without permits: the first acquire on either side blocks until the
    // other side releases.
    QSemaphore entered;
    QSemaphore release;
};

// A failed expectation must not leave the worker held (the document waits for it).
struct ReleaseAtEnd {
    // Declare this after the document. Locals are destroyed in reverse order, so the permit is
    // given before the document's destructor waits for its worker. If the test has released
    // already, the extra permit is simply left over.
    QSemaphore& semaphore;
    ~ReleaseAtEnd() { semaphore.release(); }
};

// Looks the button up afresh at each call, since the window goes when the load ends. Null while
// there is no window or no button, which lets a wait condition call it repeatedly.
QPushButton* cancelButton(const QBDocument& document) {
    QWidget* window = document.loadingProgressWindow();
    return window ? window->findChild<QPushButton*>() : nullptr;
}

// Warnings of the load (an observer added off the main thread, a dropped call).
QStringList* capturedWarnings = nullptr;
// Filled from the return value of qInstallMessageHandler(), and used both to pass messages on and
// to put the old handler back.
QtMessageHandler previousHandler = nullptr;
// Qt takes a plain function pointer here, which cannot capture anything, so the list to fill is
// reached through the global pointer. A null pointer switches the collecting off, and messages
// still go to the previous handler.
void captureWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (capturedWarnings && type >= QtWarningMsg)
        capturedWarnings->append(message);
    previousHandler(type, context, message);
}

class QBDocumentBackgroundLoadingTest : public ::testing::Test {
protected:
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    // Writes the file by way of a whole document and its save, so the tests load what a real save
    // produces. The document is destroyed on return and the file stays. An empty item list gives a
    // valid file without items.
    QUrl savedDocument(const QString& name, const QStringList& items) {
        TestDocument document;
        EXPECT_TRUE(document.initializeUntitled(nullptr));
        for (const QString& item : items)
            document.manager()->addItem(item);
        EXPECT_TRUE(saveAndWait(document, url(name), QBDocument::SaveOperation::SaveAs).isNull());
        return url(name);
    }

    // The folder is shared by all documents of the process, so tests compare this list with an
    // earlier one and do not expect it to be empty. QDir sorts by name by default, which makes two
    // lists directly comparable.
    static QStringList workingCopies() {
        return QDir(QBDocumentWorkingCopy::supportDirectory()).entryList({QStringLiteral("*.zdb")});
    }

    // A saved document opened, then changed; its revert will stop on the loading thread.
    void openChangedAndHeld(ThreadRecordingDocument& document) {
        // The first load has to run with holdLoad still false. Held, it would never complete, and
        // the wait in loadInBackground() would run out.
        ASSERT_TRUE(loadInBackground(document, savedDocument(QStringLiteral("Household.zdb"), {QStringLiteral("rent")})).isNull());
        document.manager()->addItem(QStringLiteral("unsaved"));
        // One turn of the event loop lets the undo group around the change close before the edited
        // state is checked and the revert starts.
        QCoreApplication::processEvents();
        ASSERT_TRUE(document.isDocumentEdited());
        document.setLoadingProgressDelay(0);
        document.holdLoad = true;
        // The first load has filled these in. Cleared, they can be set again only by the load that
        // comes next.
        document.managerThread = nullptr;
        document.adoptionThread = nullptr;
    }

    // Loads on the worker and runs the event loop until the completion.
    static QBError loadInBackground(QBDocument& document, const QUrl& file) {
        // The optional tells a completion that has not come from one that came with a null error.
        std::optional<QBError> result;
        document.readFromURLInBackground(file, [&](const QBError& error) { result = error; });
        // After a timeout a default error is returned, so it is this expectation, and not the
        // returned value, that records the missing completion.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(QBError());
    }

    QTemporaryDir dir;
};

TEST_F(QBDocumentBackgroundLoadingTest, ALoadOnTheWorkerGivesWhatTheMainThreadLoadGives) {
    const QUrl file = savedDocument(QStringLiteral("a.zdb"), {QStringLiteral("rent"), QStringLiteral("food")});
    TestDocument synchronous;
    ASSERT_TRUE(synchronous.readFromURL(file, nullptr));

    QStringList warnings;
    // The order matters: the list is in place before the handler is installed, and the pointer is
    // cleared after the handler is removed. Both happen before the first assertion below can leave
    // the test, because the list is a local that must not be reached afterwards.
    capturedWarnings = &warnings;
    previousHandler = qInstallMessageHandler(captureWarning);
    ThreadRecordingDocument background;
    const QBError error = loadInBackground(background, file);
    qInstallMessageHandler(previousHandler);
    capturedWarnings = nullptr;

    ASSERT_TRUE(error.isNull()) << error.message().toStdString();
    EXPECT_EQ(background.manager()->itemNames(), synchronous.manager()->itemNames());
    EXPECT_EQ(background.fileURL(), synchronous.fileURL());
    EXPECT_FALSE(background.isDocumentEdited());
    // Both documents are open on the same file at once. Their file URLs are equal, but each
    // manager works on a copy of its own, so the manager URLs must differ.
    EXPECT_NE(background.databaseManager()->URL(), synchronous.databaseManager()->URL());
    EXPECT_TRUE(QFileInfo::exists(QBDocumentWorkingCopy::lockPath(background.databaseManager()->URL().toLocalFile())));
    // The manager is made on the worker; the document takes it on the main thread.
    EXPECT_NE(background.managerThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(background.adoptionThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(background.fileURLThread, QCoreApplication::instance()->thread());
    // An empty list shows that no step of the load made Qt complain about work done on the wrong
    // thread. The text of any warning is printed with the failure.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(QBDocumentBackgroundLoadingTest, UndoGroupsCloseOnADocumentLoadedOnTheWorker) {
    ThreadRecordingDocument document;
    ASSERT_TRUE(loadInBackground(document, savedDocument(QStringLiteral("a.zdb"), {})).isNull());
    QBUndoManager* undo = document.undoManager();
    ASSERT_NE(undo, nullptr);

    // The change opens an undo group that is closed when events run. A level above 0 after
    // processEvents() would mean that the group stayed open following a load on the worker.
    document.manager()->addItem(QStringLiteral("one"));
    QCoreApplication::processEvents();
    EXPECT_EQ(undo->groupingLevel(), 0);
    EXPECT_TRUE(undo->canUndo());
    EXPECT_TRUE(document.isDocumentEdited());
    // The file holds no items and one was added, so undoing that one change brings back the saved
    // state. The list must be empty and the edited mark must go with it.
    undo->undo();
    EXPECT_TRUE(document.manager()->itemNames().isEmpty());
    EXPECT_FALSE(document.isDocumentEdited());
}

TEST_F(QBDocumentBackgroundLoadingTest, AnActiveTransportRunsOnTheMainThreadAfterALoadOnTheWorker) {
    // The initializer of a static local runs once in a process, so repeating the test does not
    // register the class a second time.
    static const bool registered = [] {
        QBPluginsManager::sharedManager().registerPluginClass(TickingTransport::staticClass(),
                                                              QBDocumentSynchronizationHandler::staticClass());
        return true;
    }();
    (void)registered;
    const QUrl file = url(QStringLiteral("a.zdb"));
    {
        TestDocument saved;
        ASSERT_TRUE(saved.initializeUntitled(nullptr));
        // Switched on before the save, so that the active state is part of the file. The load
        // below has to bring the transport back to life from that alone, as the test does not
        // activate it again.
        saved.databaseManager()->synchronizationHandler(QStringLiteral("Ticking"))->setActive(true);
        ASSERT_TRUE(saveAndWait(saved, file, QBDocument::SaveOperation::SaveAs).isNull());
    }
    ThreadRecordingDocument document;
    ASSERT_TRUE(loadInBackground(document, file).isNull());
    // The cast gives null if the name leads to a handler of another class, and the assertion after
    // it stops the test before the pointer is used.
    auto* transport = dynamic_cast<TickingTransport*>(document.databaseManager()->synchronizationHandler(QStringLiteral("Ticking")));
    ASSERT_NE(transport, nullptr);
    EXPECT_TRUE(transport->isActive());
    // This is the thread on which activate() ran. A timer made on the worker would depend on an
    // event loop there, while this one fires as the main loop runs in the wait below.
    EXPECT_EQ(transport->timerThread(), QCoreApplication::instance()->thread());
    EXPECT_TRUE(QTest::qWaitFor([&] { return transport->ticks > 0; }, 2000));
    // Loaded again, it does not count as a change.
    EXPECT_FALSE(document.isDocumentEdited());
    transport->setActive(false);
}

TEST_F(QBDocumentBackgroundLoadingTest, BadFilesFailAsTheyDoOnTheMainThread) {
    const QUrl good = savedDocument(QStringLiteral("good.zdb"), {QStringLiteral("kept")});
    // The bytes of a good file, needed for the truncated case: the first half still begins like a
    // database but ends too early.
    const QByteArray valid = fileBytes(good.toLocalFile());
    // Returns the URL of the file it has written, so the table below can create its damaged files
    // while it is being initialised.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile out(dir.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return url(name);
    };
    // A folder with a document's name: the path exists, yet there is no file to read.
    QDir(dir.path()).mkdir(QStringLiteral("folder.zdb"));
    // Only the inputs are listed, without expected codes. The load on the main thread supplies the
    // expected error for each, so the test holds the two ways of loading together and does not fix
    // the codes themselves.
    const struct {
        const char* label;
        QUrl file;
    } cases[] = {
        {"missing", url(QStringLiteral("gone.zdb"))},
        {"folder", url(QStringLiteral("folder.zdb"))},
        {"zero bytes", write(QStringLiteral("empty.zdb"), {})},
        {"not SQLite", write(QStringLiteral("text.zdb"), QByteArray(4096, 'x'))},
        {"truncated", write(QStringLiteral("cut.zdb"), valid.left(valid.size() / 2))},
    };
    // Taken after the document that wrote the good file has gone, so it is the state that each
    // failed load must leave behind.
    const QStringList copiesBefore = QDir(QBDocumentWorkingCopy::supportDirectory()).entryList({QStringLiteral("*.zdb")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestDocument synchronous;
        QBError expected;
        EXPECT_FALSE(synchronous.readFromURL(c.file, &expected));
        TestDocument background;
        const QBError error = loadInBackground(background, c.file);
        EXPECT_EQ(error.domain(), expected.domain());
        EXPECT_EQ(error.code(), expected.code());
        EXPECT_FALSE(error.message().isEmpty());
        EXPECT_EQ(background.databaseManager(), nullptr);
        EXPECT_TRUE(background.fileURL().isEmpty());
        // Both documents are still alive here, so a copy left by a failed load cannot have been
        // cleared away by their destructors.
        EXPECT_EQ(QDir(QBDocumentWorkingCopy::supportDirectory()).entryList({QStringLiteral("*.zdb")}), copiesBefore);
    }
}

TEST_F(QBDocumentBackgroundLoadingTest, TheProgressWindowShowsWhileTheLoadRunsAndGoesAfter) {
    const QUrl file = savedDocument(QStringLiteral("Household.zdb"), {QStringLiteral("rent")});
    ThreadRecordingDocument document;
    document.setLoadingProgressDelay(0);
    document.holdLoad = true;
    // A failed expectation must not leave the worker held (the document waits for it).
    struct Release {
        QSemaphore& semaphore;
        ~Release() { semaphore.release(); }
    } releaseAtEnd{document.release};
    std::optional<QBError> result;
    // The completion writes to a local by reference, so the test has to see the load through or
    // destroy the document before that local goes.
    document.readFromURLInBackground(file, [&](const QBError& error) { result = error; });
    // The window exists as soon as the call returns, but it becomes visible from the event loop.
    // That is why the next check on it waits, even with a delay of 0.
    ASSERT_NE(document.loadingProgressWindow(), nullptr);
    EXPECT_TRUE(document.isLoading());
    EXPECT_TRUE(QTest::qWaitFor([&] { return document.loadingProgressWindow()->isVisible(); }, 2000));
    const QList<QLabel*> labels = document.loadingProgressWindow()->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_TRUE(labels.first()->text().contains(QStringLiteral("Household.zdb")));
    // The main thread stays free while the worker is held.
    QCoreApplication::processEvents();
    // The worker is still held, so a result at this point would have come without the file being
    // opened.
    EXPECT_FALSE(result.has_value());

    document.release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_TRUE(result->isNull());
    // Checked right after the wait: once the completion has been seen, the loading state and the
    // window must already be gone.
    EXPECT_FALSE(document.isLoading());
    EXPECT_EQ(document.loadingProgressWindow(), nullptr);
}

TEST_F(QBDocumentBackgroundLoadingTest, TheControllerOpensInTheBackgroundOnceForOneFile) {
    const QUrl file = savedDocument(QStringLiteral("a.zdb"), {QStringLiteral("rent")});
    QBDocumentController controller;
    controller.setDocumentFactory([] { return std::make_unique<TestDocument>(); });
    controller.setOpensDocumentsInBackground(true);
    QList<QBDocument*> opened;
    QList<bool> alreadyOpen;
    // Collects the answers in the order in which they arrive, so the two lists can be compared
    // entry by entry.
    auto completion = [&](QBDocument* document, bool wasOpen, const QBError&) {
        opened << document;
        alreadyOpen << wasOpen;
    };
    controller.openDocumentWithContentsOfURL(file, false, completion);
    // The second request comes while the first is still opening the file. It has to join that
    // opening and not create a second document.
    controller.openDocumentWithContentsOfURL(file, false, completion);
    // Neither completion may run inside the call. Until the event loop turns, documents() is empty
    // too, and only hasOpenOrOpeningDocuments() knows of the work under way.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_TRUE(controller.hasOpenOrOpeningDocuments());

    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 10000));
    ASSERT_EQ(controller.documents().size(), 1);
    EXPECT_EQ(opened, (QList<QBDocument*>{controller.documents().first(), controller.documents().first()}));
    // Two requests give one document and two answers: the first caller hears false, since its
    // request opened the file, and the second hears true.
    EXPECT_EQ(alreadyOpen, (QList<bool>{false, true}));
    EXPECT_EQ(controller.documents().first()->fileURL(), file);

    // A failure comes back with the error and adds nothing.
    QBError failure;
    bool failed = false;
    controller.openDocumentWithContentsOfURL(url(QStringLiteral("gone.zdb")), false,
                                             [&](QBDocument* document, bool, const QBError& error) {
                                                 // Becomes true only if the completion ran and
                                                 // brought no document. Had it brought one, the wait
                                                 // below would run out and fail.
                                                 failed = document == nullptr;
                                                 failure = error;
                                             });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, 10000));
    EXPECT_EQ(failure.code(), QBDocumentErrorNoFile);
    // The count is still the one document from the first half of the test.
    EXPECT_EQ(controller.documents().size(), 1);
}

TEST_F(QBDocumentBackgroundLoadingTest, RevertReadsOnTheLoadingThreadWhileTheWindowStaysLiveThenTakesBackTheChange) {
    ThreadRecordingDocument document;
    openChangedAndHeld(document);
    ReleaseAtEnd releaseAtEnd{document.release};
    // Kept for comparing addresses. After the revert the old manager may be gone, so the pointer
    // must not be followed then.
    QBDatabaseManager* before = document.databaseManager();
    std::optional<QBError> result;
    document.revertDocumentToSavedInBackground([&](const QBError& error) { result = error; });
    // This blocks the main thread without running events, so it also shows that the worker reaches
    // the opening step without help from the main thread.
    ASSERT_TRUE(document.entered.tryAcquire(1, 10000));
    EXPECT_NE(document.managerThread, QCoreApplication::instance()->thread());
    // While the worker is held the main thread runs its events, and the document is as it was.
    bool delivered = false;
    // A timer of 0 ms fires only when the event loop runs, so its delivery shows that the main
    // thread is not blocked by the held worker.
    QTimer::singleShot(0, &document, [&] { delivered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered; }, 2000));
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(document.isLoading());
    EXPECT_NE(cancelButton(document), nullptr);
    EXPECT_EQ(document.databaseManager(), before);
    EXPECT_TRUE(document.manager()->itemNames().contains(QStringLiteral("unsaved")));

    document.release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_TRUE(result->isNull()) << result->message().toStdString();
    EXPECT_NE(document.databaseManager(), before);
    // The list was rent and unsaved before. What comes back is the content of the file, so only
    // rent is left.
    EXPECT_EQ(document.manager()->itemNames(), QStringList{QStringLiteral("rent")});
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_FALSE(document.isLoading());
    EXPECT_EQ(document.loadingProgressWindow(), nullptr);
    EXPECT_EQ(document.adoptionThread, QCoreApplication::instance()->thread());
}

TEST_F(QBDocumentBackgroundLoadingTest, TheProgressWindowsCancelLeavesTheDocumentAsItWasAndDropsWhatTheWorkerMade) {
    ThreadRecordingDocument document;
    openChangedAndHeld(document);
    ReleaseAtEnd releaseAtEnd{document.release};
    QBDatabaseManager* before = document.databaseManager();
    const QUrl file = document.fileURL();
    // Contains the copy that the open document works on. The revert may add one for a while, and
    // after cancelling the list must be the same again.
    const QStringList copiesBefore = workingCopies();
    std::optional<QBError> result;
    document.revertDocumentToSavedInBackground([&](const QBError& error) { result = error; });
    ASSERT_TRUE(document.entered.tryAcquire(1, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelButton(document) && cancelButton(document)->isVisible(); }, 2000));
    // The click comes while the worker sits in its hold, so the cancel has to work without any
    // answer from that thread.
    QTest::mouseClick(cancelButton(document), Qt::LeftButton);
    // The user gets the window back at once, the worker still held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
    EXPECT_EQ(result->code(), QBDocumentErrorCancelled);
    EXPECT_FALSE(document.isLoading());
    EXPECT_EQ(document.loadingProgressWindow(), nullptr);

    // Let go only after the cancel has been reported: the worker now finishes a load that nobody
    // wants any more, and what it made has to be dropped.
    document.release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return workingCopies() == copiesBefore; }, 10000));
    // Gives a late hand-over from the worker the chance to arrive before the checks, so that it
    // would show in them.
    QCoreApplication::processEvents();
    EXPECT_EQ(document.databaseManager(), before);
    // openChangedAndHeld() cleared this, so null means that no manager was adopted after the
    // cancel.
    EXPECT_EQ(document.adoptionThread, nullptr);
    EXPECT_EQ(document.manager()->itemNames(), (QStringList{QStringLiteral("rent"), QStringLiteral("unsaved")}));
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(document.fileURL(), file);
    EXPECT_TRUE(document.presented.isEmpty());

    // A cancelled open leaves an empty document: no manager, no file, no working copy.
    ThreadRecordingDocument opening;
    opening.setLoadingProgressDelay(0);
    opening.holdLoad = true;
    ReleaseAtEnd releaseOpening{opening.release};
    std::optional<QBError> opened;
    opening.readFromURLInBackground(file, [&](const QBError& error) { opened = error; });
    ASSERT_TRUE(opening.entered.tryAcquire(1, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelButton(opening) && cancelButton(opening)->isVisible(); }, 2000));
    QTest::mouseClick(cancelButton(opening), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 2000));
    EXPECT_EQ(opened->code(), QBDocumentErrorCancelled);
    opening.release.release();
    // The first document is still open, and its copy is in copiesBefore. Equal lists therefore
    // mean that the cancelled open has left none of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return workingCopies() == copiesBefore; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(opening.databaseManager(), nullptr);
    EXPECT_TRUE(opening.fileURL().isEmpty());
}

// Slices of a few objects each, as a large document's would be of many.
struct SmallSlices {
    // A member initialiser runs before the constructor's body, so this reads the old budget before
    // it is replaced. The budget is a static setting, and the destructor restores it for the tests
    // that follow.
    const std::chrono::nanoseconds kept = QBDatabaseOperation::copySliceBudget();
    // One nanosecond is used up almost at once, so work measured against this budget is cut into
    // many slices.
    SmallSlices() { QBDatabaseOperation::setCopySliceBudget(std::chrono::nanoseconds(1)); }
    ~SmallSlices() { QBDatabaseOperation::setCopySliceBudget(kept); }
};

TEST_F(QBDocumentBackgroundLoadingTest, TheReplacedManagerIsFreedBetweenEventsOrAtOnceWhenTheDocumentCloses) {
    SmallSlices slices;
    QStringList items;
    for (int i = 0; i < 400; ++i)
        items.append(QStringLiteral("item %1").arg(i));
    const QUrl file = savedDocument(QStringLiteral("Large.zdb"), items);
    // Each case ends another way: the teardown runs out, or the document closes during it.
    for (const bool closeDuringTeardown : {false, true}) {
        SCOPED_TRACE(closeDuringTeardown ? "closed during the teardown" : "teardown run out");
        // Held by pointer so that one of the two cases can destroy the document in the middle of
        // the test.
        auto document = std::make_unique<TestDocument>();
        ASSERT_TRUE(loadInBackground(*document, file).isNull());
        DocumentTestManager* replaced = document->manager();
        const QStringList saved = replaced->itemNames();
        replaced->addItem(QStringLiteral("unsaved"));
        // The names and the path are copied out now, because the manager they come from will be
        // freed after the revert.
        const QString replacedCopy = replaced->URL().toLocalFile();
        // A screen's observation outlives the objects.
        int observed = 0;
        QBObservation watch = replaced->objectsOfClass<DocumentTestItem>().first()->observe(
            QStringLiteral("name"), [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++observed; });

        std::optional<QBError> result;
        bool copyKeptAtAdoption = false;
        document->revertDocumentToSavedInBackground([&](const QBError& error) {
            result = error;
            // Looked up inside the completion. By the time the test goes on, the teardown may have
            // run further and removed the file.
            copyKeptAtAdoption = QFile::exists(replacedCopy);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        ASSERT_TRUE(result->isNull()) << result->message().toStdString();
        EXPECT_TRUE(copyKeptAtAdoption);
        EXPECT_EQ(document->manager()->itemNames(), saved);
        if (closeDuringTeardown)
            document.reset();
        // The replaced manager cannot be asked whether it is gone, so the removal of its working
        // copy serves as the sign. It has to come in both cases, with the document still open or
        // already destroyed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(replacedCopy); }, 10000));
        EXPECT_FALSE(QFile::exists(QBDocumentRecovery::recordPath(replacedCopy)));
        // The observation is inert and goes safely.
        EXPECT_EQ(observed, 0);
        // Assigning an empty observation drops the old one, whose observed object no longer
        // exists. That must not touch the object.
        watch = QBObservation();
        // Null in the case that closed the document; only the other case has something left to
        // change and save.
        if (document) {
            // The document goes on as any: it changes, saves and closes.
            document->manager()->addItem(QStringLiteral("after"));
            EXPECT_TRUE(saveAndWait(*document, file, QBDocument::SaveOperation::Save).isNull());
        }
    }
}

} // namespace
