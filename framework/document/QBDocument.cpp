/*
 * Keeps a document as a SQLite working copy behind a database manager and carries its contents
 * between that copy and the user's file. A load checks the file's bytes, writes and opens a new
 * copy, then swaps managers, on the calling thread or through a loading thread. Saves run one at a
 * time: the main thread snapshots the changes, the saving thread commits them to the working copy
 * and, given a URL, replaces the file there, and the main thread then updates the document and
 * starts the next request. Change counts drive autosaving. Password covers and printing work on
 * the same manager.
 */
#include "document/QBDocument.h"

#include "document/QBDocumentMessages.h"
#include "document/QBWorkspace.h"
#include "controls/QBAlert.h"
#include "controls/QBHTMLPrinter.h"
#include "controls/QBModalPanelFrame.h"
#include "controls/QBModalPanelLabel.h"
#include "controls/QBPrintOperation.h"
#include "controls/QBPrintView.h"
#include "controls/QBPrintViewSettingsController.h"
#include "controls/QBViewExtensions.h"
#include "document/QBDocumentController.h"
#include "document/QBDocumentLockView.h"
#include "document/QBSynchronizationChangesController.h"
#include "document/QBSynchronizationChangesDataSource.h"
#include "document/QBSynchronizationSessionViewController.h"
#include "window/QBAttachedWindow.h"
#include "document/QBDocumentUnlockView.h"
#include "window/QBSectionsController.h"
#include "window/QBViewController.h"
#include "document/QBDocumentRecovery.h"
#include "document/QBDocumentWorkingCopy.h"
#include "foundation/QBClock.h"
#include "foundation/QBFileManagerExtensions.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseChangesSnapshot.h"
#include "store/QBDatabaseOperation.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "store/QBFileReplacement.h"
#include "store/QBMainThreadHandOver.h"
#include "sync/session/QBDatabaseSynchronizationSessionController.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QToolBar>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

namespace {

// A list's removal confirmation waits behind its window's document activities.
const bool RemovalConfirmationsQueue = [] {
    // The flag exists so that its initializer runs with the program's static setup. The lookup
    // itself happens at each call, so no document controller has to exist when the resolver is
    // registered.
    QBSectionsController::setActivitiesResolver([](QWidget* window) -> QBActivityQueue* {
        QBDocumentController* controller = QBDocumentController::sharedDocumentController();
        if (!controller)
            return nullptr;
        // Both sides are compared by their top-level window, so a list nested deep in a document's
        // window still finds that document's queue. With no match the resolver answers null.
        for (QBDocument* document : controller->documents())
            if (QWidget* shown = document->windowForSheet(); shown && shown->window() == window->window())
                return &document->activities();
        return nullptr;
    });
    return true;
}();

// The explicit length keeps the closing NUL: 15 characters and the NUL make 16 bytes. Without it
// the constructor would stop at the NUL and the comparison would cover 15 bytes.
const QByteArray sqliteHeader("SQLite format 3\0", 16);
// A SQLite database starts with a 100-byte header, of which the string above is the first part. A
// file of 99 bytes is therefore refused even when it begins with the right string.
constexpr qint64 sqliteHeaderSize = 100;
// startSavingThread() recognises the handlers' rows by this prefix. It has to match the beginning
// of the SQL the manager produces, or those rows would go out without a fixed snapshot and without
// their new date.
const QString handlerRowStatement = QStringLiteral("INSERT INTO QBSynchronizationHandler VALUES");

// The argument goes in after the lookup, so a translation can put %1 wherever its sentence needs
// it. One argument is filled in; a text with %2 needs its own arg() call, as in
// runSaveOnSavingThread().
QString localizedFormat(const char* key, const QString& argument) {
    return QBFrameworkLocalizedString(QString::fromUtf8(key)).arg(argument);
}

QBError documentError(int code, const QString& message) {
    return QBError(QBDocumentErrorDomain, code, message);
}

void logError(const char* what, const QBError& error) {
    qCWarning(lcQBStore).noquote() << what << error.message();
}

// A handler's state row as it stands on the main thread, with the date it
// gets when this save hands it the archive.
QBDatabaseChange handlerRowSnapshot(const QBDatabaseChange& change, const QBDocumentSynchronizationHandler& handler,
                                    const QDateTime& date) {
    // The values are copied out here because the binding below runs later, on the saving thread.
    // Capturing the handler instead would read it there while the main thread may be changing it.
    const QString description = handler.description();
    const QString identifier = handler.identifier();
    const bool active = handler.isActive();
    return QBDatabaseChange(change.sql(), [description, identifier, active, date](QBDatabaseQuery& query) {
        query.setString(description, QStringLiteral("description"));
        query.setString(identifier, QStringLiteral("identifier"));
        query.setBool(active, QStringLiteral("active"));
        query.setDateTime(date, QStringLiteral("lastSynchronizationDate"));
    });
}

} // namespace

// Travels with one save: the main thread fills in the terms, the saving thread alone works on it,
// and it comes back through saveResult_ under resultMutex_ for finishSave() to read.
struct QBDocument::SaveResult {
    // Keeps the manager alive until the save has been answered, even if the document has taken
    // another one in the meantime.
    std::shared_ptr<QBDatabaseManager> manager;
    // Set when the transaction succeeds and taken back when the copy into the target file fails,
    // while committed stays true. That pair, committed but not saved, means the changes live in
    // the working copy alone.
    bool saved = false;
    bool committed = false;
    // Tells that the request named a file, and is set before anything is written. Whether the file
    // really was replaced follows from this together with saved.
    bool wroteFile = false;
    // The changes then go whole into the document's own file, which that copy flushes:
    // the working copy's transaction need not wait for the disk.
    bool copiesIntoOwnFile = false;
    bool keepVersion = false;
    QBError error;
    // Held apart from error so that a failed hand-over to a synchronization leaves the save itself
    // a success.
    QBError handoverError;
    QBDatabaseSaveOutcome outcome;
    QBDocumentFileIdentity identity;
    int startChangeCount = 0;
    QDateTime synchronizationDate;
    QList<QBDocumentSynchronizationHandler*> processedHandlers;
    // Moved out of the result before the main thread gets its answer, so that letting go of the
    // replaced file does not hold up finishSave().
    std::shared_ptr<QBFileReplacement> replacement;
};

// Shared by the main thread and the loading thread. The worker fills in identity, loaded and
// writtenRecord and then posts finishBackgroundLoad(), and the main thread looks at them after
// that; cancelled is the one field both touch while the work is under way, hence atomic.
struct QBDocument::BackgroundLoad {
    QUrl url;
    bool revert = false;
    // Set on the main thread; the loading thread reads it to skip what is left.
    std::atomic<bool> cancelled{false};
    // Moved out by cancelLoading() or finishBackgroundLoad(), whichever ends the load, so the
    // caller gets a single answer.
    std::function<void(const QBError&)> completion;
    QBDocumentFileIdentity identity;
    LoadedManager loaded;
    // A revert's name for the recovery record, which the loading thread writes (it syncs
    // the file) as the document will have it; what it wrote, to take or to take back.
    QString displayName;
    QString writtenRecord;
};

QBDocument::QBDocument(QObject* parent)
    : QObject(parent) {
    purgeWorkingCopiesOnce();
    // One thread per pool makes each pool a queue: its tasks run one after the other in the order
    // they were started. Two saves can therefore not write the same working copy at once.
    savingThread_.setMaxThreadCount(1);
    loadingThread_.setMaxThreadCount(1);
    teardownThread_.setMaxThreadCount(1);
    // Fires once per start; editedStateMayHaveChanged() starts it again while the document stays
    // edited.
    autosaveTimer_.setSingleShot(true);
    connect(&autosaveTimer_, &QTimer::timeout, this, [this] {
        if (isDocumentEdited() && !viewingMode_)
            autosave();
    });
    // A program without a GUI application object has no application state to follow, and the cast
    // then yields null.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { applicationStateChanged(int(state)); });
}

// The order of the steps counts. The loading task uses this document, so its thread ends first;
// retired managers and loads nobody adopted go next; the last save is then completed before the
// observers and the recovery record are dropped.
QBDocument::~QBDocument() {
    // After this wait no loading task runs any more. Their posted finishBackgroundLoad() calls are
    // removed by freeRetiredManagers(), which is why the loads still in unfinishedLoads_ have to
    // be cleaned up by hand below.
    loadingThread_.waitForDone();
    // From here on a manager let go of is freed at once, while the document is whole.
    freeRetiredManagers();
    // Managers the loading thread made but never handed back go while the document is whole.
    for (const std::shared_ptr<BackgroundLoad>& load : unfinishedLoads_)
        forgetUnadoptedLoad(*load);
    unfinishedLoads_.clear();
    hideLoadingProgress();
    // A save still taking its snapshot goes on as one already on the saving thread does.
    continueChangesSnapshot(std::chrono::nanoseconds::zero());
    // The saving task locks a mutex of this document and stores its result here, so the members
    // must outlast it.
    savingThread_.waitForDone();
    // The callbacks behind both lists capture this document and call updateChangeCount().
    undoObservers_.clear();
    handlerObservations_.clear();
    // Closed normally: nothing to recover.
    if (databaseManager_)
        QFile::remove(QBDocumentRecovery::recordPath(databaseManager_->URL().toLocalFile()));
}

void QBDocument::purgeWorkingCopiesOnce() {
    // Shared by all documents of the process: the first one constructed does the purge and the
    // later ones return at the test.
    static bool purged = false;
    if (purged)
        return;
    purged = true;
    QBDocumentWorkingCopy::purge(QBClock::now());
}

void QBDocument::setFileURL(const QUrl& url) {
    // An unchanged URL sends no signal and leaves the read-only flag as it was. didReadURL()
    // therefore refreshes that flag itself after a revert, where the URL stays the same.
    if (url == fileURL_)
        return;
    fileURL_ = url;
    updateFileReadOnly();
    emit fileURLChanged(url);
}

bool QBDocument::isFileWritable(const QString& path) const {
    // The save replaces the file through a new one beside it: its folder must take it too.
    const QFileInfo file(path);
    return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

void QBDocument::updateFileReadOnly() {
    // The answer is cached for startSave() and canCloseDocument(). A document without a file, or
    // whose file does not exist, counts as not read-only.
    fileReadOnly_ = fileURL_.isLocalFile() && QFileInfo::exists(fileURL_.toLocalFile())
        && !isFileWritable(fileURL_.toLocalFile());
}

QString QBDocument::displayName() const {
    // The recovered name serves only while there is no file; once the document has a URL, the
    // file's name wins. completeBaseName() drops the last extension alone, so "plan.v2.abc" shows
    // as "plan.v2".
    if (fileURL_.isEmpty() && !recoveredName_.isEmpty())
        return recoveredName_;
    if (fileURL_.isEmpty())
        return QBFrameworkLocalizedString(QStringLiteral("Untitled"));
    return QFileInfo(fileURL_.toLocalFile()).completeBaseName();
}

// Loading

bool QBDocument::readFileForLoading(const QUrl& url, QByteArray* bytes, QBDocumentFileIdentity* identity,
                                    QBError* error) {
    // Works on its parameters without touching the document's fields, so the calling thread and
    // the loading thread can both use it. A URL that is not local leaves the path empty and is
    // answered as a missing file.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorNoFile,
                     localizedFormat("The file “%1” does not exist.", url.toDisplayString()));
        return false;
    }
    if (info.isDir()) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorNotADocument,
                     localizedFormat("“%1” is a folder, not a document.", info.fileName()));
        return false;
    }
    // The identity below is taken before the bytes are read. If another program replaces the file
    // in between, the next save sees a different identity and asks, where the reverse order would
    // pass the newer file off as the one that was loaded.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorOpenFailed,
                     localizedFormat("The file “%1” could not be read.", info.fileName()) + QLatin1Char(' ')
                         + file.errorString());
        return false;
    }
    *identity = QBDocumentFileIdentity::ofFile(path);
    *bytes = file.readAll();
    return true;
}

