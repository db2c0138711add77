/*
 * Presents the transactions an observer delivers as rows of a list: it describes the columns,
 * turns values into text and colour, groups the rows by the first sort key, and builds the filter
 * from the filters bar and the search text. An update of the observer runs as a burst: its
 * beginning fixes the cell kind for new nodes, its end validates the ticks and then tells the
 * list's handler. Commands on the selection, adding, deleting and pasting pass through undoStep,
 * so one command is one undo step. Printing takes its columns from the first column set and its
 * text from the same conversion as textForColumn.
 */
#include "ZVAbstractTransactionsDataSource.h"

#include "ZVTransactionCell.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTransactionSplitOwner.h"
#include "foundation/QBCalendar.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateFormatter.h"
#include "library/ZVLibrary.h"
#include "platform/QBClass.h"
#include "platform/QBExpression.h"
#include "platform/QBKeyPathReader.h"
#include "platform/QBPredicate.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"
#include "window/QBFiltersBar.h"
#include "window/QBGroupCell.h"
#include "window/QBSection.h"
#include "window/QBSectionsController.h"
#include "window/QBTableColumn.h"
#include "window/QBTableHeaderView.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPagedPaintDevice>
#include <QPainter>

#include <limits>

QB_DEFINE_RUNTIME_CLASS(ZVAbstractTransactionsDataSource, QBMasterTreeNodesDataSource,
                        [](QBClassBuilder<ZVAbstractTransactionsDataSource>&) {})

namespace {

// Followed by a status name it forms an action. The menu builds such actions, and validation and
// execution cut the prefix off again to look the status up.
const QString StatusActionPrefix = QStringLiteral("setStatus:");

// The function holds one static chooser and returns it by reference, so an assignment to the
// result replaces it for all data sources of the process.
ZVAbstractTransactionsDataSource::CategoryChooser& categoryChooser()
{
    // Without the shell's chooser: a menu of the document's categories under the pointer.
    static ZVAbstractTransactionsDataSource::CategoryChooser chooser =
        [](ZVAbstractTransactionsDataSource* dataSource, QWidget* anchor,
           const ZVAbstractTransactionsDataSource::CategorySelectHandler& select) {
            auto* manager = dataSource->databaseManager();
            if (!manager)
                return;
            QMenu menu(anchor);
            for (QBDatabaseObject* object : manager->objectsOfClass(ZVCategory::staticClass())) {
                auto* category = static_cast<ZVCategory*>(object);
                if (category->isDeleted())
                    continue;
                menu.addAction(category->name(), [select, category] { select(category); });
            }
            // Blocks until the menu closes, so the local menu and its actions live long enough.
            // Dismissing it calls no handler, and nothing changes.
            menu.exec(QCursor::pos());
        };
    return chooser;
}

// The spare width goes to the name first (it holds the most text), then to the texts
// beside it; amounts, dates and marks keep widths that fit their values.
QBColumnsSet::ColumnPtr makeColumn(const QString& name, qint64 tag, bool hidden)
{
    struct Shape {
        qint64 priority;
        double minWidth;
        double width;
        double maxWidth;
    };
    const bool amount = name == u"Amount" || name == u"Preview";
    // Status has 18 as minimum, width and maximum and so keeps a fixed width. Date, ValueDate,
    // Number and Type match no case and take the last shape, between 64 and 140 wide. A maximum of
    // 10000 leaves a column practically unbounded.
    const Shape shape = name == u"Status"                      ? Shape{0, 18, 18, 18}
                        : name == u"Name"                      ? Shape{3, 80, 200, 10000}
                        : name == u"Payee" || name == u"Comment" ? Shape{2, 60, 120, 10000}
                        : name == u"Category" || name == u"Transfer" || name == u"Account" ? Shape{2, 60, 120, 400}
                        : amount                               ? Shape{1, 100, 110, 160}
                        : name == u"Links"                     ? Shape{0, 30, 36, 60}
                                                               : Shape{1, 64, 76, 140};
    auto column = std::make_shared<QBColumn>(name, tag, amount ? Qt::AlignRight : Qt::AlignLeft, shape.priority,
                                             shape.minWidth, shape.maxWidth, true, hidden);
    column->setWidth(shape.width);
    return column;
}

// The status items of the context menu appear in this order.
QList<const ZVTransactionStatus*> allStatuses()
{
    return {ZVTransactionStatus::plannedStatus(),  ZVTransactionStatus::createdStatus(),
            ZVTransactionStatus::importedStatus(), ZVTransactionStatus::clearedStatus(),
            ZVTransactionStatus::lockedStatus(),   ZVTransactionStatus::canceledStatus()};
}

// Builds a single membership test, such as status in {planned, created, imported}, in place of
// several comparisons joined by "or".
QBPredicate statusInPredicate(const QList<const ZVTransactionStatus*>& statuses)
{
    QVariantList values;
    for (const ZVTransactionStatus* status : statuses)
        values << QVariant::fromValue<const QBConstant*>(status);
    return QBPredicate::comparisonPredicate(QBExpression::expressionForKeyPath(QStringLiteral("status")),
                                            QBExpression::expressionForConstantValue(values),
                                            QBPredicate::DirectPredicateModifier, QBPredicate::InPredicateOperatorType);
}

} // namespace

void ZVAbstractTransactionsDataSource::setCategoryChooser(CategoryChooser chooser)
{
    categoryChooser() = std::move(chooser);
}

// Runs the current chooser for callers that bring their own handler. With an empty chooser the
// call does nothing.
void ZVAbstractTransactionsDataSource::presentCategoryChooser(ZVAbstractTransactionsDataSource* dataSource,
                                                              QWidget* anchor, const CategorySelectHandler& select)
{
    if (categoryChooser())
        categoryChooser()(dataSource, anchor, select);
}

