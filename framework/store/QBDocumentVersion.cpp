/*
 * Holds what is known of one listed copy of a document and can turn that copy into a new untitled
 * document. createDocumentWithCompletionHandler fetches the file through getData, moves to the
 * main thread, unzips it there and hands the result to a maker installed beforehand with
 * setUntitledDocumentMaker. The error text and the session controller share one mutex, so
 * callbacks on different threads can set them.
 */
#include "store/QBDocumentVersion.h"

#include "foundation/QBFileManagerExtensions.h"
#include "platform/QBApplicationExtensions.h"
#include "platform/QBDeferredCalls.h"

#include <QFile>

QBDocumentVersion::QBDocumentVersion(const QString& title, const QDateTime& modificationDate, bool conflict)
    : title_(title)
    , modificationDate_(modificationDate)
    , conflict_(conflict)
{
}

QBDocumentVersion::~QBDocumentVersion() = default;

QString QBDocumentVersion::error() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void QBDocumentVersion::setError(const QString& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
}

QBDatabaseSynchronizationSessionControllerProtocol* QBDocumentVersion::synchronizationSessionController() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The mutex covers the pointer, not the controller's lifetime: the handler sets it back to
    // null when a merge ends, so callers should ask again instead of keeping it.
    return controller_;
}

void QBDocumentVersion::setSynchronizationSessionController(QBDatabaseSynchronizationSessionControllerProtocol* controller)
{
    std::lock_guard<std::mutex> lock(mutex_);
    controller_ = controller;
}

void QBDocumentVersion::getData(DataCompletion completion, ProgressHandler)
{
    // The base has nothing to fetch and answers before returning, with an empty URL and no error
    // text; callers treat that as a failed download.
    if (completion)
        completion(QUrl(), false, QString());
}

namespace {

QBDocumentVersion::UntitledDocumentMaker& untitledDocumentMaker()
{
    // Made on first use, so a maker can be installed even while other files' statics are being set
    // up.
    static QBDocumentVersion::UntitledDocumentMaker maker;
    return maker;
}

void removeDownloadIfTemporary(const QUrl& file, bool temporary)
{
    if (temporary && file.isLocalFile())
        QFile::remove(file.toLocalFile());
}

QBDocument* makeDocumentFromDownload(const QUrl& file, QBError* error)
{
    const QList<QBDocumentType> types = QB::documentTypes();
    if (types.isEmpty() || types.first().extensions.isEmpty()) {
        QBError::set(error, QBFileManagerErrorDomain, 2, QStringLiteral("Archive is empty"));
        return nullptr;
    }
    // Only the first document type and its first extension are looked for in the archive, whatever
    // other types are registered.
    const QBDocumentType& type = types.first();
    const QString extracted =
        QBFileManager::unzipDocumentWithExtensions({type.extensions.first()}, file.toLocalFile(), error);
    if (extracted.isEmpty())
        return nullptr;
    QBDocument* document = nullptr;
    if (untitledDocumentMaker())
        document = untitledDocumentMaker()(QUrl::fromLocalFile(extracted), type.name, error);
    else
        QBError::set(error, QBFileManagerErrorDomain, 2, QStringLiteral("No document can be made here"));
    // The maker copies the contents into the new document's own working copy.
    QFile::remove(extracted);
    return document;
}

} // namespace

void QBDocumentVersion::setUntitledDocumentMaker(UntitledDocumentMaker maker)
{
    untitledDocumentMaker() = std::move(maker);
}

bool QBDocumentVersion::hasUntitledDocumentMaker()
{
    return bool(untitledDocumentMaker());
}

void QBDocumentVersion::createDocumentWithCompletionHandler(DocumentCompletion completion, ProgressHandler progress)
{
    getData(
        [completion](const QUrl& file, bool temporary, const QString& error) {
            qbDispatchMain([completion, file, temporary, error] {
                // The file decides, not the error text: a text that comes with a local file is not
                // reported.
                if (file.isEmpty() || !file.isLocalFile()) {
                    const QString text = error.isEmpty() ? QStringLiteral("The version could not be downloaded.") : error;
                    removeDownloadIfTemporary(file, temporary);
                    if (completion)
                        completion(nullptr, QBError(QBFileManagerErrorDomain, 4, text));
                    return;
                }
                QBError failure;
                QBDocument* document = makeDocumentFromDownload(file, &failure);
                // Deleted whether or not a document was made, since the maker was given the
                // extracted file and not the download.
                removeDownloadIfTemporary(file, temporary);
                if (completion)
                    completion(document, document ? QBError() : failure);
            });
        },
        std::move(progress));
}
