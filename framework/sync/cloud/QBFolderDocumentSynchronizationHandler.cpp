/*
 * Keeps one document in step with zip archives in a subfolder of a folder taken from the user
 * defaults. While active, a directory watcher and a timer both queue listings on a pool with one
 * thread, and each listing posts the versions it finds to the main thread. Outgoing archives
 * replace the handler's own file, which is then stamped with the last synchronization date so that
 * the next listing passes over it. The archive path, guarded by a mutex, links these steps: it is
 * set on activation, and while it is empty listings and writes do nothing. Searching and deleting
 * use the folder setting directly and need no activation.
 */
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"

#include "foundation/QBFileManagerExtensions.h"
#include "platform/QBDeferredCalls.h"
#include "platform/QBLogging.h"
#include "platform/QBUserDefaults.h"
#include "store/QBPluginsManager.h"
#include "sync/cloud/QBCloudSynchronizationExtensions.h"
#include "sync/cloud/QBFolderDocumentVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>

QB_DEFINE_RUNTIME_CLASS(QBFolderDocumentSynchronizationHandler, QBDocumentSynchronizationHandler,
                        [](QBClassBuilder<QBFolderDocumentSynchronizationHandler>& c) { c.creatable(); })

namespace {

// Hidden, partial and temporary files of sync clients and editors, and anything that is
// not an archive (QSaveFile's own temporary names among them).
bool isCandidateName(const QString& name)
{
    // "Plan.ZIP" passes, while ".Plan.zip", "~Plan.zip" and "Plan.zip.part" do not.
    return !name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1Char('~'))
        && !name.endsWith(QLatin1String(".part"), Qt::CaseInsensitive)
        && !name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive)
        && name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

// Plain archive files of the folder, in name order; links and folders are skipped.
QFileInfoList archivesIn(const QString& folder)
{
    QFileInfoList archives;
    // A folder that does not exist gives an empty list, so callers need no check of their own.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (!entry.isSymLink() && entry.isFile() && isCandidateName(entry.fileName()))
            archives.append(entry);
    return archives;
}

// Sync clients keep whole seconds.
QDateTime modificationTimeOf(const QFileInfo& file)
{
    return QDateTime::fromSecsSinceEpoch(file.lastModified().toSecsSinceEpoch(), Qt::UTC);
}

QBError folderError(const QString& message)
{
    return QBError(QBFolderSynchronizationErrorDomain, 1, message);
}

void assign(QBError* out, const QBError& error)
{
    if (out)
        *out = error;
}

// Writes the archive whole over the target: a sync client never sees half of it.
bool writeArchive(const QString& source, const QString& target, QBError* error)
{
    // The link test comes first because exists() follows links and is false for a dangling one.
    const QFileInfo existing(target);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile())) {
        assign(error, folderError(QStringLiteral("The synchronization archive %1 could not be written: something else has its name.")
                                      .arg(target)));
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        assign(error, folderError(QStringLiteral("The synchronization archive could not be read: %1").arg(in.errorString())));
        return false;
    }
    // The data goes to a temporary file, and commit() renames it over the target, so until then
    // the previous archive stays whole.
    QSaveFile out(target);
    bool written = out.open(QIODevice::WriteOnly);
    QByteArray buffer;
    // Copies in pieces of 1 MiB: a file of 2.5 MiB takes three reads, and a fourth, empty one ends
    // the loop. A failed read also returns nothing, hence the test of in.error() before the
    // commit.
    while (written && !(buffer = in.read(1 << 20)).isEmpty())
        written = out.write(buffer) == buffer.size();
    if (!written || in.error() != QFileDevice::NoError || !out.commit()) {
        const QString reason = in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
        out.cancelWriting();
        assign(error, folderError(QStringLiteral("The synchronization archive %1 could not be written: %2").arg(target, reason)));
        return false;
    }
    return true;
}

} // namespace

QBFolderDocumentSynchronizationHandler::QBFolderDocumentSynchronizationHandler()
    : listings_(std::make_unique<QThreadPool>())
{
    // With one thread, listings run one after another in the order they were queued.
    listings_->setMaxThreadCount(1);
}

