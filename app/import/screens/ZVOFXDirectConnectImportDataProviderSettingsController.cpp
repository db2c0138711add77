/*
 * Shows and edits the settings of an OFX Direct Connect provider, and can ask its server for the
 * accounts the user may download. Text fields write to the provider through bindings made in
 * loadView(), while an observation of the provider brings account type and keychain changes back
 * into the pane. The Connect button starts a request whose connection is kept here while it runs;
 * its completion leads to an alert with either the accounts or a failure message. Callbacks that
 * can come late hold a QPointer to the pane and do nothing once it is gone.
 */
#include "ZVOFXDirectConnectImportDataProviderSettingsController.h"

#include "ZVFactorySettingsSearchField.h"

#include "accounts/ZVAccountType.h"
#include "controls/QBAlert.h"
#include "controls/QBSecureTextField.h"
#include "controls/QBViewExtensions.h"
#include "import/providers/ZVOFXDirectConnectImportDataProvider.h"
#include "platform/QBLocalizedString.h"
#include "sync/http/QBURLConnection.h"
#include "window/QBAccessoryView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using O = ZVOFXDirectConnectImportDataProvider;

namespace {

// The initializer runs during static initialization and registers the maker under the class's
// name, so the pane can be made from that string. The value true only gives the constant something
// to hold.
const bool registered = [] {
    ZVImportDataProviderCustomSettingsController::registerSettingsController(
        QStringLiteral("ZVOFXDirectConnectImportDataProviderSettingsController"), [](ZVImportDataProvider* provider) {
            return std::make_unique<ZVOFXDirectConnectImportDataProviderSettingsController>(provider);
        });
    return true;
}();

// Turns a setter of the OFX provider into a plain function on the base type, which is the form
// bindText() is given below. setText<&O::setLogin>, for example, calls setLogin() on an OFX
// provider and does nothing for null or another kind of provider.
template <void (O::*Setter)(const QString&)>
void setText(ZVImportDataProvider* provider, const QString& value)
{
    if (auto* ofx = dynamic_cast<O*>(provider))
        (ofx->*Setter)(value);
}

QString frameworkText(const char* key)
{
    return QBFrameworkLocalizedString(QLatin1String(key));
}

} // namespace

ZVOFXDirectConnectImportDataProviderSettingsController::ZVOFXDirectConnectImportDataProviderSettingsController(
    ZVImportDataProvider* provider, QObject* parent)
    : ZVImportDataProviderCustomSettingsController(provider, parent)
{
    Q_UNUSED(registered);
    observeProvider();
}

ZVOFXDirectConnectImportDataProviderSettingsController::~ZVOFXDirectConnectImportDataProviderSettingsController()
{
    // The observation goes first because its callback holds a bare this pointer, without the
    // QPointer check the other callbacks make. Ending it here keeps a provider change from
    // reaching a pane that is half destroyed.
    observation_.reset();
    if (accountsConnection_)
        accountsConnection_->cancel();
    if (alert_)
        alert_->dismiss();
    // The type view in the accessory view goes back to this pane before either goes.
    if (accessoryView_)
        accessoryView_->setContentView(nullptr);
}

// Null when there is no provider or it is of another kind, so callers test the result before they
// use it.
O* ZVOFXDirectConnectImportDataProviderSettingsController::OFXProvider() const
{
    return dynamic_cast<O*>(dataProvider());
}

void ZVOFXDirectConnectImportDataProviderSettingsController::setDataProvider(ZVImportDataProvider* provider)
{
    if (provider == dataProvider())
        return;
    // The base class must take the new provider before anything else happens: observeProvider()
    // and the three updates read it back through OFXProvider(). They may run before the view is
    // loaded, since each update returns while its widget is null.
    ZVImportDataProviderCustomSettingsController::setDataProvider(provider);
    observeProvider();
    updatePasswordField();
    updateAccountTypeButton();
    updateTypeViewAnimated(false);
}

// Defines a getter that calls view() before it returns the member, because loadView() is what
// fills these members. The name is pasted together, so searchField returns searchField_. The
// accountsConnection() and alert() getters below don't ask for the view.
#define ZV_VIEW_GETTER(type, name)                                                   \
    type* ZVOFXDirectConnectImportDataProviderSettingsController::name()            \
    {                                                                               \
        view();                                                                     \
        return name##_;                                                             \
    }
