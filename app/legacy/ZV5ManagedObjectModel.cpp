/*
 * Builds the description of the record store: which entities exist, what they inherit, and which
 * SQLite table and column hold each value. The constructor turns the declaration list into
 * ZV5Entity objects, resolve() links them and hands out names, createStatements() writes the SQL,
 * and layoutOf() runs that SQL in a scratch database to learn the resulting tables. This happens
 * once, in that order, inside shared(); the entities then refer to each other by raw pointer. A
 * separate list of model versions, guarded by a mutex, starts with the current layout and an older
 * one derived from it, and can change at run time.
 */
#include "legacy/ZV5ManagedObjectModel.h"

#include "foundation/QBStringExtensions.h"
#include "legacy/ZV5DerivedValues.h"
#include "legacy/ZV5ManagedObject.h"
#include "legacy/ZV5ValueTransformer.h"

#include <QMutex>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

namespace {

using T = ZV5AttributeType;
using K = ZV5ArchivedKind;
using R = ZV5RelationshipKind;

// An archived attribute declared without a kind becomes K::Values, so K::None stays the mark of a
// value that is not archived. A kind passed explicitly is kept as it is.
ZV5Attribute attr(const char* name, T type, K archived = K::None)
{
    ZV5Attribute a;
    a.name = QString::fromLatin1(name);
    a.type = type;
    a.archived = type == T::Archived && archived == K::None ? K::Values : archived;
    return a;
}

ZV5Attribute archived(const char* name, K kind) { return attr(name, T::Archived, kind); }

// Target and inverse are kept as names at this point, because the target may be declared further
// down the list; resolve() turns both into pointers once all entities exist.
ZV5Relationship rel(const char* name, R kind, const char* target, const char* inverse = "")
{
    ZV5Relationship r;
    r.name = QString::fromLatin1(name);
    r.kind = kind;
    r.targetName = QString::fromLatin1(target);
    r.inverseName = QString::fromLatin1(inverse);
    return r;
}
ZV5Relationship one(const char* name, const char* target, const char* inverse = "") { return rel(name, R::ToOne, target, inverse); }
ZV5Relationship many(const char* name, const char* target, const char* inverse = "") { return rel(name, R::ToMany, target, inverse); }
ZV5Relationship ordered(const char* name, const char* target, const char* inverse = "") { return rel(name, R::OrderedToMany, target, inverse); }

// One row of the declaration table, still in plain names. The constructor copies it into a
// ZV5Entity and the row is then dropped, so nothing may keep a pointer into it.
struct Declaration {
    const char* name;
    // Names the entity to inherit from, which must stand earlier in the list. A row without a
    // parent name becomes a root and gets a table of its own.
    const char* parent;
    bool isAbstract;
    QList<ZV5Attribute> attributes;
    QList<ZV5Relationship> relationships;
};

// The whole model. "ManagedObject" is a class only: its ID and
// lastModificationDate are given to every root entity but "DeletedObject".
QList<Declaration> declarations()
{
    // Order in this list is part of the storage format. The position gives the entity number,
    // which appears in join table names, and it decides which of two equal column names gets a
    // numeric suffix. Inserting or moving a row therefore renames tables and columns, while a
    // parent placed after its child would leave the child without the inherited attributes.
    const auto text = T::Text;
    const auto decimal = T::Decimal;
    const auto date = T::Date;
    const auto number = T::Number;
    const auto boolean = T::Boolean;
    const auto bytes = T::Bytes;
    QList<Declaration> d;
    // Declares its own ID, which is why the constructor leaves it out when it gives the common
    // attributes to the roots.
    d.append({"DeletedObject", "", false, {attr("ID", text), attr("date", date)}, {}});
    // Only scheduledTransactions names an inverse here. The other lists have none, so the listed
    // records carry no reference back to the library and each list needs its own join table.
    d.append({"Library", "", false, {attr("nextInvoiceNumber", text)},
              {ordered("accounts", "AbstractAccount"), ordered("reports", "Report"), ordered("budgets", "AbstractBudget"),
               ordered("currencies", "Currency"), ordered("categories", "Category"), ordered("rules", "AbstractRule"),
               ordered("taxes", "Tax"), ordered("clients", "AbstractClient"), ordered("invoiceTemplates", "InvoiceTemplate"),
               many("scheduledTransactions", "ScheduledTransaction", "library"), many("securities", "Security"),
               many("invoices", "Invoice"), many("importPluginsLists", "ImportPluginsList"),
               many("importDataProviders", "ImportDataProvider"), many("exportPluginsLists", "ExportPluginsList")}});
    // Accounts, budgets and clients all descend from this entity and so share the single table
    // ZLIBRARYOBJECT. An attribute added to any of them widens that table for all of them.
    d.append({"LibraryObject", "", true, {attr("name", text), attr("iconData", bytes), attr("hidden", boolean)}, {}});
    // Accounts.
    d.append({"AbstractAccount", "LibraryObject", true, {attr("comment", text), attr("warningBalance", decimal)},
              {one("currency", "Currency"), ordered("owners", "AccountOwner"), many("transactions", "AbstractTransaction", "account")}});
    d.append({"Account", "AbstractAccount", false,
              {attr("number", text), attr("webSite", text), attr("includedInTotal", boolean)},
              {one("checkingAccountInfo", "CheckingAccountInfo"), one("creditCardAccountInfo", "CreditCardAccountInfo"),
               one("savingsAccountInfo", "SavingsAccountInfo"), one("cashAccountInfo", "CashAccountInfo"),
               one("assetsAccountInfo", "AssetsAccountInfo"), one("loanAccountInfo", "LoanAccountInfo"),
               one("investmentAccountInfo", "InvestmentAccountInfo"), many("statements", "BankStatement")}});
    // A group lists other accounts, which may themselves be groups. The relationship has no
    // inverse, so membership is stored in a join table and not in the row of the member.
    d.append({"AccountsGroup", "AbstractAccount", false, {}, {ordered("accounts", "AbstractAccount")}});
    d.append({"Person", "AbstractAccount", false, {}, {}});
    d.append({"AccountOwner", "", false, {attr("ratio", decimal)}, {one("person", "Person")}});
    d.append({"CheckingAccountInfo", "", false, {}, {many("checkbooks", "Checkbook"), many("cards", "Card")}});
    d.append({"Checkbook", "", false, {attr("name", text), attr("nextCheckNumber", text)}, {}});
    d.append({"Card", "", false, {attr("name", text), attr("number", text)}, {}});
    d.append({"CreditCardAccountInfo", "", false, {attr("number", text)},
              {one("transfer", "ScheduledTransaction"), one("linkedTransaction", "ScheduledTransaction")}});
    d.append({"SavingsAccountInfo", "", false, {},
              {many("interestRates", "InterestRate"), one("interest", "ScheduledTransaction")}});
    d.append({"InterestRate", "", false, {attr("date", date), attr("timeZoneName", text), attr("rate", decimal)}, {}});
    d.append({"CashAccountInfo", "", false, {}, {}});
    d.append({"AssetsAccountInfo", "", false, {}, {}});
    d.append({"InvestmentAccountInfo", "", false, {}, {}});
    d.append({"LoanAccountInfo", "", false, {attr("rate", decimal), attr("linkedTransactionAmount", decimal)},
              {one("transfer", "ScheduledTransaction"), one("linkedTransaction", "ScheduledTransaction")}});
    d.append({"BankStatement", "", false,
              {attr("date", date), attr("name", text), attr("startingBalance", decimal), attr("endingBalance", decimal)}, {}});
    // Transactions.
    d.append({"AbstractTransaction", "", true,
              {attr("date", date), attr("valueDate", date), attr("timeZoneName", text), attr("order", T::Int64),
               attr("name", text), attr("comment", text), attr("amount", decimal), attr("amountWithoutTaxes", decimal),
               attr("taxesRate", decimal), archived("status", K::TransactionStatus), attr("payee", text),
               attr("type", text), attr("number", text), archived("links", K::LinkArchive), attr("highlightColorData", text),
               attr("latitude", number), attr("longitude", number)},
              {one("account", "AbstractAccount", "transactions"), ordered("splits", "AbstractTransactionSplit", "transaction"),
               one("investmentTransactionInfo", "InvestmentTransactionInfo", "transaction")}});
    // budgetItemPeriod has no inverse here, unlike the relationship of the same name on
    // TransactionSplit. A period therefore lists splits through its "splits" relationship but not
    // the transactions that point at it directly.
    d.append({"Transaction", "AbstractTransaction", false, {attr("occurrence", number), attr("externalID", text)},
              {one("scheduledTransaction", "ScheduledTransaction", "transactions"),
               one("budgetItemPeriod", "BudgetItemPeriod"), one("statement", "BankStatement")}});
    d.append({"ScheduledTransaction", "AbstractTransaction", false,
              {archived("frequency", K::Duration), attr("numberOfOccurrences", number), attr("nextOccurrence", T::Int64)},
              {one("library", "Library", "scheduledTransactions"), many("transactions", "Transaction", "scheduledTransaction")}});
    // linkedSplit is its own inverse: when two splits are linked, each row holds the key of the
    // other in the same column, so both rows have to change together.
    d.append({"AbstractTransactionSplit", "", true,
              {attr("amount", decimal), attr("amountWithoutTaxes", decimal), attr("taxesRate", decimal),
               attr("taxesCategory", text), attr("comment", text), attr("project", text), attr("usesAccountOwners", boolean),
               attr("ignoredInBudgets", boolean), attr("ignoredInReports", boolean), attr("ignoredInAverageBalance", boolean),
               attr("refund", boolean)},
              {one("transaction", "AbstractTransaction", "splits"), ordered("owners", "TransactionSplitOwner", "split"),
               one("category", "Category", "splits"), one("linkedSplit", "AbstractTransactionSplit", "linkedSplit"),
               one("invoice", "Invoice", "splits")}});
    d.append({"TransactionSplit", "AbstractTransactionSplit", false, {},
              {one("scheduledSplit", "ScheduledTransactionSplit", "splits"), one("budgetItemPeriod", "BudgetItemPeriod", "splits")}});
    d.append({"ScheduledTransactionSplit", "AbstractTransactionSplit", false, {},
              {many("splits", "TransactionSplit", "scheduledSplit")}});
    d.append({"TransactionSplitOwner", "", false, {attr("ratio", decimal), attr("amount", decimal)},
              {one("split", "AbstractTransactionSplit", "owners"), one("person", "Person")}});
    // The names shares, sharesIn and sharesOut are also spelled out in olderInvestmentMove() and,
    // as column names, in the SQL inside registry(). Renaming one of them here has to be followed
    // in both places. "transaction" and its inverse are both to-one, so each side has a column for
    // the link.
    d.append({"InvestmentTransactionInfo", "", false,
              {archived("type", K::InvestmentTransactionType), attr("shares", decimal), attr("commission", decimal),
               attr("sharesIn", decimal), attr("sharesOut", decimal)},
              {one("transaction", "AbstractTransaction", "investmentTransactionInfo"),
               one("security", "Security", "transactions")}});
    // Securities.
    d.append({"Security", "", false, {attr("name", text), attr("symbol", text), attr("hidden", boolean)},
              {one("currency", "Currency"), many("quotes", "Quote"), many("transactions", "InvestmentTransactionInfo", "security")}});
    d.append({"Quote", "", false, {attr("date", date), attr("timeZoneName", text), attr("value", decimal)}, {}});
    // Budgets.
    d.append({"AbstractBudget", "LibraryObject", true, {attr("comment", text)}, {one("currency", "Currency")}});
    d.append({"Budget", "AbstractBudget", false, {attr("createsRemainingTransactions", boolean)},
              {many("accounts", "AbstractAccount"), ordered("items", "BudgetItem")}});
    d.append({"BudgetsGroup", "AbstractBudget", false, {}, {ordered("budgets", "AbstractBudget")}});
    d.append({"BudgetItem", "", false,
              {attr("amount", decimal), attr("startDate", date), attr("endDate", date), attr("timeZoneName", text),
               archived("duration", K::Duration)},
              {one("category", "Category", "budgetItems"), ordered("periods", "BudgetItemPeriod")}});
    // Both allocation lists target the same entity and differ by inverse alone: an allocation
    // appears in sentAllocations of its sender and in receivedAllocations of its receiver.
    // Swapping the two inverse names would reverse the direction of every allocation.
    d.append({"BudgetItemPeriod", "", false, {attr("startDate", date), attr("endDate", date), attr("timeZoneName", text)},
              {many("sentAllocations", "BudgetItemPeriodAllocation", "sender"),
               many("receivedAllocations", "BudgetItemPeriodAllocation", "receiver"),
               many("splits", "TransactionSplit", "budgetItemPeriod")}});
    d.append({"BudgetItemPeriodAllocation", "", false, {attr("amount", decimal)},
              {one("sender", "BudgetItemPeriod", "sentAllocations"), one("receiver", "BudgetItemPeriod", "receivedAllocations")}});
    // Reports.
    d.append({"Report", "", false,
              {attr("name", text), attr("usesValueDate", boolean), archived("type", K::ReportType),
               archived("groupingKeyPaths", K::Values), attr("startDate", date), attr("timeZoneName", text),
               archived("period", K::Duration), attr("groupsByParent", boolean), attr("comparisonKeyPath", text)},
              {one("currency", "Currency"), one("transactionsCondition", "CompoundCondition"),
               one("splitsCondition", "CompoundCondition")}});
    // Reference data.
    d.append({"Currency", "", false,
              {attr("code", text), attr("symbol", text), attr("fractionDigits", T::Int16), attr("changeRate", decimal)}, {}});
    // "categories" points back at this same entity and has no inverse, so the tree of categories
    // lives in a join table whose two key columns both refer to ZCATEGORY.
    d.append({"Category", "", false,
              {attr("name", text), attr("iconData", bytes), attr("colorData", text), attr("expense", boolean), attr("income", boolean)},
              {ordered("categories", "Category"), many("splits", "AbstractTransactionSplit", "category"),
               many("budgetItems", "BudgetItem", "category")}});
    d.append({"Tax", "", false, {attr("name", text), attr("rate", decimal)}, {}});
    // Invoicing.
    d.append({"AbstractClient", "LibraryObject", true, {}, {one("currency", "Currency"), many("invoices", "Invoice", "client")}});
    d.append({"Client", "AbstractClient", false, {attr("address", text), attr("mail", text)}, {}});
    d.append({"ClientsGroup", "AbstractClient", false, {}, {ordered("clients", "AbstractClient")}});
    // The target of "client" is Client, yet its inverse "invoices" is declared on the parent
    // AbstractClient. This works because the inverse is looked up among inherited relationships
    // too.
    d.append({"Invoice", "", false,
              {attr("number", text), attr("date", date), attr("timeZoneName", text), attr("title", text), attr("comment", text)},
              {one("client", "Client", "invoices"), one("currency", "Currency"), ordered("items", "InvoiceItem"),
               many("splits", "AbstractTransactionSplit", "invoice")}});
    d.append({"InvoiceItem", "", false,
              {attr("title", text), attr("amount", decimal), attr("quantity", decimal), attr("taxesName", text),
               attr("taxesRate", decimal)}, {}});
    d.append({"InvoiceTemplate", "", false, {attr("name", text), attr("content", text)}, {}});
    // Rules, conditions and parameters.
    d.append({"AbstractRule", "", true, {attr("name", text)}, {}});
    d.append({"Rule", "AbstractRule", false, {}, {one("condition", "CompoundCondition"), ordered("actions", "Action")}});
    d.append({"RulesGroup", "AbstractRule", false, {}, {ordered("rules", "AbstractRule")}});
    d.append({"Action", "", false, {attr("name", text)},
              {one("parameter1", "Parameter"), one("parameter2", "Parameter"), one("parameter3", "Parameter"),
               one("parameter4", "Parameter"), one("parameter5", "Parameter")}});
    d.append({"Condition", "", true, {}, {}});
    // Conditions can nest to any depth, since this entity is itself a Condition and lists
    // Conditions in order.
    d.append({"CompoundCondition", "Condition", false, {attr("type", T::Int16)}, {ordered("conditions", "Condition")}});
    d.append({"ComparisonCondition", "Condition", false, {attr("keyPath", text), attr("operator", text)},
              {one("parameter", "Parameter")}});
    d.append({"SavedCondition", "", false, {attr("name", text)}, {one("condition", "CompoundCondition")}});
    d.append({"Parameter", "", true, {}, {}});
    d.append({"StringParameter", "Parameter", false, {attr("string", text)}, {}});
    d.append({"NumberParameter", "Parameter", false, {attr("number", decimal)}, {}});
    d.append({"DateParameter", "Parameter", false,
              {attr("type", text), attr("date", date), attr("timeZoneName", text), attr("operator", text),
               archived("duration", K::Duration)}, {}});
    d.append({"ColorParameter", "Parameter", false, {attr("colorData", text)}, {}});
    d.append({"ObjectParameter", "Parameter", false, {archived("object", K::StatusOrInvestmentType)}, {}});
    d.append({"AccountParameter", "Parameter", false, {}, {one("account", "AbstractAccount")}});
    d.append({"BudgetParameter", "Parameter", false, {}, {one("budget", "AbstractBudget")}});
    d.append({"CategoryParameter", "Parameter", false, {}, {one("category", "Category")}});
    d.append({"SecurityParameter", "Parameter", false, {}, {one("security", "Security")}});
    d.append({"InvoiceParameter", "Parameter", false, {}, {one("invoice", "Invoice")}});
    d.append({"OwnersParameter", "Parameter", false, {}, {ordered("owners", "Owner")}});
    d.append({"Owner", "", false, {attr("ratio", decimal)}, {one("person", "Person")}});
    d.append({"FiltersBarData", "", false, {attr("name", text), archived("values", K::Values)},
              {one("condition", "CompoundCondition"), ordered("savedConditions", "SavedCondition")}});
    // Import and export configuration.
    const QList<ZV5Attribute> pathAttributes = {attr("accountsPath", text), attr("accountNamePath", text),
                                                attr("accountNumberPath", text), attr("transactionsPath", text),
                                                attr("splitsPath", text)};
    d.append({"ImportPlugin", "", true,
              {attr("name", text), archived("encoding", K::StringEncoding), attr("dateFormat", text),
               archived("decimalSeparator", K::CharacterSeparator), archived("groupingSeparator", K::CharacterSeparator),
               archived("accountsMapping", K::Values), archived("transactionsMapping", K::Values),
               archived("splitsMapping", K::Values), archived("mappedValues", K::Values),
               attr("setClearedStatusByDefault", boolean), attr("applyRules", boolean), attr("reconcile", boolean),
               attr("reconcileUsingName", boolean), attr("reconcileUsingDate", boolean), attr("numberOfDays", T::Int16),
               attr("updateDate", boolean), attr("updateValueDate", boolean), attr("updateName", boolean),
               attr("updateComment", boolean), attr("updateStatus", boolean), attr("showSettings", boolean),
               attr("showMapping", boolean)}, {}});
    d.append({"QIFImportPlugin", "ImportPlugin", false, {}, {}});
    d.append({"OFXImportPlugin", "ImportPlugin", false, {}, {}});
    d.append({"CSVImportPlugin", "ImportPlugin", false,
              {archived("separator", K::CharacterSeparator), attr("firstLine", T::Int64), attr("hasHeader", boolean)}, {}});
    // Both the XML and the JSON plugin take this list, and both live in the ImportPlugin table.
    // The columns do not collide because each entity has its own copy of the attributes: XML gets
    // ZACCOUNTSPATH, JSON, declared after it, gets ZACCOUNTSPATH1.
    d.append({"XMLImportPlugin", "ImportPlugin", false, pathAttributes, {}});
    d.append({"JSONImportPlugin", "ImportPlugin", false, pathAttributes, {}});
    d.append({"ImportPluginsList", "", false, {attr("pluginsClassName", text)}, {many("plugins", "ImportPlugin")}});
    d.append({"ImportDataProvider", "", true,
              {attr("name", text), attr("pluginClassName", text), attr("lastImportDate", date)},
              {one("plugin", "ImportPlugin")}});
    d.append({"URLImportDataProvider", "ImportDataProvider", false, {archived("dataURL", K::Values)}, {}});
    d.append({"OFXDirectConnectImportDataProvider", "ImportDataProvider", false,
              {attr("serverURL", text), attr("appID", text), attr("appVersion", text), attr("login", text),
               attr("organization", text), attr("institutionID", text), attr("bankID", text), attr("brokerID", text),
               attr("accountID", text), archived("accountType", K::AccountType)}, {}});
    d.append({"LinxoImportDataProvider", "ImportDataProvider", false,
              {attr("mail", text), archived("accountInfos", K::LinkArchive)}, {}});
    d.append({"ExportPlugin", "", true,
              {attr("name", text), archived("encoding", K::StringEncoding), attr("dateFormat", text),
               archived("decimalSeparator", K::CharacterSeparator), archived("groupingSeparator", K::CharacterSeparator),
               archived("transactionsFields", K::Values), archived("splitsFields", K::Values),
               archived("transactionsMapping", K::Values), archived("splitsMapping", K::Values),
               archived("mappedValues", K::Values), attr("showSettings", boolean), attr("showMapping", boolean)}, {}});
    d.append({"QIFExportPlugin", "ExportPlugin", false, {}, {}});
    d.append({"OFXExportPlugin", "ExportPlugin", false, {}, {}});
    d.append({"CSVExportPlugin", "ExportPlugin", false, {archived("separator", K::CharacterSeparator)}, {}});
    d.append({"XMLExportPlugin", "ExportPlugin", false, pathAttributes, {}});
    d.append({"JSONExportPlugin", "ExportPlugin", false, pathAttributes, {}});
    d.append({"ExportPluginsList", "", false, {attr("pluginsClassName", text)}, {many("plugins", "ExportPlugin")}});
    d.append({"ExportDataHandler", "", true, {attr("name", text), attr("pluginClassName", text)},
              {one("plugin", "ExportPlugin")}});
    d.append({"URLExportDataHandler", "ExportDataHandler", false, {archived("dataURL", K::Values)}, {}});
    return d;
}

// Serves for table names as well as columns: "LibraryObject" becomes ZLIBRARYOBJECT. The prefix
// also keeps names out of the way of SQL keywords, as with the attribute "order", which becomes
// ZORDER and needs no quoting in the statements.
QString columnName(const QString& name) { return QStringLiteral("Z") + name.toUpper(); }

// A name not yet used in the table: Core Data's numbering of repeated names.
QString uniqueColumn(QSet<QString>& used, const QString& base)
{
    // The first user of a name gets it plain and later ones count up from 1. In the LibraryObject
    // table "currency" is declared for accounts, then budgets, then clients, giving ZCURRENCY,
    // ZCURRENCY1 and ZCURRENCY2. The result goes into the set at once, so the next call sees it as
    // taken.
    QString candidate = base;
    for (int n = 1; used.contains(candidate); ++n)
        candidate = base + QString::number(n);
    used.insert(candidate);
    return candidate;
}

} // namespace

