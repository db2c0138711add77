/*
 * Shows one or several transactions in a pane of fields and writes edits back to them. A proxy
 * over the selection gives a key's common value, or an invalid one where the transactions differ,
 * and takes most edits for all of them. Edits run inside undo groups, and the proxy's observers
 * then refill the pane through updateFields(), with filling_ keeping a refill from starting
 * another. Amounts go to the transactions directly, since each may refuse. Split rows are looked
 * up by number when an edit arrives, so fillSplits() must follow a change to the list.
 */
#include "ZVTransactionController.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBComboBox.h"
#include "controls/QBCurrencyField.h"
#include "controls/QBDateField.h"
#include "controls/QBPopUpButton.h"
#include "controls/QBTextField.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBMasterObject.h"
#include "library/ZVLibrary.h"
#include "library/screens/ZVLibraryMenus.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "transaction-editor/ZVCompletingField.h"
#include "transaction-editor/ZVTransactionLinksButton.h"
#include "transaction-editor/ZVTransactionSplitsView.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The one list for both adding and removing observers, so the two stay matched. A field whose key
// is missing here would not follow changes made outside this pane.
const QStringList ObservedKeys{"date", "valueDate", "name",   "payee",   "amount",  "category",
                               "status", "type",    "number", "comment", "account", "splits"};

// The application's defaults (registered by the shell; YES when not registered).
const QString PreviousTransactionsSameAccountOnlyKey = QStringLiteral("ZVPreviousTransactionsSameAccountOnly");
const QString FilterSimilarPreviousTransactionsKey = QStringLiteral("ZVFilterSimilarPreviousTransactions");

// A list of derived pointers does not convert to a list of base pointers, so each element is
// converted on its own.
template <class T>
QList<QBRuntimeObject*> asObjects(const QList<T*>& list)
{
    return QList<QBRuntimeObject*>(list.begin(), list.end());
}

bool defaultIsOn(const QString& key)
{
    // A key with no value counts as on; only a stored value that reads as false turns it off.
    const QVariant value = QBUserDefaults::standardUserDefaults()->objectForKey(key);
    return value.isValid() ? value.toBool() : true;
}

// Moves a freshly built menu's items into the pop-up's own menu, which the button keeps.
void refill(QMenu* target, std::unique_ptr<QMenu> built)
{
    // Clearing also deletes the actions the menu owns, which is how the items handed over at the
    // last opening are freed.
    target->clear();
    for (QAction* item : built->actions()) {
        built->removeAction(item);
        // An item still owned by the built menu would be destroyed with it when this function
        // returns. Items owned by something else keep their owner.
        if (item->parent() == built.get())
            item->setParent(target);
        // Submenus change owner for the same reason. The window flags are passed along because
        // setParent() without them would turn the pop-up into a plain child widget.
        if (QMenu* sub = item->menu(); sub && sub->parent() == built.get())
            sub->setParent(target, sub->windowFlags());
        target->addAction(item);
    }
}

bool isNewTransaction(const ZVTransaction* transaction)
{
    // Three cases count as new: not saved yet, no name, or still the localized default name. An
    // old transaction whose name was emptied is therefore offered copies again.
    return transaction->isNewlyCreated() || transaction->name().isEmpty() ||
           transaction->name() == QBLocalizedString(QStringLiteral("NewTransaction"));
}

// Alike enough that listing both offers nothing more.
bool similar(const ZVTransaction* a, const ZVTransaction* b)
{
    // Date, account, status and number are left out on purpose of the comparison: the same
    // purchase for the same amount in two different weeks counts as alike.
    return a->payee() == b->payee() && a->amount() == b->amount() && a->category() == b->category() &&
           a->type() == b->type() && a->comment() == b->comment();
}

QString splitCategoryTitle(const ZVAbstractTransactionSplit* split)
{
    return split->category() ? split->category()->name() : QBLocalizedString(QStringLiteral("NoCategory"));
}

QString splitTransferTitle(const ZVAbstractTransactionSplit* split)
{
    return split->linkedAccount() ? split->linkedAccount()->name() : QBLocalizedString(QStringLiteral("NoTransfer"));
}

} // namespace

ZVTransactionController::ZVTransactionController(QObject* parent) : QBViewController(parent) {}

ZVTransactionController::~ZVTransactionController()
{
    // The observers hold this controller, so they are taken off while it is still whole. The proxy
    // is null when no transactions were ever set.
    if (proxy_)
        for (const QString& key : ObservedKeys)
            proxy_->removeObserver(this, key);
}

void ZVTransactionController::setTransactions(const QList<ZVTransaction*>& transactions)
{
    QList<ZVTransaction*> live;
    // Null and deleted entries are dropped here, so the other methods can use transactions_
    // without testing for them.
    for (ZVTransaction* transaction : transactions)
        if (transaction && !transaction->isDeleted())
            live << transaction;
    // The same list again keeps the proxy and whatever the fields show. The proxy test lets the
    // first call through even with an empty list, which equals the initial one.
    if (live == transactions_ && proxy_)
        return;
    // Must happen before proxy_ is replaced below, as the observers are registered with the old
    // proxy.
    if (proxy_)
        for (const QString& key : ObservedKeys)
            proxy_->removeObserver(this, key);
    transactions_ = live;
    proxy_ = std::make_unique<QBMasterObject>(asObjects(live));
    // A split added to several transactions: each gets its own copy.
    proxy_->setDuplicatesArgument(true, QStringLiteral("splits"));
    observeTransactions();
    // The open menu offers copies for the transaction edited until now; left open, a choice would
    // go into the new one.
    if (previousMenu_)
        previousMenu_->close();
    if (isViewLoaded())
        updateFields();
}

