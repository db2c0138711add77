#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QBImageView;
class QBTextField;
class QPushButton;
class QToolButton;
class ZVLinxoConnection;
class ZVLinxo2ImportDataProviderSettingsController;

// One bank connection of the relayed aggregation pane: its logo, name and status, a red
// button when its credentials need the user, and a menu to manage its accounts or delete it.
// The display follows the connection through bindings, so a logo that arrives later shows.
class ZVLinxoConnectionView : public QWidget {
    Q_OBJECT
public:
    explicit ZVLinxoConnectionView(QWidget* parent = nullptr);
    ~ZVLinxoConnectionView() override;

    static ZVLinxoConnectionView* view() { return new ZVLinxoConnectionView; }

    const std::shared_ptr<ZVLinxoConnection>& connection() const { return connection_; }
    void setConnection(const std::shared_ptr<ZVLinxoConnection>& connection);
    bool isEnabled() const { return enabled_; }
    // The actions' pop-up only: the credentials button stays usable during a request.
    void setEnabled(bool enabled);
    ZVLinxo2ImportDataProviderSettingsController* controller() const { return controller_; }
    void setController(ZVLinxo2ImportDataProviderSettingsController* controller) { controller_ = controller; }

    QBImageView* iconView() const { return iconView_; }
    QBTextField* nameLabel() const { return nameLabel_; }
    QBTextField* statusLabel() const { return statusLabel_; }
    QPushButton* editCredentialsButton() const { return editCredentialsButton_; }
    QToolButton* actionsButton() const { return actionsButton_; }
    QAction* manageAccountsItem() const { return manageAccountsItem_; }
    QAction* deleteItem() const { return deleteItem_; }

    void editCredentials();
    void manageAccounts();
    void deleteConnection();

private:
    void bind();

    std::shared_ptr<ZVLinxoConnection> connection_;
    bool enabled_ = true;
    QPointer<ZVLinxo2ImportDataProviderSettingsController> controller_;
    QBImageView* iconView_;
    QBTextField* nameLabel_;
    QBTextField* statusLabel_;
    QPushButton* editCredentialsButton_;
    QToolButton* actionsButton_;
    QAction* manageAccountsItem_;
    QAction* deleteItem_;
};
