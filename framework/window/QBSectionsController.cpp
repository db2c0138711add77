/*
 * Shows the nodes of several data sources as one outline and turns their changes into model
 * notifications. The nested Model stores no rows: it answers Qt from the sections, their data
 * sources and the nodes. Data sources announce inserts, removals, moves and reloads in two steps
 * that share resetting_, changePending_ and layoutChanging_, so a change that was begun has to be
 * ended before the next one. The view's selection flows back to a single selected data source,
 * which delete, copy and cut then act on.
 */
#include "window/QBSectionsController.h"

#include "controls/QBAlert.h"
#include "platform/QBKeyValueCoding.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "window/QBOutlineModel.h"
#include "window/QBOutlineView.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"

#include <QAction>
#include <QModelIndex>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <QSet>

namespace {

// An object held in the variant is shown by its "name" value. Other values use Qt's string
// conversion, which gives an empty string for a type it can't convert.
QString displayText(const QVariant& value)
{
    if (QBRuntimeObject* object = qbUnwrap(value))
        return object->valueForKey(QStringLiteral("name")).toString();
    return value.toString();
}

// Drives makeActions: each command here needs an entry of the same spelling in the runs table
// there, because a missing one would connect an empty std::function, which throws when the action
// is triggered. validateMenuItem compares the same strings.
const QList<QPair<QString, QKeySequence>>& commands()
{
    static const QList<QPair<QString, QKeySequence>> list = {
        {QStringLiteral("delete:"), QKeySequence()},
        {QStringLiteral("copy:"), QKeySequence::Copy},
        {QStringLiteral("cut:"), QKeySequence::Cut},
        {QStringLiteral("paste:"), QKeySequence::Paste},
        {QStringLiteral("duplicate:"), QKeySequence(Qt::CTRL | Qt::Key_D)},
    };
    return list;
}

// Objects aligned to two bytes or more have even addresses, so the lowest bit of an index's
// internal ID is free to tell a section from a node without a lookup. Node indexes carry the plain
// pointer.
static_assert(alignof(QBSection) > 1 && alignof(QBTreeNode) > 1, "a section's index marks it in its lowest bit");

} // namespace

QBSectionsController::QBSectionsController(QObject* parent)
    : QBViewController(parent)
    , model_(std::make_unique<Model>(this))
{
    makeActions();
    // Whether paste is enabled depends on the clipboard's types, so the actions are validated
    // again when its contents change, not just when the selection does.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &QBSectionsController::validateActions);
}

// Takes the view apart before model_ is destroyed with the other members, because the view can
// outlive the controller. The connections go before setModel(nullptr), so that signals caused by
// taking the model away reach no slot of a controller that is being torn down.
QBSectionsController::~QBSectionsController()
{
    if (treeView_) {
        treeView_->setOutlineDelegate(nullptr);
        for (const QMetaObject::Connection& connection : std::as_const(viewConnections_))
            disconnect(connection);
        treeView_->setModel(nullptr);
    }
    // A data source may already answer to another controller, so only those still pointing here
    // are detached.
    for (QBTreeNodesDataSource* dataSource : allDataSources())
        if (dataSource->controller() == this)
            dataSource->setController(nullptr);
}

// Sections -----------------------------------------------------------------------

QList<QBSection*> QBSectionsController::sections() const
{
    QList<QBSection*> list;
    for (const auto& section : sections_)
        list.append(section.get());
    return list;
}

// Leaves the controller with no sections. The selected data source belongs to one of them, so its
// pointer is dropped too, and the lookup caches go because they hold raw section pointers.
void QBSectionsController::createSections()
{
    for (auto& section : sections_)
        section->setController(nullptr);
    sections_.clear();
    sectionSet_.reset();
    selectedDataSource_ = nullptr;
    invalidateVisibleSections();
}

QBSection* QBSectionsController::sectionNamed(const QString& name) const
{
    for (const auto& section : sections_)
        if (section->name() == name)
            return section.get();
    return nullptr;
}

// Tells the model nothing, so outside a reset the view's rows would go out of step;
// insertSectionAnnounced wraps this call for that case. The index is clamped: with three sections,
// 9 appends and -1 inserts at the front.
QBSection* QBSectionsController::insertSection(std::unique_ptr<QBSection> section, qsizetype index)
{
    QBSection* inserted = section.get();
    index = std::clamp<qsizetype>(index, 0, qsizetype(sections_.size()));
    sections_.insert(sections_.begin() + index, std::move(section));
    sectionSet_.reset();
    inserted->setController(this);
    invalidateVisibleSections();
    return inserted;
}

QBSection* QBSectionsController::insertSectionNamed(const QString& name, qsizetype index)
{
    // An empty name is kept as the title and not looked up as a localisation key.
    return insertSection(std::make_unique<QBSection>(name, name.isEmpty() ? name : QBLocalizedString(name)), index);
}

QBSection* QBSectionsController::addSection(std::unique_ptr<QBSection> section)
{
    return insertSection(std::move(section), qsizetype(sections_.size()));
}

QBSection* QBSectionsController::addSectionNamed(const QString& name)
{
    return insertSectionNamed(name, qsizetype(sections_.size()));
}

// Unannounced, like insertSection. The caller receives the section and may destroy it, so
// selectedDataSource_ must not go on pointing at one of its data sources. The pointer is cleared
// directly, which leaves that data source's selected nodes as they are.
std::unique_ptr<QBSection> QBSectionsController::removeSectionNamed(const QString& name)
{
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if ((*it)->name() != name)
            continue;
        std::unique_ptr<QBSection> section = std::move(*it);
        sections_.erase(it);
        sectionSet_.reset();
        section->setController(nullptr);
        if (selectedDataSource_ && selectedDataSource_->section() == section.get())
            selectedDataSource_ = nullptr;
        invalidateVisibleSections();
        return section;
    }
    return nullptr;
}

// Inserts a single row without a reset, so the view keeps the state of the other rows. The section
// is taken by reference so that on false the caller still owns it. That happens during a reset,
// for a null or hidden section, and when "before" is hidden or not in the list, as there is then
// no visible row to insert at.
bool QBSectionsController::insertSectionAnnounced(std::unique_ptr<QBSection>& section, QBSection* before)
{
    finishLayoutChange();
    if (resetting_ || !section || section->isHidden())
        return false;
    const auto at = before ? std::find_if(sections_.begin(), sections_.end(), [&](const auto& s) { return s.get() == before; })
                           : sections_.end();
    const qsizetype row = before ? visibleRowOfSection(before) : qsizetype(visibleSections().size());
    if ((before && at == sections_.end()) || row < 0)
        return false;
    // The row counts visible sections, the index counts all of them. With sections A, B (hidden)
    // and C, inserting before C uses row 1 but index 2.
    const qsizetype index = at - sections_.begin();
    model_->beginInsertRows(QModelIndex(), int(row), int(row));
    QBSection* inserted = insertSection(std::move(section), index);
    model_->endInsertRows();
    // A reset would span and expand the section's row in didReloadData; a row inserted on its own
    // has to get both here.
    if (treeView_) {
        treeView_->setFirstColumnSpanned(int(row), QModelIndex(), true);
        if (isSectionExpandedAfterReload(inserted, true))
            treeView_->expand(indexForItem(inserted));
    }
    return true;
}

// A hidden section has no row and is removed without notifying the model. Otherwise the row has to
// be worked out and announced while the section is still in the list. The end call comes after the
// caches are dropped, since the view may ask for the new rows at once. During a reset, or for a
// section not in the list, the result is null and nothing changes.
std::unique_ptr<QBSection> QBSectionsController::removeSectionAnnounced(QBSection* section)
{
    finishLayoutChange();
    const auto at = std::find_if(sections_.begin(), sections_.end(), [&](const auto& s) { return s.get() == section; });
    if (resetting_ || at == sections_.end())
        return nullptr;
    const qsizetype row = visibleRowOfSection(section);
    if (row >= 0)
        model_->beginRemoveRows(QModelIndex(), int(row), int(row));
    std::unique_ptr<QBSection> removed = std::move(*at);
    sections_.erase(at);
    sectionSet_.reset();
    removed->setController(nullptr);
    if (selectedDataSource_ && selectedDataSource_->section() == removed.get())
        selectedDataSource_ = nullptr;
    invalidateVisibleSections();
    if (row >= 0)
        model_->endRemoveRows();
    return removed;
}

