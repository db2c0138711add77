/*
 * Feeds the outline with institutions from an observer that also watches their icon, so a logo
 * that arrives late leads to a reload of its row. Whatever selection is asked for, an empty one is
 * passed on.
 */
#include "bank/screens/ZVLinxoProvidersDataSource.h"

#include "bank/screens/ZVLinxoProviderCell.h"

#include "foundation/QBObserver.h"
#include "window/QBSectionsControllerProtocol.h"
#include "window/QBTreeNode.h"

QB_DEFINE_RUNTIME_CLASS(ZVLinxoProvidersDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVLinxoProvidersDataSource>&) {})

ZVLinxoProvidersDataSource::ZVLinxoProvidersDataSource() : QBStandardTreeNodesDataSource(Name)
{
    auto observer = std::make_unique<QBObserver>(QList<QBRuntimeObject*>{});
    observer->setDelegateKeyPaths({QStringLiteral("icon")});
    setObserver(std::move(observer));
}

ZVLinxoProvidersDataSource::~ZVLinxoProvidersDataSource()
{
    // The cell is made without a parent. If a widget that took it over has already deleted it, the
    // QPointer is null and this does nothing.
    delete cell_.data();
}

void ZVLinxoProvidersDataSource::setSelectedNodes(const QList<QBTreeNode*>&)
{
    QBStandardTreeNodesDataSource::setSelectedNodes({});
}

QWidget* ZVLinxoProvidersDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    // An empty column identifier counts as the tree column. One cell serves all nodes, so a caller
    // must not keep it as the widget of one row.
    if (node && (columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode")) {
        if (!cell_)
            cell_ = new ZVLinxoProviderCell;
        return cell_;
    }
    return QBStandardTreeNodesDataSource::viewForItem(node, columnIdentifier);
}

void ZVLinxoProvidersDataSource::observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                                         const QVariant& associatedObject,
                                                                         const QString& keyPath)
{
    QBStandardTreeNodesDataSource::observerRepresentedObjectDidChangeValue(observer, object, associatedObject, keyPath);
    QBTreeNode* node = nodeOfAssociatedObject(associatedObject);
    // A node without a visible row needs no redraw.
    if (node && controller() && controller()->rowForItem(node) >= 0)
        controller()->reloadItem(node);
}