QBFolderDocumentSynchronizationHandler::~QBFolderDocumentSynchronizationHandler()
{
    // Expires the weak pointers first, so listings still waiting in the pool do nothing; the wait
    // then lets a running one finish while the members it uses still exist.
    alive_.reset();
    listings_->waitForDone();
    waitForQueue();
}

void QBFolderDocumentSynchronizationHandler::registerPlugin()
{
    static const bool registered = [] {
        QBPluginsManager::sharedManager().registerPluginClass(staticClass(), QBDocumentSynchronizationHandler::staticClass());
        return true;
    }();
    (void)registered;
}

QImage QBFolderDocumentSynchronizationHandler::icon()
{
    return QImage(QStringLiteral(":/framework/images/Folder.png"));
}

// Read afresh on each call: a changed setting reaches searches and deletions at once, but an
// active handler keeps its archive path until the next activation.
QString QBFolderDocumentSynchronizationHandler::folderPath()
{
    return QBUserDefaults::standardUserDefaults()->stringForKey(FolderPathDefaultsKey);
}

bool QBFolderDocumentSynchronizationHandler::canSynchronize() const
{
    // The root ID names the archive, so without one there is no file to write to.
    if (!QBDocumentSynchronizationHandler::canSynchronize() || QB::synchronizationRootID(databaseManager()).isEmpty())
        return false;
    const QString folder = folderPath();
    const QFileInfo info(folder);
    return !folder.isEmpty() && info.isDir() && info.isWritable();
}

QString QBFolderDocumentSynchronizationHandler::archivePath() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return archivePath_;
}

void QBFolderDocumentSynchronizationHandler::activate()
{
    // The path must be set before watch() and the first listing, since both derive their folder
    // from it.
    const QString folder = QDir(folderPath()).filePath(SubfolderName);
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        archivePath_ = QDir(folder).filePath(QB::synchronizationRootID(databaseManager()) + QStringLiteral(".zip"));
    }
    watcher_ = std::make_unique<QFileSystemWatcher>();
    // The subfolder may have just appeared, so the watched paths are brought up to date before
    // listing.
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(), [this] {
        watch();
        queueListing();
    });
    // Catches what the watcher may not report, such as an archive rewritten in place under the
    // same name.
    rescan_ = std::make_unique<QTimer>();
    QObject::connect(rescan_.get(), &QTimer::timeout, rescan_.get(), [this] { queueListing(); });
    rescan_->start(RescanIntervalMs);
    watch();
    queueListing();
}

void QBFolderDocumentSynchronizationHandler::watch()
{
    // Needs the watcher, so it may run only between activate() and deactivate(). A removed folder
    // drops out of the watcher; watching its parent lets it be added again when it returns.
    const QString folder = QFileInfo(archivePath()).path();
    // The chosen folder until the subfolder exists, then the subfolder as well.
    for (const QString& path : {QFileInfo(folder).path(), folder})
        if (QFileInfo(path).isDir() && !watcher_->directories().contains(path))
            watcher_->addPath(path);
}

void QBFolderDocumentSynchronizationHandler::deactivate()
{
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        // A listing that starts after this finds no path and returns early.
        archivePath_.clear();
    }
    watcher_.reset();
    rescan_.reset();
}

void QBFolderDocumentSynchronizationHandler::queueListing()
{
    const std::weak_ptr<int> alive = alive_;
    listings_->start([this, alive] {
        if (alive.lock())
            updateVersionsToSynchronize();
    });
}

bool QBFolderDocumentSynchronizationHandler::isListing() const
{
    // Covers the scan itself, not the delivery of its versions on the main thread.
    return listings_->activeThreadCount() > 0;
}

void QBFolderDocumentSynchronizationHandler::waitForListings()
{
    listings_->waitForDone();
    waitForQueue();
}

