#pragma once

#include "controls/QBGraphView.h"

#include <QSet>

#include <functional>
#include <memory>

class QBDatabaseManager;
class ZVStatistics;
class ZVStatisticsItem;
class ZVTransaction;

// The bar chart of a report's statistics: one group per top-level item (the periods,
// oldest first), each holding an income bar on the zero line and an expense bar under
// it. With one level the pairs are in the debit and credit colours, a net line joining
// them across periods; with more, one pair per second-level key in that key's colour,
// explained above the chart. Pressing shows a pair's figures; a double click hands its
// transactions on.
class ZVBarChart : public QBGraphView {
    Q_OBJECT
public:
    using ShowTransactions = std::function<void(const QSet<ZVTransaction*>& transactions)>;

    explicit ZVBarChart(QWidget* parent = nullptr);
    ~ZVBarChart() override;

    const std::shared_ptr<ZVStatistics>& statistics() const { return statistics_; }
    void setStatistics(const std::shared_ptr<ZVStatistics>& statistics);
    void setShowTransactions(ShowTransactions show) { showTransactions_ = std::move(show); }
    // Previews list the document's transactions.
    void setDatabaseManager(QBDatabaseManager* manager) { databaseManager_ = manager; }

    // Geometry of the pairs, in the view's coordinates.
    double barWidth() const;
    int slotCount() const;
    double groupOffset(int group) const;
    double offsetForItem(const ZVStatisticsItem* item) const;
    QRectF frameForItem(const ZVStatisticsItem* item) const;
    QRectF frameForBars(double offset, const QBDecimal& expense, const QBDecimal& income) const;
    // The pair under a point (its y aside); none between them.
    ZVStatisticsItem* itemAtPoint(const QPointF& point) const;
    // The pair's expense transactions below the zero line, its income ones above.
    QSet<ZVTransaction*> transactionsAtPoint(const QPointF& point) const;
    QColor colorForChildItemAtIndex(int index) const;
    // The text shown while a pair is pressed.
    static QString selectionText(const ZVStatisticsItem* item);

    void reloadData() override;
    QSizeF computeGraphSize() const override;
    void drawGraph(QPainter* painter) override;
    void drawTopLegend(QPainter* painter) override;
    void drawLeftLegend(QPainter* painter) override;
    void drawBottomLegend(QPainter* painter) override;
    void drawSelection(QPainter* painter) override;
    void graphDoubleClickedAtPoint(const QPointF& point) override;
    // The pair's transactions, expense and income together, as wide as the scroll view;
    // the pair's frame as the source.
    std::unique_ptr<QBViewController> previewViewControllerForPoint(const QPointF& point, QRectF* sourceRect) override;

private:
    const QList<ZVStatisticsItem*>& topItems() const;
    // The second-level keys: the Total item's children, else the groups' in the order met.
    const QList<ZVStatisticsItem*>& keys() const;
    void collectKeys();
    bool hasSeveralLevels() const;
    bool isDark() const;
    void drawBars(QPainter* painter, double offset, const QBDecimal& expense, const QColor& expenseColor,
                  const QBDecimal& income, const QColor& incomeColor, QPainterPath* path) const;

    std::shared_ptr<ZVStatistics> statistics_;
    ShowTransactions showTransactions_;
    QBDatabaseManager* databaseManager_ = nullptr;
    QList<ZVStatisticsItem*> keys_;
};
