/*
 * Copies a document's file into a folder of its own under a UTC timestamp and prunes the oldest
 * copies. The file name is the only index: its fixed-width timestamp makes name order equal time
 * order, which versionsOfFile uses for sorting and keepVersionOfFile for pruning.
 */
#include "document/QBDocumentVersions.h"

#include "document/QBDocument.h"
#include "foundation/QBClock.h"
#include "foundation/QBFileManagerExtensions.h"
#include "platform/QBLocalizedString.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString dateFormat = QStringLiteral("yyyyMMdd'T'HHmmsszzz");

QDateTime dateOfVersion(const QFileInfo& file) {
    // The format has 20 characters, but its two quotes do not appear in the name, so the first 18
    // are parsed and anything after them is ignored.
    QDateTime date = QDateTime::fromString(file.completeBaseName().left(dateFormat.size() - 2), dateFormat);
    // Relabels the parsed time as UTC without shifting it, matching the toUTC() used when naming.
    date.setTimeSpec(Qt::UTC);
    return date.isValid() ? date : file.lastModified().toUTC();
}

} // namespace

QString QBDocumentVersions::folderForFile(const QString& documentPath) {
    // The key depends on the path, so a moved or renamed document starts with an empty folder.
    const QByteArray key = QCryptographicHash::hash(QFileInfo(documentPath).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(QBFileManager::supportDirectory().toLocalFile()).filePath(QStringLiteral("Versions/") + QString::fromLatin1(key.left(32)));
}

bool QBDocumentVersions::keepVersionOfFile(const QString& documentPath, QBError* error) {
    const QString folder = folderForFile(documentPath);
    if (!QDir().mkpath(folder)) {
        QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorWriteFailed,
                     QBFrameworkLocalizedString(QStringLiteral("The folder of versions could not be made.")));
        return false;
    }
    const QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QFile::setPermissions(QFileInfo(folder).absolutePath(), ownerOnlyFolder);
    QFile::setPermissions(folder, ownerOnlyFolder);
    const QString name = QBClock::now().toUTC().toString(dateFormat) + QLatin1Char('.') + QFileInfo(documentPath).suffix();
    const QString path = QBFileManager::validPathForCreatingNewFileAtPath(QDir(folder).filePath(name));
    // Pruning comes after the copy, so a failed copy costs no older version.
    if (!QBFileManager::copyAtomicallyItemAtURL(QUrl::fromLocalFile(documentPath), QUrl::fromLocalFile(path), error))
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QList<Version> versions = versionsOfFile(documentPath);
    // The list is newest first: with 11 files, only index 10, the oldest, is removed.
    for (qsizetype i = maximumVersionCount; i < versions.size(); ++i)
        QFile::remove(versions.at(i).url.toLocalFile());
    return true;
}

QList<QBDocumentVersions::Version> QBDocumentVersions::versionsOfFile(const QString& documentPath) {
    QList<Version> versions;
    // A folder that does not exist yet gives an empty list.
    const QFileInfoList files = QDir(folderForFile(documentPath)).entryInfoList(QDir::Files, QDir::Name | QDir::Reversed);
    for (const QFileInfo& file : files)
        versions.append({QUrl::fromLocalFile(file.absoluteFilePath()), dateOfVersion(file)});
    return versions;
}
