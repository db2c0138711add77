#include "bank/screens/ZVLinxo2ImportDataProviderSettingsController.h"

#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoConnection.h"
#include "bank/ZVLinxoImportDataProvider.h"
#include "bank/ZVLinxoLoginWindowFactory.h"
#include "bank/screens/ZVLinxoAccountsChoice.h"
#include "bank/screens/ZVLinxoConnectionView.h"
#include "bank/screens/ZVLinxoProvidersSearchField.h"
#include "bank/screens/ZVRequestIndicator.h"
#include "bank/screens/ZVUserControllerAdditions.h"
#include "controls/QBAlert.h"
#include "controls/QBTextField.h"
#include "document/QBDocument.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBValueTransformer.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "sync/http/QBURLConnection.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString text(const char* key) { return QBLocalizedString(QString::fromLatin1(key)); }

const QString AllAccountsTransformerName = QStringLiteral("ZVLinxoAllAccountsWhenEmpty");

// No chosen account downloads every account: the field says so rather than nothing.
class AllAccountsWhenEmpty : public QBValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override
    {
        const QString description = value.toString();
        return description.isEmpty() ? text("AllAccounts") : description;
    }
};

// The general provider pane finds and hosts this pane by its pointer type's name.
[[maybe_unused]] const int registered = qRegisterMetaType<ZVLinxo2ImportDataProviderSettingsController*>();

// One named undo step, whatever the undo manager's grouping.
void changeAsOneStep(ZVLinxo2ImportDataProvider* provider, const ZVLinxoAccountInfos& infos)
{
    QBDatabaseManager* manager = provider->databaseManager();
    QBUndoManager* undo = manager ? manager->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    provider->setAccountInfos(infos);
    if (undo) {
        undo->setActionName(text("SetAccountInfos"));
        undo->endUndoGrouping();
    }
}

QPushButton* button(const QString& title, const QString& action)
{
    auto* made = new QPushButton(title);
    made->setObjectName(action);
    made->setAutoDefault(false);
    return made;
}

} // namespace

ZVLinxo2ImportDataProviderSettingsController::ZVLinxo2ImportDataProviderSettingsController(ZVImportDataProvider* provider,
                                                                                           QObject* parent)
    : QBViewController(parent), provider_(dynamic_cast<ZVLinxo2ImportDataProvider*>(provider)),
      user_(ZVLinxo2ImportDataProvider::serviceUser())
{
    if (provider_)
        setDatabaseManager(provider_->databaseManager());
    if (!QBValueTransformer::valueTransformerForName(AllAccountsTransformerName))
        QBValueTransformer::setValueTransformer(std::make_shared<AllAccountsWhenEmpty>(), AllAccountsTransformerName);
}

ZVLinxo2ImportDataProviderSettingsController::~ZVLinxo2ImportDataProviderSettingsController()
{
    // A closed pane's request reports to nobody.
    if (currentConnection_)
        currentConnection_->cancel();
}

void ZVLinxo2ImportDataProviderSettingsController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVLinxo2ImportDataProviderSettingsController"));
    stackView_ = new QVBoxLayout(root);

    searchField_ = new ZVLinxoProvidersSearchField(user_);
    searchField_->setPlaceholderText(text("SearchBanks"));
    stackView_->addWidget(searchField_);

    connectionsContainer_ = new QWidget;
    connectionsContainer_->setObjectName(QStringLiteral("connectionsContainer"));
    connectionsStackView_ = new QVBoxLayout(connectionsContainer_);
    connectionsStackView_->setContentsMargins(0, 0, 0, 0);
    stackView_->addWidget(connectionsContainer_);

    synchronizeConnectionsButton_ = button(text("SynchronizeConnections"), QStringLiteral("synchronizeConnections:"));
    addConnectionButton_ = button(text("AddConnection"), QStringLiteral("addConnection:"));
    auto* connectionButtons = new QHBoxLayout;
    connectionButtons->addWidget(synchronizeConnectionsButton_);
    connectionButtons->addStretch();
    connectionButtons->addWidget(addConnectionButton_);
    stackView_->addLayout(connectionButtons);

    accountsField_ = new QBTextField;
    accountsField_->setObjectName(QStringLiteral("accountsField"));
    accountsField_->setEditable(false);
    accountsField_->setBezeled(false);
    accountsField_->setWraps(true);
    selectAccountsButton_ = button(text("SelectAccounts"), QStringLiteral("selectAccounts:"));
    auto* accountsRow = new QHBoxLayout;
    accountsRow->addWidget(accountsField_, 1);
    accountsRow->addWidget(selectAccountsButton_);
    stackView_->addLayout(accountsRow);
    stackView_->addStretch();

    connect(synchronizeConnectionsButton_, &QPushButton::clicked, this,
            &ZVLinxo2ImportDataProviderSettingsController::synchronizeConnections);
    connect(addConnectionButton_, &QPushButton::clicked, this, &ZVLinxo2ImportDataProviderSettingsController::addConnection);
    connect(selectAccountsButton_, &QPushButton::clicked, this, &ZVLinxo2ImportDataProviderSettingsController::selectAccounts);
    setView(root);

    // The list shows once the first reply has come.
    connectionsContainer_->hide();
    synchronizeConnectionsButton_->hide();
    if (!user_ || !user_->hasServiceURL()) {
        // Nothing can reach the service: say so, and offer nothing that would send.
        auto* warning = new QBTextField;
        warning->setObjectName(QStringLiteral("warningLabel"));
        warning->setEditable(false);
        warning->setBezeled(false);
        warning->setWraps(true);
        warning->setStringValue(text("AccountServiceNotSetUp"));
        stackView_->insertWidget(0, warning);
        for (QPushButton* held : {addConnectionButton_, selectAccountsButton_})
            held->setEnabled(false);
        searchField_->setEditable(false);
    }
    reloadConnections();
    reloadConnectionsTimer_ = new QTimer(this);
    reloadConnectionsTimer_->setInterval(ReloadIntervalMs);
    connect(reloadConnectionsTimer_, &QTimer::timeout, this, &ZVLinxo2ImportDataProviderSettingsController::reloadConnections);
    reloadConnectionsTimer_->start();
    bindAccountsField();
}

