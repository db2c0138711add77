#include "import/plugins/ZVImportPluginsList.h"

#include "import/plugins/ZVImportLogging.h"
#include "import/plugins/ZVImportPlugin.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBStoredRows.h"

using L = ZVImportPluginsList;

QB_DEFINE_STORED_CLASS(ZVImportPluginsList, QBDatabaseObject, [](QBStoredClassBuilder<ZVImportPluginsList>& c) {
    c.table(QStringLiteral("ZVImportPluginsList"));
    c.flags(QBStoredClassFlag::Stored);
    c.field({QStringLiteral("pluginsClass"), QBColumnEncoding::Class}, &L::pluginsClassName, &L::setPluginsClassName);
    c.set(QStringLiteral("plugins"), &L::plugins);
    c.creatable();
})

ZVImportPluginsList::ZVImportPluginsList() = default;
ZVImportPluginsList::~ZVImportPluginsList() = default;

void ZVImportPluginsList::setPluginsClass(const QBClass* pluginsClass)
{
    if (pluginsClass == pluginsClass_)
        return;
    pluginsClass_ = pluginsClass;
    didChangeValueForKey(QStringLiteral("pluginsClass"));
    if (!isLoadingValues())
        addModification();
}

QString ZVImportPluginsList::pluginsClassName() const
{
    return pluginsClass_ ? pluginsClass_->name() : QString();
}

void ZVImportPluginsList::setPluginsClassName(const QString& className)
{
    const QBClass* cls = className.isEmpty() ? nullptr : ZVImportPlugin::pluginClassNamed(className);
    if (!className.isEmpty() && !cls)
        qCWarning(lcZVImport) << "List" << ID() << "names no import plug-in class:" << className;
    setPluginsClass(cls);
}

void ZVImportPluginsList::setPlugins(const QSet<ZVImportPlugin*>& plugins)
{
    if (plugins == plugins_)
        return;
    const QSet<ZVImportPlugin*> old = plugins_;
    registerUndo([this, old] { setPlugins(old); });
    for (ZVImportPlugin* plugin : old)
        plugin->setList(nullptr);
    plugins_ = plugins;
    didChangeValueForKey(QStringLiteral("plugins"));
    for (ZVImportPlugin* plugin : plugins)
        plugin->setList(this);
}

void ZVImportPluginsList::addPlugins(const QSet<ZVImportPlugin*>& plugins)
{
    registerUndo([this, plugins] { removePlugins(plugins); });
    plugins_.unite(plugins);
    didChangeValueForKey(QStringLiteral("plugins"));
    for (ZVImportPlugin* plugin : plugins)
        plugin->setList(this);
}

void ZVImportPluginsList::removePlugins(const QSet<ZVImportPlugin*>& plugins)
{
    registerUndo([this, plugins] { addPlugins(plugins); });
    plugins_.subtract(plugins);
    didChangeValueForKey(QStringLiteral("plugins"));
    for (ZVImportPlugin* plugin : plugins)
        plugin->setList(nullptr);
}

ZVImportPlugin* ZVImportPluginsList::plugin(const QString& name) const
{
    for (ZVImportPlugin* candidate : plugins_) {
        if (candidate->name() == name)
            return candidate;
    }
    return nullptr;
}

QString ZVImportPluginsList::lastSelectedPluginDefaultsKey() const
{
    return LastImportPluginDefaultsKeyFormat.arg(pluginsClassName());
}

ZVImportPlugin* ZVImportPluginsList::lastSelectedPlugin() const
{
    const QString name = QBUserDefaults::standardUserDefaults()->stringForKey(lastSelectedPluginDefaultsKey());
    return name.isNull() ? nullptr : plugin(name);
}

void ZVImportPluginsList::setLastSelectedPlugin(const ZVImportPlugin* plugin)
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    if (plugin)
        defaults->setObject(plugin->name(), lastSelectedPluginDefaultsKey());
    else
        defaults->removeObjectForKey(lastSelectedPluginDefaultsKey());
}

void ZVImportPluginsList::setID(const QString& ID)
{
    if (ID == this->ID())
        return;
    QBDatabaseObject::setID(ID);
    for (ZVImportPlugin* plugin : std::as_const(plugins_))
        plugin->addModification();
}

void ZVImportPluginsList::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return;
    QB::forEachRow(manager, QStringLiteral("SELECT * FROM ZVImportPlugin WHERE \"list\" = :list"), QStringLiteral("list"),
                   ID(), [&](QBDatabaseResultSet& pluginRow) {
                       const QString className = pluginRow.stringForColumn(QStringLiteral("class"));
                       const QBClass* cls = ZVImportPlugin::pluginClassNamed(QBDatabaseResultSet::classNameFromText(className));
                       if (!cls) {
                           qCWarning(lcZVImport) << "Skipped a configuration of an unknown class:" << className;
                           return;
                       }
                       if (manager->objectWithID(pluginRow.stringForColumn(QStringLiteral("ID"))))
                           return;
                       if (auto* plugin = dynamic_cast<ZVImportPlugin*>(QBDatabaseObject::createFromRow(*cls, manager, pluginRow)))
                           plugins_.insert(plugin);
                   });
}

void ZVImportPluginsList::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* list = dynamic_cast<const ZVImportPluginsList*>(&source);
    if (!list || isBeingImported() || !databaseManager())
        return;
    for (ZVImportPlugin* plugin : list->plugins_) {
        auto* copy = databaseManager()->objectWithID<ZVImportPlugin>(plugin->ID());
        if (!copy)
            copy = dynamic_cast<ZVImportPlugin*>(plugin->copyInDatabaseManager(databaseManager()));
        if (copy)
            plugins_.insert(copy);
    }
}

void ZVImportPluginsList::deleteOwnedObjects(bool recordTombstone)
{
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
    const QSet<ZVImportPlugin*> plugins = plugins_;
    for (ZVImportPlugin* plugin : plugins)
        plugin->deleteObject(recordTombstone);
}
