#pragma once

#include "document/QBDocumentSynchronizationHandlerController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

class QBDropboxManager;

// The Dropbox handler's panel: the handler panel with a button that signs in ("Login",
// through the browser) or out ("Logout": the tokens leave the secret store, which
// deactivates the handler). Without an application key sign-in is disabled and the
// panel says Dropbox is not set up.
class QBDropboxDocumentSynchronizationHandlerController : public QBDocumentSynchronizationHandlerController {
    Q_OBJECT
public:
    using LoginAction = std::function<void()>;

    // Null: the shared manager.
    explicit QBDropboxDocumentSynchronizationHandlerController(QBDropboxManager* manager = nullptr,
                                                               QObject* parent = nullptr);
    ~QBDropboxDocumentSynchronizationHandlerController() override;

    QPushButton* toggleDropboxButton() { view(); return toggleButton_; }
    QLabel* statusLabel() { view(); return statusLabel_; }
    void toggleDropbox();
    // What "Login" does; by default the handler's browser sign-in.
    void setLoginAction(LoginAction action) { login_ = std::move(action); }
    void updateButton();

protected:
    void loadView() override;

private:
    QBDropboxManager* manager_;
    QBObservation tokenObservation_;
    LoginAction login_;
    QPointer<QPushButton> toggleButton_;
    QPointer<QLabel> statusLabel_;
};
