/*
 * Takes the user's mail, logs in at the aggregator, loads the accounts and stores the ticked ones
 * on the provider as one undo step. Login and loading report their requests through one shared
 * block to setAccountsConnection, which swaps the connect button for a spinner. The text fields
 * follow the provider through bindings, renewed whenever the provider changes. Callbacks hold the
 * pane weakly, so a late reply to a closed pane is dropped.
 */
#include "bank/screens/ZVLinxoImportDataProviderSettingsController.h"

#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoImportDataProvider.h"
#include "bank/screens/ZVLinxoAccountsChoice.h"
#include "bank/screens/ZVRequestIndicator.h"
#include "controls/QBAlert.h"
#include "controls/QBTextField.h"
#include "controls/QBViewExtensions.h"
#include "foundation/QBObjectExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "platform/QBUndoManager.h"
#include "sync/http/QBURLConnection.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

QString text(const char* key) { return QBLocalizedString(QString::fromLatin1(key)); }

// Accepts only https with a host and no user name or password in front of it. An empty string
// makes an invalid QUrl, so an unset address is refused too.
bool isSecureAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

// Null when the object or its database manager is missing. Callers then skip the undo work but not
// the change itself.
QBUndoManager* undoManagerOf(QBDatabaseObject* object)
{
    QBDatabaseManager* manager = object ? object->databaseManager() : nullptr;
    return manager ? manager->undoManager() : nullptr;
}

// The field's binder has just written the mail, within the event's undo group: name it.
void nameUndoStep(QBDatabaseObject* object, const char* key)
{
    if (QBUndoManager* undo = undoManagerOf(object))
        undo->setActionName(text(key));
}

// One named undo step, whatever the undo manager's grouping.
void changeAsOneStep(QBDatabaseObject* object, const char* key, const std::function<void()>& change)
{
    QBUndoManager* undo = undoManagerOf(object);
    if (undo)
        undo->beginUndoGrouping();
    change();
    if (undo) {
        // The name is set before the group closes, so that it belongs to this group and not to an
        // enclosing one.
        undo->setActionName(text(key));
        undo->endUndoGrouping();
    }
}

// Runs at program start and enters the pointer type in Qt's meta-type registry, where it can be
// found by name. The constant itself is not read.
[[maybe_unused]] const int registered = qRegisterMetaType<ZVLinxoImportDataProviderSettingsController*>();

} // namespace

// A null provider or one of another class leaves provider_ null; showAvailableAccounts then
// returns at once.
ZVLinxoImportDataProviderSettingsController::ZVLinxoImportDataProviderSettingsController(ZVImportDataProvider* provider,
                                                                                         QObject* parent)
    : QBViewController(parent), provider_(dynamic_cast<ZVLinxoImportDataProvider*>(provider))
{
    if (provider_)
        setDatabaseManager(provider_->databaseManager());
}

ZVLinxoImportDataProviderSettingsController::~ZVLinxoImportDataProviderSettingsController()
{
    // A closed pane's request reports to nobody.
    if (accountsConnection_)
        accountsConnection_->cancel();
}

// The widgets are created without parents and pass to root through the grid. Binding comes last
// because it needs both text fields to exist.
void ZVLinxoImportDataProviderSettingsController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVLinxoImportDataProviderSettingsController"));
    auto* grid = new QGridLayout(root);
    mailField_ = new QBTextField;
    mailField_->setObjectName(QStringLiteral("mailField"));
    connectButton_ = new QPushButton(text("Connect"));
    connectButton_->setObjectName(QStringLiteral("showAvailableAccounts:"));
    connectButton_->setAutoDefault(false);
    accountsField_ = new QBTextField;
    accountsField_->setObjectName(QStringLiteral("accountsField"));
    accountsField_->setEditable(false);
    accountsField_->setBezeled(false);
    accountsField_->setWraps(true);
    webSiteButton_ = new QPushButton(text("LinxoInformation"));
    webSiteButton_->setObjectName(QStringLiteral("openWebSite:"));
    webSiteButton_->setFlat(true);
    webSiteButton_->setAutoDefault(false);
    grid->addWidget(new QLabel(text("Mail")), 0, 0);
    grid->addWidget(mailField_, 0, 1);
    grid->addWidget(connectButton_, 0, 2);
    grid->addWidget(new QLabel(text("Accounts")), 1, 0);
    grid->addWidget(accountsField_, 1, 1, 1, 2);
    grid->addWidget(webSiteButton_, 2, 1, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    connect(connectButton_, &QPushButton::clicked, this, &ZVLinxoImportDataProviderSettingsController::showAvailableAccounts);
    connect(webSiteButton_, &QPushButton::clicked, this, &ZVLinxoImportDataProviderSettingsController::openWebSite);
    // provider_ is read when the block runs, not now, so the undo name goes to the current
    // provider even after setDataProvider.
    mailField_->setBlock([this](QBTextField*, const QString&, const QVariant&) { nameUndoStep(provider_, "SetMail"); });
    setView(root);
    bindToProvider();
}

void ZVLinxoImportDataProviderSettingsController::setDataProvider(ZVImportDataProvider* provider)
{
    provider_ = dynamic_cast<ZVLinxoImportDataProvider*>(provider);
    if (provider_)
        setDatabaseManager(provider_->databaseManager());
    // Before loadView the fields do not exist yet; loadView then does the binding itself.
    if (isViewLoaded())
        bindToProvider();
}

// Without a provider the fields are unbound, so they stop following the previous one.
void ZVLinxoImportDataProviderSettingsController::bindToProvider()
{
    if (!provider_) {
        QB::unbindProperty(mailField_, QStringLiteral("stringValue"));
        QB::unbindProperty(accountsField_, QStringLiteral("stringValue"));
        return;
    }
    QB::bindProperty(mailField_, QStringLiteral("stringValue"), provider_, QStringLiteral("mail"));
    QB::bindProperty(accountsField_, QStringLiteral("stringValue"), provider_, QStringLiteral("accountInfosDescription"));
}

