#pragma once

#include <QDateTime>
#include <QList>

#include <optional>

#include "budgets/ZVBudgetAmountSum.h"
#include "foundation/QBDuration.h"
#include "platform/QBDecimal.h"
#include "store/QBDatabaseObject.h"

class ZVBudget;
class ZVBudgetItemPeriod;
class ZVCategory;

// One line of a budget: an amount per period for one category (none: every
// category no other item takes), from a start date, optionally to an end
// date, cut into periods of a duration. Periods are made on demand as an
// unbroken run 0..k-1, period n having the ID "<item ID>#n", the start
// start + n x duration (one calendar addition) and the end the day before the
// next start, clamped to the item's end.
//
// Table "ZVBudgetItem": "budget", "index", "category", "amount", "income",
// "startDate", "endDate", "duration" with "durationUnit".
class ZVBudgetItem : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVBudgetItem)
public:
    ZVBudgetItem();
    ~ZVBudgetItem() override;

    ZVBudget* budget() const { return budget_; }
    // Set by the budget's list operations: no undo.
    void setBudget(ZVBudget* budget);
    qint64 index() const { return index_; }
    void setIndex(qint64 index);

    ZVCategory* category() const { return category_; }
    // Leaves the old category's budget items and joins the new one's, with undo.
    void setCategory(ZVCategory* category);

    const QBDecimal& amount() const { return amount_; }
    // Future periods only (those starting at or after now).
    void setAmount(const QBDecimal& amount) { setAmount(amount, true); }
    // A non-zero amount sets income by its sign; with futurePeriodsOnly the
    // periods that started before now keep their amount. None means zero.
    void setAmount(const QBDecimal& amount, bool futurePeriodsOnly);
    bool isIncome() const { return income_; }
    // Turns an amount of the wrong sign round (future periods only).
    void setIncome(bool income);

    const QDateTime& startDate() const { return startDate_; }
    // None means the first day of the current month; every period goes.
    void setStartDate(const QDateTime& date);
    const QDateTime& endDate() const { return endDate_; }
    // The period the old end cut short gets its natural end back; the periods
    // beyond the new end go.
    void setEndDate(const QDateTime& date);
    const std::optional<QBDuration>& duration() const { return duration_; }
    QBDuration periodDuration() const { return duration_.value_or(QBDuration::durationWithMonths(1)); }
    // None means one month; every period goes.
    void setDuration(const std::optional<QBDuration>& duration);

    // "<category> : <amount> / <duration>".
    QString title() const;

    // Periods -------------------------------------------------------------
    const QList<ZVBudgetItemPeriod*>& periods() const { return periods_; }
    // The number of the period holding the date, or none (outside the item,
    // no unit of time). The largest k with start + k x duration <= date.
    std::optional<qint64> periodNumberForDate(const QDateTime& date) const;
    // The period holding the date; with createIfNeeded the missing ones up to
    // it are made first (undo off, one insertion).
    ZVBudgetItemPeriod* periodForDate(const QDateTime& date, bool createIfNeeded);
    // The existing periods from the one holding first to the one holding last.
    QList<ZVBudgetItemPeriod*> periodsBetweenDate(const QDateTime& first, const QDateTime& last) const;
    // The periods of date - duration, date and date + duration, made if needed.
    QList<ZVBudgetItemPeriod*> possiblePeriodsForDate(const QDateTime& date);
    // Makes this item and the others hold periods up to the latest period end among them.
    void synchronizePeriodsWithItems(const QList<ZVBudgetItem*>& items);
    // Removes and deletes every period (all) or those beyond the end date.
    void cleanPeriods(bool all);
    void deletePeriodsAfterDate(const QDateTime& date);
    void addPeriods(const QList<ZVBudgetItemPeriod*>& periods);
    void removePeriods(const QList<ZVBudgetItemPeriod*>& periods);

    // The period holding now, cached; a cached period that no longer holds
    // now (a day, clock or zone change) is dropped first.
    ZVBudgetItemPeriod* currentPeriod();
    // Invalidates the budget's balances when it changes.
    void setCurrentPeriod(ZVBudgetItemPeriod* period);
    ZVBudgetItemPeriod* currentPeriodIfCached() const { return currentPeriod_; }

    // Displayed balances --------------------------------------------------
    const QList<ZVBudgetItemPeriod*>& displayedPeriods() const { return displayedPeriods_; }
    void setDisplayedPeriods(const QList<ZVBudgetItemPeriod*>& periods);
    QBDecimal displayedBudgetedBalance();
    QBDecimal displayedBalance();
    QBDecimal displayedPlannedBalance();
    QBDecimal displayedRemainingBalance();
    void invalidateDisplayedBalances();

    QString synchronizationDescription() const override;
    QString synchronizationParentID() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Carry-over ----------------------------------------------------------
    // Sums over the periods before the k-th, in the budget's currency.
    struct CarriedSums {
        ZVBudgetAmountSum amount, totalBalance, remaining;
    };
    // Read from running sums kept per item, so reading every period's carried
    // figures costs one pass over the periods, not one per period.
    CarriedSums carriedSumsBefore(qsizetype k) const;
    // A figure of the period at index changed (-1: the periods themselves):
    // the running sums from it on go, announced as "carriedFigures".
    void invalidateCarriedSumsFrom(qsizetype index);
    // The index the last announced change started from (-1: every period).
    qsizetype carriedFiguresChangedFrom() const { return carriedFiguresChangedFrom_; }

    // For the loading period: appends it as read.
    void appendLoadedPeriod(ZVBudgetItemPeriod* period)
    {
        periods_.append(period);
        runningSums_.clear();
    }

protected:
    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    struct Unit {
        int kind; // QBDuration's unit
        qint64 count;
    };
    std::optional<Unit> unit() const;
    // The period number without the range checks (may be negative).
    qint64 rawPeriodNumber(const QDateTime& date, const Unit& unit) const;
    QDateTime periodStart(qint64 n) const;
    QDateTime naturalPeriodEnd(qint64 n) const;
    void periodsDidChange();
    // The undo of an amount change: the amount alone, the periods undo their own.
    void restoreAmount(const QBDecimal& amount);
    void invalidateBudgetBalances();
    void requestBudgets();
    void loadPeriods();
    void computeDisplayedBalances();

    ZVBudget* budget_ = nullptr;
    qint64 index_ = 0;
    ZVCategory* category_ = nullptr;
    QBDecimal amount_ = QBDecimal::zero();
    bool income_ = false;
    QDateTime startDate_;
    QDateTime endDate_;
    std::optional<QBDuration> duration_;
    QList<ZVBudgetItemPeriod*> periods_;
    ZVBudgetItemPeriod* currentPeriod_ = nullptr;
    QList<ZVBudgetItemPeriod*> displayedPeriods_;
    struct DisplayedBalances {
        QBDecimal budgeted, balance, planned, remaining;
    };
    std::optional<DisplayedBalances> displayed_;
    // runningSums_[i] holds the sums over periods 0..i-1; entries past the
    // first changed period are dropped and made again on the next read.
    mutable QList<CarriedSums> runningSums_;
    qsizetype carriedFiguresChangedFrom_ = -1;
};
