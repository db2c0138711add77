#include "shell/ZVSynchronizationController.h"

#include "controls/QBAlert.h"
#include "controls/QBImageExtensions.h"
#include "platform/QBActivityQueue.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "document/QBDocumentSynchronizationHandlerController.h"
#include "document/QBDropboxDocumentSynchronizationHandlerController.h"
#include "shell/ZVPeerPresenter.h"
#include "shell/ZVSynchronizationFolderPanel.h"
#include "shell/ZVSynchronizationServicePanel.h"
#include "sync/cloud/QBDropboxDocumentSynchronizationHandler.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "sync/http/QBNetworkLogging.h"
#include "sync/peer/QBPeerDocument.h"
#include "sync/peer/QBPeerIdentity.h"
#include "sync/peer/QBTCPClientController.h"

#include <QFile>
#include <QHideEvent>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The pane's root view: tells the controller when it is shown in a window and when it leaves.
class ZVSynchronizationControllerView : public QWidget {
public:
    ZVSynchronizationControllerView(ZVSynchronizationController* controller, std::shared_ptr<bool> controllerAlive)
        : controller_(controller), controllerAlive_(std::move(controllerAlive))
    {
        setObjectName(QStringLiteral("ZVSynchronizationController"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new ZVPeerPresenter(this));
    }
    // The window may delete the pane first: its peer controller goes before the presenter it talks to.
    ~ZVSynchronizationControllerView() override
    {
        if (ZVSynchronizationController* controller = alive())
            controller->viewDidMoveToWindow(false);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        // A minimized window keeps the pane: only the program's own showing and hiding count.
        if (ZVSynchronizationController* controller = alive(); controller && !event->spontaneous())
            controller->viewDidMoveToWindow(true);
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (ZVSynchronizationController* controller = alive(); controller && !event->spontaneous())
            controller->viewDidMoveToWindow(false);
    }

private:
    // The controller while it lives: its destructor clears the flag before its base's
    // destructor deletes this view.
    ZVSynchronizationController* alive() const { return *controllerAlive_ ? controller_ : nullptr; }

    ZVSynchronizationController* controller_;
    std::shared_ptr<bool> controllerAlive_;
};

// Progress fractions become steps of this many.
constexpr int progressSteps = 1000;

// A handler as the download-and-synchronize step sees it (the handlers live as long
// as their manager).
class HandlerService : public ZVSynchronizationService {
public:
    explicit HandlerService(QBDocumentSynchronizationHandler& handler) : handler_(handler) {}
    QString description() const override { return handler_.description(); }
    void validateSynchronizationWithVersion(ZVSynchronizationCopy& copy) override;

private:
    QBDocumentSynchronizationHandler& handler_;
};

// A handler's version as that step sees it; it keeps its service for as long as the
// request keeps the copy.
class VersionCopy : public ZVSynchronizationCopy {
public:
    VersionCopy(QBDocumentVersionPtr version, QBDocumentSynchronizationHandler& handler)
        : version_(std::move(version)), service_(handler)
    {
    }
    void getData(DataCompletion completion, Progress progress) override
    {
        version_->getData(
            [completion = std::move(completion)](const QUrl& file, bool temporary, const QString& error) {
                completion(file, temporary,
                           error.isEmpty() ? QBError() : QBError(QStringLiteral("QBDocumentVersion"), 1, error));
            },
            std::move(progress));
    }
    void setSynchronizationSessionController(QBDatabaseSynchronizationSessionControllerProtocol* controller) override
    {
        version_->setSynchronizationSessionController(controller);
    }
    const QBDocumentVersionPtr& version() const { return version_; }
    HandlerService& service() { return service_; }

private:
    QBDocumentVersionPtr version_;
    HandlerService service_;
};

void HandlerService::validateSynchronizationWithVersion(ZVSynchronizationCopy& copy)
{
    handler_.validateSynchronizationWithVersion(static_cast<VersionCopy&>(copy).version());
}

} // namespace

ZVSynchronizationController::ZVSynchronizationController(QObject* parent) : QBViewController(parent) {}

ZVSynchronizationController::~ZVSynchronizationController()
{
    *alive_ = false;
    dropPeerController();
}

