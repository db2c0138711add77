#pragma once

#include <QDeadlineTimer>

struct sqlite3;

// Bounds on what a document from outside may cost this process in SQLite.
namespace ZVSQLiteSafety {

inline constexpr int MaximumValueBytes = 8 * 1024 * 1024;
inline constexpr long long HeapLimitBytes = 64LL * 1024 * 1024;
inline constexpr int StatementMilliseconds = 2000;

// For every connection the process opens from now on: values capped at
// MaximumValueBytes, and a file connection only answers queries. Sets the
// process-wide heap limit. Call once, before any connection is opened: the
// limit needs SQLite's memory statistics, which the store otherwise turns
// off as it opens its first connection.
void install();

// Ends any statement on the connection that runs past the deadline, for as
// long as the guard lives.
class StatementDeadline {
public:
    StatementDeadline(sqlite3* database, int milliseconds = StatementMilliseconds);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;

    // True once a statement was ended for running too long.
    bool hasExpired() const { return expired_; }

private:
    static int progress(void* context);

    sqlite3* database_;
    QDeadlineTimer deadline_;
    bool expired_ = false;
};

} // namespace ZVSQLiteSafety
