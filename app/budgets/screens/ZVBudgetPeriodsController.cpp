/*
 * Shows the income and expense items of the chosen budgets in two lists, as rows or as tiles, next
 * to a navigator over the same items. setBudgets() stores the budgets and calls reload(), which
 * gives each item its displayed period for the default date, hands the items to the navigator and
 * fills the cells. The cells are then the source for what follows: totals, previews, allocations,
 * CSV and print read their items from them, so these are empty until view() has built the screen.
 * A user date that is not valid means that the screen follows the current day, which two timers
 * watch. The choice between rows and tiles lives in the user defaults, and an observer applies it.
 */
#include "ZVBudgetPeriodsController.h"

#include "library/screens/ZVTransactionsPreviews.h"

#include "ZVBudgetAllPeriodsTotals.h"
#include "ZVBudgetPeriodCell.h"
#include "ZVBudgetPeriodsNavigator.h"
#include "ZVCreateAllocationController.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVAbstractBudget.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVLibraryBudgets.h"
#include "controls/QBPopover.h"
#include "controls/QBPrintOperation.h"
#include "controls/QBTablePrintView.h"
#include "foundation/QBBufferedCaller.h"
#include "foundation/QBCSVWriter.h"
#include "foundation/QBClock.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "accounts/ZVAbstractAccount.h"
#include "foundation/QBDateFormatter.h"
#include "window/QBGraphicsDrawing.h"
#include "window/QBTablePrintViewColumns.h"
#include "window/QBTreeNodesDataSource.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Walks the budgets depth first and keeps the items of one kind, a node's own items before those
// of its children. A deleted node takes its whole subtree out of the result, and the depth limit
// ends the recursion even if the groups form a loop.
QList<ZVBudgetItem*> itemsOf(const QList<ZVAbstractBudget*>& budgets, bool income)
{
    QList<ZVBudgetItem*> items;
    // A budget can be reached twice, once chosen itself and once through a chosen group. The set
    // keeps its items from getting two cells, while the list keeps the order of first sight.
    QSet<const ZVBudgetItem*> seen;
    std::function<void(const ZVAbstractBudget*, int)> collect = [&](const ZVAbstractBudget* node, int depth) {
        if (!node || node->isDeleted() || depth > ZVAbstractBudget::MaxDepth)
            return;
        for (ZVBudgetItem* item : node->items())
            if (item && !item->isDeleted() && item->isIncome() == income && !seen.contains(item)) {
                seen.insert(item);
                items.append(item);
            }
        for (const ZVAbstractBudget* child : node->budgets())
            collect(child, depth + 1);
    };
    for (const ZVAbstractBudget* budget : budgets)
        collect(budget, 0);
    return items;
}

QLabel* boldTitle(const QString& key)
{
    auto* title = new QLabel(QBLocalizedString(key));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    return title;
}

QScrollArea* scrollArea(const QString& name, QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the content, so deleting the view frees both.
    scroll->setWidget(content);
    return scroll;
}

// Tiles per line of a grid: as many as its width holds.
int tilesPerLine(const QScrollArea* grid)
{
    // The 8 is added to each tile's width, and the division rounds down: room for two and a half
    // tiles gives 2. The result is at least 1 because place() divides by it, also for a grid still
    // narrower than one tile.
    constexpr int TileWidth = ZVBudgetPeriodCell::TileWidth + 8;
    return std::max(1, (grid ? grid->viewport()->width() : TileWidth) / TileWidth);
}

} // namespace

// Starts the day watch and the defaults observer at once, but builds no widgets. The observer may
// therefore run before view() has been called, and updateView() returns early in that case.
ZVBudgetPeriodsController::ZVBudgetPeriodsController(QObject* parent)
    : QObject(parent)
    , navigator_(std::make_unique<ZVBudgetPeriodsNavigator>())
    , midnight_(new QTimer(this))
    , clockCheck_(new QTimer(this))
    , lastDay_(QBClock::now().toLocalTime().date())
{
    defaultsObserver_ = QBUserDefaults::standardUserDefaults()->addObserver(UsesAllocationsDefaultsKey,
                                                                             [this](const QVariant&) { updateView(); });
    midnight_->setSingleShot(true);
    connect(midnight_, &QTimer::timeout, this, &ZVBudgetPeriodsController::dayDidChange);
    armMidnight();
    // A timer runs on the monotonic clock: a clock moved by hand is seen here.
    clockCheck_->setInterval(60 * 1000);
    connect(clockCheck_, &QTimer::timeout, this, &ZVBudgetPeriodsController::checkClock);
    clockCheck_->start();
}

// Compares dates and not times, so a clock set back over midnight is noticed as well as one set
// forward. dayDidChange() stores the new day, so one change is handled once.
void ZVBudgetPeriodsController::checkClock()
{
    if (QBClock::now().toLocalTime().date() != lastDay_)
        dayDidChange();
}

void ZVBudgetPeriodsController::armMidnight()
{
    // A little past midnight, so that the new day has begun; a clock moved
    // by hand is caught at the latest by the next run.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime next(now.date().addDays(1), QTime(0, 0, 1));
    // At 23:59:30 the wait is 31 seconds. The lower bound avoids a rapid series of runs close to
    // the target, and the upper one keeps the value within an int. On a day of 25 hours the timer
    // can fire before midnight; dayDidChange() then arms it again for the rest.
    midnight_->start(int(std::clamp<qint64>(now.msecsTo(next), 1000, 24LL * 3600 * 1000)));
}

