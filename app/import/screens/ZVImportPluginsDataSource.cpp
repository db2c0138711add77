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

#include <QWidget>

QB_DEFINE_RUNTIME_CLASS(ZVImportPluginsDataSource, QBMasterTreeNodesDataSource,
                        [](QBClassBuilder<ZVImportPluginsDataSource>&) {})

namespace {

const QString ListsKey = QStringLiteral("importPluginsLists");

QString text(const QString& key)
{
    return QBLocalizedString(key, QStringLiteral("ZVImportSessionController"));
}

} // namespace

ZVImportPluginsDataSource::ZVImportPluginsDataSource()
    : QBMasterTreeNodesDataSource(Name)
{
    setObjectsClass(&ZVImportPlugin::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    // The lists are the observed objects: their configurations are the rows, the lists are not shown.
    auto observer = std::make_unique<QBObserver>(QStringLiteral("plugins"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("name")});
    observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("formatDescription")),
                                  QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
    updateGrouper();
}

ZVImportPluginsDataSource::~ZVImportPluginsDataSource()
{
    listsObservation_.reset();
    if (accessoryView_)
        accessoryView_->setContentView(nullptr, false);
    settingsController_.reset();
}

void ZVImportPluginsDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    listsObservation_.reset();
    QBMasterTreeNodesDataSource::setDatabaseManager(manager);
    if (ZVLibrary* library = manager ? ZVLibrary::libraryOf(manager) : nullptr)
        listsObservation_ = library->observe(ListsKey, [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
            updateRootObjects();
        });
    updateRootObjects();
}

void ZVImportPluginsDataSource::updateRootObjects()
{
    QList<QBRuntimeObject*> lists;
    if (ZVLibrary* library = databaseManager() ? ZVLibrary::libraryOf(databaseManager()) : nullptr)
        for (QBDatabaseObject* list : ZVLibraryImport::of(library).importPluginsLists())
            if (!list->isDeleted())
                lists.append(list);
    observer()->setObservedObjects(lists);
}

// One group per format: every QIF configuration under one title, every CSV one under another.
void ZVImportPluginsDataSource::updateGrouper()
{
    setGrouper(QBGrouper(
        [](QBRuntimeObject* object) {
            const auto* plugin = dynamic_cast<const ZVImportPlugin*>(object);
            return plugin ? QVariant(plugin->formatDescription()) : QVariant();
        },
        nullptr));
}

void ZVImportPluginsDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    QBMasterTreeNodesDataSource::setSelectedNodes(nodes);
    // The first in the list's order, whatever the order of the clicks.
    ZVImportPlugin* first = nullptr;
    if (!selectedNodes().isEmpty()) {
        const QSet<QBTreeNode*> selected(selectedNodes().cbegin(), selectedNodes().cend());
        for (QBTreeNode* node : rows())
            if (selected.contains(node)) {
                first = dynamic_cast<ZVImportPlugin*>(objectForItem(node));
                break;
            }
    }
    if (settingsController_ && first == settingsController_->plugin())
        return;
    setSettingsController(first ? std::make_unique<ZVImportPluginSettingsController>(first) : nullptr);
}

void ZVImportPluginsDataSource::setSettingsController(std::unique_ptr<ZVImportPluginSettingsController> controller)
{
    if (controller == settingsController_)
        return;
    // The old pane leaves the accessory view before it goes (at once: a fade would hand
    // its view back after its controller went).
    if (accessoryView_)
        accessoryView_->setContentView(controller ? controller->view() : nullptr, false);
    // The pane scrolls below the list: the wheel moves it, not the pop-up under the pointer.
    if (controller)
        ZVImportWheelGuard::guard(controller->view());
    settingsController_ = std::move(controller);
    scrollViewMinimumHeight_ = settingsController_ ? MinimumListHeight : 0;
    if (scrollView_)
        scrollView_->setMinimumHeight(scrollViewMinimumHeight_);
}

// A configuration leaves its list before the document: the list would otherwise keep
// naming a deleted object.
void ZVImportPluginsDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    QList<ZVImportPlugin*> plugins;
    for (QBRuntimeObject* object : objects)
        if (auto* plugin = dynamic_cast<ZVImportPlugin*>(object); plugin && !plugin->isDeleted())
            plugins.append(plugin);
    if (plugins.isEmpty())
        return;
    if (settingsController_ && plugins.contains(settingsController_->plugin()))
        setSettingsController(nullptr);
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    for (ZVImportPlugin* plugin : std::as_const(plugins)) {
        if (ZVImportPluginsList* list = plugin->list())
            list->removePlugins({plugin});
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
    QBUndoManager* undo = databaseManager()->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    auto* plugin = dynamic_cast<ZVImportPlugin*>(QBDatabaseObject::create(readerClass, databaseManager()));
    if (plugin)
        list->addPlugins({plugin});
    if (undo) {
        undo->setActionName(text(QStringLiteral("NewImportPlugin")));
        undo->endUndoGrouping();
    }
    if (plugin) {
        observer()->makeUpdates();
        setSelectedObjects({plugin});
    }
    return plugin;
}