// Enters the busy state with a connection and leaves it with null, when the spinner goes and the
// connect button returns. Passing the current connection again changes nothing. When loading
// follows login, the old spinner is replaced by a new one.
void ZVLinxoImportDataProviderSettingsController::setAccountsConnection(QBURLConnection* connection)
{
    if (connection == accountsConnection_.get())
        return;
    if (indicator_)
        indicator_->deleteLater();
    indicator_.clear();
    // Shares ownership with whoever already holds the connection. If no shared pointer owns it,
    // lock gives null and the pane counts as idle.
    accountsConnection_ = connection ? connection->weak_from_this().lock() : nullptr;
    connectButton_->setHidden(accountsConnection_ != nullptr);
    if (!accountsConnection_)
        return;
    // The spinner takes the connect button's place.
    auto* grid = qobject_cast<QGridLayout*>(view()->layout());
    auto* indicator = new ZVRequestIndicator;
    if (grid)
        grid->addWidget(indicator, 0, 2, Qt::AlignCenter);
    indicator_ = indicator;
}

// Both addresses must pass; a single missing or refused one is enough to stop the login.
bool ZVLinxoImportDataProviderSettingsController::aggregatorIsSetUp() const
{
    QBUserDefaults* defaults = ZVLinxoImportDataProvider::userDefaults();
    for (const QString& key : {ZVLinxoImportDataProvider::AuthorizationURLDefaultsKey, ZVLinxoImportDataProvider::APIURLDefaultsKey})
        if (!isSecureAddress(QUrl(defaults->stringForKey(key), QUrl::StrictMode)))
            return false;
    return true;
}

// The order matters: commit the typed mail, stop a running request, check mail and addresses, then
// log in, load the accounts and offer the choice. Each step starts only if the one before it
// succeeded.
void ZVLinxoImportDataProviderSettingsController::showAvailableAccounts()
{
    if (!provider_)
        return;
    // A mail typed just now reaches the provider first.
    if (QWidget* focus = view()->window()->focusWidget())
        focus->clearFocus();
    // Done before the checks, so that no earlier request goes on when this call stops at one of
    // them.
    if (accountsConnection_) {
        accountsConnection_->cancel();
        setAccountsConnection(nullptr);
    }
    // A mail of spaces alone counts as empty. The button shakes instead of showing an alert.
    if (provider_->mail().trimmed().isEmpty()) {
        QB::shakeWithDelegate(connectButton_);
        return;
    }
    if (!aggregatorIsSetUp()) {
        showError(text("AggregatorNotSetUp"));
        return;
    }
    QPointer<ZVLinxoImportDataProviderSettingsController> self(this);
    // Both requests use this block, so the pane's cancel and spinner apply to whichever one is
    // running.
    auto block = [self](QBURLConnection* connection) {
        if (self)
            self->setAccountsConnection(connection);
    };
    provider_->login(
        [self, block](const QString& error) {
            // The provider is checked again because setDataProvider may have cleared it during the
            // login.
            if (!self || !self->provider_)
                return;
            if (!error.isNull()) {
                self->showError(error);
                return;
            }
            self->provider_->loadAccounts(
                [self](const ZVLinxoAccountInfoList& accounts, const QString& failure) {
                    if (!self)
                        return;
                    // An empty list is reported as an error, since a sheet without boxes would
                    // offer nothing to choose.
                    if (!failure.isNull())
                        self->showError(failure);
                    else if (accounts.isEmpty())
                        self->showError(text("NoLinxoAccounts"));
                    else
                        self->chooseAmong(accounts);
                },
                block);
        },
        block);
}

void ZVLinxoImportDataProviderSettingsController::chooseAmong(const ZVLinxoAccountInfoList& accounts)
{
    QPointer<ZVLinxoImportDataProviderSettingsController> self(this);
    ZVLinxoAccountsChoice::show(view()->window(), accounts, [self](const ZVLinxoAccountInfoList& chosen) {
        if (!self || !self->provider_)
            return;
        // The chosen accounts replace the stored ones as a whole rather than adding to them, so OK
        // with nothing ticked stores an empty list.
        ZVLinxoImportDataProvider* provider = self->provider_;
        changeAsOneStep(provider, "SetAccountInfos", [provider, chosen] { provider->setAccountInfos(ZVLinxoAccountInfos(chosen)); });
    });
}

void ZVLinxoImportDataProviderSettingsController::openWebSite()
{
    const QString address = ZVLinxoImportDataProvider::userDefaults()->stringForKey(InformationURLDefaultsKey);
    // An address in the user defaults takes precedence over the shipped one. Strict parsing
    // rejects a malformed address instead of repairing it.
    const QUrl page(address.isEmpty() ? ShippedInformationURL : address, QUrl::StrictMode);
    // Checked before opening because openUrl would also pass other schemes, such as file, to the
    // system.
    if (!isSecureAddress(page)) {
        showError(text("UnsafeAddress"));
        return;
    }
    QDesktopServices::openUrl(page);
}

// The cancel title is null and OK is the only button title, so the answer's index is ignored. The
// view must be loaded, as the alert appears in its window.
void ZVLinxoImportDataProviderSettingsController::showError(const QString& error)
{
    auto* alert = new QBAlert(QBFrameworkLocalizedString(QStringLiteral("Error")), error, QString(),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, view());
    alert->showInWindow(view()->window(), [](QBAlert* shown, qint64) { shown->deleteLater(); });
}
