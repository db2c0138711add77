/*
 * Reads a whole v5 store into objects held in memory, and writes such objects to a new store.
 * Reading creates the objects table by table and notes their to-one keys as numbers; links are
 * resolved once all the tables are loaded, then come the join tables, and normalization runs last.
 * Unusable values and references are reported once per cause and read as absent, while SQLite
 * errors and a wrong table structure fail the read. Saving gives every object a new key and writes
 * rows, joins, the version's layout and the metadata in one transaction.
 */
#include "legacy/ZV5ManagedObjectContext.h"

#include "legacy/ZV5FetchNormalization.h"
#include "legacy/ZV5PropertyList.h"
#include "legacy/ZV5ValueTransformer.h"

#include "foundation/QBDuration.h"
#include "platform/QBLogging.h"

#include <QTimeZone>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <unordered_map>

namespace {

constexpr double ReferenceDateOffset = 978307200.0; // 2001-01-01 in Unix seconds
// About ±3000 years around 2001: beyond that a stored date is damage, not data.
constexpr double MaxDateSeconds = 1.0e11;

// The message names the file without its directory.
QBError storeError(int code, const QString& path, const QString& reason)
{
    return QBError(ZV5StoreErrorDomain, code,
                   QStringLiteral("The store \"%1\" cannot be read: %2").arg(QFileInfo(path).fileName(), reason));
}

QString sqliteMessage(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// An attribute's value in the version's form: its own older form, then a constant under
// the name the version gave it.
QVariant inVersion(const ZV5ManagedObject& object, const ZV5Attribute& attribute, const ZV5ModelVersion& version)
{
    QVariant value = object.valueAt(attribute.index);
    // The version's own conversion runs first, because the constant looked up below may be its
    // result.
    if (version.olderValue)
        value = version.olderValue(object, attribute.name, value);
    if (version.olderConstantNames.isEmpty() || value.metaType() != QMetaType::fromType<ZV5Constant>())
        return value;
    ZV5Constant constant = value.value<ZV5Constant>();
    // The lookup key joins class and name, as in ZVInvestmentTransactionType.AddTransaction. Just
    // the name is replaced; the class and the numeric value stay.
    const auto older = version.olderConstantNames.constFind(constant.className + QLatin1Char('.') + constant.name);
    if (older == version.olderConstantNames.cend())
        return value;
    constant.name = *older;
    return QVariant::fromValue(constant);
}

// Turns a store just written in the current layout into the version's: its older
// forms first, then without the tables and columns it lacks.
bool layOutInVersion(sqlite3* db, const ZV5ModelVersion& version)
{
    const ZV5ModelVersion& current = ZV5ManagedObjectModel::shared().currentVersion();
    if (version.version == current.version)
        return true;
    auto exec = [&](const QString& sql) { return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK; };
    // These statements run while every current table and column still exists, so they can move
    // data out of the ones dropped below. On a failure the reason stays on the connection, where
    // save reads it.
    for (const QString& statement : version.downgradeStatements)
        if (!exec(statement))
            return false;
    for (const ZV5ModelVersion::Table& table : current.tables) {
        const ZV5ModelVersion::Table* kept = version.table(table.name);
        if (!kept) {
            if (!exec(QStringLiteral("DROP TABLE %1").arg(table.name)))
                return false;
            continue;
        }
        // A table the version has too loses the columns that version lacks; nothing is added here.
        for (const ZV5ModelVersion::Column& column : table.columns)
            if (!kept->columns.contains(column) && !exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table.name, column.name)))
                return false;
    }
    return true;
}

// One statement, finalized on scope exit.
class Statement {
public:
    // When the SQL cannot be prepared, SQLite leaves the pointer null: operator bool then reports
    // false, and finalizing null does nothing.
    Statement(sqlite3* db, const QString& sql)
    {
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    // A copy would finalize the same statement a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

QString textOfColumn(sqlite3_stmt* s, int column)
{
    // Passing the byte count keeps text with an embedded zero byte whole. An SQL NULL comes out as
    // a null string.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)), sqlite3_column_bytes(s, column));
}

QByteArray bytesOfColumn(sqlite3_stmt* s, int column)
{
    // The bytes are copied, since SQLite's buffer lasts only until the statement's next step or
    // its end.
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, column)), sqlite3_column_bytes(s, column));
}

} // namespace

// The whole read of one store, on one connection.
struct ZV5ManagedObjectContext::Reader {
    ZV5ManagedObjectContext& context;
    const QString& path;
    sqlite3* db = nullptr;
    const ZV5ManagedObjectModel& model = ZV5ManagedObjectModel::shared();
    // The store's Z_ENT numbers, matched to the model by entity name, so a row gets its type from
    // what its own store declares and not from the model's numbering.
    QHash<qint64, const ZV5Entity*> storeEntities;
    QHash<QString, QString> schemaTypes; // name -> "table", "view", ...
    // Keys are unique per root entity, because an entity and its subentities share the root's
    // table. Finding an object therefore takes the root as well as the key.
    QHash<const ZV5Entity*, QHash<qint64, ZV5ManagedObject*>> objectsByRootAndKey;
    // A to-one reference as the row stores it. It waits as a number because its target may lie in
    // a table that has not been read yet.
    struct PendingLink {
        ZV5ManagedObject* object;
        const ZV5Relationship* relationship;
        qint64 key;
    };
    std::vector<PendingLink> pendingLinks;
    // Order of each member in an ordered to-many stored on its inverse.
    QHash<const ZV5Relationship*, QHash<const ZV5ManagedObject*, qint64>> orders;