// Built on first use and kept until the sections or their hidden state change, because Qt asks for
// top-level rows very often. The reference is to the cache itself, so don't hold it over such a
// change.
const QList<QBSection*>& QBSectionsController::visibleSections() const
{
    if (!visibleSections_) {
        visibleSections_.emplace();
        for (const auto& section : sections_)
            if (!section->isHidden())
                visibleSections_->append(section.get());
    }
    return *visibleSections_;
}

// Gives -1 for a null, hidden or removed section, which callers take to mean that it has no row.
// The pointer serves as a hash key and isn't dereferenced.
qsizetype QBSectionsController::visibleRowOfSection(const QBSection* section) const
{
    if (!visibleSectionRows_) {
        visibleSectionRows_.emplace();
        const QList<QBSection*>& visible = visibleSections();
        visibleSectionRows_->reserve(visible.size());
        for (qsizetype row = 0; row < visible.size(); ++row)
            visibleSectionRows_->insert(visible.at(row), row);
    }
    return visibleSectionRows_->value(section, -1);
}

QBTreeNodesDataSource* QBSectionsController::dataSourceNamed(const QString& name) const
{
    for (const auto& section : sections_)
        if (QBTreeNodesDataSource* dataSource = section->dataSourceNamed(name))
            return dataSource;
    return nullptr;
}

// A full ID names a data source and a node within it, and has to contain a dot. Without one the
// result is null whatever the split returned, as it is when no section has a data source of that
// name.
QBTreeNode* QBSectionsController::nodeWithID(const QString& fullID) const
{
    const auto [dataSourceName, ID] = QBTreeNode::splitFullID(fullID);
    if (!fullID.contains(u'.'))
        return nullptr;
    QBTreeNodesDataSource* dataSource = dataSourceNamed(dataSourceName);
    return dataSource ? dataSource->nodeWithID(ID) : nullptr;
}

QList<QBTreeNodesDataSource*> QBSectionsController::allDataSources() const
{
    QList<QBTreeNodesDataSource*> all;
    for (const auto& section : sections_)
        all += section->dataSources();
    return all;
}

void QBSectionsController::loadView()
{
    // The view is set first because loadSections expands and spans rows in it.
    setTreeView(new QBOutlineView);
    loadSections();
}

// Replacing the view cuts the old one off first: its connections are kept in viewConnections_ so
// that exactly these can be undone, and it loses this controller as its delegate. Null leaves the
// controller without a view, which the methods that use treeView_ allow for by testing it.
void QBSectionsController::setTreeView(QBOutlineView* view)
{
    if (treeView_ == view)
        return;
    if (treeView_) {
        for (const QMetaObject::Connection& connection : std::as_const(viewConnections_))
            disconnect(connection);
        treeView_->setOutlineDelegate(nullptr);
    }
    viewConnections_.clear();
    treeView_ = view;
    setView(view);
    if (!view)
        return;
    view->setModel(model_.get());
    view->setOutlineDelegate(this);
    // Section titles and the rows under them are of different heights.
    view->setUniformRowHeights(false);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    viewConnections_ << connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                &QBSectionsController::selectionDidChange);
    viewConnections_ << connect(view, &QTreeView::expanded, this,
                                [this](const QModelIndex& index) { itemExpansionChanged(index, true); });
    viewConnections_ << connect(view, &QTreeView::collapsed, this,
                                [this](const QModelIndex& index) { itemExpansionChanged(index, false); });
    viewConnections_ << connect(view, &QTreeView::doubleClicked, this, &QBSectionsController::handleDoubleClick);
    viewConnections_ << connect(view, &QBOutlineView::sortDescriptorsDidChange, this,
                                &QBSectionsController::outlineSortDescriptorsDidChange);
    // Only a column with a sort prototype reacts to a click. The new order is the current one with
    // that column's key moved to the front.
    viewConnections_ << connect(view, &QBOutlineView::columnHeaderClicked, this, [this](int column) {
        if (column < 0 || column >= tableColumns_.size() || !tableColumns_.at(column)->sortDescriptorPrototype())
            return;
        setSortDescriptors(
            sortDescriptorsForClick(sortDescriptors(), *tableColumns_.at(column)->sortDescriptorPrototype()));
    });
    viewConnections_ << connect(view, &QBOutlineView::contextMenuWillOpen, this, &QBSectionsController::validateActions);
    // Expanding or collapsing everything in the view is written back to the nodes, since
    // didReloadData later rebuilds the view's expansion from their flags.
    viewConnections_ << connect(view, &QBOutlineView::allItemsExpansionDidChange, this, [this](bool expanded) {
        for (QBTreeNodesDataSource* dataSource : allDataSources())
            for (QBTreeNode* node : dataSource->registeredNodes())
                if (!node->isLeaf() && node->isExpanded() != expanded)
                    node->setExpanded(expanded);
    });
    // The actions' shortcuts work while the widget they are added to, or a child of it, has the
    // focus, so the view has to carry them.
    for (QAction* action : std::as_const(actions_))
        view->addAction(action);
}

// Rebuilds the sections inside one model reset. While resetting_ is set, notifications that data
// sources send as they get their manager and sort order are ignored, because the reset already
// covers them.
void QBSectionsController::loadSections()
{
    model_->beginResetModel();
    resetting_ = true;
    createSections();
    for (QBTreeNodesDataSource* dataSource : allDataSources()) {
        dataSource->setDatabaseManager(databaseManager());
        dataSource->restoreSortDescriptors();
    }
    // Needs the new sections: the dragged types are gathered from the data sources present at this
    // moment.
    registerDraggedTypes();
    resetting_ = false;
    model_->endResetModel();
    if (!treeView_)
        return;
    // Expanded before the rows are spanned, which lays the view out (see didReloadData).
    if (!treeView_->hasSavedExpandedItems())
        treeView_->expandEverything();
    treeView_->restoreExpandedItems();
    // Under a root section every row is a node.
    for (int row = 0, rows = rootSection() ? 0 : model_->rowCount(); row < rows; ++row)
        if (sectionForIndex(model_->index(row, 0)))
            treeView_->setFirstColumnSpanned(row, QModelIndex(), true);
    validateActions();
}

void QBSectionsController::setTableColumns(const QBTableColumnList& columns)
{
    // The column count and the cells' values come from tableColumns_, so it is swapped inside a
    // model reset. Swapped outside one, the view could hold indexes of columns that are gone.
    model_->beginResetModel();
    tableColumns_ = columns;
    model_->endResetModel();
}

void QBSectionsController::setDatabaseManager(QBDatabaseManager* manager)
{
    if (manager == databaseManager())
        return;
    QBViewController::setDatabaseManager(manager);
    for (QBTreeNodesDataSource* dataSource : allDataSources())
        dataSource->setDatabaseManager(manager);
    // Expanded items are restored after all data sources have the new manager, and not at all when
    // the manager is taken away.
    if (manager && treeView_)
        treeView_->restoreExpandedItems();
}

// Items ----------------------------------------------------------------------------

bool QBSectionsController::isSection(const void* item) const
{
    if (!item)
        return false;
    // Asked for every row the view lays out: a few sections are compared faster than hashed.
    if (sections_.size() <= 8)
        return std::any_of(sections_.cbegin(), sections_.cend(), [item](const auto& section) { return section.get() == item; });
    // The set holds raw pointers, so each change of sections_ has to reset it. A stale set could
    // take a node that was allocated at a freed section's address for a section.
    if (!sectionSet_) {
        sectionSet_.emplace();
        sectionSet_->reserve(qsizetype(sections_.size()));
        for (const auto& section : sections_)
            sectionSet_->insert(section.get());
    }
    return sectionSet_->contains(item);
}

// Together with shownIndexOfTopLevelNode this settles where a top-level node appears. indexForNode
// and Model::parent both use it, so the two methods must agree, or an index's parent would differ
// from the section its row was counted in.
QBTreeNodesDataSource* QBSectionsController::shownDataSource(const QBTreeNode* topLevelNode) const
{
    return topLevelNode->parentDataSource();
}

qsizetype QBSectionsController::shownIndexOfTopLevelNode(const QBTreeNode* node) const
{
    return node->indexInParent();
}

// True when the node can be reached from the top of the outline: its data source is visible and
// belongs to this controller, its ancestors share that data source, and the section it is shown in
// is the root section or a visible one. Collapsed parents make no difference. Null gives false.
bool QBSectionsController::isAttached(const QBTreeNode* node) const
{
    const QBTreeNodesDataSource* dataSource = node ? node->parentDataSource() : nullptr;
    if (!dataSource || dataSource->isHidden() || dataSource->controller() != this)
        return false;
    const QBTreeNode* top = node;
    for (const QBTreeNode* step = node; step; step = step->parentNode()) {
        if (step->parentDataSource() != dataSource)
            return false;
        top = step;
    }
    const QBTreeNodesDataSource* shown = shownDataSource(top);
    if (!shown || shown->isHidden())
        return false;
    QBSection* section = shown->section();
    return section == rootSection() || visibleRowOfSection(section) >= 0;
}

