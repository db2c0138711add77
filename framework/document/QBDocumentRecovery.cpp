/*
 * Stores a small JSON record beside each working copy and later uses these records to find copies
 * worth restoring. writeRecord and readRecord share the path rule of recordPath, so the record's
 * file name alone leads back to its copy. recoverableCopies filters by record, content and lock,
 * and discard removes the whole group of files.
 */
#include "document/QBDocumentRecovery.h"

#include "document/QBDocumentWorkingCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr qint64 maximumRecordSize = 64 * 1024;

} // namespace

void QBDocumentRecovery::writeRecord(const Record& record) {
    const QJsonObject object{{QStringLiteral("origin"), record.origin.toString()},
                             {QStringLiteral("displayName"), record.displayName},
                             {QStringLiteral("unwrittenChanges"), record.unwrittenChanges}};
    // QSaveFile replaces the record only at commit, so a failed write leaves the previous one
    // whole. Permissions are narrowed before any content is written.
    QSaveFile file(recordPath(record.copyPath));
    if (file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

bool QBDocumentRecovery::readRecord(const QString& copyPath, Record* record) {
    QFile file(recordPath(copyPath));
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumRecordSize)
        return false;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    if (object.isEmpty())
        return false;
    record->copyPath = copyPath;
    const QUrl origin(object.value(QStringLiteral("origin")).toString());
    // An origin that is not a local file becomes an empty URL, while the rest of the record stays
    // usable.
    record->origin = origin.isLocalFile() ? origin : QUrl();
    record->displayName = object.value(QStringLiteral("displayName")).toString().left(255);
    record->unwrittenChanges = object.value(QStringLiteral("unwrittenChanges")).toBool();
    return true;
}

QList<QBDocumentRecovery::Record> QBDocumentRecovery::recoverableCopies() {
    QList<Record> records;
    QFileInfoList copies = QDir(QBDocumentWorkingCopy::supportDirectory()).entryInfoList({QStringLiteral("*.recovery")}, QDir::Files);
    // Age is the record's modification time, not the copy's.
    std::sort(copies.begin(), copies.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    for (const QFileInfo& recordFile : copies) {
        // Cutting the 9 characters of ".recovery" reverses recordPath.
        const QString copyPath = recordFile.filePath().chopped(int(QStringLiteral(".recovery").size()));
        Record record;
        if (!QFileInfo(copyPath).isFile() || !readRecord(copyPath, &record) || !record.unwrittenChanges)
            continue;
        // A live process still edits it.
        if (!QBDocumentWorkingCopy::lock(copyPath))
            continue;
        records.append(record);
    }
    return records;
}

// Files that do not exist are no obstacle: each removal is tried regardless of the others.
void QBDocumentRecovery::discard(const QString& copyPath) {
    QFile::remove(copyPath);
    QFile::remove(copyPath + QStringLiteral("-journal"));
    QFile::remove(recordPath(copyPath));
    QFile::remove(QBDocumentWorkingCopy::lockPath(copyPath));
}
