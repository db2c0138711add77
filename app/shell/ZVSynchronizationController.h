#pragma once

#include "platform/QBError.h"
#include "sync/QBDatabaseManagerSynchronization.h"
#include "window/QBViewController.h"

#include <QImage>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QBActivityQueue;
class QBAlert;
class QBDocumentSynchronizationHandler;
class QProgressBar;

// A copy of the document found on a synchronization service, as the pane needs it.
class ZVSynchronizationCopy {
public:
    using DataCompletion = std::function<void(const QUrl& location, bool isTemporary, const QBError& error)>;
    using Progress = std::function<void(double fraction)>;
    virtual ~ZVSynchronizationCopy() = default;
    // Downloads the copy; progress reports run from 0 to 1, the completion runs once.
    virtual void getData(DataCompletion completion, Progress progress) = 0;
    virtual void setSynchronizationSessionController(QBDatabaseSynchronizationSessionControllerProtocol* controller) = 0;
};

// The service side of a copy: its name ("iCloud", "Dropbox") and the confirmation
// that the document is now in step with the copy.
class ZVSynchronizationService {
public:
    virtual ~ZVSynchronizationService() = default;
    virtual QString description() const = 0;
    virtual void validateSynchronizationWithVersion(ZVSynchronizationCopy& copy) = 0;
};

// The pane behind the sidebar's "Synchronization" row: it binds the document's
// synchronization handlers to the service panels, downloads a copy the user chose
// (with a progress alert that cancels) and synchronizes the document with it, and
// keeps a peer browser only while the pane is shown.
class ZVSynchronizationController : public QBViewController {
    Q_OBJECT
public:
    using Synchronizer = std::function<void(const QUrl& database, const QImage& otherIcon,
                                            QBDatabaseManagerSynchronization::StartHandler start,
                                            QBDatabaseManagerSynchronization::Completion completion)>;
    using PeerBrowserFactory = std::function<std::unique_ptr<QObject>()>;
    static constexpr int progressBarWidth = 180;

    explicit ZVSynchronizationController(QObject* parent = nullptr);
    ~ZVSynchronizationController() override;

    // The handlers named "iCloud" and "Dropbox" of the manager, bound once per manager.
    void setDatabaseManager(QBDatabaseManager* manager) override;
    QBDocumentSynchronizationHandler* iCloudHandler() const { return iCloudHandler_; }
    QBDocumentSynchronizationHandler* dropboxHandler() const { return dropboxHandler_; }

    // Where alerts queue and show (the document's activities and window).
    void setActivities(QBActivityQueue* activities) { activities_ = activities; }
    void setWindowForSheet(QWidget* window) { window_ = window; }
    // How the document synchronizes with a downloaded database (the manager's synchronization).
    void setSynchronizer(Synchronizer synchronizer) { synchronizer_ = std::move(synchronizer); }
    // The local-network panel's browser, made each time the pane is shown.
    void setPeerBrowserFactory(PeerBrowserFactory factory) { peerBrowserFactory_ = std::move(factory); }
    QObject* peerBrowser() const { return peerBrowser_.get(); }

    // Downloads the copy and synchronizes the document with it.
    void synchronizeWithCopy(ZVSynchronizationService& service, std::shared_ptr<ZVSynchronizationCopy> copy);
    QBAlert* progressAlert() const { return progressAlert_; }
    QProgressBar* progressBar() const;

    // The pane's view entered (true) or left (false) its window.
    void viewDidMoveToWindow(bool inWindow);

protected:
    void loadView() override;
    // The "Error" alert, queued among the document's activities.
    virtual void showError(const QString& message);

private:
    QBDocumentSynchronizationHandler* iCloudHandler_ = nullptr;
    QBDocumentSynchronizationHandler* dropboxHandler_ = nullptr;
    QBActivityQueue* activities_ = nullptr;
    QPointer<QWidget> window_;
    Synchronizer synchronizer_;
    PeerBrowserFactory peerBrowserFactory_;
    std::unique_ptr<QObject> peerBrowser_;
    QPointer<QBAlert> progressAlert_;
};
