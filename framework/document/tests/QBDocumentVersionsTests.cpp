/*
 * Covers the ways a document gets back to earlier content: versions kept on saving, restoring from
 * a file, zipped backups, and recovery of working copies left behind. The helpers write real
 * documents to a temporary folder and read them back by their item names, so the checks compare
 * what is on disk as well as what is in memory. Documents are made directly with
 * initializeUntitled or readFromURL, while the controller opens a version for viewing and runs the
 * recovery. A save has to finish before its file is read, which is why each one goes through
 * saveAndWait.
 */
#include "DocumentTestSupport.h"

#include "document/QBDocumentController.h"
#include "document/QBDocumentRecovery.h"
#include "document/QBDocumentVersions.h"
#include "document/QBDocumentWorkingCopy.h"
#include "foundation/QBFileManagerExtensions.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class QBDocumentVersionsTest : public ::testing::Test {
protected:
    QBDocumentVersionsTest()
        : defaults(settings.filePath(QStringLiteral("settings.ini")))
        , controller(&defaults) {
        // Documents that the controller creates are TestDocument objects, which the static_cast in
        // the recovery test relies on.
        controller.setDocumentFactory([] { return std::make_unique<TestDocument>(); });
    }
    // Removes the version folders of the two file names whose versions these tests keep; a test
    // that keeps versions of another name needs it added here. The body runs before the members
    // are destroyed, so dir can still supply the paths from which the folders are found.
    ~QBDocumentVersionsTest() override {
        for (const QString& name : {QStringLiteral("a.zdb"), QStringLiteral("b.zdb")})
            QDir(QBDocumentVersions::folderForFile(dir.filePath(name))).removeRecursively();
    }

    QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    // The document is closed again on return, so the caller gets a file that no document from here
    // still has open.
    QUrl savedDocument(const QString& name, const QStringList& items) {
        TestDocument document;
        EXPECT_TRUE(document.initializeUntitled(nullptr));
        for (const QString& item : items)
            document.manager()->addItem(item);
        EXPECT_TRUE(saveAndWait(document, url(name), QBDocument::SaveOperation::SaveAs).isNull());
        return url(name);
    }

    std::unique_ptr<TestDocument> open(const QUrl& file) {
        auto document = std::make_unique<TestDocument>();
        QBError error;
        EXPECT_TRUE(document->readFromURL(file, &error)) << error.message().toStdString();
        return document;
    }

    // Opens the file in a document of its own, so the answer comes from disk and not from the
    // document under test. A file that cannot be read gives a marker item, which keeps it distinct
    // from a document without items.
    static QStringList itemsOf(const QUrl& file) {
        TestDocument document;
        return document.readFromURL(file, nullptr) ? document.manager()->itemNames() : QStringList{QStringLiteral("<unreadable>")};
    }

    // There is no waiting here: the completion must have run by the time restoreContentsOfURL
    // returns. A completion that never came is reported by the expectation, since the fallback
    // value alone would look like success.
    QBError restore(QBDocument& document, const QUrl& source) {
        std::optional<QBError> outcome;
        document.restoreContentsOfURL(source, [&](const QBError& error) { outcome = error; });
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(QBError());
    }

    QTemporaryDir dir;
    // Declared before defaults, which is constructed with a path inside it. Keeping it apart from
    // dir leaves only the tests' own files there.
    QTemporaryDir settings;
    QBUserDefaults defaults;
    QBDocumentController controller;
};

