#include "import/providers/ZVImportDataProvider.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

#include "foundation/QBSetExtensions.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBStringExtensions.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportLogging.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "bank/ZVSecretStore.h"
#include "import/session/ZVImportedTransaction.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBPluginsManager.h"
#include "store/QBStoredClassBuilder.h"

using D = ZVImportDataProvider;
using namespace ZVModelSupport;

QB_DEFINE_STORED_CLASS(ZVImportDataProvider, QBDatabaseObject, [](QBStoredClassBuilder<ZVImportDataProvider>& c) {
    c.table(QStringLiteral("ZVImportDataProvider"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // One above the configurations, which are copied and committed first.
    c.synchronizationPriority(1001);
    c.column({QStringLiteral("class"), QBColumnEncoding::Class});
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &D::name, &D::setName)
        .synchronizedAs(QStringLiteral("ImportDataProvider.name"))
        .archivedAs(QStringLiteral("name"));
    c.field({QStringLiteral("pluginClass"), QBColumnEncoding::Class}, &D::pluginClassName, &D::setPluginClassName)
        .synchronizedAs(QStringLiteral("ImportDataProvider.pluginClass"))
        .archivedAs(QStringLiteral("pluginClass"));
    c.field({QStringLiteral("plugin"), QBColumnEncoding::Reference}, &D::plugin, &D::setPlugin)
        .synchronizedAs(QStringLiteral("ImportDataProvider.plugin"))
        .archivedAs(QStringLiteral("plugin"));
    c.field({QStringLiteral("lastImportDate"), QBColumnEncoding::DateTime}, &D::lastImportDate, &D::setLastImportDate)
        .synchronizedAs(QStringLiteral("ImportDataProvider.lastImportDate"))
        .archivedAs(QStringLiteral("lastImportDate"));
    c.property(QStringLiteral("status"), &D::status, &D::setStatus);
    c.property(QStringLiteral("log"), &D::log, &D::setLog);
    c.property(QStringLiteral("type"), &D::type).dependsOn({QStringLiteral("pluginClass")});
    c.property(QStringLiteral("availablePlugins"), &D::availablePlugins).dependsOn({QStringLiteral("pluginClass")});
    c.property(QStringLiteral("accountsDescription"), &D::accountsDescription);
    c.creatable();
})

ZVImportDataProvider::ZVImportDataProvider() = default;

// The configuration holds its providers weakly and the accounts only point
// back: nothing to undo here.
ZVImportDataProvider::~ZVImportDataProvider()
{
    if (accounts_) {
        for (const std::shared_ptr<ZVImportedAccount>& account : *accounts_) {
            if (account->dataProvider() == this)
                account->setDataProvider(nullptr);
        }
    }
}

void ZVImportDataProvider::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    LoadingScope defaults(this);
    name_ = QBLocalizedString(QStringLiteral("NewImportDataProvider"));
    const QList<const QBClass*> allowed = allowedPluginClasses();
    pluginClass_ = allowed.isEmpty() ? nullptr : allowed.first();
}

bool ZVImportDataProvider::storesRawValues() const
{
    return (isLoadingValues() && !isBeingImported()) || isUndoingOrRedoing(this);
}

// Run-time state

void ZVImportDataProvider::setData(const QByteArray& data)
{
    data_ = data;
    hasData_ = true;
}

void ZVImportDataProvider::clearData()
{
    data_.clear();
    hasData_ = false;
}

void ZVImportDataProvider::setAccounts(const std::optional<ZVImportedAccountList>& accounts)
{
    if (accounts_ == accounts && accounts_.has_value() == accounts.has_value())
        return;
    if (accounts_) {
        for (const std::shared_ptr<ZVImportedAccount>& account : *accounts_)
            account->setDataProvider(nullptr);
    }
    accounts_ = accounts;
    if (accounts_) {
        for (const std::shared_ptr<ZVImportedAccount>& account : *accounts_)
            account->setDataProvider(this);
    }
    didChangeValueForKey(QStringLiteral("accountsDescription"));
}

