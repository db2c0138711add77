#include "store/QBFileReplacement.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/QBFileWriteback.h"

#ifdef Q_OS_LINUX
#include <sys/sendfile.h>
#include <unistd.h>
#endif

namespace {

// Large enough to keep the kernel busy, small enough to start the disk early.
constexpr qint64 chunkBytes = qint64(8) << 20;

#ifdef Q_OS_LINUX
// Copies in the kernel; -1 when nothing could be copied that way (the caller
// copies through memory, which meets a real fault again and names it), -2 on
// a failure after some bytes went.
qint64 copyInKernel(int from, int to, qint64 size) {
    qint64 copied = 0;
    bool useSendfile = false;
    while (copied < size) {
        const size_t wanted = size_t(std::min(chunkBytes, size - copied));
        ssize_t moved = useSendfile ? ::sendfile(to, from, nullptr, wanted)
                                    : ::copy_file_range(from, nullptr, to, nullptr, wanted, 0);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0 && copied == 0 && !useSendfile
            && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            useSendfile = true;
            continue;
        }
        if (moved < 0)
            return copied == 0 ? -1 : -2;
        if (moved == 0)
            break; // the source ended early: what it holds is what gets written
        // Start the disk on this chunk now rather than all of it at the sync.
        QBFileWriteback::start(to, copied, moved);
        copied += moved;
    }
    return copied;
}
#endif

bool copyThroughBuffer(QFile& from, QSaveFile& to) {
    QByteArray buffer(qsizetype(std::min<qint64>(chunkBytes, 1 << 20)), Qt::Uninitialized);
    for (;;) {
        const qint64 read = from.read(buffer.data(), buffer.size());
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        if (to.write(buffer.constData(), read) != read)
            return false;
    }
}

} // namespace

QBFileReplacement::QBFileReplacement(QString target)
    : target_(std::move(target))
{
}

void QBFileReplacement::releaseReplacedFile() {
    replaced_.release();
}

bool QBFileReplacement::copyFrom(const QString& source) {
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error_ = from.errorString();
        sourceFailed_ = true;
        return false;
    }
    size_ = from.size();
    QSaveFile to(target_);
    if (!to.open(QIODevice::WriteOnly)) {
        error_ = to.errorString();
        return false;
    }
    bool copied = false;
#ifdef Q_OS_LINUX
    const qint64 moved = copyInKernel(from.handle(), to.handle(), size_);
    if (moved == -1)
        copied = copyThroughBuffer(from, to);
    else
        copied = moved >= 0;
    if (!copied && moved == -2)
        error_ = QString::fromLocal8Bit(strerror(errno));
    if (copied && !replaced_.isHeld())
        replaced_.hold(target_);
#else
    copied = copyThroughBuffer(from, to);
#endif
    if (!copied) {
        if (error_.isEmpty())
            error_ = to.error() != QFileDevice::NoError ? to.errorString() : from.errorString();
        to.cancelWriting();
        releaseReplacedFile();
        return false;
    }
    // The save file syncs the new file before it renames it over the target.
    if (!to.commit()) {
        error_ = to.errorString();
        releaseReplacedFile();
        return false;
    }
    return true;
}
