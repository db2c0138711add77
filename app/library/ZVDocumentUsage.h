#pragma once

#include <QStringList>
#include <QVariantMap>

class ZVDatabaseManager;

// The usage counts of an opened document, reported once per writable open:
// rows per class and per type of the main tables, row counts of the others,
// the aggregation providers and synchronization handlers in use, and a few
// settings. Counts only: no name, amount or other content of the document.
class ZVDocumentUsage {
public:
    // Tables counted per "class" value; the first two also per "type".
    static const QStringList& classCountedTables();
    static const QStringList& typeCountedTables();
    static const QStringList& rowCountedTables();
    // The integer settings reported by name.
    static const QStringList& reportedDefaults();

    // Every statement runs on table names from the lists above; a table the
    // file lacks, or that cannot be counted, adds no entry.
    static QVariantMap properties(ZVDatabaseManager& manager);
};
