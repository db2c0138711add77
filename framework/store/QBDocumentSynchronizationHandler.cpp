/*
 * Takes the versions that a service lists through download and merge, and keeps the active flag
 * and last date that go with them. setVersionsToSynchronize stores a new list and starts downloads
 * for its waiting entries. Each finished download moves to the main thread, where merge passes the
 * file to the synchronizer, and a successful merge queues another listing on the handler's own
 * pool. Callbacks that may run after the handler is gone hold alive_ weakly and test it before
 * they touch a member.
 */
#include "store/QBDocumentSynchronizationHandler.h"

#include "platform/QBDeferredCalls.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QNetworkInterface>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <mutex>

// These names are also the keys given to didChangeValueForKey further down, so a rename has to be
// made in both places.
QB_DEFINE_RUNTIME_CLASS(QBDocumentSynchronizationHandler, QBRuntimeObject,
                        [](QBClassBuilder<QBDocumentSynchronizationHandler>& c) {
                            c.property("active", &QBDocumentSynchronizationHandler::isActive,
                                       &QBDocumentSynchronizationHandler::setActive);
                            c.property("lastSynchronizationDate",
                                       &QBDocumentSynchronizationHandler::lastSynchronizationDate,
                                       &QBDocumentSynchronizationHandler::setLastSynchronizationDate);
                            // Observable only: the list is the service's to set.
                            c.property("versionsToSynchronize", &QBDocumentSynchronizationHandler::versionsToSynchronize);
                        })

namespace {

// An empty URL is not a local file, so a failed download can be passed here as well.
void deleteIfTemporary(const QUrl& file, bool temporary)
{
    if (temporary && file.isLocalFile())
        QFile::remove(file.toLocalFile());
}

// Orders a handler's deferred observation (main thread) with its deletion
// (on the worker of a failed load).
std::mutex& deferredObservationLock()
{
    // One lock for all handlers, outside any of them: the queued call must be able to take it
    // after its handler is deleted.
    static std::mutex lock;
    return lock;
}

} // namespace

QBDocumentSynchronizationHandler::QBDocumentSynchronizationHandler()
    : queue_(std::make_unique<QThreadPool>())
{
    // With a single thread, queued re-listings run one after another.
    queue_->setMaxThreadCount(1);
    // Held weakly, because a strong copy in a closure would keep the token valid after the
    // destructor resets it, and the checks would pass on a deleted handler.
    std::weak_ptr<int> alive = alive_;
    auto observeSettings = [this, alive] {
        defaultsObserver_ = QBUserDefaults::standardUserDefaults()->addObserver(SynchronizeInBackgroundKey,
                                                                                 [this, alive](const QVariant&) {
                                                                                     if (alive.lock())
                                                                                         downloadVersionsToSynchronizeIfNeeded();
                                                                                 });
    };
    // The settings live on the main thread: a handler made with a manager
    // loaded on a worker starts observing them there.
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application object there is no main event loop to post to, so observing starts
    // right here.
    if (!application || QThread::currentThread() == application->thread()) {
        observeSettings();
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [alive, observeSettings] {
            // A failed load may delete the handler on its worker meanwhile.
            const std::lock_guard<std::mutex> lock(deferredObservationLock());
            // The lock is held through the registration, so a destructor on another thread waits
            // and then finds defaultsObserver_ set.
            if (alive.lock())
                observeSettings();
        },
        Qt::QueuedConnection);
}

QBDocumentSynchronizationHandler::~QBDocumentSynchronizationHandler()
{
    {
        // Resetting the token under the lock leaves two outcomes: the queued call has already
        // registered, and the observer is removed below, or it finds the token gone and registers
        // nothing.
        const std::lock_guard<std::mutex> lock(deferredObservationLock());
        alive_.reset();
    }
    if (defaultsObserver_)
        QBUserDefaults::standardUserDefaults()->removeObserver(defaultsObserver_);
    // Re-listings that have not started find the token gone and return at once; one that is
    // running is waited for.
    queue_->waitForDone();
}

void QBDocumentSynchronizationHandler::setSynchronizer(Synchronizer synchronizer)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    synchronizer_ = std::move(synchronizer);
}

QString QBDocumentSynchronizationHandler::identifier() const
{
    QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // Sorting by name makes the answer independent of the order in which the system lists the
    // interfaces: of lo, wlan0 and eth0, it is eth0 whose address is returned, if it has one.
    std::sort(interfaces.begin(), interfaces.end(),
              [](const QNetworkInterface& a, const QNetworkInterface& b) { return a.name() < b.name(); });
    for (const QNetworkInterface& interface : interfaces) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString address = interface.hardwareAddress();
        if (!address.isEmpty() && address != QLatin1String("00:00:00:00:00:00"))
            return address;
    }
    return {};
}

