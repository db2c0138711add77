/*
 * Writes the current document as a v5 package in two stages. buildManagedObjectContext() checks
 * the password, creates a fresh context and one writer per area, and walks the library;
 * saveAtURL() then stores that context in a temporary package and swaps it into place. The writers
 * call back into this class to insert objects, convert values and reach each other, and they share
 * one map of written objects by ID, through which links are looked up or requested for later. The
 * context, map and writers exist for one build and are replaced by the next.
 */
#include "legacy/ZV5DocumentExporter.h"

#include "budgets/ZVLibraryBudgets.h"
#include "export/ZVLibraryExport.h"
#include "import/ZVLibraryImport.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "legacy/ZV5AccountExporter.h"
#include "legacy/ZV5BudgetExporter.h"
#include "legacy/ZV5ConfigurationExporter.h"
#include "legacy/ZV5DerivedValues.h"
#include "legacy/ZV5DocumentImporter.h"
#include "legacy/ZV5ReferenceDataExporter.h"
#include "legacy/ZV5RuleExporter.h"
#include "legacy/ZV5TransactionExporter.h"
#include "legacy/ZV5ValueTransformer.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTax.h"
#include "budgets/ZVAbstractBudget.h"
#include "invoicing/ZVAbstractClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "rules/QBAbstractRule.h"
#include "rules/QBCondition.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include "foundation/QBCalendar.h"
#include "foundation/QBColorExtensions.h"
#include "foundation/QBConstant.h"
#include "foundation/QBImageExtensions.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "store/QBDocumentSynchronizationHandler.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

ZV5DocumentExporter::ZV5DocumentExporter(ZVDatabaseManager* manager) : databaseManager_(manager) {}

// Defined here, where the area writers' headers are included, because destroying the owned writers
// needs their complete types.
ZV5DocumentExporter::~ZV5DocumentExporter() = default;

QString ZV5DocumentExporter::passwordWarning()
{
    return QBLocalizedString(QStringLiteral("V5ExportPasswordWarning"));
}

// Shared conventions ----------------------------------------------------------------

ZV5ManagedObject* ZV5DocumentExporter::insert(const QString& entityName)
{
    // The context is created by buildManagedObjectContext(), so nothing can be inserted before a
    // build has started.
    return context_->insert(entityName);
}

// The v5 object takes over the current ID unchanged, which keeps the two documents' objects
// comparable.
void ZV5DocumentExporter::setIdentity(ZV5ManagedObject* v5, const QBDatabaseObject* current, bool withDate)
{
    v5->setID(current->ID());
    if (withDate)
        v5->setValue(QStringLiteral("lastModificationDate"), date(current->lastModificationDate()));
}

// Answers at once, with nullptr for a null object, an empty ID or an object not registered so far.
// Where the target may be written later, request() is the one to use.
ZV5ManagedObject* ZV5DocumentExporter::lookup(const QBDatabaseObject* current) const
{
    return current && !current->ID().isEmpty() ? oldObjects_.objectForKey(current->ID()) : nullptr;
}

// A null object is turned into an empty ID and passed on, so callers need not test for it.
void ZV5DocumentExporter::request(const QBDatabaseObject* current, std::function<void(ZV5ManagedObject*)> action)
{
    request(current ? current->ID() : QString(), std::move(action));
}

// Lets a writer link to an object that may not have been written yet: the action receives it once
// it is registered under the ID. Requests still open at the end of the build are dropped, so an
// action must not be counted on to run.
void ZV5DocumentExporter::request(const QString& ID, std::function<void(ZV5ManagedObject*)> action)
{
    oldObjects_.requestObjectForKey(ID, std::move(action));
}

QVariant ZV5DocumentExporter::iconData(const QImage& rawIcon)
{
    if (rawIcon.isNull())
        return {};
    // An image that cannot be encoded is treated like a missing one: the attribute stays empty.
    const QByteArray png = QBImagePNGRepresentation(rawIcon);
    return png.isEmpty() ? QVariant() : QVariant(png);
}

QVariant ZV5DocumentExporter::colorText(const QColor& color)
{
    return color.isValid() ? QVariant(QB::components(color)) : QVariant();
}

QVariant ZV5DocumentExporter::decimal(const QBDecimal& value)
{
    // NaN stands for "no value" and becomes an empty attribute rather than a number.
    return value.isNaN() ? QVariant() : QVariant::fromValue(value);
}

