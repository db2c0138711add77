/*
 * Reconciles an account's bank statements with its transactions, in a bar above the list of
 * statements. setReconciling is the switch: it takes the balances afresh, makes this object the
 * transaction list's delegate or releases it, and swaps the bar. Typed balances, ticks and
 * currency changes lead to updateDifference, which works from the stored balances and a running
 * sum of ticks. validateReconciliation asks through an alert if a difference is left, then
 * recordReconciliation writes the objects in one undo group and switches reconciling off. The
 * fields exist once the view is loaded, so the methods that update them check them for null.
 */
#include "ZVBankStatementsController.h"

#include "ZVBankStatementsDataSource.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBAlert.h"
#include "controls/QBCurrencyField.h"
#include "document/QBDocument.h"
#include "foundation/QBCurrencyFormatter.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"
#include "window/QBBottomPanel.h"
#include "window/QBBottomPanelLabel.h"
#include "window/QBBottomPanelTitleBar.h"
#include "window/QBOutlineView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Keeps not-a-number out of the stored balances and the tick sum, where a single one would spoil
// the difference.
QBDecimal orZero(const QBDecimal& value)
{
    return value.isNaN() ? QBDecimal::zero() : value;
}

// Not-a-number amounts are missing: they count as zero.
QBDecimal amountOf(const ZVTransaction* transaction)
{
    return orZero(transaction->amount());
}

} // namespace

ZVBankStatementsController::ZVBankStatementsController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    // Made here rather than with the view, so the setters can use statementsDataSource() before
    // the view is loaded.
    setDataSource(std::make_unique<ZVBankStatementsDataSource>());
}

ZVBankStatementsController::~ZVBankStatementsController()
{
    // The list must not call a controller that is gone.
    if (ZVAbstractTransactionsDataSource* list = transactionList(); list && list->delegate() == this) {
        // Released only while this controller is still the delegate; a list that has since been
        // given another one keeps it and its marking.
        list->setDelegate(nullptr);
        list->setCanMark(false);
    }
    // The alert is not a child of this controller and can outlive it, so its callback is emptied.
    if (differenceAlert_)
        differenceAlert_->setBlock({});
}

ZVBankStatementsController* ZVBankStatementsController::attach(ZVTransactionsController* screen)
{
    auto* pane = new ZVBankStatementsController(screen);
    // The list must be known before the view loads: the switch-off in loadView goes through it to
    // stop marking and drop the delegate.
    pane->setTransactionsController(screen);
    pane->setDatabaseManager(screen->databaseManager());
    screen->setBankStatementsController(pane);
    // The view's load ends the reconciliation a new controller starts with.
    pane->view();
    return pane;
}

void ZVBankStatementsController::placeInScreen(ZVTransactionsController* screen)
{
    // The slot can hold another implementation of the protocol; the cast then gives null and
    // nothing is placed.
    auto* pane = screen ? dynamic_cast<ZVBankStatementsController*>(screen->bankStatementsController()) : nullptr;
    QWidget* screenView = screen ? screen->view() : nullptr;
    auto* layout = screenView ? qobject_cast<QBoxLayout*>(screenView->layout()) : nullptr;
    // A view that already sits in the screen makes a repeated call do nothing, so it is not
    // inserted twice.
    if (!pane || !layout || pane->view()->parentWidget() == screenView)
        return;
    // Above the list, below nothing: the pane is the screen's first row.
    layout->insertWidget(0, pane->view());
}

ZVBankStatementsDataSource* ZVBankStatementsController::statementsDataSource() const
{
    // The cast relies on the constructor having set a data source of exactly this type; a
    // replacement of another type would break it.
    return static_cast<ZVBankStatementsDataSource*>(dataSource());
}

void ZVBankStatementsController::setTransactionsController(ZVTransactionsController* controller)
{
    transactionsController_ = controller;
    // The data source keeps the list as it is at this moment, while transactionList() asks the
    // controller again on every call.
    statementsDataSource()->setTransactionsDataSource(transactionList());
}

