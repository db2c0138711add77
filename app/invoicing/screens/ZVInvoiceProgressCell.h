#pragma once

#include "window/QBStandardTableCellView.h"

#include "controls/QBProgressBar.h"

#include <QPointer>



// The paid part of an invoice or of a company's or client's invoices: progress and
// planned progress, on the library's "Debit" colour while an invoice is late.
class ZVInvoiceProgressCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    explicit ZVInvoiceProgressCell(QWidget* parent = nullptr);

    QBProgressBar* progressBar() const { return progressBar_; }
    void setObjectValue(QBRuntimeObject* object) override;

private:
    QPointer<QBProgressBar> progressBar_;
};
