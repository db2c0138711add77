#include "window/QBMasterTreeNodesDataSource.h"

#include "platform/QBClass.h"
#include "window/QBSectionsControllerProtocol.h"

#include <algorithm>

QB_DEFINE_RUNTIME_CLASS(QBMasterTreeNodesDataSource, QBTreeNodesDataSource,
                        [](QBClassBuilder<QBMasterTreeNodesDataSource>&) {})

QBMasterTreeNodesDataSource::QBMasterTreeNodesDataSource(const QString& name) : QBTreeNodesDataSource(name) {}

QBMasterTreeNodesDataSource::~QBMasterTreeNodesDataSource()
{
    forgetGroupNodes();
}

std::unique_ptr<QBSection> QBMasterTreeNodesDataSource::makeGroup(const QString& name, const QString& title) const
{
    return std::make_unique<QBSection>(name, title);
}

void QBMasterTreeNodesDataSource::setObserver(std::unique_ptr<QBObserver> observer)
{
    if (observer)
        observer->setProvidesIncrementalUpdates(false);
    QBTreeNodesDataSource::setObserver(std::move(observer));
}

namespace {
bool sameGroupValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}
} // namespace

void QBMasterTreeNodesDataSource::createGroups()
{
    forgetGroupNodes();
    groups_.clear();
    groupSet_.clear();
    ownedGroups_.clear();
    groupStarts_.clear();
    if (!grouper_)
        return;
    const QList<QBTreeNode*>& all = nodes();
    QVariant current;
    QList<QBTreeNode*> members;
    QList<quint64> indexes;
    QBChildTreeNodesDataSource* child = nullptr;
    const auto close = [&] {
        if (child)
            child->setMasterNodes(members, indexes);
        members.clear();
        indexes.clear();
    };
    for (qsizetype i = 0; i < all.size(); ++i) {
        QBRuntimeObject* object = all.at(i)->representedObject();
        const QVariant value = grouper_->valueForObject(object);
        if (i == 0 || !sameGroupValue(value, current)) {
            close();
            const QString title = grouper_->titleForObject(object);
            std::unique_ptr<QBSection> group = makeGroup(title, title);
            child = static_cast<QBChildTreeNodesDataSource*>(
                group->addDataSource(std::make_unique<QBChildTreeNodesDataSource>()));
            groups_.append(group.get());
            groupSet_.insert(group.get());
            groupStarts_.append(i);
            ownedGroups_.push_back(std::move(group));
            current = value;
        }
        members.append(all.at(i));
        indexes.append(quint64(i));
    }
    close();
}

void QBMasterTreeNodesDataSource::sortDescriptorsDidChange()
{
    if (QBSectionsControllerProtocol* shown = controller(); shown && observer()
        && shown->sortDescriptors() != observer()->sortDescriptors())
        shown->setSortDescriptors(observer()->sortDescriptors());
    updateGrouper();
}

std::vector<std::unique_ptr<QBSection>> QBMasterTreeNodesDataSource::takeGroups()
{
    return std::exchange(ownedGroups_, {});
}

void QBMasterTreeNodesDataSource::returnGroup(std::unique_ptr<QBSection> group)
{
    if (group && isGroup(group.get()))
        ownedGroups_.push_back(std::move(group));
}

QBChildTreeNodesDataSource* QBMasterTreeNodesDataSource::childForMasterIndex(qsizetype index) const
{
    const auto after = std::upper_bound(groupStarts_.cbegin(), groupStarts_.cend(), index);
    if (after == groupStarts_.cbegin())
        return nullptr;
    const QBSection* group = groups_.at(std::distance(groupStarts_.cbegin(), after) - 1);
    const QList<QBTreeNodesDataSource*> dataSources = group->dataSources();
    return dataSources.isEmpty() ? nullptr : static_cast<QBChildTreeNodesDataSource*>(dataSources.first());
}

void QBMasterTreeNodesDataSource::forgetGroupNodes()
{
    for (QBSection* group : std::as_const(groups_))
        for (QBTreeNodesDataSource* dataSource : group->dataSources())
            static_cast<QBChildTreeNodesDataSource*>(dataSource)->forgetMasterNodes();
}

void QBMasterTreeNodesDataSource::computeRows()
{
    QBTreeNodesDataSource::computeRows();
    for (QBSection* group : std::as_const(groups_))
        for (QBTreeNodesDataSource* dataSource : group->dataSources())
            dataSource->computeRows();
}

bool QBMasterTreeNodesDataSource::invalidateRows()
{
    const bool invalidated = QBTreeNodesDataSource::invalidateRows();
    if (invalidated)
        for (QBSection* group : std::as_const(groups_))
            for (QBTreeNodesDataSource* dataSource : group->dataSources())
                dataSource->invalidateRows();
    return invalidated;
}

void QBMasterTreeNodesDataSource::observerWillBeginUpdates(QBObserver* observer)
{
    if (observer == this->observer()) {
        // The nodes are about to be recreated: the objects are what the selection keeps.
        selectedBeforeBurst_ = selectedObjects();
        invalidateRows();
        forgetGroupNodes();
    }
    QBTreeNodesDataSource::observerWillBeginUpdates(observer);
}

void QBMasterTreeNodesDataSource::observerDidEndUpdates(QBObserver* observer)
{
    if (observer != this->observer()) {
        QBTreeNodesDataSource::observerDidEndUpdates(observer);
        return;
    }
    createGroups();
    QBSectionsControllerProtocol* shown = controller();
    if (shown)
        shown->groupsDidChange(this);
    // The inherited end: rows computed, one reload keeping the visible rectangle (the
    // controller keeps the scroll position and the edited row around it).
    QBTreeNodesDataSource::observerDidEndUpdates(observer);
    if (!shown)
        return;
    setSelectedObjects(std::exchange(selectedBeforeBurst_, {}), false);
}
