#pragma once

#include "ZVImportDataProviderCustomSettingsController.h"

#include "platform/QBKeyValueObserving.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QBAccessoryView;
class QBAlert;
class QBURLConnection;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ZVFactorySettingsSearchField;
class ZVOFXDirectConnectImportDataProvider;

// The OFX Direct Connect provider's pane: the bank search (institutions with OFX settings
// only), server, user ID and password (kept in the keychain, so editable only once server
// and user ID name its item), ORG, FID, the account type with the bank-ID or broker-ID
// view it needs, and the account ID. Connect asks the server for its accounts: a spinner
// stands in for the button meanwhile; a listed account is chosen in an alert, none (or no
// answer) says the login failed, with the exchange on request.
class ZVOFXDirectConnectImportDataProviderSettingsController : public ZVImportDataProviderCustomSettingsController {
    Q_OBJECT
public:
    explicit ZVOFXDirectConnectImportDataProviderSettingsController(ZVImportDataProvider* provider, QObject* parent = nullptr);
    ~ZVOFXDirectConnectImportDataProviderSettingsController() override;

    ZVOFXDirectConnectImportDataProvider* OFXProvider() const;
    void setDataProvider(ZVImportDataProvider* provider) override;

    ZVFactorySettingsSearchField* searchField();
    QLineEdit* serverURLField();
    QLineEdit* loginField();
    QLineEdit* passwordField();
    QLineEdit* organizationField();
    QLineEdit* institutionIDField();
    QLineEdit* bankIDField();
    QLineEdit* brokerIDField();
    QLineEdit* accountIDField();
    QComboBox* accountTypeButton();
    QPushButton* connectButton();
    QProgressBar* accountsSpinner();
    QBAccessoryView* accessoryView();
    QWidget* bankAccountView() const { return bankAccountView_.get(); }
    QWidget* investmentAccountView() const { return investmentAccountView_.get(); }

    QBURLConnection* accountsConnection() const;
    // Only a change does something: the spinner stands in for the button while one runs.
    void setAccountsConnection(QBURLConnection* connection);
    void updateTypeViewAnimated(bool animated);
    // The connect button's action.
    void showAvailableAccounts();
    // The alert on show (the account choice or the failure), if any.
    QBAlert* alert() const;

protected:
    void loadView() override;

private:
    void observeProvider();
    void updatePasswordField();
    void updateAccountTypeButton();
    void chooseAccountType(int index);
    void showAccounts(const QStringList& titles, const QList<std::function<void()>>& choices, const QString& information);
    void showDetails(const QString& information);

    QPointer<ZVFactorySettingsSearchField> searchField_;
    QPointer<QLineEdit> serverURLField_;
    QPointer<QLineEdit> loginField_;
    QPointer<QLineEdit> passwordField_;
    QPointer<QLineEdit> organizationField_;
    QPointer<QLineEdit> institutionIDField_;
    QPointer<QLineEdit> bankIDField_;
    QPointer<QLineEdit> brokerIDField_;
    QPointer<QLineEdit> accountIDField_;
    QPointer<QComboBox> accountTypeButton_;
    QPointer<QPushButton> connectButton_;
    QPointer<QProgressBar> accountsSpinner_;
    QPointer<QBAccessoryView> accessoryView_;
    // Swapped in and out of the accessory view, so held here.
    std::unique_ptr<QWidget> bankAccountView_;
    std::unique_ptr<QWidget> investmentAccountView_;
    // The provider keeps the request alive; the pane follows it.
    QPointer<QBURLConnection> accountsConnection_;
    QPointer<QBAlert> alert_;
    QBObservation observation_;
    bool updating_ = false;
};
