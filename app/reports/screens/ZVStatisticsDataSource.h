#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <memory>

class QBDatabaseManager;
class QBViewController;
class ZVReport;
class ZVStatistics;
class ZVStatisticsGroupingKeyPath;
class ZVStatisticsItem;
class ZVTransaction;

// The statistics tree as the report table's rows: the root item's children at
// the top, each item's children below it, rebuilt whole from each result. A
// column is the item value of the same key path ("title" for the title column);
// columns ending in "Ratio" are percentages, left empty for Total and Average.
// Amounts are formatted in each item's currency. Main thread only.
class ZVStatisticsDataSource : public QAbstractItemModel {
    Q_OBJECT
public:
    static inline const QString TitleColumn = QStringLiteral("title");

    explicit ZVStatisticsDataSource(QStringList columns, QObject* parent = nullptr);
    ~ZVStatisticsDataSource() override;

    // The plain report's columns.
    static QStringList splitsReportColumns();
    // The taxes report's columns.
    static QStringList taxesReportColumns();

    const QStringList& columns() const { return columns_; }
    const std::shared_ptr<ZVStatistics>& statistics() const { return statistics_; }
    // None empties the table.
    virtual void setStatistics(std::shared_ptr<ZVStatistics> statistics);

    // The pie chart's table leaves the report's last level out (its pies show it).
    virtual bool shouldHideLastGroupingKeyPath() const { return false; }
    // The rows under an item (the top rows for none).
    const QList<ZVStatisticsItem*>& visibleChildren(const ZVStatisticsItem* item) const;

    // Nested levels are set apart: top rows are bold when the report groups on more than one level.
    bool shouldHighlightTopItems() const;
    static bool isRatioColumn(const QString& identifier) { return identifier.endsWith(QLatin1String("Ratio")); }
    // The exported file's name and the printed pages' header.
    QString fileNameForExporting() const;

    ZVStatisticsItem* itemAtIndex(const QModelIndex& index) const;
    QModelIndex indexOfItem(ZVStatisticsItem* item, int column = 0) const;
    // The text a cell shows.
    virtual QString textOfItem(const ZVStatisticsItem* item, const QString& column) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // CSV: a line of the column titles, then a line per row as shown (all rows, depth
    // first, for no rows given).
    QString CSVData(const QList<const ZVStatisticsItem*>& items, const QString& separator) const;
    QList<const ZVStatisticsItem*> allRows() const;
    // Rows drag out as a CSV file named after the report, and as tab-separated text.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    // The file a drag of these rows writes, in a folder of its own; empty when it cannot.
    QString writeCSVFile(const QList<const ZVStatisticsItem*>& items) const;

    // Previews list the document's transactions behind the rows, as wide as the table.
    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    void setDatabaseManager(QBDatabaseManager* manager) { databaseManager_ = manager; }
    QWidget* tableView() const { return tableView_; }
    void setTableView(QWidget* view) { tableView_ = view; }
    // The transactions of the items together; none when they hold none.
    std::unique_ptr<QBViewController> previewViewControllerForObjects(const QList<const ZVStatisticsItem*>& items) const;

protected:
    // The comparative table's columns follow its statistics.
    void setColumns(QStringList columns) { columns_ = std::move(columns); }

private:
    const QList<ZVStatisticsItem*>* childrenOf(const QModelIndex& parent) const;

    void collectVisibleChildren(const ZVStatisticsItem* item, const ZVStatisticsGroupingKeyPath* hidden);

    QStringList columns_;
    std::shared_ptr<ZVStatistics> statistics_;
    QBDatabaseManager* databaseManager_ = nullptr;
    QPointer<QWidget> tableView_;
    // Filled only while the last level is hidden.
    QHash<const ZVStatisticsItem*, QList<ZVStatisticsItem*>> visibleChildren_;
};
