/*
 * Runs one synchronization between the open document and another copy of its database.
 * createOtherDatabaseManager copies or extracts the file into a private folder, checks it and
 * opens it; prepareSynchronization then takes a working copy of the document. computeChanges
 * compares those two managers and collects groups of changes, each with a default choice, and
 * applyChanges carries the choices out on the document itself. The changes hold raw pointers to
 * objects of both managers, so neither manager may go away or be replaced while changes are still
 * to be applied. Progress and cancellation pass between threads through atomics.
 */
#include "sync/session/QBDatabaseSynchronizationSession.h"

#include "platform/QBUndoManager.h"

#include "foundation/QBClock.h"
#include "foundation/QBFileManagerExtensions.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBApplicationExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "platform/QBNotificationQueue.h"
#include "store/QBDatabaseConnection.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseObject.h"
#include "store/QBSynchronizationChange.h"
#include "sync/QBDatabaseManagerSynchronization.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <mutex>

namespace {

// A lookup that gives back the key itself counts as untranslated, and the fallback sentence is
// shown instead of the bare key.
QString frameworkText(const QString& key, const QString& fallback)
{
    const QString text = QBFrameworkLocalizedString(key);
    return text == key ? fallback : text;
}

// The execute bit is what lets the owner enter a folder; with read and write alone, the files
// inside could not be opened.
constexpr QFileDevice::Permissions OwnerOnly
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// mkpath also succeeds when the folder already exists, so the permissions are narrowed on every
// call, not just on creation. Only the last folder of the path is narrowed.
bool makeOwnerOnlyFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, OwnerOnly);
}

// A copy dated further ahead than clocks drift apart was written under a wrong clock.
constexpr qint64 MaximumClockLeadSeconds = 24 * 60 * 60;

// Equal dates keep the document's value; a document object without a date takes the other's.
// A change dated more than a day ahead of this machine's clock is kept out like an equal
// date: applied unreviewed, it would replace every recent edit of the document.
bool keepsOtherByDefault(const QBDatabaseObject& local, const QBDatabaseObject& other)
{
    const QDateTime& localDate = local.lastModificationDate();
    const QDateTime& otherDate = other.lastModificationDate();
    // With the clock at Monday noon, a change dated Tuesday 11:00 is compared normally and one
    // dated Tuesday 13:00 is refused. This test comes before the one for an undated document
    // object, so a date too far ahead loses even there.
    if (otherDate.isValid() && otherDate > QBClock::now().addSecs(MaximumClockLeadSeconds)) {
        qCWarning(lcQBStore).noquote() << QStringLiteral("Synchronization: the other copy's change of %1 is dated %2, more than a day ahead of this machine's clock; the document's value is kept")
                                              .arg(local.ID(), otherDate.toString(Qt::ISODate));
        return false;
    }
    // When neither side has a date this line decides, and the other copy's value is the default.
    if (!localDate.isValid())
        return true;
    if (!otherDate.isValid())
        return false;
    return localDate < otherDate;
}

} // namespace

void QBDatabaseSynchronizationSession::registerWithSynchronization(QBDatabaseManagerSynchronization& synchronization,
                                                                   Opener opener)
{
    // The factory keeps a reference to the synchronization, which must outlive it, and its own
    // copy of the opener. Sessions are made as shared pointers because compareOtherObjects relies
    // on weak_from_this.
    synchronization.setSessionFactory(
        [&synchronization, opener](QBDatabaseManager&, const QUrl& URL, const QImage& otherIcon) {
            auto session = std::make_shared<QBDatabaseSynchronizationSession>(synchronization, URL, opener);
            session->setOtherIcon(otherIcon);
            return session;
        });
}

QBDatabaseSynchronizationSession::QBDatabaseSynchronizationSession(QBDatabaseManagerSynchronization& synchronization,
                                                                   const QUrl& otherDatabaseURL, Opener opener)
    : synchronization_(synchronization)
    , original_(synchronization.databaseManager())
    , otherDatabaseURL_(otherDatabaseURL)
    , opener_(std::move(opener))
    , workingDirectory_(QDir(tempDirectory()).filePath(QB::uniqueID()))
{
    // The purge runs once per process, with the first session; later sessions skip it.
    static std::once_flag purged;
    std::call_once(purged, &QBDatabaseSynchronizationSession::purgeOldWorkingFolders);
    const QStringList extensions = QB::documentExtensions();
    documentExtension_ = extensions.isEmpty() ? QStringLiteral("zdb") : extensions.first();
}