// Decides whether a change under this parent concerns the model at all. Null stands for the top
// level, which is always there. A hidden section or detached node has an invalid index, which Qt
// would read as the top level, so its rows would be announced in the wrong place.
bool QBSectionsController::isShown(const void* parent) const
{
    if (!parent)
        return true;
    if (isSection(parent))
        return parent == rootSection() || visibleRowOfSection(static_cast<const QBSection*>(parent)) >= 0;
    const auto* node = static_cast<const QBTreeNode*>(parent);
    return !node->isLeaf() && isAttached(node);
}

// The untyped pointer must have been made from a QBSection* or a QBTreeNode* itself: isSection
// matches the exact address, and whatever isn't a section is cast to a node.
QModelIndex QBSectionsController::indexForItem(const void* item, int column) const
{
    if (!item)
        return {};
    if (isSection(item))
        return indexForSection(static_cast<const QBSection*>(item), column);
    return indexForNode(static_cast<const QBTreeNode*>(item), column);
}

QModelIndex QBSectionsController::indexForSection(const QBSection* section, int column) const
{
    // The root section's nodes are the outline's top-level rows, so the section itself is
    // represented by the invalid index.
    if (section == rootSection())
        return {};
    const qsizetype row = visibleRowOfSection(section);
    return row < 0 ? QModelIndex() : model_->createIndex(int(row), column, internalIDOfSection(section));
}

QModelIndex QBSectionsController::indexForNode(const QBTreeNode* node, int column) const
{
    if (!isAttached(node))
        return {};
    qsizetype row = node->parentNode() ? node->indexInParent() : shownIndexOfTopLevelNode(node);
    if (row < 0)
        return {};
    // A section's rows run on through its data sources. With visible data sources of 3 and 2
    // nodes, node 1 of the second has row 3 + 1 = 4.
    if (!node->parentNode()) {
        QBTreeNodesDataSource* shown = shownDataSource(node);
        row += shown->section()->offsetOfDataSource(shown);
    }
    return model_->createIndex(int(row), column, const_cast<QBTreeNode*>(node));
}

// Protocol of the data sources -------------------------------------------------------------

void* QBSectionsController::parentForDataSource(QBTreeNodesDataSource* dataSource)
{
    // The notification methods read null as the top level. It is the answer under a root section,
    // and also for a data source that has no section.
    QBSection* section = dataSource ? dataSource->section() : nullptr;
    return section == rootSection() ? nullptr : section;
}

// Turns a data source's own indexes into rows of its section, which is how the insert, remove and
// reload calls count. The result is empty for a hidden data source or one without a section, as
// neither has rows in the outline.
QList<qint64> QBSectionsController::convertIndexes(const QList<qint64>& indexes, QBTreeNodesDataSource* dataSource)
{
    if (!dataSource || dataSource->isHidden() || !dataSource->section())
        return {};
    const qsizetype offset = dataSource->section()->offsetOfDataSource(dataSource);
    QList<qint64> converted;
    converted.reserve(indexes.size());
    for (const qint64 index : indexes)
        converted.append(index + offset);
    return converted;
}

void QBSectionsController::endUpdates()
{
    // Closes a layout change opened by willMoveItem, unless a later change has already done so.
    finishLayoutChange();
}

// first and last are rows under parent as the model counts them. Whether the change was announced
// is kept in changePending_ and not worked out again in didInsertItems, since the parent may gain
// or lose its place in between and Qt needs each begin matched by one end.
void QBSectionsController::willInsertItems(void* parent, qint64 first, qint64 last)
{
    finishLayoutChange();
    changePending_ = !resetting_ && isShown(parent);
    if (changePending_)
        model_->beginInsertRows(indexForItem(parent), int(first), int(last));
}

void QBSectionsController::didInsertItems(void*, qint64, qint64)
{
    if (std::exchange(changePending_, false))
        model_->endInsertRows();
}

void QBSectionsController::willRemoveItems(void* parent, qint64 first, qint64 last)
{
    // An open move is closed before any row goes: finishLayoutChange maps persistent indexes
    // through their node pointers, and those nodes must still be alive.
    finishLayoutChange();
    changePending_ = !resetting_ && isShown(parent);
    if (changePending_)
        model_->beginRemoveRows(indexForItem(parent), int(first), int(last));
}

void QBSectionsController::didRemoveItems(void*, qint64, qint64)
{
    if (std::exchange(changePending_, false))
        model_->endRemoveRows();
}

// A move is handled as a layout change, which needs no exact source and destination rows. Several
// moves can share one, as layoutChanging_ makes later calls return until finishLayoutChange runs.
// One shown parent is enough to open it.
void QBSectionsController::willMoveItem(void* oldParent, qint64, void* newParent, qint64)
{
    if (resetting_ || layoutChanging_ || (!isShown(oldParent) && !isShown(newParent)))
        return;
    layoutChanging_ = true;
    emit model_->layoutAboutToBeChanged();
}

// Qt holds the selection and the expanded items as persistent indexes. After a move their internal
// IDs still name the section or node, so each index is looked up by that and given its present
// row. An item that is no longer shown gets an invalid index, which drops it.
void QBSectionsController::finishLayoutChange()
{
    if (!std::exchange(layoutChanging_, false))
        return;
    const QModelIndexList before = model_->persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const QBSection* section = sectionForIndex(index);
        const QBTreeNode* node = section ? nullptr : nodeForIndex(index);
        after.append(section ? indexForSection(section, index.column())
                     : node  ? indexForNode(node, index.column())
                             : QModelIndex());
    }
    model_->changePersistentIndexList(before, after);
    emit model_->layoutChanged();
}

// First half of a full reload; didReloadData has to follow. The open sections are noted by name,
// and the scroll position and the edited item are read here because the reset wipes them from the
// view. A second call before didReloadData changes nothing.
void QBSectionsController::willReloadData()
{
    finishLayoutChange();
    if (resetting_)
        return;
    expandedBeforeReset_.clear();
    if (treeView_) {
        // A reset closes the editor: the edited row and control come back afterwards.
        treeView_->saveEditedItem();
        scrollY_ = treeView_->verticalScrollBar()->value();
        // The row at the top is found again by what it shows: a row number would land
        // elsewhere once rows came or went above it.
        topItem_ = persistentObjectForItem(treeView_, treeView_->indexAt(QPoint(0, 0)).siblingAtColumn(0));
        for (QBSection* section : visibleSections())
            if (treeView_->isExpanded(indexForItem(section)))
                expandedBeforeReset_.insert(section->name());
    }
    resetting_ = true;
    model_->beginResetModel();
}

// Ends the reset and puts the view's state back. Without a willReloadData before it, it does
// nothing. The edited row comes last, once the rows are expanded and scrolled to their place.
void QBSectionsController::didReloadData(bool keepVisibleRect)
{
    if (!std::exchange(resetting_, false))
        return;
    invalidateVisibleSections();
    model_->endResetModel();
    if (!treeView_)
        return;
    // The reset forgot the view's expansion: sections and nodes remember theirs. Expanding
    // comes first, while the view's full layout is still pending, so each expansion is only
    // noted: spanning a row lays the view out, after which each expansion would shift every
    // row below it (a grouped list of many rows paid its groups times its rows).
    treeView_->beginExpansionChanges();
    QList<int> sectionRows;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex index = model_->index(row, 0);
        if (QBSection* section = sectionForIndex(index)) {
            sectionRows.append(row);
            if (isSectionExpandedAfterReload(section, expandedBeforeReset_.contains(section->name())))
                treeView_->expand(index);
        }
    }
    for (QBTreeNodesDataSource* dataSource : allDataSources())
        if (!dataSource->isHidden())
            for (QBTreeNode* node : dataSource->rows())
                if (node->isExpanded() && !node->isLeaf())
                    treeView_->expand(indexForItem(node));
    // All rows are spanned in a second pass, after the last expansion, for the reason given above.
    for (const int row : std::as_const(sectionRows))
        treeView_->setFirstColumnSpanned(row, QModelIndex(), true);
    treeView_->endExpansionChanges();
    if (keepVisibleRect)
        scrollToTopItem();
    treeView_->restoreEditedItem();
}

