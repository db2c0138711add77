#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include "platform/QBClass.h"
#include "platform/QBError.h"
#include "platform/QBRuntimeObject.h"
#include "store/QBDocumentVersion.h"

#include <functional>
#include <memory>
#include <mutex>

class QBDatabaseManager;
class QThreadPool;

// The base of a document's synchronization transports, registered as plug-ins
// of this type (QBPluginsManager). The manager makes one per registered class
// and keeps its state (active, last synchronization date) in the document's
// QBSynchronizationHandler table, under the handler's short name.
//
// active and versionsToSynchronize are guarded by the handler's lock and
// lastSynchronizationDate is read and written whole, so listings may arrive on
// any thread. Waiting versions are downloaded and merged in the background
// while the user default "QBSynchronizeInBackground" is on.
class QBDocumentSynchronizationHandler : public QBRuntimeObject {
    QB_RUNTIME_CLASS(QBDocumentSynchronizationHandler)
public:
    static inline const QString SynchronizeInBackgroundKey = QStringLiteral("QBSynchronizeInBackground");

    using StartHandler = std::function<void(QBDatabaseSynchronizationSessionControllerProtocol* controller)>;
    using MergeCompletion = std::function<void(bool canceled, const QString& error)>;
    // How a file reaches the manager's synchronization queue: a background
    // synchronization with the file, on the main thread.
    using Synchronizer = std::function<void(const QUrl& file, const QImage& otherIcon, StartHandler start,
                                            MergeCompletion completion)>;

    QBDocumentSynchronizationHandler();
    ~QBDocumentSynchronizationHandler() override;

    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    void setDatabaseManager(QBDatabaseManager* manager) { databaseManager_ = manager; }
    // Handed over by the manager's queue (QBDatabaseManagerSynchronization); without one
    // a merge answers "Synchronization is not available.".
    void setSynchronizer(Synchronizer synchronizer);

    // The transport's short name ("iCloud", "Dropbox"): the key of its state
    // row and the name of its framework image. Empty for the base class.
    virtual QString description() const { return {}; }
    // Identifies this machine: its first network interface's hardware address.
    virtual QString identifier() const;

    bool isActive() const;
    // Takes effect only when the handler can synchronize; a change starts or
    // stops the transport and marks the document edited (so its row is saved);
    // deactivation drops the versions.
    void setActive(bool active);
    // A document is there and it is not read-only.
    virtual bool canSynchronize() const;
    QDateTime lastSynchronizationDate() const;
    void setLastSynchronizationDate(const QDateTime& date);

    // True when active and no versions wait to be synchronized.
    bool shouldProcess() const { return isActive() && !hasVersionsWaiting(); }
    // A listed version not yet merged nor failed.
    virtual bool hasVersionsWaiting() const;
    // Publishes a zip archive of the saved database; the base accepts it.
    virtual bool handleArchiveURL(const QUrl& archive, QBError* error = nullptr);
    // Starts and stops watching the service (nothing in the base).
    virtual void activate() {}
    virtual void deactivate() {}
    // Inactive, with no last synchronization date.
    void reset();

    QList<QBDocumentVersionPtr> versionsToSynchronize() const;
    // Keeps the current version objects by ID (with their status), marks the ones no
    // longer listed 4, then downloads what waits.
    void setVersionsToSynchronize(const QList<QBDocumentVersionPtr>& versions);
    // Lists the service and calls setVersionsToSynchronize; nothing in the base.
    virtual void updateVersionsToSynchronize() {}
    // Every waiting version (status 0): fetched, then merged in the background.
    void downloadVersionsToSynchronizeIfNeeded();
    // A merged version: a conflict is resolved, else its date becomes the last date; then
    // the service is listed again on the handler's queue.
    void validateSynchronizationWithVersion(const QBDocumentVersionPtr& version);
    // Announces "versionsToSynchronize" on the main thread (queued from other threads): the
    // list or a version's status changed.
    void versionsDidChange();
    // Waits until the queued re-listings have run (tests, release).
    void waitForQueue();

protected:
    virtual void activeDidChange() {}
    // Hands the file to the manager's synchronization queue (through the synchronizer).
    virtual void synchronizeWithFile(const QUrl& file, const QImage& otherIcon, StartHandler start,
                                     MergeCompletion completion);

private:
    void merge(const QBDocumentVersionPtr& version, const QUrl& file, bool temporary);

    QBDatabaseManager* databaseManager_ = nullptr;
    Synchronizer synchronizer_;
    mutable std::recursive_mutex lock_;
    bool active_ = false;
    QList<QBDocumentVersionPtr> versions_;
    mutable std::mutex dateLock_;
    QDateTime lastSynchronizationDate_;
    std::unique_ptr<QThreadPool> queue_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    int defaultsObserver_ = 0;
};