    // Returns false in every case, so a reading step can report and leave in one return statement.
    bool fail(int code, const QString& reason, QBError* error)
    {
        if (error)
            *error = storeError(code, path, reason);
        return false;
    }

    bool open(QBError* error)
    {
        if (!QFileInfo(path).isFile())
            return fail(ZV5StoreErrorCannotOpen, QStringLiteral("there is no such file"), error);
        // SQLite normally hands out a connection even when opening fails. The message is read from
        // it here, and the destructor closes it.
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return fail(ZV5StoreErrorCannotOpen, sqliteMessage(db), error);
        // The store comes from outside: its schema runs nothing, SQL cannot write.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
        // Opening does not read the file yet, so a file that is no database shows up at this first
        // query.
        Statement schema(db, QStringLiteral("SELECT name, type FROM sqlite_master"));
        if (!schema)
            return fail(ZV5StoreErrorCannotOpen, sqliteMessage(db), error);
        int result = SQLITE_ROW;
        // Every schema object is recorded with its type, so that later steps can tell an absent
        // table from a view of the same name.
        while ((result = sqlite3_step(schema.get())) == SQLITE_ROW)
            schemaTypes.insert(textOfColumn(schema.get(), 0), textOfColumn(schema.get(), 1));
        if (result != SQLITE_DONE)
            return fail(ZV5StoreErrorCannotOpen, sqliteMessage(db), error);
        // A view under one of these names is refused just like a missing table.
        for (const QString table : {QStringLiteral("Z_PRIMARYKEY"), QStringLiteral("Z_METADATA")})
            if (schemaTypes.value(table) != QLatin1String("table"))
                return fail(ZV5StoreErrorNotAStore, QStringLiteral("it has no table %1").arg(table), error);
        return true;
    }

