/*
 * Has the sidebar measure its rows again when the interface size changes, and builds the data
 * sources of fixed entries. The controller owns the objects behind those entries, while their
 * nodes only point to them.
 */
#include "document/QBLibraryController.h"

#include "controls/QBImageExtensions.h"
#include "document/QBLibraryControllerItem.h"
#include "foundation/QBStringExtensions.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"

QBLibraryController::QBLibraryController(QObject* parent) : QBSectionsController(parent)
{
    sizeToken_ = QBNotificationCenter::defaultCenter().addObserver(
        QBUserInterfaceSizeDidChangeNotification, nullptr,
        [this](const QBNotification&) { userInterfaceSizeDidChange(); });
}

QBLibraryController::~QBLibraryController() = default;

void QBLibraryController::userInterfaceSizeDidChange()
{
    if (treeView())
        treeView()->noteHeightOfRowsChanged();
}

std::unique_ptr<QBTreeNodesDataSource> QBLibraryController::createDataSourceForItemWithID(const QString& identifier)
{
    const QString text = QB::localizedString(identifier);
    // Nodes get a raw pointer to the item, so it must outlive them. Each item has its own
    // allocation, so a growing vector does not move it.
    items_.push_back(std::make_unique<QBLibraryControllerItem>(text.isEmpty() ? identifier : text,
                                                               QB::imageNamed(identifier)));
    auto node = std::make_unique<QBTreeNode>(true, items_.back().get(), identifier, ItemViewIdentifier);
    return QBTreeNodesDataSource::dataSourceWithNode(std::move(node));
}
