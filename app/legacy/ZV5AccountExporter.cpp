/*
 * Turns the account tree into v5 objects inserted through the document exporter, going down into
 * groups and from each account into its owners, type information, statements and transactions.
 * Accounts, persons, groups and statements are registered under their IDs, and links to objects
 * written elsewhere are made in callbacks given to the exporter's request. Where a schedule has to
 * be made up, it is built in a temporary database, exported like a real one and stripped of its
 * modification dates. That database is opened on first need, shared by the later defaults and
 * closed by closeThrowawayDocument or the destructor.
 */
#include "legacy/ZV5AccountExporter.h"

#include "legacy/ZV5DocumentExporter.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCard.h"
#include "accounts/ZVCheckbook.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVInterestRate.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "accounts/ZVPerson.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "library/ZVDatabaseManager.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"

#include "foundation/QBDuration.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"

#include <QTemporaryDir>

// The exporter is kept by reference and must outlive this object.
ZV5AccountExporter::ZV5AccountExporter(ZV5DocumentExporter& exporter) : exporter_(exporter) {}

// Defined here rather than in the header, where the types held by the two unique_ptr members are
// only declared and could not be deleted.
ZV5AccountExporter::~ZV5AccountExporter()
{
    closeThrowawayDocument();
}

// May be called more than once, as resetting an empty pointer does nothing. A default schedule
// requested afterwards opens a new temporary database.
void ZV5AccountExporter::closeThrowawayDocument()
{
    throwaway_.reset(); // before its folder goes
    throwawayFolder_.reset();
}

// Gives null for a null node and for a class it does not know, and only the latter is reported to
// the exporter as skipped. Callers must check the result before adding it to a parent.
ZV5ManagedObject* ZV5AccountExporter::exportAccount(ZVAbstractAccount* node)
{
    ZV5ManagedObject* v5 = nullptr;
    if (auto* account = dynamic_cast<ZVAccount*>(node)) {
        v5 = exporter_.insert(QStringLiteral("Account"));
        v5->setValue(QStringLiteral("number"), account->number());
        v5->setValue(QStringLiteral("webSite"), account->webSite());
        for (ZVOwner* owner : account->owners())
            v5->addObject(QStringLiteral("owners"), exportAccountOwner(owner));
        v5->setValue(QStringLiteral("includedInTotal"), account->isIncludedInTotal());
        exportAccountInfo(v5, *account);
        for (ZVBankStatement* statement : ZV5DocumentExporter::inIDOrder(account->statements()))
            v5->addObject(QStringLiteral("statements"), exportBankStatement(statement));
        for (ZVTransaction* transaction : ZV5DocumentExporter::inIDOrder(account->transactions()))
            ZV5DocumentExporter::addNew(v5, QStringLiteral("transactions"), exporter_.exportTransaction(transaction));
    } else if (auto* person = dynamic_cast<ZVPerson*>(node)) {
        v5 = exporter_.insert(QStringLiteral("Person"));
        // A person has at most one owner share, whereas an account has a list of them.
        if (person->owner())
            v5->addObject(QStringLiteral("owners"), exportAccountOwner(person->owner()));
        for (ZVTransaction* transaction : ZV5DocumentExporter::inIDOrder(person->transactions()))
            ZV5DocumentExporter::addNew(v5, QStringLiteral("transactions"), exporter_.exportTransaction(transaction));
    } else if (auto* group = dynamic_cast<ZVAccountsGroup*>(node)) {
        v5 = exporter_.insert(QStringLiteral("AccountsGroup"));
        // Children are written, and so registered, before their group is. A child that gives null
        // is left out and the rest of the group is still exported.
        for (ZVAbstractAccount* child : group->accounts())
            if (ZV5ManagedObject* written = exportAccount(child))
                v5->addObject(QStringLiteral("accounts"), written);
    } else {
        if (node)
            exporter_.skip(node->objectClass().name());
        return nullptr;
    }
    // Reached by the three known kinds only, so v5 and node are both set here.
    exporter_.setNodeFields(v5, node);
    v5->setValue(QStringLiteral("warningBalance"), ZV5DocumentExporter::decimal(node->warningBalance()));
    exporter_.registerObject(v5, node->ID());
    return v5;
}