QBDatabaseSynchronizationSession::~QBDatabaseSynchronizationSession()
{
    // The order matters: the changes point to objects of both managers, so they go first. The
    // folder goes last because the other manager's database file lies inside it.
    changes_.clear();
    working_.reset();
    releaseOtherDatabaseManager();
    QDir(workingDirectory_).removeRecursively();
}

// The queued notifications are matched by the address of the other manager, so they are withdrawn
// before it is destroyed. Calling this with no other copy open does nothing.
void QBDatabaseSynchronizationSession::releaseOtherDatabaseManager()
{
    if (!other_)
        return;
    // Nothing may name the other copy once it is gone.
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        QBNotificationQueue::defaultQueue().dequeueNotificationsMatching(
            QBNotification{QBDatabaseManagerObjectsDidChangeNotification, other_.get(), {}},
            QBNotificationQueue::CoalesceOnName | QBNotificationQueue::CoalesceOnSender);
    other_.reset();
}

QString QBDatabaseSynchronizationSession::tempDirectory()
{
    return QDir(QBFileManager::supportDirectory().toLocalFile()).filePath(QStringLiteral("Synchronization Sessions"));
}

void QBDatabaseSynchronizationSession::purgeOldWorkingFolders()
{
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-MaximumWorkingFolderAge);
    const QFileInfoList entries = QDir(tempDirectory()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // With the limit of 86400 seconds and a purge at Tuesday 12:00, an entry last modified
        // Monday 11:59 is removed and one from Monday 12:00 stays.
        if (entry.lastModified().toUTC() >= limit)
            continue;
        // isDir() follows links, so a link to a folder is singled out and removed as a file; the
        // folder it points to keeps its contents.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                  : QFile::remove(entry.filePath());
        if (!removed)
            qCWarning(lcQBStore).noquote()
                << QStringLiteral("Error cleaning old cache : %1").arg(entry.filePath());
    }
}

quint64 QBDatabaseSynchronizationSession::numberOfSteps() const
{
    // There is at least one step. The lower bound is applied before the cast, since a negative
    // count would turn into a huge unsigned number.
    return quint64(qMax(1, synchronization_.numberOfSynchronizationSteps()));
}

bool QBDatabaseSynchronizationSession::makeWorkingDirectory(QBError* error)
{
    // The parent is made first and on its own: if mkpath created it on the way to the working
    // folder, it would keep the default permissions.
    if (makeOwnerOnlyFolder(tempDirectory()) && makeOwnerOnlyFolder(workingDirectory_))
        return true;
    QBError::set(error, QBFileManagerErrorDomain, 1,
                 QStringLiteral("Could not create the folder %1").arg(workingDirectory_));
    return false;
}

bool QBDatabaseSynchronizationSession::createOtherDatabaseManager(QBError* error)
{
    const QString path = databaseFileToOpen(error);
    if (path.isEmpty())
        return false;
    // Failures of the check and of the opener are collected here and reach the caller through
    // otherCopyDamaged. Errors from databaseFileToOpen, such as a missing file, go to the caller
    // unchanged.
    QBError failure;
    if (!checkDatabase(path, &failure))
        return otherCopyDamaged(failure, error);
    // An earlier copy stays open until the new file has passed the check. If the opener then
    // fails, or none was given, the session is left without another copy.
    other_.reset();
    std::unique_ptr<QBDatabaseManager> opened = opener_ ? opener_(QUrl::fromLocalFile(path), &failure) : nullptr;
    if (!opened)
        return otherCopyDamaged(failure, error);
    other_ = std::move(opened);
    return true;
}

// The user hears that the other copy is damaged; the query and the private path that
// SQLite named go to the log only.
bool QBDatabaseSynchronizationSession::otherCopyDamaged(const QBError& failure, QBError* error)
{
    // An error that checkDatabase worded itself already suits the user and passes through as it
    // is; any other is logged and replaced. The result is false in both cases, so callers can
    // return it directly.
    if (failure.domain() == QBDatabaseSynchronizationSessionErrorDomain && failure.code() == OtherCopyDamagedError) {
        if (error)
            *error = failure;
        return false;
    }
    qCWarning(lcQBStore).noquote() << "The other copy of a synchronization could not be read:" << failure.message();
    QBError::set(error, QBDatabaseSynchronizationSessionErrorDomain, OtherCopyDamagedError,
                 frameworkText(QStringLiteral("SynchronizationOtherCopyUnreadable"),
                               QStringLiteral("The other copy of the document is damaged: it cannot be read, and the document was left unchanged.")));
    return false;
}

