#include "export/ZVExportDataHandler.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

#include "export/ZVExportLogging.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVExportPluginsList.h"
#include "export/ZVExportTextSink.h"
#include "export/ZVExportedTransaction.h"
#include "export/ZVLibraryExport.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBStringExtensions.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBPluginsManager.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransaction.h"

using H = ZVExportDataHandler;
using namespace ZVModelSupport;

QB_DEFINE_STORED_CLASS(ZVExportDataHandler, QBDatabaseObject, [](QBStoredClassBuilder<ZVExportDataHandler>& c) {
    c.table(QStringLiteral("ZVExportDataHandler"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.synchronizationPriority(1004);
    c.column({QStringLiteral("class"), QBColumnEncoding::Class});
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &H::name, &H::setName)
        .synchronizedAs(QStringLiteral("ExportDataHandler.name"))
        .archivedAs(QStringLiteral("name"));
    c.field({QStringLiteral("pluginClass"), QBColumnEncoding::Class}, &H::pluginClassName, &H::setPluginClassName)
        .synchronizedAs(QStringLiteral("ExportDataHandler.pluginClass"))
        .archivedAs(QStringLiteral("pluginClass"));
    c.field({QStringLiteral("plugin"), QBColumnEncoding::Reference}, &H::plugin, &H::setPlugin)
        .synchronizedAs(QStringLiteral("ExportDataHandler.plugin"))
        .archivedAs(QStringLiteral("plugin"));
    c.property(QStringLiteral("status"), &H::status, &H::setStatus);
    c.property(QStringLiteral("log"), &H::log, &H::setLog);
    c.property(QStringLiteral("type"), &H::type).dependsOn({QStringLiteral("pluginClass")});
    c.property(QStringLiteral("availablePlugins"), &H::availablePlugins).dependsOn({QStringLiteral("pluginClass")});
    c.creatable();
})

ZVExportDataHandler::ZVExportDataHandler() = default;

// The configuration holds its handlers weakly: nothing to undo here (the
// manager may already have destroyed it).
ZVExportDataHandler::~ZVExportDataHandler() = default;

void ZVExportDataHandler::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    LoadingScope defaults(this);
    name_ = QBLocalizedString(QStringLiteral("NewExportDataHandler"));
    const QList<const QBClass*> allowed = allowedPluginClasses();
    pluginClass_ = allowed.isEmpty() ? nullptr : allowed.first();
}

bool ZVExportDataHandler::storesRawValues() const
{
    return (isLoadingValues() && !isBeingImported()) || isUndoingOrRedoing(this);
}

void ZVExportDataHandler::setName(const QString& name)
{
    if (name.isEmpty() && !storesRawValues()) {
        setStoredValue<&H::setName>(name_, QBLocalizedString(QStringLiteral("NewExportDataHandler")));
        return;
    }
    setStoredValue<&H::setName>(name_, name);
}

void ZVExportDataHandler::setPluginClass(const QBClass* pluginClass)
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

QString ZVExportDataHandler::pluginClassName() const
{
    return pluginClass_ ? pluginClass_->name() : QString();
}

void ZVExportDataHandler::setPluginClassName(const QString& className)
{
    const QBClass* cls = className.isEmpty() ? nullptr : ZVExportPlugin::pluginClassNamed(className);
    if (!className.isEmpty() && !cls)
        qCWarning(lcZVExport) << "Data handler" << ID() << "names no writer class:" << className;
    setPluginClass(cls);
}

void ZVExportDataHandler::setPlugin(ZVExportPlugin* plugin)
{
    if (plugin == plugin_)
        return;
    ZVExportPlugin* old = plugin_;
    if (!isLoadingValues())
        registerUndo([this, old] { setPlugin(old); });
    if (old)
        old->removeDataHandler(this);
    plugin_ = plugin;
    if (plugin_)
        plugin_->addDataHandler(this);
    didChangeValueForKey(QStringLiteral("plugin"));
    if (!isLoadingValues())
        addModification();
    if (plugin_)
        setPluginClass(&plugin_->objectClass());
}

QList<const QBClass*> ZVExportDataHandler::allowedPluginClasses()
{
    return QBPluginsManager::sharedManager().pluginsOfType(ZVExportPlugin::staticClass()).value_or(QList<const QBClass*>{});
}

QString ZVExportDataHandler::type() const
{
    return fillFormat(QStringLiteral("%@ - %@"),
                      {handlerDescription(), ZVExportPlugin::formatDescriptionOfClass(pluginClass_)});
}

QList<ZVExportPlugin*> ZVExportDataHandler::availablePlugins() const
{
    ZVLibrary* owner = library(databaseManager());
    if (!owner || !pluginClass_)
        return {};
    ZVExportPluginsList* list = ZVLibraryExport::of(owner).exportPluginsList(*pluginClass_);
    if (!list)
        return {};
    QList<ZVExportPlugin*> plugins(list->plugins().cbegin(), list->plugins().cend());
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(plugins.begin(), plugins.end(), [&collator](const ZVExportPlugin* a, const ZVExportPlugin* b) {
        return collator.compare(a->name(), b->name()) < 0;
    });
    return plugins;
}

