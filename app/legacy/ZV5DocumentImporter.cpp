#include "legacy/ZV5DocumentImporter.h"

#include "legacy/ZV5DerivedIdentifiers.h"
#include "legacy/ZV5DerivedValues.h"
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
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

#include "foundation/QBStringExtensions.h"
#include "platform/QBLogging.h"
#include "platform/QBUndoManager.h"
#include "store/QBDocumentSynchronizationHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString ID = QStringLiteral("ID");

QBDecimal decimalOrNaN(const std::optional<QBDecimal>& value) { return value ? *value : QBDecimal::notANumber(); }

QString constantName(const QVariant& value)
{
    return value.typeId() == qMetaTypeId<ZV5Constant>() ? value.value<ZV5Constant>().name : QString();
}

bool equalTexts(const QByteArray& a, const QByteArray& b)
{
    // Constant time over the digest's length: the comparison tells nothing of where they differ.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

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
    if (className == QLatin1String("QBFolderDocumentSynchronizationHandler"))
        return QStringLiteral("QBiCloudDocumentSynchronizationHandler");
    return className;
}

// Opening ------------------------------------------------------------------------

std::unique_ptr<ZV5ManagedObjectContext> ZV5DocumentImporter::managedObjectContextAtURL(const QUrl& url, QBError* error)
{
    const QString storePath = QDir(url.toLocalFile()).filePath(StorePath);
    const QString packageName = QFileInfo(url.toLocalFile()).fileName();
    auto fail = [&](const QString& reason, int code = ZV5StoreErrorCannotOpen) -> std::unique_ptr<ZV5ManagedObjectContext> {
        if (error)
            *error = QBError(ZV5StoreErrorDomain, code,
                             QStringLiteral("The document \"%1\" cannot be read: %2").arg(packageName, reason));
        return nullptr;
    };
    if (!QFileInfo(storePath).isFile())
        return fail(QStringLiteral("it has no %1.").arg(StorePath));
    // A private copy: the user's package is never written (no migration in place,
    // no WAL checkpoint), and the copy goes when this returns. QTemporaryDir makes it 0700.
    QTemporaryDir folder;
    if (!folder.isValid())
        return fail(QStringLiteral("no private folder for its copy."));
    const QString copy = folder.filePath(QStringLiteral("persistentStore"));
    for (const QString suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (!QFileInfo::exists(storePath + suffix))
            continue;
        if (!QFile::copy(storePath + suffix, copy + suffix))
            return fail(QStringLiteral("its store cannot be copied."));
        QFile::setPermissions(copy + suffix, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    auto context = std::make_unique<ZV5ManagedObjectContext>();
    QBError readError;
    if (!context->read(copy, &readError))
        return fail(readError.message(), readError.code());
    ZV5DerivedIdentifiers::rewrite(*context);
    return context;
}

bool ZV5DocumentImporter::checkPassword(const std::optional<QString>& password, const ZV5ManagedObjectContext& context)
{
    const QVariant stored = context.metadata().value(QStringLiteral("password"));
    if (!stored.isValid())
        return true;
    if (!password)
        return false;
    return equalTexts(QB::SHA1(*password).toLatin1(), stored.toString().toUtf8());
}

bool ZV5DocumentImporter::importManagedObjectContextAtURL(const QUrl& url, QBError* error)
{
    const std::unique_ptr<ZV5ManagedObjectContext> context = managedObjectContextAtURL(url, error);
    return context && importManagedObjectContext(*context, error);
}

// Shared rules -------------------------------------------------------------------

void ZV5DocumentImporter::copyIdentity(QBDatabaseObject* object, const ZV5ManagedObject& v5)
{
    object->setID(v5.ID());
    if (v5.lastModificationDate().isValid())
        modificationDates_.append({object, v5.lastModificationDate()});
}

template <class T>
T* ZV5DocumentImporter::lookup(const ZV5ManagedObject* v5) const
{
    return v5 && !v5->ID().isEmpty() ? databaseManager_->objectWithID<T>(v5->ID()) : nullptr;
}

void ZV5DocumentImporter::request(const ZV5ManagedObject* v5, std::function<void(QBDatabaseObject*)> block)
{
    // An empty identifier runs the block at once with nothing.
    databaseManager_->requestObjectWithID(v5 ? v5->ID() : QString(), std::move(block));
}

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
    const QList<ZV5ManagedObject*> libraries = context.fetch(QStringLiteral("Library"));
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager_);
    if (libraries.isEmpty() || !library) {
        if (error)
            *error = QBError(ZV5StoreErrorDomain, ZV5StoreErrorNotAStore, QStringLiteral("The store holds no library."));
        return false;
    }
    const ZV5ManagedObject& v5 = *libraries.first();
    QBUndoManager* undo = databaseManager_->undoManager();
    if (undo)
        undo->disableUndoRegistration();
    modificationDates_.clear();

    copyIdentity(library, v5);
    importDocumentData(context);

    auto deleteAll = [](const auto& collection) {
        const auto copy = collection;
        for (auto* object : copy)
            object->deleteObject();
    };
    auto importList = [&](const QString& key, auto importer) {
        QList<std::remove_pointer_t<decltype((this->*importer)(v5))>*> result;
        for (const ZV5ManagedObject* child : v5.objects(key))
            result.append((this->*importer)(*child));
        return nonNull(result);
    };

    // Two empty lists are not handed over: nothing changes, and Qt 6.4 compares them
    // through a null pointer.
    auto assign = [](const auto& current, const auto& list, auto set) {
        if (!current.isEmpty() || !list.isEmpty())
            set(list);
    };
    deleteAll(library->currencies());
    assign(library->currencies(), importList(QStringLiteral("currencies"), &ZV5DocumentImporter::importCurrency),
           [&](const auto& list) { library->setCurrencies(list); });
    ZVCompany* company = library->companies().isEmpty() ? nullptr : library->companies().first();
    if (company)
        company->setCurrency(nullptr); // the library's first currency
    deleteAll(library->categories());
    assign(library->categories(), importList(QStringLiteral("categories"), &ZV5DocumentImporter::importCategory),
           [&](const auto& list) { library->setCategories(list); });
    assign(library->securities(), importList(QStringLiteral("securities"), &ZV5DocumentImporter::importSecurity),
           [&](const auto& list) { library->setSecurities(list); });
    assign(library->taxes(), importList(QStringLiteral("taxes"), &ZV5DocumentImporter::importTax),
           [&](const auto& list) { library->setTaxes(list); });
    assign(library->clients(), importList(QStringLiteral("clients"), &ZV5DocumentImporter::importClient),
           [&](const auto& list) { library->setClients(list); });
    if (company)
        company->setNextInvoiceNumber(v5.text(QStringLiteral("nextInvoiceNumber")));
    assign(library->invoices(), importList(QStringLiteral("invoices"), &ZV5DocumentImporter::importInvoice),
           [&](const auto& list) { library->setInvoices(list); });
    assign(library->invoiceTemplates(), importList(QStringLiteral("invoiceTemplates"), &ZV5DocumentImporter::importInvoiceTemplate),
           [&](const auto& list) { library->setInvoiceTemplates(list); });
    // Budgets (6.10) come with the budget importer.
    deleteAll(library->accounts());
    assign(library->accounts(), importList(QStringLiteral("accounts"), &ZV5DocumentImporter::importAccount),
           [&](const auto& list) { library->setAccounts(list); });
    QSet<QBDatabaseObject*> schedules;
    for (ZVAbstractTransaction* schedule : importList(QStringLiteral("scheduledTransactions"), &ZV5DocumentImporter::importTransaction))
        schedules.insert(schedule);
    if (!schedules.isEmpty() || !library->scheduledTransactions().isEmpty())
        library->setScheduledTransactions(schedules);
    // Reports (6.13), rules (6.14), the plug-in lists and data providers
    // (6.15-6.17) come with their importers.

    databaseManager_->removeAllObjectRequests();
    importSynchronizationHandlers(context);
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
    for (const ZV5ManagedObject* deleted : context.fetch(QStringLiteral("DeletedObject")))
        if (!deleted->ID().isEmpty())
            databaseManager_->addDeletedID(deleted->ID(), deleted->date(QStringLiteral("date")));
    printInfos_.clear();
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
    for (const ZV5ManagedObject* v5 : context.fetch(QStringLiteral("FiltersBarData"))) {
        // The filters bar's record belongs to the drawing layers: reached through its properties.
        QBDatabaseObject* data = databaseManager_->filtersBarData(v5->text(QStringLiteral("name")));
        if (!data)
            continue;
        copyIdentity(data, *v5);
        data->setValueForKey(ZV5DerivedValues::filtersBarValues(*v5), QStringLiteral("values"));
        // Its condition and saved conditions come with the conditions importer.
    }
}

