/*
 * Exercises zipping, unzipping, the choice of free names, atomic copying, size measuring and the
 * upkeep of temporary files against real files on disk. Ordinary archives are made with zipFiles,
 * while writeRawArchive calls libzip directly so that entry names and link attributes can be
 * chosen byte for byte. The tests then compare the returned paths, the error's code and text, and
 * what really lies in the folder. Steps within a test build on the files of earlier steps, but
 * each test starts with a new temporary folder, so nothing carries over between them.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include "foundation/QBFileManagerExtensions.h"

namespace {

// A failed ASSERT_TRUE returns from this helper alone, so the calling test runs on and its later
// checks may fail as a consequence. A file already at the path is truncated, which lets a test
// replace an archive's bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates missing parent folders, so a test can write target/keep.txt in one call; a folder
    // that already exists is no error.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes may still sit in QFile's buffer here. The destructor closes the file and flushes
    // it, so the content is on disk once the helper returns.
    file.write(bytes);
}

// Writes an archive with raw entry names, as a hostile or foreign tool might.
void writeRawArchive(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& entries,
                     bool firstIsLink = false)
{
    int error = 0;
    // ZIP_CREATE accepts a path with no file yet and ZIP_TRUNCATE drops whatever an existing
    // archive holds, so the result contains exactly the given entries.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(archive);
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray& content = entries.at(i).second;
        // The last argument, 0, leaves the buffer owned by the caller. libzip reads it as late as
        // zip_close, so the contents must stay alive until then; content is a reference into
        // entries, not a copy local to the loop.
        zip_source_t* source = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        // A successful add hands the source over to the archive, which frees it. The result is the
        // position of the new entry, or a negative number on failure, which is why it stays signed
        // until checked.
        const zip_int64_t index = zip_file_add(archive, entries.at(i).first.constData(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0);
        // Unix file modes sit in the upper 16 bits of the external attributes: S_IFLNK | 0777 is
        // 0xA1FF, stored as 0xA1FF0000. The entry's content then acts as the path the link points
        // to.
        if (i == 0 && firstIsLink)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // libzip writes the archive when it is closed, so this result tells whether the file exists at
    // all.
    ASSERT_EQ(zip_close(archive), 0);
}

// GoogleTest builds a new fixture object for each test, and QTemporaryDir deletes its folder with
// everything in it when that object is destroyed.
class FileManagerTest : public ::testing::Test {
protected:
    // Only joins the names: nothing is created or checked, and the item may be missing.
    QString path(const QString& name) const { return folder.filePath(name); }
    QTemporaryDir folder;
};

TEST_F(FileManagerTest, ZipsOneFileWithItsCommentAndExtractsIt)
{
    writeFile(path("doc.zdb"), QByteArray(100000, 'x'));
    QBError error;
    // The display name travels as the archive's comment, apart from the entry name doc.zdb. The
    // euro sign takes three bytes in UTF-8 and shows that text outside ASCII survives the round
    // trip.
    ASSERT_TRUE(QBFileManager::zipFiles({path("doc.zdb")}, path("doc.zdb.zip"), QString(),
                                        QString::fromUtf8("Family budget \xe2\x82\xac.zdb"), &error))
        << error.message().toStdString();
    EXPECT_EQ(QBFileManager::commentOfZipFileAtPath(path("doc.zdb.zip"), QString()),
              QString::fromUtf8("Family budget \xe2\x82\xac.zdb"));
    // The returned list holds full paths, so its first item can be opened as it stands.
    const auto extracted = QBFileManager::unzipFileAtPath(path("doc.zdb.zip"), path("out"), QString(), &error);
    ASSERT_TRUE(extracted);
    ASSERT_EQ(extracted->size(), 1);
    QFile result(extracted->first());
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), QByteArray(100000, 'x'));
}

TEST_F(FileManagerTest, PasswordProtectedArchivesNeedThePassword)
{
    writeFile(path("doc.zdb"), "secret ledger");
    ASSERT_TRUE(QBFileManager::zipFiles({path("doc.zdb")}, path("a.zip"), "pw", QString()));
    QBError error;
    // The two attempts extract into different folders, so nothing left by the refused one could
    // make the second clash with an existing name.
    EXPECT_FALSE(QBFileManager::unzipFileAtPath(path("a.zip"), path("wrong"), "nope", &error));
    EXPECT_EQ(error.code(), 2);
    const auto extracted = QBFileManager::unzipFileAtPath(path("a.zip"), path("right"), "pw");
    ASSERT_TRUE(extracted);
    EXPECT_EQ(extracted->size(), 1);
}

TEST_F(FileManagerTest, ArgumentErrorsUseTheirCodes)
{
    // One error object serves the whole test, so each failing call must replace what the one
    // before left in it. Refusals to zip carry code 1 and refusals to unzip code 2, even where the
    // text is the same.
    QBError error;
    EXPECT_FALSE(QBFileManager::zipFiles({}, path("a.zip"), QString(), QString(), &error));
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.message(), "No files to compress");
    EXPECT_FALSE(QBFileManager::zipFiles({path("x")}, QString(), QString(), QString(), &error));
    EXPECT_EQ(error.message(), "Archive file not set");
    EXPECT_FALSE(QBFileManager::unzipFileAtPath(QString(), path("o"), QString(), &error));
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.message(), "Archive file not set");
    // No a.zip exists here, yet the message is about the folder: a missing extract path is
    // reported before a missing archive would be.
    EXPECT_FALSE(QBFileManager::unzipFileAtPath(path("a.zip"), QString(), QString(), &error));
    EXPECT_EQ(error.message(), "Extract path not set");
    writeFile(path("not.zip"), "plain text, not an archive");
    // This file exists and can be read, but is no archive. The failure still arrives in the
    // manager's own error domain with the unzip code.
    EXPECT_FALSE(QBFileManager::unzipFileAtPath(path("not.zip"), path("o"), QString(), &error));
    EXPECT_EQ(error.domain(), QBFileManagerErrorDomain);
    EXPECT_EQ(error.code(), 2);
}

TEST_F(FileManagerTest, EmptyArchiveGivesAnEmptyListAndMacOSXItemsAreRemoved)
{
    // End-of-central-directory record only.
    writeFile(path("empty.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    // An archive without entries is a success with an empty list, whereas a failure gives no list
    // at all. Callers have to test the optional before they look at its size.
    const auto none = QBFileManager::unzipFileAtPath(path("empty.zip"), path("e"), QString());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());

    // The __MACOSX entry comes first, so dropping it must neither end the extraction nor leave a
    // gap in the returned list.
    writeRawArchive(path("mac.zip"), {{"__MACOSX/._doc.zdb", "junk"}, {"doc.zdb", "data"}});
    const auto extracted = QBFileManager::unzipFileAtPath(path("mac.zip"), path("m"), QString());
    ASSERT_TRUE(extracted);
    EXPECT_EQ(*extracted, QStringList{path("m/doc.zdb")});
    EXPECT_FALSE(QFileInfo::exists(path("m/__MACOSX/._doc.zdb")));
}

TEST_F(FileManagerTest, UnsafeEntriesRefuseTheWholeArchive)
{
    // With link set, the entry is stored as a symbolic link and its content becomes the link's
    // target.
    struct Case {
        QByteArray name;
        bool link;
    };
    // The target is two levels deep, so ../escaped.txt would land in inside0 and still be within
    // the test's folder. The second name first enters a and then climbs twice, which also ends one
    // level above the target. Backslashes count as separators here too, even on systems where they
    // are ordinary characters.
    const Case cases[] = {
        {"../escaped.txt", false},
        {"a/../../escaped.txt", false},
        {"/tmp/absolute-escape.txt", false},
        {"..\\escaped.txt", false},
        {"link", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString archive = path(QString("bad%1.zip").arg(n));
        // The number is raised only after both names have used it, so bad0.zip belongs to
        // inside0/deeper. Swapping these two lines would pair them wrongly.
        const QString target = path(QString("inside%1/deeper").arg(n++));
        // The first content is the link's target in the link case and plain bytes in the others.
        // The second entry has nothing wrong with it, so its absence afterwards shows that the
        // archive was refused as a whole.
        writeRawArchive(archive, {{c.name, "/etc/passwd"}, {"fine.txt", "ok"}}, c.link);
        QBError error;
        EXPECT_FALSE(QBFileManager::unzipFileAtPath(archive, target, QString(), &error)) << c.name.constData();
        EXPECT_EQ(error.code(), 2);
        EXPECT_FALSE(QFileInfo::exists(target + "/fine.txt")) << c.name.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(path("escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("inside0/escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists("/tmp/absolute-escape.txt"));
}

TEST_F(FileManagerTest, ExistingLinkInsideTheFolderDoesNotRedirectAWrite)
{
    QDir().mkpath(path("target"));
    QDir().mkpath(path("elsewhere"));
    // QFile::link takes the existing item first and the new link second, so target/sub leads to
    // elsewhere. The entry name sub/file.txt looks ordinary; only the state of the folder on disk
    // makes it leave the target.
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("target/sub")));
    writeRawArchive(path("a.zip"), {{"sub/file.txt", "data"}});
    // The error argument can be left out, and the refusal still shows in the result.
    EXPECT_FALSE(QBFileManager::unzipFileAtPath(path("a.zip"), path("target"), QString()));
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere/file.txt")));
}

TEST_F(FileManagerTest, RefusedExtractionLeavesWhatWasThereBefore)
{
    // The second entry is refused only while it is written (a link in the
    // folder), after the first one has been extracted.
    writeFile(path("target/keep.txt"), "mine");
    QDir().mkpath(path("elsewhere"));
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("target/sub")));
    writeRawArchive(path("a.zip"), {{"keep.txt", "theirs"}, {"sub/file.txt", "data"}});
    QBError error;
    EXPECT_FALSE(QBFileManager::unzipFileAtPath(path("a.zip"), path("target"), QString(), &error));
    EXPECT_EQ(error.code(), 2);
    // The content is compared because a replaced file would still exist under the same name.
    QFile kept(path("target/keep.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere/file.txt")));
    // Hidden and System make the listing include dot files and broken links, so a leftover working
    // file would show up. The default sort is by name, which fixes the order of the expected list.
    EXPECT_EQ(QDir(path("target")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
              (QStringList{"keep.txt", "sub"}));
}

TEST_F(FileManagerTest, ExistingNamesAreRefusedOrMadeUniqueAsTheCallerChooses)
{
    writeFile(path("target/doc.zdb"), "mine");
    writeRawArchive(path("a.zip"), {{"doc.zdb", "theirs"}, {"notes/one.txt", "1"}});
    QBError error;
    // Without options a taken name refuses the archive, and the message says which one. The entry
    // notes/one.txt clashes with nothing, yet its folder is not created either, so a refusal
    // leaves no partial result.
    EXPECT_FALSE(QBFileManager::unzipFileAtPath(path("a.zip"), path("target"), QString(), &error));
    EXPECT_TRUE(error.message().contains("doc.zdb")) << error.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("target/notes")));

    QBFileManager::UnzipOptions options;
    options.existingItems = QBFileManager::ExistingItems::MakeUnique;
    // Only the clashing name changes: doc.zdb becomes doc 1.zdb while notes/one.txt stays as it
    // is. The list gives the names really written, in the order of the archive, so a caller should
    // use it rather than the entry names.
    const auto extracted = QBFileManager::unzipFileAtPath(path("a.zip"), path("target"), QString(), options, &error);
    ASSERT_TRUE(extracted) << error.message().toStdString();
    EXPECT_EQ(*extracted, (QStringList{path("target/doc 1.zdb"), path("target/notes/one.txt")}));

    // A name that Qt would read as a resource path is still listed as a file of the folder.
    writeRawArchive(path("colon.zip"), {{":name.txt", "x"}});
    const auto colon = QBFileManager::unzipFileAtPath(path("colon.zip"), path("colon"), QString(), &error);
    ASSERT_TRUE(colon) << error.message().toStdString();
    EXPECT_EQ(*colon, QStringList{path("colon/:name.txt")});
    EXPECT_TRUE(QFileInfo(path("colon/:name.txt")).isFile());
    // The earlier file must be untouched and the new bytes must be in the numbered one; checking
    // the names alone would miss a swap.
    QFile mine(path("target/doc.zdb"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");
    QFile theirs(path("target/doc 1.zdb"));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "theirs");

    // The same name twice in one archive is refused rather than merged.
    // (libzip will not write one: rename the second entry in the bytes.)
    writeRawArchive(path("twice.zip"), {{"x.txt", "1"}, {"y.txt", "2"}});
    QFile twice(path("twice.zip"));
    ASSERT_TRUE(twice.open(QIODevice::ReadOnly));
    // A zip stores each name twice, in the local header and in the central directory, and the
    // replacement changes both. The two names have equal length, so the recorded offsets stay
    // right, and the checksums cover the contents rather than the names.
    const QByteArray bytes = twice.readAll().replace("y.txt", "x.txt");
    // The bytes are already in memory, so the file is closed before the same path is rewritten.
    twice.close();
    writeFile(path("twice.zip"), bytes);
    EXPECT_FALSE(QBFileManager::unzipFileAtPath(path("twice.zip"), path("t2"), QString(), &error));
    EXPECT_TRUE(error.message().contains("more than once")) << error.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("t2/x.txt")));
}

TEST_F(FileManagerTest, ExtractionIsBoundedByWhatTheCallerExpects)
{
    const QByteArray zeros(3 * 1024 * 1024, '\0');
    writeFile(path("big.bin"), zeros);
    ASSERT_TRUE(QBFileManager::zipFiles({path("big.bin")}, path("big.zip"), QString(), QString()));
    QBFileManager::UnzipOptions options;
    // The limit counts what comes out of the archive, not the archive's own size: 3 MiB of content
    // against 1 MiB allowed.
    options.maximumBytes = 1024 * 1024;
    QBError error;
    EXPECT_FALSE(QBFileManager::unzipFileAtPath(path("big.zip"), path("small"), QString(), options, &error));
    EXPECT_EQ(error.message(), "The archive is too large to extract");
    EXPECT_FALSE(QFileInfo::exists(path("small/big.bin")));
    // The same archive passes without options, so the refusal above came from the caller's limit
    // alone.
    EXPECT_TRUE(QBFileManager::unzipFileAtPath(path("big.zip"), path("default"), QString(), &error));

    // Documents: a multiple of the archive, between the default and a few GiB.
    EXPECT_EQ(QBFileManager::maximumExtractedBytesForDocumentArchive(1024 * 1024),
              QBFileManager::DefaultMaximumExtractedBytes);
    // The factor is 100: 10 MiB may grow to 1000 MiB. For the 1 MiB archive above, 100 MiB lies
    // below the default, so the default applies instead.
    EXPECT_EQ(QBFileManager::maximumExtractedBytesForDocumentArchive(qint64(10) * 1024 * 1024),
              qint64(1000) * 1024 * 1024);
    // An archive of 1 TiB is held to the ceiling of 4 GiB. The qint64 casts are needed because
    // neither 1 << 40 nor 4 << 30 fits in an int.
    EXPECT_EQ(QBFileManager::maximumExtractedBytesForDocumentArchive(qint64(1) << 40), qint64(4) << 30);
    EXPECT_LT(QBFileManager::DefaultMaximumExtractedBytes, QBFileManager::MaximumExtractedBytes);
}

TEST_F(FileManagerTest, ZippedDocumentTakesOnlyAPlainNameFromTheComment)
{
    struct Case {
        QString comment;
        QString expectedName;
    };
    // The last component of the comment names the document, so the long path gives just
    // escaped.zdb. An empty comment and ".." leave no usable name, and the entry's own name is
    // taken.
    const Case cases[] = {
        {"Family budget.zdb", "Family budget.zdb"},
        {"", "entry.zdb"},
        {"../../../../etc/escaped.zdb", "escaped.zdb"},
        {"..", "entry.zdb"},
    };
    for (const Case& c : cases) {
        writeFile(path("entry.zdb"), "db");
        ASSERT_TRUE(QBFileManager::zipFiles({path("entry.zdb")}, path("doc.zip"), QString(), c.comment));
        QBError error;
        // Success gives the path of the extracted document and failure an empty string, with the
        // reason in error.
        const QString result = QBFileManager::unzipDocumentWithExtensions({"zdb"}, path("doc.zip"), &error);
        ASSERT_FALSE(result.isEmpty()) << error.message().toStdString();
        // The document must lie directly in the temporary folder, so no folder named in the
        // comment has had an effect.
        EXPECT_EQ(QFileInfo(result).path(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // Only the start of the name is compared, because the system's temporary folder is shared
        // and may already hold such a name. For escaped.zdb the result has to begin with
        // "escaped".
        EXPECT_TRUE(QFileInfo(result).fileName().startsWith(QFileInfo(c.expectedName).completeBaseName()))
            << result.toStdString();
        // This file lies outside the fixture's folder, so nothing else in the test would delete
        // it.
        QFile::remove(result);
    }
    QBError error;
    writeFile(path("doc.ZIP"), "x");
    EXPECT_TRUE(QBFileManager::unzipDocumentWithExtensions({"zdb"}, path("doc.ZIP"), &error).isEmpty());
    EXPECT_EQ(error.code(), 2);
    writeFile(path("note.txt"), "x");
    ASSERT_TRUE(QBFileManager::zipFiles({path("note.txt")}, path("other.zip"), QString(), QString()));
    // The archive itself is valid, but note.txt has neither extension. The message lists the
    // accepted ones in the order given, each with its dot.
    EXPECT_TRUE(QBFileManager::unzipDocumentWithExtensions({"zdb", "qif"}, path("other.zip"), &error).isEmpty());
    EXPECT_TRUE(error.message().contains(".zdb, .qif")) << error.message().toStdString();
}

TEST_F(FileManagerTest, CollisionFreePaths)
{
    writeFile(path("Report.pdf"), "x");
    writeFile(path("Report 1.pdf"), "x");
    writeFile(path("Accounts 2019.zdb"), "x");
    QDir().mkpath(path("Statements"));
    // A free name is returned unchanged, even when lower numbers are unused. Report.pdf and Report
    // 1.pdf are taken, which gives 2. A number that already ends the name is counted on, so 2019
    // becomes 2020, and a folder gets its number at the end.
    const std::pair<QString, QString> cases[] = {
        {"Report 3.pdf", "Report 3.pdf"},
        {"Report.pdf", "Report 2.pdf"},
        {"Accounts 2019.zdb", "Accounts 2020.zdb"},
        {"Statements", "Statements 1"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(QBFileManager::validPathForCreatingNewFileAtPath(path(given)), path(expected));
}

TEST_F(FileManagerTest, AtomicCopyAndDiskUsage)
{
    writeFile(path("big"), QByteArray(3 * 1024 * 1024, 'a'));
    writeFile(path("old"), "old");
    // The source comes first and the destination second; an existing destination is replaced.
    ASSERT_TRUE(QBFileManager::copyAtomicallyItemAtURL(QUrl::fromLocalFile(path("big")),
                                                       QUrl::fromLocalFile(path("old"))));
    EXPECT_EQ(QFileInfo(path("old")).size(), 3 * 1024 * 1024);
    // Sizes are in units of 1024 * 1024 bytes, and the tolerance leaves room for disk blocks and
    // the folder itself. The folder adds up to 6 only because the copy above has already turned
    // old into a second 3 MiB file.
    EXPECT_NEAR(QBFileManager::fileSizeAtPath(path("big")), 3.0, 0.1);
    EXPECT_NEAR(QBFileManager::fileSizeAtPath(folder.path()), 6.0, 0.2);
    // Shell characters in a name are just part of the path, and a missing item has size 0.
    EXPECT_EQ(QBFileManager::fileSizeAtPath(path("missing; rm -rf /")), 0.0f);
    QBError error;
    EXPECT_FALSE(QBFileManager::copyAtomicallyItemAtURL(QUrl::fromLocalFile(path("missing")),
                                                        QUrl::fromLocalFile(path("old")), &error));
    // The missing source must be noticed before the destination is touched, so the earlier copy is
    // still complete.
    EXPECT_EQ(QFileInfo(path("old")).size(), 3 * 1024 * 1024);
}

TEST_F(FileManagerTest, TemporaryURLIsRemovedWhenItsLastUserStops)
{
    writeFile(path("temp"), "x");
    const QUrl url = QUrl::fromLocalFile(path("temp"));
    // Uses are counted per URL. Two starts make the count 2; the first stop lowers it to 1 and the
    // file stays, the second reaches 0 and deletes it. Each start therefore needs its own stop.
    QBFileManager::startUsingTemporaryURL(url);
    QBFileManager::startUsingTemporaryURL(url);
    QBFileManager::stopUsingTemporaryURL(url);
    EXPECT_TRUE(QFileInfo::exists(path("temp")));
    QBFileManager::stopUsingTemporaryURL(url);
    EXPECT_FALSE(QFileInfo::exists(path("temp")));
}

} // namespace
