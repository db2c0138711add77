#include "export/ZVExportPluginsList.h"

#include "export/ZVExportLogging.h"
#include "export/ZVExportPlugin.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBStoredRows.h"

using L = ZVExportPluginsList;

QB_DEFINE_STORED_CLASS(ZVExportPluginsList, QBDatabaseObject, [](QBStoredClassBuilder<ZVExportPluginsList>& c) {
    c.table(QStringLiteral("ZVExportPluginsList"));
    c.flags(QBStoredClassFlag::Stored);
    c.field({QStringLiteral("pluginsClass"), QBColumnEncoding::Class}, &L::pluginsClassName, &L::setPluginsClassName);
    c.set(QStringLiteral("plugins"), &L::plugins);
    c.creatable();
})

ZVExportPluginsList::ZVExportPluginsList() = default;
ZVExportPluginsList::~ZVExportPluginsList() = default;

void ZVExportPluginsList::setPluginsClass(const QBClass* pluginsClass)
{
    if (pluginsClass == pluginsClass_)
        return;
    if (!isLoadingValues()) {
        const QBClass* old = pluginsClass_;
        registerUndo([this, old] { setPluginsClass(old); });
    }
    pluginsClass_ = pluginsClass;
    didChangeValueForKey(QStringLiteral("pluginsClass"));
    if (!isLoadingValues())
        addModification();
}

QString ZVExportPluginsList::pluginsClassName() const
{
    return pluginsClass_ ? pluginsClass_->name() : QString();
}

void ZVExportPluginsList::setPluginsClassName(const QString& className)
{
    const QBClass* cls = className.isEmpty() ? nullptr : ZVExportPlugin::pluginClassNamed(className);
    if (!className.isEmpty() && !cls)
        qCWarning(lcZVExport) << "List" << ID() << "names no writer class:" << className;
    setPluginsClass(cls);
}

void ZVExportPluginsList::setPlugins(const QSet<ZVExportPlugin*>& plugins)
{
    if (plugins == plugins_)
        return;
    const QSet<ZVExportPlugin*> old = plugins_;
    registerUndo([this, old] { setPlugins(old); });
    for (ZVExportPlugin* plugin : old)
        plugin->setList(nullptr);
    plugins_ = plugins;
    didChangeValueForKey(QStringLiteral("plugins"));
    for (ZVExportPlugin* plugin : plugins)
        plugin->setList(this);
}

void ZVExportPluginsList::addPlugins(const QSet<ZVExportPlugin*>& plugins)
{
    registerUndo([this, plugins] { removePlugins(plugins); });
    plugins_.unite(plugins);
    didChangeValueForKey(QStringLiteral("plugins"));
    for (ZVExportPlugin* plugin : plugins)
        plugin->setList(this);
}

void ZVExportPluginsList::removePlugins(const QSet<ZVExportPlugin*>& plugins)
{
    registerUndo([this, plugins] { addPlugins(plugins); });
    plugins_.subtract(plugins);
    didChangeValueForKey(QStringLiteral("plugins"));
    for (ZVExportPlugin* plugin : plugins)
        plugin->setList(nullptr);
}

ZVExportPlugin* ZVExportPluginsList::plugin(const QString& name) const
{
    for (ZVExportPlugin* candidate : plugins_) {
        if (candidate->name() == name)
            return candidate;
    }
    return nullptr;
}

QString ZVExportPluginsList::lastSelectedPluginDefaultsKey() const
{
    return LastExportPluginDefaultsKeyFormat.arg(pluginsClassName());
}

ZVExportPlugin* ZVExportPluginsList::lastSelectedPlugin() const
{
    const QString name = QBUserDefaults::standardUserDefaults()->stringForKey(lastSelectedPluginDefaultsKey());
    return name.isNull() ? nullptr : plugin(name);
}

void ZVExportPluginsList::setLastSelectedPlugin(const ZVExportPlugin* plugin)
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    if (plugin)
        defaults->setObject(plugin->name(), lastSelectedPluginDefaultsKey());
    else
        defaults->removeObjectForKey(lastSelectedPluginDefaultsKey());
}

void ZVExportPluginsList::setID(const QString& ID)
{
    if (ID == this->ID())
        return;
    QBDatabaseObject::setID(ID);
    for (ZVExportPlugin* plugin : std::as_const(plugins_))
        plugin->addModification();
}

void ZVExportPluginsList::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return;
    QB::forEachRow(manager, QStringLiteral("SELECT * FROM ZVExportPlugin WHERE \"list\" = :list"), QStringLiteral("list"),
                   ID(), [&](QBDatabaseResultSet& pluginRow) {
                       const QString className = pluginRow.stringForColumn(QStringLiteral("class"));
                       const QBClass* cls = ZVExportPlugin::pluginClassNamed(QBDatabaseResultSet::classNameFromText(className));
                       if (!cls) {
                           qCWarning(lcZVExport) << "Skipped a configuration of an unknown class:" << className;
                           return;
                       }
                       if (manager->objectWithID(pluginRow.stringForColumn(QStringLiteral("ID"))))
                           return;
                       if (auto* plugin = dynamic_cast<ZVExportPlugin*>(QBDatabaseObject::createFromRow(*cls, manager, pluginRow)))
                           plugins_.insert(plugin);
                   });
}

void ZVExportPluginsList::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* list = dynamic_cast<const ZVExportPluginsList*>(&source);
    if (!list || isBeingImported() || !databaseManager())
        return;
    for (ZVExportPlugin* plugin : list->plugins_) {
        auto* copy = databaseManager()->objectWithID<ZVExportPlugin>(plugin->ID());
        if (!copy)
            copy = dynamic_cast<ZVExportPlugin*>(plugin->copyInDatabaseManager(databaseManager()));
        if (copy)
            plugins_.insert(copy);
    }
}

void ZVExportPluginsList::deleteOwnedObjects(bool recordTombstone)
{
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
    const QSet<ZVExportPlugin*> plugins = plugins_;
    for (ZVExportPlugin* plugin : plugins)
        plugin->deleteObject(recordTombstone);
}