bool QBDocument::readFromURL(const QUrl& url, QBError* error) {
    QByteArray bytes;
    QBDocumentFileIdentity identity;
    QBError failure;
    // The failure is gathered locally and then wrapped in a message that names the file. Up to a
    // successful readFromData() the document keeps its manager, URL and counts.
    if (!readFileForLoading(url, &bytes, &identity, &failure) || !readFromData(bytes, &failure)) {
        if (error)
            *error = QBDocumentMessages::openFailure(url, failure);
        return false;
    }
    didReadURL(url, identity);
    return true;
}

// Makes the file just read the new baseline. Both ways of loading call it after didLoadData(),
// when the new manager is in place.
void QBDocument::didReadURL(const QUrl& url, const QBDocumentFileIdentity& identity) {
    // Read before the counts change, so that editedStateMayHaveChanged() can tell whether the
    // state really flipped.
    const bool wasEdited = isDocumentEdited();
    setFileURL(url);
    // Needed although setFileURL() does the same: on a revert the URL is equal and setFileURL()
    // returns early, yet the file's permissions may have changed.
    updateFileReadOnly();
    fileIdentity_ = identity;
    // Equal counts mean the contents match the file, whatever their value.
    changeCount_ = savedChangeCount_ = 0;
    // The next save over this file keeps a version of it first.
    versionKeptThisSession_ = false;
    committedUnwritten_ = false;
    // The record holds the URL, the display name and committedUnwritten_, so it is written after
    // these have their new values.
    writeRecoveryRecord();
    editedStateMayHaveChanged(wasEdited);
}

bool QBDocument::checkDocumentData(const QByteArray& data, QBError* error) {
    // A quick filter that reads the start of the bytes; whether the database can be used shows
    // when the manager opens it. The loading thread uses the same test before it spends time on a
    // working copy.
    if (data.size() >= sqliteHeaderSize && data.startsWith(sqliteHeader))
        return true;
    QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorNotADocument,
                 QBFrameworkLocalizedString(QStringLiteral("The file is not a document of this program, or it is damaged.")));
    return false;
}

// Replaces the contents but leaves the URL, the file identity and the change counts alone; a
// caller that read a file follows up with didReadURL().
bool QBDocument::readFromData(const QByteArray& data, QBError* error) {
    if (!checkDocumentData(data, error) || !createDatabaseManagerFromData(&data, error))
        return false;
    didLoadData();
    return true;
}

void QBDocument::didLoadData() {
    // Reads through the document's manager, so a manager must have been adopted before this call.
    printInfos_.restorePrintInfos(databaseManager()->valueForLocalParameter(QStringLiteral("printInfos")).toMap());
    // A document that comes with a password opens covered. Without a window yet, showUnlockView()
    // just marks it protected, and windowDidLoad() puts the cover up later.
    protected_ = hasPassword();
    if (protected_)
        showUnlockView();
    else
        updateValidatedActions();
}

bool QBDocument::initializeUntitled(QBError* error) {
    // Null data means that no bytes are written to the new path before the manager opens it.
    // didLoadData() is not run for such a document.
    return createDatabaseManagerFromData(nullptr, error);
}

bool QBDocument::createDatabaseManagerFromData(const QByteArray* data, QBError* error) {
    LoadedManager loaded = makeWorkingCopyManager(data);
    if (!loaded.manager) {
        if (error)
            *error = loaded.error;
        return false;
    }
    // Reached only with an opened manager, so a failure above leaves the present contents in use.
    adoptManager(std::move(loaded));
    return true;
}

// Gives back either a manager with its lock or an error and a null manager. Nothing of the
// document is replaced here, which lets the loading thread call it while the document goes on
// working with its old manager.
QBDocument::LoadedManager QBDocument::makeWorkingCopyManager(const QByteArray* data) {
    LoadedManager loaded;
    if (!QBDocumentWorkingCopy::prepareDirectory(&loaded.error)) {
        logError("Could not prepare the working copies' folder:", loaded.error);
        return loaded;
    }
    const QString path = QBDocumentWorkingCopy::newPath(fileNameExtension());
    if (data && !QBDocumentWorkingCopy::writeBytes(*data, path, &loaded.error)) {
        logError("Could not write a working copy:", loaded.error);
        return loaded;
    }
    QBError failure;
    loaded.manager = openDatabaseManager(QUrl::fromLocalFile(path), viewingMode_, &failure);
    if (!loaded.manager) {
        // The document keeps the manager it has: a failed revert loses nothing.
        if (failure.isNull())
            failure = documentError(QBDocumentErrorOpenFailed, QBFrameworkLocalizedString(QStringLiteral("The document could not be opened.")));
        logError("Could not open a document:", failure);
        // The bytes may have been written already. SQLite names its rollback journal after the
        // database with "-journal" appended, so both files are cleared away.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        loaded.error = failure;
        return loaded;
    }
    QBDocumentWorkingCopy::restrictPermissions(path);
    // The lock travels with the manager and is kept in workingCopyLock_ for as long as the
    // document uses this copy.
    loaded.lock = QBDocumentWorkingCopy::lock(path);
    return loaded;
}

void QBDocument::adoptManager(LoadedManager loaded, bool replaceInBackground) {
    // A manager replaced by a background load is freed in slices once its last holder (the
    // document, or screens that let go later) lets go: a million objects would take the
    // main thread for a quarter second. Any other goes at once, as the replacing load did.
    if (QBDatabaseManager* replaced = databaseManager(); replaced && replaceInBackground)
        retiredManagers_->replacedInBackground.insert(replaced);
    // The manager can outlive the document, because a save or a screen may hold a reference. Its
    // deleter therefore holds the bookkeeping weakly and touches this document only after finding
    // it alive and not closed.
    setDatabaseManager(std::shared_ptr<QBDatabaseManager>(
        loaded.manager.release(), [this, retired = std::weak_ptr<RetiredManagers>(retiredManagers_)](QBDatabaseManager* manager) {
            const std::shared_ptr<RetiredManagers> alive = retired.lock();
            const QCoreApplication* application = QCoreApplication::instance();
            // The conditions are tested in this order so that the bookkeeping is read only while
            // it exists. remove() answers true for a manager noted as replaced in the background
            // and also strikes it off the list. Freeing in slices needs the main thread's event
            // loop, so on another thread, or without an application, the manager is deleted
            // directly.
            if (!alive || alive->closed || !alive->replacedInBackground.remove(manager) || !application
                || QThread::currentThread() != application->thread()) {
                delete manager;
                return;
            }
            retireManager(manager);
        }));
    // The new lock is in place before the old one is let go.
    std::unique_ptr<QLockFile> replacedLock = std::exchange(workingCopyLock_, std::move(loaded.lock));
    // Unlocking removes a file: the replaced copy's lock goes on the teardown thread then.
    if (replaceInBackground && replacedLock)
        teardownThread_.start([replaced = std::shared_ptr<QLockFile>(std::move(replacedLock))]() mutable { replaced.reset(); });
    // Frees the old lock on this thread for a plain load. After a background load the pointer has
    // been moved away and there is nothing left to reset.
    replacedLock.reset();
    // During a load fileURL_ can still name the former file at this point; didReadURL() writes the
    // record again once the new URL is set.
    writeRecoveryRecord();
}

// Reached from the deleter set in adoptManager(), when the last reference goes on the main thread.
// From here the release object owns the manager.
void QBDocument::retireManager(QBDatabaseManager* manager) {
    // Its transports' timers and watchers would read objects freed by then.
    stopTransports(*manager);
    manager->beginTeardown();
    // Finished releases are dropped before a new one is added, so repeated reverts do not make the
    // list grow.
    std::vector<QBDatabaseManagerRelease>& releases = retiredManagers_->releases;
    releases.erase(std::remove_if(releases.begin(), releases.end(),
                                  [](const QBDatabaseManagerRelease& release) { return release.isFinished(); }),
                   releases.end());
    // The revert's own pass is long enough: the first slice waits for the next.
    releases.push_back(QB::releaseDatabaseManagerBetweenEvents(std::unique_ptr<QBDatabaseManager>(manager),
                                                               QB::FirstReleaseSlice::AtTheNextPass));
}

