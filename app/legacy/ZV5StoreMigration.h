#pragma once

#include "legacy/ZV5ModelVersion.h"

#include "platform/QBError.h"

#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;

// Brings a v5 store, in place, from the model version it is laid out in to the
// current one, one target version at a time, by inferred mapping: tables and
// columns of the same name keep their values, new ones start empty, those the
// target lacks go; Z_PRIMARYKEY gains the current model's missing entities and
// the metadata names the target and carries its hashes. Each step is one SQL
// transaction. Only ever run on a private copy, never on the user's file.
class ZV5StoreMigration {
public:
    static inline const QStringList Targets = {QStringLiteral("1.3.4"), QStringLiteral("2.0")};

    // The registered version the open store is laid out in: the one whose hashes
    // equal the metadata's; without hashes, the one whose tables and columns equal
    // the store's. Empty when none is (the store is then read as it stands).
    static QString sourceVersion(sqlite3* db, const QVariantMap& metadata);

    struct Result {
        QString sourceVersion;
        QStringList steps; // the targets migrated to, in order
    };
    // Migrates the store file at path. On a failing step: false, the line
    // "Error while migrating store from %1 to %2 : %3" logged and *error set.
    static bool migrate(const QString& path, Result* result, QBError* error = nullptr);

    // Tests make a step fail: answered with a reason, the step from → to fails.
    using StepFailure = std::function<QString(const QString& from, const QString& to)>;
    static void setStepFailureForTesting(StepFailure failure);

private:
    static bool migrateStep(sqlite3* db, const ZV5ModelVersion& from, const ZV5ModelVersion& to, QString* reason);
};