void ZVTransactionController::observeTransactions()
{
    // A notice that arrives during a refill is ignored, because updateFields() is already reading
    // the current values.
    for (const QString& key : ObservedKeys)
        proxy_->addObserver(this, key, [this](QBMasterObject*, const QString&, void*) {
            if (!filling_)
                updateFields();
        });
}

void ZVTransactionController::step(const QString& actionName, const std::function<void()>& block)
{
    // Without a document or an undo manager the block still runs, only without a group.
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    block();
    if (undo) {
        // Named after the block but before the group closes, so that the name goes to this group.
        undo->setActionName(QBLocalizedString(actionName));
        undo->endUndoGrouping();
    }
}

// The common way in for field edits. One group covers the whole selection, so a payee typed for
// three transactions is undone in one step. With nothing selected the call does nothing.
void ZVTransactionController::setValue(const QVariant& value, const QString& key, const QString& actionName)
{
    if (!proxy_ || transactions_.isEmpty())
        return;
    step(actionName, [&] { proxy_->setValueForKey(value, key); });
}

// Fields -------------------------------------------------------------------------------------------

bool ZVTransactionController::isMarkedInvalid(const QWidget* field)
{
    return field && field->property("zvInvalid").toBool();
}

void ZVTransactionController::markInvalid(QWidget* field, bool invalid)
{
    // Leaving early also keeps the tooltip: a valid field may be showing the note for multiple
    // values there, which the lines below would clear.
    if (isMarkedInvalid(field) == invalid)
        return;
    field->setProperty("zvInvalid", invalid);
    field->setStyleSheet(invalid ? QStringLiteral("border: 1px solid #c01c28;") : QString());
    field->setToolTip(invalid ? QBLocalizedString(QStringLiteral("UnreadableValue")) : QString());
}

QBTextField* ZVTransactionController::addTextField(const QString& key, const QString& actionName)
{
    auto* field = new QBTextField;
    field->setObjectName(key);
    // Registers the field for the loop in updateFields(). Date and amount fields are not in this
    // map and are filled there by name.
    textKeys_.insert(field, key);
    field->setBlock([this, key, actionName](QBTextField*, const QString& text, const QVariant&) {
        setValue(text, key, actionName);
    });
    return field;
}

ZVCompletingField* ZVTransactionController::addCompletingField(const QString& key, const QString& actionName,
                                                               const QString& completionsKey)
{
    auto* field = new ZVCompletingField;
    field->setObjectName(key);
    // Holds the name of the completion set and not the set itself, which belongs to a document;
    // updateFields() looks it up in the current one at each fill.
    field->setProperty("zvCompletionsKey", completionsKey);
    textKeys_.insert(field, key);
    field->setBlock([this, key, actionName](QBTextField*, const QString& text, const QVariant&) {
        // The name takes its own path because it may also offer earlier transactions to copy.
        if (key == QLatin1String("name"))
            commitName(text);
        else
            setValue(text, key, actionName);
    });
    return field;
}

QBDateField* ZVTransactionController::addDateField(const QString& key, const QString& actionName)
{
    auto* field = new QBDateField;
    field->setObjectName(key);
    field->setBlock([this, field, key, actionName](QBTextField*, const QString&, const QVariant& value) {
        commitDate(field, key, actionName, value);
    });
    return field;
}

// The menu stays empty until the button is opened, so the button's title can't come from an item;
// showCategory(), showAccount() and fillSplits() set it.
QBPopUpButton* ZVTransactionController::addPopUp(const QString& name, const std::function<void(QMenu*)>& fill)
{
    auto* button = new QBPopUpButton(true);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    // Built as it opens: always the library's current trees, and never replaced while one
    // of its items runs.
    QMenu* menu = button->itemsMenu();
    connect(menu, &QMenu::aboutToShow, button, [menu, fill] { fill(menu); });
    return button;
}

void ZVTransactionController::commitDate(QBDateField* field, const QString& key, const QString& actionName,
                                         const QVariant& value)
{
    // The type must be exactly a date and time. Text that would convert is refused, and so is an
    // invalid value.
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid()) {
        // An unreadable date changes nothing: the field shows the old value, marked.
        markInvalid(field, true);
        // Comes after the marking, since showValue() keeps the explaining tooltip only on a field
        // that is already marked.
        showValue(field, key);
        return;
    }
    markInvalid(field, false);
    setValue(value, key, actionName);
}

void ZVTransactionController::commitAmount(const QVariant& value)
{
    // A string is refused even where it would convert to a decimal, and NaN is refused as well;
    // only a real number goes on to setAmount().
    if (!value.canConvert<QBDecimal>() || value.typeId() == QMetaType::QString || value.value<QBDecimal>().isNaN()) {
        markInvalid(amountField_, true);
        showValue(amountField_, QStringLiteral("amount"));
        return;
    }
    markInvalid(amountField_, false);
    // Here the number was readable but no transaction took it, so the field goes back to the kept
    // amount without a mark.
    if (!setAmount(value.value<QBDecimal>()))
        showValue(amountField_, QStringLiteral("amount"));
}

