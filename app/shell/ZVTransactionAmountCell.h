#pragma once

#include "platform/QBKeyValueObserving.h"
#include "window/QBStandardTableCellView.h"

class QBCurrencyField;
class ZVAbstractTransaction;

// A list cell editing a transaction's amount in its account's currency. A typed
// amount goes to the transaction with its transfer counterparts updated; the
// field is enabled only while the amount is editable (not a sum of splits).
class ZVTransactionAmountCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    explicit ZVTransactionAmountCell(QWidget* parent = nullptr);
    ~ZVTransactionAmountCell() override;

    QBCurrencyField* amountField() const { return field_; }
    ZVAbstractTransaction* transaction() const { return transaction_; }
    void setObjectValue(QBRuntimeObject* object) override;
    // Writes the field's amount to the transaction (and its linked ones).
    void commitAmount();

private:
    void updateField();

    QBCurrencyField* field_;
    ZVAbstractTransaction* transaction_ = nullptr;
    QBObservation observation_;
};
