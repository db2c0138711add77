/*
 * Fills a list with the configurations held in a library's plugin lists and shows the settings
 * pane of one selected row. A change of manager or of the observed lists leads to
 * updateRootObjects, which hands the live lists to the observer. A change of selection leads to
 * setPane, which keeps the pane, its plugin and the list's least height in step.
 */
#include "library/screens/ZVConfiguredPluginsDataSource.h"

#include "library/ZVLibrary.h"
#include "window/QBTreeNode.h"
#include "window/QBViewController.h"

#include <QSet>
#include <QWidget>

QB_DEFINE_RUNTIME_CLASS(ZVConfiguredPluginsDataSource, QBMasterTreeNodesDataSource,
                        [](QBClassBuilder<ZVConfiguredPluginsDataSource>&) {})

namespace {

const QString FormatKey = QStringLiteral("formatDescription");

} // namespace

ZVConfiguredPluginsDataSource::ZVConfiguredPluginsDataSource(const QString& name, const QBClass& pluginClass,
                                                             const QString& listsKey)
    : QBMasterTreeNodesDataSource(name)
    , listsKey_(listsKey)
{
    setObjectsClass(&pluginClass);
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    // The lists are the observed objects: their configurations are the rows.
    auto observer = std::make_unique<QBObserver>(QStringLiteral("plugins"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("name")});
    // Format sorts ahead of name, in line with the grouper, which groups on the same key.
    observer->setSortDescriptors({QBSortDescriptor(FormatKey),
                                  QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
    // Called from the constructor, this runs this class's version even if a subclass overrides it.
    updateGrouper();
}

ZVConfiguredPluginsDataSource::~ZVConfiguredPluginsDataSource()
{
    // The observation ends first because its callback uses this object; the accessory view then
    // lets go of the pane's view before the pane is destroyed.
    listsObservation_.reset();
    if (accessoryView_)
        accessoryView_->setContentView(nullptr, false);
    pane_.reset();
}

void ZVConfiguredPluginsDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    // The old library's callback is dropped before the manager changes, so it cannot refresh the
    // rows halfway through.
    listsObservation_.reset();
    QBMasterTreeNodesDataSource::setDatabaseManager(manager);
    if (ZVLibrary* library = manager ? ZVLibrary::libraryOf(manager) : nullptr)
        listsObservation_ = library->observe(listsKey_, [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
            updateRootObjects();
        });
    // Also runs without a manager or library, where it empties the list.
    updateRootObjects();
}

void ZVConfiguredPluginsDataSource::updateRootObjects()
{
    QList<QBRuntimeObject*> lists;
    if (ZVLibrary* library = databaseManager() ? ZVLibrary::libraryOf(databaseManager()) : nullptr)
        for (QBDatabaseObject* list : pluginsLists(library))
            if (!list->isDeleted())
                lists.append(list);
    observer()->setObservedObjects(lists);
}

// One group per format: every QIF configuration under one title, every CSV one under another.
void ZVConfiguredPluginsDataSource::updateGrouper()
{
    setGrouper(QBGrouper([](QBRuntimeObject* object) { return object ? object->valueForKey(FormatKey) : QVariant(); },
                         nullptr));
}

void ZVConfiguredPluginsDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    QBMasterTreeNodesDataSource::setSelectedNodes(nodes);
    QBDatabaseObject* first = nullptr;
    // Walking rows() rather than the selection gives the list's order: with rows A, B, C and
    // clicks on C then A, A is found first. If that row's object is not a database object, the
    // search still ends and no pane shows.
    if (!selectedNodes().isEmpty()) {
        const QSet<QBTreeNode*> selected(selectedNodes().cbegin(), selectedNodes().cend());
        for (QBTreeNode* node : rows())
            if (selected.contains(node)) {
                first = dynamic_cast<QBDatabaseObject*>(objectForItem(node));
                break;
            }
    }
    // Keeps the present pane, with whatever state it has, when the first selected plugin is
    // unchanged.
    if (pane_ && first == panePlugin_)
        return;
    setPane(first ? makePane(first) : nullptr, first);
}

void ZVConfiguredPluginsDataSource::setPane(std::unique_ptr<QBViewController> pane, QBDatabaseObject* plugin)
{
    if (pane && pane == pane_)
        return;
    // The old pane leaves the accessory view before it goes (at once: a fade would hand
    // its view back after its controller went).
    if (accessoryView_)
        accessoryView_->setContentView(pane ? pane->view() : nullptr, false);
    // The old pane is still owned here, so pane() and panePlugin() give the previous values during
    // this call.
    if (pane)
        paneWillShow(pane.get());
    pane_ = std::move(pane);
    // Stays null when makePane gave nothing, so selecting the same plugin again makes another
    // attempt.
    panePlugin_ = pane_ ? plugin : nullptr;
    scrollViewMinimumHeight_ = pane_ ? MinimumListHeight : 0;
    if (scrollView_)
        scrollView_->setMinimumHeight(scrollViewMinimumHeight_);
}
