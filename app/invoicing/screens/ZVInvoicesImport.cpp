/*
 * Turns parsed CSV rows into stored invoices with their items. The caller supplies a mapping from
 * field names to column names, and each cell is read through it. Companies, clients, currencies
 * and categories are first indexed by name, so that rows can refer to existing objects by text.
 * The rows are then walked once in order, with the latest invoice row owning the item rows that
 * follow it, so row order matters.
 */
#include "ZVInvoicesImport.h"

#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceType.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibrary.h"
#include "store/QBDatabaseManager.h"

#include <QHash>

namespace {

// Two lookups: the mapping turns the field into a column name, then the row gives that column's
// text. A field left unmapped and a column the row lacks both yield an empty string, so callers
// need only one test for "no value".
QString cell(const QVariantMap& row, const QVariantMap& mapping, const QString& field)
{
    const QString column = mapping.value(field).toString();
    return column.isEmpty() ? QString() : row.value(column).toString().trimmed();
}

bool isTrue(const QString& text)
{
    // Exactly the true boolean's texts: "yes" is an invoice row, as the files expect.
    return text == QStringLiteral("Yes") || text == QStringLiteral("1");
}

// A type by its shown name or its constant's name ("Estimate", "CreditNote").
const ZVInvoiceType* typeNamed(const QString& text)
{
    // Either spelling matches in any letter case, so "creditnote" finds the type whose name is
    // "CreditNote". Null means no match, and the caller then leaves the type alone.
    for (const ZVInvoiceType* type : {ZVInvoiceType::estimate(), ZVInvoiceType::invoice(), ZVInvoiceType::creditNote()})
        if (text.compare(type->description(), Qt::CaseInsensitive) == 0 ||
            text.compare(type->name(), Qt::CaseInsensitive) == 0)
            return type;
    return nullptr;
}

// The client tree's and category tree's name paths, joined as the categories' full names.
void addClientPaths(const QList<ZVAbstractClient*>& nodes, const QString& prefix, QHash<QString, QBZVClient*>& out,
                    int depth = 0)
{
    // Bounds the recursion, so a cycle in the tree cannot run forever. Roots are depth 0, so nodes
    // down to depth 64 are indexed.
    if (depth > 64)
        return;
    for (ZVAbstractClient* node : nodes) {
        // Skipping a deleted node skips its whole subtree too.
        if (!node || node->isDeleted())
            continue;
        const QString path = prefix.isEmpty() ? node->name() : prefix + QStringLiteral(" : ") + node->name();
        // Nodes of other kinds get no entry of their own but still lend their name to the path: a
        // client "Acme" under a node "North" is found as "North : Acme". If two clients share a
        // path, the one visited later replaces the earlier.
        if (auto* client = dynamic_cast<QBZVClient*>(node))
            out.insert(path, client);
        addClientPaths(node->clients(), path, out, depth + 1);
    }
}

void addCategoryPaths(const QList<ZVCategory*>& nodes, QHash<QString, ZVCategory*>& out, int depth = 0)
{
    if (depth > 64)
        return;
    for (ZVCategory* category : nodes) {
        if (!category || category->isDeleted())
            continue;
        // No prefix is passed down as for clients, because the full name is taken from the
        // category itself.
        out.insert(category->fullName(), category);
        addCategoryPaths(category->categories(), out, depth + 1);
    }
}

// Empty text, text the formatter rejects and NaN all give no value, which lets the caller tell a
// missing number from a real zero.
std::optional<QBDecimal> number(const QString& text, const QBNumberFormatter& numbers)
{
    if (text.isEmpty())
        return std::nullopt;
    std::optional<QBDecimal> value;
    if (!numbers.getObjectValue(&value, text) || !value || value->isNaN())
        return std::nullopt;
    return value;
}

} // namespace

