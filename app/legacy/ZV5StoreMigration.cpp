/*
 * Moves a v5 SQLite store up through the versions in Targets by altering its tables in place.
 * migrate opens the file, has sourceVersion recognise the layout from hashes or column names, then
 * calls migrateStep for each target above that version. A step changes tables, entity rows and
 * metadata inside one transaction. When it fails, it leaves the reason to migrate, which rolls
 * back, logs and reports. The helpers share the open connection, whose last error message is the
 * source of most reasons, so it must be read before another SQLite call replaces it.
 */
#include "legacy/ZV5StoreMigration.h"

#include "legacy/ZV5ManagedObjectContext.h"
#include "legacy/ZV5ManagedObjectModel.h"
#include "legacy/ZV5PropertyList.h"

#include "foundation/QBStringExtensions.h"
#include "platform/QBLogging.h"

#include <QFileInfo>
#include <QMap>
#include <QMutex>

#include <sqlite3.h>

#include <memory>

namespace {

QString sqliteMessage(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

QString textOf(sqlite3_stmt* s, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)), sqlite3_column_bytes(s, column));
}

// Runs statements that return no rows. On false the cause is still on the connection, where
// sqliteMessage finds it.
bool exec(sqlite3* db, const QString& sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The store's own tables and their column names (bookkeeping tables apart).
QMap<QString, QStringList> storeColumnNames(sqlite3* db)
{
    QMap<QString, QStringList> names;
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT IN ('Z_PRIMARYKEY', 'Z_METADATA') "
                           "AND name NOT LIKE 'sqlite_%'", -1, &tables, nullptr);
    while (tables && sqlite3_step(tables) == SQLITE_ROW) {
        const QString table = textOf(tables, 0);
        QStringList columns;
        sqlite3_stmt* info = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?)", -1, &info, nullptr);
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(info, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (info && sqlite3_step(info) == SQLITE_ROW)
            columns << textOf(info, 0);
        sqlite3_finalize(info);
        // List comparison depends on order, while columns added by ALTER TABLE stand last. Sorting
        // makes two tables with the same columns compare equal however they were built.
        columns.sort();
        names.insert(table, columns);
    }
    sqlite3_finalize(tables);
    return names;
}

// Empty when the table is missing or has no row, or when the property list gives no dictionary.
// The row with the lowest Z_VERSION is read, and migrateStep must write back to that same row.
std::optional<QVariantMap> readMetadata(sqlite3* db)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT Z_PLIST FROM Z_METADATA ORDER BY Z_VERSION LIMIT 1", -1, &s, nullptr);
    std::optional<QVariantMap> metadata;
    if (s && sqlite3_step(s) == SQLITE_ROW)
        metadata = ZV5PropertyList::dictionary(
            QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0)));
    sqlite3_finalize(s);
    return metadata;
}

bool hashesEqual(const QVariantMap& stored, const QVariantMap& expected)
{
    // The loop below looks only at the expected keys. Without the size test, stored hashes for A,
    // B and C would pass against a model that has only A and B.
    if (stored.size() != expected.size())
        return false;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (stored.value(it.key()).toByteArray() != it.value().toByteArray())
            return false;
    return true;
}

// Guards stepFailure, which is set and called under this lock. The function installed must
// therefore not call setStepFailureForTesting itself.
QMutex failureMutex;
ZV5StoreMigration::StepFailure stepFailure;

} // namespace

void ZV5StoreMigration::setStepFailureForTesting(StepFailure failure)
{
    QMutexLocker lock(&failureMutex);
    stepFailure = std::move(failure);
}

QString ZV5StoreMigration::sourceVersion(sqlite3* db, const QVariantMap& metadata)
{
    const QList<ZV5ModelVersion> versions = ZV5ManagedObjectModel::versions();
    const QVariant hashes = metadata.value(ZV5ModelVersion::HashesKey);
    if (hashes.isValid()) {
        for (const ZV5ModelVersion& version : versions)
            if (hashesEqual(hashes.toMap(), version.versionHashes()))
                return version.version;
        // Hashes that match no registered version settle the matter. The layout is not tried as a
        // second opinion, since it serves stores whose metadata has no hashes at all.
        return {};
    }
    const QMap<QString, QStringList> columns = storeColumnNames(db);
    for (const ZV5ModelVersion& version : versions)
        if (version.columnNames() == columns)
            return version.version;
    return {};
}

// True means that no step failed, not that a step ran: a file that cannot be opened, a store of
// unknown version and one already current all return true with no steps. Result is filled on every
// path, so after a failure it still lists the steps committed before it.
bool ZV5StoreMigration::migrate(const QString& path, Result* result, QBError* error)
{
    Result done;
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error and no empty store appears in its place.
    // SQLite usually hands out a connection even when opening fails, hence the close in this
    // branch.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        // Not a store that opens: the reading reports it.
        if (result)
            *result = done;
        return true;
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close_v2);
    const std::optional<QVariantMap> metadata = readMetadata(db);
    if (metadata)
        done.sourceVersion = sourceVersion(db, *metadata);
    std::optional<ZV5ModelVersion> source = done.sourceVersion.isEmpty()
        ? std::nullopt : ZV5ManagedObjectModel::version(done.sourceVersion);
    for (const QString& target : Targets) {
        // Skips targets the store has already reached. A store at 1.3.4 passes over the first
        // target and takes one step to 2.0, while an older one takes both, the second starting
        // from the result of the first.
        if (!source || QB::compareToVersion(source->version, target) != -1)
            continue;
        const std::optional<ZV5ModelVersion> to = ZV5ManagedObjectModel::version(target);
        // An empty reason stands for success, so every failing path has to put some text here.
        QString reason;
        if (!to)
            reason = QStringLiteral("the model %1 is unknown").arg(target);
        else if (!migrateStep(db, *source, *to, &reason))
            exec(db, QStringLiteral("ROLLBACK"));
        if (!reason.isEmpty()) {
            // All three values are filled in by one call, so a percent sign followed by a digit in
            // SQLite's message is not taken for another placeholder.
            const QString message = QStringLiteral("Error while migrating store from %1 to %2 : %3").arg(source->version, target, reason);
            qCWarning(lcQBStore).noquote() << message;
            QBError::set(error, ZV5StoreErrorDomain, ZV5StoreErrorMigration, message);
            if (result)
                *result = done;
            return false;
        }
        done.steps << target;
        source = to;
    }
    if (result)
        *result = done;
    return true;
}

