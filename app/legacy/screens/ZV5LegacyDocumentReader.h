#pragma once

#include "library/screens/ZVLegacyDocumentFormats.h"

#include "legacy/ZV5DocumentReader.h"

// The document's reader of v5 packages: one loading attempt of the package's store.
class ZV5LegacyDocumentReader : public ZVLegacyDocumentReader {
public:
    bool open(const QUrl& url, const QString& password, QBError* error) override;
    bool isLocked() const override { return reader_.isLocked(); }
    bool importInto(ZVDatabaseManager& manager, QBError* error) override;
    QVariantMap printInfos() const override { return reader_.printInfos(); }
    QStringList activeSynchronizationHandlers() const override { return reader_.activeSynchronizationHandlers(); }
    // The package is copied and its store read into memory, nothing else.
    bool decodesOnAnyThread() const override { return true; }

private:
    ZV5DocumentReader reader_;
};
