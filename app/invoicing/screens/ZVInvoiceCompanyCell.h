#pragma once

#include "ZVInvoicingChoiceCell.h"

// The company column of the invoices list: the invoice's company, picked among
// the document's companies.
class ZVInvoiceCompanyCell : public ZVInvoicingChoiceCell {
    Q_OBJECT
public:
    explicit ZVInvoiceCompanyCell(QWidget* parent = nullptr);

    Choices choicesFor(const QBRuntimeObject* object) const override;
    QVariant currentValue(const QBRuntimeObject* object) const override;
    QString textFor(const QBRuntimeObject* object) const override;

protected:
    void apply(QBRuntimeObject* object, const QVariant& value) const override;
};
