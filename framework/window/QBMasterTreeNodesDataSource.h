#pragma once

#include "window/QBChildTreeNodesDataSource.h"
#include "window/QBGrouper.h"
#include "window/QBSection.h"
#include "window/QBTreeNodesDataSource.h"

#include <QSet>

#include <memory>
#include <optional>
#include <vector>

// A list whose rows are cut into groups after every change: its observer rebuilds
// every node per burst, then runs of consecutive rows with equal grouping values
// become groups (sections holding a child data source each). The burst ends with
// one reload, after which the groups' expansion, the selection (by object), the
// scroll position and the edited row are as before. Without a grouper, no groups.
//
// A subclass whose nodes can outlive a burst (keepsNodesAcrossBursts) has small
// bursts, and bursts of rows added and removed while few rows changed (a new filter's
// among them), under the same grouper and sort order, applied to the nodes it has:
// one row moved among unchanged groups reaches the view as one row move (with the row
// of the group it opens inserted before it, the row of the group it empties removed
// after it), values changed in place as changed rows, anything else as the reload
// above. Rows added and removed mend only the groups they fall in.
class QBMasterTreeNodesDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(QBMasterTreeNodesDataSource)
public:
    explicit QBMasterTreeNodesDataSource(const QString& name);
    ~QBMasterTreeNodesDataSource() override;

    const std::optional<QBGrouper>& grouper() const { return grouper_; }
    void setGrouper(std::optional<QBGrouper> grouper)
    {
        grouper_ = std::move(grouper);
        ++grouperGeneration_;
    }
    // The groups of the last createGroups, in order.
    const QList<QBSection*>& groups() const { return groups_; }
    QSet<QString>& collapsedGroups() { return collapsedGroups_; }
    const QSet<QString>& collapsedGroups() const { return collapsedGroups_; }

    // The class of the groups' sections: QBSection; subclasses answer theirs.
    virtual std::unique_ptr<QBSection> makeGroup(const QString& name, const QString& title) const;
    // Cuts the top-level nodes into groups; subclasses extend it, calling it first.
    virtual void createGroups();
    // No grouper here; subclasses set one matching the primary sort key.
    virtual void updateGrouper() { setGrouper(std::nullopt); }
    // The outline view shows the observer's order (its header follows), then a grouper
    // for the new primary key.
    void sortDescriptorsDidChange() override;

    // The controller that shows the groups takes them and gives them back.
    std::vector<std::unique_ptr<QBSection>> takeGroups();
    void returnGroup(std::unique_ptr<QBSection> group);
    bool isGroup(const QBSection* section) const { return groupSet_.contains(section); }
    // The group child holding the master's top-level node at that index; none outside the groups.
    QBChildTreeNodesDataSource* childForMasterIndex(qsizetype index) const;

    // Rebuild mode: every burst recreates all nodes.
    void setObserver(std::unique_ptr<QBObserver> observer);
    bool updatesSiblings() const override { return false; }
    void computeRows() override;
    bool invalidateRows() override;
    void observerWillBeginUpdates(QBObserver* observer) override;
    QVariant observerDidAddChild(QBObserver* observer, QBRuntimeObject* parent, const QVariant& parentAssociatedObject,
                                 QBRuntimeObject* child, qint64 index) override;
    void observerDidRemoveChildren(QBObserver* observer, QBRuntimeObject* parent,
                                   const QVariant& parentAssociatedObject, const QList<qint64>& indexes) override;
    void observerDidMoveChild(QBObserver* observer, qint64 oldIndex, QBRuntimeObject* oldParent,
                              const QVariant& oldParentAssociatedObject, qint64 newIndex, QBRuntimeObject* newParent,
                              const QVariant& newParentAssociatedObject) override;
    void observerDidEndUpdates(QBObserver* observer) override;
    bool observerTakesIncrementalBatch(QBObserver* observer, qsizetype steps) override;
    // Whether the last burst kept the nodes it had (applied as changes).
    bool lastBurstKeptNodes() const { return keptBurst_.active; }

protected:
    // Whether the nodes may outlive a burst: the node-creation hooks made nothing
    // that the next burst would make differently. No by default (every burst
    // recreates every node).
    virtual bool keepsNodesAcrossBursts() const { return false; }
    bool announcesIncrementalBursts() const override { return false; }