void ZV5DocumentImporter::importSynchronizationHandlers(const ZV5ManagedObjectContext& context)
{
    activeHandlers_.clear();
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
    category->setCategories(nonNull(children));
    leaveNode(v5);
    return category;
}

ZVSecurity* ZV5DocumentImporter::importSecurity(const ZV5ManagedObject& v5)
{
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
    ZVAbstractClient* client = nullptr;
    if (v5.entityName() == QLatin1String("Client")) {
        auto* person = QBDatabaseObject::create<QBZVClient>(databaseManager_);
        person->setAddress(v5.text(QStringLiteral("address")));
        person->setMail(v5.text(QStringLiteral("mail")));
        client = person;
    } else if (v5.entityName() == QLatin1String("ClientsGroup")) {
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
            request(v5Owner->object(QStringLiteral("person")), [owner](QBDatabaseObject* person) {
                if (auto* found = dynamic_cast<ZVPerson*>(person))
                    owner->setPerson(found);
            });
            if (const auto ratio = v5Owner->decimal(QStringLiteral("ratio")))
                owner->setRatio(*ratio);
            owners.append(owner);
        }
        account->setOwners(owners);
        account->setIncludedInTotal(v5.boolean(QStringLiteral("includedInTotal")));
        importAccountInfo(account, v5);
        QSet<ZVBankStatement*> statements;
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
        for (const ZV5ManagedObject* transaction : transactions)
            if (transaction->entityName() == QLatin1String("Transaction"))
                if (auto* result = dynamic_cast<ZVTransaction*>(importTransaction(*transaction)))
                    imported.insert(result);
        person->setTransactions(imported);
        node = person;
    } else if (v5.entityName() == QLatin1String("AccountsGroup")) {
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
    if (const auto balance = v5.decimal(QStringLiteral("warningBalance")))
        node->setWarningBalance(*balance);
    return node;
}

