#pragma once

#include "ZVInvoicingEditor.h"

// The invoice editor of the right pane: company, type, number (with the
// company's next number on request), dates, title, comment, client, currency
// and discount of the selected invoice or invoices.
class ZVInvoiceController : public ZVInvoicingEditor {
    Q_OBJECT
public:
    explicit ZVInvoiceController(QObject* parent = nullptr);

    // One invoice, several (through one proxy) or none.
    void setInvoices(const QList<QBRuntimeObject*>& invoices) { setObjects(invoices); }
    // Each edited invoice takes its company's next number.
    void generateNumber();

protected:
    void addFields() override;
};
