#include "ZVStatisticsController.h"

#include "ZVStatisticsDataSource.h"

#include <QHeaderView>
#include <QTreeView>

ZVStatisticsController::ZVStatisticsController(std::unique_ptr<ZVStatisticsDataSource> dataSource, QObject* parent)
    : QBViewController(parent)
    , dataSource_(std::move(dataSource))
{
}

ZVStatisticsController::~ZVStatisticsController() = default;

QTreeView* ZVStatisticsController::treeView()
{
    return static_cast<QTreeView*>(view());
}

void ZVStatisticsController::loadView()
{
    auto* tree = new QTreeView;
    tree->setObjectName(QStringLiteral("statisticsTable"));
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setUniformRowHeights(true);
    tree->setModel(dataSource_.get());
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setStretchLastSection(false);
    connect(dataSource_.get(), &QAbstractItemModel::modelReset, tree, &QTreeView::expandAll);
    setView(tree);
}

void ZVStatisticsController::setStatistics(std::shared_ptr<ZVStatistics> statistics)
{
    dataSource_->setStatistics(std::move(statistics));
}
