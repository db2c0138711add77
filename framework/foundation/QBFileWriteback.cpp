/*
 * Counts the bytes a caller reports and, once StepBytes have gathered, flushes the device and asks
 * Linux to begin writing the range between the two marks.
 */
#include "foundation/QBFileWriteback.h"

#include <QFileDevice>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

void QBFileWriteback::start(int descriptor, qint64 offset, qint64 length)
{
#ifdef Q_OS_LINUX
    if (descriptor >= 0 && length > 0)
        ::sync_file_range(descriptor, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

QBFileWriteback::QBFileWriteback(QFileDevice* file)
    : file_(file && file->handle() >= 0 ? file : nullptr)
{
    if (file_)
        startedUpTo_ = writtenUpTo_ = file_->pos();
}

void QBFileWriteback::wrote(qint64 bytes)
{
    if (!file_)
        return;
    writtenUpTo_ += bytes;
    if (writtenUpTo_ - startedUpTo_ < StepBytes)
        return;
    // The device keeps a buffer of its own: the disk can only start on what left it.
    if (!file_->flush())
        return;
    start(file_->handle(), startedUpTo_, writtenUpTo_ - startedUpTo_);
    // Moved on only after a successful flush, so a refused one leaves the whole range to be tried
    // again with the next bytes.
    startedUpTo_ = writtenUpTo_;
}
