/*
 * Offers the three invoice types as choices and writes the chosen one to the invoice. Types travel
 * inside QVariant as const QBConstant pointers: choicesFor() and currentValue() wrap them alike,
 * and apply() unwraps the same pointer type.
 */
#include "ZVInvoiceTypeCell.h"

#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceType.h"
#include "platform/QBRuntimeObject.h"

ZVInvoiceTypeCell::ZVInvoiceTypeCell(QWidget* parent) : ZVInvoicingChoiceCell(QStringLiteral("ChangeType"), parent) {}

ZVInvoicingChoiceCell::Choices ZVInvoiceTypeCell::choicesFor(const QBRuntimeObject* object) const
{
    Q_UNUSED(object)
    Choices choices;
    // The cast to the base pointer fixes the QVariant's type; a variant of the derived pointer
    // would not be the same type as the one from currentValue().
    for (const ZVInvoiceType* type : {ZVInvoiceType::estimate(), ZVInvoiceType::invoice(), ZVInvoiceType::creditNote()})
        choices.append({type->description(), QVariant::fromValue(static_cast<const QBConstant*>(type))});
    return choices;
}

QVariant ZVInvoiceTypeCell::currentValue(const QBRuntimeObject* object) const
{
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    // Without an invoice the variant holds a null pointer of that same type.
    return QVariant::fromValue(static_cast<const QBConstant*>(invoice ? invoice->type() : nullptr));
}

QString ZVInvoiceTypeCell::textFor(const QBRuntimeObject* object) const
{
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    return invoice && invoice->type() ? invoice->type()->description() : QString();
}

void ZVInvoiceTypeCell::apply(QBRuntimeObject* object, const QVariant& value) const
{
    auto* invoice = dynamic_cast<ZVInvoice*>(object);
    // A null or foreign value ends as a null type here, and the invoice keeps the type it has.
    const auto* type = dynamic_cast<const ZVInvoiceType*>(value.value<const QBConstant*>());
    if (invoice && type)
        invoice->setType(type);
}