void QBDocument::freeRetiredManagers() {
    // Set first: the deleter in adoptManager() looks at it, so a manager let go of from now on is
    // deleted directly and no longer joins the list being emptied here.
    retiredManagers_->closed = true;
    // Their objects may refer to the document: they end now, while it is whole.
    for (QBDatabaseManagerRelease& release : retiredManagers_->releases)
        release.finishNow();
    retiredManagers_->releases.clear();
    // The locks of replaced working copies may still be going away on this thread.
    teardownThread_.waitForDone();
    // The calls still queued to the document go now, while the document is whole, rather
    // than with its last base.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

// Loading on a worker

// The active handlers' transports watch folders and run timers, which belong
// to the thread that made them: those the load started on the worker stop
// there and start again on the main thread.
void QBDocument::stopTransports(QBDatabaseManager& manager) {
    // startTransports() asks isActive() again after this, so the pair relies on deactivate()
    // stopping the transport while the handler still counts as active. If that answer changed
    // here, nothing would start again on the main thread.
    for (QBDocumentSynchronizationHandler* handler : manager.synchronizationHandlers())
        if (handler->isActive())
            handler->deactivate();
}

void QBDocument::startTransports(QBDatabaseManager& manager) {
    for (QBDocumentSynchronizationHandler* handler : manager.synchronizationHandlers())
        if (handler->isActive())
            handler->activate();
}

void QBDocument::readFromURLInBackground(const QUrl& url, std::function<void(const QBError& error)> completion) {
    // The present contents stay in use while the worker reads. The completion runs on the main
    // thread with a null error once the new contents are adopted, or with the reason why they were
    // not.
    startBackgroundLoad(url, false, localizedFormat("Opening “%1”…", QFileInfo(url.toLocalFile()).fileName()),
                        std::move(completion));
}

void QBDocument::revertDocumentToSavedInBackground(std::function<void(const QBError& error)> completion) {
    // A document without a file and one that is already loading are answered before this method
    // returns; otherwise the answer comes later, from the event loop.
    if (fileURL_.isEmpty() || loading_) {
        const QBError error = fileURL_.isEmpty()
            ? documentError(QBDocumentErrorNoFile, QBFrameworkLocalizedString(QStringLiteral("DocumentNeverSaved")))
            : documentError(QBDocumentErrorCancelled, QBFrameworkLocalizedString(QStringLiteral("LoadCancelled")));
        if (completion)
            completion(error);
        return;
    }
    // A save under way is finished first, so the worker reads the file as that save leaves it.
    waitForSaving();
    startBackgroundLoad(fileURL_, true, localizedFormat("Reverting “%1”…", QFileInfo(fileURL_.toLocalFile()).fileName()),
                        std::move(completion));
}

void QBDocument::startBackgroundLoad(const QUrl& url, bool revert, const QString& progressText,
                                     std::function<void(const QBError&)> completion) {
    auto load = std::make_shared<BackgroundLoad>();
    load->url = url;
    load->revert = revert;
    load->completion = std::move(completion);
    // Taken on the main thread, since displayName() reads fields that may change while the worker
    // runs.
    if (revert)
        load->displayName = displayName();
    // This pointer marks the load that a Cancel may end and is cleared as soon as it is cancelled.
    // The list below keeps the load until its worker has reported back, so the destructor can
    // still clean up after one that was given up.
    runningLoad_ = load;
    unfinishedLoads_.push_back(load);
    loading_ = true;
    // A Cancel delivered late never ends a load started after this one.
    showLoadingProgress(progressText, loadingProgressDelayMs_, [this, weak = std::weak_ptr<BackgroundLoad>(load)] {
        if (const std::shared_ptr<BackgroundLoad> cancelled = weak.lock(); cancelled && cancelled == runningLoad_)
            cancelLoading();
    });
    loadingThread_.start([this, load] {
        // The cancel flag is tested between reading the file and building the working copy, which
        // skips the costlier half. A cancel that comes later lets the copy be opened, and
        // finishBackgroundLoad() then discards it.
        QByteArray bytes;
        if (readFileForLoading(load->url, &bytes, &load->identity, &load->loaded.error)
            && checkDocumentData(bytes, &load->loaded.error) && !load->cancelled) {
            load->loaded = makeWorkingCopyManager(&bytes);
            if (load->loaded.manager)
                stopTransports(*load->loaded.manager);
            if (load->loaded.manager && load->revert && !load->loaded.manager->isReadOnly()) {
                // Must match, field by field, what writeRecoveryRecord() would make once the load
                // is adopted: this copy, this URL, the name taken at the start, and no unwritten
                // changes, since the copy is fresh from the file.
                const QBDocumentRecovery::Record record{load->loaded.manager->URL().toLocalFile(), load->url,
                                                        load->displayName, false};
                QBDocumentRecovery::writeRecord(record);
                // Kept as text both to compare with later and as a sign that a record file exists
                // and has to go if the load is not adopted.
                load->writtenRecord = recoveryRecordText(record);
            }
        }
        // The document waits for this thread before it goes, so it is still there.
        QMetaObject::invokeMethod(this, [this, load] { finishBackgroundLoad(load); }, Qt::QueuedConnection);
    });
}

void QBDocument::forgetUnadoptedLoad(BackgroundLoad& load) {
    // The record's path is derived from the manager's URL, so the record goes before the manager
    // is freed by the assignment below.
    if (load.loaded.manager && !load.writtenRecord.isEmpty())
        QFile::remove(QBDocumentRecovery::recordPath(load.loaded.manager->URL().toLocalFile()));
    load.loaded = LoadedManager();
}

void QBDocument::cancelLoading() {
    // Moving the pointer out makes a second cancel return at the test below.
    std::shared_ptr<BackgroundLoad> load = std::move(runningLoad_);
    if (!load)
        return;
    // The worker is not waited for: the caller is answered now, and what the worker still produces
    // is discarded when it reports back.
    load->cancelled = true;
    loading_ = false;
    hideLoadingProgress();
    // The state is already cleared at this point, so the completion may start another load.
    const std::function<void(const QBError&)> completion = std::move(load->completion);
    if (completion)
        completion(documentError(QBDocumentErrorCancelled, QBFrameworkLocalizedString(QStringLiteral("LoadCancelled"))));
}

void QBDocument::finishBackgroundLoad(const std::shared_ptr<BackgroundLoad>& load) {
    // The load has reported back, so the destructor no longer has to clean it up. The caller's
    // shared pointer keeps it alive here.
    std::erase(unfinishedLoads_, load);
    if (load->cancelled) {
        // Nothing of it was the document's: the manager goes with its working copy, record
        // and lock (its objects withdraw the work they kept for the main thread).
        forgetUnadoptedLoad(*load);
        return;
    }
    runningLoad_.reset();
    loading_ = false;
    hideLoadingProgress();
    // Worked out before the adoption, which moves the manager out of the load; tested afterwards,
    // a successful load would look like a failed one.
    const QBError error = load->loaded.manager ? QBError() : QBDocumentMessages::openFailure(load->url, load->loaded.error);
    if (load->loaded.manager)
        adoptBackgroundLoad(*load);
    // Called last, when the document already shows the new contents or has kept the old ones.
    const std::function<void(const QBError&)> completion = std::move(load->completion);
    if (completion)
        completion(error);
}

// Main thread only. The steps follow from one another: the manager must be the document's before
// didLoadData() reads it, and didReadURL() then resets the counts against the file that was read.
void QBDocument::adoptBackgroundLoad(BackgroundLoad& load) {
    if (load.revert) {
        // A save asked for while the file was read ends before its manager is replaced.
        waitForSaving();
        // The synchronizations pending on the old manager end before it is replaced.
        cancelPendingSynchronizations();
    }
    // The record the loading thread wrote is the one the document would write now.
    if (!load.writtenRecord.isEmpty())
        writtenRecoveryRecord_ = load.writtenRecord;
    // Started on the main thread and before the next line, which moves the manager out of the
    // load.
    startTransports(*load.loaded.manager);
    adoptManager(std::move(load.loaded), true);
    // Its objects made on the worker take up their main-thread work before the document reads them.
    QBMainThreadHandOver::handOver(databaseManager());
    didLoadData();
    didReadURL(load.url, load.identity);
}

void QBDocument::showLoadingProgress(const QString& text, int delayMs, std::function<void()> cancel) {
    hideLoadingProgress();
    // Equal limits of 0 and 0 make the bar show activity without a measure, as the length of a
    // load is not known.
    loadingProgress_ = new QProgressDialog(text, QString(), 0, 0);
    loadingProgress_->setAttribute(Qt::WA_DeleteOnClose);
    if (cancel) {
        loadingProgress_->setCancelButtonText(QBFrameworkLocalizedString(QStringLiteral("Cancel")));
        // Queued: the cancel deletes the window, which must not go inside its own signal.
        connect(loadingProgress_.data(), &QProgressDialog::canceled, this, std::move(cancel), Qt::QueuedConnection);
    } else {
        loadingProgress_->setCancelButton(nullptr);
    }
    loadingProgress_->setWindowTitle(QBFrameworkLocalizedString(QStringLiteral("Opening")));
    // Shown by the delay below, never by the dialog's own timer.
    loadingProgress_->setMinimumDuration(INT_MAX);
    // With no delay the window appears at once. Otherwise the timer belongs to the dialog, so a
    // load that ends within the delay deletes both and no window flashes up.
    if (delayMs <= 0) {
        loadingProgress_->show();
        return;
    }
    QTimer::singleShot(delayMs, loadingProgress_.data(), [progress = loadingProgress_] {
        if (progress)
            progress->show();
    });
}

// Work given here shares the single loading thread: it waits behind a load already running, and a
// later load waits behind it. The destructor waits for it too.
void QBDocument::runOnLoadingThread(std::function<void()> work) {
    loadingThread_.start(std::move(work));
}

QWidget* QBDocument::loadingProgressWindow() const {
    return loadingProgress_;
}

void QBDocument::hideLoadingProgress() {
    // Deleted now, so a show still pending never runs.
    delete loadingProgress_.data();
    loadingProgress_ = nullptr;
}

std::unique_ptr<QBDatabaseManager> QBDocument::openDatabaseManager(const QUrl& url, bool readOnly, QBError* error) {
    return QBDatabaseManager::open<QBDatabaseManager>(url, this, readOnly, true, error);
}

// The bare pointer is good for immediate use on the main thread, where managers are replaced. Work
// that lasts longer or runs elsewhere takes databaseManagerReference(), as a save does.
QBDatabaseManager* QBDocument::databaseManager() const {
    QMutexLocker locker(&managerMutex_);
    return databaseManager_.get();
}

std::shared_ptr<QBDatabaseManager> QBDocument::databaseManagerReference() const {
    QMutexLocker locker(&managerMutex_);
    return databaseManager_;
}

void QBDocument::setDatabaseManager(std::shared_ptr<QBDatabaseManager> manager) {
    // The observers move over first, so nothing still listens to the old manager when it goes.
    followManager(manager.get());
    {
        QMutexLocker locker(&managerMutex_);
        // After the swap the parameter holds the former manager. Freeing it can take long, and
        // inside the lock it would hold up any thread asking for the present one.
        databaseManager_.swap(manager);
    }
    // The replaced manager (and with it its working copy and record) goes here, outside the lock.
    if (manager)
        QFile::remove(QBDocumentRecovery::recordPath(manager->URL().toLocalFile()));
}

QBUndoManager* QBDocument::undoManager() const {
    QBDatabaseManager* manager = databaseManager();
    return manager ? manager->undoManager() : nullptr;
}

// Edited state

void QBDocument::followManager(QBDatabaseManager* manager) {
    // Cleared before the new manager is looked at, so a change is not counted for two managers,
    // and a null manager leaves nothing observed.
    undoObservers_.clear();
    handlerObservations_.clear();
    QBUndoManager* undo = manager ? manager->undoManager() : nullptr;
    if (!undo)
        return;
    // Switching a synchronization on or off is a change of the document.
    for (QBDocumentSynchronizationHandler* handler : manager->synchronizationHandlers())
        handlerObservations_.push_back(handler->observe(QStringLiteral("active"), [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
            updateChangeCount(ChangeType::Done);
        }));
    QBNotificationCenter& center = QBNotificationCenter::defaultCenter();
    // Undoing and redoing close groups of their own as they record the opposite step. Counting
    // these as new changes would cancel the notifications below: an undo at count 3 has to end at
    // 2 and not come back to 3.
    undoObservers_.push_back(center.addObserver(QBUndoManagerDidCloseUndoGroupNotification, undo, [this, undo](const QBNotification&) {
        if (!undo->isUndoing() && !undo->isRedoing())
            updateChangeCount(ChangeType::Done);
    }));
    undoObservers_.push_back(center.addObserver(QBUndoManagerDidUndoChangeNotification, undo,
                                                [this](const QBNotification&) { updateChangeCount(ChangeType::Undone); }));
    undoObservers_.push_back(center.addObserver(QBUndoManagerDidRedoChangeNotification, undo,
                                                [this](const QBNotification&) { updateChangeCount(ChangeType::Redone); }));
}

// changeCount_ moves with each edit, undo and redo, while savedChangeCount_ holds the count at
// which the contents matched the file. Undoing back to that count makes the document unedited
// again.
void QBDocument::updateChangeCount(ChangeType change) {
    const bool wasEdited = isDocumentEdited();
    switch (change) {
    // Say the file was saved at count 4 and one undo brought the count to 3. A new edit makes it 4
    // again with other contents, so the saved count is first moved to INT_MIN, which the running
    // count does not reach.
    case ChangeType::Done:
        // A new change after undoing past the saved state: that state cannot come back.
        if (changeCount_ < savedChangeCount_)
            savedChangeCount_ = INT_MIN;
        ++changeCount_;
        break;
    // A redo returns to a state the document already had, so the saved count stays valid: saved at
    // 4, two undos give 2 and two redos give 4, unedited again.
    case ChangeType::Redone:
        ++changeCount_;
        break;
    case ChangeType::Undone:
        --changeCount_;
        break;
    // Declares the present state the saved one without touching the running count.
    case ChangeType::Cleared:
        savedChangeCount_ = changeCount_;
        break;
    }
    editedStateMayHaveChanged(wasEdited);
}

void QBDocument::editedStateMayHaveChanged(bool wasEdited) {
    // wasEdited comes from the caller, read before it changed the counts, so the signal goes out
    // on a real change of state and not at each edit.
    const bool edited = isDocumentEdited();
    // A running timer is left alone: edits that follow do not push the autosave back, and it comes
    // one delay after the first of them. A negative delay turns the timed autosave off.
    if (edited && !autosaveTimer_.isActive() && autosaveDelayMs_ >= 0)
        autosaveTimer_.start(autosaveDelayMs_);
    if (!edited)
        autosaveTimer_.stop();
    if (edited != wasEdited)
        emit documentEditedChanged(edited);
}

void QBDocument::applicationStateChanged(int state) {
    if (state == Qt::ApplicationActive) {
        // Coming back to a locked document puts the cursor in the password field; otherwise the
        // document is told that it becomes active.
        if (protected_)
            activateUnlockController();
        else
            documentWillBecomeActive();
        return;
    }
    // Each state other than active counts as leaving, and the latest one sets the date. While the
    // document is locked the date stays as it was when it was last left unlocked.
    if (!protected_)
        backgroundDate_ = QBClock::now();
    // Leaving the program saves right away, without waiting for the timer.
    if (isDocumentEdited() && !viewingMode_)
        autosave();
}

int QBDocument::numberOfMinutesInBackground() const {
    // -1 tells that the document has not been left yet, which 0 minutes would not.
    if (!backgroundDate_.isValid())
        return -1;
    // Rounded to the nearest minute: 89 seconds give 1 and 90 give 2. The absolute value keeps the
    // answer from going negative when the clock has been set back.
    const double seconds = std::abs(double(backgroundDate_.msecsTo(QBClock::now()))) / 1000.0;
    return int(std::lround(seconds / 60.0));
}

// Saving

void QBDocument::saveDocument(SaveCompletion completion) {
    // A document without a file asks for one and goes on as a Save As. Closing that panel answers
    // with the cancelled error, which reaches the completion without an alert.
    QUrl url = fileURL_;
    SaveOperation operation = SaveOperation::Save;
    if (url.isEmpty()) {
        url = chooseSaveURL();
        operation = SaveOperation::SaveAs;
        if (url.isEmpty()) {
            if (completion)
                completion(documentError(QBDocumentErrorCancelled, QBFrameworkLocalizedString(QStringLiteral("The save was cancelled."))));
            return;
        }
    }
    // saveToURL() copies this flag into its request and clears it, so it covers this one save,
    // even if that has to wait in the queue.
    processSynchronizationHandlers_ = true;
    saveToURL(url, operation, [this, completion](const QBError& error) {
        if (!error.isNull() && error.code() != QBDocumentErrorCancelled)
            presentError(error);
        if (completion)
            completion(error);
    });
}

void QBDocument::saveDocumentAs(const QUrl& url, SaveCompletion completion) {
    // Does not ask for the synchronization handlers to be processed, as saveDocument() does; they
    // get the archive when the flag was already set or the user default calls for it.
    saveToURL(url, SaveOperation::SaveAs, [this, completion](const QBError& error) {
        if (!error.isNull() && error.code() != QBDocumentErrorCancelled)
            presentError(error);
        if (completion)
            completion(error);
    });
}

void QBDocument::autosave(SaveCompletion completion) {
    // A caller with a completion gets a save of its own, since it waits for an answer. The list
    // holds waiting requests and not the running one, whose snapshot may be older than the change
    // that led here.
    if (!completion) {
        // One waiting autosave covers every later change.
        for (const SaveRequest& pending : pendingSaves_) {
            if (pending.operation == SaveOperation::Autosave)
                return;
        }
    }
    // For an untitled document the URL is empty, and the save then commits to the working copy and
    // stops there.
    saveToURL(fileURL_, SaveOperation::Autosave, std::move(completion));
}

void QBDocument::saveToURL(const QUrl& url, SaveOperation operation, SaveCompletion completion) {
    SaveRequest request{url, operation, std::move(completion), processSynchronizationHandlers_};
    processSynchronizationHandlers_ = false;
    // saving_ covers the whole way from startSave() to finishSave(), a question to the user
    // included. Requests that come meanwhile wait and run in the order they were made.
    if (saving_) {
        pendingSaves_.push_back(std::move(request));
        return;
    }
    startSave(request);
}

bool QBDocument::fileChangedOnDisk() const {
    // Without a recorded identity there is nothing to compare, and the file counts as unchanged.
    return fileIdentity_.exists && QBDocumentFileIdentity::ofFile(fileURL_.toLocalFile()) != fileIdentity_;
}

void QBDocument::startSave(const SaveRequest& request) {
    saving_ = true;
    // Save As onto the document's own path is left out: the user has just picked that file in the
    // panel. SaveTo is left out as well.
    const bool overwritesOwnFile = !fileURL_.isEmpty() && request.url == fileURL_
        && (request.operation == SaveOperation::Save || request.operation == SaveOperation::Autosave);
    if (overwritesOwnFile && request.operation == SaveOperation::Autosave && fileReadOnly_) {
        // The file cannot take them: the changes wait in the working copy for a Save As.
        runSave({QUrl(), SaveOperation::Autosave, request.completion, false});
        return;
    }
    if (overwritesOwnFile && fileChangedOnDisk()) {
        if (request.operation == SaveOperation::Autosave) {
            // Never overwrite silently: keep the changes in the working copy
            // until the user decides at the next explicit save.
            runSave({QUrl(), SaveOperation::Autosave, request.completion, false});
            return;
        }
        // The answer comes from an alert, so this method returns with saving_ still true. Later
        // saves queue up until resolveConflict() goes on with this one.
        askAboutChangedFile([this, request](ConflictChoice choice) { resolveConflict(request, choice); });
        return;
    }
    runSave(request);
}

void QBDocument::resolveConflict(const SaveRequest& request, ConflictChoice choice) {
    // Holds for each choice that ends without saving. A revert that succeeds keeps it as well, so
    // canCloseDocument() leaves the document open on the contents just read and shows no error.
    QBError outcome = documentError(QBDocumentErrorCancelled, QBFrameworkLocalizedString(QStringLiteral("The save was cancelled.")));
    switch (choice) {
    // Goes straight to runSave(): startSave() would find the same changed file and ask again.
    case ConflictChoice::Overwrite:
        runSave(request);
        return;
    // Leaving the panel without a file falls through to the cancelled answer below.
    case ConflictChoice::SaveAs: {
        const QUrl url = chooseSaveURL();
        if (!url.isEmpty()) {
            runSave({url, SaveOperation::SaveAs, request.completion, request.processHandlers});
            return;
        }
        break;
    }
    case ConflictChoice::Revert: {
        saving_ = false;
        QBError revertError;
        if (!revertDocumentToSaved(&revertError))
            outcome = revertError;
        saving_ = true;
        break;
    }
    case ConflictChoice::Cancel:
        break;
    }
    // Cleared before the completion runs, so a save asked for there starts directly;
    // startNextSave() then sees saving_ set and leaves the queue alone.
    saving_ = false;
    if (request.completion)
        request.completion(outcome);
    startNextSave();
}

void QBDocument::runSave(const SaveRequest& request) {
    // A reference of its own, which keeps this manager alive through the snapshot and on the
    // saving thread.
    std::shared_ptr<QBDatabaseManager> manager = databaseManagerReference();
    if (!manager || manager->isReadOnly()) {
        saving_ = false;
        if (request.completion)
            request.completion(documentError(QBDocumentErrorWriteFailed, QBFrameworkLocalizedString(QStringLiteral("This document cannot be saved."))));
        startNextSave();
        return;
    }
    // Set before the snapshot begins: waitForSaving() loops on it, and finishSave() takes the
    // request from it.
    runningSave_ = std::make_unique<SaveRequest>(request);
    // Main thread: the changes, each holding a snapshot of its values, in slices
    // between events when there are many.
    changesSnapshot_ = std::make_unique<QBDatabaseChangesSnapshot>(*manager);
    // Holds the manager between slices, when control is back in the event loop. The snapshot above
    // is built first because it reads through the local pointer that is moved here.
    snapshotManager_ = std::move(manager);
    // The first slice runs at once, so a small set of changes reaches the saving thread without a
    // turn of the event loop.
    continueChangesSnapshot(QBDatabaseOperation::copySliceBudget());
}

// Takes the next slice and, after the last one, hands the changes to the saving thread. The
// destructor and waitForSaving() pass a zero budget and count on the snapshot being complete when
// the call returns.
void QBDocument::continueChangesSnapshot(std::chrono::nanoseconds budget) {
    // A slice left over in the event loop finds nothing to do when waitForSaving() has finished
    // the snapshot in the meantime.
    if (!changesSnapshot_)
        return;
    if (!changesSnapshot_->advance(budget)) {
        // A timer of 0 milliseconds lets the waiting events run before the next slice, which keeps
        // the window responsive.
        QTimer::singleShot(0, this, [this] { continueChangesSnapshot(QBDatabaseOperation::copySliceBudget()); });
        return;
    }
    QList<QBDatabaseChange> changes = changesSnapshot_->takeChanges();
    changesSnapshot_.reset();
    std::shared_ptr<QBDatabaseManager> manager = std::move(snapshotManager_);
    startSavingThread(*runningSave_, std::move(manager), std::move(changes));
}

void QBDocument::startSavingThread(const SaveRequest& request, std::shared_ptr<QBDatabaseManager> manager,
                                   QList<QBDatabaseChange> changes) {
    // An empty URL stands for a save into the working copy alone.
    const bool writeFile = !request.url.isEmpty();
    // The handlers' rows as they stand at the snapshot's moment.
    const bool process = writeFile
        && (request.processHandlers || QBUserDefaults::standardUserDefaults()->boolForKey(AlwaysProcessSynchronizationHandlersKey));

    auto result = std::make_unique<SaveResult>();
    // Read on the main thread once the snapshot is complete. Edits made while the saving thread
    // works raise changeCount_ above this value.
    result->startChangeCount = changeCount_;
    result->wroteFile = writeFile;
    // A SaveTo writes a copy elsewhere. The working copy then remains the place that must hold the
    // changes durably, so its transaction is flushed as usual.
    result->copiesIntoOwnFile = writeFile && request.operation != SaveOperation::SaveTo;
    // A version is kept at the first save over the document's own file after it was read, not at
    // each save and not when the target is another file.
    result->keepVersion = writeFile && !versionKeptThisSession_ && request.url == fileURL_;
    // Taken once, so the rows, the handlers and the archive they are given agree on the same
    // second.
    result->synchronizationDate = QBClock::nowToTheSecond();
    const QList<QBDocumentSynchronizationHandler*>& handlers = manager->synchronizationHandlers();
    // A handler handed the archive stores its new date, even when no handler changed otherwise.
    if (process && !QBDatabaseManager::containsSynchronizationHandlerChanges(changes)
        && std::any_of(handlers.cbegin(), handlers.cend(),
                       [](const QBDocumentSynchronizationHandler* handler) { return handler->shouldProcess(); }))
        changes.append(manager->synchronizationHandlerChanges());
    // The handlers' rows are matched to the handlers by position, which relies on the manager
    // giving both in the same order. In the changes object, row, object, row with two handlers,
    // the second item belongs to handler 0 and the fourth to handler 1.
    qsizetype handlerIndex = 0;
    for (QBDatabaseChange& change : changes) {
        if (!change.sql().startsWith(handlerRowStatement) || handlerIndex >= handlers.size())
            continue;
        QBDocumentSynchronizationHandler* handler = handlers.at(handlerIndex++);
        // A handler that does not get the archive keeps its former date in the row.
        const bool hands = process && handler->shouldProcess();
        if (hands)
            result->processedHandlers.append(handler);
        // Replaced in place, so the statements keep their order.
        change = handlerRowSnapshot(change, *handler, hands ? result->synchronizationDate : handler->lastSynchronizationDate());
    }

    // Taken out while the main thread still holds the manager; the saving thread gets plain
    // strings.
    const QString workingCopy = manager->URL().toLocalFile();
    const QString target = request.url.toLocalFile();
    const QString displayName = QFileInfo(target).fileName();
    result->manager = std::move(manager);
    // The pool's task has to be copyable, which a unique pointer would prevent, so the result goes
    // into a shared one.
    savingThread_.start([this, result = std::shared_ptr<SaveResult>(result.release()), changes = std::move(changes),
                         workingCopy, target, displayName]() mutable {
        // Freed as they are written, before the save answers: a hundred thousand snapshots
        // freed later, while the main thread takes the next save's, would make it wait on
        // the allocator.
        runSaveOnSavingThread(*result, std::move(changes), workingCopy, target, displayName);
        const std::shared_ptr<QBFileReplacement> replacement = std::move(result->replacement);
        {
            // The result is stored before finishSave() is posted, so the posted call finds it
            // unless waitForSaving() has already collected it.
            QMutexLocker locker(&resultMutex_);
            saveResult_ = std::make_unique<SaveResult>(std::move(*result));
        }
        QMetaObject::invokeMethod(this, [this] { finishSave(); }, Qt::QueuedConnection);
        if (replacement)
            replacement->releaseReplacedFile();
    });
}

void QBDocument::runSaveOnSavingThread(SaveResult& result, QList<QBDatabaseChange> changes,
                                       const QString& workingCopy, const QString& target, const QString& displayName) {
    // Flushing is switched off for this one transaction and back on right after, whether it
    // succeeded or not, so later transactions on the working copy reach the disk again.
    result.manager->setFlushesSaves(!result.copiesIntoOwnFile);
    result.saved = result.manager->executeChanges(std::move(changes), &result.outcome, &result.error);
    result.manager->setFlushesSaves(true);
    // Noted separately because saved can still be taken back below.
    result.committed = result.saved;
    savingThreadDidRunChanges();
    // With a target the message speaks of the user's file; a save into the working copy alone
    // keeps the plain error.
    if (!result.saved && !target.isEmpty())
        result.error = QBDocumentMessages::saveFailure(QUrl::fromLocalFile(target), result.error);
    if (!result.saved || !result.wroteFile)
        return;
    // The version is taken before the file is replaced, since its former contents are gone
    // afterwards. A failure here is logged and the save goes on.
    QBError versionError;
    if (result.keepVersion && QFileInfo::exists(target) && !QBDocumentVersions::keepVersionOfFile(target, &versionError))
        logError("Could not keep a version of a document:", versionError);
    // The saving thread frees the replaced file after it has answered.
    result.replacement = std::make_shared<QBFileReplacement>(target);
    if (!result.replacement->copyFrom(workingCopy)) {
        // The transaction stays committed. finishSave() sees committed without saved and marks the
        // changes as not yet written to the file.
        result.saved = false;
        // The committed changes now live in the working copy alone: they reach the disk
        // as a save into it alone would have made them.
        if (result.copiesIntoOwnFile && !result.manager->flushFile())
            logError("Could not flush a working copy:", documentError(QBDocumentErrorWriteFailed, workingCopy));
        // Tells apart a copy that could not be read from a target that could not be written, so
        // the message does not blame the user's disk or folder for the former.
        if (result.replacement->sourceFailed()) {
            result.error = documentError(QBDocumentErrorWriteFailed,
                                         localizedFormat("The working copy could not be read: %1", result.replacement->errorString()));
            return;
        }
        // The raw reason goes to the log; the user gets the cause derived from the target, the
        // size and that reason.
        const QString reason = result.replacement->errorString();
        const QString cause = QBDocumentMessages::writeFailureCause(
            QBDocumentMessages::writeConditions(target, result.replacement->size(), reason));
        logError("Could not write a document:", documentError(QBDocumentErrorWriteFailed, target + QStringLiteral(": ") + reason));
        result.error = documentError(QBDocumentErrorWriteFailed,
                                     QBFrameworkLocalizedString(QStringLiteral("The document “%1” could not be saved: %2"))
                                         .arg(QFileInfo(target).fileName(), cause));
        return;
    }
    // Read right after the replacement, so the next save compares the file with what was written
    // here and does not take the document's own write for a foreign change.
    result.identity = QBDocumentFileIdentity::ofFile(target);

    if (result.processedHandlers.isEmpty())
        return;
    // The hand-over is a service on top of the save: its failure does not undo it.
    const QString archive = QBFileManager::validPathForCreatingNewFileAtPath(workingCopy + QStringLiteral(".zip"));
    if (QBFileManager::zipFiles({workingCopy}, archive, QString(), displayName, &result.handoverError)) {
        for (QBDocumentSynchronizationHandler* handler : std::as_const(result.processedHandlers)) {
            // The date the saved rows hold: transports stamp the archive with it.
            handler->setLastSynchronizationDate(result.synchronizationDate);
            if (!handler->handleArchiveURL(QUrl::fromLocalFile(archive), &result.handoverError)) {
                // finishSave() judges the hand-over by this error alone, so a handler that fails
                // without giving a reason gets a general one.
                if (result.handoverError.isNull())
                    result.handoverError = documentError(QBDocumentErrorWriteFailed, QBFrameworkLocalizedString(QStringLiteral("The document could not be handed to its synchronization.")));
                break;
            }
        }
    }
    // The archive goes as soon as the handlers have returned. A handler has to take what it needs
    // from it within handleArchiveURL().
    QFile::remove(archive);
}

// Runs on the main thread, posted by the saving thread or called directly by waitForSaving(). The
// first call takes the result out, and the other finds none and returns.
void QBDocument::finishSave() {
    std::unique_ptr<SaveResult> result;
    {
        QMutexLocker locker(&resultMutex_);
        result = std::move(saveResult_);
    }
    if (!result || !runningSave_)
        return;
    // A copy, because the running request is reset next. That reset ends the loop in
    // waitForSaving() unless another save starts below.
    const SaveRequest request = *runningSave_;
    runningSave_.reset();
    const bool wasEdited = isDocumentEdited();

    // Row ids, or the counts that make the next save write the objects again.
    result->manager->applySaveOutcome(result->outcome);
    if (result->saved && result->wroteFile) {
        // The saved rows hold this date for each processed handler, including those after one that
        // failed, so the objects are brought in line with them.
        for (QBDocumentSynchronizationHandler* handler : std::as_const(result->processedHandlers))
            handler->setLastSynchronizationDate(result->synchronizationDate);
        // A hand-over that works clears the flag, so the next failure is shown again.
        if (!result->handoverError.isNull())
            noteHandoverFailure(result->handoverError);
        else if (!result->processedHandlers.isEmpty())
            handoverFailureShown_ = false;
        // A SaveTo only puts a copy elsewhere: the document keeps its URL, its file identity and
        // its edited state.
        if (request.operation != SaveOperation::SaveTo) {
            committedUnwritten_ = false;
            versionKeptThisSession_ = versionKeptThisSession_ || result->keepVersion;
            setFileURL(request.url);
            fileIdentity_ = result->identity;
            // The count from the snapshot, not the present one. If the save began at 5 and two
            // edits came during it, the count is 7 and the saved count 5, so the document rightly
            // stays edited.
            savedChangeCount_ = result->startChangeCount;
        }
    }
    // True for an autosave that had no file to write, and for a save whose transaction went
    // through while the file could not be replaced.
    if (result->committed && !(result->saved && result->wroteFile))
        committedUnwritten_ = true;
    writeRecoveryRecord();
    const QBError error = result->saved ? QBError() : result->error;
    if (!error.isNull())
        logError("Could not save a document:", error);
    // Cleared before the signals and the completion, so a receiver can start another save from
    // there.
    saving_ = false;
    // Gives up the save's reference to the manager before others are told.
    result.reset();
    editedStateMayHaveChanged(wasEdited);
    if (error.isNull() && !request.url.isEmpty() && request.operation != SaveOperation::SaveTo)
        emit didSave(request.url);
    if (request.completion)
        request.completion(error);
    // If the completion started a save of its own, this returns and the queue goes on when that
    // one ends.
    startNextSave();
}

// Each failure is logged, but the user sees an alert only for the first in a row; finishSave()
// clears the flag after a success.
void QBDocument::noteHandoverFailure(const QBError& error) {
    logError("Could not hand the document to its synchronization:", error);
    if (handoverFailureShown_)
        return;
    handoverFailureShown_ = true;
    presentError(error);
}

void QBDocument::startNextSave() {
    if (saving_ || pendingSaves_.empty())
        return;
    // Taken off the queue before it starts, oldest first.
    SaveRequest next = std::move(pendingSaves_.front());
    pendingSaves_.erase(pendingSaves_.begin());
    startSave(next);
}

void QBDocument::waitForSaving() {
    // A loop, because finishSave() may start the next waiting request and that one has to end too.
    // It blocks the main thread. A save held up by the question about a changed file has no
    // running request yet and is not waited for.
    while (runningSave_) {
        continueChangesSnapshot(std::chrono::nanoseconds::zero());
        savingThread_.waitForDone();
        finishSave();
    }
}

// Revert and duplicate

bool QBDocument::revertToContentsOfURL(const QUrl& url, QBError* error) {
    // The save has to end before its manager is replaced. Unlike the background revert, this one
    // reads and opens the file while the caller waits.
    waitForSaving();
    cancelPendingSynchronizations();
    return readFromURL(url, error);
}

bool QBDocument::revertDocumentToSaved(QBError* error) {
    if (fileURL_.isEmpty()) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorNoFile, QBFrameworkLocalizedString(QStringLiteral("DocumentNeverSaved")));
        return false;
    }
    return revertToContentsOfURL(fileURL_, error);
}