ZVAbstractTransactionsDataSource::ZVAbstractTransactionsDataSource(const QString& name)
    : QBMasterTreeNodesDataSource(name)
{
    setObjectsClass(&ZVTransaction::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
}

// The guarded pointers turn null when a parent widget has already destroyed its cell, and deleting
// null does nothing, so no cell is deleted twice.
ZVAbstractTransactionsDataSource::~ZVAbstractTransactionsDataSource()
{
    for (const QPointer<ZVTransactionCell>& cell : std::as_const(cells_))
        delete cell.data();
}

// One cell is kept per identifier and serves all rows of that kind. Identifiers other than the two
// transaction kinds give null, which sends viewForItem to the base class.
ZVTransactionCell* ZVAbstractTransactionsDataSource::transactionCellWithIdentifier(const QString& identifier) const
{
    const bool small = identifier == SmallTransactionCellIdentifier;
    if (!small && identifier != TransactionCellIdentifier)
        return nullptr;
    // The lookup inserts an empty entry on first use. The entry is also empty again after a view
    // has destroyed the cell, and in both cases a new cell is made.
    QPointer<ZVTransactionCell>& cell = cells_[identifier];
    if (!cell)
        cell = new ZVTransactionCell(const_cast<ZVAbstractTransactionsDataSource*>(this), small);
    return cell;
}

QWidget* ZVAbstractTransactionsDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    if (node && (columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode"))
        if (ZVTransactionCell* cell = transactionCellWithIdentifier(node->viewIdentifier()))
            return cell;
    return QBMasterTreeNodesDataSource::viewForItem(node, columnIdentifier);
}

// Keeps the observer's order, which is also the order of the printed rows. Without an observer the
// list is empty.
QList<ZVTransaction*> ZVAbstractTransactionsDataSource::transactions() const
{
    QList<ZVTransaction*> list;
    if (!observer())
        return list;
    for (QBRuntimeObject* object : observer()->objects())
        if (auto* transaction = dynamic_cast<ZVTransaction*>(object))
            list << transaction;
    return list;
}

QList<ZVTransaction*> ZVAbstractTransactionsDataSource::selectedTransactions() const
{
    QList<ZVTransaction*> list;
    for (QBRuntimeObject* object : selectedObjects())
        if (auto* transaction = dynamic_cast<ZVTransaction*>(object))
            list << transaction;
    return list;
}

// Runs the block at once, inside an undo group when there is an undo manager and plainly when
// there is none. The block may therefore capture locals by reference. The action name is a
// localization key, not finished text.
void ZVAbstractTransactionsDataSource::undoStep(const QString& actionName, const std::function<void()>& block)
{
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    block();
    if (undo) {
        // Named while the group is still open, so the name belongs to this step.
        undo->setActionName(QBLocalizedString(actionName));
        undo->endUndoGrouping();
    }
}

// Adding ------------------------------------------------------------------------------------------

bool ZVAbstractTransactionsDataSource::canAddTransaction() const
{
    // All three are needed: a list that allows editing, a database to create in, and an account to
    // receive the transaction.
    return canEdit() && databaseManager() && accountForNewTransaction();
}

ZVTransaction* ZVAbstractTransactionsDataSource::addTransaction(QWidget* sender)
{
    Q_UNUSED(sender);
    if (!canAddTransaction())
        return nullptr;
    ZVAbstractAccount* account = accountForNewTransaction();
    ZVTransaction* transaction = nullptr;
    // Creating, dating and adding to the account share one group, so a single undo takes back the
    // whole transaction.
    undoStep(QStringLiteral("NewTransaction"), [&] {
        transaction = QBDatabaseObject::create<ZVTransaction>(databaseManager());
        // Continues with the date entered last, which helps when several transactions of one day
        // are typed in. Today's date is the fallback when none is stored.
        QDateTime date = QBUserDefaults::standardUserDefaults()->dateForKey(ZVLastEnteredDate);
        if (!date.isValid())
            date = QDateTime(QDate::currentDate(), QTime(), Qt::UTC);
        transaction->setDate(date);
        account->addTransactions({transaction});
    });
    // The observer has to list the new transaction before its row can be selected. The handler
    // runs last, when the row exists and is selected.
    if (observer())
        observer()->makeUpdates();
    setSelectedObjects({transaction}, true);
    if (newTransactionHandler_)
        newTransactionHandler_(transaction);
    return transaction;
}

// Commands --------------------------------------------------------------------------------------------

bool ZVAbstractTransactionsDataSource::respondsToAction(const QString& action) const
{
    return action == u"add:" || action == u"setCategory:" || action.startsWith(StatusActionPrefix);
}

bool ZVAbstractTransactionsDataSource::validateMenuItem(const QString& action) const
{
    const bool editableSelection = canEdit() && !selectedTransactions().isEmpty();
    if (action == u"add:")
        return canAddTransaction();
    if (action == u"remove:" || action == u"delete:" || action == u"setCategory:")
        return editableSelection;
    // The text after the prefix must name a known status, otherwise the command is disabled even
    // with an editable selection.
    if (action.startsWith(StatusActionPrefix))
        return editableSelection && ZVTransactionStatus::constantWithName(action.mid(StatusActionPrefix.size()));
    // Pasting needs a receiving account in addition to what the base class asks for.
    if (action == u"paste:")
        return accountForNewTransaction() && QBMasterTreeNodesDataSource::validateMenuItem(action);
    return QBMasterTreeNodesDataSource::validateMenuItem(action);
}

// Validates again, because a shortcut or a menu item may fire after the selection has changed. A
// valid action without a branch here, such as "remove:", has no effect in this method.
void ZVAbstractTransactionsDataSource::performAction(const QString& action)
{
    if (!validateMenuItem(action))
        return;
    if (action == u"add:")
        addTransaction();
    else if (action == u"setCategory:")
        setCategory();
    else if (action.startsWith(StatusActionPrefix))
        setStatusOfSelectedTransactions(ZVTransactionStatus::constantWithName(action.mid(StatusActionPrefix.size())));
}

void ZVAbstractTransactionsDataSource::menuNeedsUpdate(QMenu* menu)
{
    // The menu is rebuilt at each call, so titles and enabled states fit the selection of the
    // moment.
    menu->clear();
    const auto addItem = [this, menu](const QString& title, const QString& action) {
        QAction* item = menu->addAction(title, [this, action] {
            // Removal is called directly, as performAction has no branch for it.
            if (action == u"remove:")
                remove();
            else
                performAction(action);
        });
        // The object name carries the command, so an item can be found without knowing its
        // translated title.
        item->setObjectName(action);
        item->setEnabled(validateMenuItem(action));
    };
    addItem(QBLocalizedString(QStringLiteral("NewTransaction")), QStringLiteral("add:"));
    addItem(QBLocalizedString(QStringLiteral("DeleteTransactions")), QStringLiteral("remove:"));
    menu->addSeparator();
    addItem(QBLocalizedString(QStringLiteral("SetCategory")), QStringLiteral("setCategory:"));
    menu->addSeparator();
    for (const ZVTransactionStatus* status : allStatuses())
        addItem(QBLocalizedString(status->name()), StatusActionPrefix + status->name());
}

void ZVAbstractTransactionsDataSource::setStatusOfSelectedTransactions(const ZVTransactionStatus* status)
{
    // A copy is walked, since a new status can move rows out of the filter and so change the live
    // selection during the loop.
    const QList<ZVTransaction*> selection = selectedTransactions();
    if (!status || selection.isEmpty())
        return;
    undoStep(QStringLiteral("SetStatus"), [&] {
        for (ZVTransaction* transaction : selection)
            transaction->setStatus(status, true);
    });
}

void ZVAbstractTransactionsDataSource::setCategory(QWidget* sender)
{
    if (!validateMenuItem(QStringLiteral("setCategory:")))
        return;
    // The selection of this moment: the chooser may outlive a change of it.
    const QList<ZVTransaction*> selection = selectedTransactions();
    // The handler keeps a pointer to this data source, so a chooser that stays open must not call
    // it once the data source is gone.
    categoryChooser()(this, sender, [this, selection](ZVCategory* category) {
        // The undo step opens only when a category is chosen, so closing the chooser leaves no
        // empty step behind. Transactions deleted while it was open are skipped.
        undoStep(QStringLiteral("SetCategory"), [&] {
            for (ZVTransaction* transaction : selection)
                if (!transaction->isDeleted())
                    transaction->setCategory(category);
        });
    });
}

// For callers that already have the category: no chooser, and the selection is taken at the time
// of the call.
void ZVAbstractTransactionsDataSource::applyCategoryToSelectedTransactions(ZVCategory* category)
{
    const QList<ZVTransaction*> selection = selectedTransactions();
    undoStep(QStringLiteral("SetCategory"), [&] {
        for (ZVTransaction* transaction : selection)
            transaction->setCategory(category);
    });
}

void ZVAbstractTransactionsDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    // Objects that are being moved must not be deleted, so that case is left to the base class.
    if (forMoving)
        return QBMasterTreeNodesDataSource::removeObjects(objects, forMoving);
    undoStep(QStringLiteral("DeleteTransactions"), [&] {
        // The deleted check also covers an object that is listed twice or was already deleted
        // earlier in the loop.
        for (QBRuntimeObject* object : objects)
            if (auto* transaction = dynamic_cast<ZVTransaction*>(object); transaction && !transaction->isDeleted())
                transaction->deleteObject();
    });
}

// Ticks -------------------------------------------------------------------------------------------------

void ZVAbstractTransactionsDataSource::markTransactions(const QList<ZVTransaction*>& transactions)
{
    if (!canMark_)
        return;
    // New ticks are gathered first and reported together. With A already ticked, a call with A, B,
    // B and null reports just B.
    QSet<ZVTransaction*> marked;
    for (ZVTransaction* transaction : transactions) {
        if (!transaction || markedTransactions_.contains(transaction))
            continue;
        if (delegate_ && !delegate_->transactionsDataSourceShouldMarkTransaction(this, transaction))
            continue;
        marked.insert(transaction);
    }
    if (marked.isEmpty())
        return;
    // The ticks are stored before the delegate hears of them, so it sees the new state if it asks.
    markedTransactions_.unite(marked);
    if (delegate_)
        delegate_->transactionsDataSourceDidMarkTransactions(this, marked);
}

// Does not ask canMark_, so ticks can still be taken away while ticking is switched off.
// Transactions without a tick are left out of the report.
void ZVAbstractTransactionsDataSource::unmarkTransactions(const QList<ZVTransaction*>& transactions)
{
    QSet<ZVTransaction*> unmarked;
    for (ZVTransaction* transaction : transactions)
        if (markedTransactions_.remove(transaction))
            unmarked.insert(transaction);
    if (!unmarked.isEmpty() && delegate_)
        delegate_->transactionsDataSourceDidUnmarkTransactions(this, unmarked);
}

// Passing through the two list methods keeps the delegate's consent and its notifications in play.
void ZVAbstractTransactionsDataSource::toggleMark(ZVTransaction* transaction)
{
    if (markedTransactions_.contains(transaction))
        unmarkTransactions({transaction});
    else
        markTransactions({transaction});
}

// Lets the delegate withdraw ticks that no longer fit after an update. Without a delegate the
// ticks stay as they are.
void ZVAbstractTransactionsDataSource::validateMarks()
{
    if (!delegate_)
        return;
    if (!markedTransactions_.isEmpty()) {
        // The intersection stops the delegate from adding ticks here. With A, B and C ticked and
        // an answer of B and D, B is kept and A and C are reported as dropped.
        const QSet<ZVTransaction*> kept =
            delegate_->transactionsDataSourceValidateMarkedTransactions(this, markedTransactions_) & markedTransactions_;
        const QSet<ZVTransaction*> dropped = markedTransactions_ - kept;
        if (!dropped.isEmpty()) {
            markedTransactions_ = kept;
            delegate_->transactionsDataSourceDidUnmarkTransactions(this, dropped);
        }
    }
    // Sent at the end of each validation, even when there are no ticks or none was dropped.
    delegate_->transactionsDataSourceDidEndUpdates(this);
}

// Columns -------------------------------------------------------------------------------------------------

bool ZVAbstractTransactionsDataSource::isSingleLineMode()
{
    return QBUserDefaults::standardUserDefaults()->boolForKey(ZVTransactionsListSingleLineMode);
}

// Gives the columns of a set in display order; the flag marks those hidden at first. The order
// also decides the tags that columnsSets hands out. An unknown set name gives no columns.
QList<ZVAbstractTransactionsDataSource::ColumnDeclaration>
ZVAbstractTransactionsDataSource::columnsOfSet(const QString& setName) const
{
    if (setName == u"Transactions")
        return {{"Account", true}, {"Status"},          {"Date"},         {"ValueDate", true}, {"Number", true},
                {"Name"},          {"Payee", true},     {"Category"},     {"Type", true},      {"Comment", true},
                {"Links"},         {"Amount"},          {"Preview"}};
    if (setName == u"Transactions1")
        return {{"Account", true}, {"Status"}, {"Date"}, {"Name"}, {"Category"}, {"Links"}, {"Amount"}, {"Preview"}};
    if (setName == u"Transactions2")
        return {{"Status"}, {"Date"}, {"ValueDate"}, {"Payee"}, {"Comment"}, {"Transfer"}, {"Number", true},
                {"Type", true}};
    if (setName == u"Splits")
        return {{"Category"}, {"Comment"}, {"Transfer"}, {"Amount"}};
    return {};
}

const QList<ZVAbstractTransactionsDataSource::ColumnsSetPtr>& ZVAbstractTransactionsDataSource::columnsSets() const
{
    const bool singleLine = isSingleLineMode();
    // The sets are cached and rebuilt only when the single-line setting has changed. The rebuild
    // replaces the contents of the returned list, so callers should not hold plain pointers to
    // columns across a change of mode.
    if (columnsSetsSingleLine_ == singleLine)
        return columnsSets_;
    columnsSets_.clear();
    columnsSetsSingleLine_ = singleLine;
    const QStringList names = singleLine ? QStringList{"Transactions", "Splits"}
                                         : QStringList{"Transactions1", "Transactions2", "Splits"};
    for (const QString& name : names) {
        QList<QBColumnsSet::ColumnPtr> columns;
        // Tags start again at 1 in each set: in "Splits" Category gets 1, Comment 2, Transfer 3
        // and Amount 4.
        qint64 tag = 1;
        for (const ColumnDeclaration& declaration : columnsOfSet(name))
            columns << makeColumn(declaration.name, tag++, declaration.hidden);
        columnsSets_ << std::make_shared<QBColumnsSet>(name, columns, 4, 4, 6, true,
                                                       const_cast<ZVAbstractTransactionsDataSource*>(this));
    }
    return columnsSets_;
}

std::optional<QStringList> ZVAbstractTransactionsDataSource::sortKeyPaths() const
{
    return QStringList{"date",   "valueDate", "index", "name",   "comment",      "amount",
                       "status", "payee",     "type",  "number", "category.name"};
}

// Columns that show a related object read its name. Preview has an empty path, which textForColumn
// turns into an invalid value and so into empty text. The remaining columns follow the base class.
QString ZVAbstractTransactionsDataSource::keyPathForColumn(const QBColumn* column) const
{
    const QString& name = column->name();
    if (name == u"Category")
        return QStringLiteral("category.name");
    if (name == u"Account")
        return QStringLiteral("account.name");
    if (name == u"Transfer")
        return QStringLiteral("linkedAccount.name");
    if (name == u"Preview")
        return {};
    return QBMasterTreeNodesDataSource::keyPathForColumn(column);
}

QString ZVAbstractTransactionsDataSource::textForValue(const QVariant& value, ZVTransaction* transaction,
                                                       const QBColumn* column) const
{
    const QString& name = column->name();
    if (name == u"Date" || name == u"ValueDate")
        return QBDateFormatter::formatDate(value.toDateTime(), QBDateFormatter::ShortStyle);
    if (name == u"Amount" || name == u"Preview") {
        // Catches the invalid value of an empty key path as well as values of another type; both
        // show as blank.
        if (!value.canConvert<QBDecimal>())
            return {};
        const QBDecimal amount = value.value<QBDecimal>();
        if (amount.isNaN())
            return {};
        // The currency comes from the transaction's account. Without a transaction or an account
        // the formatter is called with null.
        const ZVCurrency* currency = transaction && transaction->account() ? transaction->account()->currency() : nullptr;
        return QBCurrencyFormatter::formatValue(amount, currency);
    }
    if (name == u"Status") {
        const auto* status = dynamic_cast<const ZVTransactionStatus*>(qbUnwrap(value));
        return status ? QBLocalizedString(status->name()) : QString();
    }
    // Shows the number of links: three give "3", while none gives a blank cell instead of "0".
    if (name == u"Links")
        return value.toList().isEmpty() ? QString() : QString::number(value.toList().size());
    return value.toString();
}

// Both pointers must be set; neither is checked here.
QString ZVAbstractTransactionsDataSource::textForColumn(ZVTransaction* transaction, const QBColumn* column) const
{
    const QString keyPath = keyPathForColumn(column);
    return textForValue(keyPath.isEmpty() ? QVariant() : transaction->valueForKeyPath(keyPath), transaction, column);
}

QColor ZVAbstractTransactionsDataSource::colorForValue(const QVariant& value, const QBColumn* column) const
{
    if ((column->name() != u"Amount" && column->name() != u"Preview") || !value.canConvert<QBDecimal>())
        return {};
    const QBDecimal amount = value.value<QBDecimal>();
    // An invalid colour hands the choice back to the cell, which then uses its palette. So 0 is
    // drawn as normal text, -12.50 in red and 12.50 in green.
    if (amount.isNaN() || amount.isZero())
        return {};
    return amount.isNegative() ? QColor(0xc0, 0x1c, 0x28) : QColor(0x26, 0x8b, 0x3c);
}

QString ZVAbstractTransactionsDataSource::printingHeader() const
{
    return QBLocalizedString(name());
}

void ZVAbstractTransactionsDataSource::updateTableHeader()
{
    if (tableHeaderView_)
        tableHeaderView_->setColumnsSets(columnsSets());
    // A sections controller gets a single column whose title joins those of the visible columns,
    // for example "Date · Name · Category". Its identifier is the one viewForItem answers with a
    // whole-row cell.
    if (auto* sections = dynamic_cast<QBSectionsController*>(controller())) {
        QStringList titles;
        for (const QBColumnsSet::ColumnPtr& column : columnsSets().first()->columns())
            if (column->isVisible())
                titles << column->title();
        sections->setTableColumns({std::make_shared<QBTableColumn>(QStringLiteral("QBTreeNode"),
                                                                   titles.join(QStringLiteral(" · ")))});
    }
}

QString ZVAbstractTransactionsDataSource::cellIdentifier() const
{
    return isSingleLineMode() ? SmallTransactionCellIdentifier : TransactionCellIdentifier;
}

// During a burst the identifier fixed at its start is used, which spares a read of the user
// defaults per row and gives the burst's nodes one kind. Outside a burst it is read afresh.
std::unique_ptr<QBTreeNode> ZVAbstractTransactionsDataSource::createNodeWithRepresentedObject(QBRuntimeObject* object)
{
    // Named once, with the list's cell kind.
    return createNodeWithViewIdentifier(object, burstCellIdentifier_.isEmpty() ? cellIdentifier() : burstCellIdentifier_);
}

// Grouping ---------------------------------------------------------------------------------------------------

qint64 ZVAbstractTransactionsDataSource::monthValue(const QDateTime& date)
{
    // Undated transactions get the smallest number, which lies before any real month and has an
    // empty title.
    if (!date.isValid())
        return std::numeric_limits<qint64>::min();
    // The user's calendar day of the instant; no table of days.
    const QDate day = date.toLocalTime().date();
    // Numbers months without gaps, so the next month is always one higher: March 2024 gives 2024 *
    // 12 + 2 = 24290.
    return qint64(day.year()) * 12 + (day.month() - 1);
}

namespace {

// The first day of the month monthValue gave.
QDate firstDayOfMonth(qint64 value)
{
    // Negative numbers need rounding down, while integer division rounds towards zero. For -1 this
    // gives year -1 and month 12; plain division would give year 0 and month 0. For 24290 it gives
    // year 2024 and month 3.
    const int year = int(value >= 0 ? value / 12 : (value - 11) / 12);
    const int month = int(value - qint64(year) * 12) + 1;
    return QDate(year, month, 1);
}

} // namespace

QString ZVAbstractTransactionsDataSource::monthTitle(qint64 value)
{
    if (value == std::numeric_limits<qint64>::min())
        return {};
    return QLocale().toString(firstDayOfMonth(value), QStringLiteral("MMMM yyyy"));
}

// Rows come in date order, so most share the month of the row before: the local
// bounds of that month answer them without converting each instant to local time
// (every conversion rereads the zone's settings). The month after the one known starts
// where that one ended, so a list walked in order finds each month's end only, from the
// days' first instants the calendar remembers.
class ZVAbstractTransactionsDataSource::MonthOfInstant {
public:
    // Tries the known month first, then the one after it, and converts to local time only when
    // both miss.
    qint64 operator()(const QDateTime& date)
    {
        if (!date.isValid())
            return monthValue(date);
        const qint64 instant = date.toMSecsSinceEpoch();
        // The start belongs to the month and the end does not, so an instant exactly at the end
        // goes to the next month.
        if (known_ && instant >= start_ && instant < end_)
            return value_;
        if (known_ && instant >= end_) {
            // The end of the next month is the start of the month after it, hence + 2. With
            // January 2024 (24288) known, 24290 stands for 1 March, the end of February.
            const std::optional<qint64> nextEnd = QBCalendar::localDayStartMSecs(firstDayOfMonth(value_ + 2));
            if (nextEnd && instant < *nextEnd) {
                // The old end becomes the new start in the same step as the new end is stored, so
                // the two bounds stay adjoining.
                start_ = std::exchange(end_, *nextEnd);
                return ++value_;
            }
        }
        value_ = monthValue(date);
        const QDate first = firstDayOfMonth(value_);
        const std::optional<qint64> start = QBCalendar::localDayStartMSecs(first);
        const std::optional<qint64> end = QBCalendar::localDayStartMSecs(first.addMonths(1));
        // Bounds that are missing or do not enclose the instant are not kept. The month just
        // computed is still returned, and the next call computes afresh.
        known_ = start && end && instant >= *start && instant < *end;
        start_ = known_ ? *start : 0;
        end_ = known_ ? *end : 0;
        return value_;
    }
    // The bounds hold only for the time zone they were computed in, so they are dropped before
    // groups are created and before a burst begins.
    void forget() { known_ = false; }

    // For rows in date order, either way: the end of the run of rows in the month of the
    // row at `start`. Their instants lie in the month's bounds and those after them do not,
    // so the end is found by steps that double and then halve. A row without a date, a
    // month the calendar cannot bound or a row of another class leave it at the next row.
    qsizetype runEnd(qsizetype start, qsizetype count, const QBGrouper::ObjectAt& objectAt)
    {
        // Set as soon as a probed row is not exactly a ZVTransaction, because the cast below
        // depends on that class. One such row voids the search, and the answer shrinks to a single
        // row.
        bool foreign = false;
        const auto transactionAt = [&](qsizetype i) -> const ZVTransaction* {
            QBRuntimeObject* object = objectAt(i);
            if (&object->objectClass() == &ZVTransaction::staticClass())
                return static_cast<const ZVTransaction*>(object);
            foreign = true;
            return nullptr;
        };
        const ZVTransaction* first = transactionAt(start);
        if (!first || !first->date().isValid())
            return start + 1;
        (*this)(first->date());
        if (!known_)
            return start + 1;
        // The call above has put the bounds of the first row's month into the members, and the
        // probes compare against these copies.
        const qint64 from = start_;
        const qint64 to = end_;
        const auto inMonth = [&](qsizetype i) {
            const ZVTransaction* row = transactionAt(i);
            if (!row || !row->date().isValid())
                return false;
            const qint64 instant = row->date().toMSecsSinceEpoch();
            return instant >= from && instant < to;
        };
        // Throughout the search the row at inside lies in the month, and outside is either a row
        // beyond it or the end of the list.
        qsizetype inside = start;
        qsizetype outside = count;
        // With ten rows of the month at 0 to 9 out of 100, steps 1, 2, 4 and 8 hit and 16 misses,
        // leaving the end between 8 and 16.
        for (qsizetype step = 1; step < count - start; step *= 2) {
            if (!inMonth(start + step)) {
                outside = start + step;
                break;
            }
            inside = start + step;
        }
        // Continuing that example, 12 and 10 miss and 9 hits, so outside ends at 10, the first row
        // of the next month.
        while (outside - inside > 1) {
            const qsizetype middle = inside + (outside - inside) / 2;
            (inMonth(middle) ? inside : outside) = middle;
        }
        return foreign ? start + 1 : outside;
    }

private:
    bool known_ = false;
    // Bounds in milliseconds since the epoch, the start included and the end not. They mean
    // something only while known_ is true.
    qint64 start_ = 0;
    qint64 end_ = 0;
    // The month in monthValue's numbering, read again only while known_ is true.
    qint64 value_ = 0;
};

void ZVAbstractTransactionsDataSource::createGroups()
{
    if (monthOfInstant_)
        monthOfInstant_->forget();
    QBMasterTreeNodesDataSource::createGroups();
}

void ZVAbstractTransactionsDataSource::updateGrouper()
{
    const QList<QBSortDescriptor> descriptors = observer() ? observer()->sortDescriptors() : QList<QBSortDescriptor>();
    // Only the first sort key decides the grouping; an unsorted list is grouped like one sorted by
    // date.
    const QString key = descriptors.isEmpty() ? QStringLiteral("date") : descriptors.first().key();
    // Matches "date" and also "valueDate", both of which are grouped by month.
    if (key.endsWith(QStringLiteral("date"), Qt::CaseInsensitive)) {
        // Created once and shared with the grouper's blocks, so it lives as long as they do while
        // createGroups can still reset it.
        if (!monthOfInstant_)
            monthOfInstant_ = std::make_shared<MonthOfInstant>();
        // The date's property is resolved once per class, not once per row.
        QBGrouper grouper = QBGrouper::byNumber(
            [path = QBKeyPath(key), reader = std::make_shared<QBKeyPathReader>(),
             month = monthOfInstant_, byDate = key == u"date"](QBRuntimeObject* object) -> qint64 {
                // A transaction's own date, read in place (the reader would copy it twice).
                if (byDate && &object->objectClass() == &ZVTransaction::staticClass())
                    return (*month)(static_cast<const ZVTransaction*>(object)->date());
                // The reader belongs to one class and is replaced when an object of another class
                // comes along.
                if (reader->objectClass() != &object->objectClass())
                    *reader = QBKeyPathReader(path, &object->objectClass());
                const QVariant date = reader->read(object);
                // A missing value gets the grouper's own mark for no number, while a value holding
                // an invalid date gets the lowest month number.
                return date.isValid() ? (*month)(date.toDateTime()) : QBGrouper::noNumber;
            },
            [](QBRuntimeObject*, const QVariant& value) { return value.isNull() ? QString() : monthTitle(value.toLongLong()); });
        // Sorted by the transactions' own date, a month's rows lie together: only the rows
        // around each month's end are read.
        if (key == u"date")
            grouper.setRunEndBlock([this, month = monthOfInstant_](qsizetype start, qsizetype count,
                                                                   const QBGrouper::ObjectAt& objectAt) {
                // The sort order is read again when the block runs, since it may have changed
                // after the grouper was made. In rows that are not sorted by date, runEnd's search
                // could jump over other months, so the run is then cut to one row.
                const QList<QBSortDescriptor> sorted = observer() ? observer()->sortDescriptors() : QList<QBSortDescriptor>();
                const bool byDate = !sorted.isEmpty() && sorted.first().key() == u"date";
                return byDate ? month->runEnd(start, count, objectAt) : start + 1;
            });
        setGrouper(std::move(grouper));
        return;
    }
    if (key == u"status") {
        setGrouper(QBGrouper(
            [](QBRuntimeObject* object) {
                // The unchecked cast relies on the constructor having set ZVTransaction as the
                // class of the listed objects. Groups are told apart by the status name and titled
                // with its translation.
                const auto* status = static_cast<ZVTransaction*>(object)->status();
                return status ? QVariant(status->name()) : QVariant();
            },
            [](QBRuntimeObject*, const QVariant& value) { return QBLocalizedString(value.toString()); }));
        return;
    }
    if (key == u"category.name") {
        setGrouper(QBGrouper([](QBRuntimeObject* object) { return object->valueForKeyPath(QStringLiteral("category.name")); },
                             {}));
        return;
    }
    // Any other key, such as the amount, puts all rows into one group without a title.
    setGrouper(QBGrouper([](QBRuntimeObject*) { return QVariant(true); },
                         [](QBRuntimeObject*, const QVariant&) { return QString(); }));
}

std::unique_ptr<QBSection> ZVAbstractTransactionsDataSource::makeGroup(const QString& name, const QString& title) const
{
    std::unique_ptr<QBSection> group = QBMasterTreeNodesDataSource::makeGroup(name, title);
    // A widget per month is costly and most months are never shown: made when first shown,
    // and none once the list is gone.
    group->setViewMaker([cells = std::weak_ptr<GroupCells>(groupCells_), title]() -> QWidget* {
        // The block holds the cells weakly. Once the data source has released them the lock fails,
        // and no widget is made for a list that is gone.
        const std::shared_ptr<GroupCells> kept = cells.lock();
        if (!kept)
            return nullptr;
        // Cells are kept by title, so a group that is rebuilt under the same title gets its former
        // widget back.
        std::shared_ptr<QBGroupCell>& cell = (*kept)[title];
        if (!cell) {
            cell = std::make_shared<QBGroupCell>();
            cell->setObjectName(QStringLiteral("QBGroupCell"));
            cell->textField()->setText(title);
            QFont font = cell->textField()->font();
            font.setBold(true);
            cell->textField()->setFont(font);
            // A group without a title, such as the single group of a list sorted by amount,
            // shrinks to a strip 4 high.
            cell->resize(400, title.isEmpty() ? 4 : 22);
        }
        // The map stays the owner; the caller gets a plain pointer and must not delete it.
        return cell.get();
    });
    return group;
}

// Filters --------------------------------------------------------------------------------------------------

QBFilterList ZVAbstractTransactionsDataSource::standardFilters()
{
    // The template is dereferenced unchecked, so the key path and operator must form a pair that
    // predicateTemplate accepts.
    const auto valued = [](const QString& name, qint32 type, const QString& keyPath, const QString& operatorText) {
        return std::make_shared<QBFilter>(name, type, *QBFilter::predicateTemplate(keyPath, operatorText));
    };
    const auto status = [](const QString& name, const QList<const ZVTransactionStatus*>& statuses) {
        return std::make_shared<QBFilter>(name, QBFilterTypeButton, statusInPredicate(statuses), 1);
    };
    // The three buttons divide the six statuses without overlap. A status added later has to be
    // put into one of them, or no button will find it.
    return {
        status(QStringLiteral("Pending"), {ZVTransactionStatus::plannedStatus(), ZVTransactionStatus::createdStatus(),
                                           ZVTransactionStatus::importedStatus()}),
        status(QStringLiteral("Cleared"), {ZVTransactionStatus::clearedStatus(), ZVTransactionStatus::lockedStatus()}),
        status(QStringLiteral("Canceled"), {ZVTransactionStatus::canceledStatus()}),
        valued(QStringLiteral("MinAmount"), QBFilterTypeNumber, QStringLiteral("amount"), QStringLiteral(">=")),
        valued(QStringLiteral("MaxAmount"), QBFilterTypeNumber, QStringLiteral("amount"), QStringLiteral("<=")),
        valued(QStringLiteral("StartDate"), QBFilterTypeDate, QStringLiteral("date"), QStringLiteral(">=")),
        valued(QStringLiteral("EndDate"), QBFilterTypeDate, QStringLiteral("date"), QStringLiteral("<=")),
    };
}

// The list is built anew at each call, so the filter returned is separate from the one of that
// name in the filters bar. An unknown name gives null.
std::shared_ptr<QBFilter> ZVAbstractTransactionsDataSource::standardFilterNamed(const QString& name)
{
    for (const std::shared_ptr<QBFilter>& filter : standardFilters())
        if (filter->name() == name)
            return filter;
    return nullptr;
}

// Null detaches the bar, which the base class handles alone. A new bar gets this data source and a
// fresh set of standard filters.
void ZVAbstractTransactionsDataSource::setFiltersBar(QBFiltersBar* bar)
{
    QBMasterTreeNodesDataSource::setFiltersBar(bar);
    if (!bar)
        return;
    bar->setDataSource(this);
    bar->setFilters(standardFilters());
}

// Joins the bar's predicate and the search with "and"; the search matches when the name, the payee
// or the comment contains the text. No value means that nothing is filtered.
std::optional<QBPredicate> ZVAbstractTransactionsDataSource::filterPredicate() const
{
    QList<QBPredicate> parts;
    if (filtersBar())
        if (std::optional<QBPredicate> bar = filtersBar()->predicate())
            parts << *bar;
    // Text made of spaces alone counts as no search. Case and accents are ignored, so " café "
    // finds "Cafe".
    if (const QString text = searchString().trimmed(); !text.isEmpty()) {
        // The typed text is a constant of the tree, never predicate text.
        QList<QBPredicate> matches;
        for (const char* keyPath : {"name", "payee", "comment"})
            matches << QBPredicate::comparisonPredicate(
                QBExpression::expressionForKeyPath(QString::fromLatin1(keyPath)),
                QBExpression::expressionForConstantValue(text), QBPredicate::DirectPredicateModifier,
                QBPredicate::ContainsPredicateOperatorType,
                QBPredicate::CaseInsensitivePredicateOption | QBPredicate::DiacriticInsensitivePredicateOption);
        parts << QBPredicate::orPredicate(matches);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.size() == 1 ? parts.first() : QBPredicate::andPredicate(parts);
}

void ZVAbstractTransactionsDataSource::updateFilterPredicate()
{
    if (!observer())
        return;
    const std::optional<QBPredicate> predicate = filterPredicate();
    // The empty filter is passed on purpose: it lifts the one set earlier once the search and the
    // bar are cleared.
    observer()->setFilterPredicate(predicate ? QBObserverFilter(*predicate) : QBObserverFilter());
}

// Pasteboard ---------------------------------------------------------------------------------------------

QList<const QBClass*> ZVAbstractTransactionsDataSource::archivedClasses() const
{
    return {&ZVTransaction::staticClass(), &ZVTransactionSplit::staticClass(), &ZVTransactionSplitOwner::staticClass()};
}

void ZVAbstractTransactionsDataSource::copySelection()
{
    const QList<QBRuntimeObject*> objects = selectedObjects();
    // With nothing selected the clipboard keeps what it holds.
    if (!objects.isEmpty())
        copyObjectsToPasteboard(objects);
}

void ZVAbstractTransactionsDataSource::pasteObjectsFromPasteboard()
{
    ZVAbstractAccount* account = accountForNewTransaction();
    if (!account || !canEdit())
        return;
    const QString type = objectsPasteboardType();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Returns before the undo step opens, so foreign clipboard data leaves no empty step.
    if (!data || !data->hasFormat(type))
        return;
    QList<ZVTransaction*> pasted;
    undoStep(QStringLiteral("Paste"), [&] {
        // Decoded objects are new ones (fresh IDs): nothing pasted replaces an object.
        for (QBRuntimeObject* object : objectsFromArchivedData(data->data(type))) {
            auto* transaction = dynamic_cast<ZVTransaction*>(object);
            if (!transaction) {
                // A decoded database object of another kind has no place in an account and is
                // deleted again within the same undo step.
                if (auto* stray = dynamic_cast<QBDatabaseObject*>(object))
                    stray->deleteObject(false);
                continue;
            }
            // A decoded transaction may already belong to another account. It is taken out there
            // first, so that it ends up in the receiving account alone.
            if (transaction->account() && transaction->account() != account)
                transaction->account()->removeTransactions({transaction});
            account->addTransactions({transaction});
            pasted << transaction;
        }
    });
    // Nothing usable was decoded, so the present selection is kept.
    if (pasted.isEmpty())
        return;
    // As in addTransaction, the rows must be listed before they can be selected.
    if (observer())
        observer()->makeUpdates();
    setSelectedObjects(QList<QBRuntimeObject*>(pasted.begin(), pasted.end()), true);
}

// Observer -----------------------------------------------------------------------------------------------

void ZVAbstractTransactionsDataSource::observerWillBeginUpdates(QBObserver* observer)
{
    // Updates of another observer must not reset the state of this list. The cell kind is fixed
    // before the base class is called, so nodes made from then on agree on it.
    if (observer == this->observer()) {
        burstCellIdentifier_ = cellIdentifier();
        if (monthOfInstant_)
            monthOfInstant_->forget();
    }
    QBMasterTreeNodesDataSource::observerWillBeginUpdates(observer);
}

// A node carries the cell kind it was made with. If the single-line setting has changed since the
// last burst, the old nodes ask for the wrong cell and cannot be kept. Before the first burst has
// ended the answer is false.
bool ZVAbstractTransactionsDataSource::keepsNodesAcrossBursts() const
{
    return !nodesCellIdentifier_.isEmpty() && nodesCellIdentifier_ == cellIdentifier();
}

void ZVAbstractTransactionsDataSource::observerDidEndUpdates(QBObserver* observer)
{
    // The kind used in this burst becomes the kind of the existing nodes, and the burst's own copy
    // is emptied, so that later nodes read the setting again.
    if (observer == this->observer())
        nodesCellIdentifier_ = std::exchange(burstCellIdentifier_, {});
    // The base class finishes first, then come listDidUpdate and the ticks, and the handler is
    // last, so it meets a settled list.
    QBMasterTreeNodesDataSource::observerDidEndUpdates(observer);
    listDidUpdate();
    validateMarks();
    if (listUpdateHandler_ && observer == this->observer())
        listUpdateHandler_();
}

// Does nothing here; observerDidEndUpdates calls it before the ticks are validated.
void ZVAbstractTransactionsDataSource::listDidUpdate() {}

// A transaction the observer knows but keeps hidden does not count as listed, and neither does
// null.
bool ZVAbstractTransactionsDataSource::isListed(const ZVTransaction* transaction) const
{
    const QBObserverObject* node =
        transaction && observer() ? observer()->objectsMap().objectForKey(const_cast<ZVTransaction*>(transaction)) : nullptr;
    return node && !node->isHidden();
}

// Printing -----------------------------------------------------------------------------------------------

QBTableColumnList ZVAbstractTransactionsDataSource::tableColumnsForExporting() const
{
    QBTableColumnList columns;
    // Only the first set is printed. In two-line mode that is "Transactions1", so the columns of
    // the second line are left out.
    for (const QBColumnsSet::ColumnPtr& column : columnsSets().first()->columns()) {
        if (!column->isVisible() || column->name() == u"Preview")
            continue;
        auto printed = std::make_shared<QBTableColumn>(column->name(), column->title());
        printed->setMinWidth(40);
        printed->setMaxWidth(400);
        // Widths are in points. With the initially visible columns Status, Date, Name, Category,
        // Links and Amount they add up to 80 + 80 + 160 + 160 + 80 + 80 = 640.
        printed->setWidth(column->name() == u"Name" || column->name() == u"Category" ? 160 : 80);
        printed->setAlignment(int(column->alignment()));
        columns << printed;
    }
    return columns;
}

bool ZVAbstractTransactionsDataSource::print(QPagedPaintDevice* device, QBError* error)
{
    QPainter painter;
    if (!device || !painter.begin(device)) {
        QBError::set(error, QStringLiteral("ZVAbstractTransactionsDataSource"), 1, QStringLiteral("The printer cannot be used."));
        return false;
    }
    // Device pixels: fonts in points scale by themselves, column widths (in points) by the resolution.
    const QRect paint = device->pageLayout().paintRectPixels(device->logicalDpiX());
    // The page starts at 0, 0 because the painter's origin is taken as the corner of the printable
    // area, not of the sheet.
    const QRectF page(0, 0, paint.width(), paint.height());
    const double pointScale = device->logicalDpiX() / 72.0;
    const QBTableColumnList columns = tableColumnsForExporting();
    double total = 0;
    for (const auto& column : columns)
        total += column->width() * pointScale;
    // Columns are narrowed to fit but not stretched. At 72 dots per inch, 640 points on a page 480
    // wide give a factor of 0.75, and Name shrinks from 160 to 120.
    const double factor = (total > page.width() && total > 0 ? page.width() / total : 1) * pointScale;
    QFont font;
    font.setPointSizeF(9);
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(font);
    const double lineHeight = painter.fontMetrics().height() * 1.4;
    double y = 0;
    // Draws one line of cells at y and then moves y down, which the header and the page break
    // depend on. Each cell keeps 2 points free on both sides, and text that is too long ends in an
    // ellipsis.
    const auto drawLine = [&](const std::function<QString(const QBTableColumn*)>& text, const QFont& used) {
        painter.setFont(used);
        double x = 0;
        for (const auto& column : columns) {
            const double width = column->width() * factor;
            const QRectF cell(x + 2 * pointScale, y, width - 4 * pointScale, lineHeight);
            const int alignment = (column->alignment() & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
            painter.drawText(cell, alignment | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(text(column.get()), Qt::ElideRight, int(cell.width())));
            x += width;
        }
        y += lineHeight;
    };
    const auto header = [&] {
        painter.setFont(bold);
        painter.drawText(QRectF(0, y, page.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, printingHeader());
        y += lineHeight * 1.5;
        drawLine([](const QBTableColumn* column) { return column->title(); }, bold);
    };
    header();
    for (ZVTransaction* transaction : transactions()) {
        // Tested before drawing, so a row is not cut by the page's lower edge. The new page starts
        // at the top with the title and the column titles again.
        if (y + lineHeight > page.height()) {
            device->newPage();
            y = 0;
            header();
        }
        drawLine([&](const QBTableColumn* column) { return valueForObject(transaction, column).toString(); }, font);
    }
    return painter.end();
}

// Finds the list column by the identifier that tableColumnsForExporting took from its name, and
// returns finished text instead of the raw value. An object of another class or an unknown column
// gives an invalid variant, which prints as nothing.
QVariant ZVAbstractTransactionsDataSource::valueForObject(QBRuntimeObject* object, const QBTableColumn* column) const
{
    auto* transaction = dynamic_cast<ZVTransaction*>(object);
    if (!transaction)
        return {};
    for (const QBColumnsSet::ColumnPtr& shown : columnsSets().first()->columns())
        if (shown->name() == column->identifier())
            return textForColumn(transaction, shown.get());
    return {};
}
