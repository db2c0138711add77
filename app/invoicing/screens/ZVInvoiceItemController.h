#pragma once

#include "ZVInvoicingEditor.h"

class QComboBox;
class QLineEdit;

// The invoice item editor of the right pane: the texts, amounts, tax and
// category of the selected line or lines. Picking a tax sets the name and the
// rate; the categories offered follow the amount's sign (incomes for an amount
// not below zero, expenses for one not above, the current one always); the
// totals are grey for a free line.
class ZVInvoiceItemController : public ZVInvoicingEditor {
    Q_OBJECT
public:
    explicit ZVInvoiceItemController(QObject* parent = nullptr);

    void setItems(const QList<QBRuntimeObject*>& items) { setObjects(items); }
    QComboBox* taxesButton() const { return taxesButton_; }
    void refresh() override;
    // The picked tax's name and rate on every edited line (none clears both).
    void pickTax(int index);

protected:
    void addFields() override;

private:
    QComboBox* taxesButton_ = nullptr;
    QLineEdit* totalWithoutTaxesField_ = nullptr;
    QLineEdit* totalField_ = nullptr;
};