std::optional<QByteArray> QBDocument::currentContents(QBError* error) {
    // The running save and the commit below write to the same working copy, so the save is
    // finished first.
    waitForSaving();
    std::shared_ptr<QBDatabaseManager> manager = databaseManagerReference();
    if (!manager) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorNoFile, QBFrameworkLocalizedString(QStringLiteral("The document has no contents.")));
        return std::nullopt;
    }
    if (!manager->isReadOnly()) {
        // Commits the changes so that the bytes of the file hold them. The change counts stay as
        // they are: the user's own file has not been written, so the document remains edited, and
        // the recovery record notes the unwritten changes.
        if (!manager->saveChanges(manager->computeChanges(), error))
            return std::nullopt;
        committedUnwritten_ = true;
        writeRecoveryRecord();
    }
    QFile file(manager->URL().toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorOpenFailed, localizedFormat("The working copy could not be read: %1", file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

// Turns loaded contents into a document of their own: the handlers are reset and the root object
// gets a new id, so it is not mistaken for the one it came from. Counting this as a change leaves
// it unsaved.
void QBDocument::becomeDuplicate() {
    cancelPendingSynchronizations();
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return;
    for (QBDocumentSynchronizationHandler* handler : manager->synchronizationHandlers())
        handler->reset();
    if (QBDatabaseObject* root = manager->rootObject())
        root->setID(QB::uniqueID());
    updateChangeCount(ChangeType::Done);
}

QString QBDocument::recoveryRecordText(const QBDocumentRecovery::Record& record) {
    // A file path cannot contain a NUL, so the fields cannot run together: "ab" with "c" and "a"
    // with "bc" give different texts.
    return QStringList{record.copyPath, record.origin.toString(), record.displayName,
                       record.unwrittenChanges ? QStringLiteral("1") : QStringLiteral("0")}
        .join(QChar(0));
}

void QBDocument::writeRecoveryRecord() {
    QBDatabaseManager* manager = databaseManager();
    // A read-only manager takes no changes, so there is nothing to recover.
    if (!manager || manager->isReadOnly())
        return;
    const QBDocumentRecovery::Record record{manager->URL().toLocalFile(), fileURL_, displayName(), committedUnwritten_};
    const QString written = recoveryRecordText(record);
    // Writing the record syncs a file, so an equal one is not written again. The file's existence
    // is checked too, because equal text is of no use once the record itself has been removed.
    if (written == writtenRecoveryRecord_ && QFileInfo::exists(QBDocumentRecovery::recordPath(record.copyPath)))
        return;
    QBDocumentRecovery::writeRecord(record);
    writtenRecoveryRecord_ = written;
}

// Versions, restore and backups

QList<QBDocumentVersions::Version> QBDocument::versions() const {
    if (fileURL_.isEmpty())
        return {};
    return QBDocumentVersions::versionsOfFile(fileURL_.toLocalFile());
}

void QBDocument::restoreContentsOfURL(const QUrl& url, std::function<void(const QBError&)> completion) {
    // The completion is required here, and it is called before this method returns, whichever way
    // it ends.
    if (fileURL_.isEmpty()) {
        completion(documentError(QBDocumentErrorNoFile, QBFrameworkLocalizedString(QStringLiteral("DocumentNeverSaved"))));
        return;
    }
    // First make sure the file opens, on a private read-only copy.
    QFile source(url.toLocalFile());
    if (!url.isLocalFile() || !QFileInfo(source.fileName()).isFile() || !source.open(QIODevice::ReadOnly)) {
        completion(documentError(QBDocumentErrorOpenFailed, localizedFormat("The file “%1” could not be read.", url.toDisplayString())));
        return;
    }
    // The contents are held in memory from here on for the trial; the source file itself is copied
    // later, when the trial has succeeded.
    const QByteArray bytes = source.readAll();
    if (bytes.size() < sqliteHeaderSize || !bytes.startsWith(sqliteHeader)) {
        completion(documentError(QBDocumentErrorNotADocument,
                                 QBFrameworkLocalizedString(QStringLiteral("The file is not a document of this program, or it is damaged."))));
        return;
    }
    QBError error;
    const QString trial = QBDocumentWorkingCopy::newPath(fileNameExtension());
    if (!QBDocumentWorkingCopy::prepareDirectory(&error) || !QBDocumentWorkingCopy::writeBytes(bytes, trial, &error)) {
        completion(error);
        return;
    }
    // The trial manager is a temporary that ends with this statement, so its file is closed before
    // it is removed on the next line.
    const bool opens = openDatabaseManager(QUrl::fromLocalFile(trial), true, &error) != nullptr;
    QFile::remove(trial);
    if (!opens) {
        completion(error);
        return;
    }
    // Otherwise a save still running could write over the restored file.
    waitForSaving();
    // The file as it stands is kept as a version before it is overwritten. If that fails, the copy
    // is not attempted and the file stays untouched.
    if (!QBDocumentVersions::keepVersionOfFile(fileURL_.toLocalFile(), &error)
        || !QBFileManager::copyAtomicallyItemAtURL(url, fileURL_, &error)) {
        completion(error);
        return;
    }
    // Only now do the open contents change. An error of this last step goes to the same
    // completion.
    revertToContentsOfURL(fileURL_, &error);
    completion(error);
}

// The completion gets the archive's path, its file name and an error text: either the first two
// are filled and the text is empty, or the reverse. A finished archive stays in the temporary
// folder for the receiver to use and remove.
void QBDocument::saveAndZipDocument(std::function<void(const QString&, const QString&, const QString&)> completion) {
    if (fileURL_.isEmpty()) {
        completion({}, {}, QBFrameworkLocalizedString(QStringLiteral("DocumentNeverSaved")));
        return;
    }
    // Goes through the ordinary save queue, so a file changed by another program is asked about
    // here as well, and a cancel there ends the backup.
    saveToURL(fileURL_, SaveOperation::Save, [this, completion](const QBError& error) {
        if (!error.isNull()) {
            logError("Could not save a document for its backup:", error);
            completion({}, {}, QBFrameworkLocalizedString(QStringLiteral("ErrorSavingDocument")));
            return;
        }
        const QString document = fileURL_.toLocalFile();
        const QString archive = QBFileManager::validPathForCreatingNewFileAtPath(
            QDir::temp().filePath(QFileInfo(document).fileName() + QStringLiteral(".zip")));
        QBError zipError;
        if (!QBFileManager::zipFiles({document}, archive, QString(), QString(), &zipError)) {
            logError("Could not zip a document:", zipError);
            // Clears away what a failed attempt may have left.
            QFile::remove(archive);
            completion({}, {}, QBFrameworkLocalizedString(QStringLiteral("ErrorZippingDocument")));
            return;
        }
        completion(archive, QFileInfo(archive).fileName(), {});
    });
}

void QBDocument::unzipAndRestoreDocumentFromArchive(const QString& archivePath, std::function<void(const QString&)> completion) {
    if (fileURL_.isEmpty()) {
        completion(QBFrameworkLocalizedString(QStringLiteral("DocumentNeverSaved")));
        return;
    }
    QBError error;
    const QString extracted = QBFileManager::unzipDocumentWithExtensions({fileNameExtension()}, archivePath, &error);
    if (extracted.isEmpty()) {
        logError("Could not extract a document:", error);
        completion(QBFrameworkLocalizedString(QStringLiteral("ErrorUnzippingDocument")));
        return;
    }
    // restoreContentsOfURL() has finished with the extracted file by the time it answers, so the
    // file can go here. An empty text means success.
    restoreContentsOfURL(QUrl::fromLocalFile(extracted), [extracted, completion](const QBError& restoreError) {
        QFile::remove(extracted);
        completion(restoreError.isNull() ? QString() : restoreError.message());
    });
}

// Closing

void QBDocument::canCloseDocument(std::function<void(bool)> completion) {
    // Answers true when nothing would be lost: no changes since the last save, or a document
    // opened for viewing.
    if (!isDocumentEdited() || viewingMode_) {
        completion(true);
        return;
    }
    // Closing waits for the save. Both a cancel and a failure keep the document open, but only the
    // failure brings an alert.
    auto closeAfterSave = [this, completion](const QBError& error) {
        if (error.isNull()) {
            completion(true);
            return;
        }
        if (error.code() != QBDocumentErrorCancelled)
            presentError(error);
        completion(false);
    };
    if (!fileURL_.isEmpty() && fileReadOnly_) {
        // Saving in place cannot succeed: offer another file, or closing without the changes.
        askToSaveReadOnlyBeforeClosing([this, completion, closeAfterSave](CloseChoice choice) {
            if (choice == CloseChoice::DontSave) {
                completion(true);
                return;
            }
            // Cancel leaves the URL empty just as leaving the panel does, so both end in a refusal
            // to close.
            const QUrl url = choice == CloseChoice::Save ? chooseSaveURL() : QUrl();
            if (url.isEmpty())
                completion(false);
            else
                saveToURL(url, SaveOperation::SaveAs, closeAfterSave);
        });
        return;
    }
    if (!fileURL_.isEmpty()) {
        // Autosave in place; a changed file on disk is asked about, never overwritten silently.
        saveToURL(fileURL_, SaveOperation::Save, closeAfterSave);
        return;
    }
    // An untitled document has no place to be saved silently, so the user decides. Closing without
    // saving answers true and leaves the changes unwritten.
    askToSaveBeforeClosing([this, completion, closeAfterSave](CloseChoice choice) {
        switch (choice) {
        case CloseChoice::Save: {
            const QUrl url = chooseSaveURL();
            if (url.isEmpty())
                completion(false);
            else
                saveToURL(url, SaveOperation::SaveAs, closeAfterSave);
            return;
        }
        case CloseChoice::DontSave:
            completion(true);
            return;
        case CloseChoice::Cancel:
            completion(false);
            return;
        }
    });
}

// Neither asks nor saves changes; canCloseDocument() settles that beforehand.
void QBDocument::close() {
    waitForSaving();
    // Stopped after the wait, because the end of a save can start the timer again.
    autosaveTimer_.stop();
    closeSynchronizations();
    emit didClose(this);
}

// Questions

void QBDocument::askAboutChangedFile(std::function<void(ConflictChoice)> answer) {
    auto* alert = new QBAlert(
        QBFrameworkLocalizedString(QStringLiteral("The file has been changed by another application.")),
        QBFrameworkLocalizedString(QStringLiteral("Overwrite it with this document, revert to the file on disk, or save this document elsewhere?")),
        QBFrameworkLocalizedString(QStringLiteral("Cancel")),
        {QBFrameworkLocalizedString(QStringLiteral("Overwrite")), QBFrameworkLocalizedString(QStringLiteral("Revert")),
         QBFrameworkLocalizedString(QStringLiteral("Save As…"))},
        windowForSheet());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->showInWindow(windowForSheet(), activities_, [answer](QBAlert*, qint64 index) {
        // The order follows the alert's buttons: index 1 is Revert. An index outside 0 to 2 counts
        // as Cancel, so a new button needs an entry here at the same place.
        static const ConflictChoice choices[] = {ConflictChoice::Overwrite, ConflictChoice::Revert, ConflictChoice::SaveAs};
        answer(index >= 0 && index < 3 ? choices[index] : ConflictChoice::Cancel);
    });
}

void QBDocument::askToSaveBeforeClosing(std::function<void(CloseChoice)> answer) {
    auto* alert = new QBAlert(
        localizedFormat("Do you want to save the changes made to the document “%1”?", displayName()),
        QBFrameworkLocalizedString(QStringLiteral("Your changes will be lost if you don't save them.")),
        QBFrameworkLocalizedString(QStringLiteral("Cancel")),
        {QBFrameworkLocalizedString(QStringLiteral("Save")), QBFrameworkLocalizedString(QStringLiteral("Don't Save"))},
        windowForSheet());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->showInWindow(windowForSheet(), activities_, [answer](QBAlert*, qint64 index) {
        // Index 0 is Save and 1 is Don't Save, in the order of the buttons above; anything else
        // keeps the document open.
        answer(index == 0 ? CloseChoice::Save : index == 1 ? CloseChoice::DontSave : CloseChoice::Cancel);
    });
}

void QBDocument::askToSaveReadOnlyBeforeClosing(std::function<void(CloseChoice)> answer) {
    auto* alert = new QBAlert(
        localizedFormat("The document “%1” is read-only: your changes cannot be saved in it.", QFileInfo(fileURL_.toLocalFile()).fileName()),
        QBFrameworkLocalizedString(QStringLiteral("Save them as another document, or close without saving them?")),
        QBFrameworkLocalizedString(QStringLiteral("Cancel")),
        {QBFrameworkLocalizedString(QStringLiteral("Save As…")), QBFrameworkLocalizedString(QStringLiteral("Don't Save"))},
        windowForSheet());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->showInWindow(windowForSheet(), activities_, [answer](QBAlert*, qint64 index) {
        // Save stands here for the first button, Save As: canCloseDocument() asks for another file
        // before it saves.
        answer(index == 0 ? CloseChoice::Save : index == 1 ? CloseChoice::DontSave : CloseChoice::Cancel);
    });
}

QUrl QBDocument::chooseSaveURL() {
    // For an extension of abc this gives "Documents (*.abc)", the form the file dialog expects.
    const QString filter = QBFrameworkLocalizedString(QStringLiteral("Documents")) + QStringLiteral(" (*.") + fileNameExtension() + QLatin1Char(')');
    // Beside the document's own file, else in the user's documents folder.
    const QString folder = fileURL_.isLocalFile() ? QFileInfo(fileURL_.toLocalFile()).absolutePath() : QB::documentsFolder();
    // The present name with the document's extension is proposed. Leaving the panel gives an empty
    // path and so an empty URL, which the callers treat as a cancel.
    const QString path = QFileDialog::getSaveFileName(windowForSheet(), QBFrameworkLocalizedString(QStringLiteral("Save")),
                                                      QDir(folder).filePath(displayName() + QLatin1Char('.') + fileNameExtension()), filter);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

void QBDocument::presentError(const QBError& error) {
    auto* alert = new QBAlert(error.message(), QString(), QString(), {}, windowForSheet());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->showInWindow(windowForSheet(), activities_, {});
}

// Lock and unlock

void QBDocument::windowDidLoad() {
    // The contents may have been loaded before there was a window. protected_ was set then, and
    // the cover can be shown only now.
    if (protected_)
        showUnlockView();
    else
        updateValidatedActions();
}

QBDocumentUnlockView* QBDocument::unlockView() const {
    return unlockView_;
}

QBDocumentLockView* QBDocument::lockView() const {
    return lockView_;
}

bool QBDocument::hasPassword() const {
    QBDatabaseManager* manager = databaseManager();
    // A document without a password accepts the empty one, so refusing it shows that a password is
    // set. removeLock() relies on the same rule.
    return manager && !manager->checkPassword(QString());
}

bool QBDocument::unlockWithPassword(const QString& password) {
    QBDatabaseManager* manager = databaseManager();
    return manager && manager->checkPassword(password);
}

void QBDocument::activateUnlockController() {
    if (unlockView_)
        unlockView_->passwordField()->setFocus(Qt::OtherFocusReason);
}

QWidget* QBDocument::contentHost() const {
    // Null without a window, which is why showUnlockView() and showLockView() test
    // windowForSheet() before they place a cover.
    QWidget* window = windowForSheet();
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        // A central widget that is the main view itself hides with it: the covers then sit
        // on the window, over the central area.
        QWidget* central = mainWindow->centralWidget();
        return central && central != mainView() ? central : window;
    }
    return window;
}

QRect QBDocument::coverGeometry(const QWidget* cover) const {
    // Without a main window as host the cover fills it. Otherwise it starts at the central area:
    // in a host of 800 by 600 with that area's top at 60, the result is 800 wide and 540 high from
    // y 60.
    QWidget* host = contentHost();
    auto* mainWindow = qobject_cast<QMainWindow*>(host);
    if (!mainWindow || !mainWindow->centralWidget())
        return host->rect();
    // The central area keeps its top edge (under the menus and toolbar) as the window resizes.
    const int top = cover && cover->parentWidget() == host ? cover->y() : mainWindow->centralWidget()->geometry().top();
    // A cover already in place keeps its own top, because the central widget may be the hidden
    // main view and then no longer tells where the area begins. The first placement passes null
    // and takes the widget's top.
    return QRect(0, top, host->width(), host->height() - top);
}

QWidget* QBDocument::mainView() const {
    auto* controller = qobject_cast<QBViewController*>(mainViewController_.data());
    return controller ? controller->view() : nullptr;
}

void QBDocument::coverWindow(QWidget* cover) {
    QWidget* host = contentHost();
    // Measured before the cover becomes the host's child, from the central area as it is laid out
    // now.
    const QRect area = coverGeometry(nullptr);
    // Giving a widget a new parent hides it, so show() has to come after this. Installing the
    // filter again for a second cover does not double it, as Qt keeps one entry per filter object.
    cover->setParent(host);
    cover->setGeometry(area);
    cover->raise();
    cover->show();
    // Keeps covering the window as it is resized.
    host->installEventFilter(this);
}

bool QBDocument::eventFilter(QObject* watched, QEvent* event) {
    // Covers lie outside any layout, so they have to be resized by hand. The event is passed on,
    // and the window handles its own resizing as usual.
    if (event->type() == QEvent::Resize && watched == contentHost()) {
        for (QWidget* cover : {static_cast<QWidget*>(unlockView_.data()), static_cast<QWidget*>(lockView_.data())}) {
            if (cover)
                cover->setGeometry(coverGeometry(cover));
        }
    }
    return QObject::eventFilter(watched, event);
}

void QBDocument::setWindowChromeEnabled(bool enabled) {
    // The covers begin below the toolbars, which would otherwise still react while the contents
    // are hidden.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(windowForSheet())) {
        for (QToolBar* toolBar : mainWindow->findChildren<QToolBar*>())
            toolBar->setEnabled(enabled);
    }
}

void QBDocument::fadeOutAndRemove(QWidget* view, std::function<void()> done) {
    // The effect and the animation belong to the view and go with it. If the view is deleted
    // early, the animation ends unfinished and done is not called.
    auto* effect = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", view);
    fade->setDuration(500);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QPointer<QWidget> guarded(view);
    // deleteLater() because the animation that is reporting is a child of the view and cannot be
    // deleted from within its own signal.
    connect(fade, &QPropertyAnimation::finished, this, [guarded, done] {
        if (guarded)
            guarded->deleteLater();
        if (done)
            done();
    });
    fade->start();
}

void QBDocument::showUnlockView() {
    // Set even without a window, so the actions are disabled at once and windowDidLoad() knows
    // that a cover is due.
    protected_ = true;
    updateValidatedActions();
    if (!windowForSheet() || unlockView_)
        return;
    // Sheets stay as they are, out of sight until the document is unlocked.
    for (QWidget* child : windowForSheet()->findChildren<QWidget*>()) {
        if (child->isWindow() && child->isVisible()) {
            hiddenSheets_.append(child);
            child->hide();
        }
    }
    // The two covers do not stand together: the one for setting a password gives way, and what was
    // typed in it goes with it.
    if (lockView_) {
        lockView_->deleteLater();
        lockView_.clear();
    }
    unlockView_ = new QBDocumentUnlockView;
    connect(unlockView_, &QBDocumentUnlockView::unlockRequested, this, [this](const QString& password) { unlock(password); });
    // Placed while the main view is still visible, because the cover's position comes from the
    // central widget, which may be that very view.
    coverWindow(unlockView_);
    if (QWidget* view = mainView())
        view->hide();
    setWindowChromeEnabled(false);
    // Last, when the field is on screen and can take the focus.
    activateUnlockController();
}

bool QBDocument::unlock(const QString& password) {
    if (!unlockWithPassword(password)) {
        if (unlockView_)
            QB::shakeWithDelegate(unlockView_->passwordField());
        return false;
    }
    // Changed before updateValidatedActions(), which asks this flag whether to enable the actions.
    protected_ = false;
    if (QWidget* view = mainView())
        view->show();
    setWindowChromeEnabled(true);
    updateValidatedActions();
    // Only the sheets that showUnlockView() hid come back, so one hidden for another reason stays
    // hidden. Those closed in the meantime are null and are skipped.
    for (const QPointer<QWidget>& sheet : std::as_const(hiddenSheets_)) {
        if (sheet)
            sheet->show();
    }
    hiddenSheets_.clear();
    if (unlockView_) {
        QBDocumentUnlockView* view = unlockView_;
        // Cleared before the fade, so the document no longer counts as covered and a new cover can
        // go up while this one is still fading.
        unlockView_.clear();
        // The password does not stay in the field for the half second of the fade.
        view->passwordField()->clear();
        fadeOutAndRemove(view, {});
    }
    documentWillBecomeActive();
    return true;
}

void QBDocument::workspaceWillSleep() {
    // A document without a password has nothing to ask for, and one already locked keeps its
    // cover.
    if (hasPassword() && !protected_)
        showUnlockView();
}

void QBDocument::showLockView() {
    // Not offered while the document is locked, twice at once or without a window. Showing it
    // changes nothing in the document; that happens in lock() or removeLock().
    if (protected_ || lockView_ || !windowForSheet())
        return;
    lockView_ = new QBDocumentLockView;
    lockView_->setHasPassword(hasPassword());
    connect(lockView_, &QBDocumentLockView::lockRequested, this, [this] { lock(); });
    connect(lockView_, &QBDocumentLockView::removeLockRequested, this, [this] { removeLock(); });
    connect(lockView_, &QBDocumentLockView::cancelRequested, this, &QBDocument::hideLockView);
    coverWindow(lockView_);
    setWindowChromeEnabled(false);
    if (QWidget* view = mainView())
        view->hide();
}

// Sets or changes the password from the fields of the lock view. The document stays open
// afterwards, since protected_ is not touched.
bool QBDocument::lock() {
    QBDatabaseManager* manager = databaseManager();
    if (!lockView_ || !manager)
        return false;
    const QString current = lockView_->currentPasswordField()->text();
    const QString password = lockView_->newPasswordField()->text();
    const QString confirmation = lockView_->confirmPasswordField()->text();
    // Changing a password takes the present one; a document without one skips this test.
    if (hasPassword() && !manager->checkPassword(current)) {
        lockView_->clearFields();
        QB::shakeWithDelegate(lockView_->currentPasswordField());
        return false;
    }
    // An empty password is refused because it is the sign for no password, which is what
    // removeLock() sets.
    if (password.isEmpty() || password != confirmation) {
        lockView_->newPasswordField()->clear();
        lockView_->confirmPasswordField()->clear();
        QB::shakeWithDelegate(lockView_->newPasswordField());
        QB::shakeWithDelegate(lockView_->confirmPasswordField());
        return false;
    }
    manager->protectWithPassword(password);
    // Counted as a change, so the password reaches the user's file with the next save.
    updateChangeCount(ChangeType::Done);
    hideLockView();
    return true;
}

bool QBDocument::removeLock() {
    QBDatabaseManager* manager = databaseManager();
    if (!lockView_ || !manager)
        return false;
    if (!manager->checkPassword(lockView_->currentPasswordField()->text())) {
        lockView_->clearFields();
        QB::shakeWithDelegate(lockView_->currentPasswordField());
        return false;
    }
    // The empty password takes the protection away; hasPassword() answers false from then on.
    manager->protectWithPassword(QString());
    updateChangeCount(ChangeType::Done);
    hideLockView();
    return true;
}

void QBDocument::hideLockView() {
    if (!lockView_)
        return;
    QBDocumentLockView* view = lockView_;
    // Cleared first, so the view counts as gone while it fades out, and the typed passwords are
    // wiped before the fade begins.
    lockView_.clear();
    view->clearFields();
    if (QWidget* main = mainView())
        main->show();
    setWindowChromeEnabled(true);
    fadeOutAndRemove(view, {});
}

void QBDocument::addValidatedAction(QAction* action) {
    validatedActions_.append(action);
    // Brought in line at once, so an action added while the document is locked starts out
    // disabled.
    action->setEnabled(validateUserInterfaceItem(action));
}

void QBDocument::removeValidatedAction(QAction* action) {
    validatedActions_.removeAll(action);
}

void QBDocument::updateValidatedActions() {
    // The list does not own the actions. One deleted without being removed here turns null and is
    // passed over.
    for (const QPointer<QAction>& action : std::as_const(validatedActions_)) {
        if (action)
            action->setEnabled(validateUserInterfaceItem(action));
    }
}

bool QBDocument::validateUserInterfaceItem(const QAction*) const {
    // Does not look at the action: locking disables all the registered ones alike.
    return !protected_;
}

// Printing

QBPrintInfo& QBDocument::printInfo() {
    // An empty name selects the document's own settings; another name selects an entry stored
    // under it.
    const QString name = currentPrintInfoName();
    if (name.isEmpty())
        return ownPrintInfo_;
    if (QBPrintInfo* named = printInfos_.printInfoForName(name))
        return *named;
    // The first request for a name starts from the default printer's page layout. The result is
    // stored and returned by reference, so later requests find the same settings.
    QBPrintInfo made = QBPrintInfo::fromPageLayout(QPrinter().pageLayout());
    configureDefaultPrintInfo(made, name);
    return printInfos_.setPrintInfo(made, name);
}

void QBDocument::setPrintInfo(const std::optional<QBPrintInfo>& info) {
    // No value means back to the defaults: the unnamed settings are reset here, while a named
    // entry is removed and made anew by the next printInfo().
    const QString name = currentPrintInfoName();
    if (name.isEmpty()) {
        ownPrintInfo_ = info.value_or(QBPrintInfo());
        return;
    }
    if (info)
        printInfos_.setPrintInfo(*info, name);
    else
        printInfos_.removePrintInfo(name);
}

void QBDocument::configureDefaultPrintInfo(QBPrintInfo& info, const QString&) {
    info.setMinimumMargins();
    info.setHorizontallyCentered(false);
    info.setVerticallyCentered(false);
}

void QBDocument::printView(QBPrintView* view) {
    // The dialog holds the printer by a bare pointer. The connection below shares its ownership,
    // so the printer lives as long as the dialog does.
    auto printer = std::make_shared<QPrinter>();
    printer->setPageLayout(printInfo().pageLayout());
    printer->setDocName(displayName());
    auto* dialog = new QPrintDialog(printer.get(), windowForSheet());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (QBPrintViewSettingsController* settings = view->settingsController(); settings && settings->view())
        dialog->setOptionTabs({settings->view()});
    // The dialog stays open for as long as the user likes, and the view may be gone when it is
    // accepted.
    QPointer<QBPrintView> guarded(view);
    connect(dialog, &QDialog::accepted, this, [this, guarded, printer] {
        if (!guarded)
            return;
        QBPrintOperation operation(guarded, printer.get());
        operation.setJobTitle(displayName());
        QBError error;
        if (!operation.run(&error))
            presentError(error);
    });
    // open() returns at once; the printing itself happens in the accepted handler above.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

void QBDocument::exportViewToPDF(QBPrintView* view, const QString& path, std::function<void(const QBError&)> completion) {
    // Noted before the export, so a failure removes a half-written file only where none existed,
    // and a file the user already had is not deleted.
    const bool existed = QFileInfo::exists(path);
    QBError error;
    if (!view || !QBPrintOperation::exportViewToPDF(view, path, displayName(), &error)) {
        // Covers a null view as well as an export that fails without giving a reason, so the
        // completion does not take either for a success.
        if (error.isNull())
            error = documentError(QBDocumentErrorWriteFailed, QBFrameworkLocalizedString(QStringLiteral("The PDF could not be written.")));
        if (!existed)
            QFile::remove(path);
    }
    if (completion)
        completion(error);
}

namespace {
// One printer serves the whole process and is not owned here. It has to outlive the dialogs and
// jobs that use it, since they keep the bare pointer.
QBHTMLPrinter* registeredHTMLPrinter = nullptr;
} // namespace

void QBDocument::setHTMLPrinter(QBHTMLPrinter* printer) {
    registeredHTMLPrinter = printer;
}

QBHTMLPrinter* QBDocument::htmlPrinter() {
    return registeredHTMLPrinter;
}

qreal QBDocument::printableHTMLWidth() {
    const QBPrintInfo& info = printInfo();
    // A page shrunk on paper has room for a wider layout: a width of 500 at a factor of 0.5 gives
    // 1000. Rounding goes down, so 500 at 0.75 gives 666 and the contents do not run past the
    // edge. The factor must not be 0.
    return std::floor(info.pageWidth() / info.scalingFactor());
}

namespace {
QBError noHTMLPrinterError() {
    return QBError(QBDocumentErrorDomain, QBDocumentErrorWriteFailed,
                   QBFrameworkLocalizedString(QStringLiteral("This copy of the program cannot print web pages.")));
}
} // namespace

void QBDocument::printHTMLString(const QString& html) {
    QBHTMLPrinter* htmlPrinter = registeredHTMLPrinter;
    if (!htmlPrinter) {
        presentError(noHTMLPrinterError());
        return;
    }
    auto printer = std::make_shared<QPrinter>();
    printer->setPageLayout(printInfo().pageLayout());
    printer->setDocName(displayName());
    // Fixed before the dialog opens, from the document's own settings, so a change of paper in the
    // dialog does not alter the layout width.
    const qreal width = printableHTMLWidth();
    auto* dialog = new QPrintDialog(printer.get(), windowForSheet());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The printer may answer after the document has gone. The answer also holds the page printer,
    // which keeps it alive until the job has ended.
    QPointer<QBDocument> guarded(this);
    connect(dialog, &QDialog::accepted, this, [guarded, htmlPrinter, printer, html, width] {
        htmlPrinter->print(html, width, printer.get(), [guarded, printer](const QBError& error) {
            if (!error.isNull() && guarded)
                guarded->presentError(error);
        });
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

void QBDocument::exportHTMLStringToPDF(const QString& html, const QString& path,
                                       std::function<void(const QBError&)> completion) {
    QBHTMLPrinter* htmlPrinter = registeredHTMLPrinter;
    if (!htmlPrinter) {
        if (completion)
            completion(noHTMLPrinterError());
        return;
    }
    // The completion is wrapped so that callers may leave it out. The width and the page layout
    // come from the same settings, which keeps the two in step.
    htmlPrinter->exportPDF(html, printableHTMLWidth(), printInfo().pageLayout(), path,
                           [completion = std::move(completion)](const QBError& error) {
                               if (completion)
                                   completion(error);
                           });
}

// Synchronization sheet

namespace {

// The sheet over the framework's session controller: progress while it prepares and
// compares, the validate button once changes wait for review.
class QBSessionControllerSheet : public QBSynchronizationSessionViewController,
                                 public QBDatabaseSynchronizationSessionPresenter {
public:
    QBSessionControllerSheet(const std::shared_ptr<QBDatabaseSynchronizationSession>& session, Completion completion)
        : controller_(session, std::move(completion)) {
        controller_.setPresenter(this);
    }
    // controller_ is declared first and so destroyed last, after the widgets' pointers and the
    // list of changes are gone. Taking the presenter away here stops it from reporting to what no
    // longer exists.
    ~QBSessionControllerSheet() override { controller_.setPresenter(nullptr); }

    void start() override { controller_.start(); }
    void cancel() override { controller_.cancel(); }
    void cancelAndWait() override { controller_.cancelAndWait(); }

    // Builds the sheet in its first state: the bar visible, the list and the Validate button
    // hidden until showChanges() brings them in.
    void loadView() override {
        auto* root = new QBModalPanelFrame();
        root->setObjectName(QStringLiteral("synchronizationSheet"));
        label_ = root->titleLabel();
        progress_ = new QProgressBar(root);
        validate_ = new QPushButton(QBFrameworkLocalizedString(QStringLiteral("Validate")));
        auto* cancelButton = new QPushButton(QBFrameworkLocalizedString(QStringLiteral("Cancel")));
        validate_->hide();
        contentView_ = new QWidget(root);
        auto* content = new QVBoxLayout(contentView_);
        content->setContentsMargins(0, 0, 0, 0);
        content->addWidget(changesController_.view());
        if (const auto& session = controller_.session())
            changesController_.dataSource()->setOtherIcon(session->otherIcon());
        contentView_->hide();
        root->contentLayout()->addWidget(progress_);
        root->contentLayout()->addWidget(contentView_, 1);
        root->addButton(cancelButton);
        root->addButton(validate_);
        // Both buttons only pass the request on. The sheet changes or closes when the controller
        // reports back through the methods below.
        QObject::connect(validate_, &QPushButton::clicked, root, [this] { controller_.validate(); });
        QObject::connect(cancelButton, &QPushButton::clicked, root, [this] { controller_.cancel(); });
        root_ = root;
        setView(root);
    }

    void showPreparing(const QString& text) override {
        // Called for its effect: the label and the bar do not exist until the view has been
        // loaded.
        view();
        label_->setStringValue(text);
        // Equal limits show activity without a measure while the amount of work is unknown.
        progress_->setRange(0, 0);
        progress_->show();
        validate_->hide();
        // Drops the changes of an earlier round, so the list does not show them when it next
        // appears.
        changesController_.setChanges({});
        contentView_->hide();
    }
    void showComputing(const QString& text) override {
        view();
        label_->setStringValue(text);
        // The bar runs in thousandths, whatever the total, because the totals are 64-bit numbers
        // and the bar takes an int.
        progress_->setRange(0, 1000);
        progress_->setValue(0);
    }
    void showProgress(quint64 done, quint64 total) override {
        // 250 of 2000 gives 125 of 1000. A total of 0 is skipped, as it cannot be divided by, and
        // the limit of 1000 holds when done runs past the total.
        if (isViewLoaded() && total > 0)
            progress_->setValue(int(qMin<quint64>(1000, done * 1000 / total)));
    }
    void showChanges(const QList<QBSynchronizationChangesGroupPtr>& groups) override {
        // Uses the widgets without loading them, so a call that loads the view has to come first.
        label_->setStringValue(QString());
        progress_->hide();
        changesController_.setChanges(groups);
        contentView_->show();
        validate_->show();
    }
    // Deferred: ending the sheet releases this controller, which is still reporting its end.
    void close() override {
        // A background session has no such window around its view; the cast gives null and there
        // is nothing to close. The timer belongs to the sheet and is dropped if the sheet goes
        // first.
        QPointer<QBAttachedWindow> sheet = root_ ? qobject_cast<QBAttachedWindow*>(root_->window()) : nullptr;
        if (sheet)
            QTimer::singleShot(0, sheet, [sheet] {
                if (sheet)
                    sheet->endSheet();
            });
    }
    bool isOnScreen() const override {
        // False before the view is loaded and for a session that runs without a visible window.
        return root_ && root_->window() && root_->window()->isVisible();
    }

private:
    QBDatabaseSynchronizationSessionController controller_;
    QBSynchronizationChangesController changesController_;
    QPointer<QWidget> root_;
    // These widgets belong to the view's tree, and the bare pointers are good only while that tree
    // exists.
    QWidget* contentView_ = nullptr;
    QBModalPanelLabel* label_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* validate_ = nullptr;
};

} // namespace

// Has to run before the first session is started: startSynchronizationSessionController() makes
// its controllers through this factory and reports synchronization as unavailable without one.
void QBDocument::registerSynchronizationSessionController() {
    QBSynchronizationSessionViewController::setFactory(
        [](const std::shared_ptr<QBDatabaseSynchronizationSession>& session,
           QBSynchronizationSessionViewController::Completion completion)
            -> std::unique_ptr<QBSynchronizationSessionViewController> {
            return std::make_unique<QBSessionControllerSheet>(session, std::move(completion));
        });
}

QBDatabaseSynchronizationSessionControllerProtocol*
QBDocument::startSynchronizationSessionController(const std::shared_ptr<QBDatabaseSynchronizationSession>& session,
                                                  bool inBackground, Completion completion) {
    const QBSynchronizationSessionViewController::Factory& factory = QBSynchronizationSessionViewController::factory();
    // The true passed on is the cancelled flag, so the caller treats the missing factory as a
    // session that did not take place.
    if (!factory) {
        if (completion)
            completion(true, QBFrameworkLocalizedString(QStringLiteral("Synchronization is not available.")));
        return nullptr;
    }
    QPointer<QBDocument> guarded(this);
    // The completion has to know its own controller, which does not exist until the factory
    // returns. The shared cell is filled in afterwards and read when the session ends.
    auto made = std::make_shared<QBSynchronizationSessionViewController*>(nullptr);
    std::unique_ptr<QBSynchronizationSessionViewController> controller
        = factory(session, [guarded, made, completion](bool cancelled, const QString& message) {
              if (completion)
                  completion(cancelled, message);
              // A background session's controller goes once its completion has returned.
              if (guarded)
                  QTimer::singleShot(0, guarded, [guarded, made] {
                      // The address is compared because a newer session may have taken the place
                      // by then, and that one must not be freed.
                      if (guarded && guarded->backgroundSession_.get() == *made)
                          guarded->backgroundSession_.reset();
                  });
          });
    if (!controller)
        return nullptr;
    *made = controller.get();
    controller->setDatabaseManager(databaseManager());
    // Ownership moves to the sheet or to backgroundSession_ below, so a bare pointer is kept for
    // the start and the return value.
    QBSynchronizationSessionViewController* started = controller.get();
    // Without a window there is nowhere to attach a sheet, and the session runs in the background
    // even if a sheet was asked for.
    if (!inBackground && windowForSheet()) {
        QBAttachedWindow* sheet = QBAttachedWindow::attachedWindowWithRootViewController(
            std::move(controller), QStringLiteral("Synchronization Session"), windowForSheet());
        sheet->beginSheetInWindow(windowForSheet(), activities_, {});
    } else {
        // The previous session may still be inside the completion that started this one.
        if (QBSynchronizationSessionViewController* previous = backgroundSession_.release())
            previous->deleteLater();
        backgroundSession_ = std::move(controller);
    }
    // Started last, when the controller has its manager and an owner, since a session may end
    // during this very call. The pointer returned is good only until the session's sheet or
    // background slot lets it go.
    started->start();
    return started;
}

// Restorable state

void QBDocument::storeRestorableState(QBUserDefaults* defaults) const {
    if (fileURL_.isEmpty() || viewingMode_)
        return;
    QBUserDefaults* store = defaults ? defaults : QBUserDefaults::standardUserDefaults();
    QVariantMap states = store->dictionaryForKey(RestorableStatesKey);
    const QVariantMap state = encodeRestorableState();
    // The absolute path is the key, and storedRestorableState() builds it the same way, so a file
    // moved elsewhere starts without its former state.
    const QString key = QFileInfo(fileURL_.toLocalFile()).absoluteFilePath();
    // An empty state removes the entry and does not take up one of the limited places.
    if (state.isEmpty())
        states.remove(key);
    else
        states.insert(key, QVariantMap{{QStringLiteral("state"), state}, {QStringLiteral("date"), QBClock::now()}});
    // Only the most recent files keep theirs.
    while (states.size() > maximumRestorableStates) {
        // Finds the entry with the oldest date and drops it, until the count fits. As a call adds
        // at most one entry, one round is the usual case, and the entry just added carries the
        // newest date.
        auto oldest = states.begin();
        for (auto it = states.begin(); it != states.end(); ++it) {
            if (it.value().toMap().value(QStringLiteral("date")).toDateTime() < oldest.value().toMap().value(QStringLiteral("date")).toDateTime())
                oldest = it;
        }
        states.erase(oldest);
    }
    store->setObject(states, RestorableStatesKey);
}

QVariantMap QBDocument::storedRestorableState(QBUserDefaults* defaults) const {
    if (fileURL_.isEmpty())
        return {};
    QBUserDefaults* store = defaults ? defaults : QBUserDefaults::standardUserDefaults();
    const QString key = QFileInfo(fileURL_.toLocalFile()).absoluteFilePath();
    // A missing key, or a value of another type, turns into an empty map at each conversion, so
    // the caller gets an empty state and no error.
    return store->dictionaryForKey(RestorableStatesKey).value(key).toMap().value(QStringLiteral("state")).toMap();
}