void ZV5DocumentImporter::importAccountInfo(ZVAccount* account, const ZV5ManagedObject& v5)
{
    auto schedule = [this](const ZV5ManagedObject* v5Schedule) {
        return v5Schedule ? dynamic_cast<ZVScheduledTransaction*>(importTransaction(*v5Schedule)) : nullptr;
    };
    auto linkedHasAccount = [](const ZV5ManagedObject& info) {
        const ZV5ManagedObject* linked = info.object(QStringLiteral("linkedTransaction"));
        return linked && linked->object(QStringLiteral("account"));
    };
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
    ZVAbstractTransaction* transaction = nullptr;
    ZVScheduledTransaction* schedule = nullptr;
    if (v5.entityName() == QLatin1String("Transaction")) {
        auto* occurrence = QBDatabaseObject::create<ZVTransaction>(databaseManager_);
        if (const ZV5ManagedObject* v5Schedule = v5.object(QStringLiteral("scheduledTransaction"))) {
            request(v5Schedule, [occurrence](QBDatabaseObject* found) {
                if (auto* owner = dynamic_cast<ZVScheduledTransaction*>(found))
                    owner->addTransactions({occurrence});
                else
                    occurrence->deleteObject();
            });
        }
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
        schedule->disablePropagation();
        if (const ZV5ManagedObject* account = v5.object(QStringLiteral("account")))
            request(account, [schedule](QBDatabaseObject* found) {
                if (auto* owner = dynamic_cast<ZVAbstractAccount*>(found))
                    schedule->setAccount(owner);
            });
        const QVariant frequency = v5.value(QStringLiteral("frequency"));
        schedule->setRawFrequency(frequency.canConvert<QBDuration>() && frequency.typeId() == qMetaTypeId<QBDuration>()
                                      ? std::optional<QBDuration>(frequency.value<QBDuration>())
                                      : std::nullopt);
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
    if (v5.hasValue(QStringLiteral("links")))
        transaction->setLinksData(v5.bytes(QStringLiteral("links")));
    transaction->setHighlightColor(ZV5DerivedValues::highlightColor(v5));
    transaction->setLatitude(v5.value(QStringLiteral("latitude")));
    transaction->setLongitude(v5.value(QStringLiteral("longitude")));
    if (const ZV5ManagedObject* info = v5.object(QStringLiteral("investmentTransactionInfo")))
        transaction->setInvestmentTransactionInfo(importInvestmentTransactionInfo(*info));
    importSplits(transaction, v5);
    if (schedule)
        schedule->enablePropagation();
    return transaction;
}

void ZV5DocumentImporter::importSplits(ZVAbstractTransaction* transaction, const ZV5ManagedObject& v5)
{
    const ZV5CurrencyValue currency(ZV5DerivedValues::currency(v5));
    // A subtraction from nothing gives nothing.
    auto minus = [&](const std::optional<QBDecimal>& a, const QBDecimal& b) -> std::optional<QBDecimal> {
        if (!a)
            return std::nullopt;
        return a->decimalNumberBySubtracting(std::optional<QBDecimal>(b), &currency);
    };
    std::optional<QBDecimal> remaining = ZV5DerivedValues::amount(v5);
    std::optional<QBDecimal> withoutTaxes = ZV5DerivedValues::amountWithoutTaxes(v5);
    std::optional<QBDecimal> rate = ZV5DerivedValues::taxesRate(v5);
    for (const ZV5ManagedObject* v5Split : v5.objects(QStringLiteral("splits"))) {
        ZVAbstractTransactionSplit* split = importTransactionSplit(*v5Split);
        if (!split)
            continue;
        transaction->addSplits({split});
        split->setRawAmount(decimalOrNaN(v5Split->decimal(QStringLiteral("amount"))));
        split->setRawAmountWithoutTaxes(decimalOrNaN(v5Split->decimal(QStringLiteral("amountWithoutTaxes"))));
        split->setRawTaxesRate(decimalOrNaN(v5Split->decimal(QStringLiteral("taxesRate"))));
        const QBDecimal splitAmount = ZV5DerivedValues::amount(*v5Split);
        const std::optional<QBDecimal> splitWithoutTaxes = ZV5DerivedValues::amountWithoutTaxes(*v5Split);
        remaining = minus(remaining, splitAmount);
        if (!withoutTaxes && splitWithoutTaxes)
            withoutTaxes = ZV5DerivedValues::amount(v5);
        if (withoutTaxes)
            withoutTaxes = minus(withoutTaxes, splitWithoutTaxes ? *splitWithoutTaxes : splitAmount);
        const std::optional<QBDecimal> splitRate = ZV5DerivedValues::taxesRate(*v5Split);
        if (!rate || !splitRate || rate->compare(*splitRate) != 0)
            rate = std::nullopt;
    }
    if (remaining && !remaining->isZero()) {
        ZVAbstractTransactionSplit* missing = transaction->addSplit();
        missing->setID(transaction->ID() + QStringLiteral("/Missing"));
        missing->setRawAmount(*remaining);
        if (rate) {
            missing->setRawTaxesRate(*rate);
            withoutTaxes = std::nullopt;
        } else if (withoutTaxes && remaining->sign() == withoutTaxes->sign()
                   && remaining->absoluteDecimalNumber().compare(withoutTaxes->absoluteDecimalNumber()) >= 0) {
            missing->setRawAmountWithoutTaxes(*withoutTaxes);
        }
        const QBDecimal missingWithoutTaxes = missing->rawAmountWithoutTaxes();
        withoutTaxes = minus(withoutTaxes, missingWithoutTaxes.isNaN() ? missing->rawAmount() : missingWithoutTaxes);
    }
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
    ZVAbstractTransactionSplit* split = nullptr;
    ZVScheduledTransactionSplit* scheduledSplit = nullptr;
    if (v5.entityName() == QLatin1String("TransactionSplit")) {
        auto* generated = QBDatabaseObject::create<ZVTransactionSplit>(databaseManager_);
        const ZV5ManagedObject* v5Transaction = v5.object(QStringLiteral("transaction"));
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
    split->setCategory(lookup<ZVCategory>(v5.object(QStringLiteral("category"))));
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
        if (const auto ratio = ZV5DerivedValues::ownerRatio(*v5Owner))
            owner->setRatio(*ratio);
        owners.append(owner);
    }
    split->setOwners(owners);
}

ZVInvestmentTransactionInfo* ZV5DocumentImporter::importInvestmentTransactionInfo(const ZV5ManagedObject& v5)
{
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
