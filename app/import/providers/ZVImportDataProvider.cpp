/*
 * Takes one statement from raw bytes to created transactions, as a chain of steps driven by the
 * status. It runs Idle, DataReceived, Parsed, UnmappedValuesChecked, TransactionsCreated, with
 * Failed as the way out of reading, parsing and creating. The data steps return without effect
 * when the status is not the one they expect, so they have to be called in that order. The plug-in
 * does the format's own work, while the provider keeps the bytes, the imported accounts and the
 * log that tells the user what happened.
 */
#include "import/providers/ZVImportDataProvider.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

#include "foundation/QBPagePrefaulter.h"
#include "foundation/QBSetExtensions.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBStringExtensions.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportLogging.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "accounts/ZVSecretStore.h"
#include "import/session/ZVImportedTransaction.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBPluginsManager.h"
#include "store/QBStoredClassBuilder.h"

using D = ZVImportDataProvider;
using namespace ZVModelSupport;

// The superclass stays QBDatabaseObject (see ZVConfiguredRunner).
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
    // Depends on no other property: setAccounts announces it by hand.
    c.property(QStringLiteral("accountsDescription"), &D::accountsDescription);
    c.creatable();
})

ZVImportDataProvider::ZVImportDataProvider()
    : ZVConfiguredRunner(QStringLiteral("NewImportDataProvider"), QStringLiteral("ImportDataProvider"))
{
}

// The configuration holds its providers weakly and the accounts only point
// back: nothing to undo here.
ZVImportDataProvider::~ZVImportDataProvider()
{
    // The accounts are shared and can outlive the provider, so their raw back pointers are
    // cleared. One that has since been given to another provider keeps its pointer.
    if (accounts_) {
        for (const std::shared_ptr<ZVImportedAccount>& account : *accounts_) {
            if (account->dataProvider() == this)
                account->setDataProvider(nullptr);
        }
    }
}

// Run-time state

void ZVImportDataProvider::setData(const QByteArray& data)
{
    data_ = data;
    // Kept apart from the bytes so that an empty statement still counts as received.
    hasData_ = true;
}

void ZVImportDataProvider::clearData()
{
    data_.clear();
    hasData_ = false;
}

void ZVImportDataProvider::releaseStatement()
{
    clearData();
    if (log_.isEmpty())
        return;
    // Not through setLog: that would first build the whole log's text.
    log_.removeStatement();
    didChangeValueForKey(u"log");
}

