#pragma once

#include "window/QBTreeNodesDataSource.h"

// The list of one group of a master data source: it shows nodes the master made and
// registered (their parent data source stays the master, which answers every hook of
// their rows), with sibling links inside the group only. No observer of its own.
class QBChildTreeNodesDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(QBChildTreeNodesDataSource)
public:
    explicit QBChildTreeNodesDataSource(const QString& name = QString());

    // Entry k: the index among the master's top-level nodes of this list's node k (a group
    // is a run of consecutive master nodes, so only its first index is kept).
    QList<quint64> masterDataSourceIndexes() const;
    qsizetype masterStart() const { return masterStart_; }
    // The group's nodes, in order, the first at that master index.
    void setMasterNodes(const QList<QBTreeNode*>& nodes, qsizetype masterStart);
    // The same after rows of the group were added or removed (the removed ones no longer
    // registered): only the rows around them are linked again.
    void spliceMasterNodes(const QList<QBTreeNode*>& nodes, qsizetype masterStart);
    // The same nodes at another master index (rows added or removed before them).
    void setMasterStart(qsizetype masterStart) { masterStart_ = masterStart; }
    // Before the master's nodes go: the list lets go of them without touching them.
    void forgetMasterNodes();

private:
    qsizetype masterStart_ = 0;
};