// Does not use step(), because the action name depends on the outcome. Returns true when at least
// one transaction accepted the amount.
bool ZVTransactionController::setAmount(const QBDecimal& amount)
{
    if (transactions_.isEmpty())
        return false;
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    bool accepted = false;
    // The call must stay left of the ||. The other way round, the first acceptance would
    // short-circuit the rest and later transactions would keep their old amount.
    for (ZVTransaction* transaction : transactions_)
        accepted = transaction->setAmount(amount) || accepted;
    if (undo) {
        // The name belongs to the event's group, which a refused edit must leave unnamed.
        if (accepted)
            undo->setActionName(QBLocalizedString(QStringLiteral("ChangeAmount")));
        undo->endUndoGrouping();
    }
    return accepted;
}

void ZVTransactionController::showValue(QBTextField* field, const QString& key)
{
    // An invalid value has two meanings. With one transaction it is simply unset and the field
    // stays blank; with several it means that they differ, and the placeholder says so. An empty
    // selection shows neither value nor placeholder.
    const QVariant value = proxy_ && !transactions_.isEmpty() ? proxy_->valueForKey(key) : QVariant();
    const bool mixed = transactions_.size() > 1 && !value.isValid();
    const QString placeholder = mixed ? QBLocalizedString(MultipleValuesKey) : QString();
    field->setObjectValue(value);
    if (field->editor())
        field->editor()->setPlaceholderText(placeholder);
    field->setProperty("zvPlaceholder", placeholder);
    // A marked field keeps its explanation; otherwise the tooltip repeats the placeholder, or is
    // cleared when there is none.
    field->setToolTip(isMarkedInvalid(field) ? field->toolTip() : placeholder);
}

// Completion -----------------------------------------------------------------------------------------

void ZVTransactionController::commitName(const QString& name)
{
    // Decided before the name is stored: once an empty name has become "Bakery", a saved
    // transaction no longer counts as new and nothing would be offered.
    const bool offers = transactions_.size() == 1 && isNewTransaction(transactions_.first()) && !name.isEmpty();
    if (previousMenu_) {
        previousMenu_->close();
        previousMenu_->deleteLater();
        previousMenu_ = nullptr;
    }
    setValue(name, QStringLiteral("name"), QStringLiteral("ChangeName"));
    if (offers)
        offerPreviousTransactions(name);
}

// Collects the transactions that already bear this name, then sorts, thins out and cuts the list,
// in that order. Sorting first means that the newest of several alike ones is kept: of three dated
// 1, 8 and 15 March, that of 15 March stays. Cutting last means that alike ones don't use up
// places in the menu.
QList<ZVTransaction*> ZVTransactionController::previousTransactions(const QString& name) const
{
    QList<ZVTransaction*> found;
    QBCountedSet* names = databaseManager() ? databaseManager()->completionsSet(ZVAbstractTransaction::NameCompletionsKey)
                                            : nullptr;
    // With several transactions edited there is no single account to compare with and no single
    // target to copy into.
    if (!names || transactions_.size() != 1)
        return found;
    const ZVTransaction* edited = transactions_.first();
    const bool sameAccountOnly = defaultIsOn(PreviousTransactionsSameAccountOnlyKey);
    for (QBRuntimeObject* object : names->representedObjects(name)) {
        // The set hands out general objects, so the class is checked. The name is compared again
        // exactly, which leaves out entries that differ in case, for instance.
        auto* transaction = dynamic_cast<ZVTransaction*>(object);
        if (!transaction || transaction == edited || transaction->isDeleted() || transaction->name() != name)
            continue;
        // A schedule's coming occurrence is no earlier transaction.
        if (transaction->status() == ZVTransactionStatus::plannedStatus())
            continue;
        if (sameAccountOnly && transaction->account() != edited->account())
            continue;
        found.append(transaction);
    }
    // Newest first; the stable sort leaves transactions of the same date in the order the set gave
    // them.
    std::stable_sort(found.begin(), found.end(),
                     [](const ZVTransaction* a, const ZVTransaction* b) { return a->date() > b->date(); });
    if (defaultIsOn(FilterSimilarPreviousTransactionsKey)) {
        QList<ZVTransaction*> distinct;
        for (ZVTransaction* transaction : found)
            if (std::none_of(distinct.cbegin(), distinct.cend(),
                             [transaction](const ZVTransaction* kept) { return similar(kept, transaction); }))
                distinct.append(transaction);
        found = distinct;
    }
    if (found.size() > MaximumPreviousTransactions)
        found.resize(MaximumPreviousTransactions);
    return found;
}

// Builds the menu even when the name field is hidden and pops it up only when the field can be
// seen. Does nothing when no earlier transaction is found.
void ZVTransactionController::offerPreviousTransactions(const QString& name)
{
    const QList<ZVTransaction*> previous = previousTransactions(name);
    if (previous.isEmpty() || !nameField_)
        return;
    previousMenu_ = new QMenu(nameField_);
    previousMenu_->setObjectName(QStringLiteral("previousTransactions"));
    // The menu deletes itself after closing, so a menu the user dismisses needs no further care.
    previousMenu_->setAttribute(Qt::WA_DeleteOnClose);
    QAction* title = previousMenu_->addAction(QBLocalizedString(QStringLiteral("PreviousTransactions")));
    // Disabled, so it serves as a heading and can't be chosen.
    title->setEnabled(false);
    const QLocale locale;
    for (ZVTransaction* transaction : previous) {
        const QBCurrencyProtocol* currency = transaction->amountCurrency();
        // Date and amount are always part of the line; payee and category only when set, so no
        // empty piece ends up between two dashes.
        QStringList parts{locale.toString(transaction->date().date(), QLocale::ShortFormat)};
        if (!transaction->payee().isEmpty())
            parts << transaction->payee();
        if (ZVCategory* category = transaction->category())
            parts << category->name();
        parts << QBCurrencyFormatter::formatValue(transaction->amount(), currency);
        // A menu reads a single ampersand as the mark of a shortcut letter, so "Bed & Bath" has to
        // be passed as "Bed && Bath" to show as typed.
        QAction* item = previousMenu_->addAction(parts.join(QStringLiteral(" \u2014 ")).replace('&', QStringLiteral("&&")));
        // Found again by its ID: one deleted meanwhile is not copied.
        connect(item, &QAction::triggered, this, [this, ID = transaction->ID()] {
            if (previousMenu_)
                previousMenu_->close();
            if (ZVTransaction* chosen = databaseManager() ? databaseManager()->objectWithID<ZVTransaction>(ID) : nullptr)
                copyPreviousTransaction(chosen);
        });
    }
    // popup() returns at once, unlike exec(), so the field's commit that led here can finish while
    // the menu is open.
    if (nameField_->isVisible())
        previousMenu_->popup(nameField_->mapToGlobal(nameField_->rect().bottomLeft()));
}

