/*
 * Builds the pie chart screen, with the table on the left and two stacked pies on the right, and
 * keeps the two sides in step. A table selection goes through selectionDidChange to the data
 * source, which refills the captions and both pies. A model reset queues selectFirstRow, whose own
 * selection change then takes the same path. When either pie lays out its captions, a common size
 * limit is set on both.
 */
#include "ZVPieChartController.h"

#include "ZVPieChartStatisticsDataSource.h"
#include "ZVStatisticsController.h"
#include "controls/QBPieView.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

ZVPieChartController::ZVPieChartController(QObject* parent)
    : ZVSplitsReportController(std::make_unique<ZVPieChartStatisticsDataSource>(), parent)
{
}

ZVPieChartStatisticsDataSource* ZVPieChartController::pieDataSource() const
{
    // The unchecked cast rests on the constructor, which hands the base class a
    // ZVPieChartStatisticsDataSource; passing another class there would break it.
    return static_cast<ZVPieChartStatisticsDataSource*>(statisticsController()->dataSource());
}

QWidget* ZVPieChartController::makeContentView()
{
    auto* splitter = new QSplitter(Qt::Horizontal);
    QTreeView* table = statisticsController()->treeView();
    splitter->addWidget(table);
    auto* pies = new QWidget;
    auto* layout = new QVBoxLayout(pies);
    QLabel* labels[2] = {};
    QBPieView* views[2] = {};
    // Tags start at 1 and the arrays at 0, so ExpenseTag (1) fills slot 0 and IncomeTag (2) fills
    // slot 1.
    for (int tag : {ZVPieChartStatisticsDataSource::ExpenseTag, ZVPieChartStatisticsDataSource::IncomeTag}) {
        labels[tag - 1] = new QLabel(pies);
        labels[tag - 1]->setAlignment(Qt::AlignCenter);
        views[tag - 1] = new QBPieView(pies);
        // The tag has to be set before setPieViews below, because the data source tells the pies
        // apart by it alone.
        ZVPieChartStatisticsDataSource::setTag(views[tag - 1], tag);
        layout->addWidget(labels[tag - 1]);
        layout->addWidget(views[tag - 1], 1);
    }
    expensePieView_ = views[0];
    incomePieView_ = views[1];
    // Side by side, the two legends read in one size: the smaller of the two the pies would pick.
    for (QBPieView* pie : views)
        connect(pie, &QBPieView::captionsDidLayOut, this, [this] { shareCaptionSize(); });
    pieDataSource()->setLabels(labels[0], labels[1]);
    pieDataSource()->setPieViews(expensePieView_, incomePieView_);
    splitter->addWidget(pies);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionDidChange(); });
    // After the table's own handler, which expands the rows.
    connect(pieDataSource(), &QAbstractItemModel::modelReset, this, [this] { selectFirstRow(); }, Qt::QueuedConnection);
    return splitter;
}

void ZVPieChartController::selectionDidChange()
{
    const QModelIndexList rows = statisticsController()->treeView()->selectionModel()->selectedRows();
    pieDataSource()->setSelectedItem(rows.isEmpty() ? nullptr : pieDataSource()->itemAtIndex(rows.first()));
}

void ZVPieChartController::shareCaptionSize()
{
    // Both pointers stay null until makeContentView has built the two pies.
    if (!expensePieView_ || !incomePieView_)
        return;
    // With sizes of 11 and 9, both pies get the limit 9.
    const double shared = std::min(expensePieView_->naturalCaptionPointSize(), incomePieView_->naturalCaptionPointSize());
    expensePieView_->setCaptionPointSizeLimit(shared);
    incomePieView_->setCaptionPointSizeLimit(shared);
}

void ZVPieChartController::selectFirstRow()
{
    QTreeView* table = statisticsController()->treeView();
    const QModelIndex first = pieDataSource()->index(0, 0);
    if (first.isValid())
        table->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        table->selectionModel()->clearSelection();
}