// Brings the screen to the new day. The timer is armed first, so the watch goes on whichever way
// the method returns, and the cached day is dropped before the items are asked for their current
// periods.
void ZVBudgetPeriodsController::dayDidChange()
{
    armMidnight();
    lastDay_ = QBClock::now().toLocalTime().date();
    QB::forgetCachedToday();
    // Every budget, shown or not: the sidebar's badges read their current periods.
    if (ZVLibrary* library = manager_ ? ZVLibrary::libraryOf(manager_) : nullptr)
        for (ZVAbstractBudget* node : ZVLibraryBudgets::of(*library).flatBudgets(false))
            if (auto* budget = dynamic_cast<ZVBudget*>(node); budget && !budget->isDeleted())
                for (ZVBudgetItem* item : budget->itemList())
                    if (item && !item->isDeleted())
                        item->currentPeriod();
    // Spans in progress end, the gauges' elapsed parts move.
    navigator_->setNeedsReload();
    // A date picked by the user stays where it is when the day changes: the items keep their
    // displayed periods and the cells are just refreshed. Without a pick the default date has
    // moved, so the periods have to be looked up again by reload().
    if (userDate_.isValid()) {
        for (ZVBudgetPeriodCell* cell : expenseCells_ + incomeCells_)
            cell->refresh();
        return;
    }
    if (dateEdit_ && dateEdit_->date() != defaultDate().date()) {
        // Unblocked, the edit would report the new day to setDefaultDate() as if the user had
        // picked it, and the screen would stop following the day from then on.
        const QSignalBlocker blocker(dateEdit_);
        dateEdit_->setDate(defaultDate().date());
    }
    reload();
}

// The buffered calls and the defaults observer hold this pointer, so both are withdrawn before
// anything is torn down. The navigator's view sits in the splitter and is deleted with the view;
// the navigator itself goes after it.
ZVBudgetPeriodsController::~ZVBudgetPeriodsController()
{
    QBBufferedCaller::clearInvocationsForTarget(this);
    QBUserDefaults::standardUserDefaults()->removeObserver(defaultsObserver_);
    observations_.clear();
    delete view_.data();
    navigator_.reset();
}

// Builds the screen on the first call and returns the same widget afterwards. The final
// updateView() and reload() bring in the state set before the view existed, such as budgets or a
// restored date.
QWidget* ZVBudgetPeriodsController::view()
{
    if (view_)
        return view_;
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("budgetPeriodsView"));
    auto* layout = new QVBoxLayout(view_);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QBLocalizedString(QStringLiteral("BudgetDefaultDate"))));
    // The date is given to the edit before the signal is connected, so building the screen does
    // not count as a pick by the user.
    dateEdit_ = new QDateEdit(defaultDate().date());
    dateEdit_->setObjectName(QStringLiteral("defaultDate"));
    dateEdit_->setCalendarPopup(true);
    // Other changes of the edit's date in this class are made with its signals blocked, so what
    // arrives here is the user's choice. It is stored as the start of that day, the same form
    // defaultDate() uses for today.
    connect(dateEdit_, &QDateEdit::userDateChanged, this, [this](const QDate& date) {
        setDefaultDate(date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime());
    });
    bar->addWidget(dateEdit_);
    bar->addStretch();
    allocationsSwitch_ = new QCheckBox(QBLocalizedString(QStringLiteral("BudgetUsesAllocations")));
    allocationsSwitch_->setObjectName(QStringLiteral("usesAllocations"));
    allocationsSwitch_->setToolTip(QBLocalizedString(QStringLiteral("BudgetUsesAllocationsHelp")));
    // The switch just writes the default. The observer set up in the constructor then calls
    // updateView(), so a change made elsewhere takes the same path as a click.
    connect(allocationsSwitch_, &QCheckBox::toggled, this, [](bool on) {
        QBUserDefaults::standardUserDefaults()->setBool(on, UsesAllocationsDefaultsKey);
    });
    bar->addWidget(allocationsSwitch_);
    auto* exportButton = new QPushButton(QBLocalizedString(QStringLiteral("BudgetExportCSV")));
    exportButton->setObjectName(QStringLiteral("exportCSV"));
    connect(exportButton, &QPushButton::clicked, this, &ZVBudgetPeriodsController::exportCSV);
    bar->addWidget(exportButton);
    layout->addLayout(bar);
    auto* split = new QSplitter;
    split->addWidget(navigator_->view());

    // Above both presentations: each list's title and its all-periods row.
    auto* listsView = new QWidget;
    auto* lists = new QVBoxLayout(listsView);
    lists->setContentsMargins(0, 0, 0, 0);
    auto* heads = new QHBoxLayout;
    expenseTotals_ = new QLabel;
    expenseTotals_->setObjectName(QStringLiteral("expenseAllPeriods"));
    incomeTotals_ = new QLabel;
    incomeTotals_->setObjectName(QStringLiteral("incomeAllPeriods"));
    for (auto [key, totals] : {std::pair{QStringLiteral("BudgetExpenses"), expenseTotals_},
                               std::pair{QStringLiteral("BudgetIncomes"), incomeTotals_}}) {
        auto* head = new QVBoxLayout;
        head->addWidget(boldTitle(key));
        totals->installEventFilter(this);
        // A label takes no focus by default, and without focus the space bar would not reach
        // eventFilter().
        totals->setFocusPolicy(Qt::ClickFocus);
        head->addWidget(totals);
        // Both heads get the same stretch as the two lists below, which keeps each title above its
        // own list.
        heads->addLayout(head, 1);
    }
    lists->addLayout(heads);

    // The standard presentation: a row per item; the allocations one: grids of tiles.
    standardView_ = new QWidget;
    standardView_->setObjectName(QStringLiteral("standardView"));
    auto* standard = new QHBoxLayout(standardView_);
    standard->setContentsMargins(0, 0, 0, 0);
    allocationsView_ = new QWidget;
    allocationsView_->setObjectName(QStringLiteral("allocationsView"));
    auto* grids = new QHBoxLayout(allocationsView_);
    grids->setContentsMargins(0, 0, 0, 0);
    // The pairs hold pointers to the members, so the loop fills the lists themselves and not
    // copies. Each list gets a row layout and a tile grid, but there is one set of cells per list,
    // which place() moves between the two.
    for (auto [list, name] : {std::pair{&expenseList_, QStringLiteral("expense")}, std::pair{&incomeList_, QStringLiteral("income")}}) {
        auto* rows = new QWidget;
        list->rows = new QVBoxLayout(rows);
        // The stretch stays last, as place() inserts cells in front of it; it pushes a short list
        // to the top.
        list->rows->addStretch();
        QScrollArea* rowsArea = scrollArea(name + QStringLiteral("List"), rows);
        // Rows take the list's width: their names give way rather than scroll.
        rowsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        standard->addWidget(rowsArea, 1);
        auto* tiles = new QWidget;
        list->tiles = new QGridLayout(tiles);
        list->tiles->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        list->grid = scrollArea(name + QStringLiteral("Grid"), tiles);
        // The filter sits on the viewport because that is the width tilesPerLine() measures.
        list->grid->viewport()->installEventFilter(this);
        grids->addWidget(list->grid, 1);
    }
    content_ = new QWidget;
    auto* content = new QVBoxLayout(content_);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(standardView_);
    content->addWidget(allocationsView_);
    lists->addWidget(content_, 1);
    split->addWidget(listsView);
    // The navigator's four figures need room to read.
    navigator_->view()->setMinimumWidth(260);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setSizes({420, 840});
    layout->addWidget(split, 1);
    updateView();
    reload();
    return view_;
}