ZV5ManagedObject* ZV5AccountExporter::exportAccountOwner(ZVOwner* owner)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("AccountOwner"));
    ZV5DocumentExporter::setIdentity(v5, owner);
    // The person is written by its own node of the tree, so it is linked through a callback and
    // not exported from here. The callback captures the pointer by value because it must not
    // depend on this function's locals.
    exporter_.request(owner->person(), [v5](ZV5ManagedObject* found) { v5->setObject(QStringLiteral("person"), found); });
    v5->setValue(QStringLiteral("ratio"), ZV5DocumentExporter::decimal(owner->ratio()));
    return v5;
}

// Adds one information object, chosen by the account's type; a type that matches no branch gets
// none. For checking, credit card, savings and loan accounts without a record, the object is still
// inserted and attached, but it has no identity, no fields and no default schedules.
void ZV5AccountExporter::exportAccountInfo(ZV5ManagedObject* v5, ZVAccount& account)
{
    const ZVAccountType* type = account.type();
    // Information that is only an ID: "<account ID>-<type name>".
    auto marker = [&](const char* entity, const char* key) {
        ZV5ManagedObject* info = exporter_.insert(QString::fromLatin1(entity));
        // Both texts are filled in by a single call, so a percent sequence inside the account's ID
        // is not taken for a placeholder. Account X with a type named T gives "X-T". The type is
        // dereferenced only in branches where it has matched a known constant.
        info->setID(QStringLiteral("%1-%2").arg(account.ID(), type->name()));
        v5->setObject(QString::fromLatin1(key), info);
    };
    if (type == ZVAccountType::checkingAccount()) {
        ZVCheckingAccountInfo* record = account.checkingAccountInfo();
        ZV5ManagedObject* info = exporter_.insert(QStringLiteral("CheckingAccountInfo"));
        if (record) {
            ZV5DocumentExporter::setIdentity(info, record);
            for (ZVCheckbook* checkbook : ZV5DocumentExporter::inIDOrder(record->checkbooks()))
                info->addObject(QStringLiteral("checkbooks"), exportCheckbook(checkbook));
            for (ZVCard* card : ZV5DocumentExporter::inIDOrder(record->cards()))
                info->addObject(QStringLiteral("cards"), exportCard(card));
        }
        v5->setObject(QStringLiteral("checkingAccountInfo"), info);
    } else if (type == ZVAccountType::creditCardAccount()) {
        ZVCreditCardAccountInfo* record = account.creditCardAccountInfo();
        ZV5ManagedObject* info = exporter_.insert(QStringLiteral("CreditCardAccountInfo"));
        v5->setObject(QStringLiteral("creditCardAccountInfo"), info);
        // The defaults are skipped as well, since they are made only for a record that exists.
        if (!record)
            return;
        ZV5DocumentExporter::setIdentity(info, record);
        info->setValue(QStringLiteral("number"), record->number());
        // The record's own pair of schedules is exported only with a linked account; otherwise a
        // default pair takes its place.
        if (record->linkedAccount()) {
            info->setObject(QStringLiteral("transfer"), exporter_.exportTransaction(record->transfer()));
            info->setObject(QStringLiteral("linkedTransaction"), exporter_.exportTransaction(record->linkedTransaction()));
        } else {
            exportDefaultTransfer(info, account, false);
        }
    } else if (type == ZVAccountType::savingsAccount()) {
        ZVSavingsAccountInfo* record = account.savingsAccountInfo();
        ZV5ManagedObject* info = exporter_.insert(QStringLiteral("SavingsAccountInfo"));
        v5->setObject(QStringLiteral("savingsAccountInfo"), info);
        if (!record)
            return;
        ZV5DocumentExporter::setIdentity(info, record);
        for (ZVInterestRate* rate : ZV5DocumentExporter::inIDOrder(record->interestRates()))
            info->addObject(QStringLiteral("interestRates"), exportInterestRate(rate));
        // The record's own schedule is used only when there is at least one rate and the schedule
        // exists. Two rates without a schedule, or a schedule without rates, both lead to the
        // default.
        if (!record->interestRates().isEmpty() && record->interest())
            info->setObject(QStringLiteral("interest"), exporter_.exportTransaction(record->interest()));
        else
            exportDefaultInterest(info);
    } else if (type == ZVAccountType::cashAccount()) {
        marker("CashAccountInfo", "cashAccountInfo");
    } else if (type == ZVAccountType::assetsAccount()) {
        marker("AssetsAccountInfo", "assetsAccountInfo");
    } else if (type == ZVAccountType::loanAccount()) {
        ZVLoanAccountInfo* record = account.loanAccountInfo();
        ZV5ManagedObject* info = exporter_.insert(QStringLiteral("LoanAccountInfo"));
        v5->setObject(QStringLiteral("loanAccountInfo"), info);
        if (!record)
            return;
        ZV5DocumentExporter::setIdentity(info, record);
        info->setValue(QStringLiteral("rate"), ZV5DocumentExporter::decimal(record->rate()));
        if (record->linkedAccount()) {
            info->setObject(QStringLiteral("transfer"), exporter_.exportTransaction(record->transfer()));
            info->setObject(QStringLiteral("linkedTransaction"), exporter_.exportTransaction(record->linkedTransaction()));
        } else {
            exportDefaultTransfer(info, account, true);
        }
        // Written with or without a linked account, so it may stand beside the default pair.
        info->setValue(QStringLiteral("linkedTransactionAmount"), ZV5DocumentExporter::decimal(record->rawLinkedTransactionAmount()));
    } else if (type == ZVAccountType::investmentAccount()) {
        marker("InvestmentAccountInfo", "investmentAccountInfo");
    }
}