void ZVLinxo2ImportDataProviderSettingsController::setDataProvider(ZVImportDataProvider* provider)
{
    provider_ = dynamic_cast<ZVLinxo2ImportDataProvider*>(provider);
    if (provider_)
        setDatabaseManager(provider_->databaseManager());
    if (isViewLoaded())
        bindAccountsField();
}

void ZVLinxo2ImportDataProviderSettingsController::bindAccountsField()
{
    if (provider_)
        QB::bindProperty(accountsField_, QStringLiteral("stringValue"), provider_,
                         QStringLiteral("accountInfosDescription"), AllAccountsTransformerName);
    else
        QB::unbindProperty(accountsField_, QStringLiteral("stringValue"));
}

ZVUser::ConnectionBlock ZVLinxo2ImportDataProviderSettingsController::connectionBlock()
{
    QPointer<ZVLinxo2ImportDataProviderSettingsController> self(this);
    return [self](QBURLConnection* connection) {
        if (self)
            self->setCurrentConnection(connection);
    };
}

void ZVLinxo2ImportDataProviderSettingsController::reloadConnections()
{
    // One request at a time: a tick during another request waits for the next one.
    if (currentConnection_ || !user_ || !user_->hasServiceURL())
        return;
    QPointer<ZVLinxo2ImportDataProviderSettingsController> self(this);
    user_->getLinxoConnections(
        [self](const Connections& connections, const QString&) {
            // A failed reload empties the list without a word.
            if (self)
                self->setConnections(connections ? connections : Connections(QList<std::shared_ptr<ZVLinxoConnection>>()));
        },
        connectionBlock());
}

void ZVLinxo2ImportDataProviderSettingsController::setConnections(const Connections& connections)
{
    connections_ = connections;
    QList<ZVLinxoConnectionView*> views;
    for (const std::shared_ptr<ZVLinxoConnection>& connection : connections_.value_or(QList<std::shared_ptr<ZVLinxoConnection>>())) {
        ZVLinxoConnectionView* row = ZVLinxoConnectionView::view();
        row->setConnection(connection);
        row->setEnabled(!currentConnection_);
        row->setController(this);
        views.append(row);
    }
    setConnectionViews(views);
}

void ZVLinxo2ImportDataProviderSettingsController::setConnectionViews(const QList<ZVLinxoConnectionView*>& views)
{
    for (ZVLinxoConnectionView* row : std::as_const(connectionViews_))
        row->deleteLater();
    connectionViews_ = views;
    for (ZVLinxoConnectionView* row : std::as_const(connectionViews_))
        connectionsStackView_->addWidget(row);
    const bool empty = connectionViews_.isEmpty();
    connectionsContainer_->setHidden(empty);
    synchronizeConnectionsButton_->setHidden(empty);
}

void ZVLinxo2ImportDataProviderSettingsController::setCurrentConnection(QBURLConnection* connection)
{
    if (connection == currentConnection_.get())
        return;
    if (indicator_)
        indicator_->deleteLater();
    indicator_.clear();
    currentConnection_ = connection ? connection->weak_from_this().lock() : nullptr;
    const bool idle = currentConnection_ == nullptr;
    for (QPushButton* held : {synchronizeConnectionsButton_, addConnectionButton_, selectAccountsButton_})
        held->setEnabled(idle);
    for (ZVLinxoConnectionView* row : std::as_const(connectionViews_))
        row->setEnabled(idle);
    if (!idle) {
        auto* indicator = new ZVRequestIndicator;
        stackView_->insertWidget(0, indicator, 0, Qt::AlignHCenter);
        indicator_ = indicator;
    }
}

