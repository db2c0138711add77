// What the user reads when a document cannot be opened, saved or closed: the file chosen,
// by its name, and the cause in plain words; never the private working copy or a query.
#include "DocumentTestSupport.h"

#include "document/QBDocumentMessages.h"
#include "document/QBDocumentWorkingCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Root may write any file: the test stands for an ordinary user through the document's
// writability check, which then reads the owner's write bit.
class OrdinaryUserDocument : public TestDocument {
public:
    bool isFileWritable(const QString& path) const override
    {
        // Both conditions must hold. For a file with mode 0440 the owner's write bit is missing,
        // so the answer is false before the base check is asked, which as root would say yes.
        return QFileInfo(path).permissions().testFlag(QFile::WriteOwner) && QBDocument::isFileWritable(path);
    }
    // Answers inside the call, so a test must set readOnlyAnswer before it asks the document to
    // close.
    void askToSaveReadOnlyBeforeClosing(std::function<void(CloseChoice)> answer) override
    {
        ++readOnlyQuestions;
        answer(readOnlyAnswer);
    }
    CloseChoice readOnlyAnswer = CloseChoice::Cancel;
    int readOnlyQuestions = 0;
};

class QBDocumentMessagesTest : public ::testing::Test {
protected:
    // The document that writes the file is destroyed on return, so a test opens the file afresh
    // and shares no state with its maker.
    QUrl savedDocument(const QString& name)
    {
        TestDocument document;
        EXPECT_TRUE(document.initializeUntitled(nullptr));
        document.manager()->addItem(QStringLiteral("saved"));
        const QUrl url = QUrl::fromLocalFile(dir_.filePath(name));
        EXPECT_TRUE(saveAndWait(document, url, QBDocument::SaveOperation::SaveAs).isNull());
        return url;
    }
    QUrl writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed by its destructor on return, which flushes the bytes before a caller
        // reads them.
        return QUrl::fromLocalFile(file.fileName());
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(QBDocumentMessagesTest, AFailedOpenNamesTheChosenFileAndTheCauseNeverTheWorkingCopy)
{
    const QByteArray saved = fileBytes(savedDocument(QStringLiteral("Household.zdb")).toLocalFile());
    // Half of a real document still begins like one, so the cause can say it is incomplete. Plain
    // text never was a document, so its cause names both possibilities.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* cause;
    } cases[] = {
        {"Truncated.zdb", saved.left(saved.size() / 2), "it is damaged or incomplete."},
        {"Notes.zdb", QByteArray("a page of notes, not a document"), "it is not a document of this program, or it is damaged."},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const QUrl url = writeFile(QString::fromLatin1(entry.name), entry.bytes);
        // The direct and the background read must give the same message for the same file.
        for (const bool background : {false, true}) {
            TestDocument document;
            QBError error;
            if (background) {
                bool done = false;
                // The callback writes to local variables by reference, so the wait below has to
                // come before they go out of scope.
                document.readFromURLInBackground(url, [&](const QBError& failure) {
                    error = failure;
                    done = true;
                });
                // The result of the wait is not checked here; if the callback never ran, the error
                // would still be empty and the message comparison would fail.
                QTest::qWaitFor([&] { return done; }, 10000);
            } else {
                EXPECT_FALSE(document.readFromURL(url, &error));
            }
            // Passing both strings to one arg() call fills the two places in a single pass, so a
            // percent sign in a file name is not taken for a placeholder.
            EXPECT_EQ(error.message(), QStringLiteral("The document “%1” could not be opened: %2")
                                           .arg(QString::fromLatin1(entry.name), QString::fromUtf8(entry.cause)));
            EXPECT_FALSE(error.message().contains(QBDocumentWorkingCopy::supportDirectory()));
        }
    }
    TestDocument document;
    QBError error;
    // Nothing creates this file, so the read meets a missing file and not a damaged one.
    EXPECT_FALSE(document.readFromURL(QUrl::fromLocalFile(dir_.filePath(QStringLiteral("Gone.zdb"))), &error));
    EXPECT_EQ(error.message(), QStringLiteral("The document “Gone.zdb” could not be opened: the file does not exist."));
    EXPECT_EQ(error.code(), QBDocumentErrorNoFile) << "callers still tell the cases apart";
}