void ZVSynchronizationController::loadView()
{
    auto* view = new ZVSynchronizationControllerView(this, alive_);
    // Set before the panels are made: making them may ask for this pane's view, which
    // must be this one and not a second one loaded meanwhile.
    setView(view);
    peerPresenter_ = view->findChild<ZVPeerPresenter*>();
    paneView_ = view;
    // The services' panels above the local network's, each bound to its handler.
    auto* layout = static_cast<QVBoxLayout*>(view->layout());
    auto* folder = new ZVSynchronizationServicePanel(
        QBFolderDocumentSynchronizationHandler::classDescription(), QBFolderDocumentSynchronizationHandler::icon(),
        std::make_unique<QBDocumentSynchronizationHandlerController>(), new ZVSynchronizationFolderPanel, view);
    folder->setObjectName(QStringLiteral("folderPanel"));
    auto* dropbox = new ZVSynchronizationServicePanel(
        QBDropboxDocumentSynchronizationHandler::classDescription(), QBDropboxDocumentSynchronizationHandler::icon(),
        std::make_unique<QBDropboxDocumentSynchronizationHandlerController>(), nullptr, view);
    dropbox->setObjectName(QStringLiteral("dropboxPanel"));
    layout->insertWidget(0, folder);
    layout->insertWidget(1, dropbox);
    setActivities(activities_);
    // A view loaded again (the first one was deleted with its window) brings new panels:
    // the former ones went with it. Panels set from outside stay.
    if (!iCloudPanel_ || static_cast<const void*>(iCloudPanel_) == ownPanels_.first)
        setICloudController(folder);
    if (!dropboxPanel_ || static_cast<const void*>(dropboxPanel_) == ownPanels_.second)
        setDropboxController(dropbox);
    ownPanels_ = {static_cast<ZVSynchronizationHandlerPanel*>(folder), static_cast<ZVSynchronizationHandlerPanel*>(dropbox)};
}

void ZVSynchronizationController::setActivities(QBActivityQueue* activities)
{
    activities_ = activities;
    if (paneView_)
        for (auto* panel : paneView_->findChildren<ZVSynchronizationServicePanel*>())
            panel->handlerController()->setActivities(activities);
}

void ZVSynchronizationController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBViewController::setDatabaseManager(manager);
    if (!manager || manager == boundManager_)
        return;
    view();
    boundManager_ = manager;
    iCloudHandler_ = manager->synchronizationHandler(iCloudHandlerName);
    dropboxHandler_ = manager->synchronizationHandler(DropboxHandlerName);
    bindPanel(iCloudPanel_, iCloudHandler_);
    bindPanel(dropboxPanel_, dropboxHandler_);
}

void ZVSynchronizationController::setICloudController(ZVSynchronizationHandlerPanel* panel)
{
    iCloudPanel_ = panel;
    bindPanel(iCloudPanel_, iCloudHandler_);
}

void ZVSynchronizationController::setDropboxController(ZVSynchronizationHandlerPanel* panel)
{
    dropboxPanel_ = panel;
    bindPanel(dropboxPanel_, dropboxHandler_);
}

void ZVSynchronizationController::bindPanel(ZVSynchronizationHandlerPanel* panel,
                                            QBDocumentSynchronizationHandler* handler)
{
    if (!boundManager_ || !panel)
        return;
    QPointer<ZVSynchronizationController> weakThis(this);
    panel->bind(boundManager_, handler,
                [weakThis](QBDocumentSynchronizationHandler& chosen, const QBDocumentVersionPtr& version) {
                    if (weakThis)
                        weakThis->synchronizeWithVersion(chosen, version);
                });
}

void ZVSynchronizationController::synchronizeWithVersion(QBDocumentSynchronizationHandler& handler,
                                                         const QBDocumentVersionPtr& version)
{
    auto copy = std::make_shared<VersionCopy>(version, handler);
    synchronizeWithCopy(copy->service(), copy);
}

void ZVSynchronizationController::setPeerDocument(std::unique_ptr<QBPeerDocument> document)
{
    dropPeerController();
    peerDocument_ = std::move(document);
    if (view()->isVisible())
        makePeerController();
}

ZVPeerPresenter* ZVSynchronizationController::peerPresenter() const
{
    return peerPresenter_;
}

QBTCPClient* ZVSynchronizationController::peerBrowser() const
{
    return bonjourController_ ? bonjourController_->client() : nullptr;
}

void ZVSynchronizationController::viewDidMoveToWindow(bool inWindow)
{
    // A fresh browser each time the pane is shown, none while it is hidden.
    dropPeerController();
    if (inWindow)
        makePeerController();
}

void ZVSynchronizationController::makePeerController()
{
    if (!peerDocument_ || !peerPresenter_ || bonjourController_)
        return;
    QBUserDefaults* defaults = peerDefaults_ ? peerDefaults_ : QBUserDefaults::standardUserDefaults();
    peerPresenter_->setWindowForSheet(window_ ? window_.data() : view()->window());
    // The key is read from the keychain only once a conversation starts: showing the
    // pane must not make the desktop ask for a keyring password.
    auto identity = [this, alive = alive_]() -> std::shared_ptr<const QBPeerIdentity> {
        return *alive ? peerIdentity() : nullptr;
    };
    bonjourController_ = std::make_unique<QBTCPClientController>(peerDocument_.get(), peerPresenter_, defaults,
                                                                 QBTCPClientController::IdentityProvider(identity));
    bonjourController_->setClient(std::make_unique<QBTCPClient>(defaults, peerDiscoveryFactory_));
    peerPresenter_->setController(bonjourController_.get());
}