ZVAbstractTransactionsDataSource* ZVBankStatementsController::transactionList() const
{
    // The controller is held in a QPointer, so this turns null once the screen is destroyed;
    // callers have to check the result.
    return transactionsController_ ? transactionsController_->masterDataSource() : nullptr;
}

void ZVBankStatementsController::setDatabaseManager(QBDatabaseManager* manager)
{
    // Compared before the base class takes the new manager, otherwise the two would be equal and
    // the new library would not be observed.
    if (manager != databaseManager()) {
        currenciesObservation_.reset();
        if (ZVLibrary* library = ZVLibrary::libraryOf(manager))
            currenciesObservation_ = library->observe(QStringLiteral("currencies"),
                                                      [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                          updateFieldsCurrencies();
                                                      });
    }
    QBSingleDataSourceSectionsController::setDatabaseManager(manager);
    // Also before the sections load (the list makes the new statements).
    statementsDataSource()->setDatabaseManager(manager);
    // The observation reports later changes, so the currencies that exist now are put into the
    // fields directly.
    updateFieldsCurrencies();
}

void ZVBankStatementsController::setAccount(ZVAccount* account)
{
    if (account && account->isDeleted())
        account = nullptr;
    // The screen gets its document before its accounts: the account brings it here.
    if (account && account->databaseManager() != databaseManager())
        setDatabaseManager(account->databaseManager());
    // Selecting the same account again leaves a running reconciliation and its typed balances
    // untouched.
    if (account == account_)
        return;
    accountCurrencyObservation_.reset();
    accountDestruction_.reset();
    account_ = account;
    if (account_) {
        accountCurrencyObservation_ = account_->observe(
            QStringLiteral("currency"),
            [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { updateFieldsCurrency(); });
        // account_ is a plain pointer; this callback clears it when the account is destroyed,
        // which also ends the reconciliation.
        accountDestruction_ = account_->observeDestruction([this] { setAccount(nullptr); });
    }
    // Called with account_ already replaced, so resetBalances reads the new account. If no
    // reconciliation runs, this returns at once and the balances are taken at the next start.
    setReconciling(false);
    updateFieldsCurrency();
    statementsDataSource()->setAccount(account_);
}

const QBCurrencyProtocol* ZVBankStatementsController::currency() const
{
    return account_ ? account_->currency() : nullptr;
}

// Switching --------------------------------------------------------------------------------------

void ZVBankStatementsController::setReconciling(bool reconciling, bool animated)
{
    // A repeated value stops here, so starting twice does not wipe balances already typed.
    if (reconciling == reconciling_)
        return;
    // The flag changes before the rest because the signal's receivers, the tick check and
    // resumMarkedAmounts read it.
    reconciling_ = reconciling;
    Q_EMIT reconcilingChanged(reconciling_);
    resetBalances();
    if (ZVAbstractTransactionsDataSource* list = transactionList()) {
        list->setCanMark(reconciling_);
        // When switching off, the delegate goes before the ticks are removed, so the removals are
        // not reported here one after another; resumMarkedAmounts below sets the sum to zero
        // instead.
        list->setDelegate(reconciling_ ? this : nullptr);
        if (!reconciling_ && !list->markedTransactions().isEmpty())
            list->unmarkTransactions(QList<ZVTransaction*>(list->markedTransactions().cbegin(),
                                                           list->markedTransactions().cend()));
    }
    resumMarkedAmounts();
    updateDifference();
    showBar(reconciling_, animated);
}

void ZVBankStatementsController::resetBalances()
{
    // A new statement starts where the newest one ended: if that closed at 250, the starting
    // balance is 250. Without an account, a statement or a valid ending balance it is zero.
    QBDecimal starting = QBDecimal::zero();
    if (account_) {
        // The newest statement by date; the list shows the same one first.
        ZVBankStatement* newest = nullptr;
        // Only a strictly later date replaces the candidate, so of two statements with the same
        // date the first one met stays.
        for (ZVBankStatement* statement : account_->statements())
            if (!statement->isDeleted() && (!newest || statement->date() > newest->date()))
                newest = statement;
        if (newest)
            starting = orZero(newest->endingBalance());
    }
    startingBalance_ = starting;
    endingBalance_ = QBDecimal::zero();
    // The difference is not recomputed here; setReconciling does that after it has summed the
    // ticks again.
    showValues();
}

void ZVBankStatementsController::showBar(bool reconciling, bool animated)
{
    // Before the view is loaded there is nothing to switch; loadView picks the page from
    // reconciling_.
    if (!bars_)
        return;
    QWidget* bar = reconciling ? reconciliationView_.data() : titleView_.data();
    bars_->setCurrentWidget(bar);
    // Done before the animation is set up, so that the stack's size hint already follows the new
    // bar.
    fitBarsToCurrent();
    if (!animated || !bar)
        return;
    // The bar slides in from below into its place.
    auto* slide = new QPropertyAnimation(bar, "pos", bar);
    slide->setDuration(200);
    // Positions are relative to the stack: with a height of 80 the bar moves from y 80 to y 0. The
    // animation belongs to the bar and deletes itself when it stops.
    slide->setStartValue(QPoint(0, bars_->height()));
    slide->setEndValue(QPoint(0, 0));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZVBankStatementsController::fitBarsToCurrent()
{
    // A stack is as high as its highest page: the hidden bar must not count.
    for (int i = 0; i < bars_->count(); ++i) {
        // An Ignored vertical policy makes the stacked layout count a page's height as zero; the
        // current page gets Preferred back, since it may have been the hidden one before.
        const bool current = bars_->widget(i) == bars_->currentWidget();
        bars_->widget(i)->setSizePolicy(QSizePolicy::Preferred, current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    // Makes the surrounding layout ask for the stack's size again.
    bars_->updateGeometry();
}

// Balances and difference --------------------------------------------------------------------------

void ZVBankStatementsController::changeStartingBalance(const QBDecimal& balance)
{
    // The stored value is written back to the field, so an emptied field shows zero, the same
    // number the difference uses.
    startingBalance_ = orZero(balance);
    showValues();
    updateDifference();
}

void ZVBankStatementsController::changeEndingBalance(const QBDecimal& balance)
{
    endingBalance_ = orZero(balance);
    showValues();
    updateDifference();
}

void ZVBankStatementsController::resumMarkedAmounts()
{
    // Always starts from zero, so outside a reconciliation or without a list the sum ends up as
    // zero.
    markedSum_ = QBDecimal::zero();
    if (ZVAbstractTransactionsDataSource* list = transactionList(); list && reconciling_)
        for (const ZVTransaction* transaction : list->markedTransactions())
            markedSum_ = markedSum_ + amountOf(transaction);
}

void ZVBankStatementsController::updateDifference()
{
    const QBCurrencyProtocol* money = currency();
    // With an ending balance of 500, a starting balance of 300 and ticks of 150 and -20, this
    // gives 500 - 300 - 130 = 70. The account's currency goes into both subtractions and is null
    // without an account.
    difference_ = endingBalance_.decimalNumberBySubtracting(std::optional<QBDecimal>(startingBalance_), money)
                      .decimalNumberBySubtracting(std::optional<QBDecimal>(markedSum_), money);
    if (differenceField_)
        differenceField_->setObjectValue(QVariant::fromValue(difference_));
}

void ZVBankStatementsController::showValues()
{
    if (startingBalanceField_)
        startingBalanceField_->setObjectValue(QVariant::fromValue(startingBalance_));
    if (endingBalanceField_)
        endingBalanceField_->setObjectValue(QVariant::fromValue(endingBalance_));
}

QBDecimal ZVBankStatementsController::fieldAmount(QBCurrencyField* field) const
{
    const QVariant value = field ? field->objectValue() : QVariant();
    // Accepts a value stored as QBDecimal itself; text or a plain number that QVariant might
    // convert counts as zero, as does a missing field.
    return value.canConvert<QBDecimal>() && value.metaType() == QMetaType::fromType<QBDecimal>() ? value.value<QBDecimal>()
                                                                                                   : QBDecimal::zero();
}

void ZVBankStatementsController::updateFieldsCurrency()
{
    for (QBCurrencyField* field : {startingBalanceField_.data(), endingBalanceField_.data(), differenceField_.data()})
        if (field)
            field->setCurrency(currency());
    // The subtraction takes the currency as an argument, so a new currency needs a new difference
    // even if no amount changed.
    updateDifference();
}

void ZVBankStatementsController::updateFieldsCurrencies()
{
    // Stays empty without a library, which clears the choices left from an earlier document.
    QList<const QBCurrencyProtocol*> currencies;
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        for (ZVCurrency* each : library->currencies())
            currencies << each;
    for (QBCurrencyField* field : {startingBalanceField_.data(), endingBalanceField_.data(), differenceField_.data()})
        if (field)
            field->setCurrencies(currencies);
}

// Ticks ---------------------------------------------------------------------------------------------------

bool ZVBankStatementsController::transactionsDataSourceShouldMarkTransaction(ZVAbstractTransactionsDataSource*,
                                                                             ZVTransaction* transaction)
{
    // A transaction that already belongs to a statement cannot be ticked, so its amount is not
    // counted in a second one.
    return reconciling_ && transaction && !transaction->statement();
}

void ZVBankStatementsController::transactionsDataSourceDidMarkTransactions(ZVAbstractTransactionsDataSource*,
                                                                           const QSet<ZVTransaction*>& transactions)
{
    // Adds to the running sum, so the set must hold just the newly ticked transactions; passing
    // earlier ticks again would count them twice.
    for (const ZVTransaction* transaction : transactions)
        markedSum_ = markedSum_ + amountOf(transaction);
    updateDifference();
}

void ZVBankStatementsController::transactionsDataSourceDidUnmarkTransactions(ZVAbstractTransactionsDataSource*,
                                                                             const QSet<ZVTransaction*>& transactions)
{
    // Takes off the amount as it is now, which undoes the earlier addition as long as the amount
    // has not changed; the new sum after list updates covers changes made there.
    for (const ZVTransaction* transaction : transactions)
        markedSum_ = markedSum_ - amountOf(transaction);
    updateDifference();
}

QSet<ZVTransaction*> ZVBankStatementsController::transactionsDataSourceValidateMarkedTransactions(
    ZVAbstractTransactionsDataSource*, const QSet<ZVTransaction*>& marked)
{
    // A ticked transaction that has since got a statement or been deleted drops out. markedSum_ is
    // left alone here and follows when the ticks are summed again.
    QSet<ZVTransaction*> kept;
    for (ZVTransaction* transaction : marked)
        if (!transaction->statement() && !transaction->isDeleted())
            kept.insert(transaction);
    return kept;
}

void ZVBankStatementsController::transactionsDataSourceDidEndUpdates(ZVAbstractTransactionsDataSource*)
{
    // Amounts may have changed during the update: sum them again.
    resumMarkedAmounts();
    updateDifference();
}

// Validation -------------------------------------------------------------------------------------------------

void ZVBankStatementsController::validateReconciliation()
{
    // While the alert is open a second click does nothing; the QPointer turns null when the alert
    // is deleted, and validating works again.
    if (!reconciling_ || !account_ || differenceAlert_)
        return;
    // A balance being typed is committed first.
    if (QWidget* focus = isViewLoaded() ? view()->focusWidget() : nullptr)
        focus->clearFocus();
    // Both read before either is shown again.
    if (startingBalanceField_ && endingBalanceField_) {
        // showValues writes both fields, so calling it after the first read would overwrite an
        // ending balance not yet taken.
        startingBalance_ = orZero(fieldAmount(startingBalanceField_));
        endingBalance_ = orZero(fieldAmount(endingBalanceField_));
        showValues();
    }
    updateDifference();
    // When the ticks explain the whole change, as in 500 - 300 - 200 = 0, there is nothing to ask.
    if (difference_.isZero()) {
        recordReconciliation();
        return;
    }
    const QString message = ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("CoverReconciliationDifference")),
                                                       {QBCurrencyFormatter::formatValue(difference_, currency())});
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    auto* alert = new QBAlert(QBFrameworkLocalizedString(QStringLiteral("Warning")), message,
                              QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    differenceAlert_ = alert;
    // The answer comes later, when the controller may be gone; the block checks this pointer
    // before calling back.
    QPointer<ZVBankStatementsController> weakThis(this);
    constexpr qint64 OKIndex = 0;
    auto block = [weakThis](QBAlert*, qint64 index) {
        // Only "OK" records: cancel and a sheet dismissed with its window keep reconciling.
        if (weakThis && index == OKIndex)
            weakThis->recordReconciliation();
    };
    auto* document = databaseManager() ? dynamic_cast<QBDocument*>(databaseManager()->document()) : nullptr;
    if (document)
        alert->showInWindow(window, document->activities(), block);
    else
        alert->showInWindow(window, block);
}

void ZVBankStatementsController::recordReconciliation()
{
    QBDatabaseManager* manager = databaseManager();
    // Checked again because the alert may be answered late: if another account was selected
    // meanwhile, reconciling is off and nothing is recorded.
    if (!manager || !account_ || !reconciling_)
        return;
    ZVAbstractTransactionsDataSource* list = transactionList();
    // A copy, because attaching a statement to a ticked transaction can make the list drop its
    // tick while the loop below is still running.
    const QSet<ZVTransaction*> ticked = list ? list->markedTransactions() : QSet<ZVTransaction*>();
    // Also copied: changes made below can reach the delegate methods, which recompute difference_.
    const QBDecimal difference = difference_;
    ZVBankStatementsDataSource* statements = statementsDataSource();
    QBUndoManager* undo = manager->undoManager();
    // One step: Undo never leaves a statement without its locks or a stray difference.
    if (undo)
        undo->beginUndoGrouping();
    // Inside the undo group, so creating the statement is undone with the rest. The cast relies on
    // the objects class the data source sets in its constructor.
    auto* statement = static_cast<ZVBankStatement*>(statements->newObject());
    statement->setStartingBalance(startingBalance_);
    statement->setEndingBalance(endingBalance_);
    account_->addStatements({statement});
    // Books what the ticks leave open: with 300 at the start, 130 ticked and 500 at the end, a
    // correction of 70 makes the statement add up.
    if (!difference.isZero()) {
        auto* correction = QBDatabaseObject::create<ZVTransaction>(manager);
        correction->setName(QBLocalizedString(QStringLiteral("ReconciliationDifference")));
        account_->addTransactions({correction});
        correction->setAmount(difference);
        correction->setStatus(ZVTransactionStatus::lockedStatus());
        correction->setStatement(statement);
    }
    for (ZVTransaction* transaction : ticked) {
        if (transaction->isDeleted())
            continue;
        transaction->setStatus(ZVTransactionStatus::lockedStatus());
        transaction->setStatement(statement);
    }
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("ReconcileAction")));
        undo->endUndoGrouping();
    }
    recordedStatement_ = statement;
    // The list has to take in the new statement before its row can be selected.
    statements->observer()->makeUpdates();
    statements->setSelectedObjects({statement}, true);
    // Also the regular way out after recording: it removes the ticks and resets the balances, so
    // the ending balance just recorded becomes the next starting balance.
    cancelReconciliation();
}

