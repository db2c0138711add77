/*
 * Keeps a file's old contents alive through an open descriptor and chooses the thread that closes
 * it; handle_ is -1 whenever nothing is held.
 */
#include "foundation/QBReplacedFile.h"

#include <QFile>
#include <QThreadPool>

#include <utility>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

QBReplacedFile::~QBReplacedFile()
{
    release();
}

void QBReplacedFile::hold(const QString& path)
{
    release();
#ifdef Q_OS_LINUX
    // A failed open gives -1, which already means nothing is held.
    handle_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
#else
    Q_UNUSED(path);
#endif
}

void QBReplacedFile::release()
{
#ifdef Q_OS_LINUX
    if (handle_ >= 0)
        ::close(handle_);
#endif
    handle_ = -1;
}

void QBReplacedFile::releaseInBackground()
{
    if (handle_ < 0)
        return;
    // Cleared before the task starts, so that the destructor cannot close the same descriptor
    // again.
    const int handle = std::exchange(handle_, -1);
#ifdef Q_OS_LINUX
    QThreadPool::globalInstance()->start([handle] { ::close(handle); });
#else
    Q_UNUSED(handle);
#endif
}
