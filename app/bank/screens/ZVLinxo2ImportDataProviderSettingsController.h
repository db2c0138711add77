#pragma once

#include "bank/ZVUser.h"
#include "window/QBViewController.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QBTextField;
class QBURLConnection;
class QPushButton;
class QTimer;
class QVBoxLayout;
class ZVImportDataProvider;
class ZVLinxo2ImportDataProvider;
class ZVLinxoConnection;
class ZVLinxoConnectionView;
class ZVLinxoProvidersSearchField;
class ZVRequestIndicator;

// The settings pane of the relayed aggregation provider: the user's bank connections at the
// aggregation service (kept fresh while on screen), the service's web widget to add a
// connection, repair its credentials or manage its accounts, and the choice of the accounts
// to download. At most one request runs; while it does, the pane's buttons and the rows'
// menus wait and its spinner stands at the top. The general provider pane embeds it by
// class name.
class ZVLinxo2ImportDataProviderSettingsController : public QBViewController {
    Q_OBJECT
public:
    static constexpr int ReloadIntervalMs = 30000;
    using Connections = std::optional<QList<std::shared_ptr<ZVLinxoConnection>>>;

    Q_INVOKABLE explicit ZVLinxo2ImportDataProviderSettingsController(ZVImportDataProvider* provider,
                                                                      QObject* parent = nullptr);
    ~ZVLinxo2ImportDataProviderSettingsController() override;

    ZVLinxo2ImportDataProvider* dataProvider() const { return provider_; }
    Q_INVOKABLE void setDataProvider(ZVImportDataProvider* provider);
    // The provider's service user unless a test gives another.
    ZVUser* user() const { return user_; }
    void setUser(ZVUser* user) { user_ = user; }

    QVBoxLayout* stackView() const { return stackView_; }
    QWidget* connectionsContainer() const { return connectionsContainer_; }
    QVBoxLayout* connectionsStackView() const { return connectionsStackView_; }
    QPushButton* synchronizeConnectionsButton() const { return synchronizeConnectionsButton_; }
    QPushButton* addConnectionButton() const { return addConnectionButton_; }
    QBTextField* accountsField() const { return accountsField_; }
    QPushButton* selectAccountsButton() const { return selectAccountsButton_; }
    ZVLinxoProvidersSearchField* searchField() const { return searchField_; }
    QTimer* reloadConnectionsTimer() const { return reloadConnectionsTimer_; }

    const Connections& connections() const { return connections_; }
    void setConnections(const Connections& connections);
    const QList<ZVLinxoConnectionView*>& connectionViews() const { return connectionViews_; }
    void setConnectionViews(const QList<ZVLinxoConnectionView*>& views);
    QBURLConnection* currentConnection() const { return currentConnection_.get(); }
    void setCurrentConnection(QBURLConnection* connection);
    ZVUser::ConnectionBlock connectionBlock();

    void reloadConnections();
    void showError(const QString& error);
    // The widget's web window, only for addresses of the account service and the aggregator.
    void openWidget(const QString& title, const ZVUser::WidgetSession& session, std::function<void()> completion);

    void synchronizeConnections();
    void addConnection();
    void selectAccounts();

protected:
    void loadView() override;

private:
    void bindAccountsField();
    void runVerified(std::function<void()> action);
    bool isAllowedAddress(const QUrl& url) const;

    ZVLinxo2ImportDataProvider* provider_ = nullptr;
    ZVUser* user_ = nullptr;
    Connections connections_;
    QList<ZVLinxoConnectionView*> connectionViews_;
    QTimer* reloadConnectionsTimer_ = nullptr;
    std::shared_ptr<QBURLConnection> currentConnection_;
    QPointer<ZVRequestIndicator> indicator_;

    QVBoxLayout* stackView_ = nullptr;
    QWidget* connectionsContainer_ = nullptr;
    QVBoxLayout* connectionsStackView_ = nullptr;
    QPushButton* synchronizeConnectionsButton_ = nullptr;
    QPushButton* addConnectionButton_ = nullptr;
    QBTextField* accountsField_ = nullptr;
    QPushButton* selectAccountsButton_ = nullptr;
    ZVLinxoProvidersSearchField* searchField_ = nullptr;
};
