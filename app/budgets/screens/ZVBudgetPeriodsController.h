#pragma once

#include "platform/QBKeyValueObserving.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QBDatabaseManager;
class QCheckBox;
class QGridLayout;
class QPagedPaintDevice;
class QScrollArea;
class QDateEdit;
class QLabel;
class QTimer;
class QVBoxLayout;
class QWidget;
class ZVAbstractBudget;
class ZVBudgetItem;
class ZVBudgetItemPeriod;
class ZVBudgetPeriodCell;
class ZVBudgetPeriodsNavigator;
class ZVCreateAllocationController;
class QTreeWidget;
class ZVTransaction;

// The budgets screen: the items of the selected budgets in two lists,
// expenses then incomes, each item showing its period that holds the
// default date. The date follows today until the user sets it. Main thread only.
class ZVBudgetPeriodsController : public QObject {
    Q_OBJECT
public:
    static inline const QString ExpenseStateKey = QStringLiteral("expenseControllerState");
    static inline const QString IncomeStateKey = QStringLiteral("incomeControllerState");
    // On: the items as tiles in grids, dragged onto each other to move budget;
    // off (or unset): one row per item.
    static inline const QString UsesAllocationsDefaultsKey = QStringLiteral("ZVBudgetPeriodsControllerUsesAllocations");

    explicit ZVBudgetPeriodsController(QObject* parent = nullptr);
    ~ZVBudgetPeriodsController() override;

    QWidget* view();
    QBDatabaseManager* databaseManager() const { return manager_; }
    void setDatabaseManager(QBDatabaseManager* manager);

    const QList<ZVAbstractBudget*>& budgets() const { return budgets_; }
    // Budgets and groups alike; a group brings its budgets' items.
    void setBudgets(const QList<ZVAbstractBudget*>& budgets);
    // The shown items, in the lists' order.
    QList<ZVBudgetItem*> expenseItems() const;
    QList<ZVBudgetItem*> incomeItems() const;
    const QList<ZVBudgetPeriodCell*>& expenseCells() const { return expenseCells_; }
    const QList<ZVBudgetPeriodCell*>& incomeCells() const { return incomeCells_; }

    // The presentation follows the setting live; both keep the lists' items
    // and their displayed periods.
    bool usesAllocations() const;
    QWidget* standardView() const { return standardView_; }
    QWidget* allocationsView() const { return allocationsView_; }
    void updateView();

    QDateTime defaultDate() const;
    // An invalid date follows today again.
    void setDefaultDate(const QDateTime& date);
    QDateEdit* defaultDateControl() const { return dateEdit_; }
    // The open allocation popover, if any.
    QWidget* allocationPopover() const { return allocation_; }
    // The side list of the shown items' periods.
    ZVBudgetPeriodsNavigator* navigator() const { return navigator_.get(); }

    void encodeRestorableState(QVariantMap& state) const;
    void restoreState(const QVariantMap& state);

    // The items of the budgets again (buffered: once per turn of the loop).
    void setNeedsReload();
    void reload();
    // A new day (local midnight, or the clock moved to another day): every
    // budget of the document drops the current period it kept, so that its
    // totals are announced anew, and the lists follow today again unless the
    // user chose the date.
    void dayDidChange();
    // Run every minute: a clock set to another day counts as a new day.
    void checkClock();
    // The all-periods row of each list: its items' displayed figures in one currency.
    QString expenseTotalsText() const;
    QString incomeTotalsText() const;
    void updateTotals();
    // Looks the dragged IDs up again (only items of these budgets count) and
    // opens the allocation popover on the target tile; nullptr when none is left.
    ZVCreateAllocationController* openAllocation(const QStringList& senderIDs, ZVBudgetItem* receiver);

    // Where a double-clicked tile sends the transactions behind its displayed
    // periods (the shell shows just them on the transactions screen).
    using ShowTransactions = std::function<void(const QSet<ZVTransaction*>&)>;
    void setShowTransactions(ShowTransactions show) { showTransactions_ = std::move(show); }
    // The transactions with a split in one of the periods (deleted ones left out).
    static QSet<ZVTransaction*> transactionsOfPeriods(const QList<ZVBudgetItemPeriod*>& periods);
    void showTransactionsOfItem(ZVBudgetItem* item) const;
    // The all-periods row double-clicked: the transactions of every listed item's displayed periods.
    void showTransactionsOfItems(const QList<ZVBudgetItem*>& items) const;

    // The transactions behind the items' displayed periods, by date, in a
    // popover beside the anchor, twice the list's width; none when there are
    // none. A second request closes an open one. Answers the popover's list.
    QWidget* togglePreview(const QList<ZVBudgetItem*>& items, QWidget* anchor);
    QWidget* previewPopover() const { return preview_; }

    // The budgets' names joined with ", ": the exported file's name and the printed header.
    QString sheetName() const;
    // The shown items as CSV: a header of the column titles, then the income
    // items and the expense items, their displayed figures as stored (signed).
    QString CSVData(const QString& separator) const;
    // Writes the CSV (";", UTF-8) into the folder under the sheet's name made
    // safe, never over an existing file; the file's name, or none when nothing was written.
    QString writeCSVFile(const QString& folder) const;
    // The printed table, one list of five texts per line: titles, an empty
    // line, the income total and items, an empty line, the expense total and
    // items, expense figures with their sign reversed.
    QList<QStringList> printedLines() const;
    bool print(QPagedPaintDevice* device) const;

public slots:
    // Asks where to save the sheet's CSV, offering the sheet's name.
    void exportCSV();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void itemDoubleClicked(ZVBudgetItem* item);

private:
    struct List {
        QVBoxLayout* rows = nullptr;
        QGridLayout* tiles = nullptr;
        QScrollArea* grid = nullptr;
    };
    void fill(const List& list, QList<ZVBudgetPeriodCell*>& cells, const QList<ZVBudgetItem*>& items);
    void place(const List& list, const QList<ZVBudgetPeriodCell*>& cells) const;
    void observeBudgets();
    void requestComputations() const;

    std::unique_ptr<ZVBudgetPeriodsNavigator> navigator_;
    QPointer<QWidget> allocation_;
    QPointer<QWidget> preview_;
    QPointer<QWidget> view_;
    QDateEdit* dateEdit_ = nullptr;
    List expenseList_;
    List incomeList_;
    QWidget* content_ = nullptr;
    QWidget* standardView_ = nullptr;
    QWidget* allocationsView_ = nullptr;
    QCheckBox* allocationsSwitch_ = nullptr;
    int defaultsObserver_ = -1;
    QLabel* expenseTotals_ = nullptr;
    QLabel* incomeTotals_ = nullptr;
    QBDatabaseManager* manager_ = nullptr;
    QList<ZVAbstractBudget*> budgets_;
    QList<ZVBudgetPeriodCell*> expenseCells_;
    QList<ZVBudgetPeriodCell*> incomeCells_;
    QDateTime userDate_;
    QTimer* midnight_ = nullptr;
    QTimer* clockCheck_ = nullptr;
    QDate lastDay_;
    void armMidnight();
    std::vector<QBObservation> observations_;
    ShowTransactions showTransactions_;
};
