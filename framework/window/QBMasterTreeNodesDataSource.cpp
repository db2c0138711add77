#include "window/QBMasterTreeNodesDataSource.h"

#include "platform/QBClass.h"
#include "window/QBSectionsControllerProtocol.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <type_traits>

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
    // Asked for every row: whole numbers of one type (months) are compared as such.
    const QMetaType type = a.metaType();
    if (type == b.metaType()) {
        if (type.id() == QMetaType::LongLong)
            return *static_cast<const qlonglong*>(a.constData()) == *static_cast<const qlonglong*>(b.constData());
        if (type.id() == QMetaType::Int)
            return *static_cast<const int*>(a.constData()) == *static_cast<const int*>(b.constData());
    }
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}
} // namespace

namespace {

// A run starts at each node whose key differs from the one before it. The grouper reads each
// object, the next ones fetched while this one is read; or, where it finds where a run
// ends, each run's first object and a few of those after it.
template <class Run, class KeyOf, class Same, class ValueOf>
void appendRunsByKey(std::vector<Run>& runs, const QList<QBTreeNode*>& all, const QBGrouper& grouper,
                     const KeyOf& keyOf, const Same& same, const ValueOf& valueOf)
{
    constexpr qsizetype ahead = 8;
    const bool searches = grouper.findsRunEnds();
    const auto objectAt = [&](qsizetype i) { return all.at(i)->representedObject(); };
    const QBGrouper::ObjectAt searched = objectAt;
    std::invoke_result_t<KeyOf, QBRuntimeObject*> current{};
    for (qsizetype i = 0; i < all.size(); i = searches ? grouper.runEnd(i, all.size(), searched) : i + 1) {
        if (!searches && i + ahead < all.size())
            __builtin_prefetch(objectAt(i + ahead));
        QBRuntimeObject* object = objectAt(i);
        auto key = keyOf(object);
        if (i == 0 || !same(key, current)) {
            runs.push_back({i, grouper.titleForObject(object), valueOf(key)});
            current = std::move(key);
        }
    }
}

} // namespace

std::vector<QBMasterTreeNodesDataSource::GroupRun> QBMasterTreeNodesDataSource::groupRuns() const
{
    std::vector<GroupRun> runs;
    if (!grouper_)
        return runs;
    const QBGrouper& grouper = *grouper_;
    if (grouper.groupsByNumber()) {
        appendRunsByKey(
            runs, nodes(), grouper, [&](QBRuntimeObject* object) { return grouper.numberForObject(object); },
            std::equal_to<>(), &QBGrouper::valueOfNumber);
    } else {
        appendRunsByKey(
            runs, nodes(), grouper, [&](QBRuntimeObject* object) { return grouper.valueForObject(object); },
            &sameGroupValue, [](const QVariant& value) { return value; });
    }
    return runs;
}

void QBMasterTreeNodesDataSource::fillGroups(const std::vector<GroupRun>& runs)
{
    std::vector<qsizetype> runOfGroup(runs.size());
    for (size_t g = 0; g < runs.size(); ++g)
        runOfGroup[g] = qsizetype(g);
    fillGroups(runs, runOfGroup, {});
}

