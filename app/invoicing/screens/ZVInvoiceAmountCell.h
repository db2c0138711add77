#pragma once

#include "window/QBStandardTableCellView.h"

// A cell of an amount column of the invoicing lists: the amount at the key path
// in the currency of the invoice (of the item's invoice, the company, the client), never coloured by its sign; dates at the key path show
// in the short style.
class ZVInvoiceAmountCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    explicit ZVInvoiceAmountCell(const QString& keyPath, QWidget* parent = nullptr);

    void setObjectValue(QBRuntimeObject* object) override;
    // The text shown for the object.
    static QString textFor(const QBRuntimeObject* object, const QString& keyPath);

private:
    QString keyPath_;
};
