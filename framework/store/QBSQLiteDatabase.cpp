/*
 * Opens one SQLite connection, prepares and steps statements on it, and keeps finished ones by
 * their SQL text so that a repeated text need not be compiled again. prepareQuery takes a query
 * out of the cache or makes one; executeUpdate puts it back after success, and a caller of
 * stepUpdate does so through addQueryToCache. Starting a statement fires the trace hook, which
 * records the text that the failure messages quote. Closing drops the cache and the hook before
 * the handle.
 */
#include "store/QBSQLiteDatabase.h"

#include <atomic>
#include <mutex>
#include <sqlite3.h>

#include "platform/QBLogging.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"

namespace {
// -1: follow the environment; 0 / 1: set by a caller.
std::atomic<int> calendarOverride{-1};
} // namespace

QBSQLiteDatabase::QBSQLiteDatabase()
    : lifeToken_(std::make_shared<int>(0))
{
}

QBSQLiteDatabase::~QBSQLiteDatabase()
{
    // Runs before the members are destroyed, so lifeToken_ has not yet expired while the cached
    // queries are let go.
    closeDatabase();
}

void QBSQLiteDatabase::configureLibrary()
{
    static std::once_flag configured;
    // SQLITE_MISUSE once the library is initialized: its settings then stand.
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

bool QBSQLiteDatabase::openDatabase(const QString& path, bool readOnly)
{
    // Must come before the open: opening a connection initializes the library, after which
    // sqlite3_config is refused.
    configureLibrary();
    // Serialized: a document's saving thread writes through the same connection
    // that the main thread goes on reading from.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
                      | SQLITE_OPEN_FULLMUTEX;
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    if (result != SQLITE_OK) {
        // A failed open usually still yields a handle, which has to be closed; closing a null one
        // does nothing.
        sqlite3_close_v2(handle);
        return false;
    }
    // Every document may come from elsewhere (another copy, a download): its
    // schema must not run functions or let SQL corrupt the file.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    database_ = handle;
    // Read once per opening: a change of the setting takes effect at the next open.
    logSQL_ = QBUserDefaults::standardUserDefaults()->boolForKey(sqlLogDefaultsKey());
    sqlite3_trace_v2(database_, SQLITE_TRACE_STMT, &QBSQLiteDatabase::traceHook, this);
    return true;
}

void QBSQLiteDatabase::closeDatabase()
{
    // First, because a statement not yet finalized would put off the real close.
    clearQueryCache();
    if (database_) {
        // The handle can outlive this object through a statement still held elsewhere; with the
        // hook left on, stepping that statement would call back into a destroyed object.
        sqlite3_trace_v2(database_, 0, nullptr, nullptr);
        // _v2: a statement still held by a caller keeps the handle alive until
        // it is finalized instead of failing the close.
        sqlite3_close_v2(database_);
        database_ = nullptr;
    }
}

int QBSQLiteDatabase::traceHook(unsigned type, void* context, void* statement, void*)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    auto* self = static_cast<QBSQLiteDatabase*>(context);
    // The statement's own text, never the expanded one: bound values (a
    // password digest, an amount) must not reach the log or an error message.
    const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (self->logSQL_)
        qCInfo(lcQBStore, "%s", text ? text : "");
    // The event comes as the statement starts running, so when the step then fails, this already
    // names the failing statement.
    self->lastExecutedQuery_ = text ? self->recentText(text) : QString();
    return 0;
}

// A save steps a few statements in turn many times: each text is decoded once
// while it is among the last few.
QString QBSQLiteDatabase::recentText(const char* text)
{
    const QByteArrayView bytes(text);
    for (const RecentText& recent : recentTexts_) {
        // A slot not yet filled has a null text; without that test its empty bytes would match an
        // empty statement text.
        if (!recent.text.isNull() && QByteArrayView(recent.utf8) == bytes)
            return recent.text;
    }
    // The slots are replaced in turn, whatever was hit last: with A, B, C, D held and the index at
    // 0, a new E replaces A and the next new text replaces B.
    RecentText& replaced = recentTexts_[nextRecentText_];
    nextRecentText_ = (nextRecentText_ + 1) % recentTexts_.size();
    replaced.utf8 = bytes.toByteArray();
    replaced.text = QString::fromUtf8(bytes);
    return replaced.text;
}

