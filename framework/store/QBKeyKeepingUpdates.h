#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

struct sqlite3;
class QBStoredClass;

// A save's UPDATE of a stored row sets every column, and SQLite then deletes and
// inserts the row's entry in each index of the table, whether its key changed or
// not. Most updated rows keep their keys (a transaction matched by an import gets
// its status, not another account): for those, the key-keeping form of the update
// sets the other columns only, on the condition that each key column already holds
// exactly the value bound for it (same type, same bytes). The row it writes is then
// the one the full update writes. A row it leaves (a key that changed) takes the
// full update. Both statements name the same parameters, so one binder serves both.
//
// Made for one save on the connection it writes through: the key columns are those
// the document's own indexes hold (an expression's columns stay in the SET list: SQLite
// keeps such an index up whenever one of them is set).
class QBKeyKeepingUpdates {
public:
    explicit QBKeyKeepingUpdates(sqlite3* database);

    // The key-keeping update of the class's rows, or an empty text when its table
    // has no index over its columns (the full update then costs no index work).
    const QString& textFor(const QBStoredClass& cls);

    // What textFor answers, from the class's table, its columns in the full
    // update's order and the table's key columns.
    static QString keyKeepingText(const QString& table, const QStringList& columns, const QStringList& keyColumns);

private:
    sqlite3* database_;
    QHash<const QBStoredClass*, QString> texts_;
};
