/*
 * Joins a master data source to the inherited section handling. A group is owned either by the
 * master or by the section list, and createSections hands the old groups back before it takes the
 * current ones. Expanding or collapsing a group updates the master's set of collapsed titles,
 * which is stored in the user defaults and decides the state after a reload. Drops and node
 * lookups that concern the master are translated to its own indexes and IDs; the others go to the
 * base class.
 */
#include "window/QBGroupsController.h"

#include "platform/QBUserDefaults.h"
#include "window/QBTreeNode.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QBGroupsController::QBGroupsController(std::unique_ptr<QBMasterTreeNodesDataSource> master, QObject* parent)
    : QBSectionsController(parent), master_(std::move(master))
{
}

QBGroupsController::~QBGroupsController()
{
    // The master is a member and outlives this body, so its back pointer is cleared before the
    // controller is gone. A master that has since been given another controller is left alone.
    if (master_ && master_->controller() == this)
        master_->setController(nullptr);
}

QString QBGroupsController::collapsedGroupsKey() const
{
    // An empty key means that the collapsed titles are neither read nor stored, which is the case
    // without a view or an autosave name.
    const QString autosave = treeView() ? treeView()->autosaveName() : QString();
    return autosave.isEmpty() ? QString() : CollapsedGroupsKeyFormat.arg(autosave);
}

void QBGroupsController::loadSections()
{
    // The master gets its controller, database, sort order and collapsed titles first, so that the
    // inherited load at the end finds them in place.
    master_->setController(this);
    master_->setDatabaseManager(databaseManager());
    master_->restoreSortDescriptors();
    // Stored titles are added to those the master already holds; a missing value gives an empty
    // list, and entries that are not strings are skipped.
    if (const QString key = collapsedGroupsKey(); !key.isEmpty())
        for (const QVariant& name : QBUserDefaults::standardUserDefaults()->objectForKey(key).toList())
            if (name.typeId() == QMetaType::QString)
                master_->collapsedGroups().insert(name.toString());
    connectExpansion();
    QBSectionsController::loadSections();
}

void QBGroupsController::connectExpansion()
{
    // A second call for the same view must not connect again, or one click would be handled twice;
    // Qt cannot detect duplicate connections to lambdas. The QPointer turns null when the view is
    // destroyed, so a later view is connected even at the same address.
    if (!treeView() || connectedView_ == treeView())
        return;
    connectedView_ = treeView();
    connect(treeView(), &QTreeView::expanded, this, [this](const QModelIndex& index) { groupExpansionChanged(index, true); });
    connect(treeView(), &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { groupExpansionChanged(index, false); });
}

void QBGroupsController::groupExpansionChanged(const QModelIndex& index, bool expanded)
{
    QBSection* section = sectionForIndex(index);
    if (!section || !master_->isGroup(section))
        return;
    if (expanded)
        master_->collapsedGroups().remove(section->name());
    else
        master_->collapsedGroups().insert(section->name());
    if (const QString key = collapsedGroupsKey(); !key.isEmpty()) {
        QStringList names(master_->collapsedGroups().cbegin(), master_->collapsedGroups().cend());
        // Sorted so that the same titles are stored as the same list, whatever order the set
        // iterates in.
        names.sort();
        QBUserDefaults::standardUserDefaults()->setObject(names, key);
    }
}

void QBGroupsController::createSections()
{
    // The current groups go back to the master before the inherited clearing.
    auto& list = sectionList();
    for (auto& section : list)
        if (master_->isGroup(section.get())) {
            section->setController(nullptr);
            master_->returnGroup(std::move(section));
        }
    // Moving the groups out left null entries, which are dropped here; sections that are not
    // groups are still in the list for the inherited call.
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    QBSectionsController::createSections();
    for (auto& group : master_->takeGroups())
        addSection(std::move(group));
}

void QBGroupsController::groupsDidChange(QBTreeNodesDataSource* master)
{
    if (master == master_.get())
        createSections();
}

bool QBGroupsController::insertGroup(QBTreeNodesDataSource* master, std::unique_ptr<QBSection>& group, QBSection* before)
{
    // A refusal here leaves the group with the caller. A null "before" is allowed, but a non-null
    // one must be a group of this master.
    if (master != master_.get() || !group || (before && !master_->isGroup(before)))
        return false;
    return insertSectionAnnounced(group, before);
}

std::unique_ptr<QBSection> QBGroupsController::removeGroup(QBTreeNodesDataSource* master, QBSection* group)
{
    if (master != master_.get() || !master_->isGroup(group))
        return nullptr;
    return removeSectionAnnounced(group);
}

bool QBGroupsController::isFullWidthItem(const QBOutlineView* view, const QModelIndex& item)
{
    // Asked for each row drawn or measured: a section's row is its title.
    return view == treeView() && sectionForIndex(item);
}

void QBGroupsController::outlineSortDescriptorsDidChange()
{
    if (treeView())
        master_->updateSortDescriptors(treeView()->sortDescriptors());
}

void QBGroupsController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBSectionsController::setDatabaseManager(manager);
    master_->setDatabaseManager(manager);
}

QBTreeNode* QBGroupsController::nodeWithID(const QString& fullID) const
{
    // Only the first dot splits: with a master named "A", "A.12.3" asks it for "12.3". An ID
    // without a dot finds nothing, and the base class is not asked.
    const qsizetype dot = fullID.indexOf(u'.');
    if (dot < 0)
        return nullptr;
    if (fullID.left(dot) == master_->name())
        return master_->nodeWithID(fullID.mid(dot + 1));
    return QBSectionsController::nodeWithID(fullID);
}