    bool readPrimaryKeys(QBError* error)
    {
        Statement s(db, QStringLiteral("SELECT Z_ENT, Z_NAME FROM Z_PRIMARYKEY"));
        if (!s)
            return fail(ZV5StoreErrorNotAStore, sqliteMessage(db), error);
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(s.get())) == SQLITE_ROW) {
            const QString name = textOfColumn(s.get(), 1);
            // An unknown entity gets no entry in storeEntities, which is what makes readTable skip
            // its rows. The read itself goes on.
            if (const ZV5Entity* entity = model.entity(name))
                storeEntities.insert(sqlite3_column_int64(s.get(), 0), entity);
            else
                context.warnOnce(QStringLiteral("entity ") + name, QStringLiteral("The store's entity %1 is not known; its objects are skipped.").arg(name));
        }
        // The loop also ends on an SQLite error, so only SQLITE_DONE means that all rows were
        // seen.
        return result == SQLITE_DONE || fail(ZV5StoreErrorCannotOpen, sqliteMessage(db), error);
    }

    bool readMetadata(QBError* error)
    {
        // Of several rows the one with the lowest Z_VERSION counts; save writes a single row with
        // version 1.
        Statement s(db, QStringLiteral("SELECT Z_PLIST FROM Z_METADATA ORDER BY Z_VERSION LIMIT 1"));
        if (!s)
            return fail(ZV5StoreErrorNotAStore, sqliteMessage(db), error);
        const int result = sqlite3_step(s.get());
        // An empty table ends with SQLITE_DONE and is a metadata error; any other result is a
        // failure of SQLite itself.
        if (result != SQLITE_ROW)
            return fail(result == SQLITE_DONE ? ZV5StoreErrorMetadata : ZV5StoreErrorCannotOpen,
                        result == SQLITE_DONE ? QStringLiteral("it has no metadata") : sqliteMessage(db), error);
        QBError plistError;
        const std::optional<QVariantMap> metadata = ZV5PropertyList::dictionary(bytesOfColumn(s.get(), 0), &plistError);
        if (!metadata)
            return fail(ZV5StoreErrorMetadata, plistError.message(), error);
        // Kept for the life of the context, since save starts from this dictionary and replaces
        // just its own keys.
        context.metadata_ = *metadata;
        return true;
    }

    // Converts one cell by the attribute's declared type and checks it against the type SQLite
    // actually stored, as a column can hold values of any type. A mismatch costs that one value,
    // not the row or the read.
    QVariant readValue(sqlite3_stmt* s, int column, const ZV5Entity* entity, const ZV5Attribute& a)
    {
        const int type = sqlite3_column_type(s, column);
        if (type == SQLITE_NULL)
            return {};
        // The warning key is the table and column, so a column with a thousand bad cells is
        // reported once, with the reason found first.
        auto bad = [&](const QString& what) {
            context.warnOnce(entity->table + QLatin1Char('.') + a.column,
                             QStringLiteral("%1 in column %2.%3 read as absent.").arg(what, entity->table, a.column));
            return QVariant();
        };
        switch (a.type) {
        case ZV5AttributeType::Text:
            return type == SQLITE_TEXT ? QVariant(textOfColumn(s, column)) : bad(QStringLiteral("A value that is no text"));
        case ZV5AttributeType::Decimal: {
            // Integers go straight to a decimal without passing through a double, which cannot
            // hold every 64-bit integer exactly.
            if (type == SQLITE_INTEGER)
                return QVariant::fromValue(QBDecimal::decimalNumberWithInteger(sqlite3_column_int64(s, column)));
            QString text;
            if (type == SQLITE_FLOAT) {
                const double d = sqlite3_column_double(s, column);
                if (!std::isfinite(d))
                    return bad(QStringLiteral("A number that is not finite"));
                // The shortest text that reads back as the stored double: 12.35 stays 12.35.
                text = QString::number(d, 'g', QLocale::FloatingPointShortest);
            } else if (type == SQLITE_TEXT) {
                text = textOfColumn(s, column);
            }
            bool ok = false;
            const QBDecimal value = QBDecimal::fromString(text, &ok);
            return ok && !value.isNaN() ? QVariant::fromValue(value) : bad(QStringLiteral("A value that is no number"));
        }
        case ZV5AttributeType::Date: {
            if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
                return bad(QStringLiteral("A value that is no date"));
            const double seconds = sqlite3_column_double(s, column);
            // The range is tested before the conversion: at the limit the product is about 1e14
            // milliseconds, far inside a qint64, whereas an unchecked double could overflow it.
            if (!std::isfinite(seconds) || std::fabs(seconds) > MaxDateSeconds)
                return bad(QStringLiteral("A date out of range"));
            // Stored seconds count from 2001 in UTC. A stored 0.5 becomes 978307200500
            // milliseconds, half a second after the start of 2001.
            return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + ReferenceDateOffset) * 1000.0)), Qt::UTC);
        }
        case ZV5AttributeType::Number:
            // The variant keeps whether the cell was an integer or a double, and bindValue writes
            // it back in the same form.
            if (type == SQLITE_INTEGER)
                return sqlite3_column_int64(s, column);
            if (type == SQLITE_FLOAT && std::isfinite(sqlite3_column_double(s, column)))
                return sqlite3_column_double(s, column);
            return bad(QStringLiteral("A value that is no number"));
        case ZV5AttributeType::Boolean:
            // Any integer other than zero reads as true.
            return type == SQLITE_INTEGER ? QVariant(sqlite3_column_int64(s, column) != 0) : bad(QStringLiteral("A value that is no Boolean"));
        // Both widths are held as a 64-bit integer.
        case ZV5AttributeType::Int16:
        case ZV5AttributeType::Int64:
            return type == SQLITE_INTEGER ? QVariant(sqlite3_column_int64(s, column)) : bad(QStringLiteral("A value that is no integer"));
        case ZV5AttributeType::Bytes:
            return type == SQLITE_BLOB ? QVariant(bytesOfColumn(s, column)) : bad(QStringLiteral("A value that is no data"));
        case ZV5AttributeType::Archived: {
            if (type != SQLITE_BLOB)
                return bad(QStringLiteral("A value that is no archive"));
            QBError archiveError;
            const QVariant value = ZV5ValueTransformer::reverseTransformedValue(bytesOfColumn(s, column), a.archived, &archiveError);
            // A null result counts as a failed decoding, and the transformer's own message becomes
            // the warning.
            return value.isNull() ? bad(archiveError.message()) : value;
        }
        }
        return {};
    }

    // Maps column names to positions, as the tables are read with SELECT * and their column order
    // is not fixed. Names are put in upper case, so the names looked up must be in upper case as
    // well.
    QHash<QString, int> columnsOfResult(sqlite3_stmt* s)
    {
        QHash<QString, int> columns;
        for (int i = 0; i < sqlite3_column_count(s); ++i)
            columns.insert(QString::fromUtf8(sqlite3_column_name(s, i)).toUpper(), i);
        return columns;
    }

    // Reads the rows of a root entity and of its subentities, which share one table, into new
    // objects. To-one keys and list positions are noted on the side, to be used once all tables
    // are loaded.
    bool readTable(const ZV5Entity* root, QBError* error)
    {
        const QString type = schemaTypes.value(root->table);
        // A store without this table simply has no such objects.
        if (type.isEmpty())
            return true;
        if (type != QLatin1String("table"))
            return fail(ZV5StoreErrorNotAStore, QStringLiteral("%1 is not a table").arg(root->table), error);
        // Ordering by key makes the order of objects_ repeatable, and with it the order in which
        // resolveToOnes fills unordered to-many lists.
        Statement s(db, QStringLiteral("SELECT * FROM %1 ORDER BY Z_PK").arg(root->table));
        if (!s)
            return fail(ZV5StoreErrorNotAStore, sqliteMessage(db), error);
        const QHash<QString, int> columns = columnsOfResult(s.get());
        if (!columns.contains(QStringLiteral("Z_PK")) || !columns.contains(QStringLiteral("Z_ENT")))
            return fail(ZV5StoreErrorNotAStore, QStringLiteral("%1 has no Z_PK or Z_ENT").arg(root->table), error);
        // Ordered to-manys kept on this table's rows, through their inverse.
        QList<const ZV5Relationship*> orderedByInverse;
        // The position of a member is stored in the member's own row, so these relationships
        // belong to other entities but have their order column in this table.
        for (const ZV5Entity* entity : model.entities())
            for (const ZV5Relationship& r : entity->ownRelationships)
                if (r.storedByInverse() && r.isOrdered() && r.target->root == root && columns.contains(r.orderColumn))
                    orderedByInverse.append(&r);
        QHash<qint64, ZV5ManagedObject*>& byKey = objectsByRootAndKey[root];
        const int pkColumn = columns.value(QStringLiteral("Z_PK"));
        const int entColumn = columns.value(QStringLiteral("Z_ENT"));
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(s.get())) == SQLITE_ROW) {
            const qint64 key = sqlite3_column_int64(s.get(), pkColumn);
            const qint64 storeEntity = sqlite3_column_int64(s.get(), entColumn);
            const ZV5Entity* entity = storeEntities.value(storeEntity);
            // A row is skipped when its entity is unknown, belongs to another root or is abstract,
            // or when its key was already seen; of two rows with one key the first stays.
            if (!entity || entity->root != root || entity->isAbstract || byKey.contains(key)) {
                context.warnOnce(root->table + QStringLiteral(".Z_ENT ") + QString::number(storeEntity),
                                 QStringLiteral("Rows of %1 with entity %2 are skipped.").arg(root->table).arg(storeEntity));
                continue;
            }
            auto object = std::make_unique<ZV5ManagedObject>(entity, key);
            for (const ZV5Attribute* a : entity->attributes) {
                // A column the store lacks leaves the attribute null, so a store with fewer
                // columns can still be read.
                const auto column = columns.find(a->column);
                if (column != columns.end())
                    object->setValueAt(a->index, readValue(s.get(), *column, entity, *a));
            }
            for (const ZV5Relationship* r : entity->relationships) {
                if (r->isToMany())
                    continue;
                const auto column = columns.find(r->column);
                // Just an integer cell counts as a reference; a cell of any other type leaves the
                // link empty without a warning.
                if (column != columns.end() && sqlite3_column_type(s.get(), *column) == SQLITE_INTEGER)
                    pendingLinks.push_back({object.get(), r, sqlite3_column_int64(s.get(), *column)});
            }
            // A NULL position reads as 0 and so sorts before the positions from 1 upwards that
            // save writes.
            for (const ZV5Relationship* r : orderedByInverse)
                orders[r].insert(object.get(), sqlite3_column_int64(s.get(), columns.value(r->orderColumn)));
            // The plain pointer is stored before the object is moved into objects_, since the move
            // leaves the local owner empty. The object itself stays at its address.
            byKey.insert(key, object.get());
            context.objects_.push_back(std::move(object));
        }
        return result == SQLITE_DONE || fail(ZV5StoreErrorCannotOpen, sqliteMessage(db), error);
    }

    // Finds the object a reference names, or warns and gives null. The column text serves both as
    // part of the warning key and in the message.
    ZV5ManagedObject* target(const ZV5Relationship* r, qint64 key, const QString& column)
    {
        ZV5ManagedObject* object = objectsByRootAndKey.value(r->target->root).value(key);
        if (!object) {
            context.warnOnce(column + QStringLiteral(" missing"), QStringLiteral("References in %1 to missing rows read as absent.").arg(column));
            return nullptr;
        }
        // Sibling entities share a key range, so a key can exist and still belong to an object of
        // the wrong kind.
        if (!object->entity()->isKindOf(r->target)) {
            context.warnOnce(column + QStringLiteral(" entity"), QStringLiteral("References in %1 to rows of another entity read as absent.").arg(column));
            return nullptr;
        }
        return object;
    }

    // Fills the to-one links and their inverse sides, then sorts the ordered lists. It needs all
    // tables loaded; run earlier, it would treat targets not yet read as missing.
    void resolveToOnes()
    {
        for (const PendingLink& link : pendingLinks) {
            ZV5ManagedObject* object = target(link.relationship, link.key, link.object->entity()->table + QLatin1Char('.') + link.relationship->column);
            if (!object)
                continue;
            link.object->setObjectAt(link.relationship->index, object);
            const ZV5Relationship* inverse = link.relationship->inverse;
            if (!inverse)
                continue;
            // A to-many inverse gathers its members here, one for each row that points at the
            // object. For a one-to-one pair the inverse is set just when it is still empty, so a
            // link made earlier is not replaced from this side.
            if (inverse->isToMany())
                object->appendObjectAt(inverse->index, link.object);
            else if (!object->objectAt(inverse->index))
                object->setObjectAt(inverse->index, link.object);
        }
        // Sorting has to wait until every member has been appended above.
        for (auto it = orders.begin(); it != orders.end(); ++it) {
            const ZV5Relationship* r = it.key();
            const QHash<const ZV5ManagedObject*, qint64>& order = it.value();
            for (const auto& object : context.objects_) {
                // The kind is tested first because the slot index has its meaning only for
                // entities that have this relationship. Lists of fewer than two members need no
                // sorting.
                if (!object->entity()->isKindOf(r->inverse->target) || object->objectsAt(r->index).size() < 2)
                    continue;
                QList<ZV5ManagedObject*> members = object->objectsAt(r->index);
                // The sort is stable, so members with equal positions stay in key order: keys 5, 6
                // and 7 at positions 2, 1 and 1 end up as 6, 7, 5.
                std::stable_sort(members.begin(), members.end(), [&](ZV5ManagedObject* a, ZV5ManagedObject* b) {
                    return order.value(a) < order.value(b);
                });
                // The slot interface offers appending but no replacement, so the sorted members
                // are written over the old ones in place.
                for (int i = 0; i < members.size(); ++i)
                    const_cast<QList<ZV5ManagedObject*>&>(object->objectsAt(r->index))[i] = members[i];
            }
        }
    }

    // Reads the many-to-many relationships, which have tables of their own. Each row is checked at
    // both ends before it becomes a link, and only the slot of the relationship being read is
    // filled.
    bool readJoins(QBError* error)
    {
        for (const ZV5Relationship* r : model.joinRelationships()) {
            const QString type = schemaTypes.value(r->joinTable);
            if (type.isEmpty())
                continue;
            if (type != QLatin1String("table"))
                return fail(ZV5StoreErrorNotAStore, QStringLiteral("%1 is not a table").arg(r->joinTable), error);
            Statement s(db, QStringLiteral("SELECT * FROM %1").arg(r->joinTable));
            if (!s)
                return fail(ZV5StoreErrorNotAStore, sqliteMessage(db), error);
            const QHash<QString, int> columns = columnsOfResult(s.get());
            // Without both key columns the table is passed over and its relationship stays empty.
            if (!columns.contains(r->joinOwnerColumn) || !columns.contains(r->joinTargetColumn))
                continue;
            // An unordered relationship, or one whose order column is absent, gives every row the
            // position 0, and the stable sort below then keeps the rows as they were read.
            const int orderColumn = r->isOrdered() ? columns.value(r->orderColumn, -1) : -1;
            struct Row {
                ZV5ManagedObject* owner;
                ZV5ManagedObject* target;
                qint64 order;
            };
            std::vector<Row> rows;
            int result = SQLITE_ROW;
            while ((result = sqlite3_step(s.get())) == SQLITE_ROW) {
                const qint64 ownerKey = sqlite3_column_int64(s.get(), columns.value(r->joinOwnerColumn));
                ZV5ManagedObject* ownerObject = objectsByRootAndKey.value(r->owner->root).value(ownerKey);
                if (ownerObject && !ownerObject->entity()->isKindOf(r->owner))
                    ownerObject = nullptr;
                // The target is looked up even when the owner is missing, so a row that is bad at
                // both ends produces both warnings.
                ZV5ManagedObject* targetObject = target(r, sqlite3_column_int64(s.get(), columns.value(r->joinTargetColumn)), r->joinTable);
                if (!ownerObject || !targetObject) {
                    if (!ownerObject)
                        context.warnOnce(r->joinTable + QStringLiteral(" owner"), QStringLiteral("Rows of %1 without their owner are skipped.").arg(r->joinTable));
                    continue;
                }
                rows.push_back({ownerObject, targetObject, orderColumn >= 0 ? sqlite3_column_int64(s.get(), orderColumn) : 0});
            }
            if (result != SQLITE_DONE)
                return fail(ZV5StoreErrorCannotOpen, sqliteMessage(db), error);
            // One sort over all owners is enough, because members are then appended in that order.
            // Rows (A, x, 2), (B, y, 1), (A, z, 1) give A the list z, x and B the list y.
            std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
            for (const Row& row : rows)
                if (!row.owner->objectsAt(r->index).contains(row.target))
                    row.owner->appendObjectAt(r->index, row.target);
        }
        return true;
    }

    // Closing accepts a null connection, so this also works when open stopped before creating one.
    ~Reader() { sqlite3_close_v2(db); }
};

