/*
 * Holds the archive between open and importInto, which converts it once and then releases it.
 */
#include "legacy/screens/ZV4LegacyDocumentReader.h"

#include "legacy/screens/ZVLegacyUndoGuard.h"

#include "legacy/ZV4DocumentImporter.h"
#include "library/ZVDatabaseManager.h"

bool ZV4LegacyDocumentReader::open(const QUrl& url, const QString& password, QBError* error)
{
    root_ = ZV4Manager::managerWithContentsOfFile(url.toLocalFile(), password, error);
    return root_ != nullptr;
}

bool ZV4LegacyDocumentReader::importInto(ZVDatabaseManager& manager, QBError* error)
{
    // Covers a failed open, a wrong password and a second import, since the root is gone after the
    // first.
    if (!root_ || root_->failedDecryption()) {
        QBError::set(error, ZV4ErrorDomain, ZV4ErrorUnreadable, QStringLiteral("The document is not open."));
        return false;
    }
    const ZVLegacyUndoGuard undo(manager);
    ZV4DocumentImporter importer(&manager);
    const bool imported = importer.importManager(*root_, error);
    // Released even when the import failed, so another try needs a new open.
    root_.reset();
    return imported;
}
