/*
 * Sorts the children of the selected item into an expense list and an income list and answers the
 * pies' questions from them. One object serves both pies: each callback finds its list through the
 * tag stored on the asking widget. setSelectedItem is the one place where lists, captions and pies
 * are renewed together, and other setters go through it when they need a refresh. The lists hold
 * plain pointers to statistics items, so they must be emptied before the statistics are replaced.
 */
#include "ZVPieChartStatisticsDataSource.h"

#include "library/screens/ZVTransactionsPreviews.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBPieView.h"
#include "foundation/QBCurrencyFormatter.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBRuntimeObject.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsItem.h"

#include <QLabel>

namespace {

const char* const TagProperty = "tag";

QString amountCaption(const QString& title, const QBDecimal& value, const ZVStatisticsItem* item)
{
    return title + QStringLiteral(" : ") + QBCurrencyFormatter::formatValue(value, item->currency());
}

} // namespace

int ZVPieChartStatisticsDataSource::tagOf(const QBPieView* pieView)
{
    // A pie without the property gives an invalid variant, which converts to 0; that is neither
    // tag, so itemsOf finds no list for it.
    return pieView ? pieView->property(TagProperty).toInt() : 0;
}

void ZVPieChartStatisticsDataSource::setTag(QBPieView* pieView, int tag)
{
    pieView->setProperty(TagProperty, tag);
}

const QList<QColor>& ZVPieChartStatisticsDataSource::palette()
{
    static const QList<QColor> colors = {QColor(255, 204, 0),  QColor(255, 59, 48),  QColor(255, 149, 0),
                                         QColor(40, 205, 65),  QColor(175, 82, 222), QColor(0, 122, 255),
                                         QColor(89, 173, 196), QColor(255, 45, 85)};
    return colors;
}

ZVPieChartStatisticsDataSource::ZVPieChartStatisticsDataSource()
    : ZVStatisticsDataSource(splitsReportColumns())
{
}

void ZVPieChartStatisticsDataSource::setStatistics(std::shared_ptr<ZVStatistics> statistics)
{
    // Done while the previous statistics are still in place, so no list or caption refers to an
    // item that the base call may release.
    setSelectedItem(nullptr);
    ZVStatisticsDataSource::setStatistics(std::move(statistics));
}

void ZVPieChartStatisticsDataSource::setLabels(QLabel* expenseLabel, QLabel* incomeLabel)
{
    expenseLabel_ = expenseLabel;
    incomeLabel_ = incomeLabel;
    // Runs the current selection again so that the new labels get their text at once.
    setSelectedItem(selectedItem_);
}

void ZVPieChartStatisticsDataSource::setPieViews(QBPieView* expensePieView, QBPieView* incomePieView)
{
    expensePieView_ = expensePieView;
    incomePieView_ = incomePieView;
    // Either pie may be null here. The members are QPointers, so a pie destroyed later reads as
    // null in reloadPies.
    for (QBPieView* pie : {expensePieView, incomePieView})
        if (pie)
            pie->setDataSource(this);
}

void ZVPieChartStatisticsDataSource::setSelectedItem(ZVStatisticsItem* item)
{
    selectedItem_ = item;
    expenseItems_.clear();
    incomeItems_.clear();
    // A child goes in by its transactions, not its amount: one with both kinds is in both lists,
    // one with neither is in none, and one whose amount is zero or negative still has an entry.
    if (item)
        for (ZVStatisticsItem* child : item->items()) {
            if (!child->expenseTransactions().isEmpty())
                expenseItems_ << child;
            if (!child->incomeTransactions().isEmpty())
                incomeItems_ << child;
        }
    if (expenseLabel_)
        expenseLabel_->setText(captionForTag(ExpenseTag));
    if (incomeLabel_)
        incomeLabel_->setText(captionForTag(IncomeTag));
    // Comes last, so that a pie asking for its items finds the lists already refilled.
    reloadPies();
}

QString ZVPieChartStatisticsDataSource::captionForTag(int tag) const
{
    const QString title = QBLocalizedString(tag == ExpenseTag ? QStringLiteral("Expense") : QStringLiteral("Income"));
    return selectedItem_ ? amountCaption(title, valueOf(selectedItem_, tag), selectedItem_) : title;
}