// Copies payee, type, comment and splits into the edited transaction as one undo step. Name, date,
// account, number and status stay as they are.
void ZVTransactionController::copyPreviousTransaction(ZVTransaction* previous)
{
    if (transactions_.size() != 1 || !previous || previous->isDeleted() || !databaseManager())
        return;
    ZVTransaction* target = transactions_.first();
    // Copying a transaction onto itself would remove its splits before they could be read.
    if (target == previous)
        return;
    step(QStringLiteral("CopyPreviousTransaction"), [&] {
        target->setPayee(previous->payee());
        target->setType(previous->type());
        target->setComment(previous->comment());
        // The list is kept in a variable because the target's own list is emptied by the next
        // line, while the splits still have to be deleted after it.
        const QList<ZVAbstractTransactionSplit*> old = target->splits();
        target->removeSplits(old);
        for (ZVAbstractTransactionSplit* split : old)
            split->deleteObject();
        for (const ZVAbstractTransactionSplit* source : previous->splits()) {
            auto* split = QBDatabaseObject::create<ZVTransactionSplit>(databaseManager());
            target->addSplits({split});
            split->setCategory(source->category());
            split->setComment(source->comment());
            split->setProject(source->project());
            // Set before the linked account below, so that the amount is there when the other side
            // of the transfer is made.
            split->setAmount(source->amount(), false);
            // The other side of a transfer is made for the copy, with its amount.
            if (ZVAbstractAccount* account = source->linkedAccount())
                split->setLinkedAccount(account);
        }
        // With no splits to carry the sum, the amount is set on the transaction itself.
        if (previous->splits().isEmpty())
            target->setAmount(previous->amount());
    });
}

// View ---------------------------------------------------------------------------------------------