void QBSectionsController::scrollToTopItem()
{
    // Scrolling to a row expands what holds it: a row whose group closed meanwhile keeps the
    // number instead.
    const QModelIndex top = itemForPersistentObject(treeView_, std::exchange(topItem_, QVariant()));
    bool shown = top.isValid();
    // The top item was looked up again by its name or full ID. If it is gone its index is invalid,
    // and the saved scroll value is used then too.
    for (QModelIndex parent = top.parent(); shown && parent.isValid(); parent = parent.parent())
        shown = treeView_->isExpanded(parent);
    if (shown)
        treeView_->scrollTo(top, QAbstractItemView::PositionAtTop);
    else
        treeView_->verticalScrollBar()->setValue(scrollY_);
}

void QBSectionsController::reloadItem(QBTreeNode* node)
{
    if (resetting_)
        return;
    // A node that isn't shown has an invalid index and is passed over. Otherwise the whole row is
    // reported, from column 0 to the last.
    const QModelIndex first = indexForItem(node, 0);
    if (first.isValid())
        emit model_->dataChanged(first, indexForItem(node, model_->columnCount() - 1));
}

// Announces one row as moved, so the view keeps its state for it. apply makes the actual change
// and has to run between begin and end, which is when Qt expects the data to change. On false
// apply has not run, and the caller still has the move to make.
bool QBSectionsController::moveItem(void* oldParent, qint64 oldIndex, void* newParent, qint64 newIndex,
                                   const std::function<void()>& apply)
{
    finishLayoutChange();
    if (resetting_ || !isShown(oldParent) || !isShown(newParent))
        return false;
    // Qt counts the destination before the row leaves its place.
    const qint64 destination = oldParent == newParent && newIndex > oldIndex ? newIndex + 1 : newIndex;
    // Within one parent, moving row 1 to index 3 gives destination 4, and moving row 3 to index 1
    // gives 1. Qt refuses a move onto the row's own place, so equal old and new indexes also end
    // in false.
    if (!model_->beginMoveRows(indexForItem(oldParent), int(oldIndex), int(oldIndex), indexForItem(newParent),
                               int(destination)))
        return false;
    apply();
    model_->endMoveRows();
    return true;
}

// Limits the reported range to the rows on screen, so that a change across a long list doesn't
// make the view look at each row. If rows 0 to 999 changed and 40 to 60 are on screen, just 40 to
// 60 are reported. When shownChildRows gives no answer, the full range is.
void QBSectionsController::reloadItems(void* parent, qint64 first, qint64 last)
{
    if (resetting_ || first > last || !isShown(parent))
        return;
    const QModelIndex under = indexForItem(parent);
    if (const std::optional<std::pair<qint64, qint64>> shown = shownChildRows(under)) {
        first = std::max(first, shown->first);
        last = std::min(last, shown->second);
        if (first > last)
            return;
    }
    emit model_->dataChanged(model_->index(int(first), 0, under),
                             model_->index(int(last), model_->columnCount() - 1, under));
}

std::optional<std::pair<qint64, qint64>> QBSectionsController::shownChildRows(const QModelIndex& parent) const
{
    // Only for the two levels this outline has: the top level, or the rows of a top-level item.
    // Finding the rows on screen would lay out every row ahead of the view's own layout,
    // which reads every value anyway.
    if (!treeView_ || treeView_->layoutMayBePending() || (parent.isValid() && parent.parent().isValid()))
        return std::nullopt;
    // No value means that the rows on screen aren't known, so the caller reports its whole range.
    // A pair whose first is above its last means that none of the parent's rows are on screen.
    QWidget* viewport = treeView_->viewport();
    const QModelIndex top = treeView_->indexAt(QPoint(0, 0));
    const QModelIndex bottom = treeView_->indexAt(QPoint(0, std::max(0, viewport->height() - 1)));
    const auto deep = [](const QModelIndex& index) { return index.parent().isValid() && index.parent().parent().isValid(); };
    if (!top.isValid() || deep(top) || deep(bottom))
        return std::nullopt;
    // Stands for an open end: the caller takes the smaller of this and its own last row.
    constexpr qint64 end = std::numeric_limits<qint64>::max();
    // A shown index as {its top-level row, its row under that item (-1: the item itself)}.
    const auto place = [](const QModelIndex& index) -> std::pair<qint64, qint64> {
        if (!index.parent().isValid())
            return {index.row(), -1};
        return {index.parent().row(), index.row()};
    };
    const auto [topItem, topRow] = place(top);
    // An invalid bottom index means the rows stop above the lower edge of the viewport, so
    // everything from the top row down counts as shown.
    const auto [bottomItem, bottomRow] = bottom.isValid() ? place(bottom) : std::pair<qint64, qint64>{end, end};
    if (!parent.isValid())
        return std::pair<qint64, qint64>{topItem, bottomItem};
    // Say the top is row 4 under item 2 and the bottom is row 1 under item 5. Item 2 then shows
    // its rows from 4 on, item 3 all of its rows, item 5 rows 0 to 1, and item 1 none, given as
    // {0, -1}. If the bottom is item 5 itself, its last row is -1 and none of its rows are
    // reported.
    const qint64 item = parent.row();
    if (item < topItem || item > bottomItem)
        return std::pair<qint64, qint64>{0, -1};
    return std::pair<qint64, qint64>{item == topItem ? std::max<qint64>(topRow, 0) : 0,
                                     item == bottomItem ? bottomRow : end};
}

void QBSectionsController::restoreExpandedItems()
{
    if (treeView_)
        treeView_->restoreExpandedItems();
}

qint64 QBSectionsController::rowForItem(QBTreeNode* node)
{
    return treeView_ ? treeView_->rowForIndex(indexForItem(node)) : -1;
}

QList<qint64> QBSectionsController::selectedRows()
{
    return treeView_ ? treeView_->selectedRowIndexes() : QList<qint64>();
}