bool QBDocumentSynchronizationHandler::canSynchronize() const
{
    return databaseManager_ && databaseManager_->document() && !databaseManager_->isReadOnly();
}

bool QBDocumentSynchronizationHandler::isActive() const
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return active_;
}

void QBDocumentSynchronizationHandler::setActive(bool active)
{
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        // A request to activate that canSynchronize refuses counts as false: it changes nothing on
        // an inactive handler and switches an active one off.
        const bool value = active && canSynchronize();
        if (active_ == value)
            return;
        // Set before the transport's hooks run, so they already read the new value. They are
        // called with the lock held; it is recursive, so they may use the locked accessors on this
        // thread.
        active_ = value;
        if (value) {
            activate();
        } else {
            deactivate();
            versions_.clear();
        }
    }
    // Announced after the lock is released, so that an observer waiting on another thread that
    // needs the lock does not block both.
    didChangeValueForKey("active");
    if (!isActive())
        versionsDidChange();
    activeDidChange();
    // The state read while loading is what the file holds already.
    if (databaseManager_ && databaseManager_->isLoaded() && databaseManager_->document())
        databaseManager_->document()->synchronizationHandlersDidChange();
}

QDateTime QBDocumentSynchronizationHandler::lastSynchronizationDate() const
{
    // The date has its own mutex, so reading it does not wait for activate or deactivate, which
    // run under lock_.
    std::lock_guard<std::mutex> lock(dateLock_);
    return lastSynchronizationDate_;
}

void QBDocumentSynchronizationHandler::setLastSynchronizationDate(const QDateTime& date)
{
    {
        std::lock_guard<std::mutex> lock(dateLock_);
        lastSynchronizationDate_ = date;
    }
    // On other threads the date is stored without a notification, whereas versionsDidChange queues
    // one.
    if (qbIsMainThread())
        didChangeValueForKey("lastSynchronizationDate");
}

bool QBDocumentSynchronizationHandler::hasVersionsWaiting() const
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return std::any_of(versions_.begin(), versions_.end(), [](const QBDocumentVersionPtr& version) {
        // This leans on the order of the status values: those up to Synchronizing must be the
        // unfinished ones, so a new status has to go on the right side of it.
        return version->status() <= QBDocumentVersion::Synchronizing;
    });
}

bool QBDocumentSynchronizationHandler::handleArchiveURL(const QUrl&, QBError*)
{
    return true;
}

void QBDocumentSynchronizationHandler::reset()
{
    // On an inactive handler this returns early and announces nothing, so only the date is
    // cleared.
    setActive(false);
    setLastSynchronizationDate(QDateTime());
}

QList<QBDocumentVersionPtr> QBDocumentSynchronizationHandler::versionsToSynchronize() const
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return versions_;
}

void QBDocumentSynchronizationHandler::setVersionsToSynchronize(const QList<QBDocumentVersionPtr>& versions)
{
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        // An equal list ends here, with no notification and no new round of downloads.
        if (versions.size() == versions_.size() && std::equal(versions.begin(), versions.end(), versions_.begin()))
            return;
        // Say A and B are held and the service lists a new object for A, plus C. The result is the
        // old A, with its status and any running download, and C, while B is marked as no longer
        // listed. A version without an ID is matched to nothing and goes in as given.
        QHash<QString, QBDocumentVersionPtr> current;
        for (const QBDocumentVersionPtr& version : std::as_const(versions_))
            if (!version->ID().isEmpty())
                current.insert(version->ID(), version);
        QList<QBDocumentVersionPtr> listed;
        listed.reserve(versions.size());
        for (const QBDocumentVersionPtr& version : versions) {
            const QBDocumentVersionPtr kept = version->ID().isEmpty() ? nullptr : current.value(version->ID());
            listed.append(kept ? kept : version);
        }
        // A download still running for such a version sees this status when it finishes and
        // discards its file.
        for (const QBDocumentVersionPtr& version : std::as_const(versions_))
            if (!listed.contains(version))
                version->setStatus(QBDocumentVersion::NoLongerListed);
        versions_ = listed;
    }
    versionsDidChange();
    downloadVersionsToSynchronizeIfNeeded();
}

void QBDocumentSynchronizationHandler::versionsDidChange()
{
    if (qbIsMainThread()) {
        didChangeValueForKey("versionsToSynchronize");
        return;
    }
    const std::weak_ptr<int> alive = alive_;
    qbDispatchMain([this, alive] {
        if (alive.lock())
            didChangeValueForKey("versionsToSynchronize");
    });
}

