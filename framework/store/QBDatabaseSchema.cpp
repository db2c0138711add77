/*
 * Learns the expected tables, columns, indexes, triggers and views by running statement files in
 * an in-memory SQLite database and reading its catalogue back, then compares another database with
 * them. The schema is built once per list of files and shared as a const object. The three checks
 * reread the given database through the same readers that built the schema, and answer an empty
 * string for a match or a sentence about the first mismatch. They only read, while
 * renumberRowsWithoutRowID writes and needs the tables that checkColumns looks for.
 */
#include "store/QBDatabaseSchema.h"

#include "store/QBSQLiteDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <sqlite3.h>

namespace {

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// The v2 close waits for statements still open on the connection, so the order in which the owners
// are destroyed does not matter.
struct DatabaseCloser {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};

// NULL comes back as a null QString. The size is asked for after the text, because the text call
// may convert the value and the size must be that of the UTF-8 form.
QString text(sqlite3_stmt* statement, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column)) : QString();
}

// Gives null on failure. The problem is written only then and is never cleared on success, so a
// caller that tests it afterwards must start with an empty string.
Statement prepare(sqlite3* database, const char* sql, QString* problem)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) {
        if (problem)
            *problem = QString::fromUtf8(sqlite3_errmsg(database));
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

// True when no column belongs to a primary key. checkColumns then demands the exact column list.
bool isPositional(const QBDatabaseSchema::Table& table)
{
    for (const QBDatabaseSchema::Column& column : table.columns)
        if (column.primaryKey)
            return false;
    return true;
}

// The declared type has to be INTEGER in full: SQLite makes such a primary key another name for
// the row id, but not one declared INT. The pointer points into the table's own column list.
const QBDatabaseSchema::Column* rowIDColumn(const QBDatabaseSchema::Table& table)
{
    for (const QBDatabaseSchema::Column& column : table.columns)
        if (column.primaryKey && column.name == QLatin1String("sqlID")
            && column.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            return &column;
    return nullptr;
}

} // namespace

// Identifiers come from our own schema files, never from the document.
QString QBDatabaseSchema::quoted(const QString& identifier)
{
    // An inner quote is doubled, so a"b becomes "a""b". The copy is there because replace changes
    // the string it is called on.
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Tells which known form of the index the database holds: its full text, the form without the
// WHERE clause, or an empty string for neither. The texts are compared exactly, so a difference in
// spacing alone counts as neither.
QString QBDatabaseSchema::heldIndexText(sqlite3* database, const QString& table, const Index& index)
{
    Statement entry = prepare(database,
                              "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1 AND tbl_name = ?2 COLLATE NOCASE",
                              nullptr);
    if (!entry)
        return {};
    const QByteArray name = index.name.toUtf8();
    const QByteArray tableName = table.toUtf8();
    // SQLITE_STATIC makes no copy, so both byte arrays must stay alive and unchanged until the
    // step below has run.
    sqlite3_bind_text(entry.get(), 1, name.constData(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(entry.get(), 2, tableName.constData(), int(tableName.size()), SQLITE_STATIC);
    if (sqlite3_step(entry.get()) != SQLITE_ROW)
        return {};
    const QString held = text(entry.get(), 0);
    if (held == index.sql)
        return index.sql;
    return !index.wholeSql.isEmpty() && held == index.wholeSql ? index.wholeSql : QString();
}

std::optional<qint64> QBDatabaseSchema::rowCount(sqlite3* database, const QString& table)
{
    // A table name cannot be a bound parameter, hence the quoting. The temporary byte array lives
    // until integerOf returns.
    return integerOf(database, (QStringLiteral("SELECT count(*) FROM ") + quoted(table)).toUtf8().constData());
}

// Reads the first column of the first row. No row and a failed statement both give none, but an
// SQL NULL reads as 0, as max() over an empty table would.
std::optional<qint64> QBDatabaseSchema::integerOf(sqlite3* database, const char* sql)
{
    Statement statement = prepare(database, sql, nullptr);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(statement.get(), 0);
}

// Indexes on (a) and on (a, b) give a and b once each. Parts that are expressions have no name and
// are left out. An empty list can also mean that the statement could not be prepared.
QStringList QBDatabaseSchema::indexedColumns(sqlite3* database, const QString& table)
{
    QStringList columns;
    Statement statement = prepare(database,
                                  "SELECT DISTINCT info.name FROM pragma_index_list(?1) AS list, "
                                  "pragma_index_info(list.name) AS info WHERE info.name IS NOT NULL",
                                  nullptr);
    if (!statement)
        return columns;
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        columns.append(text(statement.get(), 0));
    return columns;
}

// The files run in the given order in one database, so a later one can build on tables of an
// earlier one. A file that cannot be opened or run gives null and caches nothing, so the next call
// tries again.
std::shared_ptr<const QBDatabaseSchema> QBDatabaseSchema::fromStatementsFiles(const QStringList& paths, QString* problem)
{
    // Managers are opened on any thread; the schema of a list of files never changes.
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const QBDatabaseSchema>> cache;
    // The order of the paths is part of the key: the same files in another order are a separate
    // schema.
    const QString key = paths.join(QLatin1Char('\n'));
    // Held while the schema is built too, so two threads asking for the same list do not both run
    // the files.
    QMutexLocker lock(&mutex);
    if (auto found = cache.constFind(key); found != cache.cend())
        return *found;

    QBSQLiteDatabase::configureLibrary();
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close_v2(handle);
        if (problem)
            *problem = QStringLiteral("no memory for the schema");
        return nullptr;
    }
    std::unique_ptr<sqlite3, DatabaseCloser> database(handle);
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (problem)
                *problem = QStringLiteral("Couldn't read create statements from %1").arg(QFileInfo(path).fileName());
            return nullptr;
        }
        char* message = nullptr;
        if (sqlite3_exec(handle, file.readAll().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            if (problem)
                *problem = QStringLiteral("Error while executing statements from %1 : %2")
                               .arg(QFileInfo(path).fileName(), QString::fromUtf8(message ? message : ""));
            // SQLite allocated the message, so SQLite must free it, once its text has been copied
            // into the problem.
            sqlite3_free(message);
            return nullptr;
        }
    }
    auto schema = std::make_shared<QBDatabaseSchema>();
    const QHash<QString, Entry> entries = readEntries(handle, problem);
    // A QHash has no fixed order, so neither have the tables. When several are wrong, which one a
    // check reports first may vary.
    for (const Entry& entry : entries) {
        if (entry.type == QLatin1String("table"))
            schema->tables_.append({entry.name, readColumns(handle, entry.name, problem)});
        else if (entry.type == QLatin1String("trigger") || entry.type == QLatin1String("view"))
            schema->others_.insert(entry.name.toLower(), entry);
    }
    schema->plainIndexes_ = readPlainIndexes(handle, problem);
    cache.insert(key, schema);
    return schema;
}

// Names are lowered for the key because SQLite ignores their case; the entry keeps the spelling as
// stored.
QHash<QString, QBDatabaseSchema::Entry> QBDatabaseSchema::readEntries(sqlite3* database, QString* problem)
{
    QHash<QString, Entry> entries;
    Statement statement = prepare(database, "SELECT type, name, sql FROM sqlite_master", problem);
    if (!statement)
        return entries;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        Entry entry{text(statement.get(), 0), text(statement.get(), 1), text(statement.get(), 2)};
        entries.insert(entry.name.toLower(), entry);
    }
    // The loop ends on an error as well as at the last row, and only the result tells them apart.
    // The rows read so far are returned either way.
    if (result != SQLITE_DONE && problem)
        *problem = QString::fromUtf8(sqlite3_errmsg(database));
    return entries;
}

// Groups the indexes that are not unique by lowered table name.
QHash<QString, QList<QBDatabaseSchema::Index>> QBDatabaseSchema::readPlainIndexes(sqlite3* database, QString* problem)
{
    QHash<QString, QList<Index>> indexes;
    // An automatic index (a UNIQUE or PRIMARY KEY column's) has no text.
    Statement statement = prepare(database,
                                  "SELECT m.name, m.tbl_name, m.sql, (SELECT l.partial FROM pragma_index_list(m.tbl_name) AS l "
                                  "WHERE l.name = m.name) FROM sqlite_master AS m WHERE m.type = 'index' "
                                  "AND m.sql IS NOT NULL AND NOT EXISTS (SELECT 1 FROM pragma_index_list(m.tbl_name) AS l "
                                  "WHERE l.name = m.name AND l.\"unique\")",
                                  problem);
    if (!statement)
        return indexes;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        // For "CREATE INDEX i ON t(a) WHERE b > 0" the whole form is "CREATE INDEX i ON t(a)". The
        // partial flag in column 3 keeps other indexes from being cut, and their whole form stays
        // empty.
        Index index{text(statement.get(), 0), text(statement.get(), 2), {}};
        // Our partial indexes end with their one WHERE clause.
        if (const qsizetype where = index.sql.lastIndexOf(QLatin1String(" WHERE "));
            sqlite3_column_int(statement.get(), 3) != 0 && where > 0)
            index.wholeSql = index.sql.left(where);
        indexes[text(statement.get(), 1).toLower()].append(index);
    }
    if (result != SQLITE_DONE && problem)
        *problem = QString::fromUtf8(sqlite3_errmsg(database));
    return indexes;
}

