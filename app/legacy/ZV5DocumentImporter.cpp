/*
 * Reads the store of a v5 package into the current document. The package's store is copied, folded
 * into one private working file, migrated and read into a context of v5 objects, whose identifiers
 * are rewritten before anything is built from them. The import then walks the context's library in
 * a fixed order, one importer per kind of object, and gives the current objects the v5
 * identifiers. Links to things already imported are looked up at once; links to things that may
 * come later wait as requests on the database manager. Last modification dates are gathered on the
 * way and written at the end, and undo registration is off for the whole import.
 */
#include "legacy/ZV5DocumentImporter.h"
#include "budgets/ZVLibraryBudgets.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "legacy/ZVLegacyInitialCurrencies.h"

#include "legacy/ZV5DerivedIdentifiers.h"
#include "legacy/ZV5DerivedValues.h"
#include "legacy/ZV5StoreMigration.h"
#include "legacy/ZV5ValueTransformer.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCard.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCheckbook.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVInterestRate.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "accounts/ZVPerson.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "accounts/ZVTax.h"
#include "accounts/ZVTransactionSplitOwner.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVClientsGroup.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetItemPeriodAllocation.h"
#include "budgets/ZVBudgetsGroup.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVOwnersParameter.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "rules/QBAction.h"
#include "rules/QBColorParameter.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBReferenceParameter.h"
#include "rules/QBRule.h"
#include "rules/QBRulesGroup.h"
#include "rules/QBStringParameter.h"
#include "library/ZVLibrary.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

#include "foundation/QBFileManagerExtensions.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBLogging.h"
#include "platform/QBUndoManager.h"
#include "store/QBDocumentSynchronizationHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sqlite3.h>