// Works from the difference between the two model descriptions, not from the tables found in the
// file. If the store lacks a table its version should have, the ALTER fails and so does the step.
// On false the transaction may still be open, and the caller must roll it back.
bool ZV5StoreMigration::migrateStep(sqlite3* db, const ZV5ModelVersion& from, const ZV5ModelVersion& to, QString* reason)
{
    {
        QMutexLocker lock(&failureMutex);
        if (stepFailure) {
            *reason = stepFailure(from.version, to.version);
            if (!reason->isEmpty())
                return false;
        }
    }
    // Copies SQLite's message straight away, because the caller's ROLLBACK would replace it.
    auto failed = [&] {
        *reason = sqliteMessage(db);
        return false;
    };
    // Takes the write lock at once, so a store in use elsewhere fails here, before any table has
    // been changed.
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE")))
        return failed();
    // The names below are the model's own, never the store's text.
    for (const ZV5ModelVersion::Table& table : to.tables) {
        const ZV5ModelVersion::Table* old = from.table(table.name);
        QStringList definitions;
        for (const ZV5ModelVersion::Column& column : table.columns) {
            // Gives name and type, plus the key clause for Z_PK. SQLite refuses to add a primary
            // key column to an existing table, so a table known to both versions must have Z_PK in
            // both.
            const QString definition = column.name + QLatin1Char(' ') + column.type
                                       + (column.name == QLatin1String("Z_PK") ? QStringLiteral(" PRIMARY KEY") : QString());
            if (!old) {
                definitions << definition;
                continue;
            }
            bool present = false;
            for (const ZV5ModelVersion::Column& kept : old->columns)
                present = present || kept.name == column.name;
            if (!present && !exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table.name, definition)))
                return failed();
        }
        if (!old && !exec(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, definitions.join(QStringLiteral(", ")))))
            return failed();
        if (!old)
            continue;
        // Surplus columns go after the new ones are in, because SQLite does not let a table lose
        // its last column.
        for (const ZV5ModelVersion::Column& column : old->columns) {
            bool kept = false;
            for (const ZV5ModelVersion::Column& wanted : table.columns)
                kept = kept || wanted.name == column.name;
            if (!kept && !exec(db, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table.name, column.name)))
                return failed();
        }
    }
    for (const ZV5ModelVersion::Table& table : from.tables)
        if (!to.table(table.name) && !exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(table.name)))
            return failed();
    // The entity list belongs to the current model, so the rows are added only on the step that
    // arrives there. Running it for an intermediate target would register entities whose tables
    // that version may not have.
    if (to.version == ZV5ManagedObjectModel::CurrentVersion) {
        sqlite3_stmt* s = nullptr;
        // OR IGNORE passes over a row that would break a uniqueness rule of the table, so an
        // entity already listed keeps its Z_MAX counter. New entities start at 0.
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (?, ?, ?, 0)", -1, &s, nullptr);
        for (const ZV5Entity* entity : ZV5ManagedObjectModel::shared().entities()) {
            const QByteArray name = entity->name.toUtf8();
            sqlite3_bind_int64(s, 1, entity->number);
            sqlite3_bind_text(s, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 3, entity->parent ? entity->parent->number : 0);
            const int stepped = sqlite3_step(s);
            // A statement has to be reset before it can take new values, so this comes before the
            // next round of binding.
            sqlite3_reset(s);
            if (stepped != SQLITE_DONE) {
                sqlite3_finalize(s);
                return failed();
            }
        }
        sqlite3_finalize(s);
    }
    // Read again inside the transaction so that the other metadata entries are carried over and
    // only the version identifiers and hashes are replaced.
    std::optional<QVariantMap> metadata = readMetadata(db);
    if (!metadata) {
        *reason = QStringLiteral("its metadata cannot be read");
        return false;
    }
    metadata->insert(ZV5ModelVersion::IdentifiersKey, QVariantList{to.version});
    metadata->insert(ZV5ModelVersion::HashesKey, to.versionHashes());
    const QByteArray plist = ZV5PropertyList::binaryData(*metadata);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Z_METADATA SET Z_PLIST = ? WHERE Z_VERSION = (SELECT MIN(Z_VERSION) FROM Z_METADATA)", -1,
                       &update, nullptr);
    sqlite3_bind_blob(update, 1, plist.constData(), int(plist.size()), SQLITE_TRANSIENT);
    const int stepped = update ? sqlite3_step(update) : SQLITE_ERROR;
    sqlite3_finalize(update);
    // The new hashes are committed together with the new layout. Were they separate, an
    // interruption could leave a store naming a version whose tables it does not have.
    if (stepped != SQLITE_DONE || !exec(db, QStringLiteral("COMMIT")))
        return failed();
    return true;
}