void ZVPieChartStatisticsDataSource::reloadPies()
{
    for (QBPieView* pie : {expensePieView_.data(), incomePieView_.data()})
        if (pie)
            pie->reloadData();
}

QBDecimal ZVPieChartStatisticsDataSource::valueOf(const ZVStatisticsItem* item, int tag)
{
    // Any tag other than ExpenseTag counts as income; the pie callbacks have already turned
    // unknown tags away through itemsOf.
    return tag == ExpenseTag ? item->expense() : item->income();
}

const QList<ZVStatisticsItem*>* ZVPieChartStatisticsDataSource::itemsOf(const QBPieView* pieView) const
{
    // Points into the members, so the contents change with the next setSelectedItem; use the
    // result at once and don't keep it.
    switch (tagOf(pieView)) {
    case ExpenseTag:
        return &expenseItems_;
    case IncomeTag:
        return &incomeItems_;
    default:
        return nullptr;
    }
}

std::uint64_t ZVPieChartStatisticsDataSource::numberOfItemsInPieView(QBPieView* pieView)
{
    const QList<ZVStatisticsItem*>* items = itemsOf(pieView);
    return items ? std::uint64_t(items->size()) : 0;
}

double ZVPieChartStatisticsDataSource::percentageForItem(QBPieView* pieView, std::uint64_t index)
{
    const QList<ZVStatisticsItem*>* items = itemsOf(pieView);
    // The size is cast to unsigned to match the index, and an index past the end gets a neutral
    // answer instead of reaching at().
    if (!items || index >= std::uint64_t(items->size()))
        return 0;
    const int tag = tagOf(pieView);
    // Negative values count as 0. For 60, 40 and -20 the sum is 100 and the shares are 0.6, 0.4
    // and 0; with the refund counted, the sum would be 80 and the first two shares would add up to
    // 1.25.
    const auto positive = [tag](const ZVStatisticsItem* item) {
        const double value = valueOf(item, tag).toDouble();
        return value > 0 ? value : 0.0;
    };
    double sum = 0;
    for (const ZVStatisticsItem* item : *items)
        sum += positive(item);
    // When no child has a positive value the sum is 0, and returning 0 avoids dividing zero by
    // zero.
    return sum > 0 ? positive(items->at(qsizetype(index))) / sum : 0;
}

QColor ZVPieChartStatisticsDataSource::colorForItem(QBPieView* pieView, std::uint64_t index)
{
    const QList<ZVStatisticsItem*>* items = itemsOf(pieView);
    if (!items || index >= std::uint64_t(items->size()))
        return {};
    const QVariant represented = items->at(qsizetype(index))->representedObject();
    // An item that stands for no object is white, whatever its position.
    if (!represented.isValid() || represented.isNull())
        return QColor(Qt::white);
    // A category without a valid colour is white too; it doesn't fall through to the palette.
    if (auto* category = dynamic_cast<ZVCategory*>(qbUnwrap(represented)))
        return category->color().isValid() ? category->color() : QColor(Qt::white);
    // The colours repeat after eight slices: index 9 takes entry 1. The divisor must stay equal to
    // the palette's size. The index is the position in this pie's own list, so the same item can
    // differ in colour between the two pies.
    return palette().at(qsizetype(index % 8));
}

QString ZVPieChartStatisticsDataSource::titleForItem(QBPieView* pieView, std::uint64_t index)
{
    const QList<ZVStatisticsItem*>* items = itemsOf(pieView);
    if (!items || index >= std::uint64_t(items->size()))
        return {};
    const ZVStatisticsItem* item = items->at(qsizetype(index));
    // Shows the signed amount, even for a slice whose share was counted as 0.
    return amountCaption(item->title(), valueOf(item, tagOf(pieView)), item);
}

std::unique_ptr<QBViewController> ZVPieChartStatisticsDataSource::previewViewControllerForItem(QBPieView* pieView,
                                                                                              std::uint64_t index)
{
    const QList<ZVStatisticsItem*>* items = itemsOf(pieView);
    if (!items || index >= std::uint64_t(items->size()))
        return nullptr;
    const ZVStatisticsItem* item = items->at(qsizetype(index));
    return ZVTransactionsPreviews::previewForTransactions(tagOf(pieView) == ExpenseTag ? item->expenseTransactions() : item->incomeTransactions(),
                                  databaseManager(), tableView() ? tableView()->width() : 0);
}