// Read from the defaults on each call and not kept in a member, so the choice has one home and
// cannot differ from the stored one.
bool ZVBudgetPeriodsController::usesAllocations() const
{
    return QBUserDefaults::standardUserDefaults()->boolForKey(UsesAllocationsDefaultsKey);
}

// Applies the stored presentation. Switching changes neither items nor periods, so the existing
// cells are moved and no reload is needed.
void ZVBudgetPeriodsController::updateView()
{
    if (!content_)
        return;
    const bool allocations = usesAllocations();
    // Both stay in the content; the one not chosen is hidden, taking no room.
    standardView_->setVisible(!allocations);
    allocationsView_->setVisible(allocations);
    {
        // The default is what led here. Unblocked, a changed tick would write it again and start
        // the observer once more.
        const QSignalBlocker blocker(allocationsSwitch_);
        allocationsSwitch_->setChecked(allocations);
    }
    place(expenseList_, expenseCells_);
    place(incomeList_, incomeCells_);
}

// Watches the two all-periods labels and the viewports of the two grids. Returning true ends the
// event there; a resize is passed on after the tiles are placed, since the viewport still has to
// handle it.
bool ZVBudgetPeriodsController::eventFilter(QObject* watched, QEvent* event)
{
    // Kept from the row itself: the list it opens may replace this screen, the row with it.
    if (event->type() == QEvent::MouseButtonDblClick && (watched == expenseTotals_ || watched == incomeTotals_)) {
        showTransactionsOfItems(watched == expenseTotals_ ? expenseItems() : incomeItems());
        return true;
    }
    // The space bar on an all-periods row: the preview of every listed item.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space
        && (watched == expenseTotals_ || watched == incomeTotals_)) {
        togglePreview(watched == expenseTotals_ ? expenseItems() : incomeItems(), static_cast<QWidget*>(watched));
        return true;
    }
    // A grid as wide again holds another number of tiles per line.
    if (event->type() == QEvent::Resize && usesAllocations()) {
        if (expenseList_.grid && watched == expenseList_.grid->viewport())
            place(expenseList_, expenseCells_);
        else if (incomeList_.grid && watched == incomeList_.grid->viewport())
            place(incomeList_, incomeCells_);
    }
    return QObject::eventFilter(watched, event);
}

// Switches to another document. The manager is stored first because requestComputations() reads
// it. The empty list then drops the observations and cells of the earlier document's budgets, and
// being empty it does not ask for the computations a second time.
void ZVBudgetPeriodsController::setDatabaseManager(QBDatabaseManager* manager)
{
    if (manager_ == manager)
        return;
    manager_ = manager;
    requestComputations();
    setBudgets({});
}

