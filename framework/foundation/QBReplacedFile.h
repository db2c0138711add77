#pragma once

#include <QString>

// The file a rename is about to replace, held open across the rename. The system
// frees a file's blocks once its last name and its last open handle are gone: held,
// the rename returns without waiting for that, and the holder lets go later, where
// nobody waits. Nothing is held where the file does not exist or the system frees
// files otherwise.
class QBReplacedFile {
public:
    QBReplacedFile() = default;
    // Lets go here.
    ~QBReplacedFile();
    QBReplacedFile(const QBReplacedFile&) = delete;
    QBReplacedFile& operator=(const QBReplacedFile&) = delete;

    // Holds the file at the path as it is now; one held before is let go first.
    void hold(const QString& path);
    bool isHeld() const { return handle_ >= 0; }
    // Lets go at once.
    void release();
    // Lets go on a thread of the global pool: its blocks are freed while the caller goes on.
    void releaseInBackground();

private:
    int handle_ = -1;
};
