/*
 * Writes a document in the older formats: v4 as bytes in memory, v5 as a package on disk. The v5
 * path builds its objects first and then saves them on a worker thread while a local event loop
 * keeps the busy window alive.
 */
#include "legacy/screens/ZVLegacyDocumentWriters.h"

#include "legacy/ZV4DocumentExporter.h"
#include "legacy/ZV4Manager.h"
#include "legacy/ZV5DocumentExporter.h"
#include "library/ZVDatabaseManager.h"

#include "platform/QBLocalizedString.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>

namespace {

// Runs the store's save on a worker while a busy window stands over the
// document; without widgets (command-line tools, some tests) it saves in place.
bool saveOnWorker(const ZV5DocumentExporter& exporter, const QUrl& url, QBError* error)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return exporter.saveAtURL(url, error);
    // Written by the worker through references, and read here only after the wait below.
    bool saved = false;
    QBError failure;
    QProgressDialog progress(QBLocalizedString(QStringLiteral("ExportingDocument"))
                                 .arg(QFileInfo(url.toLocalFile()).fileName()),
                             QString(), 0, 0, QApplication::activeWindow());
    progress.setCancelButton(nullptr);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.show();
    QEventLoop waiting;
    // The exporter's context is only read by the save, and nothing else holds it.
    QThread* worker = QThread::create([&] { saved = exporter.saveAtURL(url, &failure); });
    // The loop lives in this thread, so quit arrives as a queued event. A save that ends before
    // exec starts still stops the loop.
    QObject::connect(worker, &QThread::finished, &waiting, &QEventLoop::quit);
    worker->start();
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    // The finished signal comes shortly before the thread has really ended, and a running thread
    // must not be deleted.
    worker->wait();
    delete worker;
    if (!saved && error)
        *error = failure;
    return saved;
}

} // namespace

void ZVLegacyDocumentWriters::registerWriters()
{
    ZVLegacyDocumentFormats::setWriterFactory([] { return std::make_unique<ZVLegacyDocumentWriters>(); });
}

std::optional<QByteArray> ZVLegacyDocumentWriters::archiveData(ZVDatabaseManager& manager, const QString& version,
                                                               QBError* error)
{
    ZV4DocumentExporter exporter(&manager);
    ZV4Manager* root = exporter.exportDocument();
    // An empty version keeps the one the exporter chose.
    if (!version.isEmpty())
        root->setVersion(version);
    QBError failure;
    const QByteArray data = root->data(&failure);
    // Empty data is the sign of failure.
    if (data.isEmpty()) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return data;
}

bool ZVLegacyDocumentWriters::exportPackage(ZVDatabaseManager& manager, const QUrl& url, QBError* error)
{
    return exportPackage(manager, QString(), url, error);
}

bool ZVLegacyDocumentWriters::exportPackage(ZVDatabaseManager& manager, const QString& password, const QUrl& url,
                                            QBError* error)
{
    ZV5DocumentExporter exporter(&manager);
    exporter.setPassword(password);
    // A failed build, such as one with a wrong password, stops before anything is saved.
    return exporter.buildManagedObjectContext(error) && saveOnWorker(exporter, url, error);
}
