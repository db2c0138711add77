/*
 * Adds to the budget form a checkable list of accounts, a table of items and the buttons that act
 * on them. Edits go to the model through change() and the widgets are then filled again from it; a
 * change of the budget's items, observed and buffered, refills them too. While they are filled,
 * refreshing_ keeps the widgets' own signals from being taken for edits. shown_ ties table rows to
 * items and is rebuilt with the table. Questions that stay open remember item IDs and look the
 * items up again when answered.
 */
#include "ZVBudgetController.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "controls/QBAlert.h"
#include "controls/QBDateField.h"
#include "foundation/QBBufferedCaller.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManager.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Lists a category before its subcategories. A deleted one is skipped together with what is below
// it, and the depth limit ends the recursion should the tree contain a loop.
void flattenCategories(const QList<ZVCategory*>& nodes, QList<ZVCategory*>& out, int depth = 0)
{
    if (depth > 64)
        return;
    for (ZVCategory* category : nodes) {
        if (!category || category->isDeleted())
            continue;
        out.append(category);
        flattenCategories(category->categories(), out, depth + 1);
    }
}

} // namespace

ZVBudgetController::ZVBudgetController() = default;

ZVBudgetController::~ZVBudgetController()
{
    // A buffered refresh still waiting would otherwise run on a destroyed controller.
    QBBufferedCaller::clearInvocationsForTarget(this);
}

// Null when no budget is set or the node is a group; callers check for it.
ZVBudget* ZVBudgetController::budgetNode() const
{
    return dynamic_cast<ZVBudget*>(budget());
}