// Opens the temporary database on the first call and returns the same one until it is closed. Null
// means that the folder or the database could not be created; nothing is remembered of the
// failure, so the next call tries again with a new folder.
ZVDatabaseManager* ZV5AccountExporter::throwawayManager()
{
    if (throwaway_)
        return throwaway_.get();
    throwawayFolder_ = std::make_unique<QTemporaryDir>();
    if (!throwawayFolder_->isValid())
        return nullptr;
    QBError error;
    throwaway_ = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(throwawayFolder_->filePath(QStringLiteral("Defaults.zdb"))), nullptr, false, true, &error);
    if (!throwaway_)
        qCWarning(lcQBStore).noquote() << "No document for the default schedules:" << error.message();
    return throwaway_.get();
}

// Makes a schedule in the temporary database that repeats every single unit: Month gives once a
// month, Year once a year. The name is localized, so the exported text follows the language in
// use. Null when there is no temporary database.
ZVScheduledTransaction* ZV5AccountExporter::newSchedule(const QString& ID, const QString& nameKey, int unit)
{
    ZVDatabaseManager* manager = throwawayManager();
    if (!manager)
        return nullptr;
    auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager);
    schedule->setID(ID);
    schedule->setName(QBLocalizedString(nameKey));
    schedule->setFrequency(QBDuration(unit, 1));
    return schedule;
}

// Made-up objects have no modification date of the document; their identifiers
// derive from the information's, so that two exports are the same.
ZV5ManagedObject* ZV5AccountExporter::exportMadeUp(ZVScheduledTransaction* schedule)
{
    ZV5ManagedObject* v5 = exporter_.exportTransaction(schedule);
    if (!v5)
        return nullptr;
    // Setting an empty value removes the date that exporting the schedule may have written, which
    // would reflect the moment of the export. The splits carry their own date and need the same.
    v5->setValue(QStringLiteral("lastModificationDate"), QVariant());
    for (ZV5ManagedObject* split : v5->objects(QStringLiteral("splits")))
        split->setValue(QStringLiteral("lastModificationDate"), QVariant());
    return v5;
}

