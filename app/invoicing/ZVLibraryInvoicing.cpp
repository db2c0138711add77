/*
 * Keeps a library's companies, clients, invoices and invoice templates, as a part registered with
 * the library and fetched through of(). Changes to companies and templates drop unusable entries,
 * then hand a list helper the change together with the opposite operation, so undo comes back
 * through the same methods. Companies and templates are ordered, invoices are not. Loading,
 * copying and comparing between libraries wait for the taxes step and ignore the other ones.
 */
#include "invoicing/ZVLibraryInvoicing.h"

#include "invoicing/ZVAbstractClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVInitialDataContribution.h"
#include "library/ZVLibrary.h"
#include "library/ZVLibraryCollections.h"

using namespace ZVLibraryCollections;

namespace {

// Read before the budgets after the taxes.
constexpr int Rank = 20;

// Runs at program start; the returned slot is how of() later finds a library's instance.
const int Slot = ZVLibraryFeature::registerFeature(
    Rank, [](ZVLibrary& library) { return std::make_unique<ZVLibraryInvoicing>(library); });

// The issuer of a new document's first invoices.
const bool InitialData = ZVInitialDataContribution::add(
    ZVInitialDataContribution::Point::Categories, [](const ZVInitialDataContribution::Context& context) {
        if (hasTable(ZVCompany::staticClass()))
            ZVLibraryInvoicing::of(context.library).addCompanies({QBDatabaseObject::create<ZVCompany>(&context.manager)});
    });

// A short-lived view over the given list, made anew for each operation. Its callback keeps a
// template's index in step with its place and sets -1 on one that leaves, the value
// ZVInvoiceTemplate::deleteOwnedObjects tests.
QBOrderedChildren<QBDatabaseObject> templatesOf(ZVLibrary* library, QList<QBDatabaseObject*>& list)
{
    return QBOrderedChildren<QBDatabaseObject>(library, list, QStringLiteral("invoiceTemplates"),
                                               [](QBDatabaseObject* member, bool attached, qint64 index) {
                                                   if (auto* made = dynamic_cast<ZVInvoiceTemplate*>(member))
                                                       made->setIndex(attached ? index : -1);
                                               });
}

// The list is typed by the base class, so the cast sorts out other objects and nulls. Duplicates
// keep their first place: A, B, A becomes A, B.
QList<QBDatabaseObject*> onlyTemplates(const QList<QBDatabaseObject*>& objects)
{
    QList<QBDatabaseObject*> kept;
    for (QBDatabaseObject* object : objects) {
        if (dynamic_cast<ZVInvoiceTemplate*>(object) && !kept.contains(object))
            kept.append(object);
    }
    return kept;
}

} // namespace

ZVLibraryInvoicing::ZVLibraryInvoicing(ZVLibrary& library)
    : ZVLibraryFeature(library)
{
}

// The cast holds because the slot was registered with a factory that makes this class.
ZVLibraryInvoicing& ZVLibraryInvoicing::of(const ZVLibrary& library)
{
    return static_cast<ZVLibraryInvoicing&>(library.feature(Slot));
}

// A library is represented by its invoicing part, which holds the top-level clients; other parents
// are cast directly, giving null when they cannot hold clients.
ZVAbstractClientParent* ZVLibraryInvoicing::holderOf(QBDatabaseObject* parent)
{
    if (auto* library = dynamic_cast<ZVLibrary*>(parent))
        return &of(*library);
    return dynamic_cast<ZVAbstractClientParent*>(parent);
}

QBDatabaseObject* ZVLibraryInvoicing::clientParentObject()
{
    return &library();
}

// Nulls and repeats are dropped before the helper sees the list. The callback takes the former
// list back into this method, so an undone change can itself be undone.
void ZVLibraryInvoicing::setCompanies(const QList<ZVCompany*>& companies)
{
    QList<ZVCompany*> kept;
    for (ZVCompany* company : companies) {
        if (company && !kept.contains(company))
            kept.append(company);
    }
    indexedMembersOf(&library(), companies_, QStringLiteral("companies"))
        .set(kept, [this](const QList<ZVCompany*>& old) { setCompanies(old); });
}

// The two lists are read in pairs, and nothing is inserted if their sizes differ. A skipped
// company takes its index with it: for A, B, C at 0, 2, 5 with B already listed, A and C are
// passed on with 0 and 5. The undo callback removes by the positions it is given.
void ZVLibraryInvoicing::insertCompanies(const QList<ZVCompany*>& companies, const QList<qsizetype>& indexes)
{
    if (companies.size() != indexes.size())
        return;
    QList<ZVCompany*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < companies.size(); ++i) {
        if (companies[i] && !companies_.contains(companies[i]) && !kept.contains(companies[i])) {
            kept.append(companies[i]);
            keptIndexes.append(indexes[i]);
        }
    }
    indexedMembersOf(&library(), companies_, QStringLiteral("companies"))
        .insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeCompaniesAtIndexes(placed); });
}

