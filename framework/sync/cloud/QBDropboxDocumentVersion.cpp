/*
 * Presents one Dropbox file as a document version, turning data fetches and conflict resolution
 * into QBDropboxManager calls made on the main thread; the manager is held by reference and must
 * outlive both the version and the calls it has queued.
 */
#include "sync/cloud/QBDropboxDocumentVersion.h"

#include "platform/QBDeferredCalls.h"
#include "sync/cloud/QBCloudSynchronizationExtensions.h"
#include "sync/cloud/QBDropboxManager.h"

#include <QFile>

// The base class is built first, so it reads the date before file is moved into file_. The pointer
// must not be null.
QBDropboxDocumentVersion::QBDropboxDocumentVersion(QBDropboxManager& client, QBDropboxFilePtr file, const QString& title,
                                                   bool conflict)
    : QBDocumentVersion(title, file->modificationDate(), conflict)
    , client_(client)
    , file_(std::move(file))
{
}

QString QBDropboxDocumentVersion::ID() const
{
    return file_->ID() + QStringLiteral("|rev:%1").arg(file_->revision());
}

void QBDropboxDocumentVersion::getData(DataCompletion completion, ProgressHandler progress)
{
    const QString path = QB::synchronizationTemporaryPath(file_->name());
    auto run = [client = &client_, ID = file_->ID(), path, completion, progress] {
        client->downloadFile(
            ID, path,
            [path, completion](const QBError& error) {
                // On failure the completion gets an empty URL, and whatever part of the download
                // reached the path is removed afterwards.
                if (completion)
                    completion(error.isNull() ? QUrl::fromLocalFile(path) : QUrl(), true, error.message());
                if (!error.isNull())
                    QFile::remove(path);
            },
            progress ? QBDropboxManager::ProgressHandler([progress](float fraction) { progress(fraction); })
                     : QBDropboxManager::ProgressHandler());
    };
    if (path.isEmpty()) {
        if (completion)
            completion(QUrl(), true, QStringLiteral("No temporary file could be made for the download."));
        return;
    }
    if (qbIsMainThread())
        run();
    else
        qbDispatchMain(run);
}

void QBDropboxDocumentVersion::resolveConflict()
{
    // The copied pointer keeps the entry alive until the queued call runs, even if this version is
    // gone by then.
    const QBDropboxFilePtr file = file_;
    QBDropboxManager* client = &client_;
    qbDispatchMain([client, file] { client->deleteFile(*file, {}, {}); });
}
