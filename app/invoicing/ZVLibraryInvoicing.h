#pragma once

#include <QList>
#include <QStringList>

#include "invoicing/ZVAbstractClientParent.h"
#include "library/ZVLibraryFeature.h"

class ZVCompany;
class ZVInvoice;
class ZVLibrary;

// The invoicing records' part of a library: companies, the top level of the
// client tree (its nodes' parent is the library), invoices and invoice
// templates. Read after the taxes (before the budgets), compared after the
// taxes.
class ZVLibraryInvoicing : public ZVLibraryFeature, public ZVAbstractClientParent {
public:
    explicit ZVLibraryInvoicing(ZVLibrary& library);

    // The part of that library.
    static ZVLibraryInvoicing& of(const ZVLibrary& library);
    static ZVLibraryInvoicing& of(const ZVLibrary* library) { return of(*library); }
    // The holder of clients that a client's parent stands for: a group, or
    // the library's part; nullptr for anything else.
    static ZVAbstractClientParent* holderOf(QBDatabaseObject* parent);

    QBDatabaseObject* clientParentObject() override;

    // Companies, in order; each list operation registers its inverse as undo
    // and renumbers "index"; a member that leaves gets -1 (the list may
    // become empty).
    const QList<ZVCompany*>& companies() const { return companies_; }
    void setCompanies(const QList<ZVCompany*>& companies);
    void insertCompanies(const QList<ZVCompany*>& companies, const QList<qsizetype>& indexes);
    void removeCompaniesAtIndexes(const QList<qsizetype>& indexes);
    void addCompanies(const QList<ZVCompany*>& companies);
    void removeCompanies(const QList<ZVCompany*>& companies);
    void insertCompanyKeepingOrder(ZVCompany* company, const QStringList& referenceIDs);
    // The top-level clients and groups: childClients() and the operations of
    // ZVAbstractClientParent.
    const QList<ZVAbstractClient*>& clients() const { return childClients(); }
    QList<ZVAbstractClient*> flatClients() const;
    // Invoices: unordered (no repeats, order of arrival); set, add and remove
    // register their inverse. Equal content does nothing.
    const QList<ZVInvoice*>& invoices() const { return invoices_; }
    void setInvoices(const QList<ZVInvoice*>& invoices);
    void addInvoices(const QList<ZVInvoice*>& invoices);
    void removeInvoices(const QList<ZVInvoice*>& invoices);
    // Invoice templates (ZVInvoiceTemplate), in order, with the list
    // operations of the companies.
    const QList<QBDatabaseObject*>& invoiceTemplates() const { return invoiceTemplates_; }
    void setInvoiceTemplates(const QList<QBDatabaseObject*>& templates);
    void insertInvoiceTemplates(const QList<QBDatabaseObject*>& templates, const QList<qsizetype>& indexes);
    void removeInvoiceTemplatesAtIndexes(const QList<qsizetype>& indexes);
    void addInvoiceTemplates(const QList<QBDatabaseObject*>& templates);
    void removeInvoiceTemplates(const QList<QBDatabaseObject*>& templates);
    void insertInvoiceTemplateKeepingOrder(QBDatabaseObject* invoiceTemplate, const QStringList& referenceIDs);

    void loadCollectionsAfter(ZVLibraryCollection collection) override;
    void takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source) override;
    void compareCollectionsAfter(ZVLibraryCollection collection, ZVLibraryFeature& other,
                                 QBSynchronizationChangeList& changes) override;
    void libraryIDDidChange() override;
    std::optional<QList<QBDatabaseObject*>> collectionForKey(const QString& key) const override;

private:
    QList<ZVCompany*> companies_;
    QList<ZVInvoice*> invoices_;
    QList<QBDatabaseObject*> invoiceTemplates_;
};
