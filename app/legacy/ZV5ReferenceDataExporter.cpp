/*
 * Turns currencies, categories, securities, taxes, clients, invoices and invoice templates into
 * managed objects. The methods share one pattern: insert an object through exporter_, copy
 * identity and values with ZV5DocumentExporter's converters, and add children by calling the
 * child's own method. Links between kinds go through exporter_.lookup(), the counterpart of
 * registerObject(), so the order of calls matters: currencies belong before securities, clients
 * and invoices, and clients before invoices.
 */
#include "legacy/ZV5ReferenceDataExporter.h"

#include "legacy/ZV5DocumentExporter.h"

#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTax.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVClientsGroup.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"

ZV5ManagedObject* ZV5ReferenceDataExporter::exportCurrency(ZVCurrency* currency)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("Currency"));
    ZV5DocumentExporter::setIdentity(v5, currency);
    v5->setValue(QStringLiteral("code"), currency->code());
    v5->setValue(QStringLiteral("symbol"), currency->symbol());
    // The cast settles the type the variant holds, whatever integer type the getter returns.
    v5->setValue(QStringLiteral("fractionDigits"), int(currency->fractionDigits()));
    v5->setValue(QStringLiteral("changeRate"), ZV5DocumentExporter::decimal(currency->changeRate()));
    // Registered under the source's ID, since securities, clients and invoices ask for their
    // currency later on.
    exporter_.registerObject(v5, currency->ID());
    return v5;
}

ZV5ManagedObject* ZV5ReferenceDataExporter::exportCategory(ZVCategory* category)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("Category"));
    ZV5DocumentExporter::setIdentity(v5, category);
    v5->setValue(QStringLiteral("name"), category->name());
    v5->setValue(QStringLiteral("iconData"), ZV5DocumentExporter::iconData(category->rawIcon()));
    v5->setValue(QStringLiteral("colorData"), ZV5DocumentExporter::colorText(category->color()));
    v5->setValue(QStringLiteral("income"), category->isIncome());
    v5->setValue(QStringLiteral("expense"), category->isExpense());
    // Walks the tree depth first. For a category A with a child B the order is insert A, insert B,
    // register B, register A, so the parent's object exists before its children are added. The
    // categories must form a tree; a cycle would never end.
    for (ZVCategory* child : category->categories())
        v5->addObject(QStringLiteral("categories"), exportCategory(child));
    exporter_.registerObject(v5, category->ID());
    return v5;
}

ZV5ManagedObject* ZV5ReferenceDataExporter::exportSecurity(ZVSecurity* security)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("Security"));
    ZV5DocumentExporter::setIdentity(v5, security);
    v5->setValue(QStringLiteral("name"), security->name());
    v5->setValue(QStringLiteral("symbol"), security->symbol());
    // A link to an object exported elsewhere, not a copy: the security's currency is looked up and
    // not written again here.
    v5->setObject(QStringLiteral("currency"), exporter_.lookup(security->currency()));
    v5->setValue(QStringLiteral("hidden"), security->isHidden());
    // Ordering by ID makes the written order independent of the one in which quotes() hands them
    // out.
    for (ZVQuote* quote : ZV5DocumentExporter::inIDOrder(security->quotes()))
        v5->addObject(QStringLiteral("quotes"), exportQuote(quote));
    exporter_.registerObject(v5, security->ID());
    return v5;
}

ZV5ManagedObject* ZV5ReferenceDataExporter::exportQuote(ZVQuote* quote)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("Quote"));
    ZV5DocumentExporter::setIdentity(v5, quote);
    v5->setValue(QStringLiteral("date"), ZV5DocumentExporter::date(quote->date()));
    // The zone is the exporter's and not a property of the quote, so it goes with the converted
    // date above; invoices do the same.
    v5->setValue(QStringLiteral("timeZoneName"), exporter_.timeZoneName());
    v5->setValue(QStringLiteral("value"), ZV5DocumentExporter::decimal(quote->value()));
    // A quote is reached through its security and is not registered for lookup.
    return v5;
}

// Returned without being registered: invoice items carry the name and rate of their taxes as
// values, so nothing here looks a tax up.
ZV5ManagedObject* ZV5ReferenceDataExporter::exportTax(ZVTax* tax)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("Tax"));
    ZV5DocumentExporter::setIdentity(v5, tax);
    v5->setValue(QStringLiteral("name"), tax->name());
    v5->setValue(QStringLiteral("rate"), ZV5DocumentExporter::decimal(tax->rate()));
    return v5;
}

