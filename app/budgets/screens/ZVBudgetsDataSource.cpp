/*
 * Supplies the tree of budgets and groups for a sidebar section and keeps the periods screen in
 * step with it. A factory is registered while statics are set up; each call of it builds a data
 * source and closures over the screen that the data source owns. A database manager is passed to
 * the base class, the observer and the screen, and a selection is narrowed to budgets before the
 * screen gets it. Row cells are made on demand, kept by node ID, and dropped after an update once
 * their node is gone or stands for another object.
 */
#include "ZVBudgetsDataSource.h"

#include "ZVAbstractBudgetController.h"
#include "ZVBudgetCell.h"
#include "window/QBOutlineView.h"
#include "window/QBSectionsController.h"
#include "ZVBudgetPeriodsController.h"
#include "budgets/ZVAbstractBudget.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetsGroup.h"
#include "library/ZVLibrary.h"
#include "library/screens/ZVSidebarTrees.h"
#include "platform/QBPredicate.h"
#include "platform/QBUserDefaults.h"
#include "window/QBLibraryTreeFilter.h"
#include "window/QBSectionsControllerProtocol.h"
#include "window/QBViewController.h"

#include <QApplication>

QB_DEFINE_RUNTIME_CLASS(ZVBudgetsDataSource, QBTreeNodesDataSource, [](QBClassBuilder<ZVBudgetsDataSource>&) {})

namespace {

// The sidebar's "Budgets" section and its screen, the periods of the selected budgets.
const int registered = ZVSidebarTrees::registerTree(QStringLiteral("Budgets"), [] {
    auto tree = std::make_unique<ZVBudgetsDataSource>();
    // The closures below keep this raw pointer, so they may run only while the data source lives.
    // It is taken before the move at the end, which leaves tree empty but does not move the object
    // itself.
    ZVBudgetPeriodsController* screen = tree->budgetPeriodsController();
    ZVSidebarTree made;
    made.target = [screen] { return static_cast<QObject*>(screen); };
    made.view = [screen] { return screen->view(); };
    made.encodeState = [screen] {
        QVariantMap state;
        screen->encodeRestorableState(state);
        return state;
    };
    made.restoreState = [screen](const QVariantMap& state) { screen->restoreState(state); };
    made.print = [screen](QPagedPaintDevice* device) { return screen->print(device); };
    made.stateKey = QStringLiteral("budgetPeriodsControllerState");
    made.dataSource = std::move(tree);
    return made;
});

} // namespace

ZVBudgetsDataSource::ZVBudgetsDataSource(QBUserDefaults* defaults)
    : QBTreeNodesDataSource(QStringLiteral("Budgets"))
    , defaults_(defaults ? defaults : QBUserDefaults::standardUserDefaults())
    , budgetPeriodsController_(std::make_unique<ZVBudgetPeriodsController>())
    , cellsOwner_(std::make_unique<QWidget>())
{
    (void)registered;
    setObjectsClass(&ZVBudget::staticClass());
    setGroupsClass(&ZVBudgetsGroup::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    setCanBeOrdered(true);

    auto observer = std::make_unique<QBObserver>(QStringLiteral("budgets"), QStringLiteral("budgets"),
                                                 QStringLiteral("isLeaf"));
    observer->setUpdateKeyPaths({QStringLiteral("name"), QStringLiteral("hidden")});
    setObserver(std::move(observer));

    // A new node opens its sheet at once, as a double click does.
    setDoubleClickHandler([this](QBTreeNodesDataSource*, QBTreeNode*, QBRuntimeObject* object) {
        if (auto* budget = dynamic_cast<ZVAbstractBudget*>(object))
            ZVAbstractBudgetController::editNode(budget, window());
    });
    // Has to follow setObserver(), because updateFilterPredicate() returns at once without an
    // observer.
    updateFilterPredicate();
    showsHiddenItemsToken_ = defaults_->addObserver(ShowsHiddenItemsKey, [this](const QVariant&) {
        updateFilterPredicate();
    });
}

ZVBudgetsDataSource::~ZVBudgetsDataSource()
{
    // The callback captures this, and the defaults object is not owned here, so it must be
    // unhooked before the data source goes.
    defaults_->removeObserver(showsHiddenItemsToken_);
    // Left to the order of the members, the screen would be destroyed after cellsOwner_ and its
    // cells; the reset ends it first.
    budgetPeriodsController_.reset();
}

QWidget* ZVBudgetsDataSource::window() const
{
    // The condition covers a data source with no controller yet, or one whose view is not there;
    // the active window is then used, which is null when no window of the application is active.
    if (auto* sidebar = dynamic_cast<QBViewController*>(controller()); sidebar && sidebar->view())
        return sidebar->view()->window();
    return QApplication::activeWindow();
}

void ZVBudgetsDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBTreeNodesDataSource::setDatabaseManager(manager);
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
    budgetPeriodsController_->setDatabaseManager(manager);
}

void ZVBudgetsDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    // The base class takes the selection first, as selectedObjects() below is read back from it.
    // When no selected object is a budget, the screen is still called, with an empty list.
    QBTreeNodesDataSource::setSelectedNodes(nodes);
    QList<ZVAbstractBudget*> budgets;
    for (QBRuntimeObject* object : selectedObjects())
        if (auto* budget = dynamic_cast<ZVAbstractBudget*>(object))
            budgets.append(budget);
    budgetPeriodsController_->setBudgets(budgets);
}

void ZVBudgetsDataSource::updateFilterPredicate()
{
    if (!observer())
        return;
    observer()->setFilterPredicate(
        QBLibraryTreeFilter::namedAndShown(searchString(), defaults_->boolForKey(ShowsHiddenItemsKey)));
}

QWidget* ZVBudgetsDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    // An empty identifier counts as the tree column; a different column gets no cell.
    if (!node || !(columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode"))
        return nullptr;
    ZVBudgetCell* cell = cells_.value(node->ID(), nullptr);
    if (!cell) {
        // The parent widget owns the cell, while cells_ only finds it again; the map is mutable
        // because this const method fills it.
        cell = new ZVBudgetCell(cellsOwner_.get());
        cells_.insert(node->ID(), cell);
        // The list paints its rows from the cells: a cell's new badges need a new paint.
        QObject::connect(cell, &ZVBudgetCell::badgesChanged, cell, [this] {
            if (auto* sections = dynamic_cast<QBSectionsController*>(controller()); sections && sections->treeView())
                sections->treeView()->viewport()->update();
        });
    }
    // Repeated requests for the same row skip the refill; only another object behind the node sets
    // the cell anew.
    if (cell->objectValue() != node->representedObject())
        cell->setObjectValue(node->representedObject());
    return cell;
}

void ZVBudgetsDataSource::observerDidEndUpdates(QBObserver* observer)
{
    // Goes first so that nodeWithID() below answers for the updated tree.
    QBTreeNodesDataSource::observerDidEndUpdates(observer);
    for (auto it = cells_.begin(); it != cells_.end();) {
        QBTreeNode* node = nodeWithID(it.key());
        if (node && node->representedObject() == it.value()->objectValue()) {
            ++it;
            continue;
        }
        // Deleting a child widget also takes it off its parent's list, so cellsOwner_ will not
        // delete it again. erase() returns the next entry, hence no increment on this path.
        delete it.value();
        it = cells_.erase(it);
    }
}
