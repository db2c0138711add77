/*
 * Offers the document's live currencies by code in a table cell and writes the picked one to the
 * invoice. The wrapped currency pointer is the value that travels between choicesFor, currentValue
 * and apply, while textFor supplies the code as text. An object that is not an invoice gets no
 * choices, a wrapped null and empty text.
 */
#include "ZVInvoiceCurrencyCell.h"

#include "accounts/ZVCurrency.h"
#include "invoicing/ZVInvoice.h"
#include "library/ZVLibrary.h"
#include "platform/QBRuntimeObject.h"

ZVInvoiceCurrencyCell::ZVInvoiceCurrencyCell(QWidget* parent) : ZVInvoicingChoiceCell(QStringLiteral("ChangeCurrency"), parent) {}

ZVInvoicingChoiceCell::Choices ZVInvoiceCurrencyCell::choicesFor(const QBRuntimeObject* object) const
{
    Choices choices;
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    if (const ZVLibrary* library = invoice ? ZVLibrary::libraryOf(invoice->databaseManager()) : nullptr)
        for (ZVCurrency* currency : library->currencies())
            if (!currency->isDeleted())
                choices.append({currency->code(), qbWrap(currency)});
    return choices;
}

QVariant ZVInvoiceCurrencyCell::currentValue(const QBRuntimeObject* object) const
{
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    return qbWrap(invoice ? invoice->currency() : nullptr);
}

QString ZVInvoiceCurrencyCell::textFor(const QBRuntimeObject* object) const
{
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    return invoice && invoice->currency() ? invoice->currency()->code() : QString();
}

void ZVInvoiceCurrencyCell::apply(QBRuntimeObject* object, const QVariant& value) const
{
    // A value that unwraps to null or to another kind of object leaves the invoice's currency as
    // it was.
    auto* invoice = dynamic_cast<ZVInvoice*>(object);
    // An invoice always has a currency.
    if (auto* currency = dynamic_cast<ZVCurrency*>(qbUnwrap(value)); invoice && currency)
        invoice->setCurrency(currency);
}
