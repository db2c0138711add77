/*
 * Shows a transaction's amount in a currency field and writes edits back. Data flows in through
 * setObjectValue and an observation of the amount, both ending in updateField. It flows out
 * through commitAmount, which the field's action triggers. The cell works without a transaction
 * too, with the field then disabled.
 */
#include "ZVTransactionAmountCell.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBCurrencyField.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVAbstractTransaction.h"

#include <QHBoxLayout>
#include <QLineEdit>

ZVTransactionAmountCell::ZVTransactionAmountCell(QWidget* parent)
    : QBStandardTableCellView(parent), field_(new QBCurrencyField(this))
{
    // The inherited text field would otherwise show beside the currency field.
    textField()->hide();
    field_->setObjectName(QStringLiteral("amountField"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(field_);
    setControl(field_);
    connect(field_, &QBTextField::action, this, [this](QBTextField*) { commitAmount(); });
}

ZVTransactionAmountCell::~ZVTransactionAmountCell() = default;

void ZVTransactionAmountCell::setObjectValue(QBRuntimeObject* object)
{
    // An object of another kind gives null here, which empties and disables the field.
    auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object);
    if (transaction != transaction_) {
        // The old observation ends before the pointer changes, so the former transaction can no
        // longer refresh this cell. Setting the same transaction again keeps the observation.
        observation_.reset();
        transaction_ = transaction;
        if (transaction_)
            observation_ = transaction_->observe(QStringLiteral("amount"),
                                                 [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                     updateField();
                                                 });
    }
    QBStandardTableCellView::setObjectValue(object);
    // Runs even for an unchanged transaction, since its account, currency or editability may
    // differ from last time.
    updateField();
}

// Rebuilds the field's whole state from the transaction. No transaction or no account means no
// currency, and no library means an empty currency list.
void ZVTransactionAmountCell::updateField()
{
    const ZVAbstractAccount* account = transaction_ ? transaction_->account() : nullptr;
    field_->setCurrency(account ? account->currency() : nullptr);
    QList<const QBCurrencyProtocol*> currencies;
    if (const ZVLibrary* library = transaction_ ? ZVLibrary::libraryOf(transaction_->databaseManager()) : nullptr)
        for (ZVCurrency* currency : library->currencies())
            currencies << currency;
    field_->setCurrencies(currencies);
    field_->setObjectValue(transaction_ ? QVariant::fromValue(transaction_->amount()) : QVariant());
    field_->setEnabled(transaction_ && transaction_->canEditAmount());
}

void ZVTransactionAmountCell::commitAmount()
{
    // Checked again here because this method is public and can be called without the field's
    // enabled state standing in the way.
    if (!transaction_ || !transaction_->canEditAmount())
        return;
    const QVariant value = field_->objectValue();
    if (value.metaType() != QMetaType::fromType<QBDecimal>())
        return; // unreadable text: the stored amount stays
    // After an accepted amount nothing is refreshed here; that is left to the observation.
    if (!transaction_->setAmount(value.value<QBDecimal>(), true))
        updateField(); // refused: the field shows the amount that stays
}