TEST_F(QBDocumentVersionsTest, TheFirstSaveOfASessionKeepsTheOldFileAsAVersion) {
    auto document = open(savedDocument(QStringLiteral("a.zdb"), {QStringLiteral("v1")}));
    document->manager()->addItem(QStringLiteral("v2"));
    ASSERT_TRUE(saveAndWait(*document, document->fileURL(), QBDocument::SaveOperation::Save).isNull());
    document->manager()->addItem(QStringLiteral("v3"));
    ASSERT_TRUE(saveAndWait(*document, document->fileURL(), QBDocument::SaveOperation::Save).isNull());
    // Two saves but one version: the first save kept the file as it was opened, with only v1, and
    // the second added nothing. A version for each save would give two here.
    ASSERT_EQ(document->versions().size(), 1);
    EXPECT_EQ(itemsOf(document->versions().first().url), QStringList{QStringLiteral("v1")});
    // The mask covers the read, write and execute bits of group and others, so a version may be
    // accessible to its owner only.
    EXPECT_EQ(QFileInfo(document->versions().first().url.toLocalFile()).permissions() & 0x0077, QFileDevice::Permissions());

    // A version opens read-only and cannot be saved.
    QBDocument* viewed = controller.openVersion(document->versions().first().url, false, nullptr);
    ASSERT_NE(viewed, nullptr);
    EXPECT_TRUE(viewed->isInViewingMode());
    EXPECT_TRUE(viewed->databaseManager()->isReadOnly());
    EXPECT_FALSE(saveAndWait(*viewed, viewed->fileURL(), QBDocument::SaveOperation::Save).isNull());

    // Restoring it keeps the current file as a version too.
    ASSERT_TRUE(restore(*document, document->versions().first().url).isNull());
    EXPECT_EQ(document->manager()->itemNames(), QStringList{QStringLiteral("v1")});
    EXPECT_EQ(itemsOf(document->fileURL()), QStringList{QStringLiteral("v1")});
    ASSERT_EQ(document->versions().size(), 2);
    // The newest version comes first. It holds v1, v2 and v3, the content of the file just before
    // the restore replaced it, so the restore can itself be undone.
    EXPECT_EQ(itemsOf(document->versions().first().url), (QStringList{QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3")}));
}

TEST_F(QBDocumentVersionsTest, AtMostTenVersionsAreKept) {
    const QUrl file = savedDocument(QStringLiteral("b.zdb"), {});
    // The file does not change between the calls, so identical content still counts as a new
    // version each time. Twelve calls go past the limit, and the oldest versions have to give way.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(QBDocumentVersions::keepVersionOfFile(file.toLocalFile(), nullptr));
    const QList<QBDocumentVersions::Version> versions = QBDocumentVersions::versionsOfFile(file.toLocalFile());
    EXPECT_EQ(versions.size(), QBDocumentVersions::maximumVersionCount);
    // Neighbours are compared newest first. Equal dates are allowed, because calls this close
    // together can get the same time stamp.
    for (qsizetype i = 1; i < versions.size(); ++i)
        EXPECT_GE(versions.at(i - 1).date, versions.at(i).date);
}

TEST_F(QBDocumentVersionsTest, ARestoreThatWouldNotOpenTouchesNothing) {
    const QUrl file = savedDocument(QStringLiteral("a.zdb"), {QStringLiteral("kept")});
    const QByteArray valid = fileBytes(file.toLocalFile());
    QFile damaged(dir.filePath(QStringLiteral("damaged.zdb")));
    damaged.open(QIODevice::WriteOnly);
    // The first 100 bytes, the length of the SQLite file header, stay valid and the rest is
    // overwritten at the same total size. The file therefore still looks like a database at its
    // start, and a check of the header alone would accept it.
    damaged.write(valid.left(100) + QByteArray(valid.size() - 100, '\x33'));
    damaged.close();
    auto document = open(file);
    // Three kinds of bad source: a damaged database, a path that does not exist and a folder. Each
    // must fail before the document, its file or its list of versions is changed.
    for (const QUrl& source : {QUrl::fromLocalFile(damaged.fileName()), url(QStringLiteral("gone.zdb")), QUrl::fromLocalFile(dir.path())}) {
        SCOPED_TRACE(source.toString().toStdString());
        EXPECT_FALSE(restore(*document, source).isNull());
        EXPECT_EQ(document->manager()->itemNames(), QStringList{QStringLiteral("kept")});
        EXPECT_EQ(fileBytes(file.toLocalFile()), valid);
        EXPECT_TRUE(document->versions().isEmpty());
    }
    TestDocument untitled;
    ASSERT_TRUE(untitled.initializeUntitled(nullptr));
    // The source is a valid document this time. The restore is refused because the untitled
    // document has no file of its own to replace.
    EXPECT_EQ(restore(untitled, file).code(), QBDocumentErrorNoFile);
}

TEST_F(QBDocumentVersionsTest, BackupsZipTheSavedFileAndRestoreFromArchives) {
    TestDocument untitled;
    ASSERT_TRUE(untitled.initializeUntitled(nullptr));
    QString neverSaved;
    // The error is checked right after the call without waiting, so a document that was never
    // saved must be refused before saveAndZipDocument returns.
    untitled.saveAndZipDocument([&](const QString&, const QString&, const QString& error) { neverSaved = error; });
    EXPECT_EQ(neverSaved, QStringLiteral("The document has never been saved."));

    auto document = open(savedDocument(QStringLiteral("a.zdb"), {QStringLiteral("backed up")}));
    // Returns the path of a new archive, or an empty string if none came within ten seconds. The
    // name passed to the completion must be the archive's own file name.
    auto backup = [&] {
        std::optional<QString> path;
        document->saveAndZipDocument([&](const QString& archive, const QString& name, const QString& error) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(QFileInfo(archive).fileName(), name);
            path = archive;
        });
        QTest::qWaitFor([&] { return path.has_value(); }, 10000);
        return path.value_or(QString());
    };
    const QString first = backup();
    const QString second = backup();
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("a.zdb")));
    // The document did not change between the two backups, yet each gets a path of its own, so a
    // later backup does not replace an earlier one.
    EXPECT_NE(first, second);

    // Adds and saves an item after the backup, so that the restore has something to take away
    // again.
    document->manager()->addItem(QStringLiteral("after"));
    ASSERT_TRUE(saveAndWait(*document, document->fileURL(), QBDocument::SaveOperation::Save).isNull());
    std::optional<QString> restored;
    document->unzipAndRestoreDocumentFromArchive(first, [&](const QString& error) { restored = error; });
    // An optional without a value is unequal to any string, so this line checks both that the
    // completion has already run and that it brought no error.
    EXPECT_EQ(restored, QString());
    EXPECT_EQ(document->manager()->itemNames(), QStringList{QStringLiteral("backed up")});

    // An archive without a document.
    const QString text = dir.filePath(QStringLiteral("note.txt"));
    QFile note(text);
    note.open(QIODevice::WriteOnly);
    note.write("not a document");
    note.close();
    const QString archive = dir.filePath(QStringLiteral("note.zip"));
    ASSERT_TRUE(QBFileManager::zipFiles({text}, archive, QString(), QString()));
    // Cleared so that the result of the earlier restore cannot be taken for the result of this
    // one.
    restored.reset();
    document->unzipAndRestoreDocumentFromArchive(archive, [&](const QString& error) { restored = error; });
    EXPECT_EQ(restored, QStringLiteral("The archive holds no document."));
    EXPECT_EQ(document->manager()->itemNames(), QStringList{QStringLiteral("backed up")});
    // The backups are removed by hand because their paths come from the document; note.zip lies in
    // dir and goes with it.
    QFile::remove(first);
    QFile::remove(second);
}