QList<const ZVImportedAccount*> ZVImportDataProvider::importedAccounts() const
{
    QList<const ZVImportedAccount*> list;
    if (accounts_) {
        list.reserve(accounts_->size());
        for (const std::shared_ptr<ZVImportedAccount>& account : *accounts_)
            list.append(account.get());
    }
    return list;
}

std::shared_ptr<ZVImportedAccount> ZVImportDataProvider::duplicateAccount(const ZVImportedAccount* account)
{
    if (!account)
        return nullptr;
    auto copy = std::make_shared<ZVImportedAccount>();
    copy->setName(account->name());
    copy->setNumber(account->number());
    copy->setType(account->type());
    ZVImportedAccountList list = accounts_.value_or(ZVImportedAccountList{});
    const auto at = std::find_if(list.cbegin(), list.cend(),
                                 [account](const std::shared_ptr<ZVImportedAccount>& listed) { return listed.get() == account; });
    if (at == list.cend())
        list.append(copy);
    else
        list.insert(std::distance(list.cbegin(), at) + 1, copy);
    setAccounts(list);
    return copy;
}

// Stored properties

void ZVImportDataProvider::setName(const QString& name)
{
    if (storesRawValues()) {
        setStoredValue<&D::setName>(name_, name);
        return;
    }
    QString value = name.isEmpty() ? QBLocalizedString(QStringLiteral("NewImportDataProvider")) : name;
    if (ZVLibrary* owner = library(databaseManager())) {
        QSet<QString> taken;
        for (const QBDatabaseObject* object : ZVLibraryImport::of(owner).importDataProviders()) {
            const auto* other = dynamic_cast<const ZVImportDataProvider*>(object);
            if (other && other != this && !other->isDeleted())
                taken.insert(other->name_);
        }
        value = QB::uniqueValue(taken, value, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
    }
    setStoredValue<&D::setName>(name_, value);
}

void ZVImportDataProvider::setPluginClass(const QBClass* pluginClass)
{
    if (!pluginClass && !storesRawValues()) {
        const QList<const QBClass*> allowed = allowedPluginClasses();
        pluginClass = allowed.isEmpty() ? nullptr : allowed.first();
    }
    if (pluginClass == pluginClass_)
        return;
    if (!isLoadingValues()) {
        const QBClass* old = pluginClass_;
        registerUndo([this, old] { setPluginClass(old); });
    }
    pluginClass_ = pluginClass;
    didChangeValueForKey(QStringLiteral("pluginClass"));
    if (!isLoadingValues())
        addModification();
}

QString ZVImportDataProvider::pluginClassName() const
{
    return pluginClass_ ? pluginClass_->name() : QString();
}

void ZVImportDataProvider::setPluginClassName(const QString& className)
{
    const QBClass* cls = nullptr;
    if (!className.isEmpty()) {
        for (const QBClass* allowed : allowedPluginClasses()) {
            if (allowed->name() == className)
                cls = allowed;
        }
        if (!cls)
            qCWarning(lcZVImport) << "Data provider" << ID() << "names no allowed import plug-in class:" << className;
    }
    setPluginClass(cls);
}

void ZVImportDataProvider::setPlugin(ZVImportPlugin* plugin)
{
    if (plugin == plugin_)
        return;
    ZVImportPlugin* old = plugin_;
    if (!isLoadingValues())
        registerUndo([this, old] { setPlugin(old); });
    if (old)
        old->removeDataProvider(this);
    plugin_ = plugin;
    if (plugin_)
        plugin_->addDataProvider(this);
    didChangeValueForKey(QStringLiteral("plugin"));
    if (!isLoadingValues())
        addModification();
    if (plugin_)
        setPluginClass(&plugin_->objectClass());
}

void ZVImportDataProvider::setLastImportDate(const QDateTime& date)
{
    setStoredValue<&D::setLastImportDate>(lastImportDate_, date);
}

// Derived properties

QList<const QBClass*> ZVImportDataProvider::allowedPluginClasses() const
{
    return QBPluginsManager::sharedManager().pluginsOfType(ZVImportPlugin::staticClass()).value_or(QList<const QBClass*>{});
}

const QBClass* ZVImportDataProvider::providerClassNamed(const QString& className)
{
    const QBClass* cls = QBClass::classNamed(className);
    if (!cls || !cls->isSubclassOf(ZVImportDataProvider::staticClass()) || !cls->canCreate())
        return nullptr;
    return cls;
}

namespace {

QString formatDescriptionOf(const QBClass* pluginClass)
{
    if (!pluginClass)
        return {};
    // A throw-away instance answers the class's description, once per class.
    static QHash<const QBClass*, QString> descriptions;
    const auto found = descriptions.constFind(pluginClass);
    if (found != descriptions.cend())
        return found.value();
    const std::unique_ptr<QBRuntimeObject> sample = pluginClass->create();
    const auto* plugin = dynamic_cast<const ZVImportPlugin*>(sample.get());
    return descriptions[pluginClass] = plugin ? plugin->formatDescription() : QString();
}

} // namespace

QString ZVImportDataProvider::type() const
{
    return fillFormat(QStringLiteral("%@ - %@"), {providerDescription(), formatDescriptionOf(pluginClass_)});
}

QList<ZVImportPlugin*> ZVImportDataProvider::availablePlugins() const
{
    ZVLibrary* owner = library(databaseManager());
    if (!owner || !pluginClass_)
        return {};
    ZVImportPluginsList* list = ZVLibraryImport::of(owner).importPluginsList(*pluginClass_);
    if (!list)
        return {};
    QList<ZVImportPlugin*> plugins(list->plugins().cbegin(), list->plugins().cend());
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(plugins.begin(), plugins.end(), [&collator](const ZVImportPlugin* a, const ZVImportPlugin* b) {
        return collator.compare(a->name(), b->name()) < 0;
    });
    return plugins;
}

QString ZVImportDataProvider::accountsDescription() const
{
    const qsizetype accounts = accounts_ ? accounts_->size() : 0;
    qsizetype transactions = 0;
    if (accounts_) {
        for (const std::shared_ptr<ZVImportedAccount>& account : *accounts_)
            transactions += account->transactions().size();
    }
    const QString accountsText = fillFormat(QBLocalizedString(accounts < 2 ? QStringLiteral("AccountInfo")
                                                                           : QStringLiteral("AccountsInfo")),
                                            {QString::number(accounts)});
    const QString transactionsText = fillFormat(QBLocalizedString(transactions < 2 ? QStringLiteral("TransactionInfo")
                                                                                   : QStringLiteral("TransactionsInfo")),
                                                {QString::number(transactions)});
    return accountsText + QStringLiteral(" / ") + transactionsText;
}

// Log

void ZVImportDataProvider::setLog(const QString& log)
{
    if (log_.text() == log)
        return;
    log_.setText(log);
    didChangeValueForKey(u"log");
}

void ZVImportDataProvider::appendLogBlock(const QString& key)
{
    QString block = log_.isEmpty() ? QString() : QStringLiteral("<br>");
    block += QBLocalizedString(key) + QStringLiteral("<br>");
    log_.append(block);
    didChangeValueForKey(u"log");
}

void ZVImportDataProvider::appendLogLine(const QString& text)
{
    log_.append(text + QStringLiteral("<br>"));
    didChangeValueForKey(u"log");
}

// Steps

void ZVImportDataProvider::createPlugin()
{
    if (!pluginClass_ || !databaseManager())
        return;
    setPlugin(dynamic_cast<ZVImportPlugin*>(QBDatabaseObject::create(*pluginClass_, databaseManager())));
}

void ZVImportDataProvider::getDataWithCompletionHandler(const DataHandler& handler)
{
    if (status_ != Idle)
        return;
    setStatus(hasData_ ? DataReceived : Failed);
    if (handler)
        handler(this);
}

void ZVImportDataProvider::getAccounts()
{
    if (status_ != DataReceived)
        return;
    appendLogBlock(QStringLiteral("ParsingData"));
    std::optional<QString> text;
    std::optional<ZVImportedAccountList> parsed;
    if (plugin_)
        parsed = plugin_->parseData(data_, &text);
    setAccounts(parsed);
    if (text) {
        // Shown escaped, held once: the log shares the statement's bytes where it can.
        log_.appendStatement(*text, data_);
        appendLogLine(QString());
    } else {
        const QBStringEncoding* encoding = plugin_ && plugin_->encoding() ? plugin_->encoding()
                                                                         : QBStringEncoding::UTF8StringEncoding();
        appendLogLine(fillFormat(QBLocalizedString(QStringLiteral("ErrorReadingData")), {encoding->name()}));
    }
    if (accounts_) {
        setStatus(Parsed);
        return;
    }
    setStatus(Failed);
    appendLogLine(QBLocalizedString(QStringLiteral("ErrorParsingData")));
}

void ZVImportDataProvider::checkUnmappedValuesInDatabaseManager(QBDatabaseManager* manager)
{
    if (status_ != Parsed)
        return;
    appendLogBlock(QStringLiteral("CheckingUnmappedValues"));
    if (plugin_ && accounts_)
        plugin_->checkUnmappedValues(*accounts_, manager);
    setStatus(UnmappedValuesChecked);
}

QList<ZVTransaction*> ZVImportDataProvider::createTransactionsInDatabaseManager(QBDatabaseManager* manager)
{
    if (status_ != UnmappedValuesChecked)
        return {};
    appendLogBlock(QStringLiteral("CreatingTransactions"));
    QList<ZVTransaction*> created;
    if (plugin_ && accounts_)
        created = plugin_->createTransactions(*accounts_, manager);
    setStatus(TransactionsCreated);
    return created;
}

// Store hooks

void ZVImportDataProvider::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    const QString pluginID = row.stringForColumn(QStringLiteral("plugin"));
    if (!pluginID.isEmpty() && !plugin_)
        qCWarning(lcZVImport) << "Data provider" << ID() << "names a configuration that is not there:" << pluginID;
}

