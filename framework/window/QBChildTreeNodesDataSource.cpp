/*
 * Shows a run of another data source's nodes as its own top level, remembering just the run's
 * first index; a change either relinks the whole run or splices it.
 */
#include "window/QBChildTreeNodesDataSource.h"

#include "platform/QBClass.h"

QB_DEFINE_RUNTIME_CLASS(QBChildTreeNodesDataSource, QBTreeNodesDataSource, [](QBClassBuilder<QBChildTreeNodesDataSource>&) {})

QBChildTreeNodesDataSource::QBChildTreeNodesDataSource(const QString& name) : QBTreeNodesDataSource(name) {}

QList<quint64> QBChildTreeNodesDataSource::masterDataSourceIndexes() const
{
    QList<quint64> indexes;
    indexes.reserve(nodes().size());
    // A start of 10 and three nodes give 10, 11, 12.
    for (qsizetype i = 0; i < nodes().size(); ++i)
        indexes.append(quint64(masterStart_ + i));
    return indexes;
}

void QBChildTreeNodesDataSource::setMasterNodes(const QList<QBTreeNode*>& nodes, qsizetype masterStart)
{
    forgetMasterNodes();
    setTopLevelNodes(nodes);
    // Set last, because forgetting the old nodes resets it to 0.
    masterStart_ = masterStart;
}

void QBChildTreeNodesDataSource::spliceMasterNodes(const QList<QBTreeNode*>& nodes, qsizetype masterStart)
{
    // When the splice is refused, the whole list is set anew.
    if (!spliceTopLevelNodes(nodes)) {
        setMasterNodes(nodes, masterStart);
        return;
    }
    masterStart_ = masterStart;
}

void QBChildTreeNodesDataSource::forgetMasterNodes()
{
    forgetTopLevelNodes();
    masterStart_ = 0;
}
