/*
 * Works out what the sending items have left, offers it in a small form and sends the typed amount
 * to the receiving item. The senders' periods are gathered anew for the proposal and again on
 * confirming, so the send uses those displayed at that moment. The button leads to confirm(),
 * which parses the text, writes inside one undo group and keeps the allocations made; finished()
 * then reports that the form is done.
 */
#include "ZVCreateAllocationController.h"

#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetsSupport.h"
#include "budgets/ZVLibraryBudgets.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVAmountArithmetic.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

const ZVCurrency* currencyOf(const ZVBudgetItem* item)
{
    return item && item->budget() ? item->budget()->currency() : nullptr;
}

} // namespace

ZVCreateAllocationController::ZVCreateAllocationController(const QList<ZVBudgetItem*>& senders, ZVBudgetItem* receiver)
    : senders_(senders)
    , receiver_(receiver)
{
    // An item dropped along with others onto itself must not send to itself. Nulls go too, since
    // senderPeriods() dereferences each sender.
    senders_.removeAll(receiver);
    senders_.removeAll(nullptr);
}

QList<ZVBudgetItemPeriod*> ZVCreateAllocationController::senderPeriods() const
{
    QList<ZVBudgetItemPeriod*> periods;
    for (const ZVBudgetItem* item : senders_)
        periods += item->displayedPeriods();
    return periods;
}

QBDecimal ZVCreateAllocationController::proposedAmount() const
{
    QBDecimal total = QBDecimal::zero();
    const ZVCurrency* currency = currencyOf(receiver_);
    for (const ZVBudgetItemPeriod* period : senderPeriods()) {
        const QBDecimal left = ZVBudgetsSupport::converted(period->remainingBalance(), period->currency(), currency);
        // An overspent period does not reduce the proposal: with 30, -20 and 50 left in one
        // currency, 80 is proposed. A NaN is skipped, as adding it would spoil the total.
        if (!left.isNaN() && left > QBDecimal::zero())
            total = ZVAmountArithmetic::add(total, left, currency);
    }
    return total;
}

void ZVCreateAllocationController::loadView()
{
    auto* root = new QWidget;
    auto* form = new QFormLayout(root);
    amountField_ = new QLineEdit(proposedAmount().toString());
    amountField_->setObjectName(QStringLiteral("amount"));
    form->addRow(QBLocalizedString(QStringLiteral("BudgetAllocationAmount")), amountField_);
    confirmButton_ = new QPushButton(QBLocalizedString(QStringLiteral("BudgetAllocationMove")));
    confirmButton_->setObjectName(QStringLiteral("confirm"));
    confirmButton_->setDefault(true);
    form->addRow(confirmButton_);
    connect(confirmButton_, &QPushButton::clicked, this, [this] {
        // An empty field finishes without calling confirm(), which would return false for it. A
        // refused amount keeps the form open.
        if (amountField_->text().trimmed().isEmpty() || confirm())
            emit finished();
    });
    connect(amountField_, &QLineEdit::textEdited, this, [this] { amountField_->setStyleSheet(QString()); });
    setView(root);
}

bool ZVCreateAllocationController::confirm()
{
    // The field is null until loadView() has run; confirm() then sees an empty text and returns
    // false.
    const QString text = amountField_ ? amountField_->text().trimmed() : QString();
    if (text.isEmpty() || !receiver_ || receiver_->isDeleted())
        return false;
    bool ok = false;
    const QBDecimal amount = QBDecimal::fromString(text, &ok);
    if (!ok || amount.isNaN()) {
        amountField_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid red; }"));
        return false;
    }
    QBDatabaseManager* manager = receiver_->databaseManager();
    ZVLibrary* library = ZVLibrary::libraryOf(manager);
    if (!library)
        return false;
    // Without an undo manager the amount is still sent, only not grouped or named.
    QBUndoManager* undo = manager->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    made_ = ZVLibraryBudgets::of(library).sendAmount(amount, currencyOf(receiver_), senderPeriods(),
                                                     receiver_->displayedPeriods());
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("BudgetMoveAction")));
        undo->endUndoGrouping();
    }
    return true;
}
