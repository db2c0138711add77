#include "bank/screens/ZVLinxoProvidersDataSource.h"

#include "bank/screens/ZVLinxoProviderCell.h"

#include "foundation/QBObserver.h"

QB_DEFINE_RUNTIME_CLASS(ZVLinxoProvidersDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVLinxoProvidersDataSource>&) {})

ZVLinxoProvidersDataSource::ZVLinxoProvidersDataSource() : QBStandardTreeNodesDataSource(Name)
{
    auto observer = std::make_unique<QBObserver>(QList<QBRuntimeObject*>{});
    observer->setUpdateKeyPaths({QStringLiteral("icon")});
    setObserver(std::move(observer));
}

ZVLinxoProvidersDataSource::~ZVLinxoProvidersDataSource()
{
    delete cell_.data();
}

void ZVLinxoProvidersDataSource::setSelectedNodes(const QList<QBTreeNode*>&)
{
    QBStandardTreeNodesDataSource::setSelectedNodes({});
}

QWidget* ZVLinxoProvidersDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    if (node && (columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode")) {
        if (!cell_)
            cell_ = new ZVLinxoProviderCell;
        return cell_;
    }
    return QBStandardTreeNodesDataSource::viewForItem(node, columnIdentifier);
}