void ZVTransactionController::loadView()
{
    // Builds the widgets once, wires them up and fills them at the end. The widgets made here get
    // their owners through the layouts and the pane.
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("ZVTransactionController"));
    auto* layout = new QVBoxLayout(pane);
    // Two columns of fields, so that the splits stay in sight in a low pane.
    auto* form = new QGridLayout;
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    layout->addLayout(form);

    dateField_ = addDateField(QStringLiteral("date"), QStringLiteral("ChangeDate"));
    valueDateField_ = addDateField(QStringLiteral("valueDate"), QStringLiteral("ChangeValueDate"));
    nameField_ = addCompletingField(QStringLiteral("name"), QStringLiteral("ChangeName"),
                                    ZVAbstractTransaction::NameCompletionsKey);
    payeeField_ = addCompletingField(QStringLiteral("payee"), QStringLiteral("ChangePayee"),
                                     ZVAbstractTransaction::PayeeCompletionsKey);
    amountField_ = new QBCurrencyField;
    amountField_->setObjectName(QStringLiteral("amount"));
    // Has its own commit path because it must learn from the transactions whether the amount was
    // taken, which setValue() does not report.
    amountField_->setBlock([this](QBTextField*, const QString&, const QVariant& value) { commitAmount(value); });
    typeField_ = addCompletingField(QStringLiteral("type"), QStringLiteral("ChangeType"),
                                    ZVAbstractTransaction::TypeCompletionsKey);
    numberField_ = addTextField(QStringLiteral("number"), QStringLiteral("ChangeNumber"));
    commentField_ = addCompletingField(QStringLiteral("comment"), QStringLiteral("ChangeComment"),
                                       ZVAbstractTransaction::CommentCompletionsKey);

    auto* categoryRow = new QHBoxLayout;
    categoryPopUp_ = addPopUp(QStringLiteral("category"), [this](QMenu* menu) { fillCategoriesMenu(menu); });
    categoryButton_ = new QToolButton;
    categoryButton_->setText(QStringLiteral("\u2026"));
    categoryRow->addWidget(categoryPopUp_, 1);
    categoryRow->addWidget(categoryButton_);
    statusPopUp_ = new QComboBox;
    statusPopUp_->setObjectName(QStringLiteral("status"));
    statusPopUp_->setFocusPolicy(Qt::StrongFocus);
    accountPopUp_ = addPopUp(QStringLiteral("account"), [this](QMenu* menu) { fillAccountsMenu(menu); });
    linksButton_ = new ZVTransactionLinksButton;

    const auto label = [](const QString& key) { return new QLabel(QBLocalizedString(key)); };
    // The column counts pairs of label and field: column 1 puts its label in grid column 2 and its
    // field in grid column 3. That is why the stretch above is set on grid columns 1 and 3.
    const auto place = [&](int row, int column, const QString& key, auto* field) {
        form->addWidget(label(key), row, column * 2, Qt::AlignRight);
        // Decided at compile time, since the category comes as a layout and the others as widgets,
        // and the two need different calls.
        if constexpr (std::is_base_of_v<QLayout, std::remove_pointer_t<decltype(field)>>)
            form->addLayout(field, row, column * 2 + 1);
        else
            form->addWidget(field, row, column * 2 + 1);
    };
    place(0, 0, QStringLiteral("Columns.Transactions.Date"), dateField_);
    place(0, 1, QStringLiteral("Columns.Transactions.ValueDate"), valueDateField_);
    place(1, 0, QStringLiteral("Columns.Transactions.Name"), nameField_);
    place(1, 1, QStringLiteral("Columns.Transactions.Payee"), payeeField_);
    place(2, 0, QStringLiteral("Columns.Transactions.Amount"), amountField_);
    place(2, 1, QStringLiteral("Columns.Transactions.Category"), categoryRow);
    place(3, 0, QStringLiteral("Columns.Transactions.Status"), statusPopUp_);
    place(3, 1, QStringLiteral("Columns.Transactions.Type"), typeField_);
    place(4, 0, QStringLiteral("Columns.Transactions.Number"), numberField_);
    place(4, 1, QStringLiteral("Columns.Transactions.Comment"), commentField_);
    place(5, 0, QStringLiteral("Columns.Transactions.Account"), accountPopUp_);
    place(5, 1, QStringLiteral("Columns.Transactions.Links"), linksButton_);

    splitsView_ = new ZVTransactionSplitsView;
    splitsView_->setFixedHeight(24);
    layout->addWidget(splitsView_);

    splitsTable_ = new QTableWidget(0, 3);
    splitsTable_->setObjectName(QStringLiteral("splits"));
    splitsTable_->setHorizontalHeaderLabels({QBLocalizedString(QStringLiteral("Columns.Splits.Category")),
                                             QBLocalizedString(QStringLiteral("Columns.Splits.Amount")),
                                             QBLocalizedString(QStringLiteral("Columns.Splits.Transfer"))});
    splitsTable_->horizontalHeader()->setStretchLastSection(true);
    splitsTable_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    splitsTable_->verticalHeader()->hide();
    // Room for the rows a split transaction usually has, whatever the pane's height.
    const int rowHeight = std::max(splitsTable_->verticalHeader()->defaultSectionSize(),
                                   QBPopUpButton().sizeHint().height());
    // The taller of the table's default row and a pop-up button, so that the pop-ups placed in the
    // cells are not cut off.
    splitsTable_->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Header, visible rows, the frame at top and bottom and two pixels to spare. A header of 24,
    // rows of 30 and a frame of 1 give 28 plus 30 for each visible row.
    splitsTable_->setMinimumHeight(splitsTable_->horizontalHeader()->sizeHint().height() +
                                   VisibleSplitRows * rowHeight + 2 * splitsTable_->frameWidth() + 2);
    auto* splitButtons = new QHBoxLayout;
    auto* addSplitButton = new QToolButton;
    addSplitButton->setObjectName(QStringLiteral("addSplit"));
    addSplitButton->setText(QStringLiteral("+"));
    auto* removeSplitButton = new QToolButton;
    removeSplitButton->setObjectName(QStringLiteral("removeSplit"));
    removeSplitButton->setText(QStringLiteral("\u2212"));
    splitButtons->addWidget(addSplitButton);
    splitButtons->addWidget(removeSplitButton);
    splitButtons->addStretch();
    layout->addWidget(splitsTable_, 1);
    layout->addLayout(splitButtons);

    connect(categoryButton_, &QToolButton::clicked, this, [this] { setCategory(categoryButton_); });
    // activated comes only from the user's choice, not from setCurrentIndex(), so fillStatuses()
    // doesn't write the status back while it refills the box.
    connect(statusPopUp_, &QComboBox::activated, this, [this](int index) {
        setValue(statusPopUp_->itemData(index), QStringLiteral("status"), QStringLiteral("ChangeStatus"));
    });
    connect(addSplitButton, &QToolButton::clicked, this, &ZVTransactionController::addSplit);
    // With no row selected currentRow() is -1, which removeSplitAtRow() ignores.
    connect(removeSplitButton, &QToolButton::clicked, this,
            [this] { removeSplitAtRow(splitsTable_->currentRow()); });
    // updateFields() returns early until a view is set, so this has to come before it.
    setView(pane);
    guardWheel(pane);
    updateFields();
}

// The wheel --------------------------------------------------------------------------------------------

void ZVTransactionController::guardWheel(QWidget* root)
{
    // Puts this controller as event filter on the widgets below root, so that eventFilter() sees
    // the wheel before they do. Without it, scrolling across the pane could change the value of a
    // field that happens to lie under the pointer.
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // Scroll areas (the splits table) and their parts scroll: they are where the wheel goes.
        if (qobject_cast<QAbstractScrollArea*>(widget) || qobject_cast<QScrollBar*>(widget) ||
            qobject_cast<QAbstractScrollArea*>(widget->parentWidget()))
            continue;
        // fillSplits() calls this after each rebuild of the table, so widgets already guarded are
        // passed over and only the new cells are added.
        if (widget->property("zvWheelGuarded").toBool())
            continue;
        widget->setProperty("zvWheelGuarded", true);
        widget->installEventFilter(this);
    }
}

