#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "platform/QBDecimal.h"

#include "store/QBLibraryObject.h"

class ZVAbstractBudgetParent;
class ZVBudgetItem;
class ZVBudgetsGroup;
class ZVCurrency;
class ZVLibrary;

// A node of the budget tree: a budget (ZVBudget) or a group of nodes
// (ZVBudgetsGroup). Both live in table "ZVBudget", told apart by "class":
// "parent" (a group's or the library's ID), "index", "comment", "currency".
// Names hold no ":" and are unique among the siblings.
class ZVAbstractBudget : public QBLibraryObject {
    QB_RUNTIME_CLASS(ZVAbstractBudget)
public:
    ZVAbstractBudget();
    ~ZVAbstractBudget() override;

    // The holder: a group, or the library for a top-level node; none while detached.
    QBDatabaseObject* parent() const { return parent_; }
    ZVAbstractBudgetParent* budgetParent() const;
    ZVBudgetsGroup* parentGroup() const;
    // Makes the name unique among the new siblings (not while undoing or
    // redoing) and counts a modification; the holder's list carries the undo.
    void setParent(QBDatabaseObject* parent);
    qint64 index() const { return index_; }
    void setIndex(qint64 index);
    const QString& comment() const { return comment_; }
    void setComment(const QString& comment);

    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency; with undo and a modification.
    void setCurrency(ZVCurrency* currency);

    // ":" becomes "/"; made unique among the siblings ("Rent 2", "Rent 3").
    void setName(const QString& name) override;
    // The names from the top-level node down, joined by " : ".
    QString fullName() const;
    QList<qsizetype> indexPath() const;

    // The children of a group; none for a budget.
    virtual QList<ZVAbstractBudget*> budgets() const { return {}; }
    // The items of a budget, or of every budget below a group, in order.
    virtual QList<ZVBudgetItem*> items() const { return {}; }
    // Some item has started (its start date is not after now).
    bool hasStarted() const;
    // There are items and every one has an end date whose day is over.
    bool hasEnded() const;

    // Drops the balances computed in the old currency.
    virtual void currencyDidChange() { invalidateBalances(); }

    // The totals of now, in the node's currency, computed on first read:
    // budgeted and actual amounts of the running expense and income items
    // (with carry-over, the leftovers of earlier periods join the budgeted ones).
    QBDecimal budgetedExpense() const;
    QBDecimal expense() const;
    QBDecimal budgetedIncome() const;
    QBDecimal income() const;
    bool hasCachedBalances() const { return balances_.has_value(); }
    // Drops the totals and those of the groups above; nothing while none is
    // cached. Totals cached on an earlier day are dropped when read.
    void invalidateBalances();

    // For the loading holder: takes the holder as parent, as read.
    void adoptLoadedParent(QBDatabaseObject* parent) { parent_ = parent; }

    QString synchronizationDescription() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    QBDatabaseBinder prepareBlock() const override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Walks over parent links give up beyond this depth (a damaged document).
    static constexpr int MaxDepth = 512;

protected:
    ZVLibrary* library() const;
    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;
    // The default name of the class ("NewBudget", "NewGroup").
    virtual QString defaultName() const = 0;
    // After a new name is stored.
    virtual void nameDidChange() {}

    struct Balances {
        QBDecimal budgetedExpense, expense, budgetedIncome, income;
    };
    virtual Balances computeBalances() const { return {}; }

private:
    QBDatabaseObject* parent_ = nullptr;
    qint64 index_ = -1;
    QString comment_;
    ZVCurrency* currency_ = nullptr;
    mutable std::optional<Balances> balances_;
    // The day the totals were computed for: totals read on another day (a
    // day end, a clock or zone change) come from the new current periods.
    mutable QDateTime balancesDay_;
    const Balances& balances() const;
};
