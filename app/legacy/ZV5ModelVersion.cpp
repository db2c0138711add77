/*
 * Looks up, fingerprints and trims a store layout kept as lists of tables and columns.
 * versionHashes() depends on the order and types of the columns, columnNames() on names alone, and
 * derived() copies a layout with parts left out.
 */
#include "legacy/ZV5ModelVersion.h"

#include <QCryptographicHash>
#include <QMap>

const ZV5ModelVersion::Table* ZV5ModelVersion::table(const QString& name) const
{
    for (const Table& t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

QVariantMap ZV5ModelVersion::versionHashes() const
{
    QVariantMap hashes;
    for (const Table& t : tables) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(t.name.toUtf8());
        for (const Column& c : t.columns) {
            // The separators keep name and type apart in the digest: a column AB of type C must
            // not hash like a column A of type BC.
            hash.addData(QByteArrayView("\n"));
            hash.addData(c.name.toUtf8());
            hash.addData(QByteArrayView(" "));
            hash.addData(c.type.toUtf8());
        }
        hashes.insert(t.name, hash.result());
    }
    return hashes;
}

QMap<QString, QStringList> ZV5ModelVersion::columnNames() const
{
    QMap<QString, QStringList> names;
    for (const Table& t : tables) {
        QStringList columns;
        for (const Column& c : t.columns)
            columns << c.name;
        // Sorted, so that two layouts differing just in column order compare equal.
        columns.sort();
        names.insert(t.name, columns);
    }
    return names;
}

ZV5ModelVersion ZV5ModelVersion::derived(const QString& name, const QStringList& droppedColumns,
                                         const QStringList& droppedTables, const QStringList& downgrade) const
{
    ZV5ModelVersion older;
    older.version = name;
    // The statements inherited from this version stay in front, so a version derived in several
    // steps carries them all in order.
    older.downgradeStatements = downgradeStatements + downgrade;
    older.olderConstantNames = olderConstantNames;
    older.olderValue = olderValue;
    for (const Table& t : tables) {
        if (droppedTables.contains(t.name))
            continue;
        Table kept{t.name, {}};
        // The table's name is part of the match: dropping T1.X leaves T2.X in place, and a name
        // that matches nothing is ignored.
        for (const Column& c : t.columns)
            if (!droppedColumns.contains(t.name + QLatin1Char('.') + c.name))
                kept.columns << c;
        older.tables << kept;
    }
    return older;
}
