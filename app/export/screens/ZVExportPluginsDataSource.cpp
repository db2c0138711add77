#include "export/screens/ZVExportPluginsDataSource.h"

#include "export/ZVExportPlugin.h"
#include "export/ZVExportPluginsList.h"
#include "export/ZVLibraryExport.h"
#include "export/screens/ZVExportPaneBinder.h"
#include "export/screens/ZVExportPluginSettingsController.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "store/QBPluginsManager.h"
#include "window/QBAccessoryView.h"
#include "window/QBTreeNode.h"

#include <QWidget>

QB_DEFINE_RUNTIME_CLASS(ZVExportPluginsDataSource, QBMasterTreeNodesDataSource,
                        [](QBClassBuilder<ZVExportPluginsDataSource>&) {})

namespace {

const QString ListsKey = QStringLiteral("exportPluginsLists");

} // namespace

ZVExportPluginsDataSource::ZVExportPluginsDataSource()
    : QBMasterTreeNodesDataSource(Name)
{
    setObjectsClass(&ZVExportPlugin::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    // The lists are the observed objects: their plug-ins are the rows, the lists are not shown.
    auto observer = std::make_unique<QBObserver>(QStringLiteral("plugins"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("name")});
    observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("formatDescription")),
                                  QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
    updateGrouper();
}

ZVExportPluginsDataSource::~ZVExportPluginsDataSource()
{
    listsObservation_.reset();
    settingsController_.reset();
}

void ZVExportPluginsDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    listsObservation_.reset();
    QBMasterTreeNodesDataSource::setDatabaseManager(manager);
    if (ZVLibrary* library = manager ? ZVLibrary::libraryOf(manager) : nullptr)
        listsObservation_ = library->observe(ListsKey, [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
            updateRootObjects();
        });
    updateRootObjects();
}

void ZVExportPluginsDataSource::updateRootObjects()
{
    QList<QBRuntimeObject*> lists;
    if (ZVLibrary* library = databaseManager() ? ZVLibrary::libraryOf(databaseManager()) : nullptr)
        for (QBDatabaseObject* list : ZVLibraryExport::of(library).exportPluginsLists())
            lists.append(list);
    observer()->setObservedObjects(lists);
}

void ZVExportPluginsDataSource::updateGrouper()
{
    setGrouper(QBGrouper(
        [](QBRuntimeObject* object) {
            const auto* plugin = dynamic_cast<const ZVExportPlugin*>(object);
            return plugin ? QVariant(plugin->formatDescription()) : QVariant();
        },
        nullptr));
}

void ZVExportPluginsDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    QBMasterTreeNodesDataSource::setSelectedNodes(nodes);
    auto* first = selectedNodes().isEmpty() ? nullptr
                                            : dynamic_cast<ZVExportPlugin*>(objectForItem(selectedNodes().first()));
    if (settingsController_ && first == settingsController_->plugin())
        return;
    setSettingsController(first ? std::make_unique<ZVExportPluginSettingsController>(first) : nullptr);
}

void ZVExportPluginsDataSource::setSettingsController(std::unique_ptr<ZVExportPluginSettingsController> controller)
{
    if (controller == settingsController_)
        return;
    // The old pane leaves the accessory view before it goes (at once: a fade would
    // hand its view back after its controller went).
    if (accessoryView_)
        accessoryView_->setContentView(controller ? controller->view() : nullptr, false);
    settingsController_ = std::move(controller);
    scrollViewMinimumHeight_ = settingsController_ ? MinimumListHeight : 0;
    if (scrollView_)
        scrollView_->setMinimumHeight(scrollViewMinimumHeight_);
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
        plugin = static_cast<ZVExportPlugin*>(QBDatabaseObject::create(writerClass, databaseManager()));
        if (plugin)
            list->addPlugins({plugin});
    });
    if (plugin) {
        observer()->makeUpdates();
        setSelectedObjects({plugin});
    }
    return plugin;
}
