/*
 * Fills a table cell with the companies an invoice can take and writes the picked one back. Each
 * choice pairs a company's name with its wrapped pointer; currentValue wraps the invoice's own
 * company the same way, and apply unwraps the pick. Objects that are not invoices get no choices
 * and empty text, and apply leaves them alone.
 */
#include "ZVInvoiceCompanyCell.h"

#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibrary.h"
#include "platform/QBRuntimeObject.h"

ZVInvoiceCompanyCell::ZVInvoiceCompanyCell(QWidget* parent) : ZVInvoicingChoiceCell(QStringLiteral("ChangeCompany"), parent) {}

ZVInvoicingChoiceCell::Choices ZVInvoiceCompanyCell::choicesFor(const QBRuntimeObject* object) const
{
    Choices choices;
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    if (const ZVLibrary* library = invoice ? ZVLibrary::libraryOf(invoice->databaseManager()) : nullptr)
        for (ZVCompany* company : ZVLibraryInvoicing::of(library).companies())
            if (!company->isDeleted())
                choices.append({company->name(), qbWrap(company)});
    return choices;
}

QVariant ZVInvoiceCompanyCell::currentValue(const QBRuntimeObject* object) const
{
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    return qbWrap(invoice ? invoice->company() : nullptr);
}

QString ZVInvoiceCompanyCell::textFor(const QBRuntimeObject* object) const
{
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    return invoice && invoice->company() ? invoice->company()->name() : QString();
}

void ZVInvoiceCompanyCell::apply(QBRuntimeObject* object, const QVariant& value) const
{
    // A value that does not unwrap to a company reaches setCompany as null.
    if (auto* invoice = dynamic_cast<ZVInvoice*>(object))
        invoice->setCompany(dynamic_cast<ZVCompany*>(qbUnwrap(value)));
}
