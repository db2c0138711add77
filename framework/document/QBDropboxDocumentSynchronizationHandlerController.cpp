/*
 * Puts a status text and one sign-in or sign-out button above the base panel. The manager's token
 * and application key decide what both show; the panel keeps no login state of its own. A click
 * changes the token, and the observer set up in the constructor refreshes the button whenever the
 * token changes.
 */
#include "document/QBDropboxDocumentSynchronizationHandlerController.h"

#include "platform/QBDeferredCalls.h"
#include "platform/QBLocalizedString.h"
#include "sync/cloud/QBDropboxDocumentSynchronizationHandler.h"
#include "sync/cloud/QBDropboxManager.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QBDropboxDocumentSynchronizationHandlerController::QBDropboxDocumentSynchronizationHandlerController(
    QBDropboxManager* manager, QObject* parent)
    : QBDocumentSynchronizationHandlerController(parent)
    , manager_(manager ? manager : &QBDropboxManager::sharedManager())
    , login_([] { QBDropboxDocumentSynchronizationHandler::showLoginController(); })
{
    // The guarded pointer turns null when the panel is destroyed, so a late token change does
    // nothing.
    QPointer<QBDropboxDocumentSynchronizationHandlerController> self(this);
    tokenObservation_ = manager_->observe(QStringLiteral("token"), [self](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        if (self)
            self->updateButton();
    });
}

QBDropboxDocumentSynchronizationHandlerController::~QBDropboxDocumentSynchronizationHandlerController() = default;

void QBDropboxDocumentSynchronizationHandlerController::loadView()
{
    // Must come first: it makes the root view and the vertical layout whose top position the new
    // row takes.
    QBDocumentSynchronizationHandlerController::loadView();
    QWidget* root = view();
    auto* row = new QHBoxLayout;
    statusLabel_ = new QLabel(root);
    statusLabel_->setObjectName(QStringLiteral("dropboxStatus"));
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setWordWrap(true);
    toggleButton_ = new QPushButton(root);
    toggleButton_->setObjectName(QStringLiteral("toggleDropboxButton"));
    connect(toggleButton_, &QPushButton::clicked, this, &QBDropboxDocumentSynchronizationHandlerController::toggleDropbox);
    row->addWidget(statusLabel_, 1);
    row->addWidget(toggleButton_);
    static_cast<QVBoxLayout*>(root->layout())->insertLayout(0, row);
    updateButton();
}

void QBDropboxDocumentSynchronizationHandlerController::updateButton()
{
    // The token can change before the view is loaded, when there is no button yet.
    if (!toggleButton_)
        return;
    const bool signedIn = !manager_->token().isEmpty();
    const bool setUp = !manager_->appKey().isEmpty();
    toggleButton_->setText(QBFrameworkLocalizedString(signedIn ? QStringLiteral("DropboxLogout") : QStringLiteral("DropboxLogin")));
    // Signing out needs no key: a token left from another setup can always go.
    toggleButton_->setEnabled(signedIn || setUp);
    // With neither key nor token the button is disabled and this text explains why; a token
    // without a key gives an enabled logout and no text.
    statusLabel_->setText(setUp || signedIn ? QString() : QBFrameworkLocalizedString(QStringLiteral("DropboxNotSetUp")));
    statusLabel_->setVisible(!statusLabel_->text().isEmpty());
}

void QBDropboxDocumentSynchronizationHandlerController::toggleDropbox()
{
    if (!manager_->token().isEmpty()) {
        manager_->signOut();
    } else if (!manager_->appKey().isEmpty() && login_) {
        login_();
    }
    // Shows the state right after the call; a token that arrives later comes through the observer.
    updateButton();
}
