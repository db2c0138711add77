/*
 * Cuts the time span of a list of budget items into rows of equal duration and shows the combined
 * figures of each row in a tree. setItems derives span and duration and queues reloadData, which
 * builds one group per row from the items' periods and, when a view exists, fills and observes the
 * rows. Later changes to a group only refresh its row through fillChangedRows. Selection travels
 * the other way: selected rows go to selectGroups, which sets the displayed periods of the items.
 * Groups, tree rows and row observations share one numbering, so they are dropped and rebuilt
 * together.
 */
#include "ZVBudgetPeriodsNavigator.h"

#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetItemPeriodsGroup.h"
#include "controls/QBColorExtensions.h"
#include "foundation/QBBufferedCaller.h"
#include "foundation/QBClock.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateFormatter.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "transactions/ZVAmountArithmetic.h"

#include <QHeaderView>

#include <algorithm>
#include <utility>
#include <QSet>
#include <QTreeWidget>

namespace {

// Midnight at the start of the current day, read through QBClock rather than from the system
// directly.
QDateTime today()
{
    return QDateTime(QBClock::now().date(), QTime(0, 0));
}

// The text of one amount cell and whether it is drawn in the debit color.
struct Label {
    QString text;
    bool debit = false;
};

// A remaining amount: below zero the over-run, else what is left (or saved once over).
Label remaining(const QBDecimal& value, const ZVCurrency* currency, bool inProgress, const QString& below,
                const QString& left, const QString& over, bool belowIsDebit)
{
    // Zero is not negative, so an amount used up exactly reads as left or over. The text carries
    // the sign's meaning, so the amount itself is shown without it: -30 is formatted as 30 in the
    // "below" text.
    const bool negative = value < QBDecimal::zero();
    const QString key = negative ? below : inProgress ? left : over;
    return {ZVModelSupport::fillFormat(QBLocalizedString(key),
                                       {QBCurrencyFormatter::formatValue(negative ? -value : value, currency)}),
            negative && belowIsDebit};
}

} // namespace

ZVBudgetPeriodsNavigator::ZVBudgetPeriodsNavigator(QObject* parent)
    : QObject(parent)
{
}

ZVBudgetPeriodsNavigator::~ZVBudgetPeriodsNavigator()
{
    // Queued calls and observers capture this, so they are dropped before the members they use go
    // away.
    QBBufferedCaller::clearInvocationsForTarget(this);
    rowObservations_.clear();
    observations_.clear();
    // The QPointer is null if a parent widget has already destroyed the tree, and deleting null
    // does nothing.
    delete view_.data();
}

QWidget* ZVBudgetPeriodsNavigator::view()
{
    // Built on first request. The QPointer clears itself when the tree is destroyed elsewhere, and
    // the next call then builds a new one.
    if (view_)
        return view_;
    view_ = new QTreeWidget;
    view_->setObjectName(QStringLiteral("budgetPeriodsNavigator"));
    view_->setRootIsDecorated(false);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setHeaderLabels({QBLocalizedString(QStringLiteral("BudgetNavigatorPeriod")),
                            QBLocalizedString(QStringLiteral("BudgetExpenses")),
                            QBLocalizedString(QStringLiteral("BudgetIncomes")),
                            QBLocalizedString(QStringLiteral("BudgetNavigatorResult")),
                            QBLocalizedString(QStringLiteral("BudgetNavigatorTotal"))});
    connect(view_, &QTreeWidget::itemSelectionChanged, this, [this] {
        QList<qsizetype> rows;
        for (QTreeWidgetItem* row : view_->selectedItems())
            rows.append(view_->indexOfTopLevelItem(row));
        selectGroups(rows);
    });
    // An earlier reload without a view made groups but no rows, so the new tree is filled at once.
    reloadData();
    return view_;
}

void ZVBudgetPeriodsNavigator::setItems(const QList<ZVBudgetItem*>& items)
{
    if (items == items_)
        return;
    // The old items' observers go before the list is replaced, so that only the listed items can
    // trigger a reload.
    observations_.clear();
    items_ = items;
    for (ZVBudgetItem* item : std::as_const(items_))
        observations_.push_back(item->observe(QStringLiteral("periods"),
                                              [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                  setNeedsReload();
                                              }));
    // The earliest start among the items, not the first item's: an older
    // item's periods would otherwise fall outside every row.
    QDateTime start;
    QDateTime end;
    // True when the span has no fixed end: no items, or at least one without an end date. Items
    // ending in March and June give June; if a third has no end, the span stops today.
    bool open = items_.isEmpty();
    for (const ZVBudgetItem* item : std::as_const(items_)) {
        if (item->startDate().isValid() && (!start.isValid() || item->startDate() < start))
            start = item->startDate();
        if (!item->endDate().isValid())
            open = true;
        else if (!end.isValid() || end < item->endDate())
            end = item->endDate();
    }
    setStartDate(start);
    setEndDate(open ? today() : end);
    // The first item decides the length of the rows for the whole list; one month stands in when
    // there are no items.
    setDuration(items_.isEmpty() ? QBDuration::durationWithMonths(1) : items_.first()->periodDuration());
}