ZV5ManagedObjectContext::ZV5ManagedObjectContext() = default;
ZV5ManagedObjectContext::~ZV5ManagedObjectContext() = default;

// The key stands for the cause and the message for its first occurrence; later messages under the
// same key are dropped from both the list and the log.
void ZV5ManagedObjectContext::warnOnce(const QString& key, const QString& message)
{
    if (warned_.contains(key))
        return;
    warned_.insert(key);
    warnings_.append(message);
    qCWarning(lcQBStore).noquote() << message;
}

// Runs the reading steps in their required order. A false result undoes nothing: objects_ may
// already hold the tables read before the failure.
bool ZV5ManagedObjectContext::read(const QString& path, QBError* error)
{
    Reader reader{*this, path};
    if (!reader.open(error) || !reader.readPrimaryKeys(error) || !reader.readMetadata(error))
        return false;
    for (const ZV5Entity* root : ZV5ManagedObjectModel::shared().rootEntities())
        if (!reader.readTable(root, error))
            return false;
    reader.resolveToOnes();
    if (!reader.readJoins(error))
        return false;
    // Normalization comes last because it follows links, for example from an investment to its
    // transaction.
    ZV5FetchNormalization normalization(*this);
    for (const auto& object : objects_)
        normalization.normalize(*object);
    return true;
}

