#pragma once

class QBDatabaseObject;
class ZV5DocumentExporter;
class ZV5ManagedObject;
class ZVAbstractClient;
class ZVCategory;
class ZVCurrency;
class ZVInvoice;
class ZVInvoiceItem;
class ZVQuote;
class ZVSecurity;
class ZVTax;

// The v5 export of currencies, categories, securities with their quotes,
// taxes, clients, invoices and invoice templates. Trees are written depth
// first: a child registers before its parent.
class ZV5ReferenceDataExporter {
public:
    explicit ZV5ReferenceDataExporter(ZV5DocumentExporter& exporter) : exporter_(exporter) {}

    ZV5ManagedObject* exportCurrency(ZVCurrency* currency);
    ZV5ManagedObject* exportCategory(ZVCategory* category);
    ZV5ManagedObject* exportSecurity(ZVSecurity* security);
    ZV5ManagedObject* exportQuote(ZVQuote* quote);
    ZV5ManagedObject* exportTax(ZVTax* tax);
    ZV5ManagedObject* exportClient(ZVAbstractClient* client);
    ZV5ManagedObject* exportInvoice(ZVInvoice* invoice);
    ZV5ManagedObject* exportInvoiceItem(ZVInvoiceItem* item);
    ZV5ManagedObject* exportInvoiceTemplate(QBDatabaseObject* invoiceTemplate);

private:
    ZV5DocumentExporter& exporter_;
};