// Finds inherited attributes as well, since resolve() fills the lookup from the full list. An
// unknown name gives a null pointer, which the caller has to check.
const ZV5Attribute* ZV5Entity::attribute(const QString& name) const
{
    return attributesByName.value(name);
}

const ZV5Relationship* ZV5Entity::relationship(const QString& name) const
{
    return relationshipsByName.value(name);
}

// Walks up the parent chain starting with the entity itself, so an entity counts as a kind of
// itself. Comparing addresses is enough because the model holds one object per entity. A null
// argument gives false.
bool ZV5Entity::isKindOf(const ZV5Entity* other) const
{
    for (const ZV5Entity* e = this; e; e = e->parent)
        if (e == other)
            return true;
    return false;
}

bool ZV5Entity::isKindOf(const QString& entityName) const
{
    for (const ZV5Entity* e = this; e; e = e->parent)
        if (e->name == entityName)
            return true;
    return false;
}

// Depth first, each parent ahead of its children and siblings in declaration order.
// createStatements() relies on this for the column order: the attributes of a root come first,
// then those of each branch.
QList<const ZV5Entity*> ZV5Entity::selfAndSubentities() const
{
    QList<const ZV5Entity*> result{this};
    for (const ZV5Entity* sub : subentities)
        result.append(sub->selfAndSubentities());
    return result;
}

