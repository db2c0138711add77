#include "shell/ZVSynchronizationController.h"

#include "controls/QBAlert.h"
#include "controls/QBImageExtensions.h"
#include "platform/QBActivityQueue.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManager.h"

#include <QFile>
#include <QHideEvent>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The pane's root view: tells the controller when it is shown in a window and when it leaves.
class ZVSynchronizationControllerView : public QWidget {
public:
    explicit ZVSynchronizationControllerView(ZVSynchronizationController* controller) : controller_(controller)
    {
        setObjectName(QStringLiteral("ZVSynchronizationController"));
        new QVBoxLayout(this);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (controller_)
            controller_->viewDidMoveToWindow(true);
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (controller_)
            controller_->viewDidMoveToWindow(false);
    }

private:
    QPointer<ZVSynchronizationController> controller_;
};

// Progress fractions become steps of this many.
constexpr int progressSteps = 1000;

} // namespace

ZVSynchronizationController::ZVSynchronizationController(QObject* parent) : QBViewController(parent) {}

ZVSynchronizationController::~ZVSynchronizationController() = default;

void ZVSynchronizationController::loadView()
{
    setView(new ZVSynchronizationControllerView(this));
}

void ZVSynchronizationController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBViewController::setDatabaseManager(manager);
    if (!manager)
        return;
    view();
    // The service panels take these handlers once they are part of this build.
    iCloudHandler_ = manager->synchronizationHandler(QStringLiteral("iCloud"));
    dropboxHandler_ = manager->synchronizationHandler(QStringLiteral("Dropbox"));
}

void ZVSynchronizationController::viewDidMoveToWindow(bool inWindow)
{
    // A fresh browser each time the pane is shown, none while it is hidden.
    peerBrowser_.reset();
    if (inWindow && peerBrowserFactory_)
        peerBrowser_ = peerBrowserFactory_();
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