// A private copy inside the working folder: the file handed over is never written, also
// not by an upgrade of an older schema.
QString QBDatabaseSynchronizationSession::databaseFileToOpen(QBError* error)
{
    // toLocalFile() is empty for a URL that is not a local file, so such a URL is reported as a
    // missing copy, and so is a folder.
    const QString given = otherDatabaseURL_.toLocalFile();
    if (given.isEmpty() || !QFileInfo(given).isFile()) {
        QBError::set(error, QBDatabaseSynchronizationSessionErrorDomain, OtherCopyMissingError,
                     frameworkText(QStringLiteral("SynchronizationOtherCopyMissing"),
                                   QStringLiteral("The other copy of the document could not be found.")));
        return {};
    }
    if (!makeWorkingDirectory(error))
        return {};
    if (QFileInfo(given).suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0)
        return extractDatabase(error);
    // QFile::copy refuses to overwrite, so each call uses a new unique name and the session can
    // open the other copy again.
    const QString copy = QDir(workingDirectory_).filePath(QB::uniqueID() + QLatin1Char('.') + documentExtension_);
    if (!QFile::copy(given, copy)) {
        QBError::set(error, QBFileManagerErrorDomain, 2,
                     QStringLiteral("Could not read the other copy of the document."));
        return {};
    }
    // QFile::copy takes over the permissions of the source. Without this line a read-only file
    // would give a read-only copy, which an upgrade could not write.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}

QString QBDatabaseSynchronizationSession::extractDatabase(QBError* error)
{
    const QString archive = otherDatabaseURL_.toLocalFile();
    // Each extraction gets a folder of its own, so its files do not mix with those of an earlier
    // one.
    const QString folder = QDir(workingDirectory_).filePath(QB::uniqueID());
    if (!makeOwnerOnlyFolder(folder)) {
        QBError::set(error, QBFileManagerErrorDomain, 2, QStringLiteral("Could not create the folder %1").arg(folder));
        return {};
    }
    QBFileManager::UnzipOptions options;
    // The limit on extracted bytes is derived from the size of the archive, so a small archive
    // cannot fill the disk without bound.
    options.maximumBytes = QBFileManager::maximumExtractedBytesForDocumentArchive(QFileInfo(archive).size());
    // No value means the extraction failed, with the error passed on to the caller. An empty list
    // is a successful extraction and ends in the error below the loop.
    const std::optional<QStringList> extracted = QBFileManager::unzipFileAtPath(archive, folder, QString(), options, error);
    if (!extracted)
        return {};
    // The first regular file with the document extension wins, in any letter case: for "zdb",
    // "Plan.ZDB" matches. Links are skipped because they can lead out of the extraction folder. An
    // archive that holds only other files also ends as "Archive is empty".
    for (const QString& path : *extracted) {
        const QFileInfo info(path);
        if (info.isFile() && !info.isSymLink()
            && info.suffix().compare(documentExtension_, Qt::CaseInsensitive) == 0)
            return path;
    }
    QBError::set(error, QBFileManagerErrorDomain, 2, QStringLiteral("Archive is empty"));
    return {};
}

bool QBDatabaseSynchronizationSession::checkDatabase(const QString& path, QBError* error)
{
    // Declared before the query and the rows, so it is destroyed after them.
    std::unique_ptr<QBDatabaseConnection> connection
        = QBDatabaseConnection::create(QUrl::fromLocalFile(path), true, false, error);
    if (!connection)
        return false;
    // SQLite answers with the single row "ok" for a sound file, otherwise with one row per problem
    // found.
    const QBDatabaseQueryPtr query = connection->prepareQuery(QStringLiteral("PRAGMA quick_check"), error);
    if (!query)
        return false;
    std::unique_ptr<QBDatabaseResultSet> rows = connection->executeQuery(query, error);
    if (!rows)
        return false;
    QStringList problems;
    QBError failure;
    // next() gives false at the end of the rows as well as on a failure; the separate error tells
    // the two apart afterwards.
    while (rows->next(&failure)) {
        const QString line = rows->stringAt(0);
        // At most five problems go into the message: of eight rows, the first five are kept. The
        // remaining rows are still read, so a read failure among them is noticed.
        if (line != QLatin1String("ok") && problems.size() < 5)
            problems.append(line);
    }
    if (!failure.isNull()) {
        if (error)
            *error = failure;
        return false;
    }
    if (problems.isEmpty())
        return true;
    QBError::set(error, QBDatabaseSynchronizationSessionErrorDomain, OtherCopyDamagedError,
                 frameworkText(QStringLiteral("SynchronizationOtherCopyDamaged"),
                               QStringLiteral("The other copy of the document is damaged."))
                     + QLatin1Char(' ') + problems.join(QStringLiteral("; ")));
    return false;
}

void QBDatabaseSynchronizationSession::prepareSynchronization()
{
    // The old changes point into the old working copy, so they are dropped before it is replaced.
    // The IDs are aligned before copying, so that the working copy already has the aligned ones
    // and equal objects are found under equal IDs.
    changes_.clear();
    if (other_)
        synchronization_.prepareSynchronization(int(currentStep_), *other_);
    working_ = QB::copyDatabaseManager(original_);
}

QBDatabaseObject* QBDatabaseSynchronizationSession::liveObject(const QBDatabaseManager& manager,
                                                               const QString& ID) const
{
    // A deleted object that the manager still knows counts as absent, the same as an unknown ID.
    QBDatabaseObject* object = manager.objectWithID(ID);
    return object && !object->isDeleted() ? object : nullptr;
}

void QBDatabaseSynchronizationSession::computeChanges()
{
    QList<QBSynchronizationChangesGroupPtr> groups;
    if (working_ && other_) {
        const QStringList localIDs = synchronization_.synchronizingObjectIDsForStep(*working_, int(currentStep_));
        const QStringList otherIDs = synchronization_.synchronizingObjectIDsForStep(*other_, int(currentStep_));
        // An object listed on both sides counts twice: 3 local and 5 other IDs give a maximum of
        // 8, and each loop advances by one per ID.
        maxProgress_.store(quint64(localIDs.size() + otherIDs.size()));
        progress_.store(0);
        compareLocalObjects(localIDs, groups);
        compareOtherObjects(otherIDs, groups);
    }
    // The changes are flipped and applied on the main thread, which then owns them.
    QThread* mainThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    // Qt lets an object be pushed to another thread only from the thread it lives on, so the move
    // happens here, before the changes are published.
    if (mainThread && QThread::currentThread() != mainThread)
        for (const QBSynchronizationChangesGroupPtr& group : groups)
            for (const QBSynchronizationChangePtr& change : group->changes())
                change->moveToThread(mainThread);
    // Without both managers this stores an empty list. After a cancel it stores the groups found
    // so far.
    changes_ = groups;
}

void QBDatabaseSynchronizationSession::compareLocalObjects(const QStringList& IDs,
                                                           QList<QBSynchronizationChangesGroupPtr>& groups)
{
    for (const QString& ID : IDs) {
        if (canceled_.load())
            return;
        QBDatabaseObject* local = liveObject(*working_, ID);
        QBDatabaseObject* other = liveObject(*other_, ID);
        if (local && other) {
            // It is enough that one side wants its properties compared.
            if (local->shouldSynchronizeProperties() || other->shouldSynchronizeProperties()) {
                const QBSynchronizationChangeList changes = local->compareWithObject(other);
                if (!changes.isEmpty()) {
                    // The default is decided once per object, so all its changes start on the same
                    // side: edited here at 10:00 and there at 10:05, every change starts with the
                    // other's value.
                    const bool keepOther = keepsOtherByDefault(*local, *other);
                    for (const QBSynchronizationChangePtr& change : changes)
                        change->setKeepOther(keepOther);
                    groups.append(std::make_shared<QBSynchronizationChangesGroup>(local->synchronizationDescription(),
                                                                                  changes));
                }
            }
        } else if (local && local->shouldCreateIfMissing()) {
            // A child is offered only if its parent is live in the other copy or it has no parent.
            // Otherwise it gets no change of its own.
            const QString parentID = local->synchronizationParentID();
            if (parentID.isEmpty() || liveObject(*other_, parentID)) {
                auto change = QBSynchronizationChange::create();
                // Two cases look alike here: the other copy deleted the object, or never had it. A
                // recorded deletion is followed by default; without one, the object counts as new
                // in the document and is kept.
                const bool deletedThere = other_->isObjectDeleted(ID);
                change->setValue(QBFrameworkLocalizedString(deletedThere ? QStringLiteral("CancelDeletion")
                                                                         : QStringLiteral("Created")));
                change->setOtherValue(QBFrameworkLocalizedString(deletedThere ? QStringLiteral("Deleted")
                                                                              : QStringLiteral("CancelCreation")));
                change->setKeepOther(deletedThere);
                // The object belongs to the working copy, so the block goes through
                // originalObject() to the one in the document, which may have been deleted since
                // the comparison. No block is set for the document's side, as keeping the object
                // needs no work.
                change->setOtherBlock([local] {
                    QBDatabaseObject* own = local->originalObject();
                    if (!own || own->isDeleted())
                        return;
                    own->setBeingImported(true);
                    own->deleteObject();
                    own->setBeingImported(false);
                });
                groups.append(std::make_shared<QBSynchronizationChangesGroup>(local->synchronizationDescription(),
                                                                              QBSynchronizationChangeList{change}));
            }
        }
        // IDs that led to no change are counted too, so the progress reaches its maximum unless
        // the run is canceled.
        progress_.fetch_add(1);
    }
}

void QBDatabaseSynchronizationSession::compareOtherObjects(const QStringList& IDs,
                                                           QList<QBSynchronizationChangesGroupPtr>& groups)
{
    // The session owns the changes and the changes own the blocks; a shared pointer in a block
    // would keep the session alive forever. If the session is gone, the blocks do nothing.
    const std::weak_ptr<QBDatabaseSynchronizationSession> weakSelf = weak_from_this();
    for (const QString& ID : IDs) {
        if (canceled_.load())
            return;
        QBDatabaseObject* other = liveObject(*other_, ID);
        // Objects live on both sides are passed over here, since compareLocalObjects is the place
        // where pairs are compared.
        if (other && !liveObject(*working_, ID) && other->shouldCreateIfMissing()) {
            const QString parentID = other->synchronizationParentID();
            if (parentID.isEmpty() || liveObject(*working_, parentID)) {
                auto change = QBSynchronizationChange::create();
                // The mirror of the local case: an object deleted in the document stays deleted by
                // default, and one the document has no record of is imported.
                const bool deletedHere = working_->isObjectDeleted(ID);
                change->setValue(QBFrameworkLocalizedString(deletedHere ? QStringLiteral("Deleted")
                                                                        : QStringLiteral("CancelCreation")));
                change->setOtherValue(QBFrameworkLocalizedString(deletedHere ? QStringLiteral("CancelDeletion")
                                                                             : QStringLiteral("Created")));
                change->setKeepOther(!deletedHere);
                // Refusing the object is not a mere omission: its ID is recorded as deleted in the
                // document.
                change->setBlock([weakSelf, ID] {
                    if (auto self = weakSelf.lock())
                        self->original_.addDeletedID(ID);
                });
                // Locking the session keeps it alive during the import, but the object itself
                // belongs to the other manager, which must still be the one that was compared.
                change->setOtherBlock([weakSelf, other] {
                    if (auto self = weakSelf.lock())
                        other->importInDatabaseManager(&self->original_);
                });
                groups.append(std::make_shared<QBSynchronizationChangesGroup>(other->synchronizationDescription(),
                                                                              QBSynchronizationChangeList{change}));
            }
        }
        progress_.fetch_add(1);
    }
}

void QBDatabaseSynchronizationSession::applyChanges()
{
    // Everything a step writes into the document is one undo step.
    QBUndoManager* undo = original_.undoManager();
    // The document may have no undo manager; the changes are then applied without a group.
    if (undo)
        undo->beginUndoGrouping();
    // Changes run in the order they were found: first those from the document's own IDs, then the
    // objects only the other copy has.
    for (const QBSynchronizationChangesGroupPtr& group : changes_)
        for (const QBSynchronizationChangePtr& change : group->changes())
            change->applyChoice();
    if (undo) {
        undo->setActionName(QBFrameworkLocalizedString(QStringLiteral("Synchronization")));
        undo->endUndoGrouping();
    }
    // Left until after the loop, so that no request is removed while changes are still being
    // applied.
    original_.removeAllObjectRequests();
}
