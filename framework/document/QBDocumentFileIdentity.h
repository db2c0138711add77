#pragma once

#include <QDateTime>
#include <QString>

// What tells one version of a file from another without reading it: size,
// modification time and inode. A save compares the file on disk with the one
// it last read or wrote before overwriting it.
struct QBDocumentFileIdentity {
    bool exists = false;
    qint64 size = -1;
    qint64 modificationTimeNs = 0;
    quint64 inode = 0;

    static QBDocumentFileIdentity ofFile(const QString& path);

    bool operator==(const QBDocumentFileIdentity& other) const = default;
};
