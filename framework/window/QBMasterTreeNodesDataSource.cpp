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

std::vector<QBMasterTreeNodesDataSource::GroupRun> QBMasterTreeNodesDataSource::groupRuns() const
{
    std::vector<GroupRun> runs;
    if (!grouper_)
        return runs;
    const QList<QBTreeNode*>& all = nodes();
    QVariant current;
    for (qsizetype i = 0; i < all.size(); ++i) {
        QBRuntimeObject* object = all.at(i)->representedObject();
        QVariant value = grouper_->valueForObject(object);
        if (i == 0 || !sameGroupValue(value, current)) {
            runs.push_back({i, grouper_->titleForObject(object)});
            current = std::move(value);
        }
    }
    return runs;
}

void QBMasterTreeNodesDataSource::fillGroups(const std::vector<GroupRun>& runs)
{
    const QList<QBTreeNode*>& all = nodes();
    groupStarts_.clear();
    groupStarts_.reserve(qsizetype(runs.size()));
    for (size_t g = 0; g < runs.size(); ++g) {
        const qsizetype start = runs[g].start;
        const qsizetype end = g + 1 < runs.size() ? runs[g + 1].start : all.size();
        QList<quint64> indexes;
        indexes.reserve(end - start);
        for (qsizetype i = start; i < end; ++i)
            indexes.append(quint64(i));
        const QList<QBTreeNodesDataSource*> children = groups_.at(qsizetype(g))->dataSources();
        if (!children.isEmpty())
            static_cast<QBChildTreeNodesDataSource*>(children.first())->setMasterNodes(all.mid(start, end - start), indexes);
        groupStarts_.append(start);
    }
}

bool QBMasterTreeNodesDataSource::sameGroups(const std::vector<GroupRun>& runs) const
{
    if (qsizetype(runs.size()) != groups_.size())
        return false;
    for (size_t g = 0; g < runs.size(); ++g)
        if (groups_.at(qsizetype(g))->name() != runs[g].title || groups_.at(qsizetype(g))->title() != runs[g].title)
            return false;
    return true;
}

