#pragma once

#include "platform/QBError.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QBDatabaseSynchronizationSessionControllerProtocol;
class QBDocument;

// One archive of the document found on a synchronization service. Subclasses fetch the
// data and give the service's identity of the archive.
class QBDocumentVersion {
public:
    enum Status { Waiting = 0, GettingData = 1, Synchronizing = 2, Failed = 3, NoLongerListed = 4 };
    // file (or none), whether it is temporary (deleted after use), error text (or none).
    using DataCompletion = std::function<void(const QUrl& file, bool temporary, const QString& error)>;
    using ProgressHandler = std::function<void(double fraction)>;
    // The new document (or none) and the error (or none).
    using DocumentCompletion = std::function<void(QBDocument* document, const QBError& error)>;
    // Makes an untitled document of the content type from a document file (main thread).
    // The document layer installs it, so that this layer never sees the document controller.
    using UntitledDocumentMaker =
        std::function<QBDocument*(const QUrl& file, const QString& contentType, QBError* error)>;

    QBDocumentVersion(const QString& title, const QDateTime& modificationDate, bool conflict);
    virtual ~QBDocumentVersion();

    const QString& title() const { return title_; }
    const QDateTime& modificationDate() const { return modificationDate_; }
    bool isConflict() const { return conflict_; }
    int status() const { return status_.load(); }
    void setStatus(int status) { status_.store(status); }
    QString error() const;
    void setError(const QString& error);
    // The running merge's controller (cleared when it ends), so that it can be cancelled.
    QBDatabaseSynchronizationSessionControllerProtocol* synchronizationSessionController() const;
    void setSynchronizationSessionController(QBDatabaseSynchronizationSessionControllerProtocol* controller);
    // Identity across re-listings; none in the base.
    virtual QString ID() const { return {}; }
    virtual bool isDownloading() const { return false; }
    virtual double downloadProgress() const { return 0; }

    // Fetches the archive; the base has none.
    virtual void getData(DataCompletion completion, ProgressHandler progress);
    // Marks a conflict version resolved on the service; nothing in the base.
    virtual void resolveConflict() {}

    // Opens the version as a new untitled document of the program's first document
    // type; the completion runs once, on the main thread. The extracted file and a
    // temporary download are deleted whatever the outcome.
    void createDocumentWithCompletionHandler(DocumentCompletion completion, ProgressHandler progress = {});
    static void setUntitledDocumentMaker(UntitledDocumentMaker maker);
    static bool hasUntitledDocumentMaker();

private:
    QString title_;
    QDateTime modificationDate_;
    bool conflict_ = false;
    std::atomic<int> status_{Waiting};
    mutable std::mutex mutex_;
    QString error_;
    QBDatabaseSynchronizationSessionControllerProtocol* controller_ = nullptr;
};

using QBDocumentVersionPtr = std::shared_ptr<QBDocumentVersion>;
