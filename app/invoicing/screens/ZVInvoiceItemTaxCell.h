#pragma once

#include "ZVInvoicingChoiceCell.h"

// The tax column of the items list: the line's "name (rate %)"; picking one of the
// document's taxes sets the line's tax name and rate, "no tax" clears both. A tax
// no longer in the document is still offered as the line's own title.
class ZVInvoiceItemTaxCell : public ZVInvoicingChoiceCell {
    Q_OBJECT
public:
    explicit ZVInvoiceItemTaxCell(QWidget* parent = nullptr);

    Choices choicesFor(const QBRuntimeObject* object) const override;
    QVariant currentValue(const QBRuntimeObject* object) const override;
    QString textFor(const QBRuntimeObject* object) const override;

protected:
    void apply(QBRuntimeObject* object, const QVariant& value) const override;
};