ZV_VIEW_GETTER(ZVFactorySettingsSearchField, searchField)
ZV_VIEW_GETTER(QLineEdit, serverURLField)
ZV_VIEW_GETTER(QLineEdit, loginField)
ZV_VIEW_GETTER(QLineEdit, passwordField)
ZV_VIEW_GETTER(QLineEdit, organizationField)
ZV_VIEW_GETTER(QLineEdit, institutionIDField)
ZV_VIEW_GETTER(QLineEdit, bankIDField)
ZV_VIEW_GETTER(QLineEdit, brokerIDField)
ZV_VIEW_GETTER(QLineEdit, accountIDField)
ZV_VIEW_GETTER(QComboBox, accountTypeButton)
ZV_VIEW_GETTER(QPushButton, connectButton)
ZV_VIEW_GETTER(QProgressBar, accountsSpinner)
ZV_VIEW_GETTER(QBAccessoryView, accessoryView)
#undef ZV_VIEW_GETTER

QBURLConnection* ZVOFXDirectConnectImportDataProviderSettingsController::accountsConnection() const
{
    return accountsConnection_;
}

QBAlert* ZVOFXDirectConnectImportDataProviderSettingsController::alert() const
{
    return alert_;
}

void ZVOFXDirectConnectImportDataProviderSettingsController::observeProvider()
{
    // Dropping the old observation first means a former provider no longer updates this pane, also
    // when the new one is null or not an OFX provider and no observation follows.
    observation_.reset();
    if (O* provider = OFXProvider())
        observation_ = provider->observeKeyPaths(
            {QStringLiteral("OFX_accountType"), QStringLiteral("keychainAccount")},
            [this](QBRuntimeObject*, const QString& keyPath, const QBKeyValueChange&) {
                if (keyPath == u"OFX_accountType") {
                    updateAccountTypeButton();
                    updateTypeViewAnimated(true);
                } else {
                    // Two key paths are observed, so this branch is keychainAccount: the password
                    // field is enabled or emptied as the provider gains or loses its keychain
                    // item.
                    updatePasswordField();
                }
            });
}

// The password is the keychain item of server and user ID: without both there is none to edit.
void ZVOFXDirectConnectImportDataProviderSettingsController::updatePasswordField()
{
    if (!passwordField_)
        return;
    O* provider = OFXProvider();
    const bool hasItem = provider && !provider->keychainAccount().isEmpty();
    passwordField_->setEnabled(hasItem);
    if (!hasItem)
        passwordField_->clear();
}

void ZVOFXDirectConnectImportDataProviderSettingsController::updateAccountTypeButton()
{
    if (!accountTypeButton_)
        return;
    // While the flag is set, chooseAccountType() returns at once, so rebuilding the list can't be
    // taken for a choice of the user.
    updating_ = true;
    accountTypeButton_->clear();
    for (const ZVAccountType* type : O::availableAccountTypes())
        accountTypeButton_->addItem(type->description(), type->name());
    O* provider = OFXProvider();
    // Items are found by the type's name, stored as item data, and not by the description shown.
    // Without a provider or a type, or with a type that isn't in the list, the index is -1 and the
    // pop-up shows no selection.
    accountTypeButton_->setCurrentIndex(provider && provider->accountType()
                                            ? accountTypeButton_->findData(provider->accountType()->name())
                                            : -1);
    updating_ = false;
}

void ZVOFXDirectConnectImportDataProviderSettingsController::chooseAccountType(int index)
{
    O* provider = OFXProvider();
    if (updating_ || !provider || index < 0)
        return;
    // The index is translated back to a type through the name in the item's data. Choosing the
    // type the provider already has changes nothing and starts no named change.
    for (const ZVAccountType* type : O::availableAccountTypes())
        if (type->name() == accountTypeButton_->itemData(index).toString() && type != provider->accountType())
            performNamed(provider, QStringLiteral("AccountType"), [&] { provider->setAccountType(type); });
}

