/*
 * Supplies the nodes of the institution list, sorted by name, and the cell that draws them.
 * Selecting a node runs the double-click handler at once, so one click is enough to choose an
 * institution.
 */
#include "ZVFactorySettingsDataSource.h"

#include "ZVFinancialInstitutionCell.h"

#include "foundation/QBObserver.h"
#include "platform/QBSortDescriptor.h"
#include "window/QBTreeNode.h"

QB_DEFINE_RUNTIME_CLASS(ZVFactorySettingsDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVFactorySettingsDataSource>&) {})

ZVFactorySettingsDataSource::ZVFactorySettingsDataSource() : QBStandardTreeNodesDataSource(Name)
{
    // Starts with no objects to observe; the sort order is set before the observer is handed over.
    auto observer = std::make_unique<QBObserver>(QList<QBRuntimeObject*>{});
    observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
}

ZVFactorySettingsDataSource::~ZVFactorySettingsDataSource()
{
    delete cell_.data();
}

void ZVFactorySettingsDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    QBStandardTreeNodesDataSource::setSelectedNodes(nodes);
    // Clearing the selection chooses nothing. With several nodes only the first is reported.
    if (nodes.isEmpty() || !doubleClickHandler())
        return;
    QBTreeNode* first = nodes.first();
    doubleClickHandler()(this, first, objectForItem(first));
}

QWidget* ZVFactorySettingsDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    if (node && (columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode")) {
        // Created on first use and then returned for every node, so it must not be taken as
        // holding one row's state.
        if (!cell_)
            cell_ = new ZVFinancialInstitutionCell;
        return cell_;
    }
    return QBStandardTreeNodesDataSource::viewForItem(node, columnIdentifier);
}