void ZVBudgetPeriodsController::requestComputations() const
{
    // Nothing asks for the assignment of splits to periods when a document
    // opens: the figures of a document just read would stay at zero until
    // its first edit. The library's first run is a whole pass.
    if (ZVLibrary* library = manager_ ? ZVLibrary::libraryOf(manager_) : nullptr)
        library->setNeedsComputeBudgets();
}

// The new list must be stored before the two calls below, since both read it. The observations
// come from the new budgets, and reload() replaces what the old ones put in the lists.
void ZVBudgetPeriodsController::setBudgets(const QList<ZVAbstractBudget*>& budgets)
{
    if (!budgets.isEmpty())
        requestComputations();
    budgets_ = budgets;
    observeBudgets();
    reload();
}

void ZVBudgetPeriodsController::observeBudgets()
{
    // Clearing first lets go of the earlier budgets, so they no longer cause reloads and no node
    // is observed once more by a repeated call.
    observations_.clear();
    // A budget's items or a group's children change what the lists hold.
    std::function<void(ZVAbstractBudget*, int)> observe = [&](ZVAbstractBudget* node, int depth) {
        if (!node || depth > ZVAbstractBudget::MaxDepth)
            return;
        // Deleted nodes are observed too, unlike in itemsOf(), which leaves them out of the lists.
        // The change itself is not examined: each notification leads to a full reload through
        // setNeedsReload().
        observations_.push_back(node->observeKeyPaths(
            {QStringLiteral("items"), QStringLiteral("budgets")},
            [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { setNeedsReload(); }));
        for (ZVAbstractBudget* child : node->budgets())
            observe(child, depth + 1);
    };
    for (ZVAbstractBudget* budget : std::as_const(budgets_))
        observe(budget, 0);
}

// Taken from the cells and not from the budgets, so totals, export and print hold what the list
// shows, in its order.
QList<ZVBudgetItem*> ZVBudgetPeriodsController::expenseItems() const
{
    QList<ZVBudgetItem*> items;
    for (const ZVBudgetPeriodCell* cell : expenseCells_)
        items.append(cell->item());
    return items;
}

QList<ZVBudgetItem*> ZVBudgetPeriodsController::incomeItems() const
{
    QList<ZVBudgetItem*> items;
    for (const ZVBudgetPeriodCell* cell : incomeCells_)
        items.append(cell->item());
    return items;
}

// The user's date, or else the start of the current day. Today's date is worked out on each call
// and not stored, which is what lets the screen move on at midnight.
QDateTime ZVBudgetPeriodsController::defaultDate() const
{
    return userDate_.isValid() ? userDate_ : QDateTime(QBClock::now().date(), QTime(0, 0));
}

// An invalid date gives up the user's pick and returns to the current day.
void ZVBudgetPeriodsController::setDefaultDate(const QDateTime& date)
{
    userDate_ = date;
    if (dateEdit_ && dateEdit_->date() != defaultDate().date()) {
        // When the call comes from the edit itself the dates agree and this is skipped. When the
        // pick is given up, the edit moves back to today; unblocked, it would call this method
        // again with today as a valid date, and that would become a new pick.
        const QSignalBlocker blocker(dateEdit_);
        dateEdit_->setDate(defaultDate().date());
    }
    reload();
}

void ZVBudgetPeriodsController::encodeRestorableState(QVariantMap& state) const
{
    // Each list keeps its own part; the date only when the user chose it.
    QVariantMap expense;
    // Leaving the date out when the screen follows the day matters on restoring: a stored today
    // would come back later as a fixed date in the past.
    if (userDate_.isValid())
        expense.insert(QStringLiteral("defaultDate"), userDate_);
    state.insert(ExpenseStateKey, expense);
    state.insert(IncomeStateKey, QVariantMap());
}

void ZVBudgetPeriodsController::restoreState(const QVariantMap& state)
{
    // A missing key at either level ends in an invalid date, so a state without a date brings back
    // the current day.
    const QDateTime date = state.value(ExpenseStateKey).toMap().value(QStringLiteral("defaultDate")).toDateTime();
    setDefaultDate(date.isValid() ? date : QDateTime());
}

// Hands the reload to the buffered caller under a fixed name. The call may still be waiting when
// the controller goes, which is why the destructor clears the calls for this target.
void ZVBudgetPeriodsController::setNeedsReload()
{
    QBBufferedCaller::forTarget(this).send(QStringLiteral("reload"), [this] { reload(); });
}

// Recomputes everything shown from the budgets and the default date. The displayed periods are set
// before the navigator and the cells are given the items, so neither starts from periods of an
// earlier date.
void ZVBudgetPeriodsController::reload()
{
    const QList<ZVBudgetItem*> expenses = itemsOf(budgets_, false);
    const QList<ZVBudgetItem*> incomes = itemsOf(budgets_, true);
    const QDateTime date = defaultDate();
    for (ZVBudgetItem* item : expenses + incomes) {
        ZVBudgetItemPeriod* period = item->periodForDate(date, true);
        // An item without a period for the date gets an empty list; otherwise it would go on
        // showing the period of the date before.
        item->setDisplayedPeriods(period ? QList<ZVBudgetItemPeriod*>{period} : QList<ZVBudgetItemPeriod*>{});
    }
    // The navigator's rows start unselected: the items show the default date's period.
    navigator_->setItems(expenses + incomes);
    // Before the view exists the items and the navigator are already up to date, and just the
    // cells are left for view() to fill.
    if (!view_)
        return;
    fill(expenseList_, expenseCells_, expenses);
    fill(incomeList_, incomeCells_, incomes);
    updateTotals();
}

namespace {

// Both figures are shown without their sign, so a balance of -120 reads as 120. Items that could
// not be converted to the common currency are not passed over in silence: the text then gets a
// note.
QString totalsText(const QList<ZVBudgetItem*>& items)
{
    const ZVCurrency* currency = ZVBudgetAllPeriodsTotals::totalsCurrency(items);
    const ZVBudgetAllPeriodsTotals totals = ZVBudgetAllPeriodsTotals::compute(items, currency);
    QString text = ZVModelSupport::fillFormat(
        QBLocalizedString(QStringLiteral("BudgetAllPeriods")),
        {QBCurrencyFormatter::formatValue(totals.balance.absoluteDecimalNumber(), currency),
         QBCurrencyFormatter::formatValue(totals.budgetedBalance.absoluteDecimalNumber(), currency)});
    if (totals.unconverted > 0)
        text += QLatin1Char(' ') + QBLocalizedString(QStringLiteral("BudgetAllPeriodsUnconverted"));
    return text;
}

} // namespace

// Empty until view() has made the label; the same holds for the income text.
QString ZVBudgetPeriodsController::expenseTotalsText() const
{
    return expenseTotals_ ? expenseTotals_->text() : QString();
}

QString ZVBudgetPeriodsController::incomeTotalsText() const
{
    return incomeTotals_ ? incomeTotals_->text() : QString();
}

void ZVBudgetPeriodsController::updateTotals()
{
    // The two labels are made together in view(), so one check covers both.
    if (!expenseTotals_)
        return;
    expenseTotals_->setText(totalsText(expenseItems()));
    incomeTotals_->setText(totalsText(incomeItems()));
}

// Fits the number of cells to the items and reuses those that exist. With 5 cells and 3 items the
// last two are deleted; with 3 cells and 5 items two are made. The signals are connected on
// creation only, so a reused cell does not answer twice.
void ZVBudgetPeriodsController::fill(const List& list, QList<ZVBudgetPeriodCell*>& cells,
                                     const QList<ZVBudgetItem*>& items)
{
    while (cells.size() > items.size())
        delete cells.takeLast();
    while (cells.size() < items.size()) {
        auto* cell = new ZVBudgetPeriodCell;
        connect(cell, &ZVBudgetPeriodCell::doubleClicked, this, [this](ZVBudgetItem* item) {
            showTransactionsOfItem(item);
            emit itemDoubleClicked(item);
        });
        connect(cell, &ZVBudgetPeriodCell::refreshed, this, [this] {
            // Sent through the buffered caller because a direct call would work out both totals
            // over all the listed items for each single cell that refreshes.
            QBBufferedCaller::forTarget(this).send(QStringLiteral("updateTotals"), [this] { updateTotals(); });
        });
        // The cell is passed on as the anchor of the preview. It is also the sender, so the
        // connection ends with it and the captured pointer is not used after that.
        connect(cell, &ZVBudgetPeriodCell::previewRequested, this,
                [this, cell](ZVBudgetItem* item) { togglePreview({item}, cell); });
        connect(cell, &ZVBudgetPeriodCell::allocationDropped, this,
                [this](const QStringList& IDs, ZVBudgetItem* receiver) { openAllocation(IDs, receiver); });
        cells.append(cell);
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The same item may have got another displayed period from reload(), so its cell is
        // refreshed even though the item has not changed.
        if (cells[i]->item() != items[i])
            cells[i]->setItem(items[i]);
        else
            cells[i]->refresh();
    }
    place(list, cells);
}

// Puts the cells in order into the layout of the current presentation. It serves a new list, a
// switch of presentation and a resized grid alike, as it makes no assumption about where a cell
// was before.
void ZVBudgetPeriodsController::place(const List& list, const QList<ZVBudgetPeriodCell*>& cells) const
{
    if (!list.rows)
        return;
    const bool tiles = usesAllocations();
    const int perLine = tilesPerLine(list.grid);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        ZVBudgetPeriodCell* cell = cells[i];
        cell->setPresentation(tiles ? ZVBudgetPeriodCell::Presentation::Tile : ZVBudgetPeriodCell::Presentation::Row);
        // Removing a widget that a layout does not hold does nothing, so both are asked. Taking
        // the cell out before it is inserted also keeps the row index right: positions 0 to i - 1
        // then hold the cells already placed, with the stretch behind them all.
        list.rows->removeWidget(cell);
        list.tiles->removeWidget(cell);
        if (tiles)
            list.tiles->addWidget(cell, int(i) / perLine, int(i) % perLine);
        else
            list.rows->insertWidget(int(i), cell);
        // Shown after the layout has given it a parent, since a cell without one would open as a
        // window of its own.
        cell->show();
    }
}

