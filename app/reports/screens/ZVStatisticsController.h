#pragma once

#include "controls/QBPopover.h"
#include "window/QBViewController.h"

#include <QList>
#include <QPointer>
#include <QSet>

#include <functional>
#include <QModelIndex>
#include <QRectF>

#include <memory>

class QPagedPaintDevice;
class QPainter;
class QTreeView;
class ZVStatistics;
class ZVStatisticsDataSource;
class ZVStatisticsItem;
class ZVTransaction;

// The report table: an outline of the statistics over its data source, every
// row expanded after each rebuild. Main thread only.
class ZVStatisticsController : public QBViewController {
    Q_OBJECT
public:
    explicit ZVStatisticsController(std::unique_ptr<ZVStatisticsDataSource> dataSource, QObject* parent = nullptr);
    ~ZVStatisticsController() override;

    ZVStatisticsDataSource* dataSource() const { return dataSource_.get(); }
    QTreeView* treeView();
    void setStatistics(std::shared_ptr<ZVStatistics> statistics);
    // A double-clicked row hands its transactions over (the sidebar shows them).
    using ShowTransactions = std::function<void(const QSet<ZVTransaction*>& transactions)>;
    void setShowTransactions(ShowTransactions show) { showTransactions_ = std::move(show); }
    void rowWasDoubleClicked(const QModelIndex& index) const;
    // Prints the whole table, every row expanded, under the report's name on each
    // page; false when there is nothing to print.
    bool print(QPagedPaintDevice* device) const;
    // The selected rows (all without a selection) as tab-separated text on the clipboard.
    void copySelection();
    void setDatabaseManager(QBDatabaseManager* manager) override;

    // Space shows the transactions of the selected rows in a popover, and hides it again.
    void togglePreviewPopover();
    QBPopover* previewPopover() const { return previewPopover_; }

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PrintedRow {
        const ZVStatisticsItem* item;
        int level;
    };
    void collectRows(const QModelIndex& parent, int level, QList<PrintedRow>& rows) const;
    void drawRow(QPainter& painter, const PrintedRow& row, const QRectF& line) const;

    std::unique_ptr<ZVStatisticsDataSource> dataSource_;
    ShowTransactions showTransactions_;
    QPointer<QBPopover> previewPopover_;
};
