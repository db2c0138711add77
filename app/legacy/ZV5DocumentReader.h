#pragma once

#include "legacy/ZV5DocumentImporter.h"

// One loading attempt of a v5 package, in the shape the document's legacy
// loading asks of a reader (open with the password, locked or not, import):
// the program's reader registry wraps it.
class ZV5DocumentReader {
public:
    // False with *error (naming the file) when the store cannot be read. A null
    // password is none: it opens only a document without a stored digest.
    bool open(const QUrl& url, const QString& password, QBError* error = nullptr);
    bool isLocked() const { return locked_; }
    // Imports the opened store; false with *error, leaving the manager to be discarded.
    bool importInto(ZVDatabaseManager& manager, QBError* error = nullptr);

    // After the import: what the document itself restores and tells the user.
    const QVariantMap& printInfos() const { return printInfos_; }
    const QStringList& activeSynchronizationHandlers() const { return activeHandlers_; }

private:
    std::unique_ptr<ZV5ManagedObjectContext> context_;
    bool locked_ = false;
    QVariantMap printInfos_;
    QStringList activeHandlers_;
};
