/*
 * Owns a set of plug-in configurations of one kind, remembers which plug-in class is chosen and
 * which configuration was last selected. Changes to the set register their inverse for undo,
 * update plugins_, notify, and then tell the configurations concerned, which rename themselves
 * against the updated set. Loading and copying fill plugins_ directly, without undo or renaming.
 * Deleting the list deletes its configurations, and these leave the set one by one as they go.
 */
#include "library/ZVConfiguredPluginsList.h"

#include <QLoggingCategory>

#include "library/ZVConfiguredPlugin.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClass.h"
#include "store/QBStoredRows.h"

ZVConfiguredPluginsList::ZVConfiguredPluginsList(QString lastPluginDefaultsKeyFormat)
    : lastPluginDefaultsKeyFormat_(std::move(lastPluginDefaultsKeyFormat))
{
}

ZVConfiguredPluginsList::~ZVConfiguredPluginsList() = default;

void ZVConfiguredPluginsList::setPluginsClass(const QBClass* pluginsClass)
{
    if (pluginsClass == pluginsClass_)
        return;
    // Called while pluginsClass_ still holds the old class, so an override sees the state before
    // the change. It is skipped while loading, as is the modification mark below.
    if (!isLoadingValues())
        pluginsClassWillChange(pluginsClass_);
    pluginsClass_ = pluginsClass;
    didChangeValueForKey(QStringLiteral("pluginsClass"));
    if (!isLoadingValues())
        addModification();
}

QString ZVConfiguredPluginsList::pluginsClassName() const
{
    return pluginsClass_ ? pluginsClass_->name() : QString();
}

void ZVConfiguredPluginsList::setPluginsClassName(const QString& className)
{
    const QBClass* cls = className.isEmpty() ? nullptr : ZVConfiguredPlugin::registeredPluginClass(pluginsType(), className);
    if (!className.isEmpty() && !cls)
        qCWarning(logCategory()) << "List" << ID() << "names no" << pluginsType().name() << "class:" << className;
    // An unknown name is logged and then treated like an empty one: the list ends up with no
    // class.
    setPluginsClass(cls);
}

void ZVConfiguredPluginsList::setConfiguredPlugins(const QSet<ZVConfiguredPlugin*>& plugins)
{
    if (plugins == plugins_)
        return;
    // The copy outlives the assignment to plugins_ below; both the undo step and the detaching
    // loop need the former members.
    const QSet<ZVConfiguredPlugin*> old = plugins_;
    registerUndo([this, old] { setConfiguredPlugins(old); });
    for (ZVConfiguredPlugin* plugin : old)
        plugin->setConfiguredList(nullptr);
    // The new set must be in place before the loop below, because setConfiguredList checks names
    // against it. A configuration in both sets is detached and attached again.
    plugins_ = plugins;
    didChangeValueForKey(QStringLiteral("plugins"));
    for (ZVConfiguredPlugin* plugin : plugins)
        plugin->setConfiguredList(this);
}

void ZVConfiguredPluginsList::addConfiguredPlugins(const QSet<ZVConfiguredPlugin*>& plugins)
{
    registerUndo([this, plugins] { removeConfiguredPlugins(plugins); });
    // All newcomers enter the set before any is told of its list, so they are also compared with
    // each other. If two arrive named "Bank", the first one visited sees the other's name and is
    // renamed, and the second then keeps "Bank".
    plugins_.unite(plugins);
    didChangeValueForKey(QStringLiteral("plugins"));
    for (ZVConfiguredPlugin* plugin : plugins)
        plugin->setConfiguredList(this);
}

void ZVConfiguredPluginsList::removeConfiguredPlugins(const QSet<ZVConfiguredPlugin*>& plugins)
{
    // Adding and removing register each other as undo, so redo works through the same pair.
    registerUndo([this, plugins] { addConfiguredPlugins(plugins); });
    plugins_.subtract(plugins);
    didChangeValueForKey(QStringLiteral("plugins"));
    for (ZVConfiguredPlugin* plugin : plugins)
        plugin->setConfiguredList(nullptr);
}

ZVConfiguredPlugin* ZVConfiguredPluginsList::configuredPlugin(const QString& name) const
{
    for (ZVConfiguredPlugin* candidate : plugins_) {
        if (candidate->name() == name)
            return candidate;
    }
    return nullptr;
}

