#pragma once

#include <QList>
#include <QSet>

#include "budgets/ZVAbstractBudget.h"

class ZVAbstractAccount;
class ZVCategory;
class ZVTransaction;
class QBDuration;

// A leaf of the budget tree: an ordered list of budget items (owned), the
// accounts whose splits it follows and the subset of them that hold its
// remaining transactions. Both sets are stored as JSON arrays of account IDs
// ("[]" when empty).
class ZVBudget : public ZVAbstractBudget {
    QB_RUNTIME_CLASS(ZVBudget)
public:
    using AccountSet = QSet<ZVAbstractAccount*>;

    ZVBudget();
    ~ZVBudget() override;

    bool isLeaf() const override { return true; }

    // Set, add and remove register their inverse and ask the library to
    // reassign splits; an account that leaves "accounts" also leaves the
    // second set, as its own undo step (not while undoing or redoing).
    const AccountSet& accounts() const { return accounts_; }
    void setAccounts(const AccountSet& accounts);
    void addAccounts(const AccountSet& accounts);
    void removeAccounts(const AccountSet& accounts);
    // The remaining transactions in an account that leaves this set are
    // deleted (undo off).
    const AccountSet& remainingTransactionsAccounts() const { return remainingTransactionsAccounts_; }
    void setRemainingTransactionsAccounts(const AccountSet& accounts);
    void addRemainingTransactionsAccounts(const AccountSet& accounts);
    void removeRemainingTransactionsAccounts(const AccountSet& accounts);

    // Items, in order; each item's budget is this one and its index its
    // position, -1 and none once removed. Removing an item does not delete it.
    QList<ZVBudgetItem*> items() const override { return items_; }
    const QList<ZVBudgetItem*>& itemList() const { return items_; }
    void setItems(const QList<ZVBudgetItem*>& items);
    void insertItems(const QList<ZVBudgetItem*>& items, const QList<qsizetype>& indexes);
    void removeItemsAtIndexes(const QList<qsizetype>& indexes);
    void addItems(const QList<ZVBudgetItem*>& items);
    void removeItems(const QList<ZVBudgetItem*>& items);
    void insertItemKeepingOrder(ZVBudgetItem* item, const QStringList& referenceIDs);
    // Items without category first, then by the categories' full names.
    void sortItemsAlphabetically();

    // The first item for exactly this category.
    ZVBudgetItem* item(const ZVCategory* category) const;
    // Items that may take a split of the category: those for it or an
    // ancestor, broadest first, then the items without category.
    QList<ZVBudgetItem*> possibleItemsForCategory(const ZVCategory* category) const;

    // Every period of every item drops its balances.
    void invalidatePeriodsBalances();
    // "BudgetHigh" beyond two thirds of the expense budget spent, "BudgetMedium"
    // beyond a third, else "Budget".
    QString defaultIconName() const;
    QImage defaultIcon() const override;

    // Follows the transactions' accounts (and their common currency) and
    // makes one item per category with the average amount per period of
    // the duration, starting next month. Nothing when the dates count no
    // period (logged).
    void createItemsFromTransactions(const QList<ZVTransaction*>& transactions, const QBDuration& duration);
    // One empty item, starting next month, per leaf category no item covers.
    void addMissingCategories();

    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    QBDatabaseBinder prepareBlock() const override;
    // Archive keys "accounts", "remainingTransactionsAccounts" (account IDs)
    // and "items" (the items themselves).
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // The IDs of a stored account column: only a JSON array of texts is read;
    // anything else gives none (logged).
    static QStringList accountIDsFromJSON(const QString& text);

protected:
    QString defaultName() const override;
    void nameDidChange() override;
    void currencyDidChange() override { invalidatePeriodsBalances(); }
    Balances computeBalances() const override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    enum class Set { Accounts, RemainingTransactionsAccounts };
    AccountSet& setFor(Set which) { return which == Set::Accounts ? accounts_ : remainingTransactionsAccounts_; }
    void storeSet(Set which, const AccountSet& accounts);
    void accountsDidChange();
    void remainingTransactionsAccountsDidChange();
    void itemsDidChange();
    // Each ID resolved now or when its account registers, added directly.
    void requestAccounts(const QStringList& IDs, Set which, bool throughSetters);
    void loadItems();

    AccountSet accounts_;
    AccountSet remainingTransactionsAccounts_;
    QList<ZVBudgetItem*> items_;
    int propagationObserver_ = 0;
};
