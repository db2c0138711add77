#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct sqlite3;

// The schema that the program's create statements make, compared with the
// schema of a document being opened. Documents come from outside: a view in
// place of a table, a trigger of the document's own or a missing column must
// not decide what a load reads or what a save writes.
class QBDatabaseSchema {
public:
    struct Column {
        QString name;
        QString type;
        bool primaryKey = false;
    };
    struct Table {
        QString name;
        QList<Column> columns;
    };
    // A secondary index our statements make, its text as SQLite keeps it. An index that
    // leaves out the rows without a value (a partial index) was made over every row in
    // documents made before it left them out: wholeSql is that earlier text, our own
    // statement without its WHERE clause (empty for an index over every row).
    struct Index {
        QString name;
        QString sql;
        QString wholeSql;
    };

    // The schema made by running the statements files on an empty database,
    // built once per list of files; nullptr with the problem when a file
    // cannot be read or run.
    static std::shared_ptr<const QBDatabaseSchema> fromStatementsFiles(const QStringList& paths, QString* problem);

    // Each check answers an empty text when the document passes, otherwise
    // what is wrong with it.
    // Every name the program reads as a table is a plain table (or absent).
    QString checkTableTypes(sqlite3* database) const;
    // The document holds no trigger and no view other than ours, word for word.
    QString checkTriggersAndViews(sqlite3* database) const;
    // Every table of ours exists with each of our columns; tables filled by
    // position have exactly our columns in our order, and stored tables keep
    // "sqlID" as their row id.
    QString checkColumns(sqlite3* database) const;

    // Gives rows whose row id is 0 or below (which mean "no row yet" in
    // memory) fresh positive ones, so that a save updates them instead of
    // inserting them again. False with SQLite's message on failure.
    bool renumberRowsWithoutRowID(sqlite3* database, QString* problem) const;

    const QList<Table>& tables() const { return tables_; }
    // The indexes of the table that hold no constraint (not UNIQUE): dropped
    // and made again from the same text, they answer every statement alike.
    QList<Index> plainIndexesOf(const QString& table) const { return plainIndexes_.value(table.toLower()); }
    // The text of ours (the index's sql or its wholeSql) that the document holds that index
    // of the table in, word for word; empty when it holds neither.
    static QString heldIndexText(sqlite3* database, const QString& table, const Index& index);
    // The table's rows; none when they cannot be counted.
    static std::optional<qint64> rowCount(sqlite3* database, const QString& table);
    // The first value of a statement of ours that answers one integer (a PRAGMA, a count);
    // none when it cannot run.
    static std::optional<qint64> integerOf(sqlite3* database, const char* sql);
    // The columns the document's own indexes of the table name (an expression's are not).
    static QStringList indexedColumns(sqlite3* database, const QString& table);
    // An identifier of our own statements, quoted for SQL.
    static QString quoted(const QString& identifier);

private:
    struct Entry {
        QString type;
        QString name;
        QString sql;
    };
    static QHash<QString, Entry> readEntries(sqlite3* database, QString* problem);
    static QList<Column> readColumns(sqlite3* database, const QString& table, QString* problem);
    static QHash<QString, QList<Index>> readPlainIndexes(sqlite3* database, QString* problem);
    static QString normalized(const QString& sql);

    QList<Table> tables_;
    // Triggers and views, by lower-case name.
    QHash<QString, Entry> others_;
    // By their table's lower-case name.
    QHash<QString, QList<Index>> plainIndexes_;
};