namespace {

// These two tables are made by createStatements() next to the entity tables but hold no entity
// records, so layoutOf() leaves them out of a layout.
bool isBookkeepingTable(const QString& table)
{
    return table == QLatin1String("Z_PRIMARYKEY") || table == QLatin1String("Z_METADATA");
}

// The tables and columns the statements make, read back from SQLite itself.
ZV5ModelVersion layoutOf(const QString& version, const QString& statements)
{
    ZV5ModelVersion layout;
    layout.version = version;
    sqlite3* db = nullptr;
    // If the database cannot be opened or a statement fails, the caller gets a layout with a
    // version name and no tables. Closing is needed on this path too, since SQLite can hand back a
    // handle even when opening fails; a null handle is ignored.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return layout;
    }
    sqlite3_stmt* tables = nullptr;
    // Row order in the schema table follows creation, so the layout lists tables in the order in
    // which the statements made them.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid", -1, &tables, nullptr);
    while (tables && sqlite3_step(tables) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0)));
        if (isBookkeepingTable(name))
            continue;
        ZV5ModelVersion::Table table{name, {}};
        sqlite3_stmt* columns = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?)", -1, &columns, nullptr);
        const QByteArray tableName = name.toUtf8();
        sqlite3_bind_text(columns, 1, tableName.constData(), int(tableName.size()), SQLITE_TRANSIENT);
        while (columns && sqlite3_step(columns) == SQLITE_ROW)
            table.columns.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(columns, 0))),
                                  QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(columns, 1)))});
        sqlite3_finalize(columns);
        layout.tables << table;
    }
    // Statements are finalized before closing; sqlite3_close_v2 would otherwise keep the
    // connection alive until the last of them is gone.
    sqlite3_finalize(tables);
    sqlite3_close_v2(db);
    return layout;
}

