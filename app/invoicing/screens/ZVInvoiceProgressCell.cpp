/*
 * Puts a progress bar in place of the cell's text and fills it from the object of the row. Each
 * setObjectValue() sets progress, planned progress and background anew, so nothing stays from an
 * object shown before.
 */
#include "ZVInvoiceProgressCell.h"

#include "controls/QBColorExtensions.h"
#include "controls/QBProgressBar.h"
#include "invoicing/ZVAbstractClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"

#include <QHBoxLayout>
#include <QLineEdit>

ZVInvoiceProgressCell::ZVInvoiceProgressCell(QWidget* parent) : QBStandardTableCellView(parent)
{
    textField()->hide();
    progressBar_ = new QBProgressBar(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 3, 2, 3);
    layout->addWidget(progressBar_);
    setControl(progressBar_);
}

void ZVInvoiceProgressCell::setObjectValue(QBRuntimeObject* object)
{
    QBStandardTableCellView::setObjectValue(object);
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    const auto* company = dynamic_cast<const ZVCompany*>(object);
    const auto* client = dynamic_cast<const ZVAbstractClient*>(object);
    // The object is taken as an invoice, then a company, then a client; null or another class
    // gives 0 here and for the planned progress.
    progressBar_->setProgress(invoice ? invoice->progress() : company ? company->progress() : client ? client->progress() : 0);
    progressBar_->setPlannedProgress(invoice   ? invoice->plannedProgress()
                                     : company ? company->plannedProgress()
                                     : client  ? client->plannedProgress()
                                               : 0);
    // For companies, clients and invoices that are not late, the invalid QColor() replaces a
    // colour set earlier.
    progressBar_->setBackgroundColor(invoice && invoice->isLate() ? QB::libraryColorNamed(QStringLiteral("Debit"), this)
                                                                  : QColor());
}
