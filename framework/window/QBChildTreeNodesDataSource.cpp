#include "window/QBChildTreeNodesDataSource.h"

#include "platform/QBClass.h"

QB_DEFINE_RUNTIME_CLASS(QBChildTreeNodesDataSource, QBTreeNodesDataSource, [](QBClassBuilder<QBChildTreeNodesDataSource>&) {})

QBChildTreeNodesDataSource::QBChildTreeNodesDataSource(const QString& name) : QBTreeNodesDataSource(name) {}

void QBChildTreeNodesDataSource::setMasterNodes(const QList<QBTreeNode*>& nodes, const QList<quint64>& masterIndexes)
{
    forgetMasterNodes();
    QList<qint64> indexes;
    indexes.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i)
        indexes.append(i);
    insertNodes(nodes, indexes);
    masterDataSourceIndexes_ = masterIndexes;
}

void QBChildTreeNodesDataSource::forgetMasterNodes()
{
    forgetTopLevelNodes();
    masterDataSourceIndexes_.clear();
}