// View ----------------------------------------------------------------------------------------------------------

void ZVBankStatementsController::loadView()
{
    auto* pane = new QBBottomPanel;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    bars_ = new QStackedWidget(pane);
    titleView_ = new QBBottomPanelTitleBar(bars_);
    auto* titleLayout = new QHBoxLayout(titleView_);
    auto* title = new QBBottomPanelLabel(titleView_);
    title->setObjectName(QStringLiteral("title"));
    title->setStringValue(QBLocalizedString(QStringLiteral("BankStatements")));
    titleLayout->addWidget(title, 1);
    auto* start = new QPushButton(QBLocalizedString(QStringLiteral("ReconcileAction")), titleView_);
    start->setObjectName(QStringLiteral("startReconciliation:"));
    titleLayout->addWidget(start);
    connect(start, &QPushButton::clicked, this, [this] { startReconciliation(); });

    reconciliationView_ = new QWidget(bars_);
    auto* reconcileLayout = new QVBoxLayout(reconciliationView_);
    // The title serves both as the key of the translated label and as the field's object name, so
    // the object name stays the same in each language.
    const auto addField = [this](QBoxLayout* into, const QString& title) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QBLocalizedString(title), reconciliationView_));
        auto* field = new QBCurrencyField(reconciliationView_);
        field->setObjectName(title);
        row->addWidget(field, 1);
        into->addLayout(row);
        return field;
    };
    startingBalanceField_ = addField(reconcileLayout, QStringLiteral("StartingBalance"));
    endingBalanceField_ = addField(reconcileLayout, QStringLiteral("EndingBalance"));
    differenceField_ = addField(reconcileLayout, QStringLiteral("Difference"));
    // This field shows a computed result; typing into it would have no effect on the balances.
    differenceField_->setEditable(false);
    connect(startingBalanceField_, &QBTextField::action, this,
            [this](QBTextField*) { changeStartingBalance(fieldAmount(startingBalanceField_)); });
    connect(endingBalanceField_, &QBTextField::action, this,
            [this](QBTextField*) { changeEndingBalance(fieldAmount(endingBalanceField_)); });
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QBFrameworkLocalizedString(QStringLiteral("Cancel")), reconciliationView_);
    cancel->setObjectName(QStringLiteral("cancelReconciliation:"));
    auto* validate = new QPushButton(QBLocalizedString(QStringLiteral("ValidateReconciliation")), reconciliationView_);
    validate->setObjectName(QStringLiteral("validateReconciliation:"));
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(validate);
    reconcileLayout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelReconciliation(); });
    connect(validate, &QPushButton::clicked, this, [this] { validateReconciliation(); });

    bars_->addWidget(titleView_);
    bars_->addWidget(reconciliationView_);
    // In a new controller reconciling_ is still true, so the reconciliation page is current until
    // the switch-off further down.
    bars_->setCurrentWidget(reconciling_ ? reconciliationView_.data() : titleView_.data());
    fitBarsToCurrent();
    layout->addWidget(bars_);

    // A few statements show; the transactions below keep the room.
    auto* outline = new QBOutlineView(pane);
    outline->setMaximumHeight(StatementsListMaximumHeight);
    layout->addWidget(outline, 1);
    setTreeView(outline);
    setView(pane);
    // The identifiers must match those viewForItem tests: "QBTreeNode" leads to the statement's
    // name, BalanceColumn to the balance cell.
    setTableColumns({std::make_shared<QBTableColumn>(QStringLiteral("QBTreeNode"), QBLocalizedString(QStringLiteral("Name"))),
                     std::make_shared<QBTableColumn>(ZVBankStatementsDataSource::BalanceColumn,
                                                     QBLocalizedString(QStringLiteral("EndingBalance")))});
    loadSections();

    // Needs the bars built above. With the flag still true it runs the whole switch-off; if an
    // account change has already cleared the flag, it returns at once.
    setReconciling(false);
    // Made in code, the panel follows later interface sizes; this one applies now.
    pane->userInterfaceSizeDidChange();
    // Updates made before the view existed found no fields, so currency, choices and values are
    // now applied to the new ones.
    updateFieldsCurrency();
    updateFieldsCurrencies();
    showValues();
}
