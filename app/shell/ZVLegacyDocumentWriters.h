#pragma once

#include "shell/ZVLegacyDocumentFormats.h"

// The program's writer of the legacy formats, registered with the document's
// export in an older format at start-up: v4 archives in the "4.0" or "3.0" layout.
class ZVLegacyDocumentWriters : public ZVLegacyDocumentWriter {
public:
    static void registerWriters();

    std::optional<QByteArray> archiveData(ZVDatabaseManager& manager, const QString& version, QBError* error) override;
    bool exportPackage(ZVDatabaseManager& manager, const QUrl& url, QBError* error) override;
};
