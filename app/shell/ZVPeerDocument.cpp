/*
 * Answers a peer's questions about an open document and passes the peer's requests on to it.
 * document_ becomes null when the document is destroyed, so the calls test it first: the ID, file
 * and name queries then give empty or false, and the requests call their completion at once with
 * the closed error. changeCount also keeps state between calls, to tell one database manager from
 * the next.
 */
#include "shell/ZVPeerDocument.h"

#include "platform/QBLocalizedString.h"
#include "shell/ZVDocument.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "sync/QBDatabaseManagerSynchronization.h"

#include <QFileInfo>
#include <QImage>

namespace {
// Room for the changes of one manager below each generation.
constexpr int GenerationShift = 40;
} // namespace

ZVPeerDocument::ZVPeerDocument(ZVDocument* document) : document_(document) {}

QString ZVPeerDocument::documentClosedError()
{
    return QBLocalizedString(QStringLiteral("PeerDocumentClosed"));
}

QString ZVPeerDocument::rootObjectID() const
{
    QBDatabaseManager* manager = document_ ? document_->databaseManager() : nullptr;
    QBDatabaseObject* root = manager ? manager->rootObject() : nullptr;
    return root ? root->ID() : QString();
}

bool ZVPeerDocument::hasFile() const
{
    return document_ && document_->fileURL().isLocalFile();
}

QString ZVPeerDocument::name() const
{
    // Only the last suffix goes: Home.old.db gives Home.old.
    return hasFile() ? QFileInfo(document_->fileURL().toLocalFile()).completeBaseName() : QString();
}

quint64 ZVPeerDocument::changeCount() const
{
    const std::shared_ptr<QBDatabaseManager> manager = document_ ? document_->databaseManagerReference() : nullptr;
    // The weak pointer doesn't keep a replaced manager alive and, unlike a raw address, can't
    // mistake a new manager for it.
    if (manager != countedManager_.lock()) {
        ++managerGenerations_;
        countedManager_ = manager;
    }
    // The first manager seen makes the generation 1, so 5 changes give 2^40 + 5; the next manager
    // starts from 2^41. The ranges stay apart as long as a manager counts fewer than 2^40 changes.
    return (managerGenerations_ << GenerationShift) + (manager ? manager->contentChangeCount() : 0);
}

void ZVPeerDocument::saveAndZip(std::function<void(const QString&, const QString&)> completion)
{
    if (!document_) {
        completion({}, documentClosedError());
        return;
    }
    document_->saveAndZipDocument([completion = std::move(completion)](const QString& path, const QString&,
                                                                         const QString& error) {
        completion(path, error);
    });
}

void ZVPeerDocument::unzipAndRestore(const QString& archivePath, std::function<void(const QString&)> completion)
{
    if (!document_) {
        completion(documentClosedError());
        return;
    }
    document_->unzipAndRestoreDocumentFromArchive(archivePath, std::move(completion));
}

void ZVPeerDocument::synchronizeWithArchive(const QString& archivePath, std::function<void(bool, const QString&)> completion)
{
    QBDatabaseManagerSynchronization* synchronization = document_ ? document_->synchronization() : nullptr;
    // An open document that has no synchronization object is reported with the same closed error.
    if (!synchronization) {
        completion(false, documentClosedError());
        return;
    }
    synchronization->synchronizeWithDatabaseAtURL(QUrl::fromLocalFile(archivePath), false, QImage(), {},
                                                  std::move(completion));
}
