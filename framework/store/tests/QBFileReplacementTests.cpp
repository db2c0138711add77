/*
 * Checks copying a source file over a target through a replacement object, on real files in a
 * temporary folder. The first test goes through copy, read-back, release and a second read-back
 * for several sizes. The second makes the copy fail on the source side and then on the target
 * side, and expects the folder to stay as it was.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../../foundation/tests/TestFiles.h"

#include "store/QBFileReplacement.h"

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    // The marker keeps a file that can't be opened from passing as an empty one, which matters for
    // the case of size 0.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Bytes that differ along the file, so a chunk written twice or out of place shows.
QByteArray patterned(qsizetype size) {
    // i * 31 alone repeats every 256 bytes; i / 4099 shifts the pattern slowly. Byte 0 is 0, while
    // the byte at 8 MB is 254 (8388608 / 4099 = 2046, low byte 254).
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 4099) & 0xff);
    return bytes;
}

} // namespace

TEST(FileReplacementTest, TheTargetBecomesAnExactCopyAndNothingIsLeftBeside)
{
    QTemporaryDir folder;
    const QString source = folder.filePath("source");
    const QString target = folder.filePath("target");
    struct Case {
        const char* what;
        qsizetype size;
        bool targetExists;
    };
    // Around the copy's chunk (8 MB), and a new target as well as a replaced one.
    const Case cases[] = {
        {"empty", 0, true},
        {"one page, new target", 4096, false},
        {"a chunk and a bit", (qsizetype(8) << 20) + 4097, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the target of the previous round, so that the new-target case really starts
        // without one.
        QFile::remove(target);
        if (c.targetExists)
            writeFile(target, "what was there before, longer than some of the copies");
        const QByteArray bytes = patterned(c.size);
        writeFile(source, bytes);
        QBFileReplacement replacement(target);
        ASSERT_TRUE(replacement.copyFrom(source)) << replacement.errorString().toStdString();
        EXPECT_EQ(replacement.size(), c.size);
        // Readable at once, before the replaced file is let go.
        EXPECT_TRUE(bytesOf(target) == bytes);
        replacement.releaseReplacedFile();
        EXPECT_TRUE(bytesOf(target) == bytes);
        // Hidden files are listed too, so a leftover with a dot name would also fail this.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"source", "target"}));
    }
}

TEST(FileReplacementTest, AFailureLeavesTheTargetAsItWas)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("target");
    writeFile(target, "kept");
    writeFile(folder.filePath("source"), "new bytes");

    QBFileReplacement missingSource(target);
    EXPECT_FALSE(missingSource.copyFrom(folder.filePath("no such source")));
    EXPECT_TRUE(missingSource.sourceFailed());
    EXPECT_FALSE(missingSource.errorString().isEmpty());
    EXPECT_EQ(bytesOf(target), "kept");

    // Here the source is readable and the target's folder is missing, so sourceFailed() has to
    // stay false.
    QBFileReplacement noFolder(folder.filePath("no such folder/target"));
    EXPECT_FALSE(noFolder.copyFrom(folder.filePath("source")));
    EXPECT_FALSE(noFolder.sourceFailed());
    EXPECT_FALSE(noFolder.errorString().isEmpty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"source", "target"}));
}