// The inverse of insertCompanies: its callback receives the removed companies with their
// positions, so they can return to the same places.
void ZVLibraryInvoicing::removeCompaniesAtIndexes(const QList<qsizetype>& indexes)
{
    indexedMembersOf(&library(), companies_, QStringLiteral("companies"))
        .removeAt(indexes,
                  [this](const QList<ZVCompany*>& companies, const QList<qsizetype>& at) { insertCompanies(companies, at); });
}

void ZVLibraryInvoicing::addCompanies(const QList<ZVCompany*>& companies)
{
    insertCompanies(companies,
                    indexedMembersOf(&library(), companies_, QStringLiteral("companies")).appendIndexes(companies.size()));
}

void ZVLibraryInvoicing::removeCompanies(const QList<ZVCompany*>& companies)
{
    const QList<qsizetype> indexes
        = indexedMembersOf(&library(), companies_, QStringLiteral("companies")).indexesOf(companies);
    if (!indexes.isEmpty())
        removeCompaniesAtIndexes(indexes);
}

// Works out one position from the current list and the reference IDs, then inserts as usual, so a
// company already listed is left where it is.
void ZVLibraryInvoicing::insertCompanyKeepingOrder(ZVCompany* company, const QStringList& referenceIDs)
{
    if (!company)
        return;
    const qsizetype at = QB::indexToInsertObject<ZVCompany*>(companies_, company, referenceIDs,
                                                             [](ZVCompany* const& item) { return item->ID(); });
    insertCompanies({company}, {at});
}

QList<ZVAbstractClient*> ZVLibraryInvoicing::flatClients() const
{
    QList<ZVAbstractClient*> nodes;
    flattenTree(childClients(), true, [](ZVAbstractClient* node) { return node->clients(); }, nodes);
    return nodes;
}

void ZVLibraryInvoicing::setInvoices(const QList<ZVInvoice*>& invoices)
{
    UnorderedMembers<ZVInvoice>(&library(), invoices_, QStringLiteral("invoices"))
        .set(invoices, [this](const QList<ZVInvoice*>& old) { setInvoices(old); });
}

// Invoices have no order, so undoing an addition needs just the objects added, and removeInvoices
// names addInvoices in return.
void ZVLibraryInvoicing::addInvoices(const QList<ZVInvoice*>& invoices)
{
    UnorderedMembers<ZVInvoice>(&library(), invoices_, QStringLiteral("invoices"))
        .add(invoices, [this](const QList<ZVInvoice*>& added) { removeInvoices(added); });
}

void ZVLibraryInvoicing::removeInvoices(const QList<ZVInvoice*>& invoices)
{
    UnorderedMembers<ZVInvoice>(&library(), invoices_, QStringLiteral("invoices"))
        .remove(invoices, [this](const QList<ZVInvoice*>& removed) { addInvoices(removed); });
}

void ZVLibraryInvoicing::setInvoiceTemplates(const QList<QBDatabaseObject*>& templates)
{
    templatesOf(&library(), invoiceTemplates_)
        .set(onlyTemplates(templates), [this](const QList<QBDatabaseObject*>& old) { setInvoiceTemplates(old); });
}

// Follows insertCompanies, but checks the type as well, since the list could otherwise take any
// database object; the cast also turns away nulls.
void ZVLibraryInvoicing::insertInvoiceTemplates(const QList<QBDatabaseObject*>& templates,
                                                const QList<qsizetype>& indexes)
{
    if (templates.size() != indexes.size())
        return;
    QList<QBDatabaseObject*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < templates.size(); ++i) {
        if (dynamic_cast<ZVInvoiceTemplate*>(templates[i]) && !invoiceTemplates_.contains(templates[i])
            && !kept.contains(templates[i])) {
            kept.append(templates[i]);
            keptIndexes.append(indexes[i]);
        }
    }
    templatesOf(&library(), invoiceTemplates_)
        .insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeInvoiceTemplatesAtIndexes(placed); });
}

void ZVLibraryInvoicing::removeInvoiceTemplatesAtIndexes(const QList<qsizetype>& indexes)
{
    templatesOf(&library(), invoiceTemplates_)
        .removeAt(indexes, [this](const QList<QBDatabaseObject*>& templates, const QList<qsizetype>& at) {
            insertInvoiceTemplates(templates, at);
        });
}

void ZVLibraryInvoicing::addInvoiceTemplates(const QList<QBDatabaseObject*>& templates)
{
    insertInvoiceTemplates(templates, templatesOf(&library(), invoiceTemplates_).appendIndexes(templates.size()));
}

