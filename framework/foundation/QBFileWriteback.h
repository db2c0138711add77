#pragma once

#include <QtGlobal>

class QFileDevice;

// Starts the disk on a file's bytes while more are still being written, so that
// the sync that ends the file (a QSaveFile's commit) waits for its last part,
// not for the whole of it. The writeback is only started: nothing waits for it,
// and a file the system cannot write back early (a pipe, another system) is
// written as before.
class QBFileWriteback {
public:
    // How far the bytes run ahead of the disk before it is started on them.
    static constexpr qint64 StepBytes = qint64(1) << 20;

    // Starts the disk on a range of the open file.
    static void start(int descriptor, qint64 offset, qint64 length);

    // Follows the file from its position now; no file, nothing to follow.
    explicit QBFileWriteback(QFileDevice* file);

    // After the file took more bytes: once StepBytes have gathered, its buffer goes
    // to the system and the disk starts on them.
    void wrote(qint64 bytes);

private:
    QFileDevice* file_;
    qint64 startedUpTo_ = 0;
    qint64 writtenUpTo_ = 0;
};
