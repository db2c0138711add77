#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class ZV5ManagedObject;

// One version of the v5 model as its stores are laid out: the tables with their
// columns (name and SQL type, in order; the bookkeeping tables Z_PRIMARYKEY and
// Z_METADATA apart) and the version hashes the writer stores in the metadata
// under "NSStoreModelVersionHashes". Every version before the current one is
// this program's own, derived from the current layout.
struct ZV5ModelVersion {
    struct Column {
        QString name;
        QString type;
        bool operator==(const Column&) const = default;
    };
    struct Table {
        QString name;
        QList<Column> columns;
        bool operator==(const Table&) const = default;
    };

    static inline const QString HashesKey = QStringLiteral("NSStoreModelVersionHashes");
    static inline const QString IdentifiersKey = QStringLiteral("NSStoreModelVersionIdentifiers");

    QString version;
    QList<Table> tables;
    // Run by the writer, on a store of the current layout, before the columns this
    // version lacks are dropped: they move values into this version's older forms.
    QStringList downgradeStatements;
    // The constants the writer names as this version did ("Class.Name" to the older name).
    QHash<QString, QString> olderConstantNames;
    // An attribute's value as this version stored it, where the older form hangs on other
    // values of the object and a statement cannot reach it (archived constants); applied
    // before the constants' names. None keeps every value.
    using OlderValue = std::function<QVariant(const ZV5ManagedObject& object, const QString& attribute, const QVariant& value)>;
    OlderValue olderValue;

    const Table* table(const QString& name) const;
    // One SHA-1 per table, of its name and its columns in order.
    QVariantMap versionHashes() const;
    // The tables' and columns' names, for comparing with a store that carries no hashes.
    QMap<QString, QStringList> columnNames() const;

    // This version without the named columns ("TABLE.COLUMN") and tables.
    ZV5ModelVersion derived(const QString& name, const QStringList& droppedColumns, const QStringList& droppedTables,
                            const QStringList& downgrade) const;
};
