/*
 * Makes, writes, locks and cleans up the private copies of documents. A new copy needs
 * prepareDirectory first, then writeBytes on a path from newPath, then lock for as long as it is
 * in use. purge takes that same lock before it deletes, so a copy in use is passed over. Nothing
 * is kept in memory: the files in the folder are the whole state.
 */
#include "document/QBDocumentWorkingCopy.h"

#include "document/QBDocument.h"
#include "document/QBDocumentRecovery.h"
#include "foundation/QBFileManagerExtensions.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

namespace {

constexpr QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// SQLite's companions and our lock and recovery record sit beside a copy.
bool isCompanion(const QString& name) {
    return name.endsWith(QLatin1String(".lock")) || name.endsWith(QLatin1String("-journal"))
        || name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"))
        || name.endsWith(QLatin1String(".recovery"));
}

} // namespace

QString QBDocumentWorkingCopy::supportDirectory() {
    return QDir(QBFileManager::supportDirectory().toLocalFile()).filePath(QStringLiteral("Documents"));
}

QString QBDocumentWorkingCopy::newPath(const QString& extension) {
    return QDir(supportDirectory()).filePath(QB::uniqueID() + QLatin1Char('.') + extension);
}

bool QBDocumentWorkingCopy::prepareDirectory(QBError* error) {
    const QString folder = supportDirectory();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorWriteFailed,
                     QBFrameworkLocalizedString(QStringLiteral("The folder of working copies could not be made: %1")).arg(folder));
        return false;
    }
    // Runs for a folder that already existed too, so looser permissions are tightened on each
    // call.
    QFile::setPermissions(folder, ownerOnlyFolder);
    return true;
}

bool QBDocumentWorkingCopy::writeBytes(const QByteArray& bytes, const QString& path, QBError* error) {
    QSaveFile file(path);
    // The chain stops at the first step that fails. Permissions are set before the first byte is
    // written, so the content is not readable by others even for a moment.
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(ownerOnlyFile)
        && file.write(bytes) == bytes.size() && file.commit();
    if (written)
        return true;
    QString reason = file.errorString();
    if (file.error() == QFileDevice::UnspecifiedError || reason == QLatin1String("Unknown error"))
        reason = QBFrameworkLocalizedString(QStringLiteral("the disk may be full."));
    file.cancelWriting();
    QFile::remove(path);
    QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorWriteFailed,
                 QBFrameworkLocalizedString(QStringLiteral("The working copy could not be written: %1")).arg(reason));
    return false;
}

void QBDocumentWorkingCopy::restrictPermissions(const QString& path) {
    QFile::setPermissions(path, ownerOnlyFile);
}

// The caller owns the returned object, and destroying it releases the lock, so it must live as
// long as the copy is in use.
std::unique_ptr<QLockFile> QBDocumentWorkingCopy::lock(const QString& path) {
    auto lockFile = std::make_unique<QLockFile>(lockPath(path));
    // With 0 no lock counts as stale by age, so a document can stay open for days; one left by a
    // process that died can still be taken over.
    lockFile->setStaleLockTime(0);
    if (!lockFile->tryLock(0))
        return nullptr;
    QFile::setPermissions(lockPath(path), ownerOnlyFile);
    return lockFile;
}

int QBDocumentWorkingCopy::purge(const QDateTime& now) {
    const QDir folder(supportDirectory());
    int removed = 0;
    // The list is taken once, so lock files made during the loop do not turn up in it.
    const QFileInfoList items = folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        if (isCompanion(item.fileName()))
            continue;
        // A copy exactly 86400 seconds old stays and one of 86401 goes; a modification time after
        // now gives a negative number and stays.
        if (item.lastModified().secsTo(now) <= purgeAgeSeconds)
            continue;
        // Unwritten changes wait until the user recovers or discards them.
        QBDocumentRecovery::Record record;
        if (QBDocumentRecovery::readRecord(item.filePath(), &record) && record.unwrittenChanges)
            continue;
        // A copy another running instance edits keeps its lock: leave it.
        std::unique_ptr<QLockFile> held = lock(item.filePath());
        if (!held)
            continue;
        const QString path = item.filePath();
        const bool gone = item.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!gone) {
            qCWarning(lcQBStore).noquote() << "Error cleaning old cache :" << path;
            continue;
        }
        // The companions go only after the copy itself. ".lock" is not listed because unlock
        // removes that file.
        for (const QString& suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral(".recovery")})
            QFile::remove(path + suffix);
        held->unlock();
        ++removed;
    }
    return removed;
}
