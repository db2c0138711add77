#pragma once

#include "platform/QBError.h"
#include "store/QBDocumentVersion.h"
#include "sync/QBDatabaseManagerSynchronization.h"
#include "sync/peer/QBTCPClient.h"
#include "window/QBViewController.h"

#include <QImage>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QBActivityQueue;
class QBAlert;
class QBDocumentSynchronizationHandler;
class QBPeerDocument;
class QBPeerIdentity;
class QBTCPClientController;
class QBUserDefaults;
class QProgressBar;
class ZVPeerPresenter;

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

// A service panel (the synchronized folder's, Dropbox's): lists the handler's copies
// and calls the block with the copy the user chose to synchronize with.
class ZVSynchronizationHandlerPanel {
public:
    using SynchronizeWithCopy
        = std::function<void(QBDocumentSynchronizationHandler& handler, const QBDocumentVersionPtr& version)>;
    virtual ~ZVSynchronizationHandlerPanel() = default;
    virtual void bind(QBDatabaseManager* manager, QBDocumentSynchronizationHandler* handler,
                      SynchronizeWithCopy synchronize) = 0;
};

// The pane behind the sidebar's "Synchronization" row: it binds the document's
// synchronization handlers to the service panels, downloads a copy the user chose
// (with a progress alert that cancels) and synchronizes the document with it, and
// keeps a local-network controller with a fresh peer browser only while the pane is
// shown, so that the document is visible to other devices only then.
class ZVSynchronizationController : public QBViewController {
    Q_OBJECT
public:
    using Synchronizer = std::function<void(const QUrl& database, const QImage& otherIcon,
                                            QBDatabaseManagerSynchronization::StartHandler start,
                                            QBDatabaseManagerSynchronization::Completion completion)>;
    using PeerIdentityProvider = std::function<std::shared_ptr<const QBPeerIdentity>(QBError* error)>;
    static constexpr int progressBarWidth = 180;
    // The folder handler stands where the platform's cloud drive would.
    static inline const QString iCloudHandlerName = QStringLiteral("Folder");
    static inline const QString DropboxHandlerName = QStringLiteral("Dropbox");

    explicit ZVSynchronizationController(QObject* parent = nullptr);
    ~ZVSynchronizationController() override;

    // The manager's folder and Dropbox handlers go to their panels, once per manager.
    void setDatabaseManager(QBDatabaseManager* manager) override;
    QBDocumentSynchronizationHandler* iCloudHandler() const { return iCloudHandler_; }
    QBDocumentSynchronizationHandler* dropboxHandler() const { return dropboxHandler_; }
    // The service panels (owned by the pane's view); bound at once when a manager is set.
    void setICloudController(ZVSynchronizationHandlerPanel* panel);
    void setDropboxController(ZVSynchronizationHandlerPanel* panel);
    ZVSynchronizationHandlerPanel* iCloudController() const { return iCloudPanel_; }
    ZVSynchronizationHandlerPanel* DropboxController() const { return dropboxPanel_; }

    // Where alerts queue and show (the document's activities and window).
    void setActivities(QBActivityQueue* activities);
    void setWindowForSheet(QWidget* window) { window_ = window; }
    // How the document synchronizes with a downloaded database (the manager's synchronization).
    void setSynchronizer(Synchronizer synchronizer) { synchronizer_ = std::move(synchronizer); }
    // The document as peers see it; without one no local-network controller is made.
    void setPeerDocument(std::unique_ptr<QBPeerDocument> document);
    // Settings of the peer controller (paired devices); the program's by default.
    void setPeerDefaults(QBUserDefaults* defaults) { peerDefaults_ = defaults; }
    // This installation's identity, asked at the first peer conversation (Connect, or
    // a peer accepted) and again after a refusal (by default the stored one, made once).
    void setPeerIdentityProvider(PeerIdentityProvider provider) { peerIdentityProvider_ = std::move(provider); }
    // How each browser finds peers (by default Avahi where a daemon runs).
    void setPeerDiscoveryFactory(QBTCPClient::DiscoveryFactory factory) { peerDiscoveryFactory_ = std::move(factory); }
    // The local-network panel's controller and its browser, alive while the pane is shown.
    QBTCPClientController* BonjourController() const { return bonjourController_.get(); }
    QBTCPClient* peerBrowser() const;
    ZVPeerPresenter* peerPresenter() const;

    // Downloads the copy and synchronizes the document with it.
    void synchronizeWithCopy(ZVSynchronizationService& service, std::shared_ptr<ZVSynchronizationCopy> copy);
    // The block the service panels call: the same, for a handler's version.
    void synchronizeWithVersion(QBDocumentSynchronizationHandler& handler, const QBDocumentVersionPtr& version);
    QBAlert* progressAlert() const { return progressAlert_; }
    QProgressBar* progressBar() const;

    // The pane's view entered (true) or left (false) its window.
    void viewDidMoveToWindow(bool inWindow);

protected:
    void loadView() override;
    // The "Error" alert, queued among the document's activities.
    virtual void showError(const QString& message);

private:
    void bindPanel(ZVSynchronizationHandlerPanel* panel, QBDocumentSynchronizationHandler* handler);
    void makePeerController();
    void dropPeerController();
    std::shared_ptr<const QBPeerIdentity> peerIdentity();

    QBDatabaseManager* boundManager_ = nullptr;
    ZVSynchronizationHandlerPanel* iCloudPanel_ = nullptr;
    ZVSynchronizationHandlerPanel* dropboxPanel_ = nullptr;
    QBDocumentSynchronizationHandler* iCloudHandler_ = nullptr;
    QBDocumentSynchronizationHandler* dropboxHandler_ = nullptr;
    QBActivityQueue* activities_ = nullptr;
    QPointer<QWidget> window_;
    Synchronizer synchronizer_;
    std::unique_ptr<QBPeerDocument> peerDocument_;
    QBUserDefaults* peerDefaults_ = nullptr;
    PeerIdentityProvider peerIdentityProvider_;
    std::shared_ptr<const QBPeerIdentity> peerIdentity_;
    QBTCPClient::DiscoveryFactory peerDiscoveryFactory_;
    QPointer<QWidget> paneView_;
    QPointer<ZVPeerPresenter> peerPresenter_;
    std::unique_ptr<QBTCPClientController> bonjourController_;
    QPointer<QBAlert> progressAlert_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The panels the last loaded view made (compared by address only: they may be gone).
    std::pair<const void*, const void*> ownPanels_{nullptr, nullptr};
};
