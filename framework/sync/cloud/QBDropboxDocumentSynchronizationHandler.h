#pragma once

#include "platform/QBKeyValueObserving.h"
#include "store/QBDocumentSynchronizationHandler.h"

#include <QImage>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QBDropboxFolderObserver;
class QBDropboxManager;
class QThreadPool;

// Keeps the document's archive in the Dropbox folder "/Synchronization" as
// "<root ID>.zip" and proposes the archive another copy uploaded after this copy's last
// synchronization, and every other file there whose name begins with the root ID (the
// copies Dropbox makes when two uploads cross), as conflicts. A folder observer brings a
// new listing whenever the folder changes; removing the token deactivates the handler.
class QBDropboxDocumentSynchronizationHandler : public QBDocumentSynchronizationHandler {
    QB_RUNTIME_CLASS(QBDropboxDocumentSynchronizationHandler)
public:
    static inline const QString FolderPath = QStringLiteral("/Synchronization");
    using SearchCompletion = std::function<void(const std::optional<QList<QBDocumentVersionPtr>>& versions)>;

    QBDropboxDocumentSynchronizationHandler();
    ~QBDropboxDocumentSynchronizationHandler() override;

    // Makes every document opened afterwards get one (the program calls it at start-up).
    static void registerPlugin();
    static QString classDescription() { return QStringLiteral("Dropbox"); }
    static QImage icon();
    // The archives of "/Synchronization" (plain names ending in ".zip"); nothing without a token.
    static void searchAvailableDocuments(SearchCompletion completion);
    static void deleteAvailableDocuments();
    // Opens the sign-in address in the user's browser.
    static void showLoginController();

    // The client it talks to (the shared one unless a test gives its own); before activation.
    void setClient(QBDropboxManager* client);

    QString description() const override { return classDescription(); }
    bool canSynchronize() const override;
    void activate() override;
    void deactivate() override;
    bool handleArchiveURL(const QUrl& archive, QBError* error = nullptr) override;
    void updateVersionsToSynchronize() override;

    QString path() const;
    QString currentRevision() const;
    bool isUploading() const { return uploading_; }
    float uploadProgress() const { return uploadProgress_; }
    QBDropboxFolderObserver* observer() const { return observer_.get(); }

    // Queues a listing on the handler's serial queue; waitForListings waits for it (tests).
    void queueListing();
    void waitForListings();
    bool isListing() const;

private:
    void observeToken();
    void setUploading(bool uploading, float progress);

    QBDropboxManager* client_;
    QBObservation tokenObservation_;
    mutable std::mutex stateLock_;
    QString path_;
    QString currentRevision_;
    std::unique_ptr<QBDropboxFolderObserver> observer_;
    std::unique_ptr<QThreadPool> listings_;
    std::mutex listingLock_;
    bool uploading_ = false;
    float uploadProgress_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