void ZVImportDataProvider::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* provider = dynamic_cast<const ZVImportDataProvider*>(&source);
    if (!provider)
        return;
    if (isBeingImported()) {
        // Imported into another document: a unique name there, and one of its providers.
        setName(provider->name_);
        if (ZVLibrary* owner = library(databaseManager()))
            ZVLibraryImport::of(owner).addImportDataProviders({this});
        return;
    }
    // A copy keeps the name as it stands.
    LoadingScope raw(this);
    setName(provider->name_);
}

void ZVImportDataProvider::deleteOwnedObjects(bool recordTombstone)
{
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
    if (ZVLibrary* owner = library(databaseManager()))
        ZVLibraryImport::of(owner).removeImportDataProviders({this});
    setPlugin(nullptr);
}

namespace {

ZVSecretStore*& secretStoreOverride()
{
    static ZVSecretStore* store = nullptr;
    return store;
}

} // namespace

ZVSecretStore* ZVImportDataProvider::secretStore()
{
    return secretStoreOverride() ? secretStoreOverride() : ZVSecretStore::keychain();
}

void ZVImportDataProvider::setSecretStore(ZVSecretStore* store)
{
    secretStoreOverride() = store;
}

QString ZVImportDataProvider::keychainService(const QString& format)
{
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return fillFormat(format, {executable.isEmpty() ? QStringLiteral("Zelvano") : executable});
}

QString ZVImportDataProvider::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("ImportDataProvider")), {providerDescription(), name_});
}
