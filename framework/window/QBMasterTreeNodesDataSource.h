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
class QBMasterTreeNodesDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(QBMasterTreeNodesDataSource)
public:
    explicit QBMasterTreeNodesDataSource(const QString& name);
    ~QBMasterTreeNodesDataSource() override;

    const std::optional<QBGrouper>& grouper() const { return grouper_; }
    void setGrouper(std::optional<QBGrouper> grouper) { grouper_ = std::move(grouper); }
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
    void observerDidEndUpdates(QBObserver* observer) override;

private:
    void forgetGroupNodes();

    std::optional<QBGrouper> grouper_;
    QList<QBSection*> groups_;
    QSet<const QBSection*> groupSet_;
    // The groups no controller has taken.
    std::vector<std::unique_ptr<QBSection>> ownedGroups_;
    // The first master index of every group, ascending.
    QList<qsizetype> groupStarts_;
    QSet<QString> collapsedGroups_;
    QList<QBRuntimeObject*> selectedBeforeBurst_;
};
