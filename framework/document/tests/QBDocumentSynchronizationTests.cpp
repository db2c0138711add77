/*
 * Checks when a saved document is handed to its synchronization handlers. A recording handler,
 * registered as a plugin and switched on by the fixture, counts the archives it gets and can
 * refuse them. Tests save through explicitSave, which sets the document's flag for processing
 * handlers first, or through autosaves, which leave that flag alone. They then look at the
 * recorder's count, at its last synchronization date and at what a reopened document reads back.
 */
#include "DocumentTestSupport.h"

#include "foundation/QBFileManagerExtensions.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "store/QBPluginsManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records the archives it is handed; refuses when told to.
class ArchiveRecorder : public QBDocumentSynchronizationHandler {
    QB_RUNTIME_CLASS(ArchiveRecorder)
public:
    // Also the key by which the tests fetch the handler from the database manager.
    QString description() const override { return QStringLiteral("Recorder"); }
    bool handleArchiveURL(const QUrl& archive, QBError* error) override {
        ++calls;
        // Read here, while the archive is being handled; an archive without a comment gives an
        // empty string.
        comment = QBFileManager::commentOfZipFileAtPath(archive.toLocalFile(), QString()).value_or(QString());
        // A refusal has two parts: the error is filled in and false is returned.
        if (refuse)
            QBError::set(error, QStringLiteral("TestDomain"), 9, QStringLiteral("refused"));
        return !refuse;
    }

    // Atomic, so a count made on another thread can be read by the test. The comment is a plain
    // string and is to be read after the save has ended.
    std::atomic<int> calls{0};
    QString comment;
    std::atomic<bool> refuse{false};
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(ArchiveRecorder, QBDocumentSynchronizationHandler, [](QBClassBuilder<ArchiveRecorder>& c) { c.creatable(); })

namespace {

class QBDocumentSynchronizationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The suite's setup can run again in the same process when tests are repeated, and the
        // class is to be registered once.
        static bool registered = false;
        if (!registered)
            QBPluginsManager::sharedManager().registerPluginClass(ArchiveRecorder::staticClass(),
                                                                  QBDocumentSynchronizationHandler::staticClass());
        registered = true;
    }

    void SetUp() override {
        file = QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.zdb")));
        ASSERT_TRUE(document.initializeUntitled(nullptr));
        // This save gives the document its file and comes before the recorder is active, so it
        // does not count as a hand-over.
        ASSERT_TRUE(saveAndWait(document, file, QBDocument::SaveOperation::SaveAs).isNull());
        recorder = dynamic_cast<ArchiveRecorder*>(document.databaseManager()->synchronizationHandler(QStringLiteral("Recorder")));
        ASSERT_NE(recorder, nullptr);
        // Switching the handler on is itself a change: the document is edited right after it.
        recorder->setActive(true);
        ASSERT_TRUE(document.isDocumentEdited());
    }

    QBError explicitSave(const QUrl& url) {
        // Has to come before the save. The flag does not outlast a save, even a failed one, so it
        // is set anew each time.
        document.setProcessSynchronizationHandlers(true);
        return saveAndWait(document, url, QBDocument::SaveOperation::Save);
    }

    QTemporaryDir dir;
    QUrl file;
    TestDocument document;
    ArchiveRecorder* recorder = nullptr;
};

TEST_F(QBDocumentSynchronizationTest, OnlyAnExplicitSaveHandsTheArchiveOver) {
    document.manager()->addItem(QStringLiteral("one"));
    EXPECT_TRUE(saveAndWait(document, file, QBDocument::SaveOperation::Autosave).isNull());
    EXPECT_EQ(recorder->calls, 0);
    EXPECT_FALSE(recorder->lastSynchronizationDate().isValid());

    EXPECT_TRUE(explicitSave(file).isNull());
    EXPECT_EQ(recorder->calls, 1);
    EXPECT_EQ(recorder->comment, QStringLiteral("a.zdb"));
    const QDateTime handedAt = recorder->lastSynchronizationDate();
    EXPECT_TRUE(handedAt.isValid());

    // An autosave after the explicit save must not hand the archive over again, so the count stays
    // at 1.
    EXPECT_TRUE(saveAndWait(document, file, QBDocument::SaveOperation::Autosave).isNull());
    EXPECT_EQ(recorder->calls, 1);

    // The row written by that save carries the date.
    TestDocument reopened;
    ASSERT_TRUE(reopened.readFromURL(file, nullptr));
    EXPECT_EQ(reopened.databaseManager()->synchronizationHandler(QStringLiteral("Recorder"))->lastSynchronizationDate(), handedAt);
}

TEST_F(QBDocumentSynchronizationTest, AnAutosaveWaitingBeforeAnExplicitSaveDoesNotTakeItsHandOver) {
    // Holding the saving thread makes the saves pile up, with the autosaves ahead of the explicit
    // one. If an autosave handed over as well, the count would be 2.
    document.holdSavingThread = true;
    int finished = 0;
    document.saveToURL(file, QBDocument::SaveOperation::Autosave, [&](const QBError&) { ++finished; });
    document.manager()->addItem(QStringLiteral("one"));
    document.autosave([&](const QBError&) { ++finished; });
    document.saveDocument([&](const QBError&) { ++finished; });
    document.holdSavingThread = false;
    QTest::qWaitFor([&] { return finished == 3; }, 10000);
    EXPECT_EQ(recorder->calls, 1);
    EXPECT_TRUE(recorder->lastSynchronizationDate().isValid());
}

TEST_F(QBDocumentSynchronizationTest, AFailedSaveLeavesTheDatesAndHandsNothingOver) {
    const QUrl unreachable = QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing/folder/a.zdb")));
    document.setProcessSynchronizationHandlers(true);
    EXPECT_FALSE(saveAndWait(document, unreachable, QBDocument::SaveOperation::SaveAs).isNull());
    EXPECT_EQ(recorder->calls, 0);
    EXPECT_FALSE(recorder->lastSynchronizationDate().isValid());
    EXPECT_FALSE(document.processSynchronizationHandlers());
}

TEST_F(QBDocumentSynchronizationTest, ARefusedHandOverIsShownOnceAndTheSaveStands) {
    recorder->refuse = true;
    for (int i = 0; i < 2; ++i) {
        document.manager()->addItem(QStringLiteral("item %1").arg(i));
        QCoreApplication::processEvents();
        EXPECT_TRUE(explicitSave(file).isNull());
    }
    EXPECT_EQ(recorder->calls, 2);
    // Two refusals but one message: the second is not presented again, and both items still reach
    // the file.
    EXPECT_EQ(document.presented.size(), 1);
    EXPECT_FALSE(document.isDocumentEdited());
    TestDocument reopened;
    ASSERT_TRUE(reopened.readFromURL(file, nullptr));
    EXPECT_EQ(static_cast<DocumentTestManager*>(reopened.databaseManager())->itemNames().size(), 2);
}

} // namespace
