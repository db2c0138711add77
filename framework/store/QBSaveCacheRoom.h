#pragma once

struct sqlite3;

// Room in the connection's page cache for one save, given back when the save is over.
// A large save writes more pages at once than the connection keeps between saves:
// with the default cache SQLite writes dirty pages out in the middle of the
// transaction and reads them back, and sorts each index it builds again in
// temporary files. Raising the cache only lets pages stay; what is written is the same.
class QBSaveCacheRoom {
public:
    // In kibibytes: the pages of a save of some 100k rows and their indexes' sort.
    static constexpr int SaveKibibytes = 64 * 1024;

    explicit QBSaveCacheRoom(sqlite3* database);
    ~QBSaveCacheRoom();
    QBSaveCacheRoom(const QBSaveCacheRoom&) = delete;
    QBSaveCacheRoom& operator=(const QBSaveCacheRoom&) = delete;

private:
    sqlite3* database_;
    // The connection's own setting as PRAGMA cache_size gives it, put back when
    // this room raised it.
    long long previous_ = 0;
    bool restore_ = false;
};