// Called while a template is being deleted, so it must accept one that is not in the list; with no
// positions found, it does nothing.
void ZVLibraryInvoicing::removeInvoiceTemplates(const QList<QBDatabaseObject*>& templates)
{
    const QList<qsizetype> indexes = templatesOf(&library(), invoiceTemplates_).indexesOf(templates);
    if (!indexes.isEmpty())
        removeInvoiceTemplatesAtIndexes(indexes);
}

// Used on import with the source library's ID order; the position is found in the list as it
// stands before the insertion.
void ZVLibraryInvoicing::insertInvoiceTemplateKeepingOrder(QBDatabaseObject* invoiceTemplate,
                                                           const QStringList& referenceIDs)
{
    if (!invoiceTemplate)
        return;
    const qsizetype at = QB::indexToInsertObject<QBDatabaseObject*>(
        invoiceTemplates_, invoiceTemplate, referenceIDs, [](QBDatabaseObject* const& item) { return item->ID(); });
    insertInvoiceTemplates({invoiceTemplate}, {at});
}

void ZVLibraryInvoicing::loadCollectionsAfter(ZVLibraryCollection collection)
{
    if (collection != ZVLibraryCollection::Taxes)
        return;
    QBDatabaseManager* manager = library().databaseManager();
    if (hasTable(ZVCompany::staticClass()))
        loadIndexedMembers(&library(), QStringLiteral("ZVCompany"), companies_);
    if (hasTable(ZVAbstractClient::staticClass()))
        loadClients();
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVInvoice"), &ZVInvoice::staticClass(), false, invoices_);
    // Row order becomes list order, hence the sort; the column name is quoted because INDEX is an
    // SQL keyword.
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVInvoiceTemplate ORDER BY \"index\""),
                   classOfTable(QStringLiteral("ZVInvoiceTemplate")), false, invoiceTemplates_);
}

// The lists are assigned directly, without the set methods and their undo callbacks. The cast
// needs the source to be the invoicing part of another library.
void ZVLibraryInvoicing::takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source)
{
    if (collection != ZVLibraryCollection::Taxes)
        return;
    const auto& from = static_cast<const ZVLibraryInvoicing&>(source);
    QBDatabaseManager* manager = library().databaseManager();
    companies_ = counterparts(from.companies_, manager);
    storedClients() = counterparts(from.clients(), manager);
    invoices_ = counterparts(from.invoices_, manager);
    invoiceTemplates_ = counterparts(from.invoiceTemplates_, manager);
}

// Compares the order of the companies and of the templates. Each callback finds the part from the
// target it receives, not from this object, and reorders through the set method, so indexes and
// undo follow as for other changes.
void ZVLibraryInvoicing::compareCollectionsAfter(ZVLibraryCollection collection, ZVLibraryFeature& other,
                                                 QBSynchronizationChangeList& changes)
{
    if (collection != ZVLibraryCollection::Taxes)
        return;
    auto& theirs = static_cast<ZVLibraryInvoicing&>(other);
    compareOrder(changes, &library(), ZVModelSupport::storedObjects(companies_), &theirs.library(),
                 ZVModelSupport::storedObjects(theirs.companies_), "Library.companies",
                 [](QBDatabaseObject* target, const QStringList& IDs) {
                     if (auto* library = dynamic_cast<ZVLibrary*>(target)) {
                         ZVLibraryInvoicing& part = of(*library);
                         part.setCompanies(reorderedWithIDs(part.companies(), IDs));
                     }
                 });
    compareOrder(changes, &library(), invoiceTemplates_, &theirs.library(), theirs.invoiceTemplates_,
                 "Library.invoiceTemplates", [](QBDatabaseObject* target, const QStringList& IDs) {
                     if (auto* library = dynamic_cast<ZVLibrary*>(target)) {
                         ZVLibraryInvoicing& part = of(*library);
                         part.setInvoiceTemplates(reorderedWithIDs(part.invoiceTemplates(), IDs));
                     }
                 });
}

// Marks the top-level clients alone; those deeper in the tree are not touched here.
void ZVLibraryInvoicing::libraryIDDidChange()
{
    for (ZVAbstractClient* client : childClients())
        client->addModification();
}

// An unknown key gives nullopt, which differs from an empty list for a known one. Templates need
// no conversion because their list already holds base-class pointers.
std::optional<QList<QBDatabaseObject*>> ZVLibraryInvoicing::collectionForKey(const QString& key) const
{
    if (key == u"companies")
        return ZVModelSupport::storedObjects(companies_);
    if (key == u"clients")
        return ZVModelSupport::storedObjects(clients());
    if (key == u"invoices")
        return ZVModelSupport::storedObjects(invoices_);
    if (key == u"invoiceTemplates")
        return invoiceTemplates_;
    return std::nullopt;
}