void ZVImportDataProvider::setAccounts(const std::optional<ZVImportedAccountList>& accounts)
{
    // The lists compare by pointer: the same accounts in the same order cause no notification. No
    // list and an empty list count as different.
    if (accounts_ == accounts && accounts_.has_value() == accounts.has_value())
        return;
    // The old accounts are released before the new ones are claimed. In the reverse order, an
    // account that is in both lists would end up with no provider.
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

// The copy takes over name, number and type but no transactions, and stands right after its
// original: duplicating A in [A, B] gives [A, copy, B]. An account that is not in the list has its
// copy appended at the end.
std::shared_ptr<ZVImportedAccount> ZVImportDataProvider::duplicateAccount(const ZVImportedAccount* account)
{
    if (!account)
        return nullptr;
    auto copy = std::make_shared<ZVImportedAccount>();
    copy->setName(account->name());
    copy->setNumber(account->number());
    copy->setType(account->type());
    // Works on a copy of the list, because setAccounts compares it with the current one; a list
    // changed in place would look equal, and the new account would get no provider and no
    // notification.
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

QString ZVImportDataProvider::uniqueName(const QString& name) const
{
    // Without a library there is nothing to compare with, and the name comes back unchanged.
    ZVLibrary* owner = library(databaseManager());
    if (!owner)
        return name;
    QSet<QString> taken;
    // The provider itself and deleted ones do not reserve their names, so setting the same name
    // again does not make it clash with itself.
    for (const QBDatabaseObject* object : ZVLibraryImport::of(owner).importDataProviders()) {
        const auto* other = dynamic_cast<const ZVImportDataProvider*>(object);
        if (other && other != this && !other->isDeleted())
            taken.insert(other->name());
    }
    // The pattern splits a name such as "Bank 2" into "Bank" and "2", the two parts that the
    // format joins again.
    return QB::uniqueValue(taken, name, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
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
    // An unknown name, a class outside this hierarchy and a class that cannot be instantiated all
    // give null, so callers have one case to check.
    const QBClass* cls = QBClass::classNamed(className);
    if (!cls || !cls->isSubclassOf(ZVImportDataProvider::staticClass()) || !cls->canCreate())
        return nullptr;
    return cls;
}

ZVConfiguredPluginsList* ZVImportDataProvider::pluginsList() const
{
    ZVLibrary* owner = library(databaseManager());
    // Null without a library or a plug-in class; the list is looked up by the class, so each
    // plug-in class has its own.
    return owner && pluginClass() ? ZVLibraryImport::of(owner).importPluginsList(*pluginClass()) : nullptr;
}

const QLoggingCategory& ZVImportDataProvider::logCategory() const
{
    return lcZVImport();
}

QList<ZVImportPlugin*> ZVImportDataProvider::availablePlugins() const
{
    QList<ZVImportPlugin*> plugins;
    for (ZVConfiguredPlugin* plugin : availableConfiguredPlugins())
        plugins.append(static_cast<ZVImportPlugin*>(plugin));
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
    // Zero takes the singular text too: one account with 12 transactions uses "AccountInfo" and
    // "TransactionsInfo", joined by " / ".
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

void ZVImportDataProvider::appendToLog(const QString& html)
{
    log_.append(html);
    didChangeValueForKey(u"log");
}

// Steps

void ZVImportDataProvider::createPlugin()
{
    createConfiguredPlugin();
}

void ZVImportDataProvider::getDataWithCompletionHandler(const DataHandler& handler)
{
    // The bytes must have been set before this call. In any status but Idle the handler is not
    // called at all; otherwise it runs before this method returns, on failure as well, so it has
    // to look at the status.
    if (status() != Idle)
        return;
    setStatus(hasData_ ? DataReceived : Failed);
    if (handler)
        handler(this);
}

void ZVImportDataProvider::getAccounts()
{
    if (status() != DataReceived)
        return;
    // Reading and taking over are separate: parseData works from its arguments alone, and
    // takeParsedData changes the provider.
    takeParsedData(parseData(plugin(), data_));
}

namespace {

// The heap that reading a statement surely takes, per byte of it: its lines keep their texts at
// two bytes a character, their records beside them (the OFX reader takes three times the
// statement's bytes). Only the least is made resident ahead, so that no such page stays unused.
constexpr size_t ReadBytesPerStatementByte = 2;

} // namespace

// Touches no member of the provider; all it finds out travels in the result. Without a plug-in the
// result stays empty, which takeParsedData turns into a failure.
ZVImportDataProvider::ParsedData ZVImportDataProvider::parseData(ZVImportPlugin* plugin, const QByteArray& data)
{
    ParsedData parsed;
    // A statement of 5 MB asks for 10 MB. The helper is held in a local variable so that it lasts
    // until the parsing below is done.
    if (plugin) {
        // The lines land on heap pages that a helper makes resident meanwhile.
        const auto prefaulter = QBPagePrefaulter::forHeapGrowth(size_t(data.size()) * ReadBytesPerStatementByte);
        // When the bytes already are the text, the plug-in gets no place to put a decoded one,
        // which spares a second copy of the statement; the flag then tells takeParsedData that the
        // text is readable.
        parsed.textIsData = plugin->dataIsItsOwnText(data);
        parsed.accounts = plugin->parseData(data, parsed.textIsData ? nullptr : &parsed.text, &parsed.error);
    }
    return parsed;
}

void ZVImportDataProvider::takeParsedData(ParsedData parsed)
{
    // Checked here again, since this method can be called apart from getAccounts; a result that is
    // no longer awaited is dropped without a log entry.
    if (status() != DataReceived)
        return;
    appendLogBlock(QStringLiteral("ParsingData"));
    const std::optional<QString>& text = parsed.text;
    // Either sign is enough: a decoded text, or bytes that serve as their own text. A missing text
    // alone does not mean that decoding failed.
    const bool decoded = text || parsed.textIsData;
    const QBError& error = parsed.error;
    // Has to come before the date check below, which reads the member. The accounts stay set even
    // when that check makes the provider fail.
    setAccounts(parsed.accounts);
    if (decoded) {
        // Shown escaped, held once: the log shares the statement's bytes where it can.
        if (parsed.textIsData)
            log_.appendLatin1Statement(data_);
        else
            log_.appendStatement(*text, data_);
        appendLogLine(QString());
    } else {
        // Names the encoding that was tried; UTF-8 stands in when there is no plug-in or it has no
        // encoding set.
        const QBStringEncoding* encoding = plugin() && plugin()->encoding() ? plugin()->encoding()
                                                                         : QBStringEncoding::UTF8StringEncoding();
        appendLogLine(fillFormat(QBLocalizedString(QStringLiteral("ErrorReadingData")), {encoding->name()}));
    }
    // The order matters, as the date check dereferences the accounts. An empty list is still a
    // list and passes as Parsed; only a missing one or an unreadable date fails.
    if (accounts_ && !appendUnreadableDates()) {
        setStatus(Parsed);
        return;
    }
    setStatus(Failed);
    appendLogLine(QBLocalizedString(QStringLiteral("ErrorParsingData")));
    // The reader's own words say where the statement went wrong; a text that
    // did not decode has its line above already.
    if (decoded && !error.message().isEmpty())
        appendLogLine(QB::stringForEmbeddingInHTML(error.message()));
}

// Needs accounts_ to be set. Returns true if at least one date could not be read, after logging
// all of them rather than stopping at the first.
bool ZVImportDataProvider::appendUnreadableDates()
{
    // A wrong date format would date every line today: the provider fails, naming each line.
    bool found = false;
    for (const std::shared_ptr<ZVImportedAccount>& account : *accounts_) {
        for (const ZVImportedAccount::UnreadableDate& date : account->unreadableDates()) {
            // The date comes from the statement, so the filled message is escaped before it enters
            // the HTML log.
            appendLogLine(QB::stringForEmbeddingInHTML(fillFormat(QBLocalizedString(QStringLiteral("QIFUnreadableDate")),
                                                                  {date.text, QString::number(date.line)})));
            found = true;
        }
    }
    return found;
}

void ZVImportDataProvider::checkUnmappedValuesInDatabaseManager(QBDatabaseManager* manager)
{
    if (status() != Parsed)
        return;
    appendLogBlock(QStringLiteral("CheckingUnmappedValues"));
    // Without a plug-in or accounts there is nothing to check, but the status still moves on so
    // that the next step can run.
    if (plugin() && accounts_)
        plugin()->checkUnmappedValues(*accounts_, manager);
    setStatus(UnmappedValuesChecked);
}

bool ZVImportDataProvider::mapsDateAndAmount(const ZVImportPlugin& plugin)
{
    // Formats whose fields are named by the statement (columns, paths) need a mapping;
    // the others read their own fields.
    if (!plugin.possibleTransactionsFieldsForKeyPath(QStringLiteral("date")))
        return true;
    // A key path that is missing and one mapped to an empty string both count as not mapped.
    const auto mapped = [](const QVariantMap& mapping, const QString& keyPath) {
        return !mapping.value(keyPath).toString().isEmpty();
    };
    // Any one of the three amount fields will do, in the mapping of the transactions or of the
    // splits, but the date must be in that of the transactions. A mapped date with "debit" among
    // the splits passes; "amount" without a date does not.
    bool amount = false;
    for (const char* keyPath : {"amount", "debit", "credit"}) {
        const QString key = QString::fromLatin1(keyPath);
        amount = amount || mapped(plugin.transactionsMapping(), key) || mapped(plugin.splitsMapping(), key);
    }
    return amount && mapped(plugin.transactionsMapping(), QStringLiteral("date"));
}

QList<ZVTransaction*> ZVImportDataProvider::createTransactionsInDatabaseManager(QBDatabaseManager* manager)
{
    if (status() != UnmappedValuesChecked)
        return {};
    appendLogBlock(QStringLiteral("CreatingTransactions"));
    // Comes before any converter is built or transaction made, so a failure here leaves nothing
    // behind in the database.
    if (plugin() && !mapsDateAndAmount(*plugin())) {
        // Rows without a date or an amount would come in as today's zeros: none is made.
        setStatus(Failed);
        appendLogLine(QBLocalizedString(QStringLiteral("ErrorDateOrAmountNotMapped")));
        return {};
    }
    // One set of converters for the check and the creation: each date text is read once.
    const ZVImportValueConverters converters
        = plugin() && accounts_ ? plugin()->transformersForDatabaseManager(manager) : ZVImportValueConverters();
    // Filled by the date check and handed to createTransactions with the same accounts and
    // converters. The accounts must not change in between, or the dates read would no longer
    // belong to them.
    QList<QVariant> readDates;
    if (plugin() && accounts_) {
        // The same for the formats whose dates read only now, with the mapping.
        const QStringList unreadable = plugin()->unreadableDates(*accounts_, converters, &readDates);
        // All unreadable dates are logged before the step gives up, so the user sees them in one
        // go.
        for (const QString& date : unreadable)
            appendLogLine(QB::stringForEmbeddingInHTML(fillFormat(QBLocalizedString(QStringLiteral("UnreadableDate")), {date})));
        if (!unreadable.isEmpty()) {
            setStatus(Failed);
            appendLogLine(QBLocalizedString(QStringLiteral("ErrorParsingData")));
            return {};
        }
    }
    QList<ZVTransaction*> created;
    if (plugin() && accounts_)
        created = plugin()->createTransactions(*accounts_, manager, converters, &readDates);
    // Reached without a plug-in or accounts too: the step then counts as done, with an empty list.
    setStatus(TransactionsCreated);
    return created;
}

// Store hooks

void ZVImportDataProvider::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    // A source of another class gives only what the base class has taken above.
    const auto* provider = dynamic_cast<const ZVImportDataProvider*>(&source);
    if (!provider)
        return;
    if (isBeingImported()) {
        // Imported into another document: a unique name there, and one of its providers.
        setName(provider->name());
        if (ZVLibrary* owner = library(databaseManager()))
            ZVLibraryImport::of(owner).addImportDataProviders({this});
        return;
    }
    // A copy keeps the name as it stands.
    LoadingScope raw(this);
    // Runs while the loading scope is open; the scope lasts to the end of the method.
    setName(provider->name());
}

void ZVImportDataProvider::deleteOwnedObjects(bool recordTombstone)
{
    // The provider leaves the library's list before the base class deletes what it owns. Without a
    // library only the base class's part is done.
    if (ZVLibrary* owner = library(databaseManager()))
        ZVLibraryImport::of(owner).removeImportDataProviders({this});
    ZVConfiguredRunner::deleteOwnedObjects(recordTombstone);
}

namespace {

// Returns a reference to the pointer itself, so that setSecretStore can assign through it. The
// static starts as null, which means the keychain.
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
    // The pointer is only borrowed: the caller keeps the store alive for as long as it is set, and
    // passing null goes back to the keychain.
    secretStoreOverride() = store;
}

QString ZVImportDataProvider::keychainService(const QString& format)
{
    // The service name follows the file name of the running executable, without its folder, so a
    // renamed executable uses another service. The fixed name steps in only when that file name is
    // empty.
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return fillFormat(format, {executable.isEmpty() ? QStringLiteral("Zelvano") : executable});
}
