#pragma once

#include "store/QBDocumentSynchronizationHandler.h"

#include <QImage>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QFileSystemWatcher;
class QThreadPool;
class QTimer;

inline const QString QBFolderSynchronizationErrorDomain = QStringLiteral("QBFolderSynchronizationErrorDomain");

// Keeps the document's archive in a folder that a sync client keeps in step between
// machines (the user default "QBSynchronizedFolderPath"), as
// "Synchronization/<root ID>.zip", written whole (QSaveFile) with the last
// synchronization date as its modification time. Proposes the own archive when its time
// differs from the last date, and every other archive there whose name begins with the
// root ID (the conflict copies sync clients make). A folder watch and a rescan every
// minute bring new listings. Links in the folder are never followed.
class QBFolderDocumentSynchronizationHandler : public QBDocumentSynchronizationHandler {
    QB_RUNTIME_CLASS(QBFolderDocumentSynchronizationHandler)
public:
    static inline const QString FolderPathDefaultsKey = QStringLiteral("QBSynchronizedFolderPath");
    static inline const QString SubfolderName = QStringLiteral("Synchronization");
    static constexpr int RescanIntervalMs = 60000;
    using SearchCompletion = std::function<void(const std::optional<QList<QBDocumentVersionPtr>>& versions)>;

    QBFolderDocumentSynchronizationHandler();
    ~QBFolderDocumentSynchronizationHandler() override;

    static void registerPlugin();
    static QString classDescription() { return QStringLiteral("Folder"); }
    static QImage icon();
    static QString folderPath();
    // Every archive of the folder, titled by its comment (the document's name) or its
    // date; nothing without a usable folder.
    static void searchAvailableDocuments(SearchCompletion completion);
    // Removes the archives; one log line per failure.
    static void deleteAvailableDocuments();
    // The folder is chosen in the synchronization settings: nothing to sign in to.
    static void showLoginController() {}

    QString description() const override { return classDescription(); }
    // Also a folder that exists and can be written.
    bool canSynchronize() const override;
    void activate() override;
    void deactivate() override;
    bool handleArchiveURL(const QUrl& archive, QBError* error = nullptr) override;
    void updateVersionsToSynchronize() override;

    QString archivePath() const;
    void queueListing();
    void waitForListings();
    bool isListing() const;

private:
    void watch();

    mutable std::mutex stateLock_;
    QString archivePath_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    std::unique_ptr<QTimer> rescan_;
    std::unique_ptr<QThreadPool> listings_;
    std::mutex listingLock_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