std::shared_ptr<const QBPeerIdentity> ZVSynchronizationController::peerIdentity()
{
    if (peerIdentity_)
        return peerIdentity_;
    QBUserDefaults* defaults = peerDefaults_ ? peerDefaults_ : QBUserDefaults::standardUserDefaults();
    QBError error;
    // The keychain's answer runs a local event loop, in which the pane may go.
    const std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<const QBPeerIdentity> identity
        = peerIdentityProvider_ ? peerIdentityProvider_(&error) : QBPeerIdentity::loadOrCreate(defaults, &error);
    if (!*alive)
        return nullptr;
    if (!identity) {
        // Without an identity no peer could trust this device. One plain sentence: the
        // keychain's own message names D-Bus objects, which tell the user nothing; it
        // goes to the log. A refusal is asked again at the next conversation.
        if (!error.message().isEmpty())
            qCWarning(lcQBNetwork) << "Peer identity unavailable:" << error.message();
        if (peerPresenter_)
            peerPresenter_->setUnavailableReason(QBLocalizedString(QStringLiteral("PeerIdentityUnavailable")));
        return nullptr;
    }
    peerIdentity_ = std::move(identity);
    if (peerPresenter_)
        peerPresenter_->setUnavailableReason({});
    return peerIdentity_;
}

void ZVSynchronizationController::dropPeerController()
{
    if (peerPresenter_)
        peerPresenter_->setController(nullptr);
    bonjourController_.reset();
}

QProgressBar* ZVSynchronizationController::progressBar() const
{
    return progressAlert_ ? qobject_cast<QProgressBar*>(progressAlert_->accessoryView()) : nullptr;
}

void ZVSynchronizationController::showError(const QString& message)
{
    auto* alert = new QBAlert(QBFrameworkLocalizedString(QStringLiteral("Error")), message, QString(),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window_);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    if (activities_)
        alert->showInWindow(window_, *activities_, {});
    else
        alert->showInWindow(window_, {});
}

void ZVSynchronizationController::synchronizeWithCopy(ZVSynchronizationService& service,
                                                      std::shared_ptr<ZVSynchronizationCopy> copy)
{
    auto cancelled = std::make_shared<bool>(false);
    const QString serviceName = service.description();
    auto* alert = new QBAlert(serviceName, QBLocalizedString(QStringLiteral("GettingData")),
                              QBFrameworkLocalizedString(QStringLiteral("Cancel")), {}, window_);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    auto* bar = new QProgressBar;
    bar->setRange(0, progressSteps);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedWidth(progressBarWidth);
    bar->adjustSize();
    alert->setAccessoryView(bar);
    progressAlert_ = alert;
    // Only the cancel button cancels; the program's own dismissal does not.
    auto ended = [cancelled](QBAlert* ending, qint64 index) { *cancelled = index == ending->cancelButtonIndex(); };
    if (activities_)
        alert->showInWindow(window_, *activities_, ended);
    else
        alert->showInWindow(window_, ended);

    QPointer<ZVSynchronizationController> weakThis(this);
    QPointer<QProgressBar> guardedBar(bar);
    QPointer<QBAlert> guardedAlert(alert);
    ZVSynchronizationService* servicePointer = &service;
    copy->getData(
        [weakThis, cancelled, guardedAlert, copy, servicePointer, serviceName](const QUrl& location, bool isTemporary,
                                                                               const QBError& error) {
            // The downloaded copy goes in every path: after the session, an error or a cancel.
            auto cleanUp = [location, isTemporary] {
                if (isTemporary && location.isLocalFile())
                    QFile::remove(location.toLocalFile());
            };
            if (*cancelled || !weakThis) {
                cleanUp();
                return;
            }
            if (guardedAlert)
                guardedAlert->dismiss();
            if (!error.isNull()) {
                weakThis->showError(error.message());
                cleanUp();
                return;
            }
            if (!weakThis->synchronizer_) {
                cleanUp();
                return;
            }
            weakThis->synchronizer_(
                location, QB::libraryImageNamed(serviceName),
                [copy](QBDatabaseSynchronizationSessionControllerProtocol* controller) {
                    copy->setSynchronizationSessionController(controller);
                },
                [weakThis, copy, servicePointer, cleanUp](bool sessionCancelled, const QString& message) {
                    copy->setSynchronizationSessionController(nullptr);
                    if (!message.isEmpty()) {
                        if (weakThis)
                            weakThis->showError(message);
                    } else if (!sessionCancelled) {
                        servicePointer->validateSynchronizationWithVersion(*copy);
                    }
                    cleanUp();
                });
        },
        [guardedBar](double fraction) {
            if (guardedBar)
                guardedBar->setValue(int(std::clamp(fraction, 0.0, 1.0) * progressSteps));
        });
}