void ZVExportDataHandler::createPlugin()
{
    if (!pluginClass_ || !databaseManager())
        return;
    setPlugin(dynamic_cast<ZVExportPlugin*>(QBDatabaseObject::create(*pluginClass_, databaseManager())));
}

void ZVExportDataHandler::createAccountsFromTransations(const QList<ZVAbstractTransaction*>& transactions)
{
    // Counted first, so that each account's positions take exactly their room.
    QHash<const ZVAbstractAccount*, qsizetype> counts;
    for (const ZVAbstractTransaction* transaction : transactions) {
        if (transaction)
            ++counts[transaction->account()];
    }
    ZVExportedAccountList accounts;
    QHash<const ZVAbstractAccount*, ZVExportedAccount*> byAccount;
    for (qsizetype i = 0; i < transactions.size(); ++i) {
        ZVAbstractTransaction* transaction = transactions.at(i);
        if (!transaction)
            continue;
        ZVAbstractAccount* account = transaction->account();
        ZVExportedAccount*& record = byAccount[account];
        if (!record) {
            auto made = std::make_shared<ZVExportedAccount>();
            made->setAccount(account);
            made->reserveTransactions(counts.value(account));
            record = made.get();
            accounts.append(std::move(made));
        }
        // A position in the shared list: the records are made as the writer reads them.
        record->addTransactionAt(transactions, i);
    }
    accounts_ = std::move(accounts);
}

// Log

void ZVExportDataHandler::appendLine(const QString& text)
{
    QString log = log_;
    if (!log.isEmpty())
        log += QStringLiteral("<br>");
    log += text + QStringLiteral("<br>");
    setLog(log);
}

void ZVExportDataHandler::appendLocalizedLine(const QString& key)
{
    appendLine(QBLocalizedString(key));
}

void ZVExportDataHandler::fail(const QString& key, const QString& detail)
{
    setStatus(Failed);
    QString text = QBLocalizedString(key);
    if (!detail.isEmpty())
        text += QLatin1Char(' ') + QB::stringForEmbeddingInHTML(detail);
    setLog(log_ + text + QStringLiteral("<br>"));
}

// Steps

void ZVExportDataHandler::checkUnmappedValues()
{
    if (status_ != Created)
        return;
    appendLocalizedLine(QStringLiteral("CheckingUnmappedValues"));
    if (plugin_) {
        plugin_->checkUnmappedValues(accounts_);
        for (const QString& field : plugin_->skippedFields())
            setLog(log_ + fillFormat(QBLocalizedString(QStringLiteral("SkippedExportField")),
                                     {QB::stringForEmbeddingInHTML(field)})
                   + QStringLiteral("<br>"));
    }
    setStatus(Checked);
}

void ZVExportDataHandler::formatTransactions()
{
    if (status_ != Checked)
        return;
    appendLocalizedLine(QStringLiteral("FormattingTransactions"));
    setStatus(Formatted);
}

bool ZVExportDataHandler::writeInto(ZVExportTextSink& sink)
{
    const bool written = plugin_ && plugin_->writeAccountsFormattingOnDemand(accounts_, sink);
    setLog(log_ + QB::stringForEmbeddingInHTML(sink.text()) + QStringLiteral("<br>"));
    if (plugin_) {
        for (const QString& note : plugin_->writerNotes())
            setLog(log_ + QB::stringForEmbeddingInHTML(note) + QStringLiteral("<br>"));
    }
    if (sink.isTextTruncated())
        setLog(log_ + fillFormat(QBLocalizedString(QStringLiteral("ExportedTextSize")),
                                 {QLocale::c().toString(sink.characterCount()), QLocale::c().toString(sink.byteCount())})
               + QStringLiteral("<br>"));
    if (written)
        return true;
    fail(QStringLiteral("ErrorCreatingData"), sink.hasFailed() ? sink.error().message() : QString());
    return false;
}

void ZVExportDataHandler::createData()
{
    if (status_ != Formatted)
        return;
    appendLocalizedLine(QStringLiteral("CreatingData"));
    ZVExportTextSink sink(plugin_ ? plugin_->effectiveEncoding() : QBStringEncoding::UTF8StringEncoding());
    if (!writeInto(sink))
        return;
    data_ = sink.data();
    setStatus(DataCreated);
}

void ZVExportDataHandler::handleDataWithCompletionHandler(const std::function<void(ZVExportDataHandler*)>& completion)
{
    if (status_ != DataCreated)
        return;
    setStatus(Handled);
    if (completion)
        completion(this);
}

// Store hooks

void ZVExportDataHandler::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    const QString pluginID = row.stringForColumn(QStringLiteral("plugin"));
    if (!pluginID.isEmpty() && !plugin_)
        qCWarning(lcZVExport) << "Data handler" << ID() << "names a configuration that is not there:" << pluginID;
}

void ZVExportDataHandler::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* handler = dynamic_cast<const ZVExportDataHandler*>(&source);
    if (!handler || isBeingImported())
        return;
    // A copy keeps the name as it stands.
    LoadingScope raw(this);
    setName(handler->name_);
}

void ZVExportDataHandler::deleteOwnedObjects(bool recordTombstone)
{
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
    setPlugin(nullptr);
}

QString ZVExportDataHandler::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("ExportDataHandler")), {handlerDescription(), name_});
}
