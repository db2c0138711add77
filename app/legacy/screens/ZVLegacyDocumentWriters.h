#pragma once

#include "library/screens/ZVLegacyDocumentFormats.h"

// The program's writer of the legacy formats, registered with the document's
// export in an older format at start-up: v4 archives in the "4.0" or "3.0" layout
// and v5 packages.
class ZVLegacyDocumentWriters : public ZVLegacyDocumentWriter {
public:
    static void registerWriters();

    // A v5 package of the document. The package is built from the document on
    // the main thread, then saved on a worker behind a progress window; a
    // protected document needs its password (checked by the exporter).
    static bool exportPackage(ZVDatabaseManager& manager, const QString& password, const QUrl& url, QBError* error);

    std::optional<QByteArray> archiveData(ZVDatabaseManager& manager, const QString& version, QBError* error) override;
    bool exportPackage(ZVDatabaseManager& manager, const QUrl& url, QBError* error) override;
};