void ZVBudgetPeriodsNavigator::setStartDate(const QDateTime& date)
{
    startDate_ = date;
    setNeedsReload();
}

void ZVBudgetPeriodsNavigator::setEndDate(const QDateTime& date)
{
    endDate_ = date;
    setNeedsReload();
}

void ZVBudgetPeriodsNavigator::setDuration(const QBDuration& duration)
{
    duration_ = duration;
    setNeedsReload();
}

void ZVBudgetPeriodsNavigator::setNeedsReload()
{
    // Queued under a fixed name instead of run at once: setItems alone asks three times, through
    // its three setters.
    QBBufferedCaller::forTarget(this).send(QStringLiteral("reloadData"), [this] { reloadData(); });
}

// The pointers stay owned by groups_ and are valid only until the next reloadData.
std::vector<ZVBudgetItemPeriodsGroup*> ZVBudgetPeriodsNavigator::groups() const
{
    std::vector<ZVBudgetItemPeriodsGroup*> list;
    for (const std::unique_ptr<ZVBudgetItemPeriodsGroup>& group : groups_)
        list.push_back(group.get());
    return list;
}

ZVCurrency* ZVBudgetPeriodsNavigator::sharedCurrency() const
{
    ZVCurrency* shared = nullptr;
    for (const ZVBudgetItem* item : items_) {
        ZVCurrency* currency = item->budget() ? item->budget()->currency() : nullptr;
        // One differing item is enough to give null, including an item without a currency after
        // one that has it. reloadData then falls back to the library's first currency.
        if (shared && currency != shared)
            return nullptr;
        shared = currency;
    }
    return shared;
}

namespace {

// An item's periods as instants, so that cutting them into the navigator's
// spans compares numbers instead of converting dates for every span and item.
class PeriodSpans {
public:
    PeriodSpans(ZVBudgetItem* item, const QDateTime& lastDate)
        : item_(item)
    {
        // The spans' periods are made on first need (without undo), as a read of the item does.
        const QDateTime made = item->endDate().isValid() && item->endDate() < lastDate ? item->endDate() : lastDate;
        // Asks for the period at the item's end or at the last row's end, whichever is earlier, so
        // none is requested past the item's end. This has to come before the periods are read
        // below.
        item->periodForDate(made, true);
        const QList<ZVBudgetItemPeriod*>& periods = item->periods();
        const QBDuration duration = item->periodDuration();
        const bool counted = duration.years() > 0 || duration.months() > 0 || duration.weeks() > 0 || duration.days() > 0;
        // Without a counted duration, periods or a valid start the numbers cannot be used. usable_
        // stays false and between() asks the item itself.
        if (!counted || periods.isEmpty() || !item->startDate().isValid())
            return;
        starts_.reserve(size_t(periods.size()));
        for (const ZVBudgetItemPeriod* period : periods) {
            const qint64 start = period->startDate().toMSecsSinceEpoch();
            // The binary search in number() needs strictly rising starts. A repeated or earlier
            // start abandons the numbers for this item.
            if (!starts_.empty() && start <= starts_.back()) {
                starts_.clear();
                return;
            }
            starts_.push_back(start);
        }
        // beyond_ is counted from the item's start date, which is only right if the first period
        // begins there.
        if (starts_.front() != item->startDate().toMSecsSinceEpoch()) {
            starts_.clear();
            return;
        }
        // The first instant after the last period: three monthly periods from January 1 give April
        // 1.
        beyond_ = duration.addToDate(item->startDate(), periods.size()).toMSecsSinceEpoch();
        // Set last, so that each early return above leaves the item on the slower path.
        usable_ = true;
    }