void ZVOFXDirectConnectImportDataProviderSettingsController::updateTypeViewAnimated(bool animated)
{
    if (!accessoryView_)
        return;
    O* provider = OFXProvider();
    const ZVAccountType* type = provider ? provider->accountType() : nullptr;
    // An investment account shows the broker ID and a credit card account shows neither view.
    // Everything else gets the bank ID, including a provider without a type and no provider at
    // all.
    QWidget* shown = type == ZVAccountType::investmentAccount()   ? investmentAccountView_.get()
                     : type == ZVAccountType::creditCardAccount() ? nullptr
                                                                  : bankAccountView_.get();
    accessoryView_->setContentView(shown, animated);
}

void ZVOFXDirectConnectImportDataProviderSettingsController::setAccountsConnection(QBURLConnection* connection)
{
    if (connection == accountsConnection_)
        return;
    accountsConnection_ = connection;
    // The button and the spinner take turns in the same place: with a connection the spinner
    // shows, without one the button does. Changing accountsConnection_ through this method keeps
    // the two in step.
    if (connectButton_)
        connectButton_->setVisible(!connection);
    if (accountsSpinner_)
        accountsSpinner_->setVisible(connection != nullptr);
}

void ZVOFXDirectConnectImportDataProviderSettingsController::showAvailableAccounts()
{
    // What is still being typed reaches the provider first.
    if (isViewLoaded())
        if (QWidget* focused = view()->window()->focusWidget(); focused && view()->isAncestorOf(focused)) {
            // Sending editingFinished by hand covers a window that isn't active: its focus widget
            // has no keyboard focus then, and clearFocus() alone would cause no focus-out event.
            if (auto* field = qobject_cast<QLineEdit*>(focused))
                emit field->editingFinished();
            focused->clearFocus();
        }
    // A second request replaces the first. Resetting the connection before the check below also
    // brings the button back, so that it is visible when it shakes.
    if (accountsConnection_)
        accountsConnection_->cancel();
    setAccountsConnection(nullptr);
    O* provider = OFXProvider();
    // Server URL, user ID and password must all be present; if one is empty, no request starts and
    // the button shakes instead.
    if (!provider || provider->serverURL().isEmpty() || provider->login().isEmpty() || provider->password().isEmpty()) {
        if (connectButton_)
            QB::shakeWithDelegate(connectButton_);
        return;
    }
    QPointer<ZVOFXDirectConnectImportDataProviderSettingsController> self(this);
    // The first callback takes the result, the second the connection in use. The connection is
    // cleared before the alert opens, so the Connect button is already back behind it.
    provider->loadAccountsWithCompletionHandler(
        [self](const QStringList& titles, const QList<std::function<void()>>& choices, const QString& information) {
            if (!self)
                return;
            self->setAccountsConnection(nullptr);
            self->showAccounts(titles, choices, information);
        },
        [self](QBURLConnection* connection) {
            if (self)
                self->setAccountsConnection(connection);
        });
}

// An empty list of titles counts as a failed login. Otherwise titles and choices run in parallel:
// the title at a position names the function at the same position in choices.
void ZVOFXDirectConnectImportDataProviderSettingsController::showAccounts(const QStringList& titles,
                                                                         const QList<std::function<void()>>& choices,
                                                                         const QString& information)
{
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    // The pane keeps track of one alert, so an earlier one is dismissed before alert_ is
    // overwritten.
    if (alert_)
        alert_->dismiss();
    if (titles.isEmpty()) {
        alert_ = new QBAlert(frameworkText("Error"), QBLocalizedString(QStringLiteral("LoginFailed")), QString(),
                             {frameworkText("OK"), QBLocalizedString(QStringLiteral("ShowDetails"))}, window);
        QPointer<ZVOFXDirectConnectImportDataProviderSettingsController> self(this);
        // The buttons count from 0, so with OK and ShowDetails index 1 is ShowDetails; any other
        // answer just ends the alert.
        alert_->showInWindow(window, [self, information](QBAlert*, qint64 index) {
            if (self && index == 1)
                self->showDetails(information);
        });
        return;
    }
    auto* accounts = new QComboBox;
    accounts->setObjectName(QStringLiteral("accountsButton"));
    accounts->addItems(titles);
    accounts->adjustSize();
    alert_ = new QBAlert(QBLocalizedString(QStringLiteral("LoginSuccessful")),
                         QBLocalizedString(QStringLiteral("ChooseAccountToDownload")), frameworkText("Cancel"),
                         {frameworkText("OK")}, window);
    alert_->setAccessoryView(accounts);
    QPointer<ZVOFXDirectConnectImportDataProviderSettingsController> self(this);
    alert_->showInWindow(window, [self, accounts, choices](QBAlert* alert, qint64 index) {
        if (!self || index == alert->cancelButtonIndex() || index == QBAlert::DismissedIndex)
            return;
        // A filled combo box starts at its first item, so confirming at once takes the first
        // account. The range check covers a list of choices shorter than the titles: with three
        // titles and two choices, the third title gives index 2 and nothing runs.
        const int chosen = accounts->currentIndex();
        if (chosen >= 0 && chosen < choices.size())
            performNamed(self->dataProvider(), QStringLiteral("ChooseBankAccount"), choices.at(chosen));
    });
}

