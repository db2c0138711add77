#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "foundation/QBObject.h"
#include "platform/QBDecimal.h"
#include "platform/QBKeyValueObserving.h"
#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

class ZVBudgetItem;
class ZVBudgetItemPeriod;
class ZVCurrency;

// One row of the periods navigator: the periods of a range, possibly of
// several items and budgets, summed per side (expense, income) in one
// display currency. Never stored. With carry-over the sums also take the
// periods of the same items before and between the row's periods. The sums
// follow every period that enters them: its total balance and its amount
// (those carried through their item's announcement).
class ZVBudgetItemPeriodsGroup : public QBObject {
    QB_RUNTIME_CLASS(ZVBudgetItemPeriodsGroup)
public:
    ZVBudgetItemPeriodsGroup(const QString& title, ZVCurrency* currency, const QList<ZVBudgetItemPeriod*>& periods);
    ~ZVBudgetItemPeriodsGroup() override;
    ZVBudgetItemPeriodsGroup(const ZVBudgetItemPeriodsGroup&) = delete;
    ZVBudgetItemPeriodsGroup& operator=(const ZVBudgetItemPeriodsGroup&) = delete;

    const QString& title() const { return title_; }
    ZVCurrency* currency() const { return currency_; }
    const QList<ZVBudgetItemPeriod*>& periods() const { return periods_; }
    // The periods' IDs joined by "-".
    QString ID() const;
    QString objectID() const override { return ID(); }

    QBDecimal budgetedExpense();
    QBDecimal expense();
    QBDecimal budgetedIncome();
    QBDecimal income();
    // One of the row's own periods has not ended (its last day included).
    bool isInProgress();
    // Drops the sums; nothing while none is cached.
    void invalidateBalances();

private:
    struct Sums {
        QBDecimal budgetedExpense, expense, budgetedIncome, income;
        bool inProgress = false;
    };
    const Sums& sums();
    // With carry-over, the item's periods before and between this group's
    // (`own`: the group's periods of the item, in the group's order).
    void countCarried(const ZVBudgetItem* item, const QList<ZVBudgetItemPeriod*>& own, Sums& sums,
                      const std::function<void(ZVBudgetItemPeriod*)>& count) const;
    void observePeriods();
    // Whether a change of the item's figures from that period index on changes this row.
    bool reaches(const ZVBudgetItem* item, qsizetype from) const;
    // The index of the item's last period in this row (its period count when
    // one of them has left the item's list).
    qsizetype lastIndexOf(const ZVBudgetItem* item) const;

    QString title_;
    ZVCurrency* currency_ = nullptr;
    QList<ZVBudgetItemPeriod*> periods_;
    std::optional<Sums> sums_;
    std::vector<QBObservation> observations_;
    int defaultsObserver_ = 0;
};
