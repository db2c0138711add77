#pragma once

#include "ZVInvoicingChoiceCell.h"

// The currency column of the invoices list: the invoice's currency, picked among
// the document's currencies by code.
class ZVInvoiceCurrencyCell : public ZVInvoicingChoiceCell {
    Q_OBJECT
public:
    explicit ZVInvoiceCurrencyCell(QWidget* parent = nullptr);

    Choices choicesFor(const QBRuntimeObject* object) const override;
    QVariant currentValue(const QBRuntimeObject* object) const override;
    QString textFor(const QBRuntimeObject* object) const override;

protected:
    void apply(QBRuntimeObject* object, const QVariant& value) const override;
};
