#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>

#include "budgets/ZVBudgetChanges.h"

class QBDecimal;
class ZVAbstractAccount;
class ZVBudget;
class ZVBudgetItem;
class ZVBudgetItemPeriod;
class ZVCategory;
class ZVLibrary;
class ZVTransaction;
class ZVTransactionSplit;

// Which budget item period each split of the document counts against (the
// body of the library's computeBudgets). A split keeps a period that still
// fits it (its account watched by the period's budget, its category at or
// below the item's, its sign the item's way); a split without one, or with a
// period of an item without category, goes to the first candidate period
// that is not exceeded, else to the last one. Candidates: the items of the
// budgets watching the split's account, budget by budget, in the order of
// possibleItemsForCategory, at the transaction's date (periods made as
// needed); items with a category first.
//
// Accounts are visited in tree order and their transactions by (date,
// index, ID), so that the same document always gives the same assignments.
// A split whose fate depends on nothing the pass changes (it keeps a period
// of an item with category, or it is ignored) is settled first in any order;
// only the others are sorted.
class ZVBudgetsComputation {
public:
    explicit ZVBudgetsComputation(ZVLibrary& library);

    // Every split of the document, or only those the changes name (the
    // others keep what a whole pass would give them).
    void runFullPass();
    void run(const ZVBudgetChanges::Assignments& changes);

    // The periods a user may pick for transactions of that account and
    // category at those dates (an invalid date stands for a transaction
    // without one: nothing then). An item contributes the periods around the
    // earliest date when the latest date gives the same ones; items with a
    // category only, when there are any.
    static QList<ZVBudgetItemPeriod*> possibleBudgetItemPeriodsForAccount(ZVLibrary& library,
                                                                           const ZVAbstractAccount* account,
                                                                           const ZVCategory* category,
                                                                           const QList<QDateTime>& dates);

    // The sign of a split for the items: its amount, negated for a refund.
    // Not-a-number fits no item.
    enum class Sign { Negative, Zero, Positive, None };
    static Sign signOf(const ZVTransactionSplit* split);

private:
    void prepare();
    void makeCurrentPeriods();
    void assign(const QList<ZVTransaction*>& transactions);
    void sortInPassOrder(QList<ZVTransaction*>& transactions) const;
    // Whether nothing the pass does can change the split (checks applied first).
    bool settle(ZVTransactionSplit* split, ZVAbstractAccount* account);
    void place(ZVTransactionSplit* split, ZVAbstractAccount* account);
    bool keepsPeriod(const ZVTransactionSplit* split, Sign sign, const ZVBudgetItemPeriod* period,
                     const ZVAbstractAccount* account) const;
    const QList<ZVBudgetItem*>& possibleItems(ZVBudget* budget, const ZVCategory* category);
    // The item's period at that date, made when missing.
    ZVBudgetItemPeriod* periodOf(ZVBudgetItem* item, const QDateTime& date);
    QList<ZVTransaction*> transactionsOf(const ZVBudgetChanges::Assignments& changes) const;

    ZVLibrary& library_;
    QList<ZVBudget*> leafBudgets_;
    // The leaf accounts in tree order.
    QHash<const ZVAbstractAccount*, qsizetype> accountPositions_;
    QList<ZVAbstractAccount*> accounts_;
    // The leaf budgets watching each account, in budget order.
    QHash<const ZVAbstractAccount*, QList<ZVBudget*>> watchers_;
    QHash<QPair<const ZVBudget*, const ZVCategory*>, QList<ZVBudgetItem*>> possibleItems_;
    QHash<QPair<const ZVBudgetItem*, qint64>, ZVBudgetItemPeriod*> periods_;
    qsizetype unreadable_ = 0;
};