void QBMasterTreeNodesDataSource::fillGroups(const std::vector<GroupRun>& runs, const std::vector<qsizetype>& runOfGroup,
                                             const std::optional<std::pair<qsizetype, qsizetype>>& keepOutside)
{
    const QList<QBTreeNode*>& all = nodes();
    const QList<qsizetype> oldStarts = std::exchange(groupStarts_, {});
    groupStarts_.reserve(groups_.size());
    const auto runEnd = [&](qsizetype r) { return size_t(r) + 1 < runs.size() ? runs[size_t(r) + 1].start : all.size(); };
    // A group without a run (one about to leave) is empty, starting where the next one does.
    qsizetype nextStart = all.size();
    QList<qsizetype> starts(groups_.size());
    for (qsizetype g = groups_.size() - 1; g >= 0; --g) {
        const qsizetype r = runOfGroup[size_t(g)];
        starts[g] = r < 0 ? nextStart : runs[size_t(r)].start;
        nextStart = starts[g];
    }
    for (qsizetype g = 0; g < groups_.size(); ++g) {
        const qsizetype r = runOfGroup[size_t(g)];
        const qsizetype start = starts[g];
        const qsizetype end = r < 0 ? start : runEnd(r);
        groupStarts_.append(start);
        const QList<QBTreeNodesDataSource*> children = groups_.at(g)->dataSources();
        if (children.isEmpty())
            continue;
        auto* child = static_cast<QBChildTreeNodesDataSource*>(children.first());
        // A kept group whose rows lie outside the changed range, at the same master
        // indexes as before, holds the same nodes.
        if (keepOutside && r >= 0 && g < oldStarts.size() && oldStarts.at(g) == start
            && child->nodes().size() == end - start
            && (end <= keepOutside->first || start > keepOutside->second))
            continue;
        // One between the moved row's places holds the same nodes, one row further: the
        // moved row is not among them, and they begin and end with the same nodes.
        const QList<QBTreeNode*>& held = child->nodes();
        const qsizetype movedTo = keptBurst_.movedTo;
        if (keepOutside && r >= 0 && end > start && held.size() == end - start && (movedTo < start || movedTo >= end)
            && held.constFirst() == all.at(start) && held.constLast() == all.at(end - 1)) {
            child->setMasterStart(start);
            continue;
        }
        child->setMasterNodes(all.mid(start, end - start), start);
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
    const std::vector<GroupRun> runs = knownRuns_ ? std::move(*std::exchange(knownRuns_, std::nullopt)) : groupRuns();
    for (const GroupRun& run : runs) {
        std::unique_ptr<QBSection> group = makeGroup(run.title, run.title);
        group->addDataSource(std::make_unique<QBChildTreeNodesDataSource>());
        groups_.append(group.get());
        groupSet_.insert(group.get());
        ownedGroups_.push_back(std::move(group));
    }
    fillGroups(runs);
    rememberGroupValues(runs);
}

void QBMasterTreeNodesDataSource::rememberGroupValues(const std::vector<GroupRun>& runs)
{
    groupValues_.clear();
    groupValues_.reserve(runs.size());
    for (const GroupRun& run : runs)
        groupValues_.push_back(run.value);
    groupValuesKnown_ = grouper_.has_value() && qsizetype(runs.size()) == groups_.size();
    groupedPass_ = observer() ? observer()->passCount() : 0;
}

bool QBMasterTreeNodesDataSource::groupsHoldAfterChangesInPlace() const
{
    const QBObserver* watched = observer();
    if (!grouper_ || !groupValuesKnown_ || !watched || watched->passCount() != groupedPass_ + 1
        || qsizetype(groupValues_.size()) != groups_.size() || groupStarts_.size() != groups_.size())
        return false;
    for (QBRuntimeObject* object : watched->lastPassChangedObjects()) {
        const QBObserverObject* node = watched->objectsMap().objectForKey(object);
        if (!node || node->isHidden())
            continue; // in no group before or after: a row that left would have been a removal
        if (node->parent())
            return false;
        const qsizetype group = groupAndRow(groupStarts_, watched->indexOf(*node)).first;
        if (group < 0 || !sameGroupValue(grouper_->valueForObject(object), groupValues_[size_t(group)])
            || grouper_->titleForObject(object) != groups_.at(group)->title())
            return false;
    }
    return true;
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
    // Groups given back and groups made since come in the groups' order.
    QHash<const QBSection*, qsizetype> place;
    place.reserve(groups_.size());
    for (qsizetype g = 0; g < groups_.size(); ++g)
        place.insert(groups_.at(g), g);
    std::stable_sort(ownedGroups_.begin(), ownedGroups_.end(), [&](const auto& a, const auto& b) {
        return place.value(a.get(), groups_.size()) < place.value(b.get(), groups_.size());
    });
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
    // While a kept burst applies, a group's rows change only when it is refilled (which
    // invalidates them): the others keep theirs.
    if (invalidated && !applyingKeptBurst_)
        for (QBSection* group : std::as_const(groups_))
            for (QBTreeNodesDataSource* dataSource : group->dataSources())
                dataSource->invalidateRows();
    return invalidated;
}

bool QBMasterTreeNodesDataSource::observerTakesIncrementalBatch(QBObserver* observer, qsizetype steps)
{
    // Few enough changes for the lists to take them one by one, or any number of rows added and
    // removed (a new filter's included) while few shown rows changed, so few of them move: the
    // lists take those in one pass each. Both under the grouper and order of the last burst.
    constexpr qsizetype mostSteps = 32;
    return observer == this->observer() && keepsNodesAcrossBursts() && lastShape_.known
        && lastShape_.grouperGeneration == grouperGeneration_ && lastShape_.sortDescriptors == observer->sortDescriptors()
        && (steps <= mostSteps || fewRowsMayMove(mostSteps));
}

bool QBMasterTreeNodesDataSource::fewRowsMayMove(qsizetype most) const
{
    // Only a changed row that had a node and is still shown can move; a new row is added,
    // a row gone is removed.
    qsizetype moving = 0;
    const QBObserver* watched = observer();
    for (QBRuntimeObject* object : watched->lastPassChangedObjects()) {
        const QBObserverObject* node = watched->objectsMap().objectForKey(object);
        if (node && !node->isHidden() && nodeWithID(IDOfObject(object)) && ++moving > most)
            return false;
    }
    return true;
}

void QBMasterTreeNodesDataSource::observerWillBeginUpdates(QBObserver* observer)
{
    if (observer == this->observer()) {
        // The objects are what the selection keeps (the nodes may be recreated).
        selectedBeforeBurst_ = selectedObjects();
        keptBurst_ = {};
        keptBurst_.active = observer->batchIsIncremental();
        // A list shown afresh hears each of its rows added: room for them at once.
        if (keptBurst_.active && nodes().isEmpty())
            keptBurst_.splices.reserve(size_t(observer->objectsMap().count()));
        applyingKeptBurst_ = keptBurst_.active;
        // Kept rows change only with a step, which invalidates them.
        if (!keptBurst_.active)
            invalidateRows();
        // Kept nodes stay in their groups, as shown, until the burst ends.
        if (!keptBurst_.active)
            forgetGroupNodes();
    }
    QBTreeNodesDataSource::observerWillBeginUpdates(observer);
}

QVariant QBMasterTreeNodesDataSource::observerDidAddChild(QBObserver* observer, QBRuntimeObject* parent,
                                                          const QVariant& parentAssociatedObject,
                                                          QBRuntimeObject* child, qint64 index)
{
    if (observer == this->observer() && keptBurst_.active) {
        ++keptBurst_.changes;
        keptBurst_.splicesKnown = keptBurst_.splicesKnown && !parent;
        keptBurst_.splices.push_back(index);
    }
    return QBTreeNodesDataSource::observerDidAddChild(observer, parent, parentAssociatedObject, child, index);
}

void QBMasterTreeNodesDataSource::observerDidRemoveChildren(QBObserver* observer, QBRuntimeObject* parent,
                                                            const QVariant& parentAssociatedObject,
                                                            const QList<qint64>& indexes)
{
    if (observer == this->observer() && keptBurst_.active) {
        keptBurst_.changes += indexes.size();
        keptBurst_.splicesKnown = keptBurst_.splicesKnown && !parent;
        // Several at once are removed from the last.
        for (auto index = indexes.crbegin(); index != indexes.crend(); ++index)
            keptBurst_.splices.push_back(-1 - *index);
    }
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
    // The moved row and the rows whose derived values (running totals) follow it; a burst
    // that moved and changed nothing changed no shown value.
    QBSectionsControllerProtocol* shown = controller();
    if (!shown || (keptBurst_.changes == 0 && (!observer() || observer()->lastPassChangedObjects().isEmpty())))
        return;
    for (QBSection* group : std::as_const(groups_))
        if (const qsizetype count = group->numberOfNodes(); shown && count > 0)
            shown->reloadItems(group, 0, count - 1);
}

std::optional<std::vector<qsizetype>> QBMasterTreeNodesDataSource::groupsAfterOneMove(const std::vector<GroupRun>& runs,
                                                                                     qsizetype& vanishing,
                                                                                     qsizetype& appearing) const
{
    // The old groups, less the one the moved row empties, must be the new runs, less the
    // one it opens, each holding the same rows but the moved one.
    const qsizetype total = nodes().size();
    const qsizetype oldCount = groups_.size();
    const qsizetype newCount = qsizetype(runs.size());
    const auto oldSize = [&](qsizetype g) { return (g + 1 < oldCount ? groupStarts_.at(g + 1) : total) - groupStarts_.at(g); };
    const auto newSize = [&](qsizetype r) { return (r + 1 < newCount ? runs[size_t(r) + 1].start : total) - runs[size_t(r)].start; };
    QList<qsizetype> newStarts;
    newStarts.reserve(newCount);
    for (const GroupRun& run : runs)
        newStarts.append(run.start);
    const qsizetype fromGroup = groupAndRow(groupStarts_, keptBurst_.movedFrom).first;
    const qsizetype toRun = groupAndRow(newStarts, keptBurst_.movedTo).first;
    if (fromGroup < 0 || toRun < 0 || groupStarts_.size() != oldCount)
        return std::nullopt;
    vanishing = oldSize(fromGroup) == 1 ? fromGroup : -1;
    appearing = newSize(toRun) == 1 ? toRun : -1;
    for (const bool vanishes : {false, true}) {
        for (const bool appears : {false, true}) {
            if ((vanishes && vanishing < 0) || (appears && appearing < 0))
                continue;
            if (oldCount - vanishes != newCount - appears)
                continue;
            bool same = true;
            for (qsizetype i = 0, g = 0, r = 0; same && i < oldCount - vanishes; ++i, ++g, ++r) {
                g += vanishes && g == fromGroup;
                r += appears && r == toRun;
                same = groups_.at(g)->name() == runs[size_t(r)].title && groups_.at(g)->title() == runs[size_t(r)].title
                    && oldSize(g) - (g == fromGroup) == newSize(r) - (r == toRun);
            }
            if (!same)
                continue;
            if (!vanishes)
                vanishing = -1;
            if (!appears)
                appearing = -1;
            // The run of every group once the new one is in place (-1 for the one leaving).
            std::vector<qsizetype> runOfGroup;
            runOfGroup.reserve(size_t(oldCount + appears));
            for (qsizetype g = 0, r = 0; g < oldCount || r < newCount;) {
                if (r == appearing && (g >= oldCount || g != vanishing)) {
                    runOfGroup.push_back(r++);
                    continue;
                }
                if (g >= oldCount)
                    return std::nullopt;
                runOfGroup.push_back(g == vanishing ? -1 : r++);
                ++g;
            }
            return runOfGroup;
        }
    }
    return std::nullopt;
}

bool QBMasterTreeNodesDataSource::moveAcrossChangedGroups(const std::vector<GroupRun>& runs)
{
    QBSectionsControllerProtocol* shown = controller();
    qsizetype vanishing = -1;
    qsizetype appearing = -1;
    const std::optional<std::vector<qsizetype>> runOfGroup = groupsAfterOneMove(runs, vanishing, appearing);
    if (!runOfGroup || (vanishing < 0 && appearing < 0))
        return false;
    const auto [fromGroup, fromRow] = groupAndRow(groupStarts_, keptBurst_.movedFrom);
    qsizetype from = fromGroup;
    if (appearing >= 0) {
        // The new group goes in empty, where the runs have it.
        const qsizetype at = qsizetype(std::find(runOfGroup->begin(), runOfGroup->end(), appearing) - runOfGroup->begin());
        std::unique_ptr<QBSection> group = makeGroup(runs[size_t(appearing)].title, runs[size_t(appearing)].title);
        group->addDataSource(std::make_unique<QBChildTreeNodesDataSource>());
        QBSection* made = group.get();
        QBSection* before = at < groups_.size() ? groups_.at(at) : nullptr;
        groupSet_.insert(made);
        if (!shown) {
            // Unshown groups stay in order for the controller that takes them.
            const auto next = std::find_if(ownedGroups_.begin(), ownedGroups_.end(),
                                           [&](const auto& owned) { return owned.get() == before; });
            ownedGroups_.insert(next, std::move(group));
        } else if (!shown->insertGroup(this, group, before)) {
            groupSet_.remove(made);
            return false;
        }
        groups_.insert(at, made);
        groupStarts_.insert(at, at < groupStarts_.size() ? groupStarts_.at(at) : nodes().size());
        if (from >= at)
            ++from;
    }
    const auto [toRun, toRow] = groupAndRow(groupStartsOf(runs), keptBurst_.movedTo);
    const qsizetype to = qsizetype(std::find(runOfGroup->begin(), runOfGroup->end(), toRun) - runOfGroup->begin());
    const std::pair<qsizetype, qsizetype> changed = std::minmax(keptBurst_.movedFrom, keptBurst_.movedTo);
    if (!shown)
        fillGroups(runs, *runOfGroup, changed);
    else if (!shown->moveItem(groups_.at(from), fromRow, groups_.at(to), toRow,
                              [&] { fillGroups(runs, *runOfGroup, changed); }))
        return false;
    if (vanishing >= 0) {
        QBSection* leaving = groups_.at(from);
        std::unique_ptr<QBSection> group;
        if (shown) {
            group = shown->removeGroup(this, leaving);
        } else if (const auto owned = std::find_if(ownedGroups_.begin(), ownedGroups_.end(),
                                                   [&](const auto& kept) { return kept.get() == leaving; });
                   owned != ownedGroups_.end()) {
            group = std::move(*owned);
            ownedGroups_.erase(owned);
        }
        if (!group)
            return false;
        for (QBTreeNodesDataSource* dataSource : group->dataSources())
            static_cast<QBChildTreeNodesDataSource*>(dataSource)->forgetMasterNodes();
        groupSet_.remove(leaving);
        groups_.removeAt(from);
        groupStarts_.removeAt(from);
    }
    return true;
}

QList<qsizetype> QBMasterTreeNodesDataSource::groupStartsOf(const std::vector<GroupRun>& runs)
{
    QList<qsizetype> starts;
    starts.reserve(qsizetype(runs.size()));
    for (const GroupRun& run : runs)
        starts.append(run.start);
    return starts;
}

void QBMasterTreeNodesDataSource::findRowChangingGroupInPlace(const std::vector<GroupRun>& runs)
{
    // The groups first differ at one boundary: the row there (first or last of a group,
    // before or after) is the one that changed group.
    const qsizetype total = nodes().size();
    const qsizetype oldCount = groups_.size();
    const qsizetype newCount = qsizetype(runs.size());
    qsizetype d = 0;
    while (d < oldCount && d < newCount && groupStarts_.at(d) == runs[size_t(d)].start
           && groups_.at(d)->name() == runs[size_t(d)].title && groups_.at(d)->title() == runs[size_t(d)].title)
        ++d;
    QList<qsizetype> candidates;
    for (const qsizetype start : {d < oldCount ? groupStarts_.at(d) : total, d < newCount ? runs[size_t(d)].start : total})
        for (const qsizetype row : {start, start - 1})
            if (row >= 0 && row < total && !candidates.contains(row))
                candidates.append(row);
    for (const qsizetype row : std::as_const(candidates)) {
        keptBurst_.movedFrom = keptBurst_.movedTo = row;
        qsizetype vanishing = -1;
        qsizetype appearing = -1;
        if (groupsAfterOneMove(runs, vanishing, appearing)) {
            keptBurst_.moves = keptBurst_.changes = 1;
            return;
        }
    }
    keptBurst_.movedFrom = keptBurst_.movedTo = -1;
}

std::optional<std::vector<QBMasterTreeNodesDataSource::GroupRun>> QBMasterTreeNodesDataSource::runsAfterOneMove() const
{
    const QBObserver* watched = observer();
    const qsizetype count = groups_.size();
    if (!grouper_ || !groupValuesKnown_ || !watched || watched->passCount() != groupedPass_ + 1
        || keptBurst_.moves != 1 || keptBurst_.changes != 1 || qsizetype(groupValues_.size()) != count
        || groupStarts_.size() != count)
        return std::nullopt;
    const QList<QBTreeNode*>& all = nodes();
    const qsizetype total = all.size();
    const qsizetype from = keptBurst_.movedFrom;
    const qsizetype to = keptBurst_.movedTo;
    if (from < 0 || from >= total || to < 0 || to >= total)
        return std::nullopt;
    QBRuntimeObject* moved = all.at(to)->representedObject();
    const QSet<QBRuntimeObject*>& changed = watched->lastPassChangedObjects();
    if (changed.size() != 1 || !changed.contains(moved))
        return std::nullopt;

    // The groups without the moved row.
    std::vector<GroupRun> runs;
    runs.reserve(size_t(count) + 1);
    for (qsizetype g = 0; g < count; ++g)
        runs.push_back({groupStarts_.at(g), groups_.at(g)->title(), groupValues_[size_t(g)]});
    const qsizetype left = groupAndRow(groupStarts_, from).first;
    if (left < 0 || groups_.at(left)->name() != groups_.at(left)->title())
        return std::nullopt;
    const qsizetype leftSize = (left + 1 < count ? groupStarts_.at(left + 1) : total) - groupStarts_.at(left);
    for (size_t g = size_t(left) + 1; g < runs.size(); ++g)
        --runs[g].start;
    if (leftSize == 1) {
        if (left > 0 && left + 1 < count && sameGroupValue(runs[size_t(left) - 1].value, runs[size_t(left) + 1].value))
            return std::nullopt; // its neighbours would join
        runs.erase(runs.begin() + left);
    }

    // The moved row joins the group before or after it, or opens its own between them.
    const auto groupOfRow = [&](qsizetype row) {
        const auto after = std::upper_bound(runs.cbegin(), runs.cend(), row,
                                            [](qsizetype r, const GroupRun& run) { return r < run.start; });
        return qsizetype(after - runs.cbegin()) - 1;
    };
    const QVariant value = grouper_->valueForObject(moved);
    const QString title = grouper_->titleForObject(moved);
    const qsizetype before = to > 0 ? groupOfRow(to - 1) : -1;
    const qsizetype after = to < total - 1 ? groupOfRow(to) : -1;
    const auto joins = [&](qsizetype g) { return g >= 0 && sameGroupValue(value, runs[size_t(g)].value); };
    qsizetype shiftedFrom = 0;
    if (before >= 0 && before == after) {
        if (!joins(before) || title != runs[size_t(before)].title)
            return std::nullopt; // it cuts a group in two
        shiftedFrom = before + 1;
    } else if (joins(before)) {
        if (title != runs[size_t(before)].title)
            return std::nullopt;
        shiftedFrom = before + 1;
    } else if (joins(after)) {
        if (title != runs[size_t(after)].title)
            return std::nullopt;
        shiftedFrom = after + 1; // it is that group's first row now
    } else {
        runs.insert(runs.begin() + (before + 1), GroupRun{to, title, value});
        shiftedFrom = before + 2;
    }
    for (size_t g = size_t(shiftedFrom); g < runs.size(); ++g)
        ++runs[g].start;
    return runs;
}

std::optional<std::vector<QBMasterTreeNodesDataSource::GroupRun>>
QBMasterTreeNodesDataSource::runsAfterSplices(std::vector<SplicedRun>& origins) const
{
    origins.clear();
    const QBObserver* watched = observer();
    const qsizetype count = groups_.size();
    if (!grouper_ || !groupValuesKnown_ || !watched || watched->passCount() != groupedPass_ + 1 || keptBurst_.moves != 0
        || !keptBurst_.splicesKnown || keptBurst_.splices.empty() || qsizetype(keptBurst_.splices.size()) != keptBurst_.changes
        || qsizetype(groupValues_.size()) != count || groupStarts_.size() != count)
        return std::nullopt;
    for (qsizetype g = 0; g < count; ++g)
        if (groups_.at(g)->name() != groups_.at(g)->title())
            return std::nullopt;
    const QList<QBTreeNode*>& all = nodes();

    // The removals come first, from the end or from the front of the list as it stands:
    // as places in the old list, ascending. Then the additions, ascending: each one's
    // index is its place in the final list.
    std::vector<qsizetype> heard;
    std::vector<qsizetype> added;
    for (const qint64 step : keptBurst_.splices) {
        if (step >= 0) {
            if (!added.empty() && step <= added.back())
                return std::nullopt;
            added.push_back(qsizetype(step));
        } else if (!added.empty()) {
            return std::nullopt; // a later addition's index would not be its final place
        } else {
            heard.push_back(qsizetype(-1 - step));
        }
    }
    const std::optional<std::vector<qsizetype>> places = placesOfRemovals(heard);
    if (!places)
        return std::nullopt;
    const std::vector<qsizetype>& removed = *places;
    const qsizetype oldTotal = all.size() + qsizetype(removed.size()) - qsizetype(added.size());
    if (!removed.empty() && (removed.front() < 0 || removed.back() >= oldTotal))
        return std::nullopt;

    // The groups less the removed rows, in one walk: an emptied group goes, unless the
    // groups around it would join.
    std::vector<GroupRun> kept;
    std::vector<SplicedRun> keptFrom;
    kept.reserve(size_t(count));
    keptFrom.reserve(size_t(count));
    size_t r = 0;
    qsizetype shift = 0;
    bool emptiedBefore = false;
    for (qsizetype g = 0; g < count; ++g) {
        const qsizetype start = groupStarts_.at(g);
        const qsizetype end = g + 1 < count ? groupStarts_.at(g + 1) : oldTotal;
        qsizetype gone = 0;
        for (; r < removed.size() && removed[r] < end; ++r)
            ++gone;
        if (gone == end - start) {
            emptiedBefore = true;
            shift += gone;
            continue;
        }
        if (emptiedBefore && !kept.empty() && sameGroupValue(kept.back().value, groupValues_[size_t(g)]))
            return std::nullopt; // its neighbours would join
        emptiedBefore = false;
        kept.push_back({start - shift, groups_.at(g)->title(), groupValues_[size_t(g)]});
        keptFrom.push_back({g, gone > 0});
        shift += gone;
    }

    // The additions in one walk of those groups: each joins the group before or after it,
    // or opens its own between them.
    std::vector<GroupRun> runs;
    std::vector<SplicedRun> from;
    runs.reserve(kept.size() + added.size());
    from.reserve(kept.size() + added.size());
    size_t next = 0;          // the first kept group not passed yet
    qsizetype addedSoFar = 0; // the kept groups not passed yet start that much later
    qsizetype total = oldTotal - qsizetype(removed.size());
    const auto pass = [&] {
        runs.push_back(kept[next]);
        runs.back().start += addedSoFar;
        from.push_back(keptFrom[next++]);
    };
    for (const qsizetype at : added) {
        if (at > total || at >= all.size())
            return std::nullopt;
        const qsizetype place = at - addedSoFar; // among the kept rows
        while (next < kept.size() && kept[next].start < place)
            pass();
        // A group takes its title from its first row: only a row that becomes one is asked its title.
        QBRuntimeObject* object = all.at(at)->representedObject();
        const QVariant value = grouper_->valueForObject(object);
        const bool nextStartsHere = next < kept.size() && kept[next].start == place;
        if (at > 0 && at < total && !nextStartsHere) {
            if (!sameGroupValue(value, runs.back().value))
                return std::nullopt; // it cuts a group in two
            from.back().refilled = true;
        } else if (at > 0 && sameGroupValue(value, runs.back().value)) {
            from.back().refilled = true;
        } else if (nextStartsHere && sameGroupValue(value, kept[next].value)) {
            if (grouper_->titleForObject(object) != kept[next].title)
                return std::nullopt; // the group would change its title
            pass(); // it is that group's first row now
            runs.back().start = at;
            from.back().refilled = true;
        } else {
            runs.push_back({at, grouper_->titleForObject(object), value});
            from.push_back({-1, true});
        }
        ++addedSoFar;
        ++total;
    }
    while (next < kept.size())
        pass();
    if (total != all.size())
        return std::nullopt;
    // Rows changed in place keep these runs only when they still have their run's value.
    QList<qsizetype> starts = groupStartsOf(runs);
    for (QBRuntimeObject* object : watched->lastPassChangedObjects()) {
        const QBObserverObject* node = watched->objectsMap().objectForKey(object);
        if (!node || node->isHidden())
            continue;
        if (node->parent())
            return std::nullopt;
        const qsizetype g = groupAndRow(starts, watched->indexOf(*node)).first;
        if (g < 0 || !sameGroupValue(grouper_->valueForObject(object), runs[size_t(g)].value)
            || grouper_->titleForObject(object) != runs[size_t(g)].title)
            return std::nullopt;
    }
    origins = std::move(from);
    return runs;
}

void QBMasterTreeNodesDataSource::applySplices(const std::vector<GroupRun>& runs, const std::vector<SplicedRun>& origins)
{
    // Only the groups the splices touched take their nodes again; the others keep theirs
    // at their new first index.
    const QList<QBTreeNode*>& all = nodes();
    std::vector<bool> stays(size_t(groups_.size()), false);
    QList<QBSection*> groups;
    groups.reserve(qsizetype(runs.size()));
    for (size_t r = 0; r < runs.size(); ++r) {
        QBSection* group = nullptr;
        if (origins[r].group >= 0) {
            group = groups_.at(origins[r].group);
            stays[size_t(origins[r].group)] = true;
        } else {
            std::unique_ptr<QBSection> made = makeGroup(runs[r].title, runs[r].title);
            made->addDataSource(std::make_unique<QBChildTreeNodesDataSource>());
            group = made.get();
            groupSet_.insert(group);
            ownedGroups_.push_back(std::move(made));
        }
        groups.append(group);
        const QList<QBTreeNodesDataSource*> children = group->dataSources();
        if (children.isEmpty())
            continue;
        auto* child = static_cast<QBChildTreeNodesDataSource*>(children.first());
        const qsizetype start = runs[r].start;
        if (origins[r].refilled) {
            const qsizetype end = r + 1 < runs.size() ? runs[r + 1].start : all.size();
            if (origins[r].group >= 0)
                child->spliceMasterNodes(all.mid(start, end - start), start);
            else
                child->setMasterNodes(all.mid(start, end - start), start);
        } else {
            child->setMasterStart(start);
        }
    }
    for (qsizetype g = 0; g < groups_.size(); ++g) {
        if (stays[size_t(g)])
            continue;
        QBSection* leaving = groups_.at(g);
        for (QBTreeNodesDataSource* dataSource : leaving->dataSources())
            static_cast<QBChildTreeNodesDataSource*>(dataSource)->forgetMasterNodes();
        groupSet_.remove(leaving);
        // A group the controller holds goes when it gives the groups back.
        std::erase_if(ownedGroups_, [&](const auto& owned) { return owned.get() == leaving; });
    }
    groups_ = std::move(groups);
    groupStarts_ = groupStartsOf(runs);
    rememberGroupValues(runs);
}

void QBMasterTreeNodesDataSource::endKeptBurst()
{
    finishPendingChanges();
    applyingKeptBurst_ = false;
    QBSectionsControllerProtocol* shown = controller();
    const auto finishWithGroups = [&] {
        QBTreeNodesDataSource::observerDidEndUpdates(observer());
        announceValuesChanged();
        if (shown)
            setSelectedObjects(std::exchange(selectedBeforeBurst_, {}), false);
    };
    if (keptBurst_.changes == 0 && shouldUpdateTreeView() && groupsHoldAfterChangesInPlace()) {
        groupedPass_ = observer()->passCount();
        finishWithGroups();
        return;
    }
    std::optional<std::vector<GroupRun>> afterOneMove = runsAfterOneMove();
    std::vector<SplicedRun> spliced;
    if (!afterOneMove)
        afterOneMove = runsAfterSplices(spliced);
    const std::vector<GroupRun> runs = afterOneMove ? std::move(*afterOneMove) : groupRuns();
    if (keptBurst_.changes == 0 && !(sameGroups(runs) && groupStarts_ == groupStartsOf(runs)))
        findRowChangingGroupInPlace(runs);
    const bool oneMove = keptBurst_.moves == 1 && keptBurst_.changes == 1;
    const auto finish = [&] {
        rememberGroupValues(runs);
        finishWithGroups();
    };
    // While the view's updates are suspended it hears the reload a rebuild would give.
    if ((keptBurst_.changes == 0 || oneMove) && shouldUpdateTreeView()) {
        qsizetype vanishing = -1;
        qsizetype appearing = -1;
        const std::optional<std::vector<qsizetype>> sameShape =
            oneMove ? groupsAfterOneMove(runs, vanishing, appearing) : std::nullopt;
        if (keptBurst_.changes == 0 ? sameGroups(runs) && groupStarts_ == groupStartsOf(runs)
                                    : sameShape && vanishing < 0 && appearing < 0) {
            const auto [fromGroup, fromRow] = groupAndRow(groupStarts_, keptBurst_.movedFrom);
            const auto [toGroup, toRow] = groupAndRow(groupStartsOf(runs), keptBurst_.movedTo);
            const std::pair<qsizetype, qsizetype> changed = std::minmax(keptBurst_.movedFrom, keptBurst_.movedTo);
            const bool staysInPlace = !oneMove || (fromGroup == toGroup && fromRow == toRow);
            if (staysInPlace || !shown) {
                if (oneMove)
                    fillGroups(runs, *sameShape, changed);
                finish();
                return;
            }
            if (shown->moveItem(groups_.at(fromGroup), fromRow, groups_.at(toGroup), toRow,
                                [&] { fillGroups(runs, *sameShape, changed); })) {
                finish();
                return;
            }
        } else if (sameShape && moveAcrossChangedGroups(runs)) {
            finish();
            return;
        }
    }
    // Anything else: the groups are cut again inside one reload, as after a rebuild (from the
    // runs just read: reading every row's group twice would double the burst's cost).
    if (shown)
        shown->willReloadData();
    if (!spliced.empty()) {
        applySplices(runs, spliced);
    } else {
        knownRuns_ = runs;
        createGroups();
        knownRuns_.reset();
    }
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
    lastShape_ = {grouperGeneration_, observer->sortDescriptors(), true};
    if (keptBurst_.active) {
        endKeptBurst();
        return;
    }
    applyingKeptBurst_ = false;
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