void ZVLinxo2ImportDataProviderSettingsController::showError(const QString& error)
{
    if (!isViewLoaded())
        return;
    auto* alert = new QBAlert(QBFrameworkLocalizedString(QStringLiteral("Error")), error, QString(),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, view());
    alert->showInWindow(view()->window(), [](QBAlert* shown, qint64) { shown->deleteLater(); });
}

bool ZVLinxo2ImportDataProviderSettingsController::isAllowedAddress(const QUrl& url) const
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    QStringList hosts = {user_ ? user_->serviceAddress().host() : QString()};
    QBUserDefaults* aggregator = ZVLinxoImportDataProvider::userDefaults();
    for (const QString& key : {ZVLinxoImportDataProvider::EmbeddingURLDefaultsKey, ZVLinxoImportDataProvider::AuthorizationURLDefaultsKey})
        hosts << QUrl(aggregator->stringForKey(key)).host();
    hosts.removeAll(QString());
    return hosts.contains(url.host(), Qt::CaseInsensitive);
}

void ZVLinxo2ImportDataProviderSettingsController::openWidget(const QString& title, const ZVUser::WidgetSession& session,
                                                              std::function<void()> completion)
{
    for (const QUrl& url : {session.widgetURL, session.closeURL})
        if (!isAllowedAddress(url)) {
            showError(text("UnsafeAddress"));
            return;
        }
    if (!session.callbackURL.isEmpty() && !isAllowedAddress(session.callbackURL)) {
        showError(text("UnsafeAddress"));
        return;
    }
    ZVLinxoLoginWindowFactory* factory = ZVLinxoLoginWindowFactory::shared();
    if (!factory) {
        if (completion)
            completion();
        return;
    }
    factory->openWindow(title, session.widgetURL, session.closeURL, session.callbackURL, [completion](const std::optional<QUrl>&) {
        if (completion)
            completion();
    });
}

void ZVLinxo2ImportDataProviderSettingsController::runVerified(std::function<void()> action)
{
    QBDatabaseManager* manager = provider_ ? provider_->databaseManager() : databaseManager();
    auto* document = manager ? dynamic_cast<QBDocument*>(manager->document()) : nullptr;
    ZVUserControllerAdditions::checkUserIsVerifiedInWindow(document, view()->window(), action, user_);
}

void ZVLinxo2ImportDataProviderSettingsController::synchronizeConnections()
{
    QPointer<ZVLinxo2ImportDataProviderSettingsController> self(this);
    user_->synchronizeLinxoConnections(
        [self](const Connections& connections, const QString& error) {
            if (!self)
                return;
            if (!error.isNull() || !connections)
                self->showError(error.isNull() ? text("ConnectionFailed") : error);
            else
                self->setConnections(connections);
        },
        connectionBlock());
}

void ZVLinxo2ImportDataProviderSettingsController::addConnection()
{
    QPointer<ZVLinxo2ImportDataProviderSettingsController> self(this);
    const QString title = addConnectionButton_->text();
    runVerified([self, title] {
        if (!self)
            return;
        self->user_->createLinxoWidgetSessionForAddingConnection(
            [self, title](const ZVUser::WidgetSession& session, const QString& error) {
                if (!self)
                    return;
                if (!error.isNull()) {
                    self->showError(error);
                    return;
                }
                self->openWidget(title, session, [self] {
                    if (self)
                        self->reloadConnections();
                });
            },
            self->connectionBlock());
    });
}

void ZVLinxo2ImportDataProviderSettingsController::selectAccounts()
{
    QPointer<ZVLinxo2ImportDataProviderSettingsController> self(this);
    runVerified([self] {
        if (!self)
            return;
        self->user_->getLinxoAccounts(
            [self](const std::optional<ZVLinxoAccountInfoList>& accounts, const QString& error) {
                if (!self || !self->provider_)
                    return;
                if (!error.isNull() || !accounts) {
                    self->showError(error.isNull() ? text("ConnectionFailed") : error);
                    return;
                }
                if (accounts->isEmpty()) {
                    changeAsOneStep(self->provider_, ZVLinxoAccountInfos(std::nullopt));
                    self->showError(text("NoLinxo2Accounts"));
                    return;
                }
                ZVLinxoAccountsChoice::show(self->view()->window(), *accounts, [self](const ZVLinxoAccountInfoList& chosen) {
                    if (!self || !self->provider_)
                        return;
                    changeAsOneStep(self->provider_, ZVLinxoAccountInfos(chosen));
                });
            },
            self->connectionBlock());
    });
}
