/*
 * Keeps one archive per document in a Dropbox folder and reports the versions found there.
 * Activation sets path_, starts a folder observer and queues a listing; a listing runs on a
 * one-thread pool, collects versions and hands them to the main thread, while uploads go through
 * handleArchiveURL. An empty path_ means inactive and stops both listing and upload. stateLock_
 * guards path_ and currentRevision_, which are used from several threads, and queued calls check
 * alive_ before they touch the handler.
 */
#include "sync/cloud/QBDropboxDocumentSynchronizationHandler.h"

#include "platform/QBDeferredCalls.h"
#include "store/QBPluginsManager.h"
#include "sync/cloud/QBCloudSynchronizationExtensions.h"
#include "sync/cloud/QBDropboxDocumentVersion.h"
#include "sync/cloud/QBDropboxFolderObserver.h"
#include "sync/cloud/QBDropboxManager.h"
#include "sync/http/QBNetworkLogging.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QThreadPool>

QB_DEFINE_RUNTIME_CLASS(QBDropboxDocumentSynchronizationHandler, QBDocumentSynchronizationHandler,
                        [](QBClassBuilder<QBDropboxDocumentSynchronizationHandler>& c) { c.creatable(); })

namespace {

QString archiveNameOf(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

QBDropboxDocumentSynchronizationHandler::QBDropboxDocumentSynchronizationHandler()
    : client_(&QBDropboxManager::sharedManager())
    , listings_(std::make_unique<QThreadPool>())
{
    // A single thread keeps the queued listings in order, one after the other.
    listings_->setMaxThreadCount(1);
    observeToken();
}

QBDropboxDocumentSynchronizationHandler::~QBDropboxDocumentSynchronizationHandler()
{
    // Expired first, so that waiting listings, late observer calls and results posted to the main
    // thread do nothing. The waits then let work already running finish while the members it uses
    // still exist.
    alive_.reset();
    tokenObservation_ = QBObservation();
    listings_->waitForDone();
    waitForQueue();
    observer_.reset();
}

void QBDropboxDocumentSynchronizationHandler::registerPlugin()
{
    // A static local is initialized once, so repeated calls register the class a single time.
    static const bool registered = [] {
        QBPluginsManager::sharedManager().registerPluginClass(staticClass(), QBDocumentSynchronizationHandler::staticClass());
        return true;
    }();
    (void)registered;
}

QImage QBDropboxDocumentSynchronizationHandler::icon()
{
    return QImage(QStringLiteral(":/framework/images/Dropbox.png"));
}

void QBDropboxDocumentSynchronizationHandler::setClient(QBDropboxManager* client)
{
    client_ = client;
    observeToken();
}

void QBDropboxDocumentSynchronizationHandler::observeToken()
{
    // Assigning replaces the earlier observation, so after setClient only the new client's token
    // counts. canSynchronize() depends on the token, hence the notice on each change, even when
    // the handler stays active.
    tokenObservation_ = client_->observe(QStringLiteral("token"), [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        didChangeValueForKey("canSynchronize");
        if (client_->token().isEmpty())
            setActive(false);
    });
}

bool QBDropboxDocumentSynchronizationHandler::canSynchronize() const
{
    return QBDocumentSynchronizationHandler::canSynchronize() && !QB::synchronizationRootID(databaseManager()).isEmpty()
        && !client_->token().isEmpty();
}

QString QBDropboxDocumentSynchronizationHandler::path() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return path_;
}

QString QBDropboxDocumentSynchronizationHandler::currentRevision() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return currentRevision_;
}

void QBDropboxDocumentSynchronizationHandler::activate()
{
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        // Set before the observer and the first listing, because a listing returns at once on an
        // empty path. Root ID "AB12" gives "/Synchronization/AB12.zip".
        path_ = FolderPath + QLatin1Char('/') + QB::synchronizationRootID(databaseManager()) + QStringLiteral(".zip");
    }
    const std::weak_ptr<int> alive = alive_;
    observer_ = std::make_unique<QBDropboxFolderObserver>(*client_, FolderPath, [this, alive] {
        if (alive.lock())
            queueListing();
    });
    // Lists what is already there, without waiting for the folder to change.
    queueListing();
}

void QBDropboxDocumentSynchronizationHandler::deactivate()
{
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        // A listing or upload that starts later finds the empty path and does nothing. One already
        // under way works on its own copy of the path.
        path_.clear();
        currentRevision_.clear();
    }
    observer_.reset();
}

void QBDropboxDocumentSynchronizationHandler::queueListing()
{
    const std::weak_ptr<int> alive = alive_;
    listings_->start([this, alive] {
        if (alive.lock())
            updateVersionsToSynchronize();
    });
}

bool QBDropboxDocumentSynchronizationHandler::isListing() const
{
    return listings_->activeThreadCount() > 0;
}

void QBDropboxDocumentSynchronizationHandler::waitForListings()
{
    // Waits for the listings themselves, not for the results they post to the main thread.
    listings_->waitForDone();
    waitForQueue();
}