// The exchange as plain text: it carries the server's reply.
void ZVOFXDirectConnectImportDataProviderSettingsController::showDetails(const QString& information)
{
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    auto* text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("detailsView"));
    text->setReadOnly(true);
    // Markup in the reply appears as literal characters here and isn't rendered.
    text->setPlainText(information);
    text->setFixedSize(500, 400);
    alert_ = new QBAlert(frameworkText("Error"), QBLocalizedString(QStringLiteral("LoginFailed")), QString(),
                         {frameworkText("OK")}, window);
    alert_->setAccessoryView(text);
    alert_->showInWindow(window, [](QBAlert*, qint64) {});
}

// Builds the widgets first, then binds the text fields, then fills in the state that comes from
// the provider. The order matters because the bindings and the updates at the end use the widgets
// made before them.
void ZVOFXDirectConnectImportDataProviderSettingsController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVOFXDirectConnectImportDataProviderSettingsController"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only institutions with OFX settings; a choice fills them in as one step.
    searchField_ = new ZVFactorySettingsSearchField(root);
    searchField_->setFactorySettingsConnectionParameters({{QStringLiteral("ofx"), QStringLiteral("1")}});
    QPointer<ZVOFXDirectConnectImportDataProviderSettingsController> self(this);
    searchField_->setSelectBlock([self](ZVFactorySettingsSearchField*, ZVFinancialInstitution* institution) {
        // The pane and the provider are looked up when the choice is made, so a choice goes to the
        // provider current at that moment, or nowhere if the pane is gone.
        O* provider = self ? self->OFXProvider() : nullptr;
        if (provider)
            performNamed(provider, QStringLiteral("ChooseBank"),
                         [&] { provider->setValuesFromFinancialInstitution(institution); });
    });
    layout->addWidget(searchField_);
    auto* form = new QFormLayout;
    auto field = [root](const char* name) {
        auto* made = new QLineEdit(root);
        made->setObjectName(QLatin1String(name));
        return made;
    };
    serverURLField_ = field("serverURLField");
    loginField_ = field("loginField");
    passwordField_ = new QBSecureTextField(root);
    passwordField_->setObjectName(QStringLiteral("passwordField"));
    organizationField_ = field("organizationField");
    institutionIDField_ = field("institutionIDField");
    accountIDField_ = field("accountIDField");
    form->addRow(QBLocalizedString(QStringLiteral("ServerURL")), serverURLField_);
    form->addRow(QBLocalizedString(QStringLiteral("UserID")), loginField_);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(passwordField_, 1);
    connectButton_ = new QPushButton(QBLocalizedString(QStringLiteral("Connect")), root);
    connectButton_->setObjectName(QStringLiteral("connectButton"));
    connect(connectButton_, &QPushButton::clicked, this,
            &ZVOFXDirectConnectImportDataProviderSettingsController::showAvailableAccounts);
    accountsSpinner_ = new QProgressBar(root);
    accountsSpinner_->setObjectName(QStringLiteral("accountsSpinner"));
    // An empty range from 0 to 0 makes the bar a busy indicator without a percentage.
    accountsSpinner_->setRange(0, 0);
    accountsSpinner_->setTextVisible(false);
    // With the button's width, the bar can take its place without resizing the password field
    // beside it.
    accountsSpinner_->setFixedWidth(connectButton_->sizeHint().width());
    // The bar must be hidden here, since setAccountsConnection() returns early when null replaces
    // null and so wouldn't hide it.
    accountsSpinner_->setVisible(false);
    passwordRow->addWidget(connectButton_);
    passwordRow->addWidget(accountsSpinner_);
    form->addRow(QBLocalizedString(QStringLiteral("Password")), passwordRow);
    form->addRow(QBLocalizedString(QStringLiteral("Organization")), organizationField_);
    form->addRow(QBLocalizedString(QStringLiteral("InstitutionID")), institutionIDField_);
    accountTypeButton_ = new QComboBox(root);
    accountTypeButton_->setObjectName(QStringLiteral("accountTypeButton"));
    // The activated signal comes from a choice of the user and not from setCurrentIndex(), so
    // showing the provider's type doesn't write it back.
    connect(accountTypeButton_, &QComboBox::activated, this,
            &ZVOFXDirectConnectImportDataProviderSettingsController::chooseAccountType);
    form->addRow(QBLocalizedString(QStringLiteral("AccountType")), accountTypeButton_);
    layout->addLayout(form);

    // Makes a form of one row and passes its line edit back through the reference parameter. The
    // view has no parent yet and belongs to the returned unique_ptr; its zero margins add no
    // indent of their own.
    auto typeView = [](const QString& label, QLineEdit*& field, const char* name) {
        auto view = std::make_unique<QWidget>();
        auto* row = new QFormLayout(view.get());
        row->setContentsMargins(0, 0, 0, 0);
        field = new QLineEdit(view.get());
        field->setObjectName(QLatin1String(name));
        row->addRow(label, field);
        return view;
    };
    QLineEdit* bankID = nullptr;
    QLineEdit* brokerID = nullptr;
    bankAccountView_ = typeView(QBLocalizedString(QStringLiteral("BankID")), bankID, "bankIDField");
    bankAccountView_->setObjectName(QStringLiteral("bankAccountView"));
    investmentAccountView_ = typeView(QBLocalizedString(QStringLiteral("BrokerID")), brokerID, "brokerIDField");
    investmentAccountView_->setObjectName(QStringLiteral("investmentAccountView"));
    bankIDField_ = bankID;
    brokerIDField_ = brokerID;
    accessoryView_ = new QBAccessoryView(root);
    accessoryView_->setObjectName(QStringLiteral("typeAccessoryView"));
    layout->addWidget(accessoryView_);
    auto* accountRow = new QFormLayout;
    // The account ID field was made with the others but is placed below the accessory view, so it
    // follows the bank or broker ID when one is shown.
    accountRow->addRow(QBLocalizedString(QStringLiteral("AccountID")), accountIDField_);
    layout->addLayout(accountRow);
    layout->addStretch(1);
    setView(root);

    // Each call ties a field to a key path of the provider, a name and the setter that takes the
    // text. The bank and broker fields are both bound, whichever of them the account type shows.
    bindText(serverURLField_, QStringLiteral("OFX_serverURL"), QStringLiteral("ServerURL"), setText<&O::setServerURL>);
    bindText(loginField_, QStringLiteral("OFX_login"), QStringLiteral("UserID"), setText<&O::setLogin>);
    bindText(passwordField_, QStringLiteral("password"), QStringLiteral("Password"), setText<&O::setPassword>);
    bindText(organizationField_, QStringLiteral("OFX_organization"), QStringLiteral("Organization"),
             setText<&O::setOrganization>);
    bindText(institutionIDField_, QStringLiteral("OFX_institutionID"), QStringLiteral("InstitutionID"),
             setText<&O::setInstitutionID>);
    bindText(bankIDField_, QStringLiteral("OFX_bankID"), QStringLiteral("BankID"), setText<&O::setBankID>);
    bindText(brokerIDField_, QStringLiteral("OFX_brokerID"), QStringLiteral("BrokerID"), setText<&O::setBrokerID>);
    bindText(accountIDField_, QStringLiteral("OFX_accountID"), QStringLiteral("AccountID"), setText<&O::setAccountID>);
    // Provider changes that came before the view existed found no widgets and were passed over, so
    // the current state is brought in here, with the type view set without animation.
    updatePasswordField();
    updateAccountTypeButton();
    updateTypeViewAnimated(false);
}
