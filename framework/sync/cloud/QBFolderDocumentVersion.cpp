/*
 * Copies one archive out of the synchronized folder for a reader, and deletes it once it is
 * merged. getData() obtains a temporary path, copies the archive there through
 * copyToTemporaryFile() and calls the completion before it returns. Errors travel as plain text,
 * with an empty text standing for success.
 */
#include "sync/cloud/QBFolderDocumentVersion.h"

#include "platform/QBLogging.h"
#include "sync/cloud/QBCloudSynchronizationExtensions.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The copy, or an error text; links are not followed.
QString copyToTemporaryFile(const QString& source, const QString& target)
{
    const QFileInfo info(source);
    // isFile() follows a link to its target, so isSymLink() has to be asked as well.
    if (info.isSymLink() || !info.isFile())
        return QStringLiteral("The synchronized copy %1 is not a plain file.").arg(info.fileName());
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("The synchronized copy %1 could not be read: %2").arg(info.fileName(), in.errorString());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("The synchronized copy could not be copied: %1").arg(out.errorString());
    QByteArray buffer;
    // Reads pieces of up to 1 MiB. An empty piece means either the end or a read error, hence the
    // look at in.error() after the loop.
    while (!(buffer = in.read(1 << 20)).isEmpty()) {
        if (out.write(buffer) != buffer.size())
            return QStringLiteral("The synchronized copy could not be copied: %1").arg(out.errorString());
    }
    if (in.error() != QFileDevice::NoError)
        return QStringLiteral("The synchronized copy %1 could not be read: %2").arg(info.fileName(), in.errorString());
    return {};
}

} // namespace

QBFolderDocumentVersion::QBFolderDocumentVersion(const QString& path, const QDateTime& modificationDate, const QString& title,
                                                 bool conflict)
    : QBDocumentVersion(title, modificationDate, conflict)
    , path_(path)
{
}

QString QBFolderDocumentVersion::ID() const
{
    // Taken in UTC, so a change of the local time zone does not turn the same file into a new
    // version.
    return path_ + QLatin1Char('-') + modificationDate().toUTC().toString(Qt::ISODateWithMs);
}

void QBFolderDocumentVersion::getData(DataCompletion completion, ProgressHandler progress)
{
    const QString temporary = QB::synchronizationTemporaryPath(QFileInfo(path_).fileName());
    if (temporary.isEmpty()) {
        if (completion)
            completion(QUrl(), false, QStringLiteral("No temporary file could be made for the synchronized copy."));
        return;
    }
    const QString failure = copyToTemporaryFile(path_, temporary);
    if (!failure.isEmpty()) {
        // A failed copy may have left a partial file behind.
        QFile::remove(temporary);
        if (completion)
            completion(QUrl(), false, failure);
        return;
    }
    if (progress)
        progress(1);
    // The temporary file stays in place for the receiver; nothing here deletes it.
    if (completion)
        completion(QUrl::fromLocalFile(temporary), true, QString());
}

void QBFolderDocumentVersion::resolveConflict()
{
    // A failure is only logged, and the copy then stays in the folder.
    QFile file(path_);
    if (!file.remove())
        qCWarning(lcQBStore).noquote() << "Could not delete a merged conflict copy" << QFileInfo(path_).fileName() << ":"
                                       << file.errorString();
}
