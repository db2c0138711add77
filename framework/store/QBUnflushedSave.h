#pragma once

struct sqlite3;

// One save of a connection that need not wait for its pages to reach the disk: SQLite's
// synchronous setting off for its length, the connection's own setting put back after.
// Only for a file that is not the lasting copy of its data (a document's working copy
// whose save the document then copies whole into its file, which that copy flushes):
// a crash of the process loses nothing of it, one of the system may damage it.
class QBUnflushedSave {
public:
    QBUnflushedSave(sqlite3* database, bool unflushed);
    ~QBUnflushedSave();
    QBUnflushedSave(const QBUnflushedSave&) = delete;
    QBUnflushedSave& operator=(const QBUnflushedSave&) = delete;

private:
    sqlite3* database_ = nullptr;
    // The connection's setting as PRAGMA synchronous gives it, put back when this save turned it off.
    long long previous_ = 0;
    bool restore_ = false;
};
