#pragma once

#include "ZVAbstractBudgetController.h"
#include "platform/QBKeyValueObserving.h"

class QListWidget;
class QPushButton;
class QTableWidget;
class ZVBudget;
class ZVBudgetItem;
class ZVCategory;

// The editor sheet of a budget: name and comment, the accounts whose splits
// count (a check per account) and the items (category, budgeted amount per
// period), expenses and incomes. Each edit is one undo step with its name.
class ZVBudgetController : public ZVAbstractBudgetController {
    Q_OBJECT
public:
    enum ItemColumn { CategoryColumn, AmountColumn, KindColumn };

    ZVBudgetController();
    ~ZVBudgetController() override;

    ZVBudget* budgetNode() const;
    QListWidget* accountsList() const { return accountsList_; }
    QTableWidget* itemsTable() const { return itemsTable_; }
    QPushButton* addExpenseButton() const { return addExpenseButton_; }
    QPushButton* addIncomeButton() const { return addIncomeButton_; }
    QPushButton* removeItemButton() const { return removeItemButton_; }

    ZVBudgetItem* addItem(bool income);
    // The amount typed per period, its sign from the item's kind; an empty or
    // unreadable text changes nothing (false).
    bool setItemAmount(ZVBudgetItem* item, const QString& text);
    void setItemCategory(ZVBudgetItem* item, ZVCategory* category);
    void removeItem(ZVBudgetItem* item);
    QList<ZVBudgetItem*> shownItems() const;

protected:
    void addRows() override;
    void refresh() override;

private:
    void refreshAccounts();
    void refreshItems();
    QList<ZVCategory*> categories() const;

    QListWidget* accountsList_ = nullptr;
    QTableWidget* itemsTable_ = nullptr;
    QPushButton* addExpenseButton_ = nullptr;
    QPushButton* addIncomeButton_ = nullptr;
    QPushButton* removeItemButton_ = nullptr;
    QList<ZVBudgetItem*> shown_;
    bool refreshing_ = false;
    QBObservation itemsObservation_;
};