// Makes the given nodes the view's selection, passing over null and repeated ones and those
// without a shown row. True means that there was a view to ask, not that something was selected: a
// list with nothing usable clears the selection.
bool QBSectionsController::selectNodes(const QList<QBTreeNode*>& nodes)
{
    QItemSelectionModel* selection = treeView_ ? treeView_->selectionModel() : nullptr;
    if (!selection)
        return false;
    // A row under a collapsed one has no row number, so it is not selected.
    const auto shown = [&](const QModelIndex& index) {
        for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
            if (!treeView_->isExpanded(above))
                return false;
        return !treeView_->isRowHidden(index.row(), index.parent());
    };
    QSet<QBTreeNode*> wanted;
    QItemSelection rows;
    for (QBTreeNode* node : nodes) {
        if (!node || wanted.contains(node))
            continue;
        const QModelIndex index = indexForItem(node);
        if (!index.isValid() || !shown(index))
            continue;
        wanted.insert(node);
        rows.select(index, index);
    }
    QSet<QBTreeNode*> current;
    bool onlyNodes = true;
    for (const QModelIndex& index : selection->selectedRows()) {
        QBTreeNode* node = nodeForIndex(index);
        onlyNodes = onlyNodes && node;
        current.insert(node);
    }
    // An equal selection is left alone. A selected section row counts as a difference, because it
    // can't be among the wanted nodes.
    if (!onlyNodes || current != wanted)
        selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void QBSectionsController::selectRows(const QList<qint64>& rows)
{
    if (treeView_)
        treeView_->selectRowIndexes(rows);
}

void QBSectionsController::scrollRowToVisible(qint64 row)
{
    if (treeView_)
        treeView_->scrollTo(treeView_->indexForRow(int(row)));
}

void QBSectionsController::expandItem(QBTreeNode* node)
{
    if (!node)
        return;
    // The flag is set before the view expands, so itemExpansionChanged, which the view's signal
    // calls, finds it equal and doesn't set it a second time. Without a view the node still
    // remembers it.
    node->setExpanded(true);
    if (treeView_)
        treeView_->expand(indexForItem(node));
}

void QBSectionsController::expandDataSource(QBTreeNodesDataSource* dataSource)
{
    // Under a root section there is no row to open: the parent is null and its index invalid.
    if (treeView_ && dataSource)
        if (const QModelIndex index = indexForItem(parentForDataSource(dataSource)); index.isValid())
            treeView_->expand(index);
}

QString QBSectionsController::autosaveName()
{
    return treeView_ ? treeView_->autosaveName() : QString();
}

bool QBSectionsController::hasColumnWithIdentifier(const QString& identifier)
{
    return std::any_of(tableColumns_.cbegin(), tableColumns_.cend(),
                       [&](const std::shared_ptr<QBTableColumn>& column) { return column->identifier() == identifier; });
}

namespace {

// One resolver is shared by all controllers. The function-local static builds it on first use.
QBSectionsController::ActivitiesResolver& activitiesResolver()
{
    static QBSectionsController::ActivitiesResolver resolver;
    return resolver;
}

} // namespace

void QBSectionsController::setActivitiesResolver(ActivitiesResolver resolver)
{
    activitiesResolver() = std::move(resolver);
}

// Asks before a removal and hands completion the answer together with the state of the suppression
// box, on a no as well as on a yes. If the resolver gives a queue for the window, the alert goes
// through that queue; with no resolver, window or queue it is shown directly.
void QBSectionsController::confirmRemoval(const QString& message, const QString& cancelTitle, const QString& okTitle,
                                          const QString& suppressionTitle,
                                          std::function<void(bool confirmed, bool suppress)> completion)
{
    QWidget* window = treeView_ ? treeView_->window() : nullptr;
    auto* alert = new QBAlert(message, QString(), cancelTitle, {okTitle}, window);
    alert->setObjectName(QStringLiteral("QBRemoveConfirmation"));
    auto* suppression = new QCheckBox(suppressionTitle);
    alert->setAccessoryView(suppression);
    QBAlert::Block block = [suppression, completion = std::move(completion)](QBAlert* shown, qint64 index) {
        // Index 0 is the OK button; the cancel button and a dismissal are no.
        completion(index == 0, suppression->isChecked());
        // The box is read before the alert is marked for deletion, and deleteLater leaves the
        // alert whole until control is back in the event loop.
        shown->deleteLater();
    };
    const ActivitiesResolver& resolver = activitiesResolver();
    if (QBActivityQueue* activities = resolver && window ? resolver(window) : nullptr)
        alert->showInWindow(window, *activities, std::move(block));
    else
        alert->showInWindow(window, std::move(block));
}

// Sections hiding ------------------------------------------------------------------------------

void QBSectionsController::sectionWillHide(QBSection* section)
{
    const qsizetype row = visibleRowOfSection(section);
    if (row < 0)
        return;
    model_->beginRemoveRows(QModelIndex(), int(row), int(row));
    // The section still counts as visible here, since setHidden changes its flag after this call.
    // The list is therefore rebuilt and the section taken out by hand, so that the model has one
    // row fewer when endRemoveRows lets the view ask. The row map is reset to be built from the
    // shortened list, and setHidden drops both caches again afterwards.
    invalidateVisibleSections();
    visibleSections_ = visibleSections();
    visibleSections_->removeAll(section);
    visibleSectionRows_.reset();
    model_->endRemoveRows();
}

void QBSectionsController::sectionDidShow(QBSection*)
{
    // A full reload restores expansion and spanned rows for the new section as for the others.
    // Passing false skips the return to the former top row.
    willReloadData();
    didReloadData(false);
    restoreExpandedItems();
}

// Selection ------------------------------------------------------------------------------------

QList<qint64> QBSectionsController::selectionIndexesForProposedSelection(const QList<qint64>& proposed,
                                                                         const QList<qint64>& selected,
                                                                         const RowDataSource& dataSourceOfRow)
{
    // Keeps a selection within one data source. Rows that give no data source, such as section
    // rows, are dropped; then one anchor row picks the data source, and the other rows have to
    // match it.
    QList<qint64> accepted;
    for (const qint64 row : proposed)
        if (dataSourceOfRow(row))
            accepted.append(row);
    if (accepted.isEmpty())
        return accepted;
    const QSet<qint64> selectedSet(selected.begin(), selected.end());
    QList<qint64> kept;
    for (const qint64 row : std::as_const(accepted))
        if (selectedSet.contains(row))
            kept.append(row);
    const bool extendsUpwards = !selected.isEmpty()
        && accepted.first() < *std::min_element(selected.begin(), selected.end());
    // A row that was already selected is the preferred anchor. Failing that, it is the row at the
    // far end of the proposal: with 5 selected, proposing 2 and 3 takes 2, while proposing 7 and 8
    // takes 8. This reads the first and last entries as the ends, so the proposed rows have to be
    // in ascending order.
    const qint64 anchor = !kept.isEmpty() ? kept.first() : extendsUpwards ? accepted.first() : accepted.last();
    QBTreeNodesDataSource* owner = dataSourceOfRow(anchor);
    // Take rows 3 and 4 of one data source, row 7 of another, and row 3 selected before. Proposing
    // 3, 4 and 7 gives 3 and 4. If the first data source allows one node at a time, the result is
    // 3, so the old selection stays.
    if (owner->canSelectMultipleNodes()) {
        QList<qint64> rows;
        for (const qint64 row : std::as_const(accepted))
            if (dataSourceOfRow(row) == owner)
                rows.append(row);
        return rows;
    }
    return kept.isEmpty() ? QList<qint64>{anchor} : kept;
}

std::optional<QList<qint64>> QBSectionsController::selectionIndexesForProposedSelection(QBOutlineView* view,
                                                                                        const QList<qint64>& proposed)
{
    // Applies the rule above to the view's rows. A node whose data source can't be selected counts
    // as having none, so its row is dropped.
    return selectionIndexesForProposedSelection(proposed, view->acceptedSelectedRowIndexes(), [this, view](qint64 row) {
        QBTreeNode* node = nodeForIndex(view->indexForRow(int(row)));
        QBTreeNodesDataSource* dataSource = node ? node->parentDataSource() : nullptr;
        return dataSource && dataSource->canSelect() ? dataSource : nullptr;
    });
}

QList<QBTreeNode*> QBSectionsController::selectedItems() const
{
    QList<QBTreeNode*> nodes;
    if (!treeView_)
        return nodes;
    for (const QModelIndex& index : treeView_->selectedItems())
        if (QBTreeNode* node = nodeForIndex(index))
            nodes.append(node);
    return nodes;
}

// Passes the view's selection on to the data source that owns it. Nodes from more than one data
// source leave none selected. The comparison before setSelectedNodes keeps a selection that the
// data source already has from being sent to it again.
void QBSectionsController::selectionDidChange()
{
    if (resetting_)
        return;
    const QList<QBTreeNode*> nodes = selectedItems();
    QBTreeNodesDataSource* common = nodes.isEmpty() ? nullptr : nodes.first()->parentDataSource();
    for (QBTreeNode* node : nodes)
        if (node->parentDataSource() != common)
            common = nullptr;
    setSelectedDataSource(common);
    if (common && common->selectedNodes() != nodes)
        common->setSelectedNodes(nodes);
    validateActions();
}

// The data source being left has its selected nodes cleared, so that two of them don't both hold a
// selection while the commands act on one.
void QBSectionsController::setSelectedDataSource(QBTreeNodesDataSource* dataSource)
{
    if (selectedDataSource_ == dataSource)
        return;
    if (selectedDataSource_)
        selectedDataSource_->setSelectedNodes({});
    selectedDataSource_ = dataSource;
}

// A section row gives no node and is passed over; willReloadData asks the view about those
// instead.
void QBSectionsController::itemExpansionChanged(const QModelIndex& index, bool expanded)
{
    QBTreeNode* node = nodeForIndex(index);
    if (node && node->isExpanded() != expanded)
        node->setExpanded(expanded);
}

void QBSectionsController::handleDoubleClick(const QModelIndex& index)
{
    QBTreeNode* node = nodeForIndex(index);
    QBTreeNodesDataSource* dataSource = node ? node->parentDataSource() : nullptr;
    if (dataSource && dataSource->doubleClickHandler())
        dataSource->doubleClickHandler()(dataSource, node, node->representedObject());
}

// Commands ---------------------------------------------------------------------------------------

void QBSectionsController::makeActions()
{
    const QHash<QString, std::function<void()>> runs = {
        {QStringLiteral("delete:"), [this] { delete_(); }},
        {QStringLiteral("copy:"), [this] { copy(); }},
        {QStringLiteral("cut:"), [this] { cut(); }},
        {QStringLiteral("paste:"), [this] { paste(); }},
        {QStringLiteral("duplicate:"), [this] { duplicate(); }},
    };
    for (const auto& [command, shortcut] : commands()) {
        auto* action = new QAction(command, this);
        action->setObjectName(command);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, runs.value(command));
        // Kept under the command's name, which validateActions hands to validateMenuItem.
        actions_.insert(command, action);
    }
}

void QBSectionsController::validateActions()
{
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it)
        it.value()->setEnabled(validateMenuItem(it.key()));
}

QStringList QBSectionsController::pasteboardTypes() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->formats() : QStringList();
}

