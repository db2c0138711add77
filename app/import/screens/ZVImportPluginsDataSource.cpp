/*
 * Supplies the import configurations of a library to the list, makes the settings pane for a
 * selected one, and creates and removes configurations. Both changes to the document check their
 * input first, then open an undo group, so a refused call leaves no step behind. Membership in a
 * ZVImportPluginsList and the life of the object are separate here: adding creates and then lists,
 * removing takes off the list and then deletes.
 */
#include "import/screens/ZVImportPluginsDataSource.h"

#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/screens/ZVImportPluginSettingsController.h"
#include "import/screens/ZVImportWheelGuard.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "store/QBPluginsManager.h"
#include "window/QBTreeNode.h"

QB_DEFINE_RUNTIME_CLASS(ZVImportPluginsDataSource, ZVConfiguredPluginsDataSource,
                        [](QBClassBuilder<ZVImportPluginsDataSource>&) {})

namespace {

QString text(const QString& key)
{
    return QBLocalizedString(key, QStringLiteral("ZVImportSessionController"));
}

} // namespace

ZVImportPluginsDataSource::ZVImportPluginsDataSource()
    : ZVConfiguredPluginsDataSource(Name, ZVImportPlugin::staticClass(), QStringLiteral("importPluginsLists"))
{
}

ZVImportPluginsDataSource::~ZVImportPluginsDataSource() = default;

QList<QBDatabaseObject*> ZVImportPluginsDataSource::pluginsLists(ZVLibrary* library) const
{
    return ZVLibraryImport::of(library).importPluginsLists();
}

std::unique_ptr<QBViewController> ZVImportPluginsDataSource::makePane(QBDatabaseObject* plugin) const
{
    // An object that is not an import configuration gets no pane.
    auto* reader = dynamic_cast<ZVImportPlugin*>(plugin);
    return reader ? std::make_unique<ZVImportPluginSettingsController>(reader) : nullptr;
}

// The pane scrolls below the list: the wheel moves it, not the pop-up under the pointer.
void ZVImportPluginsDataSource::paneWillShow(QBViewController* pane)
{
    ZVImportWheelGuard::guard(pane->view());
}

ZVImportPluginSettingsController* ZVImportPluginsDataSource::settingsController() const
{
    // The cast holds because makePane and setSettingsController put in only panes of this class;
    // without a pane the result is null.
    return static_cast<ZVImportPluginSettingsController*>(pane());
}

void ZVImportPluginsDataSource::setSettingsController(std::unique_ptr<ZVImportPluginSettingsController> controller)
{
    // Read before the move: once controller has been moved from, it is null and can no longer name
    // its plugin.
    ZVImportPlugin* plugin = controller ? controller->plugin() : nullptr;
    setPane(std::move(controller), plugin);
}

// A configuration leaves its list before the document: the list would otherwise keep
// naming a deleted object.
void ZVImportPluginsDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    QList<ZVImportPlugin*> plugins;
    // Objects of other kinds and configurations already deleted are skipped, so an undo group is
    // opened only when something is left to remove.
    for (QBRuntimeObject* object : objects)
        if (auto* plugin = dynamic_cast<ZVImportPlugin*>(object); plugin && !plugin->isDeleted())
            plugins.append(plugin);
    if (plugins.isEmpty())
        return;
    // The pane goes first, while its plugin still exists, because its controls and its observation
    // refer to that plugin.
    if (settingsController() && plugins.contains(settingsController()->plugin()))
        setSettingsController(nullptr);
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    for (ZVImportPlugin* plugin : std::as_const(plugins)) {
        // A configuration may belong to no list; it is then only deleted.
        if (ZVImportPluginsList* list = plugin->list())
            list->removePlugins({plugin});
        // When moving, the object stays alive, off its former list, for the caller to place
        // elsewhere.
        if (!forMoving)
            plugin->deleteObject();
    }
    if (undo) {
        undo->setActionName(text(QStringLiteral("DeleteImportPlugins")));
        undo->endUndoGrouping();
    }
}

QList<const QBClass*> ZVImportPluginsDataSource::readerClasses()
{
    // With no registered format the result is an empty list, and the add menu has no entries.
    return QBPluginsManager::sharedManager().pluginsOfType(ZVImportPlugin::staticClass()).value_or(QList<const QBClass*>{});
}

ZVImportPlugin* ZVImportPluginsDataSource::addPluginOfClass(const QBClass& readerClass)
{
    ZVLibrary* library = databaseManager() ? ZVLibrary::libraryOf(databaseManager()) : nullptr;
    if (!library || !readerClass.isSubclassOf(ZVImportPlugin::staticClass()))
        return nullptr;
    // The list first: it is made with registration off, outside the step.
    ZVImportPluginsList* list = ZVLibraryImport::of(library).importPluginsList(readerClass);
    if (!list)
        return nullptr;
    // databaseManager() is not checked again: library could be found only through it.
    QBUndoManager* undo = databaseManager()->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    auto* plugin = dynamic_cast<ZVImportPlugin*>(QBDatabaseObject::create(readerClass, databaseManager()));
    // If nothing was created, the group is still closed below, so begin and end stay paired.
    if (plugin)
        list->addPlugins({plugin});
    if (undo) {
        undo->setActionName(text(QStringLiteral("NewImportPlugin")));
        undo->endUndoGrouping();
    }
    if (plugin) {
        // The new configuration needs its row before it can be selected, hence the updates first.
        observer()->makeUpdates();
        setSelectedObjects({plugin});
    }
    return plugin;
}
