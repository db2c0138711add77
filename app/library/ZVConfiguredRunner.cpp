/*
 * Keeps a runner's name, plug-in class and configuration in step with one another and with undo. A
 * configuration set through setConfiguredPlugin brings its class along by calling setPluginClass,
 * which itself leaves the configuration as it is. The setters replace unusable input with a
 * default or a unique name, except where storesRawValues tells them to take values as they come.
 * Changes of class and configuration register undo and count as modifications only outside
 * loading.
 */
#include "library/ZVConfiguredRunner.h"

#include <QCollator>
#include <QLoggingCategory>

#include <algorithm>

#include "library/ZVConfiguredPlugin.h"
#include "library/ZVConfiguredPluginsList.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseResultSet.h"

using R = ZVConfiguredRunner;
using namespace ZVModelSupport;

// The name is the one key listed because setName goes through setStoredValue; setPluginClass and
// setConfiguredPlugin register their undo step and notify by themselves.
QB_DEFINE_RUNTIME_CLASS(ZVConfiguredRunner, QBDatabaseObject, [](QBClassBuilder<ZVConfiguredRunner>& c) {
    c.property(QStringLiteral("name"), &R::name, &R::setName);
})

ZVConfiguredRunner::ZVConfiguredRunner(QString newNameKey, QString synchronizationKey)
    : newNameKey_(std::move(newNameKey))
    , synchronizationKey_(std::move(synchronizationKey))
{
}

ZVConfiguredRunner::~ZVConfiguredRunner() = default;

void ZVConfiguredRunner::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // The fields below are assigned directly, so these defaults pass through neither uniqueName
    // nor the setters' undo steps.
    LoadingScope defaults(this);
    name_ = QBLocalizedString(newNameKey_);
    const QList<const QBClass*> allowed = pluginClassChoices();
    pluginClass_ = allowed.isEmpty() ? nullptr : allowed.first();
}

// An import also loads values, but its names and classes must still be checked, so it does not
// count as raw. Undo does: restoring a name must give back exactly the earlier text, not a variant
// from uniqueName.
bool ZVConfiguredRunner::storesRawValues() const
{
    return (isLoadingValues() && !isBeingImported()) || isUndoingOrRedoing(this);
}

// Stored properties

void ZVConfiguredRunner::setName(const QString& name)
{
    if (storesRawValues()) {
        setStoredValue<&R::setName>(name_, name);
        return;
    }
    setStoredValue<&R::setName>(name_, uniqueName(name.isEmpty() ? QBLocalizedString(newNameKey_) : name));
}

void ZVConfiguredRunner::setPluginClass(const QBClass* pluginClass)
{
    // Raw mode lets null through because the undo step below may hand back an old value of null,
    // which would otherwise turn into the first choice.
    if (!pluginClass && !storesRawValues()) {
        const QList<const QBClass*> allowed = pluginClassChoices();
        pluginClass = allowed.isEmpty() ? nullptr : allowed.first();
    }
    // Compared after the default is filled in: passing null while the first choice is already set
    // registers no undo step and notifies nobody.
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

QString ZVConfiguredRunner::pluginClassName() const
{
    return pluginClass_ ? pluginClass_->name() : QString();
}

void ZVConfiguredRunner::setPluginClassName(const QString& className)
{
    const QBClass* cls = nullptr;
    if (!className.isEmpty()) {
        for (const QBClass* allowed : pluginClassChoices()) {
            if (allowed->name() == className)
                cls = allowed;
        }
        if (!cls)
            qCWarning(logCategory()) << "Runner" << ID() << "names no plug-in class it may use:" << className;
    }
    // An unknown or empty name arrives here as null, which setPluginClass keeps in raw mode and
    // otherwise replaces with the first choice.
    setPluginClass(cls);
}

void ZVConfiguredRunner::setConfiguredPlugin(ZVConfiguredPlugin* plugin)
{
    if (plugin == plugin_)
        return;
    ZVConfiguredPlugin* old = plugin_;
    if (!isLoadingValues())
        registerUndo([this, old] { setConfiguredPlugin(old); });
    if (old)
        old->removeRunner(this);
    plugin_ = plugin;
    if (plugin_)
        plugin_->addRunner(this);
    didChangeValueForKey(QStringLiteral("plugin"));
    if (!isLoadingValues())
        addModification();
    // Comes last, once the runner is registered with its new configuration. Clearing the
    // configuration skips this, so the runner keeps its class and can still offer that class's
    // configurations.
    if (plugin_)
        setPluginClass(&plugin_->objectClass());
}

// Derived properties

QString ZVConfiguredRunner::type() const
{
    return fillFormat(QStringLiteral("%@ - %@"),
                      {runnerDescription(), ZVConfiguredPlugin::formatDescriptionOfClass(pluginClass_)});
}

QList<ZVConfiguredPlugin*> ZVConfiguredRunner::availableConfiguredPlugins() const
{
    ZVConfiguredPluginsList* list = pluginClass_ ? pluginsList() : nullptr;
    if (!list)
        return {};
    QList<ZVConfiguredPlugin*> plugins(list->configuredPlugins().cbegin(), list->configuredPlugins().cend());
    QCollator collator;
    // Digits compare as numbers, so "Plan 2" sorts before "Plan 10". Names that differ only in
    // case compare equal, and std::sort promises no order between them.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(plugins.begin(), plugins.end(), [&collator](const ZVConfiguredPlugin* a, const ZVConfiguredPlugin* b) {
        return collator.compare(a->name(), b->name()) < 0;
    });
    return plugins;
}

void ZVConfiguredRunner::createConfiguredPlugin()
{
    if (!pluginClass_ || !databaseManager())
        return;
    // A created object that is no ZVConfiguredPlugin becomes null in the cast, which clears the
    // current configuration.
    setConfiguredPlugin(dynamic_cast<ZVConfiguredPlugin*>(QBDatabaseObject::create(*pluginClass_, databaseManager())));
}

// Log

void ZVConfiguredRunner::appendLogBlock(const QString& key)
{
    QString block = isLogEmpty() ? QString() : QStringLiteral("<br>");
    block += QBLocalizedString(key) + QStringLiteral("<br>");
    appendToLog(block);
}

void ZVConfiguredRunner::appendLogLine(const QString& text)
{
    appendToLog(text + QStringLiteral("<br>"));
}

// Store hooks

void ZVConfiguredRunner::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    const QString pluginID = row.stringForColumn(QStringLiteral("plugin"));
    // Tested after the base has read the row: an ID in the column with plugin_ still null means
    // the reference was not resolved. This is logged and the runner loads without a configuration.
    if (!pluginID.isEmpty() && !plugin_)
        qCWarning(logCategory()) << "Runner" << ID() << "names a configuration that is not there:" << pluginID;
}

void ZVConfiguredRunner::deleteOwnedObjects(bool recordTombstone)
{
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
    // The configuration is not deleted with its runner; it just drops the runner from its set.
    // Outside loading this registers an undo step that links the two again.
    setConfiguredPlugin(nullptr);
}

QString ZVConfiguredRunner::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(synchronizationKey_), {runnerDescription(), name_});
}
