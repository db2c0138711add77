/*
 * Shows one connection through property bindings and carries out its three actions through the
 * user of the pane that holds the row. Editing credentials and managing accounts first request a
 * widget session, then pass it to the pane's openWidget; deleting asks for confirmation first.
 * Until both setConnection and setController have been called with non-null values, the actions
 * return without doing anything. Replies go to the pane, which is checked again each time because
 * it may have closed meanwhile.
 */
#include "bank/screens/ZVLinxoConnectionView.h"

#include "bank/ZVLinxoConnection.h"
#include "bank/ZVUser.h"
#include "bank/screens/ZVLinxo2ImportDataProviderSettingsController.h"
#include "controls/QBAlert.h"
#include "controls/QBImageView.h"
#include "controls/QBTextField.h"
#include "foundation/QBObjectExtensions.h"
#include "platform/QBLocalizedString.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString text(const char* key) { return QBLocalizedString(QString::fromLatin1(key)); }

// Makes a text field look like plain text. It has no parent yet; the row's layout adopts it later.
QBTextField* label(const QString& name)
{
    auto* field = new QBTextField;
    field->setObjectName(name);
    field->setEditable(false);
    field->setBezeled(false);
    return field;
}

} // namespace

ZVLinxoConnectionView::ZVLinxoConnectionView(QWidget* parent)
    : QWidget(parent), iconView_(new QBImageView), nameLabel_(label(QStringLiteral("nameLabel"))),
      statusLabel_(label(QStringLiteral("statusLabel"))), editCredentialsButton_(new QPushButton(text("EditCredentials"))),
      actionsButton_(new QToolButton), manageAccountsItem_(nullptr), deleteItem_(nullptr)
{
    setObjectName(QStringLiteral("ZVLinxoConnectionView"));
    iconView_->setObjectName(QStringLiteral("iconView"));
    iconView_->setFixedSize(32, 32);
    editCredentialsButton_->setObjectName(QStringLiteral("editCredentials:"));
    // Inside a dialog, an auto-default button could be pressed by the Return key.
    editCredentialsButton_->setAutoDefault(false);
    // The system's red bezel: this connection waits for the user.
    editCredentialsButton_->setStyleSheet(QStringLiteral("QPushButton { background-color: #d93025; color: white; }"));
    actionsButton_->setObjectName(QStringLiteral("actionsButton"));
    actionsButton_->setText(text("ConnectionActions"));
    // The button has no action of its own, so a click opens the menu at once.
    actionsButton_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(actionsButton_);
    manageAccountsItem_ = menu->addAction(text("ManageAccounts"));
    manageAccountsItem_->setObjectName(QStringLiteral("manageAccounts:"));
    deleteItem_ = menu->addAction(text("Delete"));
    deleteItem_->setObjectName(QStringLiteral("delete:"));
    actionsButton_->setMenu(menu);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(nameLabel_);
    texts->addWidget(statusLabel_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->addWidget(iconView_);
    row->addLayout(texts, 1);
    row->addWidget(editCredentialsButton_);
    row->addWidget(actionsButton_);

    connect(editCredentialsButton_, &QPushButton::clicked, this, &ZVLinxoConnectionView::editCredentials);
    connect(manageAccountsItem_, &QAction::triggered, this, &ZVLinxoConnectionView::manageAccounts);
    connect(deleteItem_, &QAction::triggered, this, &ZVLinxoConnectionView::deleteConnection);
    // connection_ is still null here, so the bindings get no source and the icon falls back to the
    // default.
    bind();
}

ZVLinxoConnectionView::~ZVLinxoConnectionView() = default;

// Compares pointers, not contents: passing the same object again keeps the bindings, while a new
// object for the same bank binds afresh.
void ZVLinxoConnectionView::setConnection(const std::shared_ptr<ZVLinxoConnection>& connection)
{
    if (connection == connection_)
        return;
    connection_ = connection;
    bind();
    // Asking for the logo starts its download; the binding shows it when it comes.
    if (connection_)
        connection_->icon();
}

// Points the five bound properties at the current connection and must run again whenever
// connection_ changes. The bindings get a raw pointer; connection_ keeps that object alive while
// it is shown.
void ZVLinxoConnectionView::bind()
{
    ZVLinxoConnection* shown = connection_.get();
    QB::bindProperty(iconView_, QStringLiteral("image"), shown, QStringLiteral("icon"));
    QB::bindProperty(nameLabel_, QStringLiteral("stringValue"), shown, QStringLiteral("name"));
    QB::bindProperty(statusLabel_, QStringLiteral("stringValue"), shown, QStringLiteral("status"));
    QB::bindProperty(editCredentialsButton_, QStringLiteral("visible"), shown, QStringLiteral("needsToEditCredentials"));
    QB::bindProperty(manageAccountsItem_, QStringLiteral("visible"), shown, QStringLiteral("canManageAccounts"));
    // Checked after binding, so a logo the connection already has is not replaced by the default
    // one.
    if (iconView_->image().isNull())
        iconView_->setImage(ZVLinxoRecord::defaultIcon());
}

// QWidget::setEnabled is not virtual, so this one only hides it. A call through a QWidget pointer
// would disable the whole row, credentials button included.
void ZVLinxoConnectionView::setEnabled(bool enabled)
{
    enabled_ = enabled;
    actionsButton_->setEnabled(enabled);
}

void ZVLinxoConnectionView::editCredentials()
{
    if (!controller_ || !connection_ || !controller_->user())
        return;
    // The closures hold the pane and not the row, so a reply still works if the row has been
    // deleted by then.
    QPointer<ZVLinxo2ImportDataProviderSettingsController> pane(controller_);
    controller_->user()->createLinxoWidgetSessionForEditingCredentials(
        *connection_,
        [pane](const ZVUser::WidgetSession& session, const QString& error) {
            if (!pane)
                return;
            // A null string means success. An empty but non-null string still counts as an error.
            if (!error.isNull()) {
                pane->showError(error);
                return;
            }
            // New credentials can change the connection's status, hence the reload on completion.
            // The pane is checked once more because it may close while the web window is open.
            pane->openWidget(text("EditCredentials"), session, [pane] {
                if (pane)
                    pane->reloadConnections();
            });
        },
        controller_->connectionBlock());
}

// Takes the same route as editCredentials but passes an empty completion, so openWidget has to
// accept one.
void ZVLinxoConnectionView::manageAccounts()
{
    if (!controller_ || !connection_ || !controller_->user())
        return;
    QPointer<ZVLinxo2ImportDataProviderSettingsController> pane(controller_);
    controller_->user()->createLinxoWidgetSessionForManagingAccounts(
        *connection_,
        [pane](const ZVUser::WidgetSession& session, const QString& error) {
            if (!pane)
                return;
            if (!error.isNull())
                pane->showError(error);
            else
                // The list catches up at the next periodic reload.
                pane->openWidget(text("ManageAccounts"), session, {});
        },
        controller_->connectionBlock());
}

void ZVLinxoConnectionView::deleteConnection()
{
    if (!controller_ || !connection_)
        return;
    auto* alert = new QBAlert(QString(), text("SureDeleteConnection"), QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {text("Delete")}, this);
    QPointer<ZVLinxo2ImportDataProviderSettingsController> pane(controller_);
    // Keeps the connection alive while the alert is open, and makes sure the one asked about is
    // deleted even if the row shows another by then.
    const std::shared_ptr<ZVLinxoConnection> deleted = connection_;
    alert->showInWindow(window(), [pane, deleted](QBAlert* shown, qint64 index) {
        shown->deleteLater();
        // Index 0 is Delete. The user is looked up only now, so the request goes to the one the
        // pane has when the question is answered.
        if (!pane || index != 0 || !pane->user())
            return;
        // The row is not removed here: on success the pane reloads its list, and on failure the
        // list stays as it was.
        pane->user()->deleteLinxoConnection(
            *deleted,
            [pane](const QString& error) {
                if (!pane)
                    return;
                if (!error.isNull())
                    pane->showError(error);
                else
                    pane->reloadConnections();
            },
            pane->connectionBlock());
    });
}