// The order of the data sources decides, not that of the clipboard's types: the first one that
// takes any of the types wins.
QBTreeNodesDataSource* QBSectionsController::pasteTarget(const QBSection* section, const QStringList& types) const
{
    for (QBTreeNodesDataSource* dataSource : section->dataSources())
        for (const QString& type : dataSource->pastePasteboardTypes())
            if (types.contains(type))
                return dataSource;
    return nullptr;
}

bool QBSectionsController::validateMenuItem(const QString& command) const
{
    QBTreeNodesDataSource* selected = selectedDataSource_;
    // Copying needs both selected objects and at least one type to write them as. Cut also needs
    // permission to remove, duplicate permission to add.
    const auto canCopy = [selected] {
        return selected && !selected->copyPasteboardTypes().isEmpty() && !selected->selectedObjects().isEmpty();
    };
    if (command == u"delete:")
        return selected && selected->canRemove();
    if (command == u"copy:")
        return canCopy();
    if (command == u"cut:")
        return canCopy() && selected->canRemove();
    if (command == u"duplicate:")
        return canCopy() && selected->canAdd();
    if (command == u"paste:") {
        const QStringList types = pasteboardTypes();
        // Stays empty while no section has a target, which disables paste. With several targets,
        // the last section's answer counts.
        std::optional<bool> answer;
        for (const auto& section : sections_)
            if (QBTreeNodesDataSource* target = pasteTarget(section.get(), types))
                answer = target->canAdd();
        return answer.value_or(false);
    }
    // A command not named above is enabled if an action was registered under its name.
    return actions_.contains(command);
}

void QBSectionsController::delete_()
{
    if (selectedDataSource_)
        selectedDataSource_->remove();
}

bool QBSectionsController::deleteSelection()
{
    delete_();
    return true;
}

void QBSectionsController::copy()
{
    if (selectedDataSource_)
        selectedDataSource_->copyObjectsToPasteboard(selectedDataSource_->selectedObjects());
}

void QBSectionsController::cut()
{
    if (!selectedDataSource_)
        return;
    // The objects are fetched once, and the same list is copied and then removed, so a selection
    // that changes in between can't make the two differ.
    const QList<QBRuntimeObject*> objects = selectedDataSource_->selectedObjects();
    selectedDataSource_->copyObjectsToPasteboard(objects);
    selectedDataSource_->removeObjects(objects, false);
}

void QBSectionsController::paste()
{
    // One paste reaches the first accepting data source of every section.
    const QStringList types = pasteboardTypes();
    for (const auto& section : sections_)
        if (QBTreeNodesDataSource* target = pasteTarget(section.get(), types))
            target->pasteObjectsFromPasteboard();
}

void QBSectionsController::duplicate()
{
    // Works through the clipboard, so its former contents are replaced, and the copies land
    // wherever paste puts them, which need not be the selected data source.
    copy();
    paste();
}

QBTreeNodesDataSource* QBSectionsController::supplementalTargetForAction(const QString& command) const
{
    // The break below ends the inner loop alone: within a section the first data source that
    // responds counts, and among several sections the last one with a match.
    QBTreeNodesDataSource* target = nullptr;
    for (const auto& section : sections_)
        for (QBTreeNodesDataSource* dataSource : section->dataSources())
            if (dataSource->respondsToAction(command)) {
                target = dataSource;
                break;
            }
    return target;
}

// Drags and drops ---------------------------------------------------------------------------------

void QBSectionsController::registerDraggedTypes()
{
    // Collects the data sources' drag types, each one once, for Model::mimeTypes. The list
    // describes the sections as they are now, so a data source added later isn't covered until
    // this runs again.
    draggedTypes_.clear();
    usesClassicDrag_ = false;
    for (QBTreeNodesDataSource* dataSource : allDataSources()) {
        for (const QString& type : dataSource->dragPasteboardTypes())
            if (!draggedTypes_.contains(type))
                draggedTypes_.append(type);
        if (dataSource->canExportToCSV())
            usesClassicDrag_ = true;
    }
}

// Finds the data source for a drop and asks it through the callback, stopping at the first yes. A
// node goes straight to its own data source. For a section, the visible data sources are asked in
// order, with the child index counted from the start of each. Without an item and a root section,
// nobody is asked and the answer is false.
bool QBSectionsController::routeDrop(const void* item, qint64 childIndex,
                                     const std::function<bool(QBTreeNodesDataSource*, QBTreeNode*, qint64)>& ask) const
{
    if (!item && rootSection())
        item = rootSection();
    if (!item)
        return false;
    if (!isSection(item)) {
        auto* node = static_cast<QBTreeNode*>(const_cast<void*>(item));
        return node->parentDataSource() && ask(node->parentDataSource(), node, childIndex);
    }
    const auto* section = static_cast<const QBSection*>(item);
    qint64 remaining = childIndex;
    for (QBTreeNodesDataSource* dataSource : section->dataSources()) {
        if (dataSource->isHidden())
            continue;
        // A negative index means a drop on the section itself and not between its rows, so the
        // data sources are asked without a position.
        if (childIndex < 0) {
            if (ask(dataSource, nullptr, -1))
                return true;
            continue;
        }
        if (remaining < 0)
            break;
        const qint64 count = dataSource->nodes().size();
        // With data sources of 3 and 2 nodes, child index 3 is offered to the first as its end
        // and, if refused, to the second as index 0. Index 5 skips the first and reaches the
        // second as 2. Index 2 is offered to the first alone, since the remainder then turns
        // negative.
        if (remaining <= count && ask(dataSource, nullptr, remaining))
            return true;
        remaining -= count;
    }
    return false;
}

Qt::DropAction QBSectionsController::validateDrop(const QBDraggingInfo& info, const void* item,
                                                 qint64 childIndex) const
{
    Qt::DropAction operation = Qt::IgnoreAction;
    routeDrop(item, childIndex, [&](QBTreeNodesDataSource* dataSource, QBTreeNode* node, qint64 index) {
        // Holds the latest answer: the accepted action when routing stops early, and IgnoreAction
        // when all refuse or nobody is asked.
        operation = dataSource->validateDrop(info, node, index);
        return operation != Qt::IgnoreAction;
    });
    return operation;
}

// Validates again before accepting, because one position can belong to two neighbouring data
// sources, and only one that agrees may take the drop. The flag is cleared before both calls, so
// that each starts from the same state.
bool QBSectionsController::acceptDrop(const QBDraggingInfo& info, const void* item, qint64 childIndex)
{
    return routeDrop(item, childIndex, [&](QBTreeNodesDataSource* dataSource, QBTreeNode* node, qint64 index) {
        info.retargeted = false;
        if (dataSource->validateDrop(info, node, index) == Qt::IgnoreAction)
            return false;
        info.retargeted = false;
        return dataSource->acceptDrop(info, node, index);
    });
}

// Without a view, the info carries the data and a null destination. Full IDs can be resolved only
// when the drag began in an outline view whose delegate is a sections controller, which may be
// another one than this.
QBDraggingInfo QBSectionsController::draggingInfoForData(const QMimeData* data) const
{
    QBDraggingInfo info;
    info.data = data;
    info.destinationView = treeView_.data();
    if (!treeView_)
        return info;
    info.sourceOperationMask = treeView_->currentDropActions();
    const auto* sourceView = qobject_cast<const QBOutlineView*>(treeView_->currentDropSource());
    if (!sourceView)
        return info; // another program, or a view that is no list: its IDs name nothing here
    info.sourceView = sourceView;
    if (auto* sourceController = dynamic_cast<QBSectionsController*>(sourceView->outlineDelegate())) {
        // The guarded pointer makes the lookup answer null once the source controller is gone.
        const QPointer<QBSectionsController> guarded(sourceController);
        info.resolveFullID = [guarded](const QString& fullID) -> QBTreeNode* {
            return guarded ? guarded->nodeWithID(fullID) : nullptr;
        };
    }
    return info;
}

std::unique_ptr<QMimeData> QBSectionsController::mimeDataForItems(const QList<QBTreeNode*>& nodes) const
{
    QBTreeNodesDataSource* dataSource = nodes.isEmpty() ? nullptr : nodes.first()->parentDataSource();
    for (QBTreeNode* node : nodes)
        if (node->parentDataSource() != dataSource)
            return nullptr; // a drag never spans two lists
    return dataSource ? dataSource->mimeDataForItems(nodes) : nullptr;
}

QBTableColumnList QBSectionsController::visibleTableColumns()
{
    if (!treeView_)
        return tableColumns_;
    QBTableColumnList columns;
    // Without table columns the model still reports one column, so the view can name a logical
    // column 0 that has no entry here. The range test passes over it.
    for (int logical : treeView_->visibleTableColumns())
        if (logical >= 0 && logical < tableColumns_.size())
            columns.append(tableColumns_.at(logical));
    return columns;
}