ZVCreateAllocationController* ZVBudgetPeriodsController::openAllocation(const QStringList& senderIDs,
                                                                         ZVBudgetItem* receiver)
{
    // Both ends of an allocation must be listed on this screen. The IDs come from a drop and are
    // looked up in the whole document, so they can name items that are not shown here.
    const QList<ZVBudgetItem*> shown = expenseItems() + incomeItems();
    if (!manager_ || !receiver || !shown.contains(receiver))
        return nullptr;
    QList<ZVBudgetItem*> senders;
    for (const QString& ID : senderIDs) {
        auto* item = manager_->objectWithID<ZVBudgetItem>(ID);
        // Keeps each sender once and never the receiver: the IDs A, A, R, B dropped on R give A
        // and B. If nothing is left, no popover is opened.
        if (item && !item->isDeleted() && shown.contains(item) && item != receiver && !senders.contains(item))
            senders.append(item);
    }
    if (senders.isEmpty())
        return nullptr;
    auto controller = std::make_unique<ZVCreateAllocationController>(senders, receiver);
    // The plain pointer is taken before the move, as the unique pointer is empty afterwards. From
    // then on the popover holds the controller, so callers may use the returned pointer no longer
    // than the popover lives.
    ZVCreateAllocationController* made = controller.get();
    QBPopover* popover = QBPopover::popoverWithContentViewController(std::move(controller));
    popover->setObjectName(QStringLiteral("allocationPopover"));
    QPointer<QBPopover> guarded(popover);
    connect(made, &ZVCreateAllocationController::finished, popover, [guarded] {
        if (guarded)
            guarded->close();
    });
    QWidget* anchor = nullptr;
    for (ZVBudgetPeriodCell* cell : expenseCells_ + incomeCells_)
        if (cell->item() == receiver)
            anchor = cell;
    // The popover deletes itself after closing. deleteLater() keeps it alive until control is back
    // in the event loop, so the code that is closing it can still finish.
    popover->showRelativeToRect(anchor ? anchor->rect() : QRect(), anchor ? anchor : view_.data(), QBPopover::MaxYEdge,
                                [](QBPopover* closed) { closed->deleteLater(); });
    allocation_ = popover;
    return made;
}

