/*
 * Writes a document as an older archive: the exporter builds a ZV4Manager tree from the database
 * manager, and that root then turns itself into bytes.
 */
#include "shell/ZVLegacyDocumentWriters.h"

#include "legacy/ZV4DocumentExporter.h"
#include "legacy/ZV4Manager.h"
#include "library/ZVDatabaseManager.h"

#include "document/QBDocument.h"
#include "platform/QBLocalizedString.h"

void ZVLegacyDocumentWriters::registerWriters()
{
    ZVLegacyDocumentFormats::setWriterFactory([] { return std::make_unique<ZVLegacyDocumentWriters>(); });
}

std::optional<QByteArray> ZVLegacyDocumentWriters::archiveData(ZVDatabaseManager& manager, const QString& version,
                                                               QBError* error)
{
    ZV4DocumentExporter exporter(&manager);
    ZV4Manager* root = exporter.exportDocument();
    // An empty version leaves the root with the one the exporter gave it.
    if (!version.isEmpty())
        root->setVersion(version);
    QBError failure;
    const QByteArray data = root->data(&failure);
    // Empty data is the sign of failure; the error is passed on just when the caller gave a place
    // for it.
    if (data.isEmpty()) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return data;
}

bool ZVLegacyDocumentWriters::exportPackage(ZVDatabaseManager&, const QUrl&, QBError* error)
{
    QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorWriteFailed,
                 QBLocalizedString(QStringLiteral("LegacyPackageExportNotAvailable")));
    return false;
}