void QBMasterTreeNodesDataSource::createGroups()
{
    forgetGroupNodes();
    groups_.clear();
    groupSet_.clear();
    ownedGroups_.clear();
    groupStarts_.clear();
    const std::vector<GroupRun> runs = groupRuns();
    for (const GroupRun& run : runs) {
        std::unique_ptr<QBSection> group = makeGroup(run.title, run.title);
        group->addDataSource(std::make_unique<QBChildTreeNodesDataSource>());
        groups_.append(group.get());
        groupSet_.insert(group.get());
        ownedGroups_.push_back(std::move(group));
    }
    fillGroups(runs);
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

bool QBMasterTreeNodesDataSource::observerTakesIncrementalBatch(QBObserver* observer, qsizetype steps)
{
    // Few enough changes for the lists to take them one by one, under what the last burst had.
    constexpr qsizetype mostSteps = 32;
    return observer == this->observer() && keepsNodesAcrossBursts() && steps <= mostSteps && lastShape_.known
        && lastShape_.grouperGeneration == grouperGeneration_ && lastShape_.sortDescriptors == observer->sortDescriptors()
        && lastShape_.filter == observer->filterPredicate();
}

void QBMasterTreeNodesDataSource::observerWillBeginUpdates(QBObserver* observer)
{
    if (observer == this->observer()) {
        // The objects are what the selection keeps (the nodes may be recreated).
        selectedBeforeBurst_ = selectedObjects();
        keptBurst_ = {};
        keptBurst_.active = observer->batchIsIncremental();
        invalidateRows();
        // Kept nodes stay in their groups, as shown, until the burst ends.
        if (!keptBurst_.active)
            forgetGroupNodes();
    }
    QBTreeNodesDataSource::observerWillBeginUpdates(observer);
}

QVariantList QBMasterTreeNodesDataSource::observerDidAddChildren(QBObserver* observer, QBRuntimeObject* parent,
                                                                 const QVariant& parentAssociatedObject,
                                                                 const QList<QBRuntimeObject*>& children,
                                                                 const QList<qint64>& indexes)
{
    if (observer == this->observer() && keptBurst_.active)
        keptBurst_.changes += children.size();
    return QBTreeNodesDataSource::observerDidAddChildren(observer, parent, parentAssociatedObject, children, indexes);
}

void QBMasterTreeNodesDataSource::observerDidRemoveChildren(QBObserver* observer, QBRuntimeObject* parent,
                                                            const QVariant& parentAssociatedObject,
                                                            const QList<qint64>& indexes)
{
    if (observer == this->observer() && keptBurst_.active)
        keptBurst_.changes += indexes.size();
    QBTreeNodesDataSource::observerDidRemoveChildren(observer, parent, parentAssociatedObject, indexes);
}

void QBMasterTreeNodesDataSource::observerDidMoveChild(QBObserver* observer, qint64 oldIndex, QBRuntimeObject* oldParent,
                                                       const QVariant& oldParentAssociatedObject, qint64 newIndex,
                                                       QBRuntimeObject* newParent,
                                                       const QVariant& newParentAssociatedObject)
{
    if (observer == this->observer() && keptBurst_.active) {
        ++keptBurst_.changes;
        ++keptBurst_.moves;
        keptBurst_.movedFrom = oldIndex;
        keptBurst_.movedTo = newIndex;
    }
    QBTreeNodesDataSource::observerDidMoveChild(observer, oldIndex, oldParent, oldParentAssociatedObject, newIndex,
                                                newParent, newParentAssociatedObject);
}

std::pair<qsizetype, qsizetype> QBMasterTreeNodesDataSource::groupAndRow(const QList<qsizetype>& starts,
                                                                          qsizetype masterIndex) const
{
    const auto after = std::upper_bound(starts.cbegin(), starts.cend(), masterIndex);
    if (after == starts.cbegin())
        return {-1, -1};
    const qsizetype group = std::distance(starts.cbegin(), after) - 1;
    return {group, masterIndex - starts.at(group)};
}

void QBMasterTreeNodesDataSource::announceValuesChanged()
{
    // The moved row and the rows whose derived values (running totals) follow it.
    QBSectionsControllerProtocol* shown = controller();
    for (QBSection* group : std::as_const(groups_))
        if (const qsizetype count = group->numberOfNodes(); shown && count > 0)
            shown->reloadItems(group, 0, count - 1);
}

void QBMasterTreeNodesDataSource::endKeptBurst()
{
    finishPendingChanges();
    QBSectionsControllerProtocol* shown = controller();
    const std::vector<GroupRun> runs = groupRuns();
    const bool oneMove = keptBurst_.moves == 1 && keptBurst_.changes == 1;
    // While the view's updates are suspended it hears the reload a rebuild would give.
    if (sameGroups(runs) && (keptBurst_.changes == 0 || oneMove) && shouldUpdateTreeView()) {
        const QList<qsizetype> oldStarts = groupStarts_;
        QList<qsizetype> newStarts;
        for (const GroupRun& run : runs)
            newStarts.append(run.start);
        const auto [fromGroup, fromRow] = groupAndRow(oldStarts, keptBurst_.movedFrom);
        const auto [toGroup, toRow] = groupAndRow(newStarts, keptBurst_.movedTo);
        const bool staysInPlace = fromGroup == toGroup && fromRow == toRow;
        bool announced = !oneMove || staysInPlace || !shown;
        if (!announced && fromGroup >= 0 && toGroup >= 0)
            announced = shown->moveItem(groups_.at(fromGroup), fromRow, groups_.at(toGroup), toRow,
                                        [&] { fillGroups(runs); });
        if (announced) {
            if (!oneMove || staysInPlace || !shown)
                fillGroups(runs);
            QBTreeNodesDataSource::observerDidEndUpdates(observer());
            announceValuesChanged();
            if (shown)
                setSelectedObjects(std::exchange(selectedBeforeBurst_, {}), false);
            return;
        }
    }
    // Anything else: the groups are cut again inside one reload, as after a rebuild.
    if (shown)
        shown->willReloadData();
    createGroups();
    if (shown)
        shown->groupsDidChange(this);
    QBTreeNodesDataSource::observerDidEndUpdates(observer());
    if (!shown)
        return;
    shown->didReloadData(shouldUpdateTreeView());
    setSelectedObjects(std::exchange(selectedBeforeBurst_, {}), false);
}

void QBMasterTreeNodesDataSource::observerDidEndUpdates(QBObserver* observer)
{
    if (observer != this->observer()) {
        QBTreeNodesDataSource::observerDidEndUpdates(observer);
        return;
    }
    lastShape_ = {grouperGeneration_, observer->sortDescriptors(), observer->filterPredicate(), true};
    if (keptBurst_.active) {
        endKeptBurst();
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