// Leaving the screen: the transactions behind a tile, the CSV export and the printed table.

QSet<ZVTransaction*> ZVBudgetPeriodsController::transactionsOfPeriods(const QList<ZVBudgetItemPeriod*>& periods)
{
    // A set, because a transaction with two splits in the given periods must be listed once.
    // Deleted periods, splits and transactions are left out, as are splits whose transaction is of
    // another class than ZVTransaction.
    QSet<ZVTransaction*> transactions;
    for (const ZVBudgetItemPeriod* period : periods) {
        if (!period || period->isDeleted())
            continue;
        for (const ZVTransactionSplit* split : period->splits())
            if (auto* transaction = split && !split->isDeleted() ? dynamic_cast<ZVTransaction*>(split->transaction())
                                                                 : nullptr;
                transaction && !transaction->isDeleted())
                transactions.insert(transaction);
    }
    return transactions;
}

// Does nothing until a callback has been set. An item without transactions still calls it, with an
// empty set.
void ZVBudgetPeriodsController::showTransactionsOfItem(ZVBudgetItem* item) const
{
    if (item && !item->isDeleted() && showTransactions_)
        showTransactions_(transactionsOfPeriods(item->displayedPeriods()));
}

// The periods of all items are gathered before the transactions are looked up, so one that is
// split over two items appears once in the result.
void ZVBudgetPeriodsController::showTransactionsOfItems(const QList<ZVBudgetItem*>& items) const
{
    QList<ZVBudgetItemPeriod*> periods;
    for (const ZVBudgetItem* item : items)
        if (item && !item->isDeleted())
            periods += item->displayedPeriods();
    if (showTransactions_)
        showTransactions_(transactionsOfPeriods(periods));
}

// Opens the preview, or closes the open one whatever items and anchor are passed: a request from
// another cell therefore closes first, and the next one opens. Returns the list shown, or null
// when it closed one or found nothing to show.
QWidget* ZVBudgetPeriodsController::togglePreview(const QList<ZVBudgetItem*>& items, QWidget* anchor)
{
    if (preview_) {
        preview_->close();
        // The closed popover is deleted later, so until then the pointer would still count as an
        // open preview and the next request would try to close it again.
        preview_ = nullptr;
        return nullptr;
    }
    QList<ZVBudgetItemPeriod*> periods;
    for (const ZVBudgetItem* item : items)
        if (item && !item->isDeleted())
            periods += item->displayedPeriods();
    const QSet<ZVTransaction*> found = transactionsOfPeriods(periods);
    if (found.isEmpty() || !anchor)
        return nullptr;
    // Twice the width of the list the request came from.
    QWidget* from = anchor;
    // A cell lies some levels below its scroll area, inside the content widget and the viewport,
    // so the parents are climbed until the area is found. A list 400 wide then gives a preview of
    // 800.
    while (from->parentWidget() && !qobject_cast<QScrollArea*>(from))
        from = from->parentWidget();
    QWidget* list = ZVTransactionsPreviews::previewViewForTransactions(found, databaseManager(), 2 * from->width());
    if (!list)
        return nullptr;
    // The size the list was made with becomes its minimum, so the popover cannot squeeze it.
    list->setMinimumSize(list->size());
    QBPopover* popover = QBPopover::popoverWithContentView(list);
    popover->setObjectName(QStringLiteral("budgetPreviewPopover"));
    popover->showRelativeToRect(anchor->rect(), anchor, QBPopover::MaxYEdge,
                                [](QBPopover* closed) { closed->deleteLater(); });
    preview_ = popover;
    return list;
}

