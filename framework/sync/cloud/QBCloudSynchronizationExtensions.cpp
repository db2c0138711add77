/*
 * Helpers that name a document's archive, title its versions and reserve a local file for a
 * download.
 */
#include "sync/cloud/QBCloudSynchronizationExtensions.h"

#include "foundation/QBDateFormatter.h"
#include "foundation/QBFileManagerExtensions.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace QB {

QString synchronizationRootID(const QBDatabaseManager* manager)
{
    if (!manager || !manager->rootObject())
        return {};
    return manager->rootObject()->ID();
}

QString synchronizationVersionTitle(const QDateTime& date)
{
    return QBDateFormatter::formatDate(date, QBDateFormatter::FullStyle, QBDateFormatter::ShortStyle);
}

// Expects fileName to begin with rootID, as only the length is cut off. With root ID "AB12", the
// name "AB12 (copy).zip" leaves " (copy)" to follow the date.
QString synchronizationConflictTitle(const QDateTime& date, const QString& fileName, const QString& rootID)
{
    QString suffix = fileName.mid(rootID.size());
    const qsizetype dot = suffix.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        suffix.truncate(dot);
    return synchronizationVersionTitle(date) + suffix;
}

QString synchronizationTemporaryPath(const QString& name)
{
    // Backslashes become slashes first, so "..\x\a.zip" is reduced to "a.zip" on every platform.
    // Empty names and names with a leading dot get the fixed name.
    QString plain = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (plain.isEmpty() || plain.startsWith(QLatin1Char('.')))
        plain = QStringLiteral("Synchronized copy.zip");
    QString path = QBFileManager::validPathForCreatingNewFileAtPath(QDir::temp().filePath(plain));
    // Reserve the name at once: two downloads of one name never share a file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QFile reserved(path);
        // NewOnly fails when the file already exists, so testing and reserving are one step.
        if (reserved.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        path = QBFileManager::validPathForCreatingNewFileAtPath(path);
    }
    return {};
}

} // namespace QB
