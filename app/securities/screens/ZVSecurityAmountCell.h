#pragma once

#include "window/QBStandardTableCellView.h"

class QBCurrencyField;
class QBCurrencyProtocol;
class ZVCurrency;

// An amount column of the securities list (its value key path read on the row's
// security), shown and parsed in the security's currency; amounts typed in another
// known currency are accepted. Never drawn in the debit colour: a price is no debt.
class ZVSecurityAmountCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    explicit ZVSecurityAmountCell(QWidget* parent = nullptr);
    ~ZVSecurityAmountCell() override;

    QBCurrencyField* amountField() const { return field_; }
    void setObjectValue(QBRuntimeObject* object) override;
    // The field as editor of the row; a readable amount is written in one step.
    QWidget* createEditor(QWidget* parent, QBRuntimeObject* object) const override;

protected:
    // The currency of the row's object: the security's own.
    virtual ZVCurrency* currencyOfObject(QBRuntimeObject* object) const;

private:
    void configure(QBCurrencyField* field, QBRuntimeObject* object) const;

    QBCurrencyField* field_;
};
