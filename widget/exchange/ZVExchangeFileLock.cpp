/*
 * Takes an exclusive lock by opening the lock file and polling flock until it succeeds or the time
 * runs out. Once the file is open, acquire either hands the descriptor to the returned object,
 * whose destructor closes it, or closes it before giving up. Failures fill the optional error and
 * return null.
 */
#include "ZVExchangeFileLock.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool fail(ZVExchangeError* error, ZVExchangeErrorCode code, const QString& message)
{
    if (error)
        *error = {code, message};
    return false;
}

} // namespace

std::unique_ptr<ZVExchangeFileLock> ZVExchangeFileLock::acquire(const QString& lockPath,
                                                                std::chrono::milliseconds timeout,
                                                                ZVExchangeError* error)
{
    const QByteArray path = lockPath.toLocal8Bit();
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        fail(error, ZVExchangeErrorCode::FolderUnavailable,
             QStringLiteral("The lock file “%1” cannot be opened: %2.").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno))));
        return nullptr;
    }
    QElapsedTimer waited;
    waited.start();
    std::chrono::milliseconds pause(1);
    // The first try comes before the time check, so a timeout of zero still makes one attempt.
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return std::unique_ptr<ZVExchangeFileLock>(new ZVExchangeFileLock(descriptor));
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // The reason is taken before close, which may change errno.
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            ::close(descriptor);
            fail(error, ZVExchangeErrorCode::FolderUnavailable,
                 QStringLiteral("The lock file “%1” cannot be locked: %2.").arg(lockPath, reason));
            return nullptr;
        }
        const auto left = timeout - std::chrono::milliseconds(waited.elapsed());
        if (left <= std::chrono::milliseconds::zero())
            break;
        // The pause doubles from 1 to 32 ms and then stays at 50, cut to the time left so that the
        // last sleep does not overrun the timeout.
        QThread::msleep(std::min(pause, left).count());
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    ::close(descriptor);
    fail(error, ZVExchangeErrorCode::Busy, QStringLiteral("The exchange file is in use by another program: busy, try again."));
    return nullptr;
}

ZVExchangeFileLock::~ZVExchangeFileLock()
{
    ::close(descriptor_); // closing the only descriptor releases the flock
}