TEST_F(QBDocumentMessagesTest, AWriteFailureSaysWhyInPlainWords)
{
    using Conditions = QBDocumentMessages::WriteConditions;
    // Each row gives the bytes to write, the bytes free, whether the disk is read-only, whether
    // the folder is writable, and the system's own text. The rows also fix the precedence: a
    // read-only disk wins over an unwritable folder, and an unwritable folder over "Permission
    // denied". Writing 1000 bytes with 2000 free still counts as full, -1 stands for unknown
    // space, and "Unknown error" is not passed on to the user.
    const struct {
        const char* name;
        Conditions conditions;
        const char* cause;
    } cases[] = {
        {"no room", {1000000, 4096, false, true, QStringLiteral("Unknown error")}, "the disk is full."},
        {"room for the bytes but not the margin", {1000, 2000, false, true, QString()}, "the disk is full."},
        {"read-only disk", {1000, 1 << 30, true, false, QString()}, "the disk is read-only."},
        {"folder of another user", {1000, 1 << 30, false, false, QStringLiteral("Permission denied")},
         "you are not allowed to write in its folder."},
        {"nothing known", {1000, -1, false, true, QStringLiteral("Unknown error")}, "the disk may be full or no longer reachable."},
        {"the system says", {1000, 1 << 30, false, true, QStringLiteral("Input/output error")}, "Input/output error."},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(QBDocumentMessages::writeFailureCause(entry.conditions), QString::fromUtf8(entry.cause)) << entry.name;
    // The real folder's conditions: a temporary folder has room and may be written.
    const Conditions here = QBDocumentMessages::writeConditions(dir_.filePath(QStringLiteral("a.zdb")), 10, QString());
    // Also fails for -1, so the free space must really have been read.
    EXPECT_GT(here.bytesAvailable, 10);
    EXPECT_TRUE(here.writableFolder);
}

TEST_F(QBDocumentMessagesTest, AReadOnlyDocumentSaysSoAndClosesWithoutRetryingTheSave)
{
    const QUrl url = savedDocument(QStringLiteral("Locked.zdb"));
    // The mode is changed before the document is opened, because the read-only state is expected
    // right after reading.
    ASSERT_TRUE(QFile::setPermissions(url.toLocalFile(), QFile::ReadOwner | QFile::ReadGroup));
    // One file serves all three rows. It must equal these bytes after each of them, which also
    // means that each row starts from the same document.
    const QByteArray before = fileBytes(url.toLocalFile());
    const struct {
        const char* name;
        QBDocument::CloseChoice answer;
        bool closes;
        bool savedElsewhere;
    } cases[] = {
        {"cancel", QBDocument::CloseChoice::Cancel, false, false},
        {"don't save", QBDocument::CloseChoice::DontSave, true, false},
        {"save as", QBDocument::CloseChoice::Save, true, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        OrdinaryUserDocument document;
        ASSERT_TRUE(document.readFromURL(url, nullptr));
        EXPECT_TRUE(document.isFileReadOnly()) << "known at open, before any save";
        document.manager()->addItem(QStringLiteral("edited"));
        // Marks the document edited; with no change to lose, closing would have nothing to ask
        // about.
        document.updateChangeCount(QBDocument::ChangeType::Done);
        // An autosave keeps the work in the working copy and reports nothing.
        EXPECT_TRUE(saveAndWait(document, url, QBDocument::SaveOperation::Autosave).isNull());
        document.readOnlyAnswer = entry.answer;
        // Each row has its own target, such as "Copy save as.zdb", so a copy written in one row
        // cannot satisfy the existence check of another.
        document.saveURL = QUrl::fromLocalFile(dir_.filePath(QStringLiteral("Copy %1.zdb").arg(QString::fromLatin1(entry.name))));
        // An optional tells "not answered yet" from "answered false", which a plain bool could not
        // do for the cancel row.
        std::optional<bool> closes;
        document.canCloseDocument([&](bool shouldClose) { closes = shouldClose; });
        QTest::qWaitFor([&] { return closes.has_value(); }, 10000);
        EXPECT_EQ(document.readOnlyQuestions, 1);
        // The read-only question replaces the usual one about unsaved changes, so the user is
        // asked once and not twice.
        EXPECT_EQ(document.closeQuestions, 0);
        // An empty optional equals neither true nor false, so a close that never answered fails
        // here.
        EXPECT_EQ(closes, entry.closes);
        EXPECT_TRUE(document.presented.isEmpty()) << "no failed save is shown";
        EXPECT_EQ(QFileInfo::exists(document.saveURL.toLocalFile()), entry.savedElsewhere);
        // After Save As the document belongs to the new file, which is writable, so the read-only
        // state has to go.
        if (entry.savedElsewhere)
            EXPECT_FALSE(document.isFileReadOnly());
        EXPECT_EQ(fileBytes(url.toLocalFile()), before);
    }
    QFile::setPermissions(url.toLocalFile(), QFile::ReadOwner | QFile::WriteOwner);
}

namespace {

// The parent sets this variable and the child test looks for it. Without it the child test skips,
// even when someone runs all disabled tests by hand.
constexpr const char* ordinaryUserVariable = "QB_ORDINARY_USER_CHILD";

// Only a document's own check, as an ordinary user meets it; closing answers Don't Save.
class ClosingDocument : public TestDocument {
public:
    void askToSaveReadOnlyBeforeClosing(std::function<void(CloseChoice)> answer) override
    {
        ++readOnlyQuestions;
        answer(CloseChoice::DontSave);
    }
    int readOnlyQuestions = 0;
};

// Returns void so that ASSERT can be used; a failed ASSERT leaves only this function. It runs
// directly for an ordinary user and in a child process for root.
void checkReadOnlyDocumentAsThisUser()
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Locked.zdb")));
    {
        // The inner scope destroys the maker before the file is made read-only and opened again.
        TestDocument maker;
        ASSERT_TRUE(maker.initializeUntitled(nullptr));
        maker.manager()->addItem(QStringLiteral("saved"));
        ASSERT_TRUE(saveAndWait(maker, url, QBDocument::SaveOperation::SaveAs).isNull());
    }
    ASSERT_TRUE(QFile::setPermissions(url.toLocalFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = fileBytes(url.toLocalFile());
    ClosingDocument document;
    ASSERT_TRUE(document.readFromURL(url, nullptr));
    EXPECT_TRUE(document.isFileReadOnly());
    document.manager()->addItem(QStringLiteral("edited"));
    document.updateChangeCount(QBDocument::ChangeType::Done);
    // The autosave succeeds although the file itself cannot be written; the byte comparison at the
    // end shows that it was left alone.
    EXPECT_TRUE(saveAndWait(document, url, QBDocument::SaveOperation::Autosave).isNull());
    std::optional<bool> closes;
    document.canCloseDocument([&](bool shouldClose) { closes = shouldClose; });
    QTest::qWaitFor([&] { return closes.has_value(); }, 10000);
    EXPECT_EQ(closes, true);
    EXPECT_EQ(document.readOnlyQuestions, 1);
    EXPECT_TRUE(document.presented.isEmpty());
    EXPECT_EQ(fileBytes(url.toLocalFile()), before);
}

} // namespace

// Run by the test below as an ordinary user.
TEST(QBDocumentReadOnlyChild, DISABLED_AsThisUser)
{
    if (qEnvironmentVariableIsEmpty(ordinaryUserVariable))
        GTEST_SKIP();
    checkReadOnlyDocumentAsThisUser();
}

// File modes bind an ordinary user only: as root, the check runs again as "nobody".
TEST(QBDocumentReadOnly, AFileTheUserMayNotWriteIsReadOnlyThroughTheDocumentsOwnCheck)
{
    // An ordinary user is already bound by file modes, so no child process is needed.
    if (::geteuid() != 0) {
        checkReadOnlyDocumentAsThisUser();
        return;
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "running as root without setpriv to become an ordinary user";
    QTemporaryDir home;
    // A temporary directory is open to its owner only. Mode 0707 lets the child in through the
    // bits for others, since it is neither the owner nor in the owner's group.
    ASSERT_TRUE(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                       | QFile::WriteOther | QFile::ExeOther));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ordinaryUserVariable), QStringLiteral("1"));
    // HOME and TMPDIR both lead to the opened folder, so what the child creates under them lands
    // where it may write.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    // Replaces any inherited sanitizer options for the child and turns its leak check off.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:intercept_tls_get_addr=0"));
    child.setProcessEnvironment(environment);
    // Output and errors are read as one text, because the checks below look for both the
    // launcher's error and the test runner's lines.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // User, group and supplementary groups are all changed; keeping root's groups could still give
    // access through group bits. The child runs this same program with a filter for one test,
    // which needs the extra flag because its name starts with DISABLED_.
    child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                          QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_also_run_disabled_tests"),
                          QStringLiteral("--gtest_filter=QBDocumentReadOnlyChild.DISABLED_AsThisUser")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    // "Permission denied" with no "[ RUN" line means that the program never started, which says
    // nothing about the document. Once a test has begun, the same words no longer cause a skip.
    if (output.contains("Permission denied") && !output.contains("[ RUN"))
        GTEST_SKIP() << "the ordinary user cannot run this test program here";
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // The exit code is also 0 when the filter matches nothing or the test skips, so the count of
    // one passed test proves that the check really ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}