// Scans all objects and includes those of subentities, in the order they were read or inserted.
// The name must be one the model knows.
QList<ZV5ManagedObject*> ZV5ManagedObjectContext::fetch(const QString& entityName) const
{
    QList<ZV5ManagedObject*> result;
    const ZV5Entity* entity = ZV5ManagedObjectModel::shared().entity(entityName);
    Q_ASSERT(entity);
    for (const auto& object : objects_)
        if (object->entity()->isKindOf(entity))
            result.append(object.get());
    return result;
}

ZV5ManagedObject* ZV5ManagedObjectContext::insert(const QString& entityName)
{
    const ZV5Entity* entity = ZV5ManagedObjectModel::shared().entity(entityName);
    Q_ASSERT(entity && !entity->isAbstract);
    // Inserted objects take keys that count downwards. These do not reach a file, since save
    // numbers all objects anew. The returned pointer stays valid while the context holds the
    // object.
    objects_.push_back(std::make_unique<ZV5ManagedObject>(entity, nextInsertedKey_--));
    return objects_.back().get();
}

namespace {

// The archives of constants and durations, each made once per save: every
// transaction carries one of a few statuses, and each archive is a whole
// property list. Other values are archived row by row.
class ArchiveCache {
public:
    QByteArray archive(const QVariant& value, QBError* error)
    {
        const std::optional<Key> key = keyOf(value);
        // A value without a key, neither a constant nor a duration, is archived anew on each call.
        if (!key)
            return ZV5ValueTransformer::transformedValue(value, error);
        const auto found = archives_.constFind(*key);
        if (found != archives_.constEnd())
            return *found;
        QBError archiveError;
        const QByteArray bytes = ZV5ValueTransformer::transformedValue(value, &archiveError);
        // A failed archive is not cached. The caller's error is written only on failure, so a
        // later success on this path does not wipe out an error noted for an earlier row.
        if (!archiveError.isNull()) {
            if (error)
                *error = archiveError;
            return bytes;
        }
        archives_.insert(*key, bytes);
        return bytes;
    }

private:
    // A constant's class, name and value, or a duration's unit and count.
    struct Key {
        // Keeps durations and constants apart even if their other fields should match.
        bool isDuration = false;
        QString className;
        QString name;
        qint64 value = 0;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.isDuration, key.className, key.name, key.value);
        }
    };

    static std::optional<Key> keyOf(const QVariant& value)
    {
        // The exact type is tested before the cast, since the variant's data is read in place
        // without a copy.
        if (value.typeId() == qMetaTypeId<ZV5Constant>()) {
            const ZV5Constant* constant = static_cast<const ZV5Constant*>(value.constData());
            return Key{false, constant->className, constant->name, constant->value};
        }
        if (value.typeId() == qMetaTypeId<QBDuration>()) {
            const QBDuration* duration = static_cast<const QBDuration*>(value.constData());
            // The unit's number goes into the name field as text: 3 of unit 2 becomes the name "2"
            // with the value 3.
            return Key{true, QString(), QString::number(duration->unit()), duration->numberOfUnits()};
        }
        return std::nullopt;
    }

    QHash<Key, QByteArray> archives_;
};

