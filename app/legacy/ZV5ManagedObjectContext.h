#pragma once

#include "legacy/ZV5ManagedObject.h"

#include "platform/QBError.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <memory>
#include <vector>

inline const QString ZV5StoreErrorDomain = QStringLiteral("ZV5StoreErrorDomain");
enum ZV5StoreErrorCode {
    ZV5StoreErrorCannotOpen = 1,   // missing, not SQLite, damaged
    ZV5StoreErrorNotAStore = 2,    // no Z_PRIMARYKEY / Z_METADATA, Z objects not tables
    ZV5StoreErrorMetadata = 3,     // metadata not a property list
    ZV5StoreErrorMigration = 4,    // a step to a newer model version failed
    ZV5StoreErrorWrite = 5,
};

// The objects of one v5 store in memory. read() takes the whole store in one pass
// per table, following the store's own Z_PRIMARYKEY and columns (a missing column
// reads as absent, an unknown one is ignored; a bad value is absent and logged
// once per column); objects are normalised once, as fetched. Inserted objects are
// not normalised. save() writes a new store file in one SQL transaction.
class ZV5ManagedObjectContext {
public:
    ZV5ManagedObjectContext();
    ~ZV5ManagedObjectContext();
    ZV5ManagedObjectContext(const ZV5ManagedObjectContext&) = delete;
    ZV5ManagedObjectContext& operator=(const ZV5ManagedObjectContext&) = delete;

    // Reads the SQLite store at path (opened read-only, defensive, query-only).
    bool read(const QString& path, QBError* error = nullptr);
    // Writes a new store at path (which must not exist), every row through bound
    // parameters in one transaction, one prepared insert per entity.
    bool save(const QString& path, QBError* error = nullptr) const;
    // The same, laid out in a registered model version: the current layout is
    // written, moved into that version's older forms, then the columns and tables
    // it lacks are dropped; the metadata names the version and carries its hashes.
    bool save(const QString& path, const QString& version, QBError* error = nullptr) const;
    // Writing fails past this many database pages (0: no limit), as on a full disk.
    void setMaximumPageCount(qint64 pages) { maximumPageCount_ = pages; }

    const QVariantMap& metadata() const { return metadata_; }
    void setMetadata(const QVariantMap& metadata) { metadata_ = metadata; }

    // Objects of the entity and its sub-entities, in store order.
    QList<ZV5ManagedObject*> fetch(const QString& entityName) const;
    ZV5ManagedObject* insert(const QString& entityName);

    // Problems met while reading, one per column or kind (also logged).
    const QStringList& warnings() const { return warnings_; }

private:
    struct Reader;
    void warnOnce(const QString& key, const QString& message);

    std::vector<std::unique_ptr<ZV5ManagedObject>> objects_;
    QVariantMap metadata_;
    QStringList warnings_;
    QSet<QString> warned_;
    qint64 nextInsertedKey_ = -1;
    qint64 maximumPageCount_ = 0;
};
