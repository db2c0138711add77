/*
 * Feeds a grouped list with the export configurations of a library, makes the settings pane for a
 * selected one and adds new ones. The overrides pluginsLists() and makePane() supply the base
 * class with the lists and the pane. addPluginOfClass() finds the writer's list, creates the
 * configuration inside an undo step, then lets the observer catch up before it selects the new
 * object.
 */
#include "export/screens/ZVExportPluginsDataSource.h"

#include "export/ZVExportPlugin.h"
#include "export/ZVExportPluginsList.h"
#include "export/ZVLibraryExport.h"
#include "export/screens/ZVExportPaneBinder.h"
#include "export/screens/ZVExportPluginSettingsController.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "store/QBPluginsManager.h"

QB_DEFINE_RUNTIME_CLASS(ZVExportPluginsDataSource, ZVConfiguredPluginsDataSource,
                        [](QBClassBuilder<ZVExportPluginsDataSource>&) {})

ZVExportPluginsDataSource::ZVExportPluginsDataSource()
    : ZVConfiguredPluginsDataSource(Name, ZVExportPlugin::staticClass(), QStringLiteral("exportPluginsLists"))
{
}

ZVExportPluginsDataSource::~ZVExportPluginsDataSource() = default;

QList<QBDatabaseObject*> ZVExportPluginsDataSource::pluginsLists(ZVLibrary* library) const
{
    return ZVLibraryExport::of(library).exportPluginsLists();
}

std::unique_ptr<QBViewController> ZVExportPluginsDataSource::makePane(QBDatabaseObject* plugin) const
{
    // Null, or an object that is not an export configuration, gets no pane.
    auto* writer = dynamic_cast<ZVExportPlugin*>(plugin);
    return writer ? std::make_unique<ZVExportPluginSettingsController>(writer) : nullptr;
}

ZVExportPluginSettingsController* ZVExportPluginsDataSource::settingsController() const
{
    // The cast is unchecked: it relies on makePane() and setSettingsController() putting no other
    // type of controller in the pane.
    return static_cast<ZVExportPluginSettingsController*>(pane());
}

void ZVExportPluginsDataSource::setSettingsController(std::unique_ptr<ZVExportPluginSettingsController> controller)
{
    // Read before the move below, which leaves controller empty.
    ZVExportPlugin* plugin = controller ? controller->plugin() : nullptr;
    setPane(std::move(controller), plugin);
}

QList<const QBClass*> ZVExportPluginsDataSource::writerClasses()
{
    return QBPluginsManager::sharedManager().pluginsOfType(ZVExportPlugin::staticClass()).value_or(QList<const QBClass*>{});
}

ZVExportPlugin* ZVExportPluginsDataSource::addPluginOfClass(const QBClass& writerClass)
{
    ZVLibrary* library = databaseManager() ? ZVLibrary::libraryOf(databaseManager()) : nullptr;
    if (!library || !writerClass.isSubclassOf(ZVExportPlugin::staticClass()))
        return nullptr;
    // The list first: it is made with registration off, outside the step.
    ZVExportPluginsList* list = ZVLibraryExport::of(library).exportPluginsList(writerClass);
    ZVExportPlugin* plugin = nullptr;
    ZVExportPaneBinder::undoStep(list, QBLocalizedString(QStringLiteral("NewExportPlugin")), [&] {
        // The subclass check above is what makes this static_cast valid.
        plugin = static_cast<ZVExportPlugin*>(QBDatabaseObject::create(writerClass, databaseManager()));
        if (plugin)
            list->addPlugins({plugin});
    });
    // A failed create() leaves plugin null: nothing is selected and the caller gets null.
    if (plugin) {
        observer()->makeUpdates();
        setSelectedObjects({plugin});
    }
    return plugin;
}