// Binds without a copy: the bytes stay in `kept` until the statement's next reset.
void bindBytes(sqlite3_stmt* s, int index, QByteArray bytes, bool isText, QByteArrayList& kept)
{
    // When the list grows, only the QByteArray handles move and not their buffers, so pointers
    // bound for earlier columns of the row stay valid.
    kept.append(std::move(bytes));
    const QByteArray& data = kept.constLast();
    if (isText)
        sqlite3_bind_text(s, index, data.constData(), int(data.size()), SQLITE_STATIC);
    else
        sqlite3_bind_blob(s, index, data.constData(), int(data.size()), SQLITE_STATIC);
}

// Writes one value in the form readValue accepts for the same attribute type. Of all the types, an
// archived one alone can report an error here.
void bindValue(sqlite3_stmt* s, int index, const ZV5Attribute& a, const QVariant& value, ArchiveCache& archives,
               QByteArrayList& kept, QBError* error)
{
    if (value.isNull()) {
        sqlite3_bind_null(s, index);
        return;
    }
    switch (a.type) {
    case ZV5AttributeType::Text:
        bindBytes(s, index, value.toString().toUtf8(), true, kept);
        return;
    case ZV5AttributeType::Decimal: {
        // The exact text, never a double of ours: SQLite makes the column's number of it
        // (correctly rounded to 15 significant digits, as the format's stores hold them).
        bindBytes(s, index, QBDecimal::decimalNumber(value).toString().toUtf8(), true, kept);
        return;
    }
    case ZV5AttributeType::Date:
        // The inverse of the reading side: 978307200500 milliseconds become 0.5 seconds after the
        // start of 2001.
        sqlite3_bind_double(s, index, double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0 - ReferenceDateOffset);
        return;
    case ZV5AttributeType::Number:
        if (value.typeId() == QMetaType::Double)
            sqlite3_bind_double(s, index, value.toDouble());
        else
            sqlite3_bind_int64(s, index, value.toLongLong());
        return;
    case ZV5AttributeType::Boolean:
    case ZV5AttributeType::Int16:
    case ZV5AttributeType::Int64:
        sqlite3_bind_int64(s, index, value.toLongLong());
        return;
    case ZV5AttributeType::Bytes:
    case ZV5AttributeType::Archived:
        // The bytes are bound even when archiving failed; the error is kept and stops save before
        // its commit.
        bindBytes(s, index, a.type == ZV5AttributeType::Bytes ? value.toByteArray() : archives.archive(value, error), false, kept);
        return;
    }
}