private:
    // One run of equal grouping values: its first master index and its title.
    struct GroupRun {
        qsizetype start;
        QString title;
        QVariant value;
    };
    void forgetGroupNodes();
    std::vector<GroupRun> groupRuns() const;
    // The groups take the master's current nodes, cut at the runs (same count as the groups).
    void fillGroups(const std::vector<GroupRun>& runs);
    // The same through the run of each group (-1: the group is left empty); with
    // keepOutside, a group wholly outside that range of master indexes whose place
    // and size are unchanged keeps its nodes.
    void fillGroups(const std::vector<GroupRun>& runs, const std::vector<qsizetype>& runOfGroup,
                    const std::optional<std::pair<qsizetype, qsizetype>>& keepOutside);
    static QList<qsizetype> groupStartsOf(const std::vector<GroupRun>& runs);
    // After one move: the run of each group (the new one, if the move opens a group,
    // included; -1 for the one it empties), with the indexes of the emptied group and of
    // the new run (-1 each when none); none when the runs are not the groups changed by that move.
    std::optional<std::vector<qsizetype>> groupsAfterOneMove(const std::vector<GroupRun>& runs, qsizetype& vanishing,
                                                             qsizetype& appearing) const;
    // The move into a group not shown yet or out of a group it empties: the new group's
    // row, the row move, the emptied group's row; false when the controller cannot tell them.
    bool moveAcrossChangedGroups(const std::vector<GroupRun>& runs);
    // A burst without moves whose groups changed: when one row changed group in place,
    // it is taken as that row's move (from and to its own index).
    void findRowChangingGroupInPlace(const std::vector<GroupRun>& runs);
    bool sameGroups(const std::vector<GroupRun>& runs) const;
    // Where a master index is shown: the group and the row in it.
    std::pair<qsizetype, qsizetype> groupAndRow(const QList<qsizetype>& starts, qsizetype masterIndex) const;
    void endKeptBurst();
    // A burst without additions, removals or moves leaves the groups as they are when
    // every changed shown row still has its group's value (read for those rows only).
    bool groupsHoldAfterChangesInPlace() const;
    void rememberGroupValues(const std::vector<GroupRun>& runs);
    // After a burst of one move and no other change, the runs from the groups and the
    // moved row's value alone; none when they cannot tell (a group split or two joined).
    std::optional<std::vector<GroupRun>> runsAfterOneMove() const;
    // Where a run after splices comes from: the group it was (-1: a new one), and whether
    // its rows changed (else they are that group's, shifted).
    struct SplicedRun {
        qsizetype group;
        bool refilled;
    };
    // The same after a burst of removals then additions (in list order) of top-level rows:
    // the groups edited at those rows alone, with the origin of each; none when they cannot tell.
    std::optional<std::vector<GroupRun>> runsAfterSplices(std::vector<SplicedRun>& origins) const;
    // The groups become those runs: the touched ones refilled, the others shifted.
    void applySplices(const std::vector<GroupRun>& runs, const std::vector<SplicedRun>& origins);
    void announceValuesChanged();
    // Whether at most that many rows of the observer's batch can move.
    bool fewRowsMayMove(qsizetype most) const;

    std::optional<QBGrouper> grouper_;
    QList<QBSection*> groups_;
    QSet<const QBSection*> groupSet_;
    // The groups no controller has taken.
    std::vector<std::unique_ptr<QBSection>> ownedGroups_;
    // The first master index of every group, ascending.
    QList<qsizetype> groupStarts_;
    QSet<QString> collapsedGroups_;
    // The grouping value of every group, when known, and the observer's pass they were
    // known after.
    std::vector<QVariant> groupValues_;
    bool groupValuesKnown_ = false;
    quint64 groupedPass_ = 0;
    QList<QBRuntimeObject*> selectedBeforeBurst_;
    quint64 grouperGeneration_ = 0;
    // What the last burst was made under: a batch under anything else rebuilds.
    struct Shape {
        quint64 grouperGeneration = 0;
        QList<QBSortDescriptor> sortDescriptors;
        bool known = false;
    } lastShape_;
    // The changes of a burst applied to the kept nodes.
    struct KeptBurst {
        bool active = false;
        qsizetype changes = 0;
        qsizetype moves = 0;
        qint64 movedFrom = -1;
        qint64 movedTo = -1;
        // The top-level rows removed and added, in the order heard (an index each: -1 - i
        // for a removal at i); cleared for good by anything else.
        std::vector<qint64> splices;
        bool splicesKnown = true;
    } keptBurst_;
    bool applyingKeptBurst_ = false;
    // The runs of the current nodes, when the burst has just read them for createGroups.
    std::optional<std::vector<GroupRun>> knownRuns_;
};