    // The item's periodsBetweenDate for the span, by the numbers when they are known.
    // A span that ends before the item starts holds none of its periods (the
    // item's own answer would be its first one, counted again in a later row).
    QList<ZVBudgetItemPeriod*> between(const QDateTime& first, const QDateTime& last) const
    {
        if (!usable_)
            return last < item_->startDate() ? QList<ZVBudgetItemPeriod*>() : item_->periodsBetweenDate(first, last);
        if (last.toMSecsSinceEpoch() < starts_.front())
            return {};
        const qsizetype count = qsizetype(starts_.size());
        // A span that begins before the item starts at its first period.
        const qsizetype from = std::max<qsizetype>(number(first.toMSecsSinceEpoch()), 0);
        // A span that runs past the last period ends at the last one.
        const qsizetype to = std::clamp<qsizetype>(number(last.toMSecsSinceEpoch()), 0, count - 1);
        // With periods starting January 1, February 1 and March 1, a span from February 1 to April
        // 30 gives from 1 and to 2, hence February and March. A span in May gives from 3, equal to
        // the count, hence nothing.
        if (from < count && to >= from)
            return item_->periods().mid(from, to - from + 1);
        return {};
    }

private:
    // The number of the period that would hold the instant: -1 before the
    // first, the count past the last.
    qsizetype number(qint64 instant) const
    {
        if (instant < starts_.front())
            return -1;
        if (instant >= beyond_)
            return qsizetype(starts_.size());
        // upper_bound finds the first start after the instant, and the period before it holds the
        // instant. With the same starts, February 10 finds March 1 at index 2 and gives 1;
        // February 1 itself also gives 1.
        return qsizetype(std::upper_bound(starts_.cbegin(), starts_.cend(), instant) - starts_.cbegin()) - 1;
    }

    ZVBudgetItem* item_;
    // The start of each period in milliseconds, in the order of the item's periods, so an index
    // here is also an index there.
    std::vector<qint64> starts_;
    qint64 beyond_ = 0;
    bool usable_ = false;
};

} // namespace

// Rebuilds groups and rows from scratch.
void ZVBudgetPeriodsNavigator::reloadData()
{
    // A direct call makes a queued reload needless, and queued row numbers would refer to the old
    // groups.
    QBBufferedCaller::clearInvocationsForTarget(this);
    // The row observers watch the groups, so they are released before groups_ is cleared.
    rowObservations_.clear();
    changedRows_.clear();
    if (view_)
        view_->clear();
    groups_.clear();
    if (items_.isEmpty() || !startDate_.isValid() || !endDate_.isValid())
        return;
    ZVCurrency* currency = sharedCurrency();
    if (!currency)
        if (const ZVLibrary* library = ZVLibrary::libraryOf(items_.first()->databaseManager()))
            currency = library->firstCurrency();
    const qint64 count = duration_.numberOfPeriodsBetweenDate(startDate_, endDate_, true);
    if (count <= 0)
        return;
    // The last day of the newest row: 12 months from January 1 end on December 31.
    const QDateTime lastDate = duration_.addToDate(startDate_, count).addDays(-1);
    // Prepared once per item, outside the row loop, so each row only has to look up numbers.
    std::vector<PeriodSpans> spans;
    spans.reserve(size_t(items_.size()));
    for (ZVBudgetItem* item : std::as_const(items_))
        spans.emplace_back(item, lastDate);
    groups_.reserve(size_t(count));
    // Counts down, so k = count - 1, the newest span, becomes row 0.
    for (qint64 k = count - 1; k >= 0; --k) {
        // Both limits are counted from startDate_, not from the neighboring row. The end is the
        // day before the next span starts, so rows do not overlap.
        const QDateTime start = duration_.addToDate(startDate_, k);
        const QDateTime end = duration_.addToDate(startDate_, k + 1).addDays(-1);
        QList<ZVBudgetItemPeriod*> periods;
        for (const PeriodSpans& item : spans)
            periods += item.between(start, end);
        const QString title = ZVModelSupport::fillFormat(
            QStringLiteral("%@ - %@"), {QBDateFormatter::formatDate(start, QBDateFormatter::ShortStyle),
                                        QBDateFormatter::formatDate(end, QBDateFormatter::ShortStyle)});
        // Newest first.
        groups_.push_back(std::make_unique<ZVBudgetItemPeriodsGroup>(title, currency, periods));
    }
    // The groups are complete by now; groups() and selectGroups() work without a view.
    if (!view_)
        return;
    for (qsizetype row = 0; row < qsizetype(groups_.size()); ++row) {
        // The empty row must be in the tree first, because fillRow looks it up by its number.
        view_->addTopLevelItem(new QTreeWidgetItem);
        fillRow(row);
        // A row's figures follow its group: an amount or a split changed in one of its periods.
        rowObservations_.push_back(groups_[size_t(row)]->observe(
            QStringLiteral("expense"), [this, row](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                // Only the row number is noted here, and the set keeps it once however often the
                // group changes before the refresh.
                changedRows_.insert(row);
                QBBufferedCaller::forTarget(this).send(QStringLiteral("fillChangedRows"), [this] { fillChangedRows(); });
            }));
    }
}

