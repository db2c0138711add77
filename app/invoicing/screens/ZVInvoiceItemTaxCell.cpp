/*
 * Shows and sets the tax of an invoice line, which stores a tax name and rate and not a link to a
 * tax object. A cell value is therefore one of two kinds: a wrapped tax, or null for none, when
 * the pair matches the document, and a plain string when it does not. choicesFor, currentValue and
 * apply all tell the two apart by the variant's type.
 */
#include "ZVInvoiceItemTaxCell.h"

#include "accounts/ZVTax.h"
#include "invoicing/ZVInvoiceItem.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBRuntimeObject.h"

namespace {

const ZVLibrary* libraryOf(const QBRuntimeObject* object)
{
    const auto* item = dynamic_cast<const ZVInvoiceItem*>(object);
    return item ? ZVLibrary::libraryOf(item->databaseManager()) : nullptr;
}

// The document's tax the line carries, by name and rate.
ZVTax* taxOf(const ZVInvoiceItem* item)
{
    const ZVLibrary* library = item ? ZVLibrary::libraryOf(item->databaseManager()) : nullptr;
    // Both parts are needed for a match; a line with a name but a NaN rate counts as carrying no
    // listed tax.
    if (!library || item->taxesName().isEmpty() || item->taxesRate().isNaN())
        return nullptr;
    for (ZVTax* tax : library->taxes())
        if (!tax->isDeleted() && tax->name() == item->taxesName() && tax->rate() == item->taxesRate())
            return tax;
    return nullptr;
}

} // namespace

ZVInvoiceItemTaxCell::ZVInvoiceItemTaxCell(QWidget* parent) : ZVInvoicingChoiceCell(QStringLiteral("ChangeTax"), parent) {}

ZVInvoicingChoiceCell::Choices ZVInvoiceItemTaxCell::choicesFor(const QBRuntimeObject* object) const
{
    Choices choices{{QBLocalizedString(QStringLiteral("NoTax")), qbWrap(nullptr)}};
    if (const ZVLibrary* library = libraryOf(object))
        for (ZVTax* tax : library->taxes())
            if (!tax->isDeleted())
                choices.append({tax->name(), qbWrap(tax)});
    // A string here means that no live tax matches, so the line's title is added to give the
    // current value an entry of its own.
    const QVariant current = currentValue(object);
    if (current.metaType() == QMetaType::fromType<QString>())
        choices.append({current.toString(), current});
    return choices;
}

QVariant ZVInvoiceItemTaxCell::currentValue(const QBRuntimeObject* object) const
{
    const auto* item = dynamic_cast<const ZVInvoiceItem*>(object);
    if (ZVTax* tax = taxOf(item))
        return qbWrap(tax);
    // Reached when no tax matched: a line with a title returns it as a string, one without returns
    // the same wrapped null as the "no tax" entry.
    const QString title = textFor(object);
    return title.isEmpty() ? qbWrap(nullptr) : QVariant(title);
}

QString ZVInvoiceItemTaxCell::textFor(const QBRuntimeObject* object) const
{
    const auto* item = dynamic_cast<const ZVInvoiceItem*>(object);
    return item ? item->taxesTitle() : QString();
}

void ZVInvoiceItemTaxCell::apply(QBRuntimeObject* object, const QVariant& value) const
{
    auto* item = dynamic_cast<ZVInvoiceItem*>(object);
    // The line's own title stands for what it already has.
    if (!item || value.metaType() == QMetaType::fromType<QString>())
        return;
    // "No tax" unwraps to null, which writes an empty name and a NaN rate, the state taxOf reads
    // as none.
    const auto* tax = dynamic_cast<ZVTax*>(qbUnwrap(value));
    item->setTaxesName(tax ? tax->name() : QString());
    item->setTaxesRate(tax ? tax->rate() : QBDecimal::notANumber());
}