TEST_F(QBDocumentVersionsTest, CopiesOfADeadProcessWithUnwrittenChangesAreOffered) {
    const QUrl origin = savedDocument(QStringLiteral("a.zdb"), {QStringLiteral("unsaved work")});
    // Writes a working copy and its record but no document that holds it, which is the state a
    // process leaves when it ends without closing. The last field marks changes that never reached
    // the origin.
    auto leftBehind = [&] {
        const QString copy = QBDocumentWorkingCopy::newPath(QStringLiteral("zdb"));
        EXPECT_TRUE(QBDocumentWorkingCopy::writeBytes(fileBytes(origin.toLocalFile()), copy, nullptr));
        QBDocumentRecovery::writeRecord({copy, origin, QStringLiteral("a"), true});
        return copy;
    };
    // A live document's copy is never offered.
    auto live = open(origin);
    live->manager()->addItem(QStringLiteral("live"));
    ASSERT_TRUE(saveAndWait(*live, QUrl(), QBDocument::SaveOperation::Autosave).isNull());
    QBDocumentRecovery::Record liveRecord;
    // The record is found through the path of the working copy, which is the file the database
    // manager has open, and not through the document's own file. It shows unwritten changes, so
    // the live copy is not passed over for want of a record.
    ASSERT_TRUE(QBDocumentRecovery::readRecord(live->databaseManager()->URL().toLocalFile(), &liveRecord));
    EXPECT_TRUE(liveRecord.unwrittenChanges);

    const QString discarded = leftBehind();
    const QString recoveredCopy = leftBehind();
    QStringList offered;
    // The callback is asked about each copy found, and its answer decides: true opens the copy as
    // a document, false discards it. Only the second copy is accepted here, so exactly one
    // document comes back.
    const QList<QBDocument*> recovered = controller.recoverDocuments([&](const QBDocumentRecovery::Record& record) {
        offered.append(record.copyPath);
        EXPECT_EQ(record.origin, origin);
        return record.copyPath == recoveredCopy;
    });
    EXPECT_FALSE(offered.contains(live->databaseManager()->URL().toLocalFile()));
    EXPECT_TRUE(offered.contains(discarded));
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_EQ(static_cast<TestDocument*>(recovered.first())->manager()->itemNames(), QStringList{QStringLiteral("unsaved work")});
    // The recovered document is untitled and edited: its content is in no file the user saved, and
    // saving it must not silently go over the origin.
    EXPECT_TRUE(recovered.first()->fileURL().isEmpty());
    EXPECT_EQ(recovered.first()->displayName(), QStringLiteral("a (Recovered)"));
    EXPECT_TRUE(recovered.first()->isDocumentEdited());
    // Both answers clean up. Neither the declined nor the recovered copy, nor its record, may
    // remain, or it would be offered again the next time.
    for (const QString& copy : {discarded, recoveredCopy}) {
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_FALSE(QFileInfo::exists(QBDocumentRecovery::recordPath(copy)));
    }
}

} // namespace
