#pragma once

#include "store/QBDatabaseManager.h"

// The manager a preview opens a document with: read-only, it loads nothing
// beyond the metadata row, so the open costs the same for any document size.
// It answers the application's schema version, so a newer document is refused.
class ZVPreviewDatabaseManager : public QBDatabaseManager {
public:
    // The schema version of the application's documents.
    static inline const QString ApplicationSchemaVersion = QStringLiteral("1.0.5");

    QString version() const override { return ApplicationSchemaVersion; }
    bool loadData(QBError*) override { return true; }
};
