#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "TestFiles.h"

#include <cstdio>
#include <unistd.h>

#include "foundation/QBReplacedFile.h"

namespace {

// How many of the process's open handles name the file at the path, replaced or not
// (a handle to a file renamed over reads "<path> (deleted)").
qsizetype handlesTo(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    qsizetype count = 0;
    const QDir handles(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : handles.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char link[4096];
        const ssize_t size = ::readlink(QFile::encodeName(handles.filePath(entry)).constData(), link, sizeof link);
        const QByteArray target(link, size > 0 ? size : 0);
        count += target == name || target == name + " (deleted)";
    }
    return count;
}

} // namespace

// A held file stays open across the rename that replaces it, the new file is the one
// at the path, and every way of letting go closes the handle: at once, in the pool's
// time, or with the holder.
TEST(ReplacedFileTest, HoldsTheReplacedFileAcrossTheRenameAndLetsGoEveryWay)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "a replaced file is held only on Linux";
#endif
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("target"));
    const QString replacement = folder.filePath(QStringLiteral("replacement"));
    {
        QBReplacedFile missing;
        missing.hold(folder.filePath(QStringLiteral("missing")));
        EXPECT_FALSE(missing.isHeld());
    }
    enum class LettingGo { AtOnce, InBackground, WithTheHolder };
    for (const LettingGo way : {LettingGo::AtOnce, LettingGo::InBackground, LettingGo::WithTheHolder}) {
        SCOPED_TRACE(int(way));
        writeFile(target, "old");
        writeFile(replacement, "new");
        {
            QBReplacedFile replaced;
            replaced.hold(target);
            replaced.hold(target); // held again: the first handle goes
            ASSERT_TRUE(replaced.isHeld());
            EXPECT_EQ(handlesTo(target), 1);
            // As a save file's commit does: renamed over the target.
            ASSERT_EQ(std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(target).constData()), 0);
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("new"));
            file.close();
            EXPECT_EQ(handlesTo(target), 1) << "the replaced file is still held";
            if (way == LettingGo::AtOnce)
                replaced.release();
            else if (way == LettingGo::InBackground)
                replaced.releaseInBackground();
            if (way != LettingGo::WithTheHolder)
                EXPECT_FALSE(replaced.isHeld());
        }
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_EQ(handlesTo(target), 0);
    }
}