// These strings are the mapping's keys and must stay identical to the literals read in importRows;
// a field renamed on one side only would read as empty.
QStringList ZVInvoicesImport::fields()
{
    return {QStringLiteral("company"),      QStringLiteral("type"),          QStringLiteral("number"),
            QStringLiteral("date"),         QStringLiteral("dueDate"),       QStringLiteral("title"),
            QStringLiteral("comment"),      QStringLiteral("client"),        QStringLiteral("currency"),
            QStringLiteral("isAnItem"),     QStringLiteral("item.title"),    QStringLiteral("item.amount"),
            QStringLiteral("item.quantity"), QStringLiteral("item.taxesName"), QStringLiteral("item.taxesRate"),
            QStringLiteral("item.free"),    QStringLiteral("item.category")};
}

QList<ZVInvoice*> ZVInvoicesImport::importRows(QBDatabaseManager* manager, const QVariantList& rows,
                                               const QVariantMap& mapping, const QBDateFormatter& dates,
                                               const QBNumberFormatter& numbers)
{
    QList<ZVInvoice*> invoices;
    const ZVLibrary* library = ZVLibrary::libraryOf(manager);
    if (!library)
        return invoices;
    const ZVLibraryInvoicing& invoicing = ZVLibraryInvoicing::of(library);
    QHash<QString, ZVCompany*> companies;
    for (ZVCompany* company : invoicing.companies())
        companies.insert(company->name(), company);
    QHash<QString, QBZVClient*> clients;
    addClientPaths(invoicing.clients(), QString(), clients);
    QHash<QString, ZVCurrency*> currencies;
    for (ZVCurrency* currency : library->currencies())
        currencies.insert(currency->code(), currency);
    QHash<QString, ZVCategory*> categories;
    addCategoryPaths(library->categories(), categories);

    // Carries the open invoice from row to row. Rows of invoice, item, item, invoice give two
    // invoices, the first with both items.
    ZVInvoice* current = nullptr;
    for (const QVariant& value : rows) {
        const QVariantMap row = value.toMap();
        const auto text = [&](const char* field) { return cell(row, mapping, QString::fromLatin1(field)); };
        if (isTrue(text("isAnItem"))) {
            // Item rows ahead of the first invoice row have no owner and are dropped before
            // anything is created.
            if (!current)
                continue;
            auto* item = QBDatabaseObject::create<ZVInvoiceItem>(manager);
            item->setTitle(text("item.title"));
            if (const auto amount = number(text("item.amount"), numbers))
                item->setAmount(*amount);
            if (const auto quantity = number(text("item.quantity"), numbers))
                item->setQuantity(*quantity);
            if (const auto rate = number(text("item.taxesRate"), numbers))
                item->setTaxesRate(*rate);
            item->setTaxesName(text("item.taxesName"));
            item->setFree(isTrue(text("item.free")));
            // An empty or unknown category path looks up as null, and that null is passed on.
            item->setCategory(categories.value(text("item.category")));
            current->addItems({item});
            continue;
        }
        current = QBDatabaseObject::create<ZVInvoice>(manager);
        // A name that matches nothing keeps the new invoice's defaults.
        if (ZVCompany* company = companies.value(text("company")))
            current->setCompany(company);
        if (const ZVInvoiceType* type = typeNamed(text("type")))
            current->setType(type);
        current->setNumber(text("number"));
        if (const auto date = dates.dateFromString(text("date")); date && date->isValid())
            current->setDate(*date);
        if (const auto due = dates.dateFromString(text("dueDate")); due && due->isValid())
            current->setDueDate(*due);
        current->setTitle(text("title"));
        current->setComment(text("comment"));
        // The lookup needs the full path in its exact case; without a match the client is set to
        // null, unlike the company, type and currency, whose setters are then not called.
        current->setClient(clients.value(text("client")));
        if (ZVCurrency* currency = currencies.value(text("currency")))
            current->setCurrency(currency);
        invoices << current;
    }
    return invoices;
}