// An empty result means that the resource could not be read, and save reports it as a missing
// layout.
QString storeStatements()
{
    QFile file(QStringLiteral(":/app/schema/ZV5Store.sql"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

bool ZV5ManagedObjectContext::save(const QString& path, QBError* error) const
{
    return save(path, ZV5ManagedObjectModel::CurrentVersion, error);
}

// Writes every object of the context to a new file in the layout of the named version. Rows go in
// under the current layout first and are converted afterwards, so there is one insertion path for
// all versions.
bool ZV5ManagedObjectContext::save(const QString& path, const QString& versionName, QBError* error) const
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = QBError(ZV5StoreErrorDomain, ZV5StoreErrorWrite,
                             QStringLiteral("The store \"%1\" cannot be written: %2").arg(QFileInfo(path).fileName(), reason));
        return false;
    };
    // An existing file is refused, not replaced. This check and the next two come before the file
    // is created, so their failures leave nothing on disk.
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("the file exists"));
    const std::optional<ZV5ModelVersion> version = ZV5ManagedObjectModel::version(versionName);
    if (!version)
        return fail(QStringLiteral("the model version %1 is unknown").arg(versionName));
    const QString statements = storeStatements();
    if (statements.isEmpty())
        return fail(QStringLiteral("the store layout is missing"));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // The handle can exist even after a failed open, and the closer below does not own it yet.
        sqlite3_close_v2(db);
        return fail(QStringLiteral("it cannot be created"));
    }
    // Declared ahead of the statements, so they are finalized before the connection closes.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close_v2);
    auto exec = [&](const QString& sql) { return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK; };
    // A limit of zero or less means none. With a limit, writing beyond it fails like any other
    // SQLite error.
    if (maximumPageCount_ > 0 && !exec(QStringLiteral("PRAGMA max_page_count = %1").arg(maximumPageCount_)))
        return fail(sqliteMessage(db));
    // All that follows belongs to this transaction. An early return closes the connection without
    // a commit, and SQLite then discards the rows.
    if (!exec(QStringLiteral("BEGIN")) || !exec(statements))
        return fail(sqliteMessage(db));

    const ZV5ManagedObjectModel& model = ZV5ManagedObjectModel::shared();
    QHash<const ZV5ManagedObject*, qint64> keys;
    QHash<const ZV5Entity*, qint64> maxKeys;
    // Each root entity numbers its objects from 1, subentities included: two objects of different
    // kinds under one root get 1 and 2, and the first object of another root gets 1 again. Every
    // key must be set before any row is written, as a row can refer to a later object.
    for (const auto& object : objects_)
        keys.insert(object.get(), ++maxKeys[object->entity()->root]);
    {
        Statement s(db, QStringLiteral("INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (?, ?, ?, ?)"));
        for (const ZV5Entity* entity : model.entities()) {
            const QByteArray name = entity->name.toUtf8();
            sqlite3_bind_int64(s.get(), 1, entity->number);
            sqlite3_bind_text(s.get(), 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            // An entity without a parent gets 0 here. The highest key is written on the root's
            // row, and subentities get 0 there.
            sqlite3_bind_int64(s.get(), 3, entity->parent ? entity->parent->number : 0);
            sqlite3_bind_int64(s.get(), 4, entity->root == entity ? maxKeys.value(entity) : 0);
            if (sqlite3_step(s.get()) != SQLITE_DONE)
                return fail(sqliteMessage(db));
            sqlite3_reset(s.get());
        }
    }
    // Where each object stands in the ordered to-manys kept through its to-one.
    QHash<QPair<const ZV5Relationship*, const ZV5ManagedObject*>, qint64> positions;
    // Positions start at 1. The relationship is part of the lookup key because one object can be a
    // member of several ordered lists.
    for (const auto& object : objects_)
        for (const ZV5Relationship* r : object->entity()->relationships)
            if (r->storedByInverse() && r->isOrdered())
                for (qsizetype i = 0; i < object->objectsAt(r->index).size(); ++i)
                    positions.insert({r, object->objectsAt(r->index)[i]}, i + 1);
    // Collects archiving errors from all rows; it is checked once, after the last of them.
    QBError encodeError;
    ArchiveCache archives;
    // One prepared statement per entity, reused for all its rows.
    struct EntityInsert {
        std::unique_ptr<Statement> statement;
        // Both lists keep the order of the columns in the prepared statement, which the binding
        // loops below rely on.
        QList<const ZV5Relationship*> toOnes;
        QList<const ZV5Relationship*> orderedMemberships;
        QByteArrayList kept; // the texts and data bound to its current row
    };
    // References into this map stay valid when it grows, which insertFor depends on when it
    // returns one.
    std::unordered_map<const ZV5Entity*, EntityInsert> inserts;
    auto insertFor = [&](const ZV5Entity* entity) -> EntityInsert& {
        auto found = inserts.find(entity);
        if (found != inserts.end())
            return found->second;
        EntityInsert insert;
        // The column order here is a contract with the binding code: key, entity, Z_OPT,
        // attributes, to-ones, order columns. A change on one side needs the same change on the
        // other.
        QStringList columns{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        for (const ZV5Attribute* a : entity->attributes)
            columns << a->column;
        for (const ZV5Relationship* r : entity->relationships)
            if (!r->isToMany()) {
                columns << r->column;
                insert.toOnes << r;
            }
        // An object's row also carries its position in lists owned by other objects, so the
        // relationships of all entities are searched for those that can hold this one.
        for (const ZV5Entity* e : model.entities())
            for (const ZV5Relationship& r : e->ownRelationships)
                if (r.storedByInverse() && r.isOrdered() && entity->isKindOf(r.target)) {
                    columns << r.orderColumn;
                    insert.orderedMemberships << &r;
                }
        QStringList placeholders;
        for (qsizetype i = 0; i < columns.size(); ++i)
            placeholders << QStringLiteral("?");
        insert.statement = std::make_unique<Statement>(
            db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(entity->table, columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))));
        return inserts.emplace(entity, std::move(insert)).first->second;
    };
    for (const auto& object : objects_) {
        const ZV5Entity* entity = object->entity();
        EntityInsert& insert = insertFor(entity);
        sqlite3_stmt* s = insert.statement->get();
        if (!s)
            return fail(sqliteMessage(db));
        // Every parameter is bound below, so none keeps the previous row's value.
        sqlite3_reset(s);
        // The bytes are released only after the reset, and every parameter is bound again before
        // the next step, so SQLite does not read the released ones.
        insert.kept.clear();
        int index = 1;
        sqlite3_bind_int64(s, index++, keys.value(object.get()));
        sqlite3_bind_int64(s, index++, entity->number);
        sqlite3_bind_int64(s, index++, 1);
        for (const ZV5Attribute* a : entity->attributes)
            bindValue(s, index++, *a, inVersion(*object, *a, *version), archives, insert.kept, &encodeError);
        // A target must belong to this context, since keys covers no other objects.
        for (const ZV5Relationship* r : insert.toOnes) {
            if (const ZV5ManagedObject* target = object->objectAt(r->index))
                sqlite3_bind_int64(s, index, keys.value(target));
            else
                sqlite3_bind_null(s, index);
            ++index;
        }
        for (const ZV5Relationship* r : insert.orderedMemberships) {
            const auto position = positions.find({r, object.get()});
            // An object that is in no such list gets NULL as its position.
            if (position != positions.end())
                sqlite3_bind_int64(s, index, *position);
            else
                sqlite3_bind_null(s, index);
            ++index;
        }
        if (sqlite3_step(s) != SQLITE_DONE)
            return fail(sqliteMessage(db));
    }
    // Returning here leaves the transaction without its commit, so rows with a failed archive are
    // not kept.
    if (!encodeError.isNull())
        return fail(encodeError.message());
    for (const ZV5Relationship* r : model.joinRelationships()) {
        const QString sql = r->isOrdered()
            ? QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(r->joinTable, r->joinOwnerColumn, r->joinTargetColumn, r->orderColumn)
            : QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(r->joinTable, r->joinOwnerColumn, r->joinTargetColumn);
        Statement s(db, sql);
        // Whether an entity has this relationship, asked once per entity rather than per object.
        std::unordered_map<const ZV5Entity*, bool> owners;
        for (const auto& object : objects_) {
            const ZV5Entity* entity = object->entity();
            auto owner = owners.find(entity);
            // Comparing the pointer, not just the name, rules out another entity's relationship of
            // the same name, whose slot index could differ.
            if (owner == owners.end())
                owner = owners.emplace(entity, entity->relationship(r->name) == r).first;
            if (!owner->second)
                continue;
            const QList<ZV5ManagedObject*>& members = object->objectsAt(r->index);
            for (qsizetype i = 0; i < members.size(); ++i) {
                sqlite3_bind_int64(s.get(), 1, keys.value(object.get()));
                sqlite3_bind_int64(s.get(), 2, keys.value(members[i]));
                if (r->isOrdered())
                    sqlite3_bind_int64(s.get(), 3, i + 1);
                if (sqlite3_step(s.get()) != SQLITE_DONE)
                    return fail(sqliteMessage(db));
                sqlite3_reset(s.get());
            }
        }
    }
    // This has to follow the inserts, which name the columns of the current layout, including
    // those the version lacks.
    if (!layOutInVersion(db, *version))
        return fail(sqliteMessage(db));
    // Works on a copy, so entries read from a store carry over to the new file while the context's
    // own dictionary stays unchanged.
    QVariantMap metadata = metadata_;
    // Every save makes a new identifier, and the same text goes into the property list and the
    // Z_UUID column.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    metadata.insert(QStringLiteral("NSStoreType"), QStringLiteral("SQLite"));
    metadata.insert(QStringLiteral("NSStoreUUID"), uuid);
    // These two entries describe the version that was asked for, in line with the layout just
    // produced.
    metadata.insert(ZV5ModelVersion::IdentifiersKey, QVariantList{version->version});
    metadata.insert(ZV5ModelVersion::HashesKey, version->versionHashes());
    const QByteArray plist = ZV5PropertyList::binaryData(metadata);
    Statement s(db, QStringLiteral("INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, ?)"));
    const QByteArray uuidText = uuid.toUtf8();
    sqlite3_bind_text(s.get(), 1, uuidText.constData(), int(uuidText.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(s.get(), 2, plist.constData(), int(plist.size()), SQLITE_TRANSIENT);
    // The commit is the last step, so the file gets its contents as a whole or not at all.
    if (sqlite3_step(s.get()) != SQLITE_DONE || !exec(QStringLiteral("COMMIT")))
        return fail(sqliteMessage(db));
    return true;
}