// Before 2.0 a record that only moved shares in or out, without money, was one
// "MoveTransaction" whose shares stood in sharesIn or sharesOut as they went.
QVariant olderInvestmentMove(const ZV5ManagedObject& object, const QString& attribute, const QVariant& value)
{
    // Each early return hands back the value untouched, so this function can be asked about any
    // attribute of any record and changes something only for an add or remove without money.
    if (!object.isKindOf(QStringLiteral("InvestmentTransactionInfo")))
        return value;
    // The type must really hold a ZV5Constant. QVariant::value would otherwise yield a
    // default-made constant, so the check comes before the name is read.
    const QVariant type = object.value(QStringLiteral("type"));
    if (type.metaType() != QMetaType::fromType<ZV5Constant>())
        return value;
    const QString name = type.value<ZV5Constant>().name;
    const bool add = name == QLatin1String("AddTransaction");
    if (!add && name != QLatin1String("RemoveTransaction"))
        return value;
    // A transaction whose amount is not zero involves money and keeps its present form. A record
    // with no transaction at all passes this test and is treated as a move.
    if (const ZV5ManagedObject* transaction = object.object(QStringLiteral("transaction"));
        transaction && !ZV5DerivedValues::amount(*transaction).isZero())
        return value;
    if (attribute == QLatin1String("type"))
        return QVariant::fromValue(ZV5Constant{QStringLiteral("ZVInvestmentTransactionType"), QStringLiteral("MoveTransaction"), 7});
    const QString sharesIn = QStringLiteral("sharesIn");
    const QString sharesOut = QStringLiteral("sharesOut");
    // An add of 5 shares answers 5 for sharesIn, and a removal of 5 answers 5 for sharesOut. When
    // "shares" holds nothing, the value already stored in that attribute stands.
    if (attribute == (add ? sharesIn : sharesOut)) {
        const QVariant shares = object.value(QStringLiteral("shares"));
        return shares.isValid() ? shares : value;
    }
    // The opposite side is emptied, so that an older record never shows shares going both ways:
    // for an add, sharesOut comes back invalid whatever was stored there.
    if (attribute == (add ? sharesOut : sharesIn))
        return QVariant();
    return value;
}