bool ZVTransactionController::eventFilter(QObject* watched, QEvent* event)
{
    // Wheel events are the only ones handled here; the rest go to the base class.
    if (event->type() != QEvent::Wheel)
        return QBViewController::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    const QWidget* focus = QApplication::focusWidget();
    // False lets the widget have the event. It applies to the focused widget and to one that
    // contains the focus, such as a field whose inner editor is being typed in.
    if (!widget || (focus && (focus == widget || widget->isAncestorOf(focus))))
        return false;
    // Not focused: the value stays, and the nearest scrolling container scrolls instead.
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
            // Ends up at the viewport, which guardWheel() leaves out, so the event does not come
            // back here. A wheel turn over an unfocused split amount thus scrolls the splits
            // table.
            QCoreApplication::sendEvent(area->viewport(), event);
            break;
        }
    // Swallowed even when no scroll area was found above the widget.
    return true;
}

// Filling ------------------------------------------------------------------------------------------------

void ZVTransactionController::updateFields()
{
    // Calls may come before loadView() has run, when the field pointers can't be used yet;
    // loadView() fills the pane itself at its end.
    if (!isViewLoaded() || !nameField_)
        return;
    // Stays set to the end, so that notices raised while the fields are being filled don't start a
    // second fill.
    filling_ = true;
    const bool any = !transactions_.isEmpty();
    view()->setEnabled(any);
    // Completion sets are fetched anew at each fill, because a new selection may come with another
    // document or with none.
    for (auto it = textKeys_.cbegin(); it != textKeys_.cend(); ++it) {
        if (auto* completing = qobject_cast<ZVCompletingField*>(it.key()))
            completing->setCompletionsSet(
                databaseManager() ? databaseManager()->completionsSet(it.key()->property("zvCompletionsKey").toString())
                                  : nullptr);
        showValue(it.key(), it.value());
    }
    showValue(dateField_, QStringLiteral("date"));
    showValue(valueDateField_, QStringLiteral("valueDate"));
    const ZVAbstractAccount* account = any ? transactions_.first()->account() : nullptr;
    // Several transactions are shown in the currency of the first one's account.
    amountField_->setCurrency(account ? account->currency() : nullptr);
    showValue(amountField_, QStringLiteral("amount"));
    // Transactions that disagree give an invalid value, and that counts as not editable.
    const QVariant canEdit = any ? proxy_->valueForKey(QStringLiteral("canEditAmount")) : QVariant(false);
    amountField_->setEditable(canEdit.isValid() ? canEdit.toBool() : false);
    showCategory();
    fillStatuses();
    showAccount();
    linksButton_->setDatabaseManager(databaseManager());
    linksButton_->setTransactions(QList<ZVAbstractTransaction*>(transactions_.cbegin(), transactions_.cend()));
    splitsView_->setDatabaseManager(databaseManager());
    // The splits view takes one transaction, so with any other number it is given none and is
    // hidden.
    splitsView_->setTransaction(transactions_.size() == 1 ? transactions_.first() : nullptr);
    splitsView_->setVisible(transactions_.size() == 1);
    fillSplits();
    filling_ = false;
}

void ZVTransactionController::showCategory()
{
    const QVariant value = proxy_ && !transactions_.isEmpty() ? proxy_->valueForKey(QStringLiteral("category"))
                                                              : QVariant();
    auto* category = dynamic_cast<ZVCategory*>(qbUnwrap(value));
    // Differing categories give an invalid value, while a shared lack of a category gives a valid
    // one holding null. Only the first may read as multiple values.
    if (transactions_.size() > 1 && !value.isValid())
        categoryPopUp_->setTitle(QBLocalizedString(MultipleValuesKey));
    else
        categoryPopUp_->setTitle(category ? category->name() : QBLocalizedString(QStringLiteral("NoCategory")));
}

void ZVTransactionController::showAccount()
{
    const QVariant value = proxy_ && !transactions_.isEmpty() ? proxy_->valueForKey(QStringLiteral("account"))
                                                              : QVariant();
    auto* account = dynamic_cast<ZVAbstractAccount*>(qbUnwrap(value));
    // A missing account is read as differing accounts when several transactions are selected, and
    // leaves the title empty otherwise.
    accountPopUp_->setTitle(account ? account->name()
                                    : transactions_.size() > 1 ? QBLocalizedString(MultipleValuesKey) : QString());
}

void ZVTransactionController::fillCategoriesMenu(QMenu* menu)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library) {
        menu->clear();
        return;
    }
    refill(menu, ZVLibraryMenus::buildCategoriesMenu(*library, {}, [this](ZVCategory* category) {
        applyCategory(category);
    }));
}

void ZVTransactionController::fillAccountsMenu(QMenu* menu)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library) {
        menu->clear();
        return;
    }
    // The filter offers leaf accounts only, so a transaction can't be moved into a group.
    refill(menu, ZVLibraryMenus::buildAccountsMenu(
                     *library, [](const ZVAbstractAccount* account) { return account->isLeaf(); },
                     [this](ZVAbstractAccount* account) { moveToAccount(account); }));
}