void ZVBudgetPeriodsNavigator::fillChangedRows()
{
    // Emptied before filling, so a change that arrives meanwhile is kept for the next refresh.
    const QSet<qsizetype> rows = std::exchange(changedRows_, {});
    if (!view_)
        return;
    for (qsizetype row : rows)
        if (row >= 0 && row < qsizetype(groups_.size()) && row < view_->topLevelItemCount())
            fillRow(row);
}

void ZVBudgetPeriodsNavigator::fillRow(qsizetype row)
{
    ZVBudgetItemPeriodsGroup* group = groups_[size_t(row)].get();
    QTreeWidgetItem* line = view_->topLevelItem(int(row));
    const ZVCurrency* currency = group->currency();
    const bool inProgress = group->isInProgress();
    // Expenses are negative: -80 spent of a budgeted -100 leaves 20. With 150 earned of a budgeted
    // 200, missing is 50, so the result is 20 - 50 = -30, shown as 30 overspent, while the total
    // is -80 + 150 = 70.
    const QBDecimal spent = ZVAmountArithmetic::subtract(group->expense(), group->budgetedExpense(), currency);
    const QBDecimal missing = ZVAmountArithmetic::subtract(group->budgetedIncome(), group->income(), currency);
    const QBDecimal result = ZVAmountArithmetic::subtract(spent, missing, currency);
    const QBDecimal total = ZVAmountArithmetic::add(group->expense(), group->income(), currency);
    // In the order of the columns from ExpenseColumn to TotalColumn, since the loop below picks a
    // label by column number.
    const Label labels[] = {
        remaining(spent, currency, inProgress, QStringLiteral("BudgetOverspent"), QStringLiteral("BudgetRemainingToSpend"),
                  QStringLiteral("BudgetSaved"), true),
        remaining(missing, currency, inProgress, QStringLiteral("BudgetEarnedInExtra"),
                  QStringLiteral("BudgetRemainingToEarn"), QStringLiteral("BudgetNotEarned"), false),
        remaining(result, currency, inProgress, QStringLiteral("BudgetOverspent"), QStringLiteral("BudgetRemainingToSpend"),
                  QStringLiteral("BudgetSaved"), true),
        {QBCurrencyFormatter::formatValue(total, currency), total < QBDecimal::zero()},
    };
    line->setText(TitleColumn, group->title());
    for (int column = ExpenseColumn; column <= TotalColumn; ++column) {
        const Label& label = labels[column - ExpenseColumn];
        line->setText(column, label.text);
        // The normal color is set explicitly too, because a refreshed row may still carry the
        // debit color from its previous figures.
        line->setForeground(column, label.debit ? QB::libraryColorNamed(QStringLiteral("Debit"), view_)
                                                : view_->palette().text());
    }
    // An extra income is the good news of its column.
    if (missing < QBDecimal::zero())
        line->setForeground(IncomeColumn, QB::libraryColorNamed(QStringLiteral("Credit"), view_));
}

void ZVBudgetPeriodsNavigator::selectGroups(const QList<qsizetype>& rows)
{
    QSet<ZVBudgetItemPeriod*> chosen;
    for (qsizetype row : rows)
        if (row >= 0 && row < qsizetype(groups_.size()))
            for (ZVBudgetItemPeriod* period : groups_[size_t(row)]->periods())
                chosen.insert(period);
    // An empty selection returns before the items are touched, so they keep the periods they
    // display.
    if (rows.isEmpty())
        return;
    // Walks each item's own periods instead of the unordered set, which keeps the displayed
    // periods in the item's order. An item with no period in the chosen rows receives an empty
    // list.
    for (ZVBudgetItem* item : std::as_const(items_)) {
        QList<ZVBudgetItemPeriod*> shown;
        for (ZVBudgetItemPeriod* period : item->periods())
            if (chosen.contains(period))
                shown.append(period);
        item->setDisplayedPeriods(shown);
    }
}