// The mutex covers the list and nothing else. The four static methods that use the registry take
// it before reading or changing versions.
struct VersionRegistry {
    QMutex mutex;
    QList<ZV5ModelVersion> versions;
};

VersionRegistry& registry()
{
    // Made on first use, which C++ guarantees to happen once even when several threads arrive
    // together. It is never deleted, so it stays usable while other static objects are being
    // destroyed at exit.
    static VersionRegistry* shared = [] {
        auto* made = new VersionRegistry;
        // Asking for the shared model here may build it. The constructor of the model must
        // therefore not reach registry() in turn, or this initialization would re-enter itself.
        const ZV5ModelVersion& current = ZV5ManagedObjectModel::shared().currentVersion();
        // Before 2.0 an investment record kept the shares it added and removed apart,
        // and a planned transaction's status was named "ComputedStatus", a created one's
        // "ImportedStatus".
        ZV5ModelVersion older = current.derived(
            QStringLiteral("1.3.4"), {QStringLiteral("ZINVESTMENTTRANSACTIONINFO.ZSHARES")}, {},
            {QStringLiteral("UPDATE ZINVESTMENTTRANSACTIONINFO SET ZSHARESIN = ZSHARES WHERE ZSHARES IS NOT NULL "
                            "AND ZSHARESIN IS NULL AND ZSHARESOUT IS NULL")});
        older.olderConstantNames.insert(QStringLiteral("ZVTransactionStatus.PlannedStatus"), QStringLiteral("ComputedStatus"));
        older.olderConstantNames.insert(QStringLiteral("ZVTransactionStatus.CreatedStatus"), QStringLiteral("ImportedStatus"));
        older.olderValue = olderInvestmentMove;
        // Oldest first, the same ascending order that registerVersion() restores after each
        // change.
        made->versions << older;
        made->versions << current;
        return made;
    }();
    return *shared;
}

} // namespace