void QBDropboxDocumentSynchronizationHandler::updateVersionsToSynchronize()
{
    // The base's re-listing after a merge and the observer's run on two queues: one at a time.
    std::lock_guard<std::mutex> listing(listingLock_);
    const QString ownPath = path();
    if (ownPath.isEmpty())
        return;
    const QString ownName = archiveNameOf(ownPath);
    // Removes ".zip", so "AB12.zip" gives "AB12", the prefix that the document's files share.
    const QString rootID = ownName.chopped(4);
    const QDateTime lastDate = lastSynchronizationDate();
    QList<QBDocumentVersionPtr> versions;
    // With no entry for the folder, or after a failed listing, versions stays empty and is still
    // handed on below.
    if (client_->getEntry(FolderPath)) {
        QBError error;
        const std::optional<QList<QBDropboxEntryPtr>> entries = client_->listFolder(FolderPath, &error);
        if (!entries) {
            qCWarning(lcQBNetwork).noquote() << error.message();
        } else {
            for (const QBDropboxEntryPtr& entry : *entries) {
                // Folders and other entries that are not files give null here and are skipped.
                auto file = std::dynamic_pointer_cast<QBDropboxFile>(entry);
                if (!file || !file->name().startsWith(rootID))
                    continue;
                const bool own = file->name() == ownName;
                if (own) {
                    {
                        std::lock_guard<std::mutex> lock(stateLock_);
                        // Stored even when the file is not proposed, because the next upload
                        // passes this revision along.
                        currentRevision_ = file->revision();
                    }
                    // An equal date means this copy has already synchronized with that archive.
                    // Any other date, even an earlier one, proposes it. Files with a suffix are
                    // not compared by date and are proposed in every listing.
                    if (file->modificationDate() == lastDate)
                        continue;
                }
                const QString title = own ? QB::synchronizationVersionTitle(file->modificationDate())
                                          : QB::synchronizationConflictTitle(file->modificationDate(), file->name(), rootID);
                versions.append(std::make_shared<QBDropboxDocumentVersion>(*client_, file, title, !own));
            }
        }
    }
    const std::weak_ptr<int> alive = alive_;
    qbDispatchMain([this, alive, versions] {
        // The handler may have been switched off while the listing ran; its result is then
        // dropped.
        if (alive.lock() && isActive())
            setVersionsToSynchronize(versions);
    });
}

void QBDropboxDocumentSynchronizationHandler::setUploading(bool uploading, float progress)
{
    const std::weak_ptr<int> alive = alive_;
    // Both fields are written and announced inside the dispatched call, since stateLock_ does not
    // cover them.
    qbDispatchMain([this, alive, uploading, progress] {
        if (!alive.lock())
            return;
        uploading_ = uploading;
        uploadProgress_ = progress;
        didChangeValueForKey("uploading");
        didChangeValueForKey("uploadProgress");
    });
}

bool QBDropboxDocumentSynchronizationHandler::handleArchiveURL(const QUrl& archive, QBError* error)
{
    const QString target = path();
    // Deactivated while the save ran: nothing to publish.
    if (target.isEmpty())
        return true;
    setUploading(true, 0);
    // The revision is the one the latest listing saw, or empty if none has found the own archive.
    // The date is the same one that listings compare with.
    const QBDropboxFilePtr uploaded = client_->uploadURL(archive, target, lastSynchronizationDate(), currentRevision(), error);
    // Also done after a failed upload, as is the delayed reset below, so the uploading state does
    // not stay on after an error.
    setUploading(true, 1);
    const std::weak_ptr<int> alive = alive_;
    qbDispatchMainAfter(1000, [this, alive] {
        if (alive.lock())
            setUploading(false, uploadProgress_);
    });
    // The new revision comes with the listing that the folder's change brings.
    return uploaded != nullptr;
}

void QBDropboxDocumentSynchronizationHandler::searchAvailableDocuments(SearchCompletion completion)
{
    QBDropboxManager& client = QBDropboxManager::sharedManager();
    if (client.token().isEmpty()) {
        // No value means there is no token. A failed listing gives an empty list instead, through
        // value_or below.
        if (completion)
            completion(std::nullopt);
        return;
    }
    client.listFolder(
        FolderPath,
        [&client, completion](const std::optional<QList<QBDropboxEntryPtr>>& entries, const QBError&) {
            // Names with a space are left out: "AB12.zip" and "AB12.ZIP" match, "AB12 (copy).zip"
            // does not.
            static const QRegularExpression plainArchive(QStringLiteral("^[^ ]+\\.zip$"), QRegularExpression::CaseInsensitiveOption);
            QList<QBDocumentVersionPtr> versions;
            for (const QBDropboxEntryPtr& entry : entries.value_or(QList<QBDropboxEntryPtr>())) {
                auto file = std::dynamic_pointer_cast<QBDropboxFile>(entry);
                if (file && plainArchive.match(file->name()).hasMatch())
                    versions.append(std::make_shared<QBDropboxDocumentVersion>(
                        client, file, QB::synchronizationVersionTitle(file->modificationDate()), false));
            }
            if (completion)
                completion(versions);
        },
        {});
}

void QBDropboxDocumentSynchronizationHandler::deleteAvailableDocuments()
{
    // Deletes the folder itself, and with it the archives of all documents, not just one. A
    // failure is only logged; the caller is not told.
    QBDropboxManager::sharedManager().deleteEntry(
        FolderPath,
        [](const QBError& error) {
            if (!error.isNull())
                qCWarning(lcQBNetwork).noquote() << QStringLiteral("Error deleting Dropbox documents : %1").arg(error.message());
        },
        {});
}

void QBDropboxDocumentSynchronizationHandler::showLoginController()
{
    const QUrl address = QBDropboxManager::sharedManager().loginURL();
    if (address.isEmpty()) {
        qCWarning(lcQBNetwork) << "Dropbox sign-in needs an application key (setting" << QBDropboxManager::AppKeyDefaultsKey << ")";
        return;
    }
    QDesktopServices::openUrl(address);
}
