#pragma once

#include "ZVStatisticsDataSource.h"
#include "controls/QBPieViewDataSource.h"
#include "platform/QBDecimal.h"

#include <QColor>
#include <QList>
#include <QPointer>

class QLabel;

// The pie chart report's table and pies: the table leaves the last grouping
// level out; the expense pie (tag 1) and the income pie (tag 2) show that level
// under the selected row, one slice per child with expense (or income)
// transactions. A slice's share is its positive value over the sum of the
// positive values of the pie's children, so refunds never push the shares past
// the whole circle. Slices take their category's colour, else the palette's.
class ZVPieChartStatisticsDataSource : public ZVStatisticsDataSource, public QBPieViewDataSource {
    Q_OBJECT
public:
    static constexpr int ExpenseTag = 1;
    static constexpr int IncomeTag = 2;
    // The pie's tag, kept as the widget's "tag" property.
    static int tagOf(const QBPieView* pieView);
    static void setTag(QBPieView* pieView, int tag);
    // Eight fixed colours: yellow, red, orange, green, purple, blue, teal, pink.
    static const QList<QColor>& palette();

    ZVPieChartStatisticsDataSource();

    bool shouldHideLastGroupingKeyPath() const override { return true; }
    // The pies let go of the old items first; the screen then selects the first row.
    void setStatistics(std::shared_ptr<ZVStatistics> statistics) override;

    void setLabels(QLabel* expenseLabel, QLabel* incomeLabel);
    void setPieViews(QBPieView* expensePieView, QBPieView* incomePieView);
    // The selected row's item (none: empty pies and bare captions).
    void setSelectedItem(ZVStatisticsItem* item);
    const QList<ZVStatisticsItem*>& expenseItems() const { return expenseItems_; }
    const QList<ZVStatisticsItem*>& incomeItems() const { return incomeItems_; }
    // The caption above the pie of the tag.
    QString captionForTag(int tag) const;
    QString titleForItem(QBPieView* pieView, std::uint64_t item) override;

    std::uint64_t numberOfItemsInPieView(QBPieView* pieView) override;
    double percentageForItem(QBPieView* pieView, std::uint64_t item) override;
    QColor colorForItem(QBPieView* pieView, std::uint64_t item) override;
    // The slice's transactions of the pie's side, as wide as the table.
    std::unique_ptr<QBViewController> previewViewControllerForItem(QBPieView* pieView, std::uint64_t item) override;

private:
    const QList<ZVStatisticsItem*>* itemsOf(const QBPieView* pieView) const;
    static QBDecimal valueOf(const ZVStatisticsItem* item, int tag);
    void reloadPies();

    ZVStatisticsItem* selectedItem_ = nullptr;
    QList<ZVStatisticsItem*> expenseItems_;
    QList<ZVStatisticsItem*> incomeItems_;
    QPointer<QLabel> expenseLabel_;
    QPointer<QLabel> incomeLabel_;
    QPointer<QBPieView> expensePieView_;
    QPointer<QBPieView> incomePieView_;
};
