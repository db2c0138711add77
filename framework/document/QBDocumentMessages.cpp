/*
 * Turns technical errors from opening and saving into sentences that name the document and give a
 * cause the user can understand. `openFailure` and `saveFailure` log the original message first,
 * because the new text replaces it, and keep domain and code so that callers can still tell errors
 * apart. For writes, `writeConditions` gathers the facts about the disk and `writeFailureCause`
 * picks the sentence from them.
 */
#include "document/QBDocumentMessages.h"

#include "document/QBDocument.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "store/QBSQLiteDatabase.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace {

QString text(const char* key)
{
    return QBFrameworkLocalizedString(QString::fromUtf8(key));
}

// Room SQLite and the file system want beside the bytes themselves.
constexpr qint64 writeMargin = 64 * 1024;

} // namespace

QString QBDocumentMessages::fileName(const QUrl& file)
{
    const QString name = file.isLocalFile() ? QFileInfo(file.toLocalFile()).fileName() : file.fileName();
    // A path that ends in a slash has no file name; the whole URL is shown then, so the message
    // never names an empty document.
    return name.isEmpty() ? file.toDisplayString() : name;
}

QString QBDocumentMessages::openFailureCause(const QBError& cause)
{
    if (cause.domain() == QBDocumentErrorDomain) {
        switch (cause.code()) {
        case QBDocumentErrorNoFile:
            return text("the file does not exist.");
        case QBDocumentErrorNotADocument:
            return cause.message().contains(QStringLiteral("folder")) ? text("it is a folder, not a document.")
                                                                      : text("it is not a document of this program, or it is damaged.");
        case QBDocumentErrorWriteFailed:
            return text("its working copy could not be written; the disk may be full.");
        case QBDocumentErrorOpenFailed:
            if (cause.message().contains(QStringLiteral("could not be read")))
                return text("it could not be read; you may not be allowed to read it.");
            // Codes without a sentence of their own leave the switch and end at the general text
            // on the last line.
            break;
        default:
            break;
        }
    }
    if (cause.domain() == QBDatabaseErrorDomain) {
        const QString message = cause.message();
        if (message.contains(QStringLiteral("is newer than the one supported")))
            return text("it was made by a newer version of the program; please check for an update.");
        if (message.contains(QStringLiteral("cannot be opened for editing")))
            return text("it holds parts this program does not write, so it cannot be edited.");
        return text("it is damaged or incomplete.");
    }
    return text("it is damaged or incomplete.");
}

QBError QBDocumentMessages::openFailure(const QUrl& file, const QBError& cause)
{
    // No error and a cancelled open are not failures to explain: both go back unchanged and
    // unlogged.
    if (cause.isNull() || cause.code() == QBDocumentErrorCancelled)
        return cause;
    qCWarning(lcQBStore).noquote() << "Could not open" << file.toDisplayString() << ":" << cause.message();
    return QBError(cause.domain(), cause.code(),
                   text("The document “%1” could not be opened: %2").arg(fileName(file), openFailureCause(cause)));
}

QBError QBDocumentMessages::saveFailure(const QUrl& file, const QBError& cause)
{
    if (cause.isNull() || cause.code() == QBDocumentErrorCancelled)
        return cause;
    qCWarning(lcQBStore).noquote() << "Could not save" << file.toDisplayString() << ":" << cause.message();
    // A cause already worked out by the writing code wins. Without one, database errors get a
    // general sentence and others keep their own message.
    QString reason = cause.userInfo().value(QStringLiteral("QBWriteFailureCause")).toString();
    if (reason.isEmpty())
        reason = cause.domain() == QBDatabaseErrorDomain ? text("its changes could not be written into its working copy; the disk may be full.")
                                                          : cause.message();
    return QBError(cause.domain(), cause.code(),
                   text("The document “%1” could not be saved: %2").arg(fileName(file), reason), cause.userInfo());
}

QString QBDocumentMessages::writeFailureCause(const WriteConditions& conditions)
{
    // The order matters: a read-only disk can make the folder unwritable too, so it is tested
    // first to name the real cause. The system's own text is used only when none of these facts
    // explains the failure.
    if (conditions.readOnlyDisk)
        return text("the disk is read-only.");
    if (!conditions.writableFolder)
        return text("you are not allowed to write in its folder.");
    // A negative value means the free space is unknown and skips the test. For 100000 bytes the
    // limit is 165536 with the margin: 150000 available counts as full, exactly 165536 does not.
    if (conditions.bytesAvailable >= 0 && conditions.bytesAvailable < conditions.bytesNeeded + writeMargin)
        return text("the disk is full.");
    const QString system = conditions.systemDescription.trimmed();
    if (system.isEmpty() || system == QLatin1String("Unknown error"))
        return text("the disk may be full or no longer reachable.");
    // Ends the text with one full stop: "No space left on device" gains one, a text that has one
    // is kept.
    return system.endsWith(u'.') ? system : system + u'.';
}

QBDocumentMessages::WriteConditions QBDocumentMessages::writeConditions(const QString& path, qint64 bytesNeeded,
                                                                        const QString& systemDescription)
{
    WriteConditions conditions;
    conditions.bytesNeeded = bytesNeeded;
    conditions.systemDescription = systemDescription;
    // Only the folder is examined, so the file at `path` need not exist yet.
    const QString folder = QFileInfo(path).absolutePath();
    const QStorageInfo storage(folder);
    if (storage.isValid()) {
        conditions.bytesAvailable = storage.bytesAvailable();
        conditions.readOnlyDisk = storage.isReadOnly();
    }
    conditions.writableFolder = QFileInfo(folder).isWritable();
    return conditions;
}
