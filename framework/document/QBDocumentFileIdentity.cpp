/*
 * Takes a file's size, modification time and inode from one `stat` call; an empty path or a failed
 * call gives the default identity, with `exists` false.
 */
#include "document/QBDocumentFileIdentity.h"

#include <QFile>

#include <sys/stat.h>

QBDocumentFileIdentity QBDocumentFileIdentity::ofFile(const QString& path) {
    QBDocumentFileIdentity identity;
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return identity;
    identity.exists = true;
    identity.size = qint64(status.st_size);
    // Whole nanoseconds: 2 s and 5 ns become 2000000005, so two writes within one second can still
    // differ.
    identity.modificationTimeNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    identity.inode = quint64(status.st_ino);
    return identity;
}