void QBFolderDocumentSynchronizationHandler::updateVersionsToSynchronize()
{
    std::lock_guard<std::mutex> listing(listingLock_);
    const QString ownPath = archivePath();
    if (ownPath.isEmpty())
        return;
    const QFileInfo own(ownPath);
    const QString ownName = own.fileName();
    // For an own archive "AB12.zip" the root ID is "AB12". "AB12 (copy).zip" is then listed as a
    // conflict and "CD34.zip" is skipped.
    const QString rootID = own.completeBaseName();
    const QDateTime lastDate = lastSynchronizationDate();
    QList<QBDocumentVersionPtr> versions;
    for (const QFileInfo& file : archivesIn(own.path())) {
        if (!file.fileName().startsWith(rootID))
            continue;
        const QDateTime date = modificationTimeOf(file);
        const bool isOwn = file.fileName() == ownName;
        // Any other time, earlier or later, makes the own archive a version to synchronize.
        if (isOwn && date == lastDate)
            continue;
        const QString title = isOwn ? QB::synchronizationVersionTitle(date)
                                    : QB::synchronizationConflictTitle(date, file.fileName(), rootID);
        versions.append(std::make_shared<QBFolderDocumentVersion>(file.filePath(), date, title, !isOwn));
    }
    const std::weak_ptr<int> alive = alive_;
    qbDispatchMain([this, alive, versions] {
        // The handler may have been destroyed or deactivated between the scan and this call.
        if (alive.lock() && isActive())
            setVersionsToSynchronize(versions);
    });
}

bool QBFolderDocumentSynchronizationHandler::handleArchiveURL(const QUrl& archive, QBError* error)
{
    const QString target = archivePath();
    // An inactive handler has no target: nothing is written and the call counts as a success.
    if (target.isEmpty())
        return true;
    const QString folder = QFileInfo(target).path();
    const QFileInfo folderInfo(folder);
    // mkpath() also succeeds when the folder already exists, so this serves first and later writes
    // alike.
    if (folderInfo.isSymLink() || (folderInfo.exists() && !folderInfo.isDir()) || !QDir().mkpath(folder)) {
        assign(error, folderError(QStringLiteral("The folder %1 could not be made.").arg(folder)));
        return false;
    }
    if (!writeArchive(archive.toLocalFile(), target, error))
        return false;
    // The listing compares this time with the last date; sync clients carry it along.
    QFile written(target);
    // Setting the time needs an open file. ReadWrite keeps the contents, and ExistingOnly avoids
    // creating an empty archive if the file has gone meanwhile.
    if (written.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        written.setFileTime(lastSynchronizationDate(), QFileDevice::FileModificationTime);
    return true;
}

void QBFolderDocumentSynchronizationHandler::searchAvailableDocuments(SearchCompletion completion)
{
    // The completion runs before this returns, on the caller's thread. No value means the folder
    // is unavailable; an empty list means it holds no archives.
    const QString root = folderPath();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    QList<QBDocumentVersionPtr> versions;
    for (const QFileInfo& file : archivesIn(QDir(root).filePath(SubfolderName))) {
        const QDateTime date = modificationTimeOf(file);
        const QString comment = QBFileManager::commentOfZipFileAtPath(file.filePath(), QString()).value_or(QString());
        // The archive's own zip comment serves as the title, with the date as fallback.
        const QString title = comment.isEmpty() ? QB::synchronizationVersionTitle(date) : comment;
        versions.append(std::make_shared<QBFolderDocumentVersion>(file.filePath(), date, title, false));
    }
    if (completion)
        completion(versions);
}

void QBFolderDocumentSynchronizationHandler::deleteAvailableDocuments()
{
    const QString root = folderPath();
    // Without this test the path would be relative, and files below the working directory would be
    // removed.
    if (root.isEmpty())
        return;
    // Wider than the listings: names are not filtered, so files that are not archives go too, as
    // do links, of which only the link itself is removed. Names starting with a dot stay.
    const QFileInfoList entries = QDir(QDir(root).filePath(SubfolderName)).entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo& entry : entries) {
        QFile file(entry.filePath());
        // A failure is logged and the loop goes on to the remaining files.
        if (!file.remove())
            qCWarning(lcQBStore).noquote() << QStringLiteral("Error deleting synchronized folder document : %1")
                                                  .arg(entry.fileName() + QStringLiteral(": ") + file.errorString());
    }
}