// Returns a copy taken under the lock, so a caller can go through it at leisure while another
// thread registers or removes a version.
QList<ZV5ModelVersion> ZV5ManagedObjectModel::versions()
{
    VersionRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.versions;
}

// Matches the name exactly, without comparing version numbers. An unknown name gives an empty
// optional, and a match is returned as a copy that does not depend on the lock.
std::optional<ZV5ModelVersion> ZV5ManagedObjectModel::version(const QString& name)
{
    VersionRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    for (const ZV5ModelVersion& v : std::as_const(r.versions))
        if (v.version == name)
            return v;
    return std::nullopt;
}

void ZV5ManagedObjectModel::registerVersion(const ZV5ModelVersion& version)
{
    VersionRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    // Dropping an entry of the same name first makes a second registration a replacement, so a
    // name occurs at most once in the list.
    r.versions.removeIf([&](const ZV5ModelVersion& v) { return v.version == version.version; });
    r.versions << version;
    // Sorted by version comparison, not as text, where "1.10" would come before "1.9". The sort is
    // stable, so versions that compare equal stay in the order in which they were registered.
    std::stable_sort(r.versions.begin(), r.versions.end(), [](const ZV5ModelVersion& a, const ZV5ModelVersion& b) {
        return QB::compareToVersion(a.version, b.version) < 0;
    });
}