QString ZVConfiguredPluginsList::lastSelectedPluginDefaultsKey() const
{
    // The class name is part of the key, so each plug-in class has its own remembered selection,
    // and changing the class changes which one is read.
    return lastPluginDefaultsKeyFormat_.arg(pluginsClassName());
}

ZVConfiguredPlugin* ZVConfiguredPluginsList::lastSelectedConfiguredPlugin() const
{
    const QString name = QBUserDefaults::standardUserDefaults()->stringForKey(lastSelectedPluginDefaultsKey());
    // A null string means nothing was remembered. The selection is kept by name, so a name that no
    // member carries any more also gives none.
    return name.isNull() ? nullptr : configuredPlugin(name);
}

void ZVConfiguredPluginsList::setLastSelectedPlugin(const ZVConfiguredPlugin* plugin)
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    if (plugin)
        defaults->setObject(plugin->name(), lastSelectedPluginDefaultsKey());
    else
        defaults->removeObjectForKey(lastSelectedPluginDefaultsKey());
}

void ZVConfiguredPluginsList::setID(const QString& ID)
{
    if (ID == this->ID())
        return;
    QBDatabaseObject::setID(ID);
    // Configurations refer to their list by its ID, so a new ID makes their stored rows out of
    // date; marking them modified gets them written again.
    for (ZVConfiguredPlugin* plugin : std::as_const(plugins_))
        plugin->addModification();
}

void ZVConfiguredPluginsList::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    const QBStoredClass* stored = QBStoredClass::of(pluginsType());
    if (!manager || !stored)
        return;
    // The table name comes from the stored class and is put into the text, since SQL cannot bind a
    // table name; the list's ID is bound as a parameter.
    const QString query = QStringLiteral("SELECT * FROM %1 WHERE \"list\" = :list").arg(stored->table());
    QB::forEachRow(manager, query, QStringLiteral("list"), ID(), [&](QBDatabaseResultSet& pluginRow) {
        const QString className = pluginRow.stringForColumn(QStringLiteral("class"));
        const QBClass* cls
            = ZVConfiguredPlugin::registeredPluginClass(pluginsType(), QBDatabaseResultSet::classNameFromText(className));
        // One unknown class costs only its own row; returning from the callback lets the other
        // configurations load.
        if (!cls) {
            qCWarning(logCategory()) << "Skipped a configuration of an unknown class:" << className;
            return;
        }
        // Avoids creating a second object for an ID the manager already resolves.
        if (manager->objectWithID(pluginRow.stringForColumn(QStringLiteral("ID"))))
            return;
        if (auto* plugin = dynamic_cast<ZVConfiguredPlugin*>(QBDatabaseObject::createFromRow(*cls, manager, pluginRow)))
            plugins_.insert(plugin);
    });
}

void ZVConfiguredPluginsList::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* list = dynamic_cast<const ZVConfiguredPluginsList*>(&source);
    // An import stops here because an imported configuration joins its list itself, in its own
    // takeValuesFrom.
    if (!list || isBeingImported() || !databaseManager())
        return;
    for (ZVConfiguredPlugin* plugin : list->plugins_) {
        // A copy already present under the same ID is reused, so copying members before or after
        // their list gives one object per configuration.
        auto* copy = databaseManager()->objectWithID<ZVConfiguredPlugin>(plugin->ID());
        if (!copy)
            copy = dynamic_cast<ZVConfiguredPlugin*>(plugin->copyInDatabaseManager(databaseManager()));
        if (!copy)
            continue;
        plugins_.insert(copy);
        // A configuration copied before its list (a copy taken members first) found no list
        // of that ID then.
        copy->list_ = this;
    }
}

void ZVConfiguredPluginsList::deleteOwnedObjects(bool recordTombstone)
{
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
    // Deleting a configuration calls removeConfiguredPlugins on this list, which shrinks plugins_,
    // so the loop has to walk a copy.
    const QSet<ZVConfiguredPlugin*> plugins = plugins_;
    for (ZVConfiguredPlugin* plugin : plugins)
        plugin->deleteObject(recordTombstone);
}
