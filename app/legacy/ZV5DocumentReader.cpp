/*
 * Opens a v5 store, holds its object context until a successful import, then keeps just the print
 * infos and synchronization handlers the importer returned.
 */
#include "legacy/ZV5DocumentReader.h"

bool ZV5DocumentReader::open(const QUrl& url, const QString& password, QBError* error)
{
    context_ = ZV5DocumentImporter::managedObjectContextAtURL(url, error);
    if (!context_)
        return false;
    // Just a null string counts as no password; an empty, non-null one is still checked as a
    // password.
    locked_ = !ZV5DocumentImporter::checkPassword(password.isNull() ? std::nullopt : std::optional<QString>(password), *context_);
    return true;
}

bool ZV5DocumentReader::importInto(ZVDatabaseManager& manager, QBError* error)
{
    if (!context_ || locked_) {
        if (error)
            *error = QBError(ZV5StoreErrorDomain, ZV5StoreErrorCannotOpen, QStringLiteral("The store is not open."));
        return false;
    }
    ZV5DocumentImporter importer(&manager);
    if (!importer.importManagedObjectContext(*context_, error))
        return false;
    printInfos_ = importer.printInfos();
    activeHandlers_ = importer.activeSynchronizationHandlers();
    // The context goes only after success, so a second importInto fails as not open.
    context_.reset();
    return true;
}
