#pragma once

#include <QDate>
#include <QDateTime>
#include <QSet>

class QBDatabaseManager;
class QBDatabaseObject;
class ZVAbstractAccount;
class ZVAbstractBudget;
class ZVAbstractTransaction;
class ZVBudget;
class ZVBudgetItem;
class ZVLibrary;
class ZVTransactionSplit;

// What changed since the last budget computations, so that a run after an
// edit takes only what the edit touched. The model's setters note their
// changes here (through the static entry points, which find the object's
// library); noting never asks for a computation: the requests stay as they
// are. Changes a computation makes itself are not noted for that same
// computation. A library starts with everything to do (its first runs are
// full passes).
class ZVBudgetChanges {
public:
    // What the assignment of splits to periods has to look at again.
    struct Assignments {
        bool everything = true;
        // Every split of these (transactions or schedules; only transactions count).
        QSet<ZVAbstractTransaction*> transactions;
        // Every split of these accounts.
        QSet<ZVAbstractAccount*> accounts;
        // The splits in the item's periods, and the splits of its budget's
        // accounts that have no period or one of an item without category.
        QSet<ZVBudgetItem*> items;
    };
    // What the remaining transactions have to walk again.
    struct RemainingTransactions {
        bool everything = true;
        QSet<ZVBudgetItem*> items;
    };

    // Both computations take everything again on their next runs.
    void noteEverything();
    // Hands over what was noted and starts afresh (nothing to do).
    Assignments takeAssignments();
    RemainingTransactions takeRemainingTransactions();
    const Assignments& assignments() const { return assignments_; }
    const RemainingTransactions& remainingTransactions() const { return remaining_; }

    // The remaining transactions are walked anew when the horizon, the
    // carry-over setting or the day differ from the last walk's.
    bool remainingParametersDiffer(const QDateTime& horizon, bool propagate, const QDate& today) const;
    void rememberRemainingParameters(const QDateTime& horizon, bool propagate, const QDate& today);

    // Entry points for the model ------------------------------------------------
    // A split's category, refund flag, amount sign, ignored flag, period or
    // transaction changed (a new split among them).
    static void splitDidChange(const QBDatabaseObject* split);
    // A transaction's date or account changed (a new transaction among them).
    static void transactionDidChange(ZVAbstractTransaction* transaction);
    // A budget started or stopped following these accounts.
    static void budgetAccountsDidChange(ZVBudget* budget, const QSet<ZVAbstractAccount*>& accounts);
    // A node of the budget tree joined or left its holder.
    static void budgetNodeDidMove(ZVAbstractBudget* node);
    // An item's category, income flag, periods or budget changed.
    static void itemDidChange(ZVBudgetItem* item);
    // An item's periods changed their amounts or balances.
    static void itemFiguresDidChange(ZVBudgetItem* item);
    // A budget's name, items or remaining-transaction accounts changed.
    static void budgetDidChange(ZVBudget* budget);
    // The category tree changed: everything again.
    static void categoriesDidChange(const QBDatabaseManager* manager);
    // A category's name changed: the remaining transactions' names follow.
    static void categoryNameDidChange(const QBDatabaseManager* manager);

private:
    // A split counted in a period moved out of its transaction or into another one.
    static void splitMayHaveMoved(ZVTransactionSplit* split);
    static ZVBudgetChanges* of(const QBDatabaseManager* manager, ZVLibrary** library = nullptr);

    Assignments assignments_;
    RemainingTransactions remaining_;
    QDateTime lastHorizon_;
    bool lastPropagate_ = false;
    QDate lastDay_;
};