QVariant ZV5DocumentExporter::decimal(const std::optional<QBDecimal>& value)
{
    // An absent value and a present NaN end up the same, both empty.
    return value ? decimal(*value) : QVariant();
}

QVariant ZV5DocumentExporter::date(const QDateTime& value)
{
    return value.isValid() ? QVariant(value) : QVariant();
}

// Links a newly written member to its owner by writing both ends directly through the relationship
// indexes. A null member is ignored, so the result of an exporter that skipped its object can be
// passed straight in.
void ZV5DocumentExporter::addNew(ZV5ManagedObject* owner, const QString& key, ZV5ManagedObject* member)
{
    const ZV5Relationship* r = owner->entity()->relationship(key);
    // The key must name a to-many relationship of the owner's entity; the assertion checks this in
    // debug builds only.
    Q_ASSERT(r && r->isToMany());
    if (!member)
        return;
    owner->appendObjectAt(r->index, member);
    if (!r->inverse)
        return;
    // Appending to a to-many inverse keeps the member's other owners, while a to-one inverse holds
    // just this owner.
    if (r->inverse->isToMany())
        member->appendObjectAt(r->inverse->index, owner);
    else
        member->setObjectAt(r->inverse->index, owner);
}

// The to-one counterpart of addNew(). The relationship must still be empty, since an earlier
// target would not be released from its own end.
void ZV5DocumentExporter::setNew(ZV5ManagedObject* object, const QString& key, ZV5ManagedObject* target)
{
    const ZV5Relationship* r = object->entity()->relationship(key);
    Q_ASSERT(r && !r->isToMany() && !object->objectAt(r->index));
    if (!target)
        return;
    object->setObjectAt(r->index, target);
    if (!r->inverse)
        return;
    // Many objects may point to the same target, so a to-many inverse is appended to and not
    // overwritten.
    if (r->inverse->isToMany())
        target->appendObjectAt(r->inverse->index, object);
    else
        target->setObjectAt(r->inverse->index, object);
}

// Gives an ID to an object that has none in the current model. A version 5 UUID is a hash of the
// namespace and the name, here owner "A" and role "x" joined as "A/x", so repeated exports yield
// the same ID. Changing the namespace, the slash or a role's text would change the IDs of later
// exports.
QString ZV5DocumentExporter::madeUpID(const QString& ownerID, const QString& role)
{
    static const QUuid space(QStringLiteral("6f1c2e0a-5b7d-4c1e-9a3f-2d8b7e4c9a10"));
    return QUuid::createUuidV5(space, ownerID + QLatin1Char('/') + role).toString(QUuid::WithoutBraces).toUpper();
}

// Copies a constant by class name, name and value, so the v5 object does not depend on the current
// constant object. Null becomes an empty attribute.
QVariant ZV5DocumentExporter::constant(const QBConstant* constant)
{
    if (!constant)
        return {};
    ZV5Constant v5{constant->className(), constant->name(), constant->value()};
    if (v5.className == QLatin1String("ZVTransactionStatus")) {
        // The statuses v5 lacks take the one it has under the mapped name (imported: created).
        v5.name = ZV5ValueTransformer::transactionStatusName(v5.name);
        // The value has to follow the mapped name, or the two would describe different statuses.
        // If no constant has that name, the original value stays.
        if (const ZVTransactionStatus* mapped = ZVTransactionStatus::constantWithName(v5.name))
            v5.value = mapped->value();
    }
    return QVariant::fromValue(v5);
}

// The writers, by area ----------------------------------------------------------------

