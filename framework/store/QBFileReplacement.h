#pragma once

#include <QString>

#include "foundation/QBReplacedFile.h"

// Replaces a file by a copy of another one, atomically: a new file beside the
// target takes the copy, reaches the disk, then is renamed over the target, so
// a failure at any point leaves the target as it was. The bytes go from file
// to file inside the kernel where it can, the disk starts writing them while
// the copy runs, and the replaced file's blocks are freed only when this object
// goes (or releaseReplacedFile() is called): a caller can answer first.
class QBFileReplacement {
public:
    explicit QBFileReplacement(QString target);
    QBFileReplacement(const QBFileReplacement&) = delete;
    QBFileReplacement& operator=(const QBFileReplacement&) = delete;

    // False with errorString() when the source cannot be read or the new file
    // cannot be written, synced or renamed; the target is then untouched.
    bool copyFrom(const QString& source);
    void releaseReplacedFile();

    QString errorString() const { return error_; }
    // The failure was reading the source, not writing the target.
    bool sourceFailed() const { return sourceFailed_; }
    // The bytes the copy meant to write (the source's size once it was opened).
    qint64 size() const { return size_; }

private:
    QString target_;
    QString error_;
    qint64 size_ = 0;
    bool sourceFailed_ = false;
    // The target as it was, held open across the rename so that freeing it waits.
    QBReplacedFile replaced_;
};
