#pragma once

#include "ZVInvoicingChoiceCell.h"

// The type column of the invoices list: estimate, invoice or credit note.
class ZVInvoiceTypeCell : public ZVInvoicingChoiceCell {
    Q_OBJECT
public:
    explicit ZVInvoiceTypeCell(QWidget* parent = nullptr);

    Choices choicesFor(const QBRuntimeObject* object) const override;
    QVariant currentValue(const QBRuntimeObject* object) const override;
    QString textFor(const QBRuntimeObject* object) const override;

protected:
    void apply(QBRuntimeObject* object, const QVariant& value) const override;
};
