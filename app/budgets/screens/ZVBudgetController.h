#pragma once

#include "ZVAbstractBudgetController.h"
#include "platform/QBDecimal.h"
#include "platform/QBKeyValueObserving.h"

#include <QSet>

class QBAlert;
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
    enum ItemColumn { CategoryColumn, AmountColumn, KindColumn, StartColumn, EndColumn };

    ZVBudgetController();
    ~ZVBudgetController() override;

    ZVBudget* budgetNode() const;
    QListWidget* accountsList() const { return accountsList_; }
    QTableWidget* itemsTable() const { return itemsTable_; }
    QPushButton* addExpenseButton() const { return addExpenseButton_; }
    QPushButton* addIncomeButton() const { return addIncomeButton_; }
    QPushButton* removeItemButton() const { return removeItemButton_; }
    // Enabled while items are selected.
    QPushButton* modifyStartDateButton() const { return modifyStartDateButton_; }
    QPushButton* modifyEndDateButton() const { return modifyEndDateButton_; }

    ZVBudgetItem* addItem(bool income);
    // The amount typed per period, its sign from the item's kind; an empty or
    // unreadable text changes nothing (false). An item added since the sheet
    // opened takes it in all its periods; another one first asks whether the
    // past periods take it too ("FuturePeriodsOnly" or "AllPeriods").
    bool setItemAmount(ZVBudgetItem* item, const QString& text);
    // The open question of an amount change, if any.
    QBAlert* amountQuestion() const;
    // Asks for a date and gives it to every selected item as one undo step.
    // An emptied start changes nothing; an emptied end removes the end dates.
    void modifyStartDate();
    void modifyEndDate();
    QList<ZVBudgetItem*> selectedItems() const;
    void setItemCategory(ZVBudgetItem* item, ZVCategory* category);
    void removeItem(ZVBudgetItem* item);
    QList<ZVBudgetItem*> shownItems() const;

protected:
    void addRows() override;
    void refresh() override;

private:
    // The item of that ID while it is still one of this budget's.
    ZVBudgetItem* liveItem(const QString& ID) const;
    void applyAmount(ZVBudgetItem* item, const QBDecimal& amount, bool futurePeriodsOnly);
    void modifyDates(bool start);
    void updateDateButtons();
    void refreshAccounts();
    void refreshItems();
    QList<ZVCategory*> categories() const;

    QListWidget* accountsList_ = nullptr;
    QTableWidget* itemsTable_ = nullptr;
    QPushButton* addExpenseButton_ = nullptr;
    QPushButton* addIncomeButton_ = nullptr;
    QPushButton* removeItemButton_ = nullptr;
    QPushButton* modifyStartDateButton_ = nullptr;
    QPushButton* modifyEndDateButton_ = nullptr;
    QList<ZVBudgetItem*> shown_;
    // Added through this sheet: their amount goes into every period unasked.
    QSet<ZVBudgetItem*> createdItems_;
    bool refreshing_ = false;
    QBObservation itemsObservation_;
};