void QBDocumentSynchronizationHandler::downloadVersionsToSynchronizeIfNeeded()
{
    // With the setting off, versions stay Waiting; the observer made in the constructor calls this
    // again when the setting changes.
    if (!QBUserDefaults::standardUserDefaults()->boolForKey(SynchronizeInBackgroundKey))
        return;
    const std::weak_ptr<int> alive = alive_;
    // Walks a copy of the list without holding the lock here, since getData may answer before it
    // returns, as the base version does, and observers told of the change may set another list.
    for (const QBDocumentVersionPtr& version : versionsToSynchronize()) {
        // A Failed version is skipped too, and because setVersionsToSynchronize keeps the object
        // held under an ID, listing it again does not retry it.
        if (version->status() != QBDocumentVersion::Waiting)
            continue;
        // The new status claims the version, so that a later pass does not fetch it a second time.
        version->setStatus(QBDocumentVersion::GettingData);
        versionsDidChange();
        version->getData(
            [this, alive, version](const QUrl& file, bool temporary, const QString& error) {
                // The closure shares the version, so its status can be read even when the handler
                // is gone; no member is used before the token check.
                if (version->status() == QBDocumentVersion::NoLongerListed || !alive.lock()) {
                    deleteIfTemporary(file, temporary);
                    return;
                }
                // An empty URL without an error text counts as a failure too and gets the text for
                // a missing copy.
                if (!error.isEmpty() || file.isEmpty()) {
                    version->setStatus(QBDocumentVersion::Failed);
                    version->setError(error.isEmpty() ? QBFrameworkLocalizedString(QStringLiteral("SynchronizationOtherCopyMissing"))
                                                      : error);
                    deleteIfTemporary(file, temporary);
                    versionsDidChange();
                    return;
                }
                version->setStatus(QBDocumentVersion::Synchronizing);
                versionsDidChange();
                // The manager's queue lives on the main thread.
                qbDispatchMain([this, alive, version, file, temporary] {
                    // Checked again, because the handler may be deleted while this call waits for
                    // the main thread.
                    if (!alive.lock()) {
                        deleteIfTemporary(file, temporary);
                        return;
                    }
                    merge(version, file, temporary);
                });
            },
            {});
    }
}

void QBDocumentSynchronizationHandler::merge(const QBDocumentVersionPtr& version, const QUrl& file, bool temporary)
{
    // The short name picks the image: "Dropbox" gives :/framework/images/Dropbox.png.
    const QImage icon(QStringLiteral(":/framework/images/%1.png").arg(description()));
    const std::weak_ptr<int> alive = alive_;
    synchronizeWithFile(
        file, icon,
        [version](QBDatabaseSynchronizationSessionControllerProtocol* controller) {
            version->setSynchronizationSessionController(controller);
        },
        [this, alive, version, file, temporary](bool canceled, const QString& error) {
            // Clearing the controller and deleting the file need only captured values, so they
            // come before the token check and happen even when the handler is gone.
            version->setSynchronizationSessionController(nullptr);
            deleteIfTemporary(file, temporary);
            if (!alive.lock())
                return;
            if (canceled) {
                version->setStatus(QBDocumentVersion::Failed);
                version->setError(QBFrameworkLocalizedString(QStringLiteral("SynchronizationCanceled")));
            } else if (!error.isEmpty()) {
                version->setStatus(QBDocumentVersion::Failed);
                version->setError(error);
            } else {
                // Success sets no status here; setVersionsToSynchronize takes the version off the
                // list once a listing no longer names it.
                validateSynchronizationWithVersion(version);
            }
            versionsDidChange();
        });
}

void QBDocumentSynchronizationHandler::synchronizeWithFile(const QUrl& file, const QImage& otherIcon, StartHandler start,
                                                           MergeCompletion completion)
{
    Synchronizer synchronizer;
    {
        // Copied under the lock but called without it, so a synchronizer that takes long does not
        // hold up other threads.
        std::lock_guard<std::recursive_mutex> lock(lock_);
        synchronizer = synchronizer_;
    }
    if (!databaseManager_ || !synchronizer) {
        // Answering through the completion lets merge delete its temporary file and record the
        // error in this case too.
        completion(false, QBFrameworkLocalizedString(QStringLiteral("Synchronization is not available.")));
        return;
    }
    synchronizer(file, otherIcon, std::move(start), std::move(completion));
}

void QBDocumentSynchronizationHandler::validateSynchronizationWithVersion(const QBDocumentVersionPtr& version)
{
    if (version->isConflict())
        version->resolveConflict();
    else
        setLastSynchronizationDate(version->modificationDate());
    const std::weak_ptr<int> alive = alive_;
    // The listing runs on the pool's thread, so an override may block on its service but must not
    // count on being on the main thread.
    queue_->start([this, alive] {
        if (alive.lock())
            updateVersionsToSynchronize();
    });
}

void QBDocumentSynchronizationHandler::waitForQueue()
{
    // A re-listing must not call this, as it would wait for its own end. Notifications it queued
    // for the main thread may still be pending afterwards.
    queue_->waitForDone();
}