void ZVBudgetController::addRows()
{
    accountsList_ = new QListWidget;
    accountsList_->setObjectName(QStringLiteral("accounts"));
    form()->addRow(QBLocalizedString(QStringLiteral("BudgetAccounts")), accountsList_);
    // Also sent while refreshAccounts creates the rows and sets their check marks, hence the test
    // of refreshing_.
    connect(accountsList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* row) {
        ZVBudget* node = budgetNode();
        const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
        if (refreshing_ || !node || !library)
            return;
        // A row holds no account, only its position. This must therefore be the same call, with
        // the same argument, that refreshAccounts fills the list from.
        const QList<ZVAbstractAccount*> accounts = library->flatAccounts(false);
        const int index = accountsList_->row(row);
        if (index < 0 || index >= accounts.size())
            return;
        ZVAbstractAccount* account = accounts[index];
        const bool checked = row->checkState() == Qt::Checked;
        // The signal does not tell what changed in the row. If the budget already agrees with the
        // check mark there is nothing to do, and no undo step is made.
        if (checked == node->accounts().contains(account))
            return;
        change(checked ? QStringLiteral("BudgetAddAccountAction") : QStringLiteral("BudgetRemoveAccountAction"),
               [&] {
                   if (checked)
                       node->addAccounts({account});
                   else
                       node->removeAccounts({account});
               });
    });

    itemsTable_ = new QTableWidget(0, 5);
    itemsTable_->setObjectName(QStringLiteral("items"));
    itemsTable_->setHorizontalHeaderLabels({QBLocalizedString(QStringLiteral("BudgetItemCategory")),
                                            QBLocalizedString(QStringLiteral("BudgetItemAmount")),
                                            QBLocalizedString(QStringLiteral("BudgetItemKind")),
                                            QBLocalizedString(QStringLiteral("BudgetItemStartDate")),
                                            QBLocalizedString(QStringLiteral("BudgetItemEndDate"))});
    // The category names take the spare width; the amount and kind keep their titles whole.
    QHeaderView* header = itemsTable_->horizontalHeader();
    header->setSectionResizeMode(CategoryColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(AmountColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(KindColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(StartColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(EndColumn, QHeaderView::ResizeToContents);
    itemsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    form()->addRow(QBLocalizedString(QStringLiteral("BudgetItems")), itemsTable_);
    // Only the amount column is edited as text; the category has its pop-up and the other cells
    // are read-only.
    connect(itemsTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* cell) {
        if (refreshing_ || cell->column() != AmountColumn || cell->row() >= shown_.size())
            return;
        // A refused text is replaced by the item's real amount.
        if (!setItemAmount(shown_[cell->row()], cell->text()))
            refreshItems();
    });

    auto* buttons = new QHBoxLayout;
    addExpenseButton_ = new QPushButton(QBLocalizedString(QStringLiteral("BudgetAddExpense")));
    addExpenseButton_->setObjectName(QStringLiteral("addExpense"));
    addIncomeButton_ = new QPushButton(QBLocalizedString(QStringLiteral("BudgetAddIncome")));
    addIncomeButton_->setObjectName(QStringLiteral("addIncome"));
    removeItemButton_ = new QPushButton(QBLocalizedString(QStringLiteral("BudgetRemoveItem")));
    removeItemButton_->setObjectName(QStringLiteral("removeItem"));
    modifyStartDateButton_ = new QPushButton(QBLocalizedString(QStringLiteral("ModifyStartDate")));
    modifyStartDateButton_->setObjectName(QStringLiteral("modifyStartDate:"));
    modifyEndDateButton_ = new QPushButton(QBLocalizedString(QStringLiteral("ModifyEndDate")));
    modifyEndDateButton_->setObjectName(QStringLiteral("modifyEndDate:"));
    for (QPushButton* button :
         {addExpenseButton_, addIncomeButton_, removeItemButton_, modifyStartDateButton_, modifyEndDateButton_}) {
        // In a dialog, buttons are auto-default and Return in a field could press one of them,
        // adding or removing an item. Only the sheet's OK button is meant to answer it.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    form()->addRow(buttons);
    connect(addExpenseButton_, &QPushButton::clicked, this, [this] { addItem(false); });
    connect(addIncomeButton_, &QPushButton::clicked, this, [this] { addItem(true); });
    connect(modifyStartDateButton_, &QPushButton::clicked, this, &ZVBudgetController::modifyStartDate);
    connect(modifyEndDateButton_, &QPushButton::clicked, this, &ZVBudgetController::modifyEndDate);
    connect(itemsTable_, &QTableWidget::itemSelectionChanged, this, &ZVBudgetController::updateDateButtons);
    // Nothing is selected yet, so both date buttons start disabled.
    updateDateButtons();
    connect(removeItemButton_, &QPushButton::clicked, this, [this] {
        // Acts on the current row alone, even when several are selected; the date buttons take the
        // whole selection.
        const int row = itemsTable_->currentRow();
        if (row >= 0 && row < shown_.size())
            removeItem(shown_[row]);
    });
}

// Called when the view loads and again when another budget is set, so the observation of the
// former budget is dropped before the new one is watched.
void ZVBudgetController::refresh()
{
    ZVAbstractBudgetController::refresh();
    itemsObservation_ = {};
    if (ZVBudget* node = budgetNode())
        itemsObservation_ = node->observeKeyPaths({QStringLiteral("items")},
                                                  [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                      // Runs later and once for several changes, so the
                                                      // table is not rebuilt in the middle of an edit that
                                                      // is still changing the items.
                                                      QBBufferedCaller::forTarget(this).send(
                                                          QStringLiteral("refresh"), [this] {
                                                              refreshAccounts();
                                                              refreshItems();
                                                          });
                                                  });
    refreshAccounts();
    refreshItems();
}

// The whole tree as one list, parents first; empty without a library.
QList<ZVCategory*> ZVBudgetController::categories() const
{
    QList<ZVCategory*> all;
    if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        flattenCategories(library->categories(), all);
    return all;
}

void ZVBudgetController::refreshAccounts()
{
    const ZVBudget* node = budgetNode();
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!accountsList_ || !node || !library)
        return;
    // Setting a check state sends itemChanged just as a click does. Without the flag, filling the
    // list would be handled as the user's edits.
    refreshing_ = true;
    accountsList_->clear();
    for (ZVAbstractAccount* account : library->flatAccounts(false)) {
        auto* row = new QListWidgetItem(account->name(), accountsList_);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(node->accounts().contains(account) ? Qt::Checked : Qt::Unchecked);
    }
    refreshing_ = false;
}

// Rebuilds the rows from the budget's items, leaving out deleted ones. shown_ is filled first
// because its positions are the table's row numbers.
void ZVBudgetController::refreshItems()
{
    const ZVBudget* node = budgetNode();
    if (!itemsTable_ || !node)
        return;
    refreshing_ = true;
    shown_.clear();
    for (ZVBudgetItem* item : node->items())
        if (item && !item->isDeleted())
            shown_.append(item);
    const QList<ZVCategory*> choices = categories();
    itemsTable_->setRowCount(int(shown_.size()));
    for (int row = 0; row < shown_.size(); ++row) {
        ZVBudgetItem* item = shown_[row];
        // The pop-up offers the categories of the item's kind, and none.
        auto* popUp = new QComboBox;
        popUp->addItem(QBLocalizedString(QStringLiteral("NoCategory")));
        // Runs parallel to the pop-up's entries: the null at index 0 stands for "no category", so
        // the chosen index leads straight to the category.
        QList<ZVCategory*> offered{nullptr};
        // The item's present category is offered even if it is of the other kind; left out, the
        // pop-up would show none for an item that has one.
        for (ZVCategory* category : choices)
            if ((item->isIncome() ? category->isIncome() : category->isExpense()) || category == item->category()) {
                popUp->addItem(category->fullName());
                offered.append(category);
            }
        // indexOf gives -1 for a category that is not offered, such as a deleted one; the entry
        // for none is selected then.
        popUp->setCurrentIndex(int(std::max<qsizetype>(0, offered.indexOf(item->category()))));
        // activated is sent for the user's choice only, not for setCurrentIndex above. The list is
        // captured by value, as it has to outlive this loop.
        connect(popUp, &QComboBox::activated, this, [this, item, offered](int index) {
            if (index >= 0 && index < offered.size())
                setItemCategory(item, offered[index]);
        });
        itemsTable_->setCellWidget(row, CategoryColumn, popUp);
        // Shown without its sign, which the kind column tells: an expense of -50 reads 50.
        itemsTable_->setItem(row, AmountColumn, new QTableWidgetItem(item->amount().absoluteDecimalNumber().toString()));
        auto* kind = new QTableWidgetItem(QBLocalizedString(item->isIncome() ? QStringLiteral("BudgetIncome")
                                                                             : QStringLiteral("BudgetExpense")));
        kind->setFlags(kind->flags() & ~Qt::ItemIsEditable);
        itemsTable_->setItem(row, KindColumn, kind);
        // Read-only, since dates are changed through the two buttons. An item without a start or
        // end date gets an empty cell.
        for (auto [column, date] : {std::pair{StartColumn, item->startDate()}, std::pair{EndColumn, item->endDate()}}) {
            auto* shown = new QTableWidgetItem(date.isValid() ? QBDateFormatter::formatDate(date, QBDateFormatter::ShortStyle)
                                                              : QString());
            shown->setFlags(shown->flags() & ~Qt::ItemIsEditable);
            itemsTable_->setItem(row, column, shown);
        }
    }
    refreshing_ = false;
    // The selection may now stand on other rows or on none.
    updateDateButtons();
}

QList<ZVBudgetItem*> ZVBudgetController::shownItems() const
{
    return shown_;
}

// Null when there is no budget or database manager, or the item could not be created. The kind is
// set before the item joins the budget, so the budget receives it as income or expense from the
// start.
ZVBudgetItem* ZVBudgetController::addItem(bool income)
{
    ZVBudget* node = budgetNode();
    if (!node || !databaseManager())
        return nullptr;
    ZVBudgetItem* made = nullptr;
    change(income ? QStringLiteral("BudgetAddIncomeAction") : QStringLiteral("BudgetAddExpenseAction"), [&] {
        made = QBDatabaseObject::create<ZVBudgetItem>(databaseManager());
        if (!made)
            return;
        made->setIncome(income);
        node->addItems({made});
    });
    // An item made by this controller gets its amount without the question about past periods; see
    // setItemAmount.
    if (made)
        createdItems_.insert(made);
    // The observer's refresh is buffered; this one shows the new row at once.
    refreshItems();
    return made;
}

// False means the text was refused and the caller must restore the cell. True means it was
// accepted, which includes an unchanged amount and one whose question is still open, with nothing
// written yet.
bool ZVBudgetController::setItemAmount(ZVBudgetItem* item, const QString& text)
{
    if (!item || text.trimmed().isEmpty())
        return false;
    bool ok = false;
    QBDecimal amount = QBDecimal::fromString(text.trimmed(), &ok);
    if (!ok || amount.isNaN())
        return false;
    // The typed sign is ignored and the item's kind decides: for an expense both "50" and "-50"
    // give -50, for an income 50.
    amount = amount.absoluteDecimalNumber();
    if (!item->isIncome())
        amount = -amount;
    if (amount == item->amount())
        return true;
    // Applied to all periods, without asking.
    if (createdItems_.contains(item)) {
        applyAmount(item, amount, false);
        return true;
    }
    // The past periods keep their amount unless the user says otherwise; no cancel: the edit was made.
    auto* alert = new QBAlert(QString(), QBLocalizedString(QStringLiteral("ModifyBudgetItemAmount")), QString(),
                              {QBLocalizedString(QStringLiteral("FuturePeriodsOnly")),
                               QBLocalizedString(QStringLiteral("AllPeriods"))},
                              view()->window());
    alert->setObjectName(QStringLiteral("modifyItemAmountAlert"));
    QPointer<ZVBudgetController> guarded(this);
    // The ID is kept instead of the pointer, because the item can be deleted before the answer
    // comes.
    const QString asked = item->ID();
    // Returns at once; the answer arrives later. Button 0 is "future periods only" and 1 "all
    // periods", so index == 0 is the flag itself.
    alert->showInWindow(view()->window(), [guarded, asked, amount](QBAlert* shown, qint64 index) {
        shown->deleteLater();
        if (!guarded)
            return;
        // The item may have gone while the question was open: nothing is written then.
        if (ZVBudgetItem* item = guarded->liveItem(asked); item && (index == 0 || index == 1))
            guarded->applyAmount(item, amount, index == 0);
        // Done whatever the outcome, so the cell shows the amount the item really has.
        guarded->refreshItems();
    });
    return true;
}

// Looks the item up anew and gives null if it was deleted or no longer belongs to the edited
// budget.
ZVBudgetItem* ZVBudgetController::liveItem(const QString& ID) const
{
    const ZVBudget* node = budgetNode();
    auto* item = databaseManager() ? databaseManager()->objectWithID<ZVBudgetItem>(ID) : nullptr;
    return item && !item->isDeleted() && node && item->budget() == node ? item : nullptr;
}

// The open question about an amount, found by its object name among the window's children; null
// when there is none.
QBAlert* ZVBudgetController::amountQuestion() const
{
    QWidget* window = itemsTable_ ? itemsTable_->window() : nullptr;
    return window ? window->findChild<QBAlert*>(QStringLiteral("modifyItemAmountAlert")) : nullptr;
}

void ZVBudgetController::applyAmount(ZVBudgetItem* item, const QBDecimal& amount, bool futurePeriodsOnly)
{
    // The kind stays as the item's: the amount's sign follows it.
    const bool income = item->isIncome();
    // If setting the amount turned the item into the other kind, the former kind is put back
    // inside the same group, so one undo reverts both.
    change(QStringLiteral("BudgetChangeAmountAction"), [&] {
        item->setAmount(amount, futurePeriodsOnly);
        if (item->isIncome() != income)
            item->setIncome(income);
    });
}

// The selected rows as items, from top to bottom; empty before the table is made.
QList<ZVBudgetItem*> ZVBudgetController::selectedItems() const
{
    QList<ZVBudgetItem*> items;
    if (!itemsTable_)
        return items;
    QList<int> rows;
    for (const QModelIndex& index : itemsTable_->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model lists rows in no promised order.
    std::sort(rows.begin(), rows.end());
    // A row beyond shown_ or an item deleted since the last refresh is passed over.
    for (int row : rows)
        if (row < shown_.size() && !shown_[row]->isDeleted())
            items.append(shown_[row]);
    return items;
}

// Also safe to call while addRows is still building: a button not made yet is skipped.
void ZVBudgetController::updateDateButtons()
{
    const bool any = !selectedItems().isEmpty();
    for (QPushButton* button : {modifyStartDateButton_, modifyEndDateButton_})
        if (button)
            button->setEnabled(any);
}

void ZVBudgetController::modifyStartDate()
{
    modifyDates(true);
}

void ZVBudgetController::modifyEndDate()
{
    modifyDates(false);
}

// Asks for one date and gives it to the selected items. The selection is fixed when the question
// opens; what is selected later does not count.
void ZVBudgetController::modifyDates(bool start)
{
    const QList<ZVBudgetItem*> items = selectedItems();
    if (items.isEmpty())
        return;
    QString title = (start ? modifyStartDateButton_ : modifyEndDateButton_)->text();
    // The button's title serves as the alert's, without its trailing dots: "Modify..." becomes
    // "Modify".
    while (title.endsWith(QChar(0x2026)) || title.endsWith(u'.'))
        title.chop(1);
    auto* alert = new QBAlert(title, QBLocalizedString(start ? QStringLiteral("ChooseStartDate") : QStringLiteral("ChooseEndDate")),
                              QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, view()->window());
    alert->setObjectName(QStringLiteral("modifyDatesAlert"));
    auto* field = new QBDateField;
    field->setObjectName(QStringLiteral("date"));
    field->setFixedSize(180, 20);
    const QDateTime now = QBClock::now();
    // Proposes whole months: on 15 March, the start of March for a start date and its end for an
    // end date.
    field->setObjectValue(start ? QB::startOfMonth(now) : QB::endOfMonth(now));
    alert->setAccessoryView(field);
    QPointer<ZVBudgetController> guarded(this);
    QStringList asked;
    for (const ZVBudgetItem* item : items)
        asked.append(item->ID());
    alert->showInWindow(view()->window(), [guarded, asked, field, start](QBAlert* shown, qint64 index) {
        // Deletion waits for the event loop, so the alert's date field can still be read below.
        shown->deleteLater();
        // Index 0 is OK; any other answer leaves the items as they are.
        if (!guarded || index != 0)
            return;
        // An emptied field is turned into an invalid date here, without relying on the value the
        // field reports.
        const QDateTime date = field->text().trimmed().isEmpty() ? QDateTime() : field->objectValue().toDateTime();
        // An empty start changes nothing; an empty end lets the items run on.
        if (start && !date.isValid())
            return;
        // One change around the whole loop: a single undo takes the date back from all the items.
        guarded->change(start ? QStringLiteral("BudgetStartDateAction") : QStringLiteral("BudgetEndDateAction"), [&] {
            for (const QString& ID : asked) {
                ZVBudgetItem* item = guarded->liveItem(ID);
                // Items that went away while the question was open are skipped; the others still
                // get the date.
                if (!item)
                    continue;
                if (start)
                    item->setStartDate(date);
                else
                    item->setEndDate(date);
            }
        });
        guarded->refreshItems();
    });
}

// A null category takes the item's category away. Picking the one it already has makes no undo
// step, which matters because the pop-up reports that choice too.
void ZVBudgetController::setItemCategory(ZVBudgetItem* item, ZVCategory* category)
{
    if (!item || item->category() == category)
        return;
    change(QStringLiteral("BudgetChangeCategoryAction"), [&] { item->setCategory(category); });
}

// Taking the item out of the budget and deleting it form one undo step, so undoing brings back
// both the item and its place in the budget.
void ZVBudgetController::removeItem(ZVBudgetItem* item)
{
    ZVBudget* node = budgetNode();
    if (!node || !item)
        return;
    change(QStringLiteral("BudgetRemoveItemAction"), [&] {
        node->removeItems({item});
        item->deleteObject(true);
    });
    // shown_ still holds the deleted item. It is rebuilt now, without waiting for the buffered
    // refresh, so that no row leads to it.
    refreshItems();
}
