/*
 * Feeds the list from the library's importDataProviders and keeps the settings pane in step with
 * the selection. Adding and removing go through ZVLibraryImport, while the observer set up in the
 * constructor watches the relation and sorts by name. A selection of exactly one provider creates
 * a settings controller, whose view goes into the accessory view; other selections drop it. The
 * accessory and scroll views belong to others and are held by guarded pointers, so they may be
 * absent or go first.
 */
#include "ZVImportDataProvidersDataSource.h"

#include "ZVImportDataProviderCell.h"
#include "ZVImportDataProviderSettingsController.h"

#include "import/ZVLibraryImport.h"
#include "import/providers/ZVImportDataProvider.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "store/QBPluginsManager.h"
#include "window/QBAccessoryView.h"

#include <QMenu>

QB_DEFINE_RUNTIME_CLASS(ZVImportDataProvidersDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVImportDataProvidersDataSource>&) {})

namespace {

// Objects of other types are left out without notice, as are null pointers, for which the cast
// also gives null.
QList<QBDatabaseObject*> providersAmong(const QList<QBRuntimeObject*>& objects)
{
    QList<QBDatabaseObject*> providers;
    for (QBRuntimeObject* object : objects)
        if (auto* provider = dynamic_cast<ZVImportDataProvider*>(object))
            providers << provider;
    return providers;
}

} // namespace

ZVImportDataProvidersDataSource::ZVImportDataProvidersDataSource() : QBStandardTreeNodesDataSource(Name)
{
    setObjectsClass(&ZVImportDataProvider::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    // A new provider is only selected: its pane opens under the list.
    setCallDoubleClickHandlerOnAddNewObject(false);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("importDataProviders"), QString(), QString());
    // Changes of these keys refresh the rows, so a rename shows although the relation itself is
    // unchanged.
    observer->setUpdateKeyPaths({QStringLiteral("name"), QStringLiteral("type")});
    observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
}

ZVImportDataProvidersDataSource::~ZVImportDataProvidersDataSource()
{
    // Closing the pane here still takes its view out of an accessory view that outlives this
    // object.
    setSettingsController(nullptr);
    // The cell is created without a parent in viewForItem(). If a view adopted and destroyed it
    // meanwhile, the guarded pointer is null and the delete does nothing.
    delete cell_.data();
}

QList<const QBClass*> ZVImportDataProvidersDataSource::providerClasses()
{
    // No result from the registry becomes an empty list, so the add menu is then empty too.
    return QBPluginsManager::sharedManager().pluginsOfType(ZVImportDataProvider::staticClass()).value_or(QList<const QBClass*>{});
}

void ZVImportDataProvidersDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBStandardTreeNodesDataSource::setDatabaseManager(manager);
    // The observer follows the manager: without this it would go on watching the library of the
    // previous document.
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
}

void ZVImportDataProvidersDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    QBStandardTreeNodesDataSource::setSelectedNodes(nodes);
    const QList<QBRuntimeObject*> objects = selectedObjects();
    // One selected provider gives its pane; none, or two or more, give null and close the pane.
    auto* provider = objects.size() == 1 ? dynamic_cast<ZVImportDataProvider*>(objects.first()) : nullptr;
    // Selecting the same provider again keeps its controller, so the open pane and what is being
    // typed in it are not rebuilt.
    if (provider && settingsController_ && settingsController_->dataProvider() == provider)
        return;
    setSettingsController(provider ? std::make_unique<ZVImportDataProviderSettingsController>(provider) : nullptr);
}

void ZVImportDataProvidersDataSource::setSettingsController(std::unique_ptr<ZVImportDataProviderSettingsController> controller)
{
    if (controller == settingsController_)
        return;
    // The old controller lives in this local until the function returns, so its view still exists
    // while the accessory view exchanges it for the new one.
    std::unique_ptr<ZVImportDataProviderSettingsController> previous = std::move(settingsController_);
    settingsController_ = std::move(controller);
    if (accessoryView_)
        accessoryView_->setContentView(settingsController_ ? settingsController_->view() : nullptr, true);
    // Read after the exchange: opening a pane gives 100, closing it gives 0, so the list may again
    // shrink freely.
    if (scrollView_)
        scrollView_->setMinimumHeight(minimumListHeight());
    // The outgoing view went back to its controller, which takes it along.
}

void ZVImportDataProvidersDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                                    const std::optional<QList<qint64>>& indexes)
{
    // Parent and position have no meaning here, as the list is flat and the observer's sort
    // descriptor decides the order.
    Q_UNUSED(parent);
    Q_UNUSED(indexes);
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    const QList<QBDatabaseObject*> providers = providersAmong(objects);
    if (library && !providers.isEmpty())
        ZVLibraryImport::of(library).addImportDataProviders(providers);
}

void ZVImportDataProvidersDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    const QList<QBDatabaseObject*> providers = providersAmong(objects);
    if (!library || providers.isEmpty())
        return;
    // The pane lets go of a provider that goes.
    if (settingsController_ && providers.contains(settingsController_->dataProvider()))
        setSettingsController(nullptr);
    ZVLibraryImport::of(library).removeImportDataProviders(providers);
    // A move takes the providers out of the library but must leave the objects alive for their new
    // place.
    if (forMoving || !deleteObjectsOnRemove())
        return;
    for (QBDatabaseObject* provider : providers)
        provider->deleteObject();
}

QWidget* ZVImportDataProvidersDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    if (node && (columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode")) {
        // One cell serves all rows: it is made on the first request and handed out again for each
        // later one, so a caller must not keep it as the view of a particular row.
        if (!cell_)
            cell_ = new ZVImportDataProviderCell;
        return cell_;
    }
    return QBStandardTreeNodesDataSource::viewForItem(node, columnIdentifier);
}

QBRuntimeObject* ZVImportDataProvidersDataSource::addProviderOfClass(const QBClass& providerClass)
{
    QBDatabaseManager* manager = databaseManager();
    if (!manager || !ZVImportDataProvider::providerClassNamed(providerClass.name()))
        return nullptr;
    // The group spans creation, naming and adding, so a single undo takes back all three. The
    // action name is set while the group is still open.
    QBUndoManager* undo = manager->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    QBDatabaseObject* provider = QBDatabaseObject::create(providerClass, manager);
    // A new object starts with the bare default name: the setter makes it unique among the others.
    if (auto* made = dynamic_cast<ZVImportDataProvider*>(provider))
        made->setName(QString());
    addNewObject(provider);
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("AddImportDataProvider")));
        undo->endUndoGrouping();
    }
    return provider;
}

std::unique_ptr<QMenu> ZVImportDataProvidersDataSource::makeAddMenu()
{
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("addMenu"));
    for (const QBClass* cls : providerClasses()) {
        // The kind's name is the description of a bare instance, in no document.
        const std::unique_ptr<QBRuntimeObject> probe = cls->create();
        // The probe lives for one pass of the loop and only supplies the title; a class that is
        // not a provider falls back to its class name.
        auto* provider = dynamic_cast<ZVImportDataProvider*>(probe.get());
        QAction* item = menu->addAction(provider ? provider->providerDescription() : cls->name());
        item->setObjectName(cls->name());
        // The menu is the connection's context, so the connection ends with it. The action calls
        // back into this data source, so the menu must not outlive it.
        QObject::connect(item, &QAction::triggered, menu.get(), [this, cls] { addProviderOfClass(*cls); });
    }
    return menu;
}