QList<QBDatabaseSchema::Column> QBDatabaseSchema::readColumns(sqlite3* database, const QString& table, QString* problem)
{
    QList<Column> columns;
    Statement statement = prepare(database, "SELECT name, type, pk FROM pragma_table_info(?1)", problem);
    if (!statement)
        return columns;
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW)
        columns.append({text(statement.get(), 0), text(statement.get(), 1), sqlite3_column_int(statement.get(), 2) != 0});
    if (result != SQLITE_DONE && problem)
        *problem = QString::fromUtf8(sqlite3_errmsg(database));
    return columns;
}

// Line breaks and runs of spaces become one space, so a statement laid out differently still
// matches. Letter case still counts.
QString QBDatabaseSchema::normalized(const QString& sql)
{
    return sql.simplified();
}

// A table that is absent passes here; checkColumns is the one that reports it.
QString QBDatabaseSchema::checkTableTypes(sqlite3* database) const
{
    QString problem;
    const QHash<QString, Entry> entries = readEntries(database, &problem);
    if (!problem.isEmpty())
        return problem;
    for (const Table& table : tables_) {
        const auto found = entries.constFind(table.name.toLower());
        if (found == entries.cend())
            continue;
        if (found->type != QLatin1String("table"))
            return QStringLiteral("%1 is a %2, not a table").arg(table.name, found->type);
        // The catalogue lists a virtual table with the type "table" as well, so only its statement
        // gives it away.
        if (found->sql.trimmed().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            return QStringLiteral("%1 is a virtual table").arg(table.name);
    }
    return {};
}

// Works in one direction: each trigger or view found must be one of the schema's, but one the
// database lacks is not reported.
QString QBDatabaseSchema::checkTriggersAndViews(sqlite3* database) const
{
    QString problem;
    const QHash<QString, Entry> entries = readEntries(database, &problem);
    if (!problem.isEmpty())
        return problem;
    for (const Entry& entry : entries) {
        if (entry.type != QLatin1String("trigger") && entry.type != QLatin1String("view"))
            continue;
        const auto ours = others_.constFind(entry.name.toLower());
        if (ours == others_.cend() || ours->type != entry.type || normalized(ours->sql) != normalized(entry.sql))
            return QStringLiteral("it holds the %1 “%2”, which this app does not create").arg(entry.type, entry.name);
    }
    return {};
}

// Tables without a primary key must match column for column, while the others may hold extra
// columns in any order.
QString QBDatabaseSchema::checkColumns(sqlite3* database) const
{
    QString problem;
    const QHash<QString, Entry> entries = readEntries(database, &problem);
    if (!problem.isEmpty())
        return problem;
    for (const Table& table : tables_) {
        const auto found = entries.constFind(table.name.toLower());
        if (found == entries.cend() || found->type != QLatin1String("table"))
            return QStringLiteral("the table %1 is missing").arg(table.name);
        const QList<Column> columns = readColumns(database, found->name, &problem);
        if (!problem.isEmpty())
            return problem;
        if (isPositional(table)) {
            // Rows are inserted by position: any other column list shifts the values.
            bool same = columns.size() == table.columns.size();
            // Expected (a, b) against found (b, a) fails at the first pair, though both have two
            // columns. Types are not compared.
            for (qsizetype i = 0; same && i < columns.size(); ++i)
                same = columns.at(i).name.compare(table.columns.at(i).name, Qt::CaseInsensitive) == 0;
            if (!same)
                return QStringLiteral("the columns of the table %1 are not those of this app").arg(table.name);
            continue;
        }
        for (const Column& expected : table.columns) {
            const auto match = std::find_if(columns.cbegin(), columns.cend(), [&](const Column& column) {
                return column.name.compare(expected.name, Qt::CaseInsensitive) == 0;
            });
            if (match == columns.cend())
                return QStringLiteral("the table %1 has no column %2").arg(table.name, expected.name);
            // A key column must keep its type, since INT in place of INTEGER would no longer stand
            // for the row id. Types of other columns are not compared.
            if (expected.primaryKey
                && (!match->primaryKey || match->type.compare(expected.type, Qt::CaseInsensitive) != 0))
                return QStringLiteral("the column %1 of the table %2 is not its row id").arg(expected.name, table.name);
        }
    }
    return {};
}

// Gives rows whose sqlID is zero or negative new positive numbers. No transaction is opened here,
// so after a failure the rows already renumbered stay changed unless the caller rolls back.
bool QBDatabaseSchema::renumberRowsWithoutRowID(sqlite3* database, QString* problem) const
{
    for (const Table& table : tables_) {
        if (!rowIDColumn(table))
            continue;
        const QString name = quoted(table.name);
        const QByteArray select = QStringLiteral("SELECT sqlID FROM %1 WHERE sqlID <= 0 ORDER BY sqlID").arg(name).toUtf8();
        Statement rows = prepare(database, select.constData(), problem);
        if (!rows)
            return false;
        // The numbers are collected before the first update, so the scan does not run over rows
        // that are being moved.
        QList<qint64> found;
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(rows.get())) == SQLITE_ROW)
            found.append(sqlite3_column_int64(rows.get(), 0));
        if (result != SQLITE_DONE) {
            if (problem)
                *problem = QString::fromUtf8(sqlite3_errmsg(database));
            return false;
        }
        if (found.isEmpty())
            continue;
        // With rows -2, 0 and 7, -2 becomes 8 and then 0 becomes 9. The inner max is the table's
        // highest number and the outer one raises it to at least 0: with -5 alone the new number
        // is 1, where -5 + 1 would still be negative.
        const QByteArray update
            = QStringLiteral("UPDATE %1 SET sqlID = (SELECT max(max(sqlID), 0) + 1 FROM %1) WHERE sqlID = ?1").arg(name).toUtf8();
        Statement renumber = prepare(database, update.constData(), problem);
        if (!renumber)
            return false;
        for (const qint64 rowID : std::as_const(found)) {
            // A statement that has been stepped must be reset before it takes a new value.
            sqlite3_reset(renumber.get());
            sqlite3_bind_int64(renumber.get(), 1, rowID);
            if (sqlite3_step(renumber.get()) != SQLITE_DONE) {
                if (problem)
                    *problem = QString::fromUtf8(sqlite3_errmsg(database));
                return false;
            }
        }
    }
    return true;
}
