#pragma once

#include "window/QBTreeNodesDataSource.h"

// The list of one group of a master data source: it shows nodes the master made and
// registered (their parent data source stays the master, which answers every hook of
// their rows), with sibling links inside the group only. No observer of its own.
class QBChildTreeNodesDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(QBChildTreeNodesDataSource)
public:
    explicit QBChildTreeNodesDataSource(const QString& name = QString());

    // Entry k: the index among the master's top-level nodes of this list's node k.
    const QList<quint64>& masterDataSourceIndexes() const { return masterDataSourceIndexes_; }
    // The group's nodes, in order, with their master indexes.
    void setMasterNodes(const QList<QBTreeNode*>& nodes, const QList<quint64>& masterIndexes);
    // Before the master's nodes go: the list lets go of them without touching them.
    void forgetMasterNodes();

private:
    QList<quint64> masterDataSourceIndexes_;
};