namespace {

// Copies the store, with whatever its sidecar files still hold folded in, into
// a single new file through SQLite's backup. The source is a private copy.
bool backUpStore(const QString& source, const QString& destination, QString* reason)
{
    // Both handles start null so that the closing lambda can run at any point, even when the
    // second database was never opened.
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    // SQLite can hand back a handle even when opening fails, and that handle still has to be
    // closed. Closing a null handle does nothing, so every exit uses this one lambda.
    const auto close = [&] {
        sqlite3_close_v2(from);
        sqlite3_close_v2(to);
    };
    // The source is opened read-write, not read-only, because SQLite may have to recover a
    // write-ahead log left beside it. The second open runs only if the first one worked.
    if (sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_open_v2(destination.toUtf8().constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *reason = QStringLiteral("its store cannot be copied.");
        close();
        return false;
    }
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    // A page count of -1 copies the whole database in one step, so success is SQLITE_DONE and not
    // SQLITE_OK. When the backup could not even be set up, the plain error code stands in for the
    // step's result.
    const int stepped = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    sqlite3_backup_finish(backup);
    // The backup also carries over the source's write-ahead mode, which is kept in the database
    // header. Switching the copy to the DELETE journal makes it a single self-contained file
    // again, without a -wal file that later steps would have to carry along.
    const bool copied = stepped == SQLITE_DONE
        && sqlite3_exec(to, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLite reports a backup's errors on the destination connection, so the text is taken from
    // that handle, and before it is closed. A file that is not a database gets its own message.
    if (!copied)
        *reason = stepped == SQLITE_NOTADB ? QStringLiteral("its store is not a database.")
                                           : QStringLiteral("its store cannot be copied: %1").arg(QString::fromUtf8(sqlite3_errmsg(to)));
    close();
    return copied;
}

// Removes the working copy and anything SQLite left beside it, however the opening ends.
class WorkingCopy {
public:
    // Takes over a path whose file may already exist. From here on the destructor removes it, so
    // the object must live as long as anything still reads the file.
    explicit WorkingCopy(QString path) : path_(std::move(path)) {}
    ~WorkingCopy()
    {
        // The empty suffix stands for the working file itself, the others for the journal and
        // write-ahead files SQLite may leave next to it. Removing a file that is not there merely
        // returns false, so none is checked for first.
        for (const QString suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path_ + suffix);
    }
    // Copying is ruled out because each copy would delete the same file, the first one while the
    // other still uses it.
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
};


const QString ID = QStringLiteral("ID");

// Turns a value missing from the store into NaN, for the setters that take a plain decimal. "Not
// stored" thus stays distinct from a stored zero.
QBDecimal decimalOrNaN(const std::optional<QBDecimal>& value) { return value ? *value : QBDecimal::notANumber(); }

// The name of a v5 constant, or an empty string when the attribute is missing or holds another
// type. The callers pass the result straight to a constantWithName lookup.
QString constantName(const QVariant& value)
{
    return value.typeId() == qMetaTypeId<ZV5Constant>() ? value.value<ZV5Constant>().name : QString();
}

bool equalTexts(const QByteArray& a, const QByteArray& b)
{
    // Constant time over the digest's length: the comparison tells nothing of where they differ.
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of every byte pair and never leaves the loop early. For example
    // 'a' (0x61) against 'c' (0x63) leaves 0x02, which no later equal pair can clear, so the
    // result is false.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Drops the null entries that importers return for unknown entities and for loops cut by
// enterNode, keeping the order of the rest. The lists given to the setters therefore hold real
// objects only.
template <class T>
QList<T*> nonNull(const QList<T*>& list)
{
    QList<T*> result;
    for (T* item : list)
        if (item)
            result.append(item);
    return result;
}

} // namespace

QString ZV5DocumentImporter::metadataKeyForHandlerClass(const QString& className)
{
    // The folder handler's state is stored in v5 metadata under another class name; any other
    // class name is its own key. importSynchronizationHandlers uses the result to find each
    // handler's archive.
    if (className == QLatin1String("QBFolderDocumentSynchronizationHandler"))
        return QStringLiteral("QBiCloudDocumentSynchronizationHandler");
    return className;
}

// Opening ------------------------------------------------------------------------

std::unique_ptr<ZV5ManagedObjectContext> ZV5DocumentImporter::managedObjectContextAtURL(const QUrl& url, QBError* error)
{
    // Opens in stages: copy the package's files to a private folder, fold them into one working
    // file, migrate that, read it, rewrite the identifiers. Each stage returns through the fail
    // lambda, and the temporary folder and working file go with the scope on success as well,
    // because the context has been read by then.
    const QString storePath = QDir(url.toLocalFile()).filePath(StorePath);
    const QString packageName = QFileInfo(url.toLocalFile()).fileName();
    // Builds the message around the package's name and returns null, so a failing step is a single
    // return statement. The error pointer may be null. Migration and reading pass their own codes
    // on instead of the default, which lets a caller tell their failures apart.
    auto fail = [&](const QString& reason, int code = ZV5StoreErrorCannotOpen) -> std::unique_ptr<ZV5ManagedObjectContext> {
        if (error)
            *error = QBError(ZV5StoreErrorDomain, code,
                             QStringLiteral("The document \"%1\" cannot be read: %2").arg(packageName, reason));
        return nullptr;
    };
    if (!QFileInfo(storePath).isFile())
        return fail(QStringLiteral("it has no %1.").arg(StorePath));
    // The user's package is never written (no migration in place, no WAL
    // checkpoint): its files are copied into a private folder (0700), and from
    // there into one file in the support folder, where any migration runs and
    // which goes when this returns. A later opening (a password retry) starts
    // again from the package.
    QTemporaryDir folder;
    if (!folder.isValid())
        return fail(QStringLiteral("no private folder for its copy."));
    const QString copy = folder.filePath(QStringLiteral("persistentStore"));
    // The sidecars are copied along with the store because recent changes may exist only in the
    // write-ahead log. A sidecar that is absent is normal and skipped; one that exists but cannot
    // be copied ends the opening, since going on would lose those changes.
    for (const QString suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (!QFileInfo::exists(storePath + suffix))
            continue;
        if (!QFile::copy(storePath + suffix, copy + suffix))
            return fail(QStringLiteral("its store cannot be copied."));
        // QFile::copy carries the source's permissions over, so a read-only document would give a
        // read-only copy. The backup opens this copy read-write and needs it writable.
        QFile::setPermissions(copy + suffix, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QString support = QBFileManager::supportDirectory().toLocalFile();
    if (!QDir().mkpath(support))
        return fail(QStringLiteral("the folder %1 cannot be made.").arg(support));
    // The name is claimed by creating the file: two openings at once (two windows, or two
    // programs sharing the folder) never convert into one working copy.
    QTemporaryFile claimed(QDir(support).filePath(QStringLiteral("persistentStore-XXXXXX")));
    // Removal is the job of the WorkingCopy below, which also takes the SQLite sidecars with it.
    // With auto-removal on, QTemporaryFile would manage the same file a second time.
    claimed.setAutoRemove(false);
    if (!claimed.open())
        return fail(QStringLiteral("the folder %1 cannot be written.").arg(support));
    // Set up as soon as the file exists, so every later return removes it. The file name is known
    // only once the temporary file has been opened, hence the order.
    const WorkingCopy working(claimed.fileName());
    claimed.close();
    QString reason;
    // The claimed file is still empty at this point, and SQLite takes an empty file as a new
    // database, so the backup can fill it directly.
    if (!backUpStore(copy, working.path(), &reason))
        return fail(reason);
    QFile::setPermissions(working.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QBError migrationError;
    // Runs on the working copy only, so a migration that fails half way leaves the package as it
    // was and merely costs the temporary file. It has to come before the read, which works on the
    // migrated store.
    if (!ZV5StoreMigration::migrate(working.path(), nullptr, &migrationError))
        return fail(migrationError.message(), migrationError.code());
    auto context = std::make_unique<ZV5ManagedObjectContext>();
    QBError readError;
    if (!context->read(working.path(), &readError)) {
        qCWarning(lcQBStore).noquote() << QStringLiteral("Error while adding persistent store : %1").arg(readError.message());
        return fail(readError.message(), readError.code());
    }
    // Must run before any importer sees the context: copyIdentity, lookup and request all use the
    // v5 object's identifier, so both the objects and the links between them have to show the
    // rewritten one.
    ZV5DerivedIdentifiers::rewrite(*context);
    return context;
}

// Checks a password against the digest text in the store's metadata. Without a stored digest the
// document is unprotected and anything passes, even no password; with one, a missing password
// fails. An empty password is not a missing one: it is hashed and compared like any other.
bool ZV5DocumentImporter::checkPassword(const std::optional<QString>& password, const ZV5ManagedObjectContext& context)
{
    const QVariant stored = context.metadata().value(QStringLiteral("password"));
    if (!stored.isValid())
        return true;
    if (!password)
        return false;
    return equalTexts(QB::SHA1(*password).toLatin1(), stored.toString().toUtf8());
}

// Opening and importing in one call, for a caller that needs nothing from the context in between.
// The context lives only until the import returns, so no importer may keep a pointer to a v5
// object beyond that.
bool ZV5DocumentImporter::importManagedObjectContextAtURL(const QUrl& url, QBError* error)
{
    const std::unique_ptr<ZV5ManagedObjectContext> context = managedObjectContextAtURL(url, error);
    return context && importManagedObjectContext(*context, error);
}

// Shared rules -------------------------------------------------------------------

void ZV5DocumentImporter::copyIdentity(QBDatabaseObject* object, const ZV5ManagedObject& v5)
{
    // Gives the new object its v5 identifier, which is what later lookups and requests find it by.
    // The date is only noted here and is written at the end of the import, after the setters and
    // requests have run, so that the stored date is the last one set.
    object->setID(v5.ID());
    if (v5.lastModificationDate().isValid())
        modificationDates_.append({object, v5.lastModificationDate()});
}

// Finds an object that is already in the manager and returns null otherwise, also for a missing
// link or an empty identifier. It suits only kinds imported earlier in importManagedObjectContext;
// for the others request has to be used.
template <class T>
T* ZV5DocumentImporter::lookup(const ZV5ManagedObject* v5) const
{
    return v5 && !v5->ID().isEmpty() ? databaseManager_->objectWithID<T>(v5->ID()) : nullptr;
}

// Links to an object that may not exist yet: the block runs when an object with that identifier
// turns up. Blocks must test what they get, since it can be null or of an unexpected type, and
// should capture current objects by value because they may run long after the importer returned.
void ZV5DocumentImporter::request(const ZV5ManagedObject* v5, std::function<void(QBDatabaseObject*)> block)
{
    // An empty identifier runs the block at once with nothing.
    databaseManager_->requestObjectWithID(v5 ? v5->ID() : QString(), std::move(block));
}

// Guards the importers that call themselves for nested groups. If group A holds B and B holds A
// again, the second visit to A returns false, that importer returns null and the parent leaves it
// out. Each successful call must be matched by leaveNode once the children are done.
bool ZV5DocumentImporter::enterNode(const ZV5ManagedObject& v5)
{
    if (visiting_.contains(&v5)) {
        qCWarning(lcQBStore).noquote() << "The" << v5.entityName() << v5.ID() << "sits below itself; the loop is cut there.";
        return false;
    }
    visiting_.insert(&v5);
    return true;
}

// Import order -------------------------------------------------------------------

bool ZV5DocumentImporter::importManagedObjectContext(const ZV5ManagedObjectContext& context, QBError* error)
{
    // The store is expected to hold one library, and the first is used. Both checks come before
    // undo registration is switched off, so this early return has nothing to restore.
    const QList<ZV5ManagedObject*> libraries = context.fetch(QStringLiteral("Library"));
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager_);
    if (libraries.isEmpty() || !library) {
        if (error)
            *error = QBError(ZV5StoreErrorDomain, ZV5StoreErrorNotAStore, QStringLiteral("The store holds no library."));
        return false;
    }
    const ZV5ManagedObject& v5 = *libraries.first();
    QBUndoManager* undo = databaseManager_->undoManager();
    // Off for the whole import and on again just before the successful return. A new early return
    // in between would have to switch it on as well, or later edits could not be undone.
    if (undo)
        undo->disableUndoRegistration();
    // Cleared at the start because the list holds plain pointers to objects of whatever import ran
    // before.
    modificationDates_.clear();

    copyIdentity(library, v5);
    importDocumentData(context);

    // Walks a copy of the collection, because deleting an object can change the library's own list
    // while the loop is still running over it.
    auto deleteAll = [](const auto& collection) {
        const auto copy = collection;
        for (auto* object : copy)
            object->deleteObject();
    };
    // Calls the given member importer on each child the v5 library lists under the key and drops
    // the nulls. The element type comes from the importer's return type, so the same lambda serves
    // currencies, accounts, rules and the rest.
    auto importList = [&](const QString& key, auto importer) {
        QList<std::remove_pointer_t<decltype((this->*importer)(v5))>*> result;
        for (const ZV5ManagedObject* child : v5.objects(key))
            result.append((this->*importer)(*child));
        return nonNull(result);
    };

    // Two empty lists are not handed over: nothing changes, and Qt 6.4 compares them
    // through a null pointer.
    auto assign = [](const auto& current, const auto& list, auto set) {
        // Leaves the setter out only when both sides are empty. A library list that has entries is
        // still emptied when the store brings none.
        if (!current.isEmpty() || !list.isEmpty())
            set(list);
    };
    // The library never goes without a currency: the initial ones go once the store's are in.
    ZVLegacyInitialCurrencies initialCurrencies(library);
    // Currencies come first because securities, clients, invoices, accounts, budgets and reports
    // resolve theirs with an immediate lookup. Imported later, those lookups would give null and
    // nothing would fill them in afterwards.
    const QList<ZVCurrency*> currencies = importList(QStringLiteral("currencies"), &ZV5DocumentImporter::importCurrency);
    if (!currencies.isEmpty())
        library->setCurrencies(currencies);
    // Called after the store's currencies were set, and also with an empty list, so that the
    // initial ones are dealt with in either case.
    initialCurrencies.settle(currencies);
    ZVCompany* company = ZVLibraryInvoicing::of(library).companies().isEmpty() ? nullptr : ZVLibraryInvoicing::of(library).companies().first();
    if (company)
        company->setCurrency(nullptr); // the library's first currency
    // Categories already in the library are deleted before the store's are made, as happens with
    // accounts and reports further down. They have to be in place before budget items and
    // transaction splits look theirs up.
    deleteAll(library->categories());
    assign(library->categories(), importList(QStringLiteral("categories"), &ZV5DocumentImporter::importCategory),
           [&](const auto& list) { library->setCategories(list); });
    // Securities have to precede accounts, because an investment transaction's info looks its
    // security up at once.
    assign(ZVLibrarySecurities::of(library).securities(), importList(QStringLiteral("securities"), &ZV5DocumentImporter::importSecurity),
           [&](const auto& list) { ZVLibrarySecurities::of(library).setSecurities(list); });
    assign(library->taxes(), importList(QStringLiteral("taxes"), &ZV5DocumentImporter::importTax),
           [&](const auto& list) { library->setTaxes(list); });
    // Clients go before invoices, and invoices before accounts: an invoice looks up its client,
    // and a transaction split looks up its invoice, both without waiting.
    assign(ZVLibraryInvoicing::of(library).clients(), importList(QStringLiteral("clients"), &ZV5DocumentImporter::importClient),
           [&](const auto& list) { ZVLibraryInvoicing::of(library).setClients(list); });
    if (company)
        company->setNextInvoiceNumber(v5.text(QStringLiteral("nextInvoiceNumber")));
    assign(ZVLibraryInvoicing::of(library).invoices(), importList(QStringLiteral("invoices"), &ZV5DocumentImporter::importInvoice),
           [&](const auto& list) { ZVLibraryInvoicing::of(library).setInvoices(list); });
    assign(ZVLibraryInvoicing::of(library).invoiceTemplates(), importList(QStringLiteral("invoiceTemplates"), &ZV5DocumentImporter::importInvoiceTemplate),
           [&](const auto& list) { ZVLibraryInvoicing::of(library).setInvoiceTemplates(list); });
    // Budgets come before accounts, although a budget names its accounts. That works because
    // importBudget asks for the accounts by request, and the blocks run once the accounts appear.
    // The categories that budget items look up are already there.
    assign(ZVLibraryBudgets::of(library).budgets(), importList(QStringLiteral("budgets"), &ZV5DocumentImporter::importBudget),
           [&](const auto& list) { ZVLibraryBudgets::of(library).setBudgets(list); });
    deleteAll(library->accounts());
    // By now currencies, categories, securities and invoices exist, which the transactions inside
    // the accounts look up directly. Links between transactions, schedules, statements and persons
    // go through requests, so their order among themselves does not matter.
    assign(library->accounts(), importList(QStringLiteral("accounts"), &ZV5DocumentImporter::importAccount),
           [&](const auto& list) { library->setAccounts(list); });
    // The library takes its schedules as a set of general database objects, so the typed list is
    // converted here. The set is handed over unless both it and the library's own are empty, as
    // assign does for the lists.
    QSet<QBDatabaseObject*> schedules;
    for (ZVAbstractTransaction* schedule : importList(QStringLiteral("scheduledTransactions"), &ZV5DocumentImporter::importTransaction))
        schedules.insert(schedule);
    if (!schedules.isEmpty() || !library->scheduledTransactions().isEmpty())
        library->setScheduledTransactions(schedules);
    deleteAll(ZVLibraryReports::of(library).reports());
    QList<ZVAbstractReport*> reports;
    // The library keeps reports under their abstract type, and a list of ZVReport pointers does
    // not convert by itself, so the entries are moved one by one.
    for (ZVReport* report : importList(QStringLiteral("reports"), &ZV5DocumentImporter::importReport))
        reports.append(report);
    assign(ZVLibraryReports::of(library).reports(), reports, [&](const auto& list) { ZVLibraryReports::of(library).setReports(list); });
    assign(library->rules(), importList(QStringLiteral("rules"), &ZV5DocumentImporter::importRule),
           [&](const auto& list) { library->setRules(list); });
    importConfigurations(v5, library);
    importFiltersBars(context);

    // Clears the requests still waiting. This has to stay after the last importer that creates
    // objects, as any of them may provide the object a request is waiting for.
    databaseManager_->removeAllObjectRequests();
    importSynchronizationHandlers(context);
    // Written last so that no setter or request block runs after them. Objects deleted meanwhile,
    // such as an occurrence whose schedule was not found, are passed over.
    for (const auto& [object, date] : modificationDates_)
        if (!object->isDeleted())
            object->setLastModificationDate(date);
    modificationDates_.clear();
    if (undo)
        undo->enableUndoRegistration();
    return true;
}

void ZV5DocumentImporter::importDocumentData(const ZV5ManagedObjectContext& context)
{
    // Carries over the identifiers of objects deleted in the v5 document together with their
    // dates. A record without identifier names nothing and is left out.
    for (const ZV5ManagedObject* deleted : context.fetch(QStringLiteral("DeletedObject")))
        if (!deleted->ID().isEmpty())
            databaseManager_->addDeletedID(deleted->ID(), deleted->date(QStringLiteral("date")));
    printInfos_.clear();
    // The print settings are an archive inside the metadata. One that cannot be unpacked is logged
    // and leaves printInfos_ without entries from it; the import itself goes on.
    const QByteArray printData = context.metadata().value(QStringLiteral("printInfos")).toByteArray();
    if (!printData.isEmpty()) {
        QBError archiveError;
        const QVariantMap infos = ZV5ValueTransformer::reverseTransformedValue(printData, ZV5ArchivedKind::Values, &archiveError).toMap();
        if (!archiveError.isNull())
            qCWarning(lcQBStore).noquote() << "The store's print settings are skipped:" << archiveError.message();
        for (auto it = infos.begin(); it != infos.end(); ++it) {
            // Only plain dictionaries: the platform's print-info objects have no form here.
            if (it.value().typeId() == QMetaType::QVariantMap)
                printInfos_.insert(it.key(), it.value());
            else
                qCWarning(lcQBStore).noquote() << "The print settings" << it.key() << "are skipped.";
        }
    }
}

void ZV5DocumentImporter::importFiltersBars(const ZV5ManagedObjectContext& context)
{
    // Each record is matched by name with the manager's own filters bar record, and a name the
    // manager gives no record for is skipped. The existing record is filled in rather than a new
    // one made, and it takes over the v5 identifier.
    for (const ZV5ManagedObject* v5 : context.fetch(QStringLiteral("FiltersBarData"))) {
        // The filters bar's record belongs to the drawing layers: reached through its properties.
        QBDatabaseObject* data = databaseManager_->filtersBarData(v5->text(QStringLiteral("name")));
        if (!data)
            continue;
        copyIdentity(data, *v5);
        data->setValueForKey(ZV5DerivedValues::filtersBarValues(*v5), QStringLiteral("values"));
        if (const ZV5ManagedObject* condition = v5->object(QStringLiteral("condition")))
            data->setValueForKey(qbWrap(importCondition(*condition)), QStringLiteral("condition"));
        // A saved condition without its condition has nothing to offer: dropped.
        QVariantList savedConditions;
        // The condition is tested before importSavedCondition is called, so a saved condition
        // without one creates no object at all.
        for (const ZV5ManagedObject* v5Saved : v5->objects(QStringLiteral("savedConditions")))
            if (v5Saved->object(QStringLiteral("condition")))
                if (QBDatabaseObject* saved = importSavedCondition(*v5Saved))
                    savedConditions.append(qbWrap(saved));
        // With nothing to bring over the property is left alone, so the record keeps whatever it
        // had.
        if (!savedConditions.isEmpty())
            data->setValueForKey(savedConditions, QStringLiteral("savedConditions"));
    }
}

void ZV5DocumentImporter::importSynchronizationHandlers(const ZV5ManagedObjectContext& context)
{
    activeHandlers_.clear();
    // Runs over the handlers this manager has, not over the metadata, so state stored for any
    // other handler is ignored. A handler without stored state keeps its own date and active flag.
    for (QBDocumentSynchronizationHandler* handler : databaseManager_->synchronizationHandlers()) {
        const QString key = metadataKeyForHandlerClass(handler->objectClass().name());
        const QByteArray data = context.metadata().value(key).toByteArray();
        if (data.isEmpty())
            continue;
        const QVariantMap state = ZV5ValueTransformer::reverseTransformedValue(data, ZV5ArchivedKind::Values).toMap();
        handler->setLastSynchronizationDate(state.value(QStringLiteral("lastSynchronizationDate")).toDateTime());
        // A received file must not start uploading by itself: the handler comes over
        // inactive, and the caller tells the user which ones were on.
        if (state.value(QStringLiteral("active")).toBool())
            activeHandlers_.append(handler->description().isEmpty() ? key : handler->description());
        handler->setActive(false);
    }
}

// Reference data -----------------------------------------------------------------

ZVCurrency* ZV5DocumentImporter::importCurrency(const ZV5ManagedObject& v5)
{
    // Creates the currency from its stored fields. A missing change rate leaves the new object's
    // own default instead of NaN, unlike the values read through decimalOrNaN elsewhere.
    auto* currency = QBDatabaseObject::create<ZVCurrency>(databaseManager_);
    copyIdentity(currency, v5);
    currency->setCode(v5.text(QStringLiteral("code")));
    currency->setSymbol(v5.text(QStringLiteral("symbol")));
    currency->setFractionDigits(std::int16_t(v5.integer(QStringLiteral("fractionDigits"))));
    if (const auto rate = v5.decimal(QStringLiteral("changeRate")))
        currency->setChangeRate(*rate);
    return currency;
}

ZVCategory* ZV5DocumentImporter::importCategory(const ZV5ManagedObject& v5)
{
    // Categories nest, so this calls itself for the children and guards against a loop. The object
    // is created only after the guard has passed, so a cut loop leaves no stray category behind.
    if (!enterNode(v5))
        return nullptr;
    auto* category = QBDatabaseObject::create<ZVCategory>(databaseManager_);
    copyIdentity(category, v5);
    category->setName(v5.text(QStringLiteral("name")));
    category->setIcon(ZV5DerivedValues::icon(v5));
    category->setColor(ZV5DerivedValues::color(v5));
    category->setIncome(v5.boolean(QStringLiteral("income")));
    category->setExpense(v5.boolean(QStringLiteral("expense")));
    QList<ZVCategory*> children;
    for (const ZV5ManagedObject* child : v5.objects(QStringLiteral("categories")))
        children.append(importCategory(*child));
    // A child that would close a loop came back as null and is removed here. The node is left only
    // after all its children are done; leaving it earlier would switch the guard off for them.
    category->setCategories(nonNull(children));
    leaveNode(v5);
    return category;
}

ZVSecurity* ZV5DocumentImporter::importSecurity(const ZV5ManagedObject& v5)
{
    // Creates the security with its quotes. Its currency is taken by lookup, which relies on the
    // currencies having been imported before.
    auto* security = QBDatabaseObject::create<ZVSecurity>(databaseManager_);
    copyIdentity(security, v5);
    security->setName(v5.text(QStringLiteral("name")));
    security->setSymbol(v5.text(QStringLiteral("symbol")));
    security->setCurrency(lookup<ZVCurrency>(v5.object(QStringLiteral("currency"))));
    security->setHidden(v5.boolean(QStringLiteral("hidden")));
    QList<ZVQuote*> quotes;
    for (const ZV5ManagedObject* quote : v5.objects(QStringLiteral("quotes")))
        quotes.append(importQuote(*quote));
    security->setQuotes(quotes);
    return security;
}

ZVQuote* ZV5DocumentImporter::importQuote(const ZV5ManagedObject& v5)
{
    auto* quote = QBDatabaseObject::create<ZVQuote>(databaseManager_);
    copyIdentity(quote, v5);
    quote->setDate(v5.date(QStringLiteral("date")));
    // A quote without stored value becomes NaN rather than zero, so it cannot pass for a price of
    // nothing.
    quote->setValue(decimalOrNaN(v5.decimal(QStringLiteral("value"))));
    return quote;
}

ZVTax* ZV5DocumentImporter::importTax(const ZV5ManagedObject& v5)
{
    auto* tax = QBDatabaseObject::create<ZVTax>(databaseManager_);
    copyIdentity(tax, v5);
    tax->setName(v5.text(QStringLiteral("name")));
    tax->setRate(decimalOrNaN(v5.decimal(QStringLiteral("rate"))));
    return tax;
}

ZVAbstractClient* ZV5DocumentImporter::importClient(const ZV5ManagedObject& v5)
{
    // The entity name decides between a single client and a group, and a group imports its members
    // by calling this again. Any other entity gives null, which the calling list drops. The fields
    // both kinds share are set once at the end.
    ZVAbstractClient* client = nullptr;
    if (v5.entityName() == QLatin1String("Client")) {
        auto* person = QBDatabaseObject::create<QBZVClient>(databaseManager_);
        person->setAddress(v5.text(QStringLiteral("address")));
        person->setMail(v5.text(QStringLiteral("mail")));
        client = person;
    } else if (v5.entityName() == QLatin1String("ClientsGroup")) {
        // Only groups can form a loop, so only they are entered and left; a single client needs no
        // guard.
        if (!enterNode(v5))
            return nullptr;
        auto* group = QBDatabaseObject::create<ZVClientsGroup>(databaseManager_);
        QList<ZVAbstractClient*> children;
        for (const ZV5ManagedObject* child : v5.objects(QStringLiteral("clients")))
            children.append(importClient(*child));
        group->setClients(nonNull(children));
        leaveNode(v5);
        client = group;
    } else {
        return nullptr;
    }
    copyIdentity(client, v5);
    client->setName(v5.text(QStringLiteral("name")));
    client->setIcon(ZV5DerivedValues::icon(v5));
    client->setHidden(v5.boolean(QStringLiteral("hidden")));
    client->setCurrency(lookup<ZVCurrency>(v5.object(QStringLiteral("currency"))));
    return client;
}

ZVInvoice* ZV5DocumentImporter::importInvoice(const ZV5ManagedObject& v5)
{
    // Builds the invoice and its items. Client and currency are looked up at once, so both kinds
    // must already be imported; a link that is not found leaves the field null.
    auto* invoice = QBDatabaseObject::create<ZVInvoice>(databaseManager_);
    copyIdentity(invoice, v5);
    invoice->setNumber(v5.text(QStringLiteral("number")));
    invoice->setDate(v5.date(QStringLiteral("date")));
    invoice->setTitle(v5.text(QStringLiteral("title")));
    invoice->setComment(v5.text(QStringLiteral("comment")));
    invoice->setClient(lookup<QBZVClient>(v5.object(QStringLiteral("client"))));
    invoice->setCurrency(lookup<ZVCurrency>(v5.object(QStringLiteral("currency"))));
    QList<ZVInvoiceItem*> items;
    for (const ZV5ManagedObject* item : v5.objects(QStringLiteral("items")))
        items.append(importInvoiceItem(*item));
    invoice->setItems(items);
    return invoice;
}

ZVInvoiceItem* ZV5DocumentImporter::importInvoiceItem(const ZV5ManagedObject& v5)
{
    auto* item = QBDatabaseObject::create<ZVInvoiceItem>(databaseManager_);
    copyIdentity(item, v5);
    item->setTitle(v5.text(QStringLiteral("title")));
    // Amount, quantity and tax rate become NaN when the store has none, which keeps an item that
    // was never filled in apart from one of zero.
    item->setAmount(decimalOrNaN(v5.decimal(QStringLiteral("amount"))));
    item->setQuantity(decimalOrNaN(v5.decimal(QStringLiteral("quantity"))));
    item->setTaxesName(v5.text(QStringLiteral("taxesName")));
    item->setTaxesRate(decimalOrNaN(v5.decimal(QStringLiteral("taxesRate"))));
    return item;
}

QBDatabaseObject* ZV5DocumentImporter::importInvoiceTemplate(const ZV5ManagedObject& v5)
{
    auto* invoiceTemplate = QBDatabaseObject::create<ZVInvoiceTemplate>(databaseManager_);
    copyIdentity(invoiceTemplate, v5);
    invoiceTemplate->setName(v5.text(QStringLiteral("name")));
    invoiceTemplate->setContent(v5.text(QStringLiteral("content")));
    return invoiceTemplate;
}

// Accounts -----------------------------------------------------------------------

ZVAbstractAccount* ZV5DocumentImporter::importAccount(const ZV5ManagedObject& v5)
{
    // Builds an account, a person or a group according to the entity name. The branches fill in
    // what is special to each kind, and the identity, name, icon, currency and warning balance
    // they share follow at the end. An unknown entity gives null.
    ZVAbstractAccount* node = nullptr;
    const QList<ZV5ManagedObject*>& transactions = v5.objects(QStringLiteral("transactions"));
    if (v5.entityName() == QLatin1String("Account")) {
        auto* account = QBDatabaseObject::create<ZVAccount>(databaseManager_);
        account->setNumber(v5.text(QStringLiteral("number")));
        account->setWebSite(v5.text(QStringLiteral("webSite")));
        QList<ZVOwner*> owners;
        for (const ZV5ManagedObject* v5Owner : v5.objects(QStringLiteral("owners"))) {
            auto* owner = QBDatabaseObject::create<ZVAccountOwner>(databaseManager_);
            copyIdentity(owner, *v5Owner);
            // The owner's person may sit in a group imported later, so it is requested. The type
            // test matters because the request delivers any object that carries the identifier.
            request(v5Owner->object(QStringLiteral("person")), [owner](QBDatabaseObject* person) {
                if (auto* found = dynamic_cast<ZVPerson*>(person))
                    owner->setPerson(found);
            });
            // A missing ratio leaves the new owner's default in place.
            if (const auto ratio = v5Owner->decimal(QStringLiteral("ratio")))
                owner->setRatio(*ratio);
            owners.append(owner);
        }
        account->setOwners(owners);
        account->setIncludedInTotal(v5.boolean(QStringLiteral("includedInTotal")));
        // Comes before the statements and transactions, so the account already has its type and
        // type record when they are added.
        importAccountInfo(account, v5);
        QSet<ZVBankStatement*> statements;
        // Statements are made before the account's transactions, so a transaction that names its
        // statement refers to something already created.
        for (const ZV5ManagedObject* v5Statement : v5.objects(QStringLiteral("statements"))) {
            auto* statement = QBDatabaseObject::create<ZVBankStatement>(databaseManager_);
            copyIdentity(statement, *v5Statement);
            statement->setDate(v5Statement->date(QStringLiteral("date")));
            statement->setName(v5Statement->text(QStringLiteral("name")));
            statement->setStartingBalance(decimalOrNaN(v5Statement->decimal(QStringLiteral("startingBalance"))));
            statement->setEndingBalance(decimalOrNaN(v5Statement->decimal(QStringLiteral("endingBalance"))));
            statements.insert(statement);
        }
        account->setStatements(statements);
        QSet<ZVTransaction*> imported;
        // A budget's remaining transaction (one with a period) is computed anew.
        for (const ZV5ManagedObject* transaction : transactions)
            if (!transaction->object(QStringLiteral("budgetItemPeriod")) && transaction->entityName() == QLatin1String("Transaction"))
                if (auto* result = dynamic_cast<ZVTransaction*>(importTransaction(*transaction)))
                    imported.insert(result);
        account->setTransactions(imported);
        node = account;
    } else if (v5.entityName() == QLatin1String("Person")) {
        auto* person = QBDatabaseObject::create<ZVPerson>(databaseManager_);
        QSet<ZVTransaction*> imported;
        // Unlike an account, a person's transactions are not filtered by budget period: each plain
        // transaction is taken over.
        for (const ZV5ManagedObject* transaction : transactions)
            if (transaction->entityName() == QLatin1String("Transaction"))
                if (auto* result = dynamic_cast<ZVTransaction*>(importTransaction(*transaction)))
                    imported.insert(result);
        person->setTransactions(imported);
        node = person;
    } else if (v5.entityName() == QLatin1String("AccountsGroup")) {
        // Groups recurse with the same guard as categories. A member that is unknown or would
        // close a loop comes back null and is dropped before the group gets its list.
        if (!enterNode(v5))
            return nullptr;
        auto* group = QBDatabaseObject::create<ZVAccountsGroup>(databaseManager_);
        QList<ZVAbstractAccount*> children;
        for (const ZV5ManagedObject* child : v5.objects(QStringLiteral("accounts")))
            children.append(importAccount(*child));
        group->setAccounts(nonNull(children));
        leaveNode(v5);
        node = group;
    } else {
        return nullptr;
    }
    copyIdentity(node, v5);
    node->setName(v5.text(QStringLiteral("name")));
    node->setIcon(ZV5DerivedValues::icon(v5));
    node->setHidden(v5.boolean(QStringLiteral("hidden")));
    node->setComment(v5.text(QStringLiteral("comment")));
    node->setCurrency(lookup<ZVCurrency>(v5.object(QStringLiteral("currency"))));
    // Set only when the store has a value, since "no warning balance" must not turn into a warning
    // at zero or at NaN.
    if (const auto balance = v5.decimal(QStringLiteral("warningBalance")))
        node->setWarningBalance(*balance);
    return node;
}

void ZV5DocumentImporter::importAccountInfo(ZVAccount* account, const ZV5ManagedObject& v5)
{
    // Imports a schedule that hangs on an account's type record rather than on the library's list.
    // A missing link gives null, and so does an object that is not a scheduled transaction.
    auto schedule = [this](const ZV5ManagedObject* v5Schedule) {
        return v5Schedule ? dynamic_cast<ZVScheduledTransaction*>(importTransaction(*v5Schedule)) : nullptr;
    };
    // Tells whether the automatic transfer is complete: its linked transaction must exist and have
    // an account. Otherwise neither half is imported, because a transfer with one side only would
    // move money from or to nowhere.
    auto linkedHasAccount = [](const ZV5ManagedObject& info) {
        const ZV5ManagedObject* linked = info.object(QStringLiteral("linkedTransaction"));
        return linked && linked->object(QStringLiteral("account"));
    };
    // The first info record found decides the type, so the order of the branches matters if a
    // store should hold more than one. Each branch sets the type before it fetches the matching
    // record, which belongs to the account and is filled in, not created here. Without any info
    // record the type stays as it was.
    if (const ZV5ManagedObject* info = v5.object(QStringLiteral("checkingAccountInfo"))) {
        account->setType(ZVAccountType::checkingAccount());
        ZVCheckingAccountInfo* record = account->checkingAccountInfo();
        copyIdentity(record, *info);
        QSet<ZVCheckbook*> checkbooks;
        for (const ZV5ManagedObject* v5Checkbook : info->objects(QStringLiteral("checkbooks"))) {
            auto* checkbook = QBDatabaseObject::create<ZVCheckbook>(databaseManager_);
            copyIdentity(checkbook, *v5Checkbook);
            checkbook->setName(v5Checkbook->text(QStringLiteral("name")));
            checkbook->setNextCheckNumber(v5Checkbook->text(QStringLiteral("nextCheckNumber")));
            checkbooks.insert(checkbook);
        }
        record->setCheckbooks(checkbooks);
        QSet<ZVCard*> cards;
        for (const ZV5ManagedObject* v5Card : info->objects(QStringLiteral("cards"))) {
            auto* card = QBDatabaseObject::create<ZVCard>(databaseManager_);
            copyIdentity(card, *v5Card);
            card->setName(v5Card->text(QStringLiteral("name")));
            card->setNumber(v5Card->text(QStringLiteral("number")));
            cards.insert(card);
        }
        record->setCards(cards);
    } else if (const ZV5ManagedObject* info = v5.object(QStringLiteral("creditCardAccountInfo"))) {
        account->setType(ZVAccountType::creditCardAccount());
        ZVCreditCardAccountInfo* record = account->creditCardAccountInfo();
        copyIdentity(record, *info);
        record->setNumber(info->text(QStringLiteral("number")));
        if (linkedHasAccount(*info)) {
            // Transfer and linked transaction are imported together or not at all, as
            // linkedHasAccount decided.
            record->setTransfer(schedule(info->object(QStringLiteral("transfer"))));
            record->setLinkedTransaction(schedule(info->object(QStringLiteral("linkedTransaction"))));
        }
    } else if (const ZV5ManagedObject* info = v5.object(QStringLiteral("savingsAccountInfo"))) {
        account->setType(ZVAccountType::savingsAccount());
        ZVSavingsAccountInfo* record = account->savingsAccountInfo();
        copyIdentity(record, *info);
        QSet<ZVInterestRate*> rates;
        for (const ZV5ManagedObject* v5Rate : info->objects(QStringLiteral("interestRates"))) {
            auto* rate = QBDatabaseObject::create<ZVInterestRate>(databaseManager_);
            copyIdentity(rate, *v5Rate);
            rate->setDate(v5Rate->date(QStringLiteral("date")));
            rate->setRate(decimalOrNaN(v5Rate->decimal(QStringLiteral("rate"))));
            rates.insert(rate);
        }
        record->setInterestRates(rates);
        // The interest schedule is taken over only if at least one rate came with it; without a
        // rate there is nothing to work the interest out from.
        if (!rates.isEmpty())
            record->setInterest(schedule(info->object(QStringLiteral("interest"))));
    } else if (v5.object(QStringLiteral("cashAccountInfo"))) {
        account->setType(ZVAccountType::cashAccount());
    } else if (v5.object(QStringLiteral("assetsAccountInfo"))) {
        account->setType(ZVAccountType::assetsAccount());
    } else if (const ZV5ManagedObject* info = v5.object(QStringLiteral("loanAccountInfo"))) {
        account->setType(ZVAccountType::loanAccount());
        ZVLoanAccountInfo* record = account->loanAccountInfo();
        copyIdentity(record, *info);
        if (const auto rate = info->decimal(QStringLiteral("rate")))
            record->setRate(*rate);
        // The same rule as for credit cards applies to the two schedules. The linked amount below
        // is set in either case, as NaN when the store has none.
        if (linkedHasAccount(*info)) {
            record->setTransfer(schedule(info->object(QStringLiteral("transfer"))));
            record->setLinkedTransaction(schedule(info->object(QStringLiteral("linkedTransaction"))));
        }
        record->setRawLinkedTransactionAmount(decimalOrNaN(info->decimal(QStringLiteral("linkedTransactionAmount"))));
    } else if (v5.object(QStringLiteral("investmentAccountInfo"))) {
        account->setType(ZVAccountType::investmentAccount());
    }
}

// Transactions -------------------------------------------------------------------

ZVAbstractTransaction* ZV5DocumentImporter::importTransaction(const ZV5ManagedObject& v5)
{
    // Creates an occurrence or a schedule by entity name, fills in the fields they share, then
    // rebuilds the splits. The separate schedule pointer stays null for occurrences and later
    // tells whether propagation has to be switched on again.
    ZVAbstractTransaction* transaction = nullptr;
    ZVScheduledTransaction* schedule = nullptr;
    if (v5.entityName() == QLatin1String("Transaction")) {
        auto* occurrence = QBDatabaseObject::create<ZVTransaction>(databaseManager_);
        if (const ZV5ManagedObject* v5Schedule = v5.object(QStringLiteral("scheduledTransaction"))) {
            // The occurrence is handed to its schedule once that exists. If the request answers
            // with something that is not a schedule, the occurrence is deleted, since it makes no
            // sense without one.
            request(v5Schedule, [occurrence](QBDatabaseObject* found) {
                if (auto* owner = dynamic_cast<ZVScheduledTransaction*>(found))
                    owner->addTransactions({occurrence});
                else
                    occurrence->deleteObject();
            });
        }
        // Set only when present, because a number read from a missing attribute could not be told
        // from a real occurrence number.
        if (v5.hasValue(QStringLiteral("occurrence")))
            occurrence->setOccurrence(v5.integer(QStringLiteral("occurrence")));
        occurrence->setStatus(ZVTransactionStatus::constantWithName(constantName(v5.value(QStringLiteral("status")))));
        if (const ZV5ManagedObject* statement = v5.object(QStringLiteral("statement")))
            request(statement, [occurrence](QBDatabaseObject* found) {
                if (found)
                    occurrence->setStatement(found);
            });
        occurrence->setExternalID(v5.text(QStringLiteral("externalID")));
        transaction = occurrence;
    } else if (v5.entityName() == QLatin1String("ScheduledTransaction")) {
        schedule = QBDatabaseObject::create<ZVScheduledTransaction>(databaseManager_);
        // Propagation stays off until all fields and splits are set, so that a half-filled
        // schedule is not passed on while it is being built. It is switched on again at the end of
        // this method.
        schedule->disablePropagation();
        if (const ZV5ManagedObject* account = v5.object(QStringLiteral("account")))
            request(account, [schedule](QBDatabaseObject* found) {
                if (auto* owner = dynamic_cast<ZVAbstractAccount*>(found))
                    schedule->setAccount(owner);
            });
        const QVariant frequency = v5.value(QStringLiteral("frequency"));
        // Three cases end in no frequency: no stored value, a value of another type, and a
        // duration of unknown unit. Only the last one is logged.
        std::optional<QBDuration> duration;
        if (frequency.typeId() == qMetaTypeId<QBDuration>())
            duration = frequency.value<QBDuration>();
        // As the normal load does: a unit no calendar knows counts as no frequency.
        if (duration && !duration->isKnownUnit()) {
            qCWarning(lcQBStore).noquote() << "The schedule" << v5.ID() << "has a frequency of unknown unit"
                                           << duration->unit() << "; it counts as none.";
            duration.reset();
        }
        schedule->setRawFrequency(duration);
        // A missing count is kept as "none" rather than zero, so an open-ended schedule is not
        // read as one without occurrences.
        schedule->setNumberOfOccurrences(v5.hasValue(QStringLiteral("numberOfOccurrences"))
                                             ? std::optional<qint64>(v5.integer(QStringLiteral("numberOfOccurrences")))
                                             : std::nullopt);
        schedule->setNextOccurrence(v5.integer(QStringLiteral("nextOccurrence")));
        transaction = schedule;
    } else {
        return nullptr;
    }
    copyIdentity(transaction, v5);
    transaction->setRawDate(v5.date(QStringLiteral("date")));
    transaction->setRawValueDate(v5.date(QStringLiteral("valueDate")));
    transaction->setIndex(v5.integer(QStringLiteral("order")));
    transaction->setName(v5.text(QStringLiteral("name")));
    transaction->setComment(v5.text(QStringLiteral("comment")));
    transaction->setPayee(v5.text(QStringLiteral("payee")));
    transaction->setType(v5.text(QStringLiteral("type")));
    transaction->setNumber(v5.text(QStringLiteral("number")));
    // Links data is copied only when the store has the attribute, so an absent one does not become
    // an empty block of bytes.
    if (v5.hasValue(QStringLiteral("links")))
        transaction->setLinksData(v5.bytes(QStringLiteral("links")));
    transaction->setHighlightColor(ZV5DerivedValues::highlightColor(v5));
    transaction->setLatitude(v5.value(QStringLiteral("latitude")));
    transaction->setLongitude(v5.value(QStringLiteral("longitude")));
    if (const ZV5ManagedObject* info = v5.object(QStringLiteral("investmentTransactionInfo")))
        transaction->setInvestmentTransactionInfo(importInvestmentTransactionInfo(*info));
    // Comes after the identity was copied, because the splits made up in importSplits derive their
    // identifiers from the transaction's. It must also come before propagation is switched on.
    importSplits(transaction, v5);
    if (schedule)
        schedule->enablePropagation();
    return transaction;
}

void ZV5DocumentImporter::importSplits(ZVAbstractTransaction* transaction, const ZV5ManagedObject& v5)
{
    // Imports the stored splits and adds made-up ones until they sum to the transaction's amount.
    // With an amount of 100 and splits of 60 and 30, a split of 10 is added. A transaction without
    // splits gets one that covers its whole amount, and if everything already adds up nothing is
    // made.
    const ZV5CurrencyValue currency(ZV5DerivedValues::currency(v5));
    // A subtraction from nothing gives nothing.
    auto minus = [&](const std::optional<QBDecimal>& a, const QBDecimal& b) -> std::optional<QBDecimal> {
        if (!a)
            return std::nullopt;
        return a->decimalNumberBySubtracting(std::optional<QBDecimal>(b), &currency);
    };
    // Three running values: the amount not yet covered by splits, the same without taxes, and the
    // one tax rate all parts share. An empty value means "not known", and minus keeps it empty.
    std::optional<QBDecimal> remaining = ZV5DerivedValues::amount(v5);
    std::optional<QBDecimal> withoutTaxes = ZV5DerivedValues::amountWithoutTaxes(v5);
    std::optional<QBDecimal> rate = ZV5DerivedValues::taxesRate(v5);
    for (const ZV5ManagedObject* v5Split : v5.objects(QStringLiteral("splits"))) {
        ZVAbstractTransactionSplit* split = importTransactionSplit(*v5Split);
        if (!split)
            continue;
        transaction->addSplits({split});
        // The stored values go into the split as they are, NaN where missing. The derived values
        // computed below serve only the running sums.
        split->setRawAmount(decimalOrNaN(v5Split->decimal(QStringLiteral("amount"))));
        split->setRawAmountWithoutTaxes(decimalOrNaN(v5Split->decimal(QStringLiteral("amountWithoutTaxes"))));
        split->setRawTaxesRate(decimalOrNaN(v5Split->decimal(QStringLiteral("taxesRate"))));
        const QBDecimal splitAmount = ZV5DerivedValues::amount(*v5Split);
        const std::optional<QBDecimal> splitWithoutTaxes = ZV5DerivedValues::amountWithoutTaxes(*v5Split);
        remaining = minus(remaining, splitAmount);
        if (!withoutTaxes && splitWithoutTaxes)
            withoutTaxes = ZV5DerivedValues::amount(v5);
        // A split without an untaxed amount of its own counts with its full amount, as if it
        // carried no tax.
        if (withoutTaxes)
            withoutTaxes = minus(withoutTaxes, splitWithoutTaxes ? *splitWithoutTaxes : splitAmount);
        const std::optional<QBDecimal> splitRate = ZV5DerivedValues::taxesRate(*v5Split);
        // The common rate survives only while each split has the same one as the transaction. A
        // single split with another rate, or with none, clears it for good.
        if (!rate || !splitRate || rate->compare(*splitRate) != 0)
            rate = std::nullopt;
    }
    // The identifier is built from the transaction's and a fixed ending, so importing the same
    // store again gives the same one.
    if (remaining && !remaining->isZero()) {
        ZVAbstractTransactionSplit* missing = transaction->addSplit();
        missing->setID(transaction->ID() + QStringLiteral("/Missing"));
        missing->setRawAmount(*remaining);
        // With a shared rate the missing split gets that rate and the tax side counts as settled.
        // Otherwise the untaxed rest is stored, but only if it has the sign of the remaining
        // amount and is no larger. A rest of 60 takes an untaxed 50; a rest of 40 does not.
        if (rate) {
            missing->setRawTaxesRate(*rate);
            withoutTaxes = std::nullopt;
        } else if (withoutTaxes && remaining->sign() == withoutTaxes->sign()
                   && remaining->absoluteDecimalNumber().compare(withoutTaxes->absoluteDecimalNumber()) >= 0) {
            missing->setRawAmountWithoutTaxes(*withoutTaxes);
        }
        // Takes off what the missing split now covers: its untaxed amount, or its full amount if
        // that is NaN. In the case of 60 and 50 nothing is left. With 40 and 50 the untaxed amount
        // stays unset, so 50 minus 40 leaves 10 for the pair below.
        const QBDecimal missingWithoutTaxes = missing->rawAmountWithoutTaxes();
        withoutTaxes = minus(withoutTaxes, missingWithoutTaxes.isNaN() ? missing->rawAmount() : missingWithoutTaxes);
    }
    // Corrects the untaxed total without touching the amount. For a rest of 10, the first split
    // has amount -10 and an untaxed amount of 0, the second has amount 10. The amounts cancel out,
    // while the untaxed total rises by 10.
    if (withoutTaxes && !withoutTaxes->isZero()) {
        ZVAbstractTransactionSplit* taxes = transaction->addSplit();
        taxes->setID(transaction->ID() + QStringLiteral("/MissingTaxes"));
        taxes->setRawAmount(withoutTaxes->oppositeDecimalNumber());
        taxes->setRawAmountWithoutTaxes(QBDecimal::zero());
        ZVAbstractTransactionSplit* balance = transaction->addSplit();
        balance->setID(transaction->ID() + QStringLiteral("/MissingTaxes2"));
        balance->setRawAmount(*withoutTaxes);
    }
}

ZVAbstractTransactionSplit* ZV5DocumentImporter::importTransactionSplit(const ZV5ManagedObject& v5)
{
    // Creates the split kind that matches its transaction's kind; any other entity gives null and
    // importSplits passes it over. Amounts are not set here, because importSplits writes them once
    // the split belongs to its transaction.
    ZVAbstractTransactionSplit* split = nullptr;
    ZVScheduledTransactionSplit* scheduledSplit = nullptr;
    if (v5.entityName() == QLatin1String("TransactionSplit")) {
        auto* generated = QBDatabaseObject::create<ZVTransactionSplit>(databaseManager_);
        const ZV5ManagedObject* v5Transaction = v5.object(QStringLiteral("transaction"));
        // A split is tied to a scheduled split only if its own transaction still belongs to a
        // schedule. Without that test, a split of a transaction detached from its schedule would
        // be requested for the scheduled one, and deleted if none were found.
        if (const ZV5ManagedObject* v5Scheduled = v5.object(QStringLiteral("scheduledSplit"));
            v5Scheduled && v5Transaction && v5Transaction->object(QStringLiteral("scheduledTransaction"))) {
            request(v5Scheduled, [generated](QBDatabaseObject* found) {
                if (auto* owner = dynamic_cast<ZVScheduledTransactionSplit*>(found))
                    owner->addSplits({generated});
                else
                    generated->deleteObject();
            });
        }
        // The budget's periods come with the budget importer; until then none is found.
        split = generated;
    } else if (v5.entityName() == QLatin1String("ScheduledTransactionSplit")) {
        scheduledSplit = QBDatabaseObject::create<ZVScheduledTransactionSplit>(databaseManager_);
        scheduledSplit->disablePropagation();
        split = scheduledSplit;
    } else {
        return nullptr;
    }
    copyIdentity(split, v5);
    split->setTaxesCategory(v5.text(QStringLiteral("taxesCategory")));
    split->setComment(v5.text(QStringLiteral("comment")));
    split->setProject(v5.text(QStringLiteral("project")));
    // Category and invoice are looked up directly, which is why the library's categories and
    // invoices are imported before its accounts.
    split->setCategory(lookup<ZVCategory>(v5.object(QStringLiteral("category"))));
    // The other half of a transfer usually belongs to another account that may not be read yet, so
    // the link waits for it.
    if (const ZV5ManagedObject* linked = v5.object(QStringLiteral("linkedSplit")))
        request(linked, [split](QBDatabaseObject* found) {
            if (auto* other = dynamic_cast<ZVAbstractTransactionSplit*>(found))
                split->setLinkedSplit(other);
        });
    split->setIgnoredInBudgets(v5.boolean(QStringLiteral("ignoredInBudgets")));
    split->setInvoice(lookup<ZVInvoice>(v5.object(QStringLiteral("invoice"))));
    split->setIgnoredInReports(v5.boolean(QStringLiteral("ignoredInReports")));
    split->setIgnoredInAverageBalance(v5.boolean(QStringLiteral("ignoredInAverageBalance")));
    split->setRefund(v5.boolean(QStringLiteral("refund")));
    split->setUsesAccountOwners(v5.boolean(QStringLiteral("usesAccountOwners")));
    importOwners(split, v5);
    if (scheduledSplit)
        scheduledSplit->enablePropagation();
    return split;
}

void ZV5DocumentImporter::importOwners(ZVAbstractTransactionSplit* split, const ZV5ManagedObject& v5)
{
    // Removes owners the split already has, then installs the stored ones. The loop runs over its
    // own copy of the list, as deleting an owner may change the split's. With no stored owners the
    // split ends up with an empty list.
    const QList<ZVOwner*> existing = split->rawOwners();
    for (ZVOwner* owner : existing)
        owner->deleteObject();
    QList<ZVOwner*> owners;
    for (const ZV5ManagedObject* v5Owner : v5.objects(QStringLiteral("owners"))) {
        auto* owner = QBDatabaseObject::create<ZVTransactionSplitOwner>(databaseManager_);
        copyIdentity(owner, *v5Owner);
        request(v5Owner->object(QStringLiteral("person")), [owner](QBDatabaseObject* found) {
            if (auto* person = dynamic_cast<ZVPerson*>(found))
                owner->setPerson(person);
        });
        // Uses the derived ratio rather than the stored attribute, unlike the owners of an
        // account. When none can be derived the owner keeps its default.
        if (const auto ratio = ZV5DerivedValues::ownerRatio(*v5Owner))
            owner->setRatio(*ratio);
        owners.append(owner);
    }
    split->setOwners(owners);
}

ZVInvestmentTransactionInfo* ZV5DocumentImporter::importInvestmentTransactionInfo(const ZV5ManagedObject& v5)
{
    // The security comes by lookup, so securities must be imported before any transaction. Shares
    // and commission are set only if stored and otherwise keep the new object's defaults.
    auto* info = QBDatabaseObject::create<ZVInvestmentTransactionInfo>(databaseManager_);
    copyIdentity(info, v5);
    info->setType(ZVInvestmentTransactionType::constantWithName(constantName(v5.value(QStringLiteral("type")))));
    info->setSecurity(lookup<ZVSecurity>(v5.object(QStringLiteral("security"))));
    if (const auto shares = v5.decimal(QStringLiteral("shares")))
        info->setShares(*shares);
    if (const auto commission = v5.decimal(QStringLiteral("commission")))
        info->setCommission(*commission);
    return info;
}

// Budgets ------------------------------------------------------------------------

ZVAbstractBudget* ZV5DocumentImporter::importBudget(const ZV5ManagedObject& v5)
{
    ZVAbstractBudget* node = nullptr;
    if (v5.entityName() == QLatin1String("Budget")) {
        auto* budget = QBDatabaseObject::create<ZVBudget>(databaseManager_);
        // One flag covers the whole v5 budget, while the current budget keeps a list of accounts
        // for it. Each account found is therefore added to both lists when the flag is set. The
        // blocks take the flag by value because they may run after this method has returned.
        const bool remaining = v5.boolean(QStringLiteral("createsRemainingTransactions"));
        for (const ZV5ManagedObject* account : v5.objects(QStringLiteral("accounts")))
            request(account, [budget, remaining](QBDatabaseObject* found) {
                // The type test also covers null, so an account that is not found simply stays out
                // of the budget.
                auto* member = dynamic_cast<ZVAbstractAccount*>(found);
                if (!member)
                    return;
                budget->addAccounts({member});
                if (remaining)
                    budget->addRemainingTransactionsAccounts({member});
            });
        QList<ZVBudgetItem*> items;
        for (const ZV5ManagedObject* item : v5.objects(QStringLiteral("items")))
            items.append(importBudgetItem(*item));
        budget->setItems(nonNull(items));
        node = budget;
    } else if (v5.entityName() == QLatin1String("BudgetsGroup")) {
        // Budget groups nest like accounts and categories and use the same guard against loops.
        if (!enterNode(v5))
            return nullptr;
        auto* group = QBDatabaseObject::create<ZVBudgetsGroup>(databaseManager_);
        QList<ZVAbstractBudget*> children;
        for (const ZV5ManagedObject* child : v5.objects(QStringLiteral("budgets")))
            children.append(importBudget(*child));
        group->setBudgets(nonNull(children));
        leaveNode(v5);
        node = group;
    } else {
        return nullptr;
    }
    copyIdentity(node, v5);
    node->setName(v5.text(QStringLiteral("name")));
    node->setIcon(ZV5DerivedValues::icon(v5));
    node->setHidden(v5.boolean(QStringLiteral("hidden")));
    node->setComment(v5.text(QStringLiteral("comment")));
    node->setCurrency(lookup<ZVCurrency>(v5.object(QStringLiteral("currency"))));
    return node;
}

ZVBudgetItem* ZV5DocumentImporter::importBudgetItem(const ZV5ManagedObject& v5)
{
    auto* item = QBDatabaseObject::create<ZVBudgetItem>(databaseManager_);
    item->setCategory(lookup<ZVCategory>(v5.object(QStringLiteral("category"))));
    if (const auto amount = v5.decimal(QStringLiteral("amount")))
        item->setAmount(*amount);
    item->setStartDate(v5.date(QStringLiteral("startDate")));
    item->setEndDate(v5.date(QStringLiteral("endDate")));
    const QVariant duration = v5.value(QStringLiteral("duration"));
    // A duration of another type, or none at all, becomes "no duration". periodsBetween then
    // returns 0 for this item.
    item->setDuration(duration.typeId() == qMetaTypeId<QBDuration>() ? std::optional<QBDuration>(duration.value<QBDuration>())
                                                                    : std::nullopt);
    copyIdentity(item, v5);
    // Runs last because the distance check and periodForDate work from the item's start date and
    // duration, which must be set by then.
    importPeriods(item, v5);
    return item;
}

namespace {

// Periods between two dates for a duration, roughly: enough to refuse absurd spans.
double periodsBetween(const QDateTime& from, const QDateTime& to, const std::optional<QBDuration>& duration)
{
    // Days per unit, indexed by the duration's unit, so the known-unit test below has to come
    // before the array is read.
    static const double unitDays[] = {1, 7, 28, 365};
    if (!duration || !duration->isKnownUnit() || !duration->isValid() || !from.isValid() || !to.isValid())
        return 0;
    // Distance in days divided by the length of one period, counted alike on both sides of the
    // start. With unit 1 (7 days) and two units per period, 140 days make 140 / 14 = 10 periods.
    // Missing or invalid dates or durations give 0, which never reaches the limit.
    return std::fabs(double(from.daysTo(to))) / (unitDays[duration->unit()] * double(duration->numberOfUnits()));
}

// A budget item's periods are made one by one up to the date asked for.
constexpr double MaxPeriodsPerItem = 10000;

} // namespace

void ZV5DocumentImporter::importPeriods(ZVBudgetItem* item, const ZV5ManagedObject& v5)
{
    // Only what the user entered is carried over, the allocations between periods. The period
    // objects themselves come from the budget item, which finds or makes them for the stored start
    // date; their v5 fields are not copied.
    for (const ZV5ManagedObject* v5Period : v5.objects(QStringLiteral("periods"))) {
        const QDateTime start = v5Period->date(QStringLiteral("startDate"));
        // One distant date in a damaged store could otherwise make the item create a huge number
        // of periods. The same test skips a period without valid start date.
        if (!start.isValid() || periodsBetween(item->startDate(), start, item->duration()) > MaxPeriodsPerItem) {
            qCWarning(lcQBStore).noquote() << "A period of the budget item" << v5.ID() << "lies too far from its start; it is skipped.";
            continue;
        }
        ZVBudgetItemPeriod* period = item->periodForDate(start, true);
        if (!period)
            continue;
        for (const ZV5ManagedObject* v5Allocation : v5Period->objects(QStringLiteral("sentAllocations"))) {
            auto* allocation = QBDatabaseObject::create<ZVBudgetItemPeriodAllocation>(databaseManager_);
            copyIdentity(allocation, *v5Allocation);
            allocation->setSender(period);
            // The receiving period may belong to an item that is not imported yet, so it is
            // requested. Only sent allocations are read, which brings each one over once, from its
            // sender's side.
            request(v5Allocation->object(QStringLiteral("receiver")), [allocation](QBDatabaseObject* found) {
                if (auto* receiver = dynamic_cast<ZVBudgetItemPeriod*>(found))
                    allocation->setReceiver(receiver);
            });
            if (const auto amount = v5Allocation->decimal(QStringLiteral("amount")))
                allocation->setAmount(*amount);
        }
    }
}

// Reports ------------------------------------------------------------------------

ZVReport* ZV5DocumentImporter::importReport(const ZV5ManagedObject& v5)
{
    auto* report = QBDatabaseObject::create<ZVReport>(databaseManager_);
    copyIdentity(report, v5);
    report->setName(v5.text(QStringLiteral("name")));
    report->setCurrency(lookup<ZVCurrency>(v5.object(QStringLiteral("currency"))));
    // A report takes compound conditions only. If the stored top condition is a single comparison,
    // the cast gives null and the report gets no condition there.
    if (const ZV5ManagedObject* condition = v5.object(QStringLiteral("transactionsCondition")))
        report->setTransactionsCondition(dynamic_cast<QBCompoundCondition*>(importCondition(*condition)));
    if (const ZV5ManagedObject* condition = v5.object(QStringLiteral("splitsCondition")))
        report->setSplitsCondition(dynamic_cast<QBCompoundCondition*>(importCondition(*condition)));
    report->setUsesValueDate(v5.boolean(QStringLiteral("usesValueDate")));
    report->setType(ZVReportType::constantWithName(constantName(v5.value(QStringLiteral("type")))));
    report->setGroupingKeyPaths(ZVReport::groupingKeyPathsFromNames(v5.value(QStringLiteral("groupingKeyPaths"))));
    report->setStartDate(v5.date(QStringLiteral("startDate")));
    // As with a budget item's duration, a period of another type or a missing one means that the
    // report has none.
    const QVariant period = v5.value(QStringLiteral("period"));
    report->setPeriod(period.typeId() == qMetaTypeId<QBDuration>() ? std::optional<QBDuration>(period.value<QBDuration>()) : std::nullopt);
    report->setGroupsByParent(v5.boolean(QStringLiteral("groupsByParent")));
    report->setComparisonKeyPath(v5.text(QStringLiteral("comparisonKeyPath")));
    return report;
}

// Rules, conditions, parameters and actions -------------------------------------

QBAbstractRule* ZV5DocumentImporter::importRule(const ZV5ManagedObject& v5)
{
    // Builds a rule with its condition and actions, or a group of rules. A group calls this for
    // its members, under the guard against loops. Other entities give null.
    QBAbstractRule* node = nullptr;
    if (v5.entityName() == QLatin1String("Rule")) {
        auto* rule = QBDatabaseObject::create<QBRule>(databaseManager_);
        // A rule's condition has to be a compound one, as in a report; a lone comparison is not
        // taken over.
        if (const ZV5ManagedObject* condition = v5.object(QStringLiteral("condition")))
            rule->setCondition(dynamic_cast<QBCompoundCondition*>(importCondition(*condition)));
        QList<QBAction*> actions;
        for (const ZV5ManagedObject* action : v5.objects(QStringLiteral("actions")))
            actions.append(importAction(*action));
        rule->setActions(nonNull(actions));
        node = rule;
    } else if (v5.entityName() == QLatin1String("RulesGroup")) {
        if (!enterNode(v5))
            return nullptr;
        auto* group = QBDatabaseObject::create<QBRulesGroup>(databaseManager_);
        QList<QBAbstractRule*> children;
        for (const ZV5ManagedObject* child : v5.objects(QStringLiteral("rules")))
            children.append(importRule(*child));
        group->setRules(nonNull(children));
        leaveNode(v5);
        node = group;
    } else {
        return nullptr;
    }
    copyIdentity(node, v5);
    node->setName(v5.text(QStringLiteral("name")));
    return node;
}

QBCondition* ZV5DocumentImporter::importCondition(const ZV5ManagedObject& v5)
{
    // A compound condition recurses into its parts, and a comparison has a key path, an operator
    // and at most one parameter. Unknown entities give null, so an unknown part inside a compound
    // is dropped and the rest is kept.
    QBCondition* condition = nullptr;
    if (v5.entityName() == QLatin1String("CompoundCondition")) {
        if (!enterNode(v5))
            return nullptr;
        auto* compound = QBDatabaseObject::create<QBCompoundCondition>(databaseManager_);
        // Forces the stored type into 0 to 2 before the unsigned conversion: 7 becomes 2 and -1
        // becomes 0, where a bare conversion would turn -1 into a huge number.
        compound->setType(quint32(std::clamp<qint64>(v5.integer(QStringLiteral("type")), 0, 2)));
        QList<QBCondition*> children;
        for (const ZV5ManagedObject* child : v5.objects(QStringLiteral("conditions")))
            children.append(importCondition(*child));
        compound->setConditions(nonNull(children));
        leaveNode(v5);
        condition = compound;
    } else if (v5.entityName() == QLatin1String("ComparisonCondition")) {
        auto* comparison = QBDatabaseObject::create<QBComparisonCondition>(databaseManager_);
        comparison->setKeyPath(v5.text(QStringLiteral("keyPath")));
        comparison->setOperator(v5.text(QStringLiteral("operator")));
        if (const ZV5ManagedObject* parameter = v5.object(QStringLiteral("parameter")))
            comparison->setParameter(importParameter(*parameter));
        condition = comparison;
    } else {
        return nullptr;
    }
    copyIdentity(condition, v5);
    return condition;
}

QBParameter* ZV5DocumentImporter::importParameter(const ZV5ManagedObject& v5)
{
    // The entity name picks the parameter class. The five kinds that point at one object of the
    // document share the lambda below. An unknown kind gives null, and the caller then has no
    // parameter in that place.
    const QString kind = v5.entityName();
    QBParameter* parameter = nullptr;
    // Makes a parameter whose object is filled in by request, since saved conditions may name
    // things in any order. If nothing is found the parameter stays without an object.
    auto reference = [&](const char* key) {
        auto* result = QBDatabaseObject::create<QBReferenceParameter>(databaseManager_);
        request(v5.object(QString::fromLatin1(key)), [result](QBDatabaseObject* found) {
            if (found)
                result->setObject(found);
        });
        return result;
    };
    if (kind == QLatin1String("StringParameter")) {
        auto* text = QBDatabaseObject::create<QBStringParameter>(databaseManager_);
        text->setString(v5.text(QStringLiteral("string")));
        parameter = text;
    } else if (kind == QLatin1String("DateParameter")) {
        auto* date = QBDatabaseObject::create<QBDateParameter>(databaseManager_);
        date->setType(v5.text(QStringLiteral("type")));
        date->setDate(v5.date(QStringLiteral("date")));
        date->setOperator(v5.text(QStringLiteral("operator")));
        const QVariant duration = v5.value(QStringLiteral("duration"));
        date->setDuration(duration.typeId() == qMetaTypeId<QBDuration>() ? std::optional<QBDuration>(duration.value<QBDuration>())
                                                                        : std::nullopt);
        parameter = date;
    } else if (kind == QLatin1String("NumberParameter")) {
        auto* number = QBDatabaseObject::create<QBNumberParameter>(databaseManager_);
        // The optional decimal is passed through unchanged, so a number parameter left empty stays
        // empty instead of turning into NaN or zero.
        number->setNumber(v5.decimal(QStringLiteral("number")));
        parameter = number;
    } else if (kind == QLatin1String("ColorParameter")) {
        auto* color = QBDatabaseObject::create<QBColorParameter>(databaseManager_);
        color->setColor(ZV5DerivedValues::color(v5));
        parameter = color;
    } else if (kind == QLatin1String("ObjectParameter")) {
        auto* constant = QBDatabaseObject::create<QBConstantParameter>(databaseManager_);
        const QVariant object = v5.value(QStringLiteral("object"));
        // Constants of two classes are known here. The class name has to be tested because both
        // are stored in the same form. Any other class or value leaves the parameter without a
        // constant.
        if (object.typeId() == qMetaTypeId<ZV5Constant>()) {
            const ZV5Constant value = object.value<ZV5Constant>();
            if (value.className == QLatin1String("ZVTransactionStatus"))
                constant->setConstant(ZVTransactionStatus::constantWithName(value.name));
            else if (value.className == QLatin1String("ZVInvestmentTransactionType"))
                constant->setConstant(ZVInvestmentTransactionType::constantWithName(value.name));
        }
        parameter = constant;
    } else if (kind == QLatin1String("AccountParameter")) {
        parameter = reference("account");
    } else if (kind == QLatin1String("BudgetParameter")) {
        parameter = reference("budget");
    } else if (kind == QLatin1String("CategoryParameter")) {
        parameter = reference("category");
    } else if (kind == QLatin1String("SecurityParameter")) {
        parameter = reference("security");
    } else if (kind == QLatin1String("InvoiceParameter")) {
        parameter = reference("invoice");
    } else if (kind == QLatin1String("OwnersParameter")) {
        auto* ownersParameter = QBDatabaseObject::create<ZVOwnersParameter>(databaseManager_);
        QList<ZVOwner*> owners;
        for (const ZV5ManagedObject* v5Owner : v5.objects(QStringLiteral("owners"))) {
            auto* owner = QBDatabaseObject::create<ZVOwner>(databaseManager_);
            copyIdentity(owner, *v5Owner);
            request(v5Owner->object(QStringLiteral("person")), [owner](QBDatabaseObject* found) {
                if (auto* person = dynamic_cast<ZVPerson*>(found))
                    owner->setPerson(person);
            });
            if (const auto ratio = v5Owner->decimal(QStringLiteral("ratio")))
                owner->setRatio(*ratio);
            owners.append(owner);
        }
        ownersParameter->setOwners(owners);
        parameter = ownersParameter;
    } else {
        return nullptr;
    }
    copyIdentity(parameter, v5);
    return parameter;
}

QBAction* ZV5DocumentImporter::importAction(const ZV5ManagedObject& v5)
{
    // Translates a v5 action into the current form. Most actions keep their name and parameters,
    // but three names are rearranged because the current ones expect their parameters in another
    // order or number.
    auto* action = QBDatabaseObject::create<QBAction>(databaseManager_);
    copyIdentity(action, v5);
    QString name = v5.text(QStringLiteral("name"));
    // The array counts from 0 while the attributes and setParameter count from 1, so p[0] is
    // "parameter1". Parameters the action does not have are null.
    const ZV5ManagedObject* p[5];
    for (int i = 0; i < 5; ++i)
        p[i] = v5.object(QStringLiteral("parameter%1").arg(i + 1));
    auto imported = [this](const ZV5ManagedObject* parameter) { return parameter ? importParameter(*parameter) : nullptr; };
    auto text = [this](const QString& value) {
        auto* parameter = QBDatabaseObject::create<QBStringParameter>(databaseManager_);
        parameter->setString(value);
        return parameter;
    };
    // Recognises the text parameters v5 used as keywords. A null parameter or one of another kind
    // simply does not match.
    auto isText = [](const ZV5ManagedObject* parameter, const char* value) {
        return parameter && parameter->entityName() == QLatin1String("StringParameter")
               && parameter->text(QStringLiteral("string")) == QLatin1String(value);
    };
    QList<QBParameter*> parameters;
    if (name == QLatin1String("category")) {
        // The v5 action could take a fixed amount or a ratio, which is now a separate action.
        // "category" with (Food, "amount", 12) becomes "extractCategory" with (Food, "value", 12).
        if (isText(p[1], "amount")) {
            name = QStringLiteral("extractCategory");
            parameters = {imported(p[0]), text(QStringLiteral("value")), imported(p[2])};
        } else if (isText(p[1], "ratio")) {
            const std::optional<QBDecimal> ratio = p[2] && p[2]->entityName() == QLatin1String("NumberParameter")
                                                       ? p[2]->decimal(QStringLiteral("number"))
                                                       : std::nullopt;
            // A ratio of exactly 1 means the whole amount, which remains a plain "category" action
            // with ("value", Food). A ratio of 0.3 becomes "extractCategory" with (Food, "ratio",
            // 0.3), as does a ratio that is missing or not a number parameter.
            if (ratio && ratio->compare(QBDecimal::one()) == 0) {
                parameters = {text(QStringLiteral("value")), imported(p[0])};
            } else {
                name = QStringLiteral("extractCategory");
                parameters = {imported(p[0]), text(QStringLiteral("ratio")), imported(p[2])};
            }
        }
    } else if (name == QLatin1String("linkedAccount")) {
        // The third parameter is new compared with v5 and is given as a number without value, so
        // the action has all its places filled.
        auto* empty = QBDatabaseObject::create<QBNumberParameter>(databaseManager_);
        empty->setNumber(std::nullopt);
        parameters = {imported(p[0]), imported(p[1]), empty};
    } else if (name == QLatin1String("participant")) {
        QBParameter* ratio = nullptr;
        // A ratio is taken over only when the keyword says the third parameter is one. In the
        // other cases the participant gets a ratio of 1, that is, the full share.
        if (isText(p[1], "ratio")) {
            ratio = imported(p[2]);
        } else {
            auto* one = QBDatabaseObject::create<QBNumberParameter>(databaseManager_);
            one->setNumber(QBDecimal::one());
            ratio = one;
        }
        parameters = {imported(p[0]), ratio};
    } else {
        // All five places are copied, nulls included, so a gap does not shift the parameters after
        // it: with the second one missing, the third is still set as number 3.
        for (const ZV5ManagedObject* parameter : p)
            parameters.append(imported(parameter));
    }
    action->setName(name);
    for (int i = 0; i < parameters.size(); ++i)
        action->setParameter(i + 1, parameters[i]);
    return action;
}