void ZV5ManagedObjectModel::unregisterVersion(const QString& name)
{
    // The entry for the current version always stays, so version(CurrentVersion) keeps finding
    // one. For an unknown name nothing happens.
    if (name == CurrentVersion)
        return;
    VersionRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.versions.removeIf([&](const ZV5ModelVersion& v) { return v.version == name; });
}

// The one model of the process, built on the first call. Entity, attribute and relationship
// pointers obtained from it stay valid as long as it exists, so callers may keep them.
const ZV5ManagedObjectModel& ZV5ManagedObjectModel::shared()
{
    static const ZV5ManagedObjectModel model;
    return model;
}

ZV5ManagedObjectModel::ZV5ManagedObjectModel()
{
    for (Declaration& declaration : declarations()) {
        // Held by unique_ptr so the address of an entity does not change when storage_ grows;
        // entities_, entityList_ and later all the links between entities keep that raw address.
        auto entity = std::make_unique<ZV5Entity>();
        entity->name = QString::fromLatin1(declaration.name);
        entity->parentName = QString::fromLatin1(declaration.parent);
        entity->isAbstract = declaration.isAbstract;
        // Children get the two common attributes through their root, so they are added to roots
        // alone. DeletedObject is left out because a second ID would land in a column ZID1.
        if (entity->parentName.isEmpty() && entity->name != QLatin1String("DeletedObject"))
            entity->ownAttributes = {attr("ID", T::Text), attr("lastModificationDate", T::Date)};
        entity->ownAttributes.append(declaration.attributes);
        entity->ownRelationships = declaration.relationships;
        // Counted from 1 in declaration order, before the entity joins storage_: DeletedObject is
        // 1, Library 2, LibraryObject 3, AbstractAccount 4.
        entity->number = int(storage_.size()) + 1;
        entities_.insert(entity->name, entity.get());
        entityList_.append(entity.get());
        storage_.push_back(std::move(entity));
    }
    // Has to precede createStatements(), which reads the column names, the list of roots and the
    // list of joins that resolve() fills in.
    resolve();
    currentVersion_ = layoutOf(CurrentVersion, createStatements());
}