QList<QBSortDescriptor> QBSectionsController::sortDescriptors()
{
    return treeView_ ? treeView_->sortDescriptors() : QList<QBSortDescriptor>();
}

void QBSectionsController::setSortDescriptors(const QList<QBSortDescriptor>& descriptors)
{
    if (!treeView_)
        return;
    treeView_->setSortDescriptors(descriptors);
    // The header shows the primary key's column.
    QHeaderView* header = treeView_->header();
    // Stays -1, which hides the sort indicator, when the order is empty or no column sorts by its
    // first key.
    int shown = -1;
    for (int column = 0; column < tableColumns_.size() && !descriptors.isEmpty(); ++column)
        if (const auto& prototype = tableColumns_.at(column)->sortDescriptorPrototype();
            prototype && prototype->key() == descriptors.first().key())
            shown = column;
    header->setSortIndicatorShown(shown >= 0);
    if (shown >= 0)
        header->setSortIndicator(shown, descriptors.first().ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void QBSectionsController::outlineSortDescriptorsDidChange()
{
    if (!treeView_)
        return;
    const QList<QBSortDescriptor> descriptors = treeView_->sortDescriptors();
    // The view's order goes only to data sources that have an observer.
    for (QBTreeNodesDataSource* dataSource : allDataSources())
        if (dataSource->observer())
            dataSource->updateSortDescriptors(descriptors);
}

// The clicked key moves to the front, and the others follow in their old order. From name
// ascending, date descending, a click on date gives date descending, name ascending; a second
// click finds date in front and turns it to ascending. A key not yet in the list starts with its
// prototype's direction.
QList<QBSortDescriptor> QBSectionsController::sortDescriptorsForClick(const QList<QBSortDescriptor>& current,
                                                                      const QBSortDescriptor& prototype)
{
    QList<QBSortDescriptor> descriptors = current;
    bool ascending = prototype.ascending();
    for (qsizetype at = 0; at < descriptors.size(); ++at)
        if (descriptors.at(at).key() == prototype.key()) {
            ascending = at == 0 ? !descriptors.at(at).ascending() : descriptors.at(at).ascending();
            descriptors.removeAt(at);
            break;
        }
    descriptors.prepend(QBSortDescriptor(prototype.key(), ascending, prototype.comparison()));
    return descriptors;
}

double QBSectionsController::indentationPerLevel()
{
    return treeView_ ? treeView_->indentation() : 16;
}

// Persistence -----------------------------------------------------------------------------------------

QVariant QBSectionsController::persistentObjectForItem(QBOutlineView*, const QModelIndex& item)
{
    // Sections are saved by name and nodes by full ID. itemForPersistentObject tells the two apart
    // by the dot, so a section's name can't contain one if the section is to be found again.
    if (QBSection* section = sectionForIndex(item))
        return section->name();
    if (QBTreeNode* node = nodeForIndex(item))
        return node->fullID();
    return {};
}

QModelIndex QBSectionsController::itemForPersistentObject(QBOutlineView*, const QVariant& object)
{
    if (object.metaType().id() != QMetaType::QString)
        return {};
    const QString text = object.toString();
    if (text.contains(u'.'))
        return indexForItem(nodeWithID(text));
    return indexForItem(sectionNamed(text));
}

void QBSectionsController::encodeRestorableState(QVariantMap& state) const
{
    QStringList fullIDs;
    for (QBTreeNode* node : selectedItems())
        fullIDs.append(node->fullID());
    // Full IDs are saved, not row numbers, because a row number would mean another node once rows
    // have come or gone above it.
    state.insert(QStringLiteral("selectedNodes"), fullIDs);
}

void QBSectionsController::restoreState(const QVariantMap& state)
{
    const QVariant saved = state.value(QStringLiteral("selectedNodes"));
    if (!treeView_ || (saved.metaType().id() != QMetaType::QStringList && saved.metaType().id() != QMetaType::QVariantList))
        return;
    // Entries that aren't strings are passed over, as are nodes that no longer exist or have no
    // place in the outline.
    QList<QBTreeNode*> found;
    for (const QVariant& entry : saved.toList()) {
        if (entry.metaType().id() != QMetaType::QString)
            continue;
        QBTreeNode* node = nodeWithID(entry.toString());
        if (!node || !isAttached(node))
            continue;
        // The section and the parents are opened because a row under a collapsed item has no row
        // number to select.
        expandDataSource(node->parentDataSource());
        QList<QBTreeNode*> parents = node->allParentNodes();
        std::reverse(parents.begin(), parents.end());
        for (QBTreeNode* parent : std::as_const(parents))
            expandItem(parent);
        found.append(node);
    }
    // Row numbers are read after the last expansion, because opening an item shifts the rows below
    // it: a node at row 5 moves to row 8 when an item above it opens with three rows.
    QList<qint64> rows;
    for (QBTreeNode* node : std::as_const(found))
        if (const qint64 row = rowForItem(node); row >= 0)
            rows.append(row);
    // If nothing was found, the present selection stays.
    if (!rows.isEmpty())
        treeView_->selectRowIndexes(rows);
}

// Cells ------------------------------------------------------------------------------------------------

QBTableCellView* QBSectionsController::cellForComputingRowHeightWithIdentifier(const QString& identifier)
{
    // The cache owns the cells, so callers must not delete what they get. A cell that couldn't be
    // made isn't cached, and the next request tries again.
    const auto found = cellsCache_.find(identifier);
    if (found != cellsCache_.end())
        return found->second.get();
    std::unique_ptr<QBTableCellView> cell = treeView_ ? treeView_->makeViewWithIdentifier(identifier) : nullptr;
    if (!cell)
        return nullptr;
    return cellsCache_.emplace(identifier, std::move(cell)).first->second.get();
}

double QBSectionsController::rowHeightForViewIdentifier(const QString& identifier)
{
    QBTableCellView* cell = cellForComputingRowHeightWithIdentifier(identifier);
    return cell ? cell->rowHeight() : rowHeight_;
}

// section->view() may build the section's ready-made cell, so the column is tested first, and no
// cell is made when the outline has no column to show it in.
double QBSectionsController::heightOfSectionRow(const QBSection* section)
{
    if (!hasColumnWithIdentifier(QStringLiteral("QBTreeNode")))
        return rowHeight_;
    if (auto* cell = qobject_cast<QBTableCellView*>(section->view()))
        return cell->rowHeight();
    return rowHeightForViewIdentifier(section->viewIdentifier());
}

QBTableCellView* QBSectionsController::viewForItem(QBOutlineView*, int column, const QModelIndex& item)
{
    const QString identifier = column < tableColumns_.size() ? tableColumns_.at(column)->identifier() : QString();
    // Without table columns, or for a column past their end, the identifier is empty and the cell
    // is treated as one of the node column.
    const bool nodeColumn = identifier.isEmpty() || identifier == u"QBTreeNode";
    if (QBSection* section = sectionForIndex(item)) {
        if (!nodeColumn)
            return cellForComputingRowHeightWithIdentifier(identifier);
        if (auto* cell = qobject_cast<QBTableCellView*>(section->view()))
            return cell;
        return cellForComputingRowHeightWithIdentifier(section->viewIdentifier());
    }
    QBTreeNode* node = nodeForIndex(item);
    if (!node || !node->parentDataSource())
        return nullptr;
    if (auto* cell = qobject_cast<QBTableCellView*>(node->parentDataSource()->viewForItem(node, identifier)))
        return cell;
    // Used when the data source offers no cell of its own. Rows with the same identifier get the
    // same cached cell, which still belongs to the cache.
    return cellForComputingRowHeightWithIdentifier(nodeColumn ? node->viewIdentifier() : identifier);
}

// Preview ---------------------------------------------------------------------------------------------

std::unique_ptr<QBViewController> QBSectionsController::previewViewControllerForItems(QBOutlineView*,
                                                                                    const QModelIndexList& items)
{
    // A preview needs all its nodes from one data source, so a mixed list gives null. Section rows
    // are passed over.
    QBTreeNodesDataSource* common = nullptr;
    QList<QBRuntimeObject*> objects;
    for (const QModelIndex& index : items) {
        QBTreeNode* node = nodeForIndex(index);
        if (!node)
            continue;
        if (common && node->parentDataSource() != common)
            return nullptr;
        common = node->parentDataSource();
        objects.append(node->representedObject());
    }
    QWidget* view = common ? common->previewViewControllerForObjects(objects) : nullptr;
    if (!view)
        return nullptr;
    auto controller = std::make_unique<QBViewController>();
    controller->setView(view);
    return controller;
}

// Model -----------------------------------------------------------------------------------------------

QBSectionsController::Model::Model(QBSectionsController* controller) : controller_(controller) {}

// An invalid parent is neither section nor node. It stands for the top level, which holds the root
// section's nodes if there is one and the visible sections otherwise. The row is checked against
// what exists now, so one past the end gives an invalid index.
QModelIndex QBSectionsController::Model::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent) || parent.column() > 0)
        return {};
    // Asked for every row Qt lays out: the parent's kind is read from its index.
    const QBSection* section = controller_->sectionForIndex(parent);
    const QBTreeNode* node = section ? nullptr : controller_->nodeForIndex(parent);
    if (!section && !node) {
        section = controller_->rootSection();
        if (!section) {
            const QList<QBSection*>& sections = controller_->visibleSections();
            return row < sections.size() ? createIndex(row, column, internalIDOfSection(sections.at(row))) : QModelIndex();
        }
    }
    if (section) {
        // None past the section's last row.
        QBTreeNode* child = section->nodeAtIndex(row);
        return child ? createIndex(row, column, child) : QModelIndex();
    }
    return !node->isLeaf() && row < node->numberOfNodes() ? createIndex(row, column, node->nodeAtIndex(row))
                                                          : QModelIndex();
}

