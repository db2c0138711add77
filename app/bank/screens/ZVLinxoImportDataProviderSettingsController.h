#pragma once

#include "window/QBViewController.h"

#include <QPointer>

#include <memory>

class QBTextField;
class QBURLConnection;
class QPushButton;
class ZVImportDataProvider;
class ZVLinxoImportDataProvider;
class ZVRequestIndicator;

// The settings pane of a direct aggregation provider: the mail of the account at the
// aggregation service, a connect button that signs in (in the service's web window) and lets
// the user tick the accounts to download, and a link to the service's information page.
// The general provider pane embeds it by class name; it changes the provider only through
// setMail and setAccountInfos, one undo step each.
class ZVLinxoImportDataProviderSettingsController : public QBViewController {
    Q_OBJECT
public:
    inline static const QString InformationURLDefaultsKey = QStringLiteral("ZVLinxoInformationURL");
    inline static const QString ShippedInformationURL = QStringLiteral("https://www.linxo.com/auth.page#Information");

    Q_INVOKABLE explicit ZVLinxoImportDataProviderSettingsController(ZVImportDataProvider* provider,
                                                                     QObject* parent = nullptr);
    ~ZVLinxoImportDataProviderSettingsController() override;

    ZVLinxoImportDataProvider* dataProvider() const { return provider_; }
    Q_INVOKABLE void setDataProvider(ZVImportDataProvider* provider);

    QBTextField* mailField() const { return mailField_; }
    QPushButton* connectButton() const { return connectButton_; }
    QBTextField* accountsField() const { return accountsField_; }
    QPushButton* webSiteButton() const { return webSiteButton_; }

    QBURLConnection* accountsConnection() const { return accountsConnection_.get(); }
    void setAccountsConnection(QBURLConnection* connection);

    void showAvailableAccounts();
    void openWebSite();

protected:
    void loadView() override;

private:
    void bindToProvider();
    void chooseAmong(const QList<std::shared_ptr<class ZVLinxoAccountInfo>>& accounts);
    void showError(const QString& error);
    bool aggregatorIsSetUp() const;

    ZVLinxoImportDataProvider* provider_ = nullptr;
    std::shared_ptr<QBURLConnection> accountsConnection_;
    QPointer<ZVRequestIndicator> indicator_;
    QBTextField* mailField_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    QBTextField* accountsField_ = nullptr;
    QPushButton* webSiteButton_ = nullptr;
};