// Runs when a pop-up in the splits table opens. Column 0 offers categories and transfers together,
// the other pop-up column transfers alone. The items remember the row and not the split, and the
// setters look the split up when an item is chosen.
void ZVTransactionController::fillSplitMenu(QMenu* menu, int row, int column)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library || transactions_.size() != 1) {
        menu->clear();
        return;
    }
    const QList<ZVAbstractTransaction*> edited{transactions_.first()};
    if (column == 0) {
        refill(menu, ZVLibraryMenus::buildCategoriesAndTransferMenu(
                         *library, edited, [this, row](ZVCategory* category, ZVAbstractAccount* account) {
                             // The chooser reports a category or an account; an account makes the
                             // split a transfer, anything else sets its category, null included.
                             if (account)
                                 setSplitLinkedAccount(row, account);
                             else
                                 setSplitCategory(row, category);
                         }));
        return;
    }
    std::unique_ptr<QMenu> accounts = ZVLibraryMenus::buildAccountsMenu(
        *library, ZVLibraryMenus::transferFilter(edited),
        [this, row](ZVAbstractAccount* account) { setSplitLinkedAccount(row, account); });
    // Owned by the built menu like its other items, so that refill() hands it over with them.
    QAction* none = new QAction(QBLocalizedString(QStringLiteral("NoTransfer")), accounts.get());
    connect(none, &QAction::triggered, this, [this, row] { setSplitLinkedAccount(row, nullptr); });
    // Taken before anything is inserted, so both insertions go in front of the original first
    // item: "no transfer", separator, accounts. With no accounts the position is null and both are
    // appended.
    const QList<QAction*> items = accounts->actions();
    accounts->insertAction(items.value(0, nullptr), none);
    accounts->insertSeparator(items.value(0, nullptr));
    refill(menu, std::move(accounts));
}

void ZVTransactionController::fillStatuses()
{
    statusPopUp_->clear();
    for (const ZVTransactionStatus* status :
         {ZVTransactionStatus::plannedStatus(), ZVTransactionStatus::createdStatus(), ZVTransactionStatus::importedStatus(),
          ZVTransactionStatus::clearedStatus(), ZVTransactionStatus::lockedStatus(),
          ZVTransactionStatus::canceledStatus()})
        statusPopUp_->addItem(QBLocalizedString(status->name()), QVariant::fromValue<const QBConstant*>(status));
    const QVariant value = proxy_ ? proxy_->valueForKey(QStringLiteral("status")) : QVariant();
    // Differing statuses give index -1, an empty box. The items hold their status as a pointer to
    // const QBConstant, and findData() can match only if the proxy's value has that type too.
    statusPopUp_->setCurrentIndex(value.isValid() ? statusPopUp_->findData(value) : -1);
}

void ZVTransactionController::fillSplits()
{
    // updateFields() calls this with the flag already set, other methods with it clear. Restoring
    // the earlier state keeps the outer fill protected until it ends.
    const bool wasFilling = filling_;
    filling_ = true;
    const QList<ZVAbstractTransactionSplit*> splits =
        transactions_.size() == 1 ? transactions_.first()->splits() : QList<ZVAbstractTransactionSplit*>();
    // Several selected transactions, or none, leave the table empty, as a row could not be
    // assigned to one transaction.
    splitsTable_->setRowCount(int(splits.size()));
    for (int row = 0; row < splits.size(); ++row) {
        ZVAbstractTransactionSplit* split = splits.at(row);
        for (const int column : {0, 2}) {
            // The old pop-up goes later: its menu may be running the item that refilled the table.
            QBPopUpButton* popUp = addPopUp(column == 0 ? QStringLiteral("splitCategory") : QStringLiteral("splitTransfer"),
                                            [this, row, column](QMenu* menu) { fillSplitMenu(menu, row, column); });
            popUp->setTitle(column == 0 ? splitCategoryTitle(split) : splitTransferTitle(split));
            popUp->setFlat(true);
            splitsTable_->setCellWidget(row, column, popUp);
        }
        splitsTable_->setCellWidget(row, 1, makeSplitAmountField(row, split));
    }
    guardWheel(splitsTable_);
    filling_ = wasFilling;
}

// Builds the amount cell of one row. The commit handler captures the row number and not the split,
// which may be deleted while the field still exists.
QBCurrencyField* ZVTransactionController::makeSplitAmountField(int row, const ZVAbstractTransactionSplit* split)
{
    // In the account's currency, as the transaction's own amount.
    auto* field = new QBCurrencyField;
    field->setObjectName(QStringLiteral("splitAmount"));
    field->setBezeled(false);
    field->setFocusPolicy(Qt::StrongFocus);
    const ZVAbstractAccount* account = transactions_.isEmpty() ? nullptr : transactions_.first()->account();
    field->setCurrency(account ? account->currency() : nullptr);
    const QBDecimal amount = split->amount();
    // An amount that is not a number shows as an empty field.
    field->setObjectValue(amount.isNaN() ? QVariant() : QVariant::fromValue(amount));
    field->setBlock([this, row](QBTextField* sender, const QString&, const QVariant& value) {
        // The same test as in commitAmount(): text and NaN are not amounts.
        const bool readable = value.canConvert<QBDecimal>() && value.typeId() != QMetaType::QString
                              && !value.value<QBDecimal>().isNaN();
        if (readable)
            setSplitAmount(row, value.value<QBDecimal>());
        // The field shows what the split keeps: an unreadable amount changes nothing.
        if (const ZVAbstractTransactionSplit* kept = splitAtRow(row); kept && !kept->amount().isNaN())
            sender->setObjectValue(QVariant::fromValue(kept->amount()));
        else
            sender->setObjectValue(QVariant());
    });
    return field;
}

QBCurrencyField* ZVTransactionController::splitAmountField(int row) const
{
    // Null before the view is loaded, and for a row that the table doesn't have.
    return splitsTable_ ? qobject_cast<QBCurrencyField*>(splitsTable_->cellWidget(row, 1)) : nullptr;
}

