#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <memory>

#include "platform/QBError.h"

struct sqlite3;
class QBDatabaseQuery;
class QBDatabaseResultSet;

inline const QString QBDatabaseErrorDomain = QStringLiteral("QBDatabaseErrorDomain");
// Statements or a step that SQLite refused; the message is SQLite's.
constexpr int QBDatabaseStatementFailedError = 3;

using QBDatabaseQueryPtr = std::shared_ptr<QBDatabaseQuery>;

// One SQLite connection with its cache of prepared statements. The database
// manager and the standalone connection both build on it: everything that
// prepares, runs and traces SQL lives here so the two behave the same.
// The statement cache is not locked: one thread at a time prepares and steps
// statements. SQLite itself stays serialized underneath, as a second guard.
class QBSQLiteDatabase {
public:
    QBSQLiteDatabase(const QBSQLiteDatabase&) = delete;
    QBSQLiteDatabase& operator=(const QBSQLiteDatabase&) = delete;
    virtual ~QBSQLiteDatabase();

    sqlite3* database() const { return database_; }
    const QString& lastExecutedQuery() const { return lastExecutedQuery_; }
    void setLastExecutedQuery(const QString& text) { lastExecutedQuery_ = text; }

    // A cached idle query of that text (reset, bindings cleared) or a newly
    // prepared one; error 2 "Invalid query" when SQLite refuses the text.
    QBDatabaseQueryPtr prepareQuery(const QString& sql, QBError* error = nullptr);
    // Steps once to check the statement, then hands a result set positioned
    // before the first row; error 3 otherwise.
    std::unique_ptr<QBDatabaseResultSet> executeQuery(const QBDatabaseQueryPtr& query, QBError* error = nullptr);
    // Steps once; success returns the query to the cache.
    bool executeUpdate(const QBDatabaseQueryPtr& query, QBError* error = nullptr);
    // Steps once like executeUpdate but leaves the query with its caller (a
    // save keeps its statements for all its rows, then caches them).
    bool stepUpdate(QBDatabaseQuery& query, QBError* error = nullptr);
    void addQueryToCache(const QBDatabaseQueryPtr& query);
    // Idle queries held for a text (for inspection).
    int cachedQueryCount(const QString& sql) const;
    void clearQueryCache();

    // Runs a whole file of statements at once (sqlite3_exec); false with
    // SQLite's message in *error (QBDatabaseErrorDomain, QBDatabaseStatementFailedError).
    bool executeStatements(const QString& text, QBError* error = nullptr);

    // Dates read back through this connection fix up years written as
    // Japanese era years (only the manager does this).
    virtual bool appliesJapaneseYearCorrection() const { return false; }

    // Token that outlives nothing: queries hold a weak copy so that they can
    // tell whether their connection still exists.
    std::weak_ptr<void> lifeToken() const { return lifeToken_; }

    // True when the user's calendar is the Japanese one. Read from LC_TIME /
    // LANG ("...@calendar=japanese") unless a caller sets it.
    static bool userCalendarIsJapanese();
    static void setUserCalendarIsJapanese(bool japanese);
    static void resetUserCalendar();

    // Sets SQLite up for this process before its first connection (any later call does
    // nothing): without memory statistics, which nothing here reads and which take a global
    // lock around each of the library's allocations. A process that bounds SQLite's heap
    // (the limit needs them) sets its limit first; SQLite then keeps them.
    static void configureLibrary();

protected:
    QBSQLiteDatabase();
    // Opens the file read-only (flags 1) or read-write-create (6), with the
    // defensive settings, and installs the trace hook. False when SQLite fails.
    bool openDatabase(const QString& path, bool readOnly);
    void closeDatabase();
    // The user-defaults key that switches statement logging on.
    virtual QString sqlLogDefaultsKey() const = 0;

private:
    static int traceHook(unsigned type, void* context, void* statement, void* text);
    QString recentText(const char* text);

    sqlite3* database_ = nullptr;
    QString lastExecutedQuery_;
    struct RecentText {
        QByteArray utf8;
        QString text;
    };
    std::array<RecentText, 4> recentTexts_;
    size_t nextRecentText_ = 0;
    QHash<QString, QList<QBDatabaseQueryPtr>> cachedQueries_;
    bool logSQL_ = false;
    std::shared_ptr<void> lifeToken_;
};
