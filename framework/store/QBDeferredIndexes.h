#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "store/QBDatabaseSchema.h"

class QBError;
class QBSQLiteDatabase;

// The plain indexes of the tables that a save fills mostly anew, dropped before its
// rows go in and made again once they are all there: SQLite then sorts each index's
// keys once and writes its pages in order, where every inserted row would have
// searched and grown each of its table's indexes (most of a large save's B-tree
// work). Both steps run inside the save's transaction, so a failed save leaves the
// indexes as they were. Only an index that the document holds word for word as our
// statements make it (or, for one that leaves out rows without a value, as documents
// made before held it over every row) is taken: the text run again is our own, never
// the file's, and the file's schema ends with the same names and texts.
class QBDeferredIndexes {
public:
    // Below this many new rows, a save's index upkeep costs less than a rebuild.
    static constexpr qint64 MinimumInsertedRows = 1000;

    QBDeferredIndexes(QBSQLiteDatabase& database, std::shared_ptr<const QBDatabaseSchema> schema);

    // Drops the table's plain indexes when the save inserts at least
    // MinimumInsertedRows into it and at least as many rows as it holds. An index
    // that cannot be dropped (a statement reading it on the connection) stays and
    // is kept up row by row.
    void deferFor(const QString& table, qint64 insertedRows);

    // Makes each dropped index again; false with SQLite's message, and then the
    // save must roll back.
    bool rebuild(QBError* error);

private:
    QBSQLiteDatabase& database_;
    std::shared_ptr<const QBDatabaseSchema> schema_;
    QList<QBDatabaseSchema::Index> dropped_;
};
