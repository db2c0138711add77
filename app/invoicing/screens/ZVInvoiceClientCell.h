#pragma once

#include "ZVInvoicingChoiceCell.h"

// The client column of the invoices list: the invoice's client, picked among the
// document's clients in name order, or none.
class ZVInvoiceClientCell : public ZVInvoicingChoiceCell {
    Q_OBJECT
public:
    explicit ZVInvoiceClientCell(QWidget* parent = nullptr);

    Choices choicesFor(const QBRuntimeObject* object) const override;
    QVariant currentValue(const QBRuntimeObject* object) const override;
    QString textFor(const QBRuntimeObject* object) const override;

protected:
    void apply(QBRuntimeObject* object, const QVariant& value) const override;
};
