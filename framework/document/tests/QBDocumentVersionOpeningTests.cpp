/*
 * Takes a zipped document through createDocumentWithCompletionHandler and checks what comes out: a
 * new untitled document, or an error with nothing left over. A test version hands over a local
 * archive in place of a download, and the open helper turns the completion call into a returned
 * Outcome. The fixture installs its own controller as the shared one and points TMPDIR at a
 * private folder before each test, so both opened documents and leftover files can be counted
 * exactly.
 */
#include "DocumentTestSupport.h"

#include "document/QBDocumentController.h"
#include "foundation/QBFileManagerExtensions.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDocumentVersion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Hands over a prepared file the way a service's download does.
class PreparedVersion : public QBDocumentVersion {
public:
    PreparedVersion(const QString& path, bool temporary, const QString& error)
        : QBDocumentVersion(QStringLiteral("other"), QDateTime::currentDateTimeUtc(), false)
        , path_(path)
        , temporary_(temporary)
        , error_(error)
    {
    }
    // Completes before it returns, so the code under test gets its data inside its own call. An
    // empty path is handed on as an empty URL, which the failed download case pairs with an error
    // text.
    void getData(DataCompletion completion, ProgressHandler progress) override {
        if (progress)
            progress(1);
        completion(path_.isEmpty() ? QUrl() : QUrl::fromLocalFile(path_), temporary_, error_);
    }

private:
    QString path_;
    // Tells the receiver whether it owns the file: the tests expect the archive to be gone after
    // opening when this is true and still there when it is false.
    bool temporary_;
    QString error_;
};

// A null document together with a set error means failure. The default value is also what open
// returns when the completion never came.
struct Outcome {
    QBDocument* document = nullptr;
    QBError error;
};

class QBDocumentVersionOpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Extraction goes to the temporary folder: a private one shows what is left behind.
        previousTemporary = qgetenv("TMPDIR");
        // A subfolder keeps the check for leftovers exact: saved documents and archives go
        // straight into dir and so are not counted.
        temporaryFolder = dir.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(temporaryFolder));
        qputenv("TMPDIR", temporaryFolder.toLocal8Bit());
        controller.setDocumentFactory([] { return std::make_unique<TestDocument>(); });
        QBDocumentController::setSharedDocumentController(&controller);
    }
    void TearDown() override {
        // The controller is a member of the fixture, so the shared pointer has to be cleared
        // before the fixture is destroyed.
        QBDocumentController::setSharedDocumentController(nullptr);
        qputenv("TMPDIR", previousTemporary);
    }

    // A saved document of two items, zipped the way the services publish it.
    QString archiveOfSavedDocument(QString* rootID) {
        TestDocument source;
        EXPECT_TRUE(source.initializeUntitled(nullptr));
        source.manager()->addItem(QStringLiteral("rent"));
        source.manager()->addItem(QStringLiteral("salary"));
        const QString saved = dir.filePath(QStringLiteral("a.zdb"));
        EXPECT_TRUE(saveAndWait(source, QUrl::fromLocalFile(saved), QBDocument::SaveOperation::SaveAs).isNull());
        *rootID = source.databaseManager()->rootObject()->ID();
        return zip({saved}, QStringLiteral("a.zdb"));
    }
    QString zip(const QStringList& files, const QString& comment) {
        // The counter gives each archive of a test its own name, such as "download 1.zip" and then
        // "download 2.zip", so a later zip does not overwrite an earlier one.
        const QString archive = dir.filePath(QStringLiteral("download %1.zip").arg(++archives));
        EXPECT_TRUE(QBFileManager::zipFiles(files, archive, QString(), comment));
        return archive;
    }
    // Waits up to ten seconds for the completion, then handles pending events once more so that a
    // second, queued completion would be counted too. Exactly one call is accepted.
    Outcome open(QBDocumentVersion& version) {
        std::optional<Outcome> outcome;
        int calls = 0;
        version.createDocumentWithCompletionHandler([&](QBDocument* document, const QBError& error) {
            ++calls;
            outcome = Outcome{document, error};
        });
        QTest::qWaitFor([&] { return outcome.has_value(); }, 10000);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        return outcome.value_or(Outcome{});
    }
    QStringList leftInTemporaryFolder() const { return QDir(temporaryFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    // Declared first because defaults builds its path from dir, and controller in turn takes the
    // address of defaults. Members are destroyed in reverse order, so the folder outlives both.
    QTemporaryDir dir;
    QString temporaryFolder;
    QByteArray previousTemporary;
    QBUserDefaults defaults{dir.filePath(QStringLiteral("settings.ini"))};
    QBDocumentController controller{&defaults};
    int archives = 0;
};

TEST_F(QBDocumentVersionOpeningTest, AVersionOpensAsANewUntitledDocumentThatNeverPublishesOverItsOrigin) {
    QString rootID;
    const QString archive = archiveOfSavedDocument(&rootID);
    PreparedVersion version(archive, true, {});

    const Outcome outcome = open(version);

    ASSERT_NE(outcome.document, nullptr) << outcome.error.message().toStdString();
    EXPECT_TRUE(outcome.error.isNull());
    EXPECT_EQ(controller.documents(), QList<QBDocument*>{outcome.document});
    // With no file URL the document has no tie to the file it was made from, and the different
    // root ID below shows that its database does not pass for the original either.
    EXPECT_TRUE(outcome.document->fileURL().isEmpty());
    EXPECT_EQ(static_cast<TestDocument*>(outcome.document)->manager()->itemNames(),
              (QStringList{QStringLiteral("rent"), QStringLiteral("salary")}));
    EXPECT_NE(outcome.document->databaseManager()->rootObject()->ID(), rootID);
    // The version was marked temporary, so the archive must be deleted once its content has been
    // taken out.
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_EQ(leftInTemporaryFolder(), QStringList());
}

TEST_F(QBDocumentVersionOpeningTest, EveryFailureEndsWithItsErrorNoDocumentAndNoFileLeftBehind) {
    QFile stray(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("not a document");
    stray.close();
    QFile fake(dir.filePath(QStringLiteral("b.zdb")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // The file has the document extension but not the content of a database, so it is found in the
    // archive and the failure comes only when it is opened.
    fake.write("not SQLite at all, only text");
    fake.close();

    struct Case {
        const char* name;
        QString download;
        bool temporary;
        QString downloadError;
        QString expectedError; // part of the message; empty: any
    };
    // The archives are built here, before the loop, and each is used once. The last case repeats
    // the one without a document but with temporary false, so the same error must leave the
    // download in place.
    const Case cases[] = {
        {"download failed", {}, false, QStringLiteral("The connection was lost."), QStringLiteral("The connection was lost.")},
        {"archive without document", zip({stray.fileName()}, {}), true, {}, QStringLiteral(".zdb")},
        {"document that does not open", zip({fake.fileName()}, {}), true, {}, {}},
        {"kept download", zip({stray.fileName()}, {}), false, {}, QStringLiteral(".zdb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedVersion version(c.download, c.temporary, c.downloadError);
        const Outcome outcome = open(version);
        EXPECT_EQ(outcome.document, nullptr);
        EXPECT_FALSE(outcome.error.isNull());
        EXPECT_TRUE(outcome.error.message().contains(c.expectedError)) << outcome.error.message().toStdString();
        // The failed download has no path to look for. For the others the file must exist exactly
        // when it was not temporary: the "kept download" archive stays and the two before it are
        // gone.
        if (!c.download.isEmpty())
            EXPECT_EQ(QFile::exists(c.download), !c.temporary);
        EXPECT_EQ(leftInTemporaryFolder(), QStringList());
    }
    // Checked after all cases, so a document that a failed opening had left registered with the
    // controller would show up here.
    EXPECT_TRUE(controller.documents().isEmpty());
}

} // namespace