ZV5ManagedObject* ZV5DocumentExporter::exportCurrency(ZVCurrency* o) { return referenceData_->exportCurrency(o); }
// These forwarders let one area's writer reach another's through the exporter both hold. They go
// through writers created in buildManagedObjectContext(), so they can be called only once that has
// made them.
ZV5ManagedObject* ZV5DocumentExporter::exportCategory(ZVCategory* o) { return referenceData_->exportCategory(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportSecurity(ZVSecurity* o) { return referenceData_->exportSecurity(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportQuote(ZVQuote* o) { return referenceData_->exportQuote(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportTax(ZVTax* o) { return referenceData_->exportTax(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportClient(ZVAbstractClient* o) { return referenceData_->exportClient(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportInvoice(ZVInvoice* o) { return referenceData_->exportInvoice(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportInvoiceItem(ZVInvoiceItem* o) { return referenceData_->exportInvoiceItem(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportInvoiceTemplate(QBDatabaseObject* o) { return referenceData_->exportInvoiceTemplate(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportAccount(ZVAbstractAccount* o) { return accounts_->exportAccount(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportCheckbook(ZVCheckbook* o) { return accounts_->exportCheckbook(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportCard(ZVCard* o) { return accounts_->exportCard(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportInterestRate(ZVInterestRate* o) { return accounts_->exportInterestRate(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportBankStatement(ZVBankStatement* o) { return accounts_->exportBankStatement(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportTransaction(ZVAbstractTransaction* o) { return transactions_->exportTransaction(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportTransactionSplit(ZVAbstractTransactionSplit* o) { return transactions_->exportTransactionSplit(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportInvestmentTransactionInfo(ZVInvestmentTransactionInfo* o) { return transactions_->exportInvestmentTransactionInfo(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportBudget(ZVAbstractBudget* o) { return budgets_->exportBudget(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportBudgetItem(ZVBudgetItem* o) { return budgets_->exportBudgetItem(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportReport(ZVReport* o) { return rules_->exportReport(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportRule(QBAbstractRule* o) { return rules_->exportRule(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportCondition(QBCondition* o) { return rules_->exportCondition(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportParameter(QBParameter* o) { return rules_->exportParameter(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportAction(QBAction* o) { return rules_->exportAction(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportSavedCondition(QBDatabaseObject* o) { return rules_->exportSavedCondition(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportImportPlugin(QBDatabaseObject* o) { return configurations_->exportImportPlugin(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportImportDataProvider(QBDatabaseObject* o) { return configurations_->exportImportDataProvider(o); }
ZV5ManagedObject* ZV5DocumentExporter::exportExportPlugin(QBDatabaseObject* o) { return configurations_->exportExportPlugin(o); }

// The export ------------------------------------------------------------------------

bool ZV5DocumentExporter::fail(QBError* error, int code, const QString& path, const QString& step, const QString& reason) const
{
    // Returns false in every case, so that a caller can report and leave with a single return. A
    // null error pointer is accepted, and the message is then dropped.
    QString message = QStringLiteral("The document cannot be exported to \"%1\" while %2.").arg(QDir::toNativeSeparators(path), step);
    if (!reason.isEmpty())
        message += QLatin1Char(' ') + reason;
    if (error)
        *error = QBError(ZV5ExportErrorDomain, code, message);
    return false;
}

// Has three outcomes the caller must tell apart: empty text for a document without a password, a
// digest for one with a password, and nullopt, with the error filled in, when the password given
// is missing or wrong.
std::optional<QString> ZV5DocumentExporter::passwordDigest(QBError* error) const
{
    const QString& stored = databaseManager_->password();
    if (stored.isEmpty())
        return QString();
    // A document still holding the older unsalted digest passes it on as it is.
    static const QRegularExpression oldDigest(QStringLiteral("^[0-9a-fA-F]{40}$"));
    // Forty hexadecimal digits are taken as that digest, and no password needs to be given in this
    // case.
    if (oldDigest.match(stored).hasMatch())
        return stored.toLower();
    // Any other stored form is not passed on, so the digest is computed from the given password
    // once it has been checked against the document.
    if (password_.isNull() || !databaseManager_->checkPassword(password_)) {
        fail(error, ZV5ExportErrorPassword, databaseManager_->URL().toLocalFile(), QStringLiteral("checking its password"),
             QStringLiteral("The password is missing or wrong."));
        return std::nullopt;
    }
    return QB::SHA1(password_);
}

bool ZV5DocumentExporter::exportManagedObjectContextAtURL(const QUrl& url, QBError* error)
{
    // A failed build stops here, before anything at the target is touched.
    return buildManagedObjectContext(error) && saveAtURL(url, error);
}

bool ZV5DocumentExporter::buildManagedObjectContext(QBError* error)
{
    ZVLibrary* library = databaseManager_ ? databaseManager_->library() : nullptr;
    // This also covers a null manager, which passwordDigest() below would dereference.
    if (!library)
        return fail(error, ZV5ExportErrorWrite, QString(), QStringLiteral("reading the document"), QStringLiteral("It has no library."));
    const std::optional<QString> digest = passwordDigest(error);
    // Cleared before the result is tested, so a refused password is dropped too. Another build
    // that needs the password must be given it again.
    password_.clear(); // never kept past the check
    if (!digest)
        return false;

    // Everything a former build left behind is replaced, so its objects, open requests and skip
    // counts cannot leak into this one.
    context_ = std::make_unique<ZV5ManagedObjectContext>();
    oldObjects_ = QBRequestsMap<ZV5ManagedObject>();
    skipped_.clear();
    const QBCalendar& calendar = QBCalendar::threadSafeCalendar();
    // The calendar's own time zone is preferred; the system's is used when it has none.
    timeZoneName_ = QString::fromUtf8(calendar.timeZone().value_or(QTimeZone::systemTimeZone()).id());
    // The writers hold a reference to this exporter and are made before the first object is
    // exported, since any of them may call another through it.
    referenceData_ = std::make_unique<ZV5ReferenceDataExporter>(*this);
    transactions_ = std::make_unique<ZV5TransactionExporter>(*this);
    accounts_ = std::make_unique<ZV5AccountExporter>(*this);
    budgets_ = std::make_unique<ZV5BudgetExporter>(*this);
    rules_ = std::make_unique<ZV5RuleExporter>(*this);
    configurations_ = std::make_unique<ZV5ConfigurationExporter>(*this);

    QVariantMap metadata;
    // A document without a password gets no entry at all, not an empty one.
    if (!digest->isEmpty())
        metadata.insert(QStringLiteral("password"), *digest);
    // Each handler's state goes under a key made from its class name by the importer's own
    // function, so that both directions agree on it. A handler that has never synchronized has no
    // date in its state.
    for (QBDocumentSynchronizationHandler* handler : databaseManager_->synchronizationHandlers()) {
        QVariantMap state{{QStringLiteral("active"), handler->isActive()}};
        if (handler->lastSynchronizationDate().isValid())
            state.insert(QStringLiteral("lastSynchronizationDate"), handler->lastSynchronizationDate());
        metadata.insert(ZV5DocumentImporter::metadataKeyForHandlerClass(handler->objectClass().name()),
                        ZV5ValueTransformer::transformedValue(state));
    }
    // Our print settings have no form the earlier program reads: the archive of nothing.
    metadata.insert(QStringLiteral("printInfos"), ZV5ValueTransformer::transformedValue(QVariant()));

    // The library object has to exist first, because exportLibrary() attaches the top-level
    // objects to it.
    ZV5ManagedObject* v5Library = insert(QStringLiteral("Library"));
    setIdentity(v5Library, library);
    exportTombstones();
    exportLibrary(v5Library);
    exportFiltersBars();
    context_->setMetadata(metadata);
    // Requests nobody answered leave their relationships empty.
    oldObjects_.removeAllRequests();
    accounts_->closeThrowawayDocument();
    logSkipped();
    return true;
}

// Writes one record for each deleted ID, with the date of the deletion.
void ZV5DocumentExporter::exportTombstones()
{
    const QHash<QString, QDateTime>& deleted = databaseManager_->deletedIDs();
    QStringList IDs = deleted.keys();
    // A QHash has no stable iteration order; sorting gives the records the same order at each
    // export.
    IDs.sort();
    for (const QString& ID : IDs) {
        ZV5ManagedObject* tombstone = insert(QStringLiteral("DeletedObject"));
        tombstone->setID(ID);
        tombstone->setValue(QStringLiteral("date"), date(deleted.value(ID)));
    }
}

// Writes the top-level collections in a deliberate order and attaches each result to the library.
// Currencies and categories come before the accounts and transactions, budgets before the accounts
// they request, and import plug-in lists before the data providers that look their plug-ins up.
// Reordering the loops can leave relationships empty wherever a writer uses lookup().
void ZV5DocumentExporter::exportLibrary(ZV5ManagedObject* v5)
{
    ZVLibrary* library = databaseManager_->library();
    // Skipped objects arrive as nullptr and are dropped by addNew(), so the loops need no test of
    // their own.
    auto add = [v5](const char* key, ZV5ManagedObject* written) { addNew(v5, QString::fromLatin1(key), written); };
    for (ZVCurrency* currency : library->currencies())
        add("currencies", exportCurrency(currency));
    for (ZVCategory* category : library->categories())
        add("categories", exportCategory(category));
    for (ZVSecurity* security : inIDOrder(ZVLibrarySecurities::of(library).securities()))
        add("securities", exportSecurity(security));
    for (ZVTax* tax : library->taxes())
        add("taxes", exportTax(tax));
    for (ZVAbstractClient* client : ZVLibraryInvoicing::of(library).clients())
        add("clients", exportClient(client));
    // The v5 library holds one next invoice number, while here it belongs to a company: the first
    // company's is taken, and none is written without a company.
    if (!ZVLibraryInvoicing::of(library).companies().isEmpty())
        v5->setValue(QStringLiteral("nextInvoiceNumber"), ZVLibraryInvoicing::of(library).companies().first()->nextInvoiceNumber());
    for (ZVInvoice* invoice : inIDOrder(ZVLibraryInvoicing::of(library).invoices()))
        add("invoices", exportInvoice(invoice));
    for (QBDatabaseObject* invoiceTemplate : ZVLibraryInvoicing::of(library).invoiceTemplates())
        add("invoiceTemplates", exportInvoiceTemplate(invoiceTemplate));
    for (ZVAbstractBudget* budget : ZVLibraryBudgets::of(library).budgets())
        add("budgets", exportBudget(budget));
    for (ZVAbstractAccount* account : library->accounts())
        add("accounts", exportAccount(account));
    // The list is typed by the database's base class, so an entry that is not a transaction is
    // reported as skipped instead of being written.
    for (QBDatabaseObject* schedule : inIDOrder(library->scheduledTransactions())) {
        if (auto* transaction = dynamic_cast<ZVAbstractTransaction*>(schedule))
            add("scheduledTransactions", exportTransaction(transaction));
        else
            skip(schedule->objectClass().name());
    }
    for (ZVReport* report : ZVLibraryReports::of(library).flatReports())
        add("reports", exportReport(report));
    for (QBAbstractRule* rule : library->rules())
        add("rules", exportRule(rule));
    // Must stay ahead of the data providers: exporting a list registers its plug-ins, and a
    // provider finds its plug-in only among registered ones.
    for (QBDatabaseObject* list : inIDOrder(ZVLibraryImport::of(library).importPluginsLists()))
        add("importPluginsLists", configurations_->exportImportPluginsList(list));
    for (QBDatabaseObject* provider : inIDOrder(ZVLibraryImport::of(library).importDataProviders()))
        add("importDataProviders", exportImportDataProvider(provider));
    for (QBDatabaseObject* list : inIDOrder(ZVLibraryExport::of(library).exportPluginsLists()))
        add("exportPluginsLists", configurations_->exportExportPluginsList(list));
}

void ZV5DocumentExporter::exportFiltersBars()
{
    // The filters bar's record belongs to the drawing layers: reached through its properties.
    const QBClass* filtersBarClass = QBClass::classNamed(QStringLiteral("QBFiltersBarData"));
    // The class is found by name at run time; where it is not registered, the export goes on
    // without filters bars.
    if (!filtersBarClass)
        return;
    // These records come from the database manager and are not attached to the library object.
    for (QBDatabaseObject* data : inIDOrder(databaseManager_->objectsOfClass(*filtersBarClass))) {
        ZV5ManagedObject* v5 = insert(QStringLiteral("FiltersBarData"));
        setIdentity(v5, data);
        v5->setValue(QStringLiteral("name"), data->valueForKey(QStringLiteral("name")).toString());
        // Day texts such as "2024-03-05" under keys ending with "Date" are stored as midnight UTC.
        ZV5DerivedValues::setFiltersBarValues(*v5, data->valueForKey(QStringLiteral("values")).toMap());
        v5->setObject(QStringLiteral("condition"), exportCondition(qbUnwrap<QBCondition>(data->valueForKey(QStringLiteral("condition")))));
        for (QBDatabaseObject* saved : qbUnwrapList<QBDatabaseObject>(data->valueForKey(QStringLiteral("savedConditions"))))
            if (ZV5ManagedObject* written = exportSavedCondition(saved))
                v5->addObject(QStringLiteral("savedConditions"), written);
    }
}

// Writes one line for each kind, with its count, to the log. Left-out objects do not make the
// export fail.
void ZV5DocumentExporter::logSkipped() const
{
    for (auto it = skipped_.begin(); it != skipped_.end(); ++it)
        qCInfo(lcQBStore).noquote() << "The v5 export left out" << it.value() << "object(s) of the kind" << it.key()
                                    << "the v5 format has no entity for.";
}

// Checks the target, writes the store into a temporary package and moves that into place. Until
// the final step an existing package at the target is not touched, so a failure before it leaves
// the old one whole.
bool ZV5DocumentExporter::saveAtURL(const QUrl& url, QBError* error) const
{
    const QString path = url.toLocalFile();
    // A successful or at least started build has to come first, as it is what creates the context.
    if (!context_)
        return fail(error, ZV5ExportErrorWrite, path, QStringLiteral("writing its store"), QStringLiteral("Nothing was built."));
    // A URL that is not a local file has an empty local path, so the error names the URL itself.
    if (path.isEmpty())
        return fail(error, ZV5ExportErrorLocation, url.toString(), QStringLiteral("choosing its location"),
                    QStringLiteral("It is not a local file."));
    const QFileInfo target(path);
    // The temporary package is created in this same folder, so that moving it into place is a
    // rename and not a copy between volumes.
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        return fail(error, ZV5ExportErrorLocation, path, QStringLiteral("choosing its location"), QStringLiteral("Its folder does not exist."));
    if (target.exists() && !target.isDir())
        return fail(error, ZV5ExportErrorLocation, path, QStringLiteral("choosing its location"),
                    QStringLiteral("A file that is no package lies there."));
    // Only a package (or nothing) is replaced: never a folder of other files.
    if (target.isDir() && !QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
        && !QFileInfo(QDir(path).filePath(ZV5DocumentImporter::StorePath)).isFile())
        return fail(error, ZV5ExportErrorLocation, path, QStringLiteral("choosing its location"),
                    QStringLiteral("A folder that is no package lies there."));
    // A new package beside the target; removed again unless it replaces the target.
    QTemporaryDir package(QDir(folder).filePath(QStringLiteral(".%1-XXXXXX").arg(target.fileName())));
    if (!package.isValid())
        return fail(error, ZV5ExportErrorLocation, path, QStringLiteral("creating its package"), package.errorString());
    // QTemporaryDir creates a folder for its owner alone; since this one becomes the exported
    // document, it gets the usual folder permissions.
    QFile::setPermissions(package.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther);
    const QString storePath = QDir(package.path()).filePath(ZV5DocumentImporter::StorePath);
    // The store may lie in subfolders of the package, which have to exist before save() writes
    // there.
    if (!QDir().mkpath(QFileInfo(storePath).absolutePath()))
        return fail(error, ZV5ExportErrorLocation, path, QStringLiteral("creating its package"));
    context_->setMaximumPageCount(maximumPageCount_);
    QBError saveError;
    if (!context_->save(storePath, &saveError))
        return fail(error, ZV5ExportErrorWrite, path, QStringLiteral("writing its store"), saveError.message());
    // After a successful rename the temporary path no longer exists, so the destructor of
    // QTemporaryDir finds nothing to remove; after a failure it deletes the unfinished package.
    return replace(package.path(), path, error);
}

// Swaps the packages by renaming: the old one moves aside, the new one takes its place, and the
// old one is deleted last. At each point one complete package remains on disk.
bool ZV5DocumentExporter::replace(const QString& package, const QString& path, QBError* error) const
{
    QDir folder = QFileInfo(path).absoluteDir();
    QString previous;
    if (QFileInfo::exists(path)) {
        // For a target "Home" the old package becomes ".Home-previous-" plus a unique ID, which
        // keeps it from meeting a leftover of the same name.
        previous = QDir(folder).filePath(QStringLiteral(".%1-previous-%2").arg(QFileInfo(path).fileName(), QB::uniqueID()));
        // If the old package cannot be moved, it is still in its place and nothing has changed.
        if (!folder.rename(path, previous))
            return fail(error, ZV5ExportErrorWrite, path, QStringLiteral("replacing the package there"));
    }
    // When the new package cannot take the place, the old one is renamed back before the failure
    // is reported.
    if (!folder.rename(package, path)) {
        if (!previous.isEmpty())
            folder.rename(previous, path);
        return fail(error, ZV5ExportErrorWrite, path, QStringLiteral("putting its package in place"));
    }
    // Deleted only now that the new package is in place. The outcome of the removal does not
    // affect the result, since the export itself is complete.
    if (!previous.isEmpty())
        QDir(previous).removeRecursively();
    return true;
}