// The names of the budgets in the order they were set, without deleted ones. Empty when none is
// left, which print() covers with a general title.
QString ZVBudgetPeriodsController::sheetName() const
{
    QStringList names;
    for (const ZVAbstractBudget* budget : budgets_)
        if (budget && !budget->isDeleted())
            names.append(budget->name());
    return names.join(QStringLiteral(", "));
}

namespace {

QString periodsTitle(const ZVBudgetItem* item)
{
    QStringList titles;
    for (const ZVBudgetItemPeriod* period : item->displayedPeriods())
        titles.append(period->title());
    return titles.join(QStringLiteral(", "));
}

QString categoryName(const ZVBudgetItem* item)
{
    return item->category() ? item->category()->fullName() : item->title();
}

// Null for an item without a budget; callers pass that on to the formatter.
const ZVCurrency* currencyOf(const ZVBudgetItem* item)
{
    return item->budget() ? item->budget()->currency() : nullptr;
}

QString amountText(const QBDecimal& value, const ZVCurrency* currency, bool reversed)
{
    // A value that is not a number prints as zero, while CSVData() leaves its field empty.
    const QBDecimal shown = value.isNaN() ? QBDecimal::zero() : value;
    // Reversing turns the sign and does not drop it: an expense of -120 prints as 120, and a
    // surplus of 15 among the expenses as -15.
    return QBCurrencyFormatter::formatValue(reversed ? shown.oppositeDecimalNumber() : shown, currency);
}

// The five texts follow the order of the titles in printedLines(), and print() picks them by
// index, so a new column has to be added in all three places.
QStringList itemLine(ZVBudgetItem* item, bool reversed)
{
    const ZVCurrency* currency = currencyOf(item);
    return {categoryName(item), periodsTitle(item), amountText(item->displayedBalance(), currency, reversed),
            amountText(item->displayedPlannedBalance(), currency, reversed),
            amountText(item->displayedBudgetedBalance(), currency, reversed)};
}

QStringList totalLine(const QString& titleKey, const QList<ZVBudgetItem*>& items, bool reversed,
                      const QBDatabaseManager* manager)
{
    const ZVCurrency* currency = ZVBudgetAllPeriodsTotals::totalsCurrency(items);
    // No items: zero in the document's first currency.
    if (const ZVLibrary* library = currency || !manager ? nullptr : ZVLibrary::libraryOf(manager))
        currency = library->firstCurrency();
    // The totals are computed in the currency they are printed in, so the fallback above must come
    // first. The empty second text stands in the periods column, as a line always needs five.
    const ZVBudgetAllPeriodsTotals totals = ZVBudgetAllPeriodsTotals::compute(items, currency);
    return {QBLocalizedString(titleKey), QString(), amountText(totals.balance, currency, reversed),
            amountText(totals.plannedBalance, currency, reversed),
            amountText(totals.budgetedBalance, currency, reversed)};
}

} // namespace

// Writes a line of titles and then the items, incomes before expenses as in print. The numbers are
// plain and keep their stored sign, without currency format or reversal.
QString ZVBudgetPeriodsController::CSVData(const QString& separator) const
{
    QVariantList titles;
    for (const char* key : {"Columns.BudgetItems.Category", "Columns.BudgetItems.Periods", "Columns.BudgetItems.Balance",
                            "Columns.BudgetItems.PlannedBalance", "Columns.BudgetItems.BudgetedBalance"})
        titles.append(QBLocalizedString(QString::fromLatin1(key)));
    QString text = QB::CSVLineWithSeparator(titles, separator);
    const auto number = [](const QBDecimal& value) { return value.isNaN() ? QString() : value.toString(); };
    for (ZVBudgetItem* item : incomeItems() + expenseItems())
        text += QB::CSVLineWithSeparator({categoryName(item), periodsTitle(item), number(item->displayedBalance()),
                                          number(item->displayedPlannedBalance()),
                                          number(item->displayedBudgetedBalance())},
                                         separator);
    return text;
}

// Writes the CSV into the folder without replacing a file already there. Returns the file name
// without its folder, or an empty string on failure.
QString ZVBudgetPeriodsController::writeCSVFile(const QString& folder) const
{
    // Budget names are the user's: the framework's safe naming keeps them one plain component.
    const QString base = QBTreeNodesDataSource::safeExportFileName(sheetName());
    const QDir dir(folder);
    QString fileName = base + QStringLiteral(".csv");
    // With Home.csv and Home 2.csv present, the loop ends at Home 3.csv.
    for (int n = 2; QFileInfo::exists(dir.filePath(fileName)); ++n)
        fileName = QStringLiteral("%1 %2.csv").arg(base).arg(n);
    QSaveFile file(dir.filePath(fileName));
    const QByteArray bytes = CSVData(QStringLiteral(";")).toUtf8();
    // The order of the tests matters: commit() is reached only when all the bytes were taken.
    // QSaveFile writes to a temporary file until then, so a failure leaves no partial file under
    // the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {};
    return fileName;
}