// Handles single clients and groups, which nest to any depth. The class decides the entity and its
// special values first; what both kinds share is set once after the branches. The result is
// nullptr for null and for a class that is neither, so callers must check it.
ZV5ManagedObject* ZV5ReferenceDataExporter::exportClient(ZVAbstractClient* client)
{
    ZV5ManagedObject* v5 = nullptr;
    if (auto* person = dynamic_cast<QBZVClient*>(client)) {
        v5 = exporter_.insert(QStringLiteral("Client"));
        v5->setValue(QStringLiteral("address"), person->address());
        v5->setValue(QStringLiteral("mail"), person->mail());
    } else if (auto* group = dynamic_cast<ZVClientsGroup*>(client)) {
        v5 = exporter_.insert(QStringLiteral("ClientsGroup"));
        // A child that cannot be written is left out by itself: a group of three with one unknown
        // class keeps the other two. The group must not contain itself, directly or through
        // another group.
        for (ZVAbstractClient* child : group->clients())
            if (ZV5ManagedObject* written = exportClient(child))
                v5->addObject(QStringLiteral("clients"), written);
    } else {
        // A null client fails both casts and ends here too; it is passed over silently, while an
        // unknown class is reported by name.
        if (client)
            exporter_.skip(client->objectClass().name());
        return nullptr;
    }
    ZV5DocumentExporter::setIdentity(v5, client);
    v5->setValue(QStringLiteral("name"), client->name());
    v5->setValue(QStringLiteral("iconData"), ZV5DocumentExporter::iconData(client->rawIcon()));
    v5->setValue(QStringLiteral("hidden"), client->isHidden());
    v5->setObject(QStringLiteral("currency"), exporter_.lookup(client->currency()));
    // Reached after the recursion, so the members of a group are registered before the group.
    exporter_.registerObject(v5, client->ID());
    return v5;
}

ZV5ManagedObject* ZV5ReferenceDataExporter::exportInvoice(ZVInvoice* invoice)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("Invoice"));
    ZV5DocumentExporter::setIdentity(v5, invoice);
    v5->setValue(QStringLiteral("number"), invoice->number());
    v5->setValue(QStringLiteral("date"), ZV5DocumentExporter::date(invoice->date()));
    v5->setValue(QStringLiteral("timeZoneName"), exporter_.timeZoneName());
    v5->setValue(QStringLiteral("title"), invoice->title());
    v5->setValue(QStringLiteral("comment"), invoice->comment());
    // The client may be a single one or a group, as both are registered by exportClient() in the
    // same way.
    v5->setObject(QStringLiteral("client"), exporter_.lookup(invoice->client()));
    v5->setObject(QStringLiteral("currency"), exporter_.lookup(invoice->currency()));
    // Items are added in the invoice's own order, without the sorting by ID that quotes get,
    // because the order of an invoice's lines carries meaning.
    for (ZVInvoiceItem* item : invoice->items())
        v5->addObject(QStringLiteral("items"), exportInvoiceItem(item));
    exporter_.registerObject(v5, invoice->ID());
    return v5;
}

ZV5ManagedObject* ZV5ReferenceDataExporter::exportInvoiceItem(ZVInvoiceItem* item)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("InvoiceItem"));
    ZV5DocumentExporter::setIdentity(v5, item);
    v5->setValue(QStringLiteral("title"), item->title());
    v5->setValue(QStringLiteral("amount"), ZV5DocumentExporter::decimal(item->amount()));
    v5->setValue(QStringLiteral("quantity"), ZV5DocumentExporter::decimal(item->quantity()));
    // Name and rate are copied as plain values, so the item keeps them without any link to a Tax
    // object.
    v5->setValue(QStringLiteral("taxesName"), item->taxesName());
    v5->setValue(QStringLiteral("taxesRate"), ZV5DocumentExporter::decimal(item->taxesRate()));
    return v5;
}

// Takes the general database type and narrows it itself, so a caller can pass objects without
// knowing their class and must expect nullptr back.
ZV5ManagedObject* ZV5ReferenceDataExporter::exportInvoiceTemplate(QBDatabaseObject* invoiceTemplate)
{
    auto* source = dynamic_cast<ZVInvoiceTemplate*>(invoiceTemplate);
    if (!source) {
        // Null is ignored, whereas an object of another class is recorded as skipped under its
        // class name.
        if (invoiceTemplate)
            exporter_.skip(invoiceTemplate->objectClass().name());
        return nullptr;
    }
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("InvoiceTemplate"));
    ZV5DocumentExporter::setIdentity(v5, source);
    v5->setValue(QStringLiteral("name"), source->name());
    v5->setValue(QStringLiteral("content"), source->content());
    return v5;
}