void ZV5AccountExporter::exportDefaultTransfer(ZV5ManagedObject* info, const ZVAccount& account, bool loan)
{
    const QString name = loan ? QStringLiteral("Repayment") : QStringLiteral("Transfer");
    // The made-up IDs are based on the information's ID, or on the account's when that is empty,
    // so they never start from an empty text.
    const QString owner = info->ID().isEmpty() ? account.ID() : info->ID();
    ZVScheduledTransaction* onAccount = newSchedule(ZV5DocumentExporter::madeUpID(owner, QStringLiteral("transfer")), name, QBDuration::Month);
    ZVScheduledTransaction* other = newSchedule(ZV5DocumentExporter::madeUpID(owner, QStringLiteral("linkedTransaction")), name, QBDuration::Month);
    // Both schedules or neither: if one is missing, the information is left without a transfer and
    // without a linked transaction.
    if (!onAccount || !other)
        return;
    // The split's ID is made from its schedule's ID and its position, which keeps the three splits
    // of a loan repayment apart and the same from one export to the next.
    auto addSplit = [](ZVScheduledTransaction* schedule, int position) {
        ZVAbstractTransactionSplit* split = schedule->addSplit();
        split->setID(ZV5DocumentExporter::madeUpID(schedule->ID(), QString::number(position)));
        return split;
    };
    ZVAbstractTransactionSplit* split = addSplit(onAccount, 0);
    ZVAbstractTransactionSplit* counterpart = addSplit(other, 0);
    // For a loan, the other schedule gets three splits: Capital at 0, Interest at 1 and Insurance
    // at 2. Only Capital is linked to the account's split. For a credit card, each schedule has
    // one split without a comment.
    if (loan) {
        counterpart->setComment(QBLocalizedString(QStringLiteral("Capital")));
        addSplit(other, 1)->setComment(QBLocalizedString(QStringLiteral("Interest")));
        addSplit(other, 2)->setComment(QBLocalizedString(QStringLiteral("Insurance")));
    }
    // The link has to be in place before either schedule is exported, because the export reads the
    // schedules as they are at that moment.
    split->setLinkedSplit(counterpart);
    ZV5ManagedObject* transfer = exportMadeUp(onAccount);
    // Schedule A belongs to the account in the user's document, which the throwaway one lacks.
    exporter_.request(account.ID(), [transfer](ZV5ManagedObject* found) {
        // The transfer is null when its export gave nothing, so it is checked along with the
        // account found.
        if (transfer && found)
            transfer->setObject(QStringLiteral("account"), found);
    });
    info->setObject(QStringLiteral("transfer"), transfer);
    info->setObject(QStringLiteral("linkedTransaction"), exportMadeUp(other));
}

// The ID derives from the information's alone, with no fallback to the account, so the caller sets
// the information's identity first. Without a temporary database the information simply has no
// interest schedule.
void ZV5AccountExporter::exportDefaultInterest(ZV5ManagedObject* info)
{
    const QString ID = ZV5DocumentExporter::madeUpID(info->ID(), QStringLiteral("interest"));
    if (ZVScheduledTransaction* interest = newSchedule(ID, QStringLiteral("Interest"), QBDuration::Year))
        info->setObject(QStringLiteral("interest"), exportMadeUp(interest));
}

// Like cards and interest rates, a checkbook is not registered under its ID here; the caller
// attaches the returned object to its parent.
ZV5ManagedObject* ZV5AccountExporter::exportCheckbook(ZVCheckbook* checkbook)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("Checkbook"));
    ZV5DocumentExporter::setIdentity(v5, checkbook);
    v5->setValue(QStringLiteral("name"), checkbook->name());
    v5->setValue(QStringLiteral("nextCheckNumber"), checkbook->nextCheckNumber());
    return v5;
}

ZV5ManagedObject* ZV5AccountExporter::exportCard(ZVCard* card)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("Card"));
    ZV5DocumentExporter::setIdentity(v5, card);
    v5->setValue(QStringLiteral("name"), card->name());
    v5->setValue(QStringLiteral("number"), card->number());
    return v5;
}

ZV5ManagedObject* ZV5AccountExporter::exportInterestRate(ZVInterestRate* rate)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("InterestRate"));
    ZV5DocumentExporter::setIdentity(v5, rate);
    v5->setValue(QStringLiteral("date"), ZV5DocumentExporter::date(rate->date()));
    // The document's time zone name goes with the date, as it does for the dates of budget items
    // and periods.
    v5->setValue(QStringLiteral("timeZoneName"), exporter_.timeZoneName());
    v5->setValue(QStringLiteral("rate"), ZV5DocumentExporter::decimal(rate->rate()));
    return v5;
}

ZV5ManagedObject* ZV5AccountExporter::exportBankStatement(ZVBankStatement* statement)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("BankStatement"));
    ZV5DocumentExporter::setIdentity(v5, statement);
    v5->setValue(QStringLiteral("date"), ZV5DocumentExporter::date(statement->date()));
    v5->setValue(QStringLiteral("name"), statement->name());
    v5->setValue(QStringLiteral("startingBalance"), ZV5DocumentExporter::decimal(statement->startingBalance()));
    v5->setValue(QStringLiteral("endingBalance"), ZV5DocumentExporter::decimal(statement->endingBalance()));
    // Registered so that other exported objects can be linked to the statement by its ID.
    exporter_.registerObject(v5, statement->ID());
    return v5;
}