// Here the user picks the path, so a file of that name is replaced, unlike in writeCSVFile(). An
// empty path means the dialog was cancelled.
void ZVBudgetPeriodsController::exportCSV()
{
    const QString suggested = QBTreeNodesDataSource::safeExportFileName(sheetName()) + QStringLiteral(".csv");
    const QString path = QFileDialog::getSaveFileName(view_, QString(), QDir::home().filePath(suggested),
                                                      QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    const QByteArray bytes = CSVData(QStringLiteral(";")).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qWarning("The budget's CSV could not be written: %s", qPrintable(file.errorString()));
}

// The position of each line is fixed, and print() finds the icons by it. With 2 incomes and 3
// expenses: titles at 0, a blank at 1, the income total at 2, incomes at 3 and 4, a blank at 5,
// the expense total at 6, expenses at 7 to 9.
QList<QStringList> ZVBudgetPeriodsController::printedLines() const
{
    const QList<ZVBudgetItem*> incomes = incomeItems();
    const QList<ZVBudgetItem*> expenses = expenseItems();
    QList<QStringList> lines;
    lines.append({QBLocalizedString(QStringLiteral("Category")), QBLocalizedString(QStringLiteral("Periods")),
                  QBLocalizedString(QStringLiteral("BudgetPeriodBalance3")),
                  QBLocalizedString(QStringLiteral("BudgetPeriodPlannedBalance3")),
                  QBLocalizedString(QStringLiteral("BudgetPeriodBudgetedBalance3"))});
    // Blank lines have five empty texts as well, since the drawing reads all five columns of each
    // line.
    lines.append(QStringList(5));
    lines.append(totalLine(QStringLiteral("Income"), incomes, false, manager_));
    for (ZVBudgetItem* item : incomes)
        lines.append(itemLine(item, false));
    lines.append(QStringList(5));
    // Expenses are stored negative: they print as positive amounts.
    lines.append(totalLine(QStringLiteral("Expense"), expenses, true, manager_));
    for (ZVBudgetItem* item : expenses)
        lines.append(itemLine(item, true));
    return lines;
}

bool ZVBudgetPeriodsController::print(QPagedPaintDevice* device) const
{
    const QList<QStringList> lines = printedLines();
    // Holds one entry for each item line, incomes before expenses as in printedLines(). An item
    // without a category adds an empty image, because a gap would shift the icons of those after
    // it.
    QList<QImage> icons;
    for (ZVBudgetItem* item : incomeItems())
        icons.append(item->category() ? item->category()->icon() : QImage());
    const qsizetype incomeCount = icons.size();
    for (ZVBudgetItem* item : expenseItems())
        icons.append(item->category() ? item->category()->icon() : QImage());
    // The item lines: 3 .. 2 + n, then 5 + n .. 4 + n + m.
    const auto iconOfLine = [icons, incomeCount](qsizetype line) -> std::optional<QImage> {
        if (line >= 3 && line < 3 + incomeCount)
            return icons[line - 3];
        if (line >= 5 + incomeCount && line < 5 + icons.size())
            return icons[line - 5];
        // No value marks a title, blank or total line, which is drawn bold. An empty image is
        // still a value, so an item without an icon keeps the look of an item line.
        return std::nullopt;
    };
    auto draw = [lines, iconOfLine](QBPrintView* printView, QPainter* painter, const QRectF& dirty) {
        auto* view = static_cast<QBTablePrintView*>(printView);
        QB::beginTablePrintViewDrawing(view);
        const quint64 perPage = view->numberOfLinesPerPage();
        // The line number is taken modulo this count below, which zero would break.
        if (perPage == 0)
            return;
        QFont font;
        font.setPointSizeF(9);
        QFont bold = font;
        bold.setBold(true);
        // The three amount columns take 100 each, hence the 300; the category and the periods
        // share the rest. An available width of 540 leaves 120 for each.
        const double textWidth = std::floor((view->availableWidthForNumberOfColumns(5) - 300) * 0.5);
        for (qsizetype line = 0; line < lines.size(); ++line) {
            QRectF rect = view->rectForLine(quint64(line));
            if (!rect.intersects(dirty))
                continue;
            const std::optional<QImage> icon = iconOfLine(line);
            const QFont& lineFont = icon ? font : bold;
            if (icon && quint64(line) % perPage != 0)
                view->drawSeparatorForLine(painter, quint64(line), Qt::lightGray);
            const QStringList& texts = lines[line];
            // Each call returns the rectangle for the next text, so the columns must be drawn from
            // left to right.
            rect = icon ? QBGraphicsDrawImageAndText(painter, *icon, texts[0], lineFont, Qt::black, QBTextAlignment::Left,
                                                     QSizeF(12, 12), textWidth, rect)
                        : QBGraphicsDrawText(painter, texts[0], lineFont, Qt::black, QBTextAlignment::Left, textWidth, rect);
            rect = QBGraphicsDrawText(painter, texts[1], lineFont, Qt::black, QBTextAlignment::Left, textWidth, rect);
            for (int column = 2; column < 5; ++column)
                rect = QBGraphicsDrawText(painter, texts[column], lineFont, Qt::black, QBTextAlignment::Right, 100, rect);
        }
    };
    QBTablePrintView view(sheetName(), quint64(lines.size()), 0, [](QBTablePrintView*) -> quint64 { return 1; }, draw);
    // The operation works on a pointer to the view, so the view is declared first and outlives it.
    QBPrintOperation operation(&view, device);
    operation.setJobTitle(sheetName().isEmpty() ? QBLocalizedString(QStringLiteral("Budgets")) : sheetName());
    return operation.run(nullptr);
}