QBPopUpButton* ZVTransactionController::splitPopUp(int row, int column) const
{
    return splitsTable_ ? qobject_cast<QBPopUpButton*>(splitsTable_->cellWidget(row, column)) : nullptr;
}

ZVAbstractTransactionSplit* ZVTransactionController::splitAtRow(int row) const
{
    // value() returns null for a row below zero or past the end, so a late edit from a row that is
    // gone finds no split and changes nothing.
    return transactions_.size() == 1 ? transactions_.first()->splits().value(row, nullptr) : nullptr;
}

void ZVTransactionController::setSplitAmount(int row, const QBDecimal& amount)
{
    if (ZVAbstractTransactionSplit* split = splitAtRow(row); split && !amount.isNaN())
        step(QStringLiteral("ChangeAmount"), [&] { split->setAmount(amount, true); });
}

void ZVTransactionController::setSplitCategory(int row, ZVCategory* category)
{
    if (ZVAbstractTransactionSplit* split = splitAtRow(row))
        step(QStringLiteral("SetCategory"), [&] { split->setCategory(category); });
    // The table is rebuilt even if the row had no split any more, which brings it back in line
    // with the transaction.
    fillSplits();
}

void ZVTransactionController::setSplitLinkedAccount(int row, ZVAbstractAccount* account)
{
    // A null account removes the transfer; that is what the "no transfer" item passes.
    if (ZVAbstractTransactionSplit* split = splitAtRow(row))
        step(QStringLiteral("ChangeTransfer"), [&] { split->setLinkedAccount(account); });
    fillSplits();
}

// Actions ------------------------------------------------------------------------------------------------

void ZVTransactionController::setCategory(QWidget* sender)
{
    if (transactions_.isEmpty())
        return;
    // The list's chooser, so that the shell installs one for both.
    ZVAbstractTransactionsDataSource chooserHost(QStringLiteral("TransactionController"));
    chooserHost.setDatabaseManager(databaseManager());
    ZVAbstractTransactionsDataSource::presentCategoryChooser(&chooserHost, sender,
                                                             [this](ZVCategory* category) { applyCategory(category); });
}

void ZVTransactionController::applyCategory(ZVCategory* category)
{
    setValue(qbWrap(category), QStringLiteral("category"), QStringLiteral("SetCategory"));
    // At once: the proxy's own notices come with the next event.
    if (isViewLoaded())
        updateFields();
}

// Moves the selected transactions as one undo step. Goes through each transaction's setter and not
// through the proxy; a null account is ignored.
void ZVTransactionController::moveToAccount(ZVAbstractAccount* account)
{
    if (!account || transactions_.isEmpty())
        return;
    // The setter moves each one between the accounts' sets, with its undo.
    step(QStringLiteral("ChangeAccount"), [&] {
        for (ZVTransaction* transaction : transactions_)
            transaction->setAccount(account);
    });
    if (isViewLoaded())
        updateFields();
}

// Adds an empty split to each selected transaction within a single undo group. There are two ways,
// depending on whether the proxy sees one common list of splits.
void ZVTransactionController::addSplit()
{
    if (!proxy_ || transactions_.isEmpty() || !databaseManager())
        return;
    QBUndoManager* undo = databaseManager()->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    auto* prototype = QBDatabaseObject::create<ZVTransactionSplit>(databaseManager());
    // Valid means that the lists agree. The copies come from the duplicates flag that
    // setTransactions() puts on the "splits" key.
    if (proxy_->valueForKey(QStringLiteral("splits")).isValid()) {
        // Alike split lists (or none): the proxy's own form gives each transaction its copy.
        proxy_->perform(QStringLiteral("addSplitsObject:"), {qbWrap(prototype)});
    } else {
        // The proxy's form would first empty lists that differ and lose their splits:
        // each transaction gets its own copy after the splits it has.
        proxy_->perform(QStringLiteral("addOwnSplit:"), {qbWrap(prototype)},
                        [](QBRuntimeObject* object, const QVariantList& arguments) {
                            // Called for each transaction with the same prototype, so each must
                            // add a duplicate and not the prototype itself. Transactions with one
                            // and three splits end with two and four. The cast below holds because
                            // the proxy was built from transactions only.
                            auto* model = dynamic_cast<QBObject*>(qbUnwrap(arguments.value(0)));
                            auto* copy = model ? dynamic_cast<ZVAbstractTransactionSplit*>(model->duplicate()) : nullptr;
                            if (copy)
                                static_cast<ZVTransaction*>(object)->addSplits({copy});
                            return QVariant();
                        });
        // Here the prototype served only as a pattern and belongs to no transaction, so it is
        // deleted, still within the group.
        prototype->deleteObject();
    }
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("AddSplit")));
        undo->endUndoGrouping();
    }
    // Shows the new row at once, without waiting for the proxy's notice.
    fillSplits();
}

void ZVTransactionController::removeSplitAtRow(int row)
{
    if (transactions_.size() != 1 || row < 0)
        return;
    ZVTransaction* transaction = transactions_.first();
    ZVAbstractTransactionSplit* split = transaction->splits().value(row, nullptr);
    if (!split)
        return;
    step(QStringLiteral("RemoveSplit"), [&] {
        // Taken out of the transaction before it is deleted, so the list does not hold a deleted
        // split. Both happen in one step, so one undo restores the split in its place.
        transaction->removeSplits({split});
        split->deleteObject();
    });
    // The rows below move up: after row 0 is removed, the former row 1 becomes row 0. The new
    // cells capture the new numbers.
    fillSplits();
}