void QBGroupsController::registerDraggedTypes()
{
    QBSectionsController::registerDraggedTypes();
    // The setter receives the whole list, so the master's types are appended to the inherited
    // ones, without duplicates.
    QStringList types = registeredDraggedTypes();
    for (const QString& type : master_->dragPasteboardTypes())
        if (!types.contains(type))
            types.append(type);
    setRegisteredDraggedTypes(types);
}

bool QBGroupsController::validateMenuItem(const QString& command) const
{
    if (command == u"paste:") {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data)
            return false;
        // The first matching format settles the answer: the master must accept the type and also
        // be able to add.
        for (const QString& type : master_->pastePasteboardTypes())
            if (data->hasFormat(type))
                return master_->canAdd();
        return false;
    }
    return QBSectionsController::validateMenuItem(command);
}

void QBGroupsController::paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    // The loop only tests whether a usable format is present; returning after the first match
    // keeps data offered in several formats from being pasted once per format.
    for (const QString& type : master_->pastePasteboardTypes())
        if (data->hasFormat(type)) {
            master_->pasteObjectsFromPasteboard();
            return;
        }
}

QBTreeNodesDataSource* QBGroupsController::supplementalTargetForAction(const QString& command) const
{
    if (QBTreeNodesDataSource* target = QBSectionsController::supplementalTargetForAction(command))
        return target;
    return master_->respondsToAction(command) ? master_.get() : nullptr;
}

void QBGroupsController::expandAllGroups()
{
    if (treeView())
        treeView()->expandAll();
}

void QBGroupsController::collapseAllGroups()
{
    if (treeView())
        treeView()->collapseAll();
}

// Drops ---------------------------------------------------------------------------------------------

qint64 QBGroupsController::masterIndexForGroupIndex(const QList<quint64>& masterIndexes, qint64 childIndex)
{
    // For a group holding the master indexes 4, 5 and 6, child 1 gives 5 and child 3, after the
    // last row, gives 7. A negative index, or any index in an empty group, passes through
    // unchanged.
    if (childIndex < 0 || masterIndexes.isEmpty())
        return childIndex;
    if (childIndex < masterIndexes.size())
        return qint64(masterIndexes.at(childIndex));
    return qint64(masterIndexes.last()) + 1;
}

Qt::DropAction QBGroupsController::validateDrop(const QBDraggingInfo& info, const void* item, qint64 childIndex) const
{
    if (!item) {
        const Qt::DropAction operation = master_->validateDrop(info, nullptr, -1);
        if (operation != Qt::IgnoreAction)
            info.retargetOnto(nullptr);
        return operation;
    }
    // The section test must come before the cast, because item is an untyped pointer. The cast
    // below likewise relies on a group's first data source being a child data source.
    if (isSection(item) && master_->isGroup(static_cast<const QBSection*>(item))) {
        const QList<QBTreeNodesDataSource*> children = static_cast<const QBSection*>(item)->dataSources();
        const auto* child = children.isEmpty() ? nullptr : static_cast<QBChildTreeNodesDataSource*>(children.first());
        const qint64 index = child ? masterIndexForGroupIndex(child->masterDataSourceIndexes(), childIndex) : childIndex;
        return master_->validateDrop(info, nullptr, index);
    }
    return QBSectionsController::validateDrop(info, item, childIndex);
}

bool QBGroupsController::acceptDrop(const QBDraggingInfo& info, const void* item, qint64 childIndex)
{
    if (!item)
        return master_->acceptDrop(info, nullptr, -1);
    if (isSection(item) && master_->isGroup(static_cast<const QBSection*>(item))) {
        const QList<QBTreeNodesDataSource*> children = static_cast<const QBSection*>(item)->dataSources();
        const auto* child = children.isEmpty() ? nullptr : static_cast<QBChildTreeNodesDataSource*>(children.first());
        // This must stay the same translation as in validateDrop, or the drop would land at
        // another index than the one validated.
        const qint64 index = child ? masterIndexForGroupIndex(child->masterDataSourceIndexes(), childIndex) : childIndex;
        return master_->acceptDrop(info, nullptr, index);
    }
    return QBSectionsController::acceptDrop(info, item, childIndex);
}

// Rows of the master shown in its groups ----------------------------------------------------------

QBTreeNodesDataSource* QBGroupsController::shownDataSource(const QBTreeNode* topLevelNode) const
{
    if (topLevelNode->parentDataSource() != master_.get())
        return QBSectionsController::shownDataSource(topLevelNode);
    return master_->childForMasterIndex(topLevelNode->indexInParent());
}

qsizetype QBGroupsController::shownIndexOfTopLevelNode(const QBTreeNode* node) const
{
    if (node->parentDataSource() != master_.get())
        return QBSectionsController::shownIndexOfTopLevelNode(node);
    const qsizetype masterIndex = node->indexInParent();
    const QBChildTreeNodesDataSource* child = master_->childForMasterIndex(masterIndex);
    // A child's rows lie together in the master, so a subtraction is enough: master index 12 in a
    // child starting at 10 is row 2. Without a child, or with one that has no nodes, the row is
    // not shown and the answer is -1.
    return child && !child->nodes().isEmpty() ? masterIndex - child->masterStart() : -1;
}

bool QBGroupsController::isSectionExpandedAfterReload(const QBSection* section, bool wasExpanded) const
{
    // For a group wasExpanded is ignored: the collapsed titles decide, so the state survives the
    // group being built anew under the same title.
    return master_->isGroup(section) ? !master_->collapsedGroups().contains(section->name()) : wasExpanded;
}