// Works in four passes, each relying on the one before: parent links, then inherited lists and
// column names, then targets and inverses, then the storage of to-many relationships. Merging two
// passes would make an entity read data of another that is not there yet.
void ZV5ManagedObjectModel::resolve()
{
    for (auto& entity : storage_) {
        // A root has no parent name, finds nothing here and keeps a null parent. For any other
        // entity a failed lookup means a misspelled parent, which the assertion catches in debug
        // builds.
        entity->parent = entities_.value(entity->parentName);
        Q_ASSERT(entity->parentName.isEmpty() || entity->parent);
        if (entity->parent)
            const_cast<ZV5Entity*>(entity->parent)->subentities.append(entity.get());
    }
    // Keyed by root and not by entity, since a whole inheritance tree shares one table and its
    // column names must differ across all branches.
    QHash<const ZV5Entity*, QSet<QString>> usedColumns;
    QHash<const ZV5Entity*, int> attributeSlots;
    QHash<const ZV5Entity*, int> relationshipSlots;
    // Parents come before their children in the declaration.
    for (auto& entity : storage_) {
        const ZV5Entity* root = entity.get();
        while (root->parent)
            root = root->parent;
        entity->root = root;
        entity->table = columnName(root->name);
        if (root == entity.get())
            roots_.append(entity.get());
        if (entity->parent) {
            // Copies pointers, not attributes: parent and child refer to the same ZV5Attribute, so
            // the column chosen for the parent holds for the child as well.
            entity->attributes = entity->parent->attributes;
            entity->relationships = entity->parent->relationships;
        }
        QSet<QString>& used = usedColumns[root];
        // Reserves the three bookkeeping columns that createStatements() puts at the front of each
        // entity table, before any attribute can claim their names.
        if (used.isEmpty())
            used = {QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        for (ZV5Attribute& a : entity->ownAttributes) {
            a.column = uniqueColumn(used, columnName(a.name));
            // The index is the position in the full list, inherited entries first, and is
            // therefore the same in all subentities. For Account, ID is 0 and lastModificationDate
            // 1, the three of LibraryObject are 2 to 4, comment and warningBalance 5 and 6, and
            // its own "number" is 7.
            a.index = int(entity->attributes.size());
            // Points into ownAttributes, so that list must not grow or be replaced after this
            // pass, or these pointers would dangle. The same holds for ownRelationships below.
            entity->attributes.append(&a);
        }
        for (ZV5Relationship& r : entity->ownRelationships) {
            r.index = int(entity->relationships.size());
            // A to-one relationship is a key in the row itself. To-many ones get no column here;
            // the last pass decides where they are kept. Relationship indexes count from 0, apart
            // from those of the attributes.
            if (!r.isToMany())
                r.column = uniqueColumn(used, columnName(r.name));
            entity->relationships.append(&r);
        }
        for (const ZV5Attribute* a : entity->attributes)
            entity->attributesByName.insert(a->name, a);
        for (const ZV5Relationship* r : entity->relationships)
            entity->relationshipsByName.insert(r->name, r);
    }
    for (auto& entity : storage_) {
        for (ZV5Relationship& r : entity->ownRelationships) {
            r.owner = entity.get();
            // Needs the lookups of all entities to be complete, because a target may be declared
            // after its owner and an inverse may be inherited. A misspelled target or inverse
            // trips an assertion in debug builds.
            r.target = entities_.value(r.targetName);
            Q_ASSERT(r.target);
            if (!r.inverseName.isEmpty())
                r.inverse = r.target->relationship(r.inverseName);
            Q_ASSERT(r.inverseName.isEmpty() || r.inverse);
        }
    }
    for (auto& entity : storage_) {
        for (ZV5Relationship& r : entity->ownRelationships) {
            if (!r.isToMany())
                continue;
            // The key in the target row already tells its owner, so no join table is needed, and
            // only an ordered list adds a position column there. For the splits of
            // AbstractTransaction the inverse column is ZTRANSACTION; mid(1) drops the Z, which
            // gives Z_FOK_TRANSACTION in the split table.
            if (r.storedByInverse()) {
                if (r.isOrdered())
                    r.orderColumn = uniqueColumn(usedColumns[r.target->root], QStringLiteral("Z_FOK_") + r.inverse->column.mid(1));
                continue;
            }
            // Traced for the accounts of Library, with owner number 2 and target number 4: the
            // table is Z_2ACCOUNTS, with the columns Z_2LIBRARY and Z_4ACCOUNTS. The target column
            // takes the relationship's name, so a relationship from an entity to itself still gets
            // two different columns.
            const QString n = QString::number(entity->number);
            r.joinTable = QStringLiteral("Z_") + n + r.name.toUpper();
            r.joinOwnerColumn = QStringLiteral("Z_") + n + entity->name.toUpper();
            r.joinTargetColumn = QStringLiteral("Z_") + QString::number(r.target->number) + r.name.toUpper();
            // mid(2) removes the leading "Z_", so Z_4ACCOUNTS yields the position column
            // Z_FOK_4ACCOUNTS.
            if (r.isOrdered())
                r.orderColumn = QStringLiteral("Z_FOK_") + r.joinTargetColumn.mid(2);
            joins_.append(&r);
        }
    }
}

namespace {

// These names reach further than the SQL: layoutOf() reads them back as the column types of the
// current version, so changing one changes that layout. A new attribute type needs a case here,
// otherwise its column is declared without a type.
QString sqlType(const ZV5Attribute& a)
{
    switch (a.type) {
    case T::Text: return QStringLiteral("VARCHAR");
    case T::Decimal: return QStringLiteral("DECIMAL");
    case T::Date: return QStringLiteral("TIMESTAMP");
    case T::Number: return QStringLiteral("FLOAT");
    case T::Boolean:
    case T::Int16:
    case T::Int64: return QStringLiteral("INTEGER");
    case T::Bytes:
    case T::Archived: return QStringLiteral("BLOB");
    }
    return QString();
}

} // namespace

QString ZV5ManagedObjectModel::createStatements() const
{
    QStringList statements;
    // Both bookkeeping tables are spelled out here because no entity stands for them. Their names
    // must agree with isBookkeepingTable(), or they would show up in the layout as entity tables.
    statements << QStringLiteral("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);");
    statements << QStringLiteral("CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);");
    for (const ZV5Entity* root : roots_) {
        // A table holds the columns of its whole tree, so a row leaves those of other branches
        // empty. TransactionSplitOwner, a tree of one, gets Z_PK, Z_ENT, Z_OPT, ZID,
        // ZLASTMODIFICATIONDATE, ZRATIO, ZAMOUNT, ZSPLIT, ZPERSON and finally Z_FOK_SPLIT.
        QStringList columns{QStringLiteral("Z_PK INTEGER PRIMARY KEY"), QStringLiteral("Z_ENT INTEGER"), QStringLiteral("Z_OPT INTEGER")};
        QStringList orderColumns;
        for (const ZV5Entity* entity : root->selfAndSubentities()) {
            for (const ZV5Attribute& a : entity->ownAttributes)
                columns << a.column + QLatin1Char(' ') + sqlType(a);
            for (const ZV5Relationship& r : entity->ownRelationships)
                if (!r.isToMany())
                    columns << r.column + QStringLiteral(" INTEGER");
        }
        // A position column belongs to the table of the target but is declared by the owner, which
        // is often in another tree. All entities are searched for that reason, not just those
        // under this root.
        for (const ZV5Entity* entity : entityList_)
            for (const ZV5Relationship& r : entity->ownRelationships)
                if (r.storedByInverse() && r.isOrdered() && r.target->root == root)
                    orderColumns << r.orderColumn + QStringLiteral(" INTEGER");
        statements << QStringLiteral("CREATE TABLE %1 (%2);").arg(root->table, (columns + orderColumns).join(QStringLiteral(", ")));
    }
    // Join tables come after all entity tables, in the order in which resolve() collected them. A
    // position column is present only where the relationship is ordered.
    for (const ZV5Relationship* r : joins_) {
        QStringList columns{r->joinOwnerColumn + QStringLiteral(" INTEGER"), r->joinTargetColumn + QStringLiteral(" INTEGER")};
        if (r->isOrdered())
            columns << r->orderColumn + QStringLiteral(" INTEGER");
        statements << QStringLiteral("CREATE TABLE %1 (%2);").arg(r->joinTable, columns.join(QStringLiteral(", ")));
    }
    // One statement per line, each already ending in a semicolon, so the whole text can go to
    // sqlite3_exec in a single call, as layoutOf() does.
    return statements.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