// A section's index yields no node and so has no parent. The parent of a node is given in column
// 0, in line with index() and rowCount(), which give the other columns no children.
QModelIndex QBSectionsController::Model::parent(const QModelIndex& child) const
{
    QBTreeNode* node = controller_->nodeForIndex(child);
    if (!node)
        return {};
    if (node->parentNode())
        return controller_->indexForNode(node->parentNode(), 0);
    QBTreeNodesDataSource* shown = node->parentDataSource() ? controller_->shownDataSource(node) : nullptr;
    return shown && shown->section() ? controller_->indexForSection(shown->section(), 0) : QModelIndex();
}

int QBSectionsController::Model::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const QBSection* section = controller_->sectionForIndex(parent);
    const QBTreeNode* node = section ? nullptr : controller_->nodeForIndex(parent);
    if (!section && !node) {
        section = controller_->rootSection();
        if (!section)
            return int(controller_->visibleSections().size());
    }
    if (section)
        return int(section->numberOfNodes());
    return node->isLeaf() ? 0 : int(node->numberOfNodes());
}

// One column is reported even without table columns; data() and setData() then use the object's
// "name".
int QBSectionsController::Model::columnCount(const QModelIndex&) const
{
    return controller_->tableColumns_.isEmpty() ? 1 : int(controller_->tableColumns_.size());
}

bool QBSectionsController::Model::hasChildren(const QModelIndex& parent) const
{
    // Sections can always be opened, empty ones too.
    if (controller_->sectionForIndex(parent))
        return parent.column() == 0;
    return rowCount(parent) > 0;
}

QVariant QBSectionsController::Model::data(const QModelIndex& index, int role) const
{
    if (QBSection* section = controller_->sectionForIndex(index))
        return role == Qt::DisplayRole && index.column() == 0 ? QVariant(section->title()) : QVariant();
    QBTreeNode* node = controller_->nodeForIndex(index);
    QBTreeNodesDataSource* dataSource = node ? node->parentDataSource() : nullptr;
    if (!dataSource)
        return {};
    switch (role) {
    case QBTreeNodeRole:
        return QVariant::fromValue(node);
    case QBRepresentedObjectRole:
        return qbWrap(dataSource->objectForItem(node));
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QBRuntimeObject* object = dataSource->objectForItem(node);
        const QBTableColumnList& columns = controller_->tableColumns_;
        if (!object)
            return {};
        if (columns.isEmpty())
            return object->valueForKey(QStringLiteral("name"));
        if (index.column() >= columns.size())
            return {};
        const QBTableColumn* column = columns.at(index.column()).get();
        // Only the display role takes a text made by the data source. The edit role, and a display
        // without such a text, go on to the value at the column's key path.
        if (role == Qt::DisplayRole)
            if (std::optional<QString> text = dataSource->displayTextForObject(object, column))
                return *text;
        return displayText(qbValueForKeyPath(object, column->identifier()));
    }
    case Qt::TextAlignmentRole: {
        // The cells follow their column's alignment (amounts to the right).
        const QBTableColumnList& columns = controller_->tableColumns_;
        // Zero counts as no alignment set, and the view then keeps its default.
        if (index.column() < columns.size() && columns.at(index.column())->alignment() != 0)
            return columns.at(index.column())->alignment();
        return {};
    }
    default:
        return {};
    }
}

// Writes an edited value through the column's key path, or to "name" without table columns. A
// value equal to the stored one is refused before the undo group opens, so it adds no undo step.
// False also comes back for a section, a data source that can't be edited and a column past the
// end.
bool QBSectionsController::Model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || controller_->sectionForIndex(index))
        return false;
    QBTreeNode* node = controller_->nodeForIndex(index);
    QBTreeNodesDataSource* dataSource = node ? node->parentDataSource() : nullptr;
    QBRuntimeObject* object = dataSource && dataSource->canEdit() ? dataSource->objectForItem(node) : nullptr;
    const QBTableColumnList& columns = controller_->tableColumns_;
    const QString keyPath = columns.isEmpty()         ? QStringLiteral("name")
        : index.column() < columns.size() ? columns.at(index.column())->identifier()
                                          : QString();
    if (!object || keyPath.isEmpty() || qbValueForKeyPath(object, keyPath) == value)
        return false;
    QBUndoManager* undo = dataSource->databaseManager() ? dataSource->databaseManager()->undoManager() : nullptr;
    // Whatever the assignment registers falls into one named group. The group is closed whether or
    // not the value was stored, to keep begin and end balanced.
    if (undo)
        undo->beginUndoGrouping();
    const bool stored = qbSetValueForKeyPath(object, value, keyPath);
    if (undo) {
        undo->setActionName(QBFrameworkLocalizedString(QStringLiteral("Rename")));
        undo->endUndoGrouping();
    }
    if (stored)
        emit dataChanged(index, index);
    return stored;
}

QVariant QBSectionsController::Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QBTableColumnList& columns = controller_->tableColumns_;
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size() || role != Qt::DisplayRole)
        return {};
    return columns.at(section)->title();
}

Qt::ItemFlags QBSectionsController::Model::flags(const QModelIndex& index) const
{
    // Asked for every row Qt lays out, as index() is.
    if (controller_->sectionForIndex(index))
        return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    const QBTreeNode* node = controller_->nodeForIndex(index);
    // The invalid index stands for the empty area of the view and still takes drops. routeDrop
    // then turns to the root section, or refuses if there is none.
    if (!node)
        return Qt::ItemIsDropEnabled;
    QBTreeNodesDataSource* dataSource = node->parentDataSource();
    if (!dataSource)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (dataSource->canSelect())
        flags |= Qt::ItemIsSelectable;
    if (dataSource->canEdit())
        flags |= Qt::ItemIsEditable;
    // Marks leaves so that Qt needn't ask them for children.
    if (node->isLeaf())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QStringList QBSectionsController::Model::mimeTypes() const
{
    return controller_->draggedTypes_;
}

// Qt passes row -1 for a drop onto the parent itself, which is the negative child index that
// routeDrop expects. The action Qt proposes is left aside, as the data source picks one from the
// dragging info.
bool QBSectionsController::Model::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                                  const QModelIndex& parent) const
{
    return controller_->validateDrop(controller_->draggingInfoForData(data), controller_->itemForIndex(parent), row)
        != Qt::IgnoreAction;
}

bool QBSectionsController::Model::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                               const QModelIndex& parent)
{
    // acceptDrop validates again, so a drop that has stopped being allowed since the last
    // canDropMimeData call is refused.
    return controller_->acceptDrop(controller_->draggingInfoForData(data), controller_->itemForIndex(parent), row);
}

// A dragged row can come with an index for each of its columns, so only column 0 is counted and
// each node is taken once. The caller owns the result. Null, for no nodes or for nodes of several
// data sources, means that no drag starts.
QMimeData* QBSectionsController::Model::mimeData(const QModelIndexList& indexes) const
{
    QList<QBTreeNode*> nodes;
    for (const QModelIndex& index : indexes)
        if (index.column() == 0)
            if (QBTreeNode* node = controller_->nodeForIndex(index))
                nodes.append(node);
    return controller_->mimeDataForItems(nodes).release();
}