QBDatabaseQueryPtr QBSQLiteDatabase::prepareQuery(const QString& sql, QBError* error)
{
    auto cached = cachedQueries_.find(sql);
    // takeLast leaves an empty list behind under its text, so finding the key does not mean that a
    // query is idle.
    if (cached != cachedQueries_.end() && !cached->isEmpty()) {
        QBDatabaseQueryPtr query = cached->takeLast();
        // executeUpdate caches a query as its step left it, and SQLite refuses new bindings on a
        // stepped statement until it is reset.
        query->reset();
        // Values of the previous use must never leak into this one.
        query->clearBindings();
        return query;
    }
    if (!database_) {
        QBError::set(error, QBDatabaseErrorDomain, 2,
                     QStringLiteral("Invalid query : %1\n%2").arg(sql, QStringLiteral("no database")));
        return nullptr;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    // Compiles just the first statement of the text, since no tail is asked for; several at once
    // go through executeStatements.
    const int result = sqlite3_prepare_v2(database_, text.constData(), int(text.size()), &statement, nullptr);
    // A text of blanks or comments alone gives SQLITE_OK and no statement. SQLite has no error to
    // report then, hence the message made here.
    if (result != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        const QString message = result == SQLITE_OK ? QStringLiteral("empty statement")
                                                    : QString::fromUtf8(sqlite3_errmsg(database_));
        QBError::set(error, QBDatabaseErrorDomain, 2, QStringLiteral("Invalid query : %1\n%2").arg(sql, message));
        return nullptr;
    }
    return std::make_shared<QBDatabaseQuery>(this, sql, statement);
}

std::unique_ptr<QBDatabaseResultSet> QBSQLiteDatabase::executeQuery(const QBDatabaseQueryPtr& query, QBError* error)
{
    // Replaces whatever *error held with an empty error, so the message of a failed prepareQuery
    // has to be read before its null result is passed on with the same error.
    if (!query) {
        if (error)
            *error = QBError();
        return nullptr;
    }
    // A trial step: it brings out errors before a result set exists, and the reset then rewinds
    // the statement. The work up to the first row is done again on reading, so statements that
    // write belong in executeUpdate.
    const int result = sqlite3_step(query->statement());
    if (result == SQLITE_ROW || result == SQLITE_DONE) {
        query->reset();
        return std::make_unique<QBDatabaseResultSet>(query);
    }
    // Copied before the reset, as later calls on the connection may replace SQLite's message.
    const QString message = QString::fromUtf8(sqlite3_errmsg(database_));
    query->reset();
    QBError::set(error, QBDatabaseErrorDomain, 3,
                 QStringLiteral("Error while executing query : %1\n%2").arg(lastExecutedQuery_, message));
    return nullptr;
}

bool QBSQLiteDatabase::executeUpdate(const QBDatabaseQueryPtr& query, QBError* error)
{
    if (!query) {
        if (error)
            *error = QBError();
        return false;
    }
    if (!stepUpdate(*query, error))
        return false;
    // From here prepareQuery may hand the query to someone else, so the caller must neither use it
    // further nor cache it again. A failed query stays out of the cache.
    addQueryToCache(query);
    return true;
}

bool QBSQLiteDatabase::stepUpdate(QBDatabaseQuery& query, QBError* error)
{
    // On success the statement is left stepped: it needs a reset before the next row's values are
    // bound.
    const int result = sqlite3_step(query.statement());
    if (result == SQLITE_DONE)
        return true;
    // A row means the statement has not run to its end, as with a SELECT. That counts as failure
    // here, and the reset below ends the unfinished run.
    const QString message = result == SQLITE_ROW ? QStringLiteral("statement returned rows")
                                                 : QString::fromUtf8(sqlite3_errmsg(database_));
    query.reset();
    QBError::set(error, QBDatabaseErrorDomain, 3,
                 QStringLiteral("Error while executing update : %1\n%2").arg(lastExecutedQuery_, message));
    return false;
}

void QBSQLiteDatabase::addQueryToCache(const QBDatabaseQueryPtr& query)
{
    // A statement works only on the connection that prepared it. Duplicates are not looked for: a
    // query added twice would be handed to two callers at once.
    if (!query || query->database() != this)
        return;
    cachedQueries_[query->sql()].append(query);
}

int QBSQLiteDatabase::cachedQueryCount(const QString& sql) const
{
    return int(cachedQueries_.value(sql).size());
}

void QBSQLiteDatabase::clearQueryCache()
{
    cachedQueries_.clear();
}

bool QBSQLiteDatabase::executeStatements(const QString& text, QBError* error)
{
    if (!database_) {
        QBError::set(error, QBDatabaseErrorDomain, QBDatabaseStatementFailedError, QStringLiteral("no database"));
        return false;
    }
    char* message = nullptr;
    // Stops at the first statement that fails. Those before it stay in effect unless a transaction
    // around them is rolled back.
    const int result = sqlite3_exec(database_, text.toUtf8().constData(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        QBError::set(error, QBDatabaseErrorDomain, QBDatabaseStatementFailedError,
                     message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(result)));
        // SQLite allocated the message, so it is freed with SQLite's own function, after the copy
        // above.
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool QBSQLiteDatabase::userCalendarIsJapanese()
{
    // Loaded once, so both tests below see one value even if another thread stores a new one in
    // between.
    const int forced = calendarOverride.load();
    if (forced >= 0)
        return forced == 1;
    // The first variable that is not empty decides alone: with LC_ALL=en_US.UTF-8 and
    // LANG=ja_JP@calendar=japanese the answer is false.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            return value.contains("@calendar=japanese");
    }
    return false;
}

void QBSQLiteDatabase::setUserCalendarIsJapanese(bool japanese)
{
    calendarOverride.store(japanese ? 1 : 0);
}

void QBSQLiteDatabase::resetUserCalendar()
{
    calendarOverride.store(-1);
}
