/*
 * Keeps a bank account in step with the objects that hang on it: its owner shares, the detail
 * record that goes with its type, its bank statements and its web form fields in a secret store.
 * Edits to records and statements register an undo, while loading, copying and unarchiving attach
 * objects under a LoadingScope without one. A type change reaches furthest: it replaces the detail
 * records, then adds or drops the investment part of the transactions and schedules booked here.
 * Changed balances, positions and shares are passed on to the owning persons, which the parent
 * group chain does not reach.
 */
#include "accounts/ZVAccount.h"

#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCard.h"
#include "accounts/ZVCheckbook.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVDeferredDebit.h"
#include "accounts/ZVFinancialInstitution.h"
#include "accounts/ZVInterestRate.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "accounts/ZVOpeningBalance.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "accounts/ZVTransactionSplitOwner.h"
#include "accounts/ZVSecretStore.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include <QCollator>
#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include "accounts/ZVAccountType.h"
#include "accounts/ZVLAccount.h"
#include "accounts/ZVPerson.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "store/QBDatabaseResultSet.h"
#include "accounts/ZVCurrency.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAccount, ZVAbstractAccount, [](QBStoredClassBuilder<ZVAccount>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.field({QStringLiteral("number"), QBColumnEncoding::String}, &ZVAccount::number, &ZVAccount::setNumber)
        .archivedAs(QStringLiteral("number"));
    c.field({QStringLiteral("webSite"), QBColumnEncoding::String}, &ZVAccount::webSite, &ZVAccount::setWebSite)
        .archivedAs(QStringLiteral("webSite"));
    c.field({QStringLiteral("includedInTotal"), QBColumnEncoding::Bool}, &ZVAccount::isIncludedInTotal,
            &ZVAccount::setIncludedInTotal)
        .archivedAs(QStringLiteral("includedInTotal"));
    // The accessors are lambdas because the column deals in QBConstant while the account wants a
    // ZVAccountType; a constant of another kind casts to null and so reads as no type. alsoSetBy
    // names the member function that setStoredValue is instantiated with in setType.
    c.field(
         {QStringLiteral("type"), QBColumnEncoding::Constant},
         [](const ZVAccount& account) -> const QBConstant* { return account.type(); },
         [](ZVAccount& account, const QBConstant* type) { account.setType(dynamic_cast<const ZVAccountType*>(type)); })
        .alsoSetBy(&ZVAccount::setType)
        .archivedAs(QStringLiteral("type"));
    // The column carries the record's name but holds its ID, under the key ending in "ID"; the
    // plain key is the property below that answers the record itself. These four have no archive
    // key, since encodeWithCoder writes the whole records instead of their IDs.
    c.field({QStringLiteral("checkingAccountInfo"), QBColumnEncoding::String, QStringLiteral("checkingAccountInfoID")},
            &ZVAccount::checkingAccountInfoID, &ZVAccount::setCheckingAccountInfoID);
    c.field({QStringLiteral("creditCardAccountInfo"), QBColumnEncoding::String,
             QStringLiteral("creditCardAccountInfoID")},
            &ZVAccount::creditCardAccountInfoID, &ZVAccount::setCreditCardAccountInfoID);
    c.field({QStringLiteral("savingsAccountInfo"), QBColumnEncoding::String, QStringLiteral("savingsAccountInfoID")},
            &ZVAccount::savingsAccountInfoID, &ZVAccount::setSavingsAccountInfoID);
    c.field({QStringLiteral("loanAccountInfo"), QBColumnEncoding::String, QStringLiteral("loanAccountInfoID")},
            &ZVAccount::loanAccountInfoID, &ZVAccount::setLoanAccountInfoID);
    c.list(QStringLiteral("owners"), &ZVAccount::owners);
    c.property(QStringLiteral("checkingAccountInfo"), &ZVAccount::checkingAccountInfo);
    c.property(QStringLiteral("creditCardAccountInfo"), &ZVAccount::creditCardAccountInfo);
    c.property(QStringLiteral("savingsAccountInfo"), &ZVAccount::savingsAccountInfo);
    c.property(QStringLiteral("loanAccountInfo"), &ZVAccount::loanAccountInfo);
    c.property(QStringLiteral("statements"), &ZVAccount::statements);
    c.property(QStringLiteral("numberCompletions"), &ZVAccount::numberCompletions)
        .dependsOn({QStringLiteral("checkingAccountInfo.checkbooks")});
    c.property(QStringLiteral("defaultIcon"), &ZVAccount::defaultIcon).dependsOn({QStringLiteral("type")});
    c.creatable();
})

using namespace ZVModelSupport;

// Only the type is set here, with no checking record behind it. A newly created account gets its
// record in awakeFromCreation, a stored one in loadAccountInfos.
ZVAccount::ZVAccount() : type_(ZVAccountType::checkingAccount()) {}
ZVAccount::~ZVAccount() = default;

// An empty name is replaced before the base sees it, so the default name goes through the same
// steps as a typed one and a second unnamed account among the same siblings gets a number.
void ZVAccount::setName(const QString& name)
{
    ZVAbstractAccount::setName(name.isEmpty() ? QBLocalizedString(QStringLiteral("NewAccount")) : name);
}

void ZVAccount::setNumber(const QString& number)
{
    setStoredValue<&ZVAccount::setNumber>(number_, number);
}

void ZVAccount::setWebSite(const QString& webSite)
{
    setStoredValue<&ZVAccount::setWebSite>(webSite_, webSite);
}

void ZVAccount::setIncludedInTotal(bool included)
{
    setStoredValue<&ZVAccount::setIncludedInTotal>(includedInTotal_, included);
}

// The type is cleared directly before setType because the constructor has already left it at
// checking: setStoredValue would report no change, setType would return early, and the new account
// would have no checking record.
void ZVAccount::awakeFromCreation()
{
    ZVAbstractAccount::awakeFromCreation();
    setIncludedInTotal(true);
    // Through the setter, so that the checking record is made with its derived ID.
    type_ = nullptr;
    setType(ZVAccountType::checkingAccount());
}

// Stores the type, then rebuilds what depends on it. Outside loading, null becomes checking:
// setType(nullptr) on a savings account drops its savings record and makes a checking one. While
// loading, it stops after storing, since the records are then attached from their own rows or
// archive entries.
void ZVAccount::setType(const ZVAccountType* type)
{
    // A stored name no type knows reads as none; an edit never clears the type.
    const ZVAccountType* value = type || isLoadingValues() ? type : ZVAccountType::checkingAccount();
    if (!setStoredValue<&ZVAccount::setType>(type_, value) || isLoadingValues())
        return;
    // Dropped before the undo test, because undo and redo change the type as well and the cached
    // positions depend on it.
    invalidateSecurityInfos();
    // Undo and redo bring the records and investment parts back through their own steps.
    if (isUndoingOrRedoing(this))
        return;
    updateAccountInfos();
    updateInvestmentParts();
}

// Gives the account the record of its current type and clears the other three, each setter
// deleting the record it replaces. From savings to loan, the savings record is deleted and a loan
// record made; a cash, assets or investment account ends with none. Without a manager there is
// nowhere to create records, so nothing changes.
void ZVAccount::updateAccountInfos()
{
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return;
    using T = ZVAccountType;
    setCheckingAccountInfo(type_ == T::checkingAccount() ? create<ZVCheckingAccountInfo>(manager) : nullptr);
    setCreditCardAccountInfo(type_ == T::creditCardAccount() ? create<ZVCreditCardAccountInfo>(manager) : nullptr);
    setSavingsAccountInfo(type_ == T::savingsAccount() ? create<ZVSavingsAccountInfo>(manager) : nullptr);
    setLoanAccountInfo(type_ == T::loanAccount() ? create<ZVLoanAccountInfo>(manager) : nullptr);
    // Has to follow the setters: they put the new record's first ID in the column field, and this
    // replaces it with the derived one.
    updateAccountInfoID();
}

// Makes the rows booked here agree with the type: in an investment account each gets an investment
// part if it lacks one, in any other account each loses the part it has. Rows that already agree
// are left alone, so a second run changes nothing.
void ZVAccount::updateInvestmentParts()
{
    const bool investment = type_ == ZVAccountType::investmentAccount();
    // Rows are gathered first and changed afterwards, so that no setter runs while the transaction
    // set or the library's schedules are being walked.
    QList<ZVAbstractTransaction*> rows;
    for (ZVTransaction* transaction : rawTransactions())
        rows.append(transaction);
    // Schedules are not in the account's transaction set, so they are looked up in the library;
    // outside a library only the booked transactions are handled.
    if (ZVLibrary* root = library()) {
        for (QBDatabaseObject* object : root->scheduledTransactions()) {
            auto* schedule = dynamic_cast<ZVScheduledTransaction*>(object);
            if (schedule && !schedule->isDeleted() && schedule->account() == this)
                rows.append(schedule);
        }
    }
    for (ZVAbstractTransaction* row : rows) {
        if (investment && !row->investmentTransactionInfo())
            row->setInvestmentTransactionInfo(create<ZVInvestmentTransactionInfo>(databaseManager()));
        else if (!investment && row->investmentTransactionInfo())
            row->setInvestmentTransactionInfo(nullptr);
    }
}

// Derives the record's ID from the account's: account "A1" with a type named "T" gives "A1-T".
// Record and column field are written together, because loadAccountInfos finds the record by the
// ID in that field. Types without a record, and a missing record, leave everything as it is.
void ZVAccount::updateAccountInfoID()
{
    using T = ZVAccountType;
    ZVAccountInfo* info = nullptr;
    if (type_ == T::checkingAccount())
        info = checkingAccountInfo_;
    else if (type_ == T::creditCardAccount())
        info = creditCardAccountInfo_;
    else if (type_ == T::savingsAccount())
        info = savingsAccountInfo_;
    else if (type_ == T::loanAccount())
        info = loanAccountInfo_;
    if (!info || !type_)
        return;
    info->setID(fillFormat(QStringLiteral("%@-%@"), {ID(), type_->name()}));
    // The last branch can only mean a loan: for the types without a record, info stayed null and
    // the function has already returned.
    QString& IDField = type_ == T::checkingAccount()     ? checkingAccountInfoID_
                       : type_ == T::creditCardAccount() ? creditCardAccountInfoID_
                       : type_ == T::savingsAccount()    ? savingsAccountInfoID_
                                                         : loanAccountInfoID_;
    // Written directly rather than through the ID setter, so this derived value takes none of that
    // setter's steps.
    IDField = info->ID();
}

QImage ZVAccount::defaultIcon() const
{
    return type_ ? type_->icon() : QImage();
}

// Common body of the four record setters. The caller passes its own setter, so that the undo runs
// through here again and registers the redo. Setting the record already held does nothing, which
// also keeps it from being deleted as its own predecessor.
template <class Info>
void ZVAccount::replaceAccountInfo(Info*& field, Info* info, void (ZVAccount::*setter)(Info*), QString& IDField,
                                   QAnyStringView key)
{
    if (field == info)
        return;
    Info* old = field;
    // The undo holds a plain pointer to the old record, so a deleted record has to stay in memory
    // for as long as this step can be undone.
    registerUndo([this, old, setter] { (this->*setter)(old); });
    field = info;
    if (old) {
        old->setAccount(nullptr);
        // Undo and redo restore the old record's deletion through its own steps.
        if (!old->isDeleted() && !isUndoingOrRedoing(this))
            old->deleteObject();
    }
    if (info)
        info->setAccount(this);
    // The column field follows the record, and is emptied when there is none, so that a later load
    // does not look for a replaced record.
    IDField = info ? info->ID() : QString();
    didChangeValueForKey(key);
    addModification();
}

void ZVAccount::setCheckingAccountInfo(ZVCheckingAccountInfo* info)
{
    replaceAccountInfo(checkingAccountInfo_, info, &ZVAccount::setCheckingAccountInfo, checkingAccountInfoID_,
                       u"checkingAccountInfo");
}

void ZVAccount::setCreditCardAccountInfo(ZVCreditCardAccountInfo* info)
{
    replaceAccountInfo(creditCardAccountInfo_, info, &ZVAccount::setCreditCardAccountInfo, creditCardAccountInfoID_,
                       u"creditCardAccountInfo");
}

void ZVAccount::setSavingsAccountInfo(ZVSavingsAccountInfo* info)
{
    replaceAccountInfo(savingsAccountInfo_, info, &ZVAccount::setSavingsAccountInfo, savingsAccountInfoID_,
                       u"savingsAccountInfo");
}

void ZVAccount::setLoanAccountInfo(ZVLoanAccountInfo* info)
{
    replaceAccountInfo(loanAccountInfo_, info, &ZVAccount::setLoanAccountInfo, loanAccountInfoID_,
                       u"loanAccountInfo");
}

// Checkbook names come first, then card names, each group sorted and freed of repeats on its own:
// checkbooks "Book 10", "Book 2", "Book 2" and card "Blue" give "Book 2", "Book 10", "Blue". A
// name found in both groups appears twice. Accounts without a checking record offer none.
QStringList ZVAccount::numberCompletions() const
{
    if (!checkingAccountInfo_)
        return {};
    // The user's collation, case-insensitive, digits as numbers.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto sortedDistinct = [&collator](QStringList names) {
        // This comparison is case-sensitive, unlike the sort: "Book" and "book" both stay and end
        // up next to each other.
        names.removeDuplicates();
        std::sort(names.begin(), names.end(),
                  [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        return names;
    };
    QStringList checkbooks;
    for (const ZVCheckbook* checkbook : checkingAccountInfo_->checkbooks()) {
        if (!checkbook->isDeleted())
            checkbooks.append(checkbook->name());
    }
    QStringList cards;
    for (const ZVCard* card : checkingAccountInfo_->cards()) {
        if (!card->isDeleted())
            cards.append(card->name());
    }
    return sortedDistinct(checkbooks) + sortedDistinct(cards);
}

// Statements ------------------------------------------------------------------

void ZVAccount::setStatements(const QSet<ZVBankStatement*>& statements)
{
    // An equal set returns before an undo is registered, so no empty step reaches the undo list.
    if (statements == statements_)
        return;
    const QSet<ZVBankStatement*> old = statements_;
    registerUndo([this, old] { setStatements(old); });
    // Old statements are detached before the new ones are attached. A statement in both sets is
    // cleared and then set again; in the other order it would end up in the set with no account.
    for (ZVBankStatement* statement : old)
        statement->setAccount(nullptr);
    statements_ = statements;
    for (ZVBankStatement* statement : statements_)
        statement->setAccount(this);
    didChangeValueForKey(u"statements", QBKeyValueChange::setting());
}

void ZVAccount::addStatements(const QSet<ZVBankStatement*>& statements)
{
    // Only the statements not yet here count, for the undo too. With A and B present, adding B and
    // C registers the removal of C alone, so undoing leaves B in place.
    QSet<ZVBankStatement*> added = statements - statements_;
    added.remove(nullptr);
    if (added.isEmpty())
        return;
    registerUndo([this, added] { removeStatements(added); });
    statements_ += added;
    for (ZVBankStatement* statement : added)
        statement->setAccount(this);
    didChangeValueForKey(u"statements", QBKeyValueChange::setting());
}

void ZVAccount::removeStatements(const QSet<ZVBankStatement*>& statements)
{
    // Cut down to actual members, so the undo never adds a statement that was not here before.
    const QSet<ZVBankStatement*> removed = statements & statements_;
    if (removed.isEmpty())
        return;
    registerUndo([this, removed] { addStatements(removed); });
    statements_ -= removed;
    for (ZVBankStatement* statement : removed) {
        // A statement that has already been given to another account keeps it; only those still
        // pointing here are cleared.
        if (statement->account() == this)
            statement->setAccount(nullptr);
    }
    didChangeValueForKey(u"statements", QBKeyValueChange::setting());
}

// Joins statements that were read or copied, without undo or change notice. Null and deleted ones
// are left out. The LoadingScope makes the assignment count as loading, not as an edit of the
// statement.
void ZVAccount::adoptStatements(const QSet<ZVBankStatement*>& statements)
{
    for (ZVBankStatement* statement : statements) {
        if (!statement || statement->isDeleted())
            continue;
        statements_.insert(statement);
        QBDatabaseObject::LoadingScope loading(statement);
        statement->setAccount(this);
    }
}

// The base invalidates the balances; positions are computed from the transactions too, so an
// investment account must also drop those. This comes after the base call, so that positions read
// from here on are computed from the new set. The add and remove forms below follow the same
// order.
void ZVAccount::setTransactions(const QSet<ZVTransaction*>& transactions)
{
    ZVAbstractAccount::setTransactions(transactions);
    if (type_ == ZVAccountType::investmentAccount())
        invalidateSecurityInfos();
}

void ZVAccount::addTransactions(const QSet<ZVTransaction*>& transactions)
{
    ZVAbstractAccount::addTransactions(transactions);
    if (type_ == ZVAccountType::investmentAccount())
        invalidateSecurityInfos();
}

// Needs its own override: the base's single form works without building a set, so positions would
// stay stale if only the set form dropped them.
void ZVAccount::addTransaction(ZVTransaction* transaction)
{
    ZVAbstractAccount::addTransaction(transaction);
    if (type_ == ZVAccountType::investmentAccount())
        invalidateSecurityInfos();
}

void ZVAccount::removeTransactions(const QSet<ZVTransaction*>& transactions)
{
    ZVAbstractAccount::removeTransactions(transactions);
    if (type_ == ZVAccountType::investmentAccount())
        invalidateSecurityInfos();
}

// Web form fields ---------------------------------------------------------------

namespace {

// One pointer for the whole process, shared by all accounts. The static sits in a function, so it
// exists whenever it is first asked for, and the returned reference lets setSecretStore assign it.
ZVSecretStore*& secretStoreOverride()
{
    static ZVSecretStore* store = nullptr;
    return store;
}

ZVSecretStore* secretStore()
{
    return secretStoreOverride() ? secretStoreOverride() : ZVSecretStore::keychain();
}

} // namespace

// Null goes back to the keychain. The store is not owned: the caller must keep it alive until
// another one is set.
void ZVAccount::setSecretStore(ZVSecretStore* store)
{
    secretStoreOverride() = store;
}

// Named after the running executable, so an executable called "Ledger" uses "Ledger Web". Under
// another executable name the lookup goes to a different service and does not find fields stored
// before.
QString ZVAccount::webStoredFieldsService()
{
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return fillFormat(QStringLiteral("%@ Web"), {executable.isEmpty() ? QStringLiteral("Zelvano") : executable});
}

QString ZVAccount::webStoredFields() const
{
    // Keyed by ID: another document's account of the same name never shares the
    // item, and a rename keeps it.
    if (ID().isEmpty())
        return {};
    QBError error;
    const QString fields = secretStore()->password(webStoredFieldsService(), ID(), &error);
    // A null result has two meanings: with an error message the read failed and is logged, without
    // one there is simply nothing stored. The caller gets null in both cases.
    if (fields.isNull() && !error.message().isEmpty())
        qCWarning(lcZVModel) << "web form fields could not be read:" << error.message();
    return fields;
}

void ZVAccount::setWebStoredFields(const QString& fields)
{
    // The ID is the item's key, so an account that has none yet can store nothing.
    if (ID().isEmpty())
        return;
    QBError error;
    // The value itself never reaches the log.
    if (!secretStore()->setPassword(fields, webStoredFieldsService(), ID(), &error))
        qCWarning(lcZVModel) << "web form fields could not be stored:" << error.message();
}

void ZVAccount::setDeleted(bool deleted)
{
    // A repeated call with the same state must not touch the secret. After a first deletion the
    // store is already emptied; a second pass would read nothing and overwrite the copy kept for
    // undo.
    if (deleted == isDeleted()) {
        ZVAbstractAccount::setDeleted(deleted);
        return;
    }
    // The secret leaves with the account and comes back with its undo.
    if (deleted) {
        // The copy lives only in this object's memory, so the fields can be brought back only
        // while this object exists.
        deletedWebStoredFields_ = webStoredFields();
        if (!deletedWebStoredFields_.isEmpty())
            setWebStoredFields(QString());
    } else if (!deletedWebStoredFields_.isEmpty()) {
        // Needs the account's ID unchanged since the deletion, as the fields are written back
        // under it.
        setWebStoredFields(deletedWebStoredFields_);
        deletedWebStoredFields_.clear();
    }
    ZVAbstractAccount::setDeleted(deleted);
}

// Overwrites icon and web site without looking at what was there, even when the institution's own
// values are empty.
void ZVAccount::setValuesFromFinancialInstitution(const ZVFinancialInstitution* institution)
{
    if (!institution)
        return;
    setIcon(institution->icon());
    setWebSite(institution->webURL());
}

bool ZVAccount::canMakeDeferredDebit() const
{
    return ZVDeferredDebit::canMake(this);
}

void ZVAccount::makeDeferredDebitFromDate(const QDateTime& from, const QDateTime& to)
{
    ZVDeferredDebit::make(this, from, to);
}

ZVTransaction* ZVAccount::createInitialBalanceTransactionWithAmount(const QBDecimal& amount)
{
    return ZVOpeningBalance::create(this, amount);
}

// This and the three setters after it only store the ID that a row holds. They do not fetch or
// attach the record; loadAccountInfos does that once the columns are read.
void ZVAccount::setCheckingAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setCheckingAccountInfoID>(checkingAccountInfoID_, ID);
}

void ZVAccount::setCreditCardAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setCreditCardAccountInfoID>(creditCardAccountInfoID_, ID);
}

void ZVAccount::setSavingsAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setSavingsAccountInfoID>(savingsAccountInfoID_, ID);
}

void ZVAccount::setLoanAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setLoanAccountInfoID>(loanAccountInfoID_, ID);
}

// Only cash and assets accounts follow the user's preference; every other type, and an account
// with no type, answers false without reading it.
bool ZVAccount::validatesTransactionsAutomatically() const
{
    if (type_ != ZVAccountType::cashAccount() && type_ != ZVAccountType::assetsAccount())
        return false;
    return QBUserDefaults::standardUserDefaults()->boolForKey(ValidateCashAssetsPersonAccountsTransactionsKey);
}

// Fills the positions and both of their balances from one computation, so reading one of the three
// caches spares the work for the others. Other account types, and an investment account before a
// computation is installed, take the base's way.
void ZVAccount::computeSecurityInfos()
{
    const SecurityInfosComputation& computation = securityInfosComputation();
    if (type_ != ZVAccountType::investmentAccount() || !computation.ofAccount) {
        ZVAbstractAccount::computeSecurityInfos();
        return;
    }
    SecurityPositions positions = computation.ofAccount(*this);
    // Only the list is moved out, so the two balances of the same struct can still be read below.
    setSecurityInfos(std::move(positions.infos));
    setSecuritiesBalance(positions.balance);
    setSecuritiesClearedBalance(positions.clearedBalance);
}

// Owners ----------------------------------------------------------------------

const QBClass& ZVAccount::ownersClass()
{
    return ZVAccountOwner::staticClass();
}

QList<const QBClass*> ZVAccount::archiveClasses()
{
    // The account's class and those of the objects archived along with it. Bank statements are
    // missing here just as they are in encodeWithCoder.
    return {&staticClass(),
            &ZVAccountOwner::staticClass(),
            &ZVCheckingAccountInfo::staticClass(),
            &ZVCheckbook::staticClass(),
            &ZVCard::staticClass(),
            &ZVCreditCardAccountInfo::staticClass(),
            &ZVSavingsAccountInfo::staticClass(),
            &ZVInterestRate::staticClass(),
            &ZVLoanAccountInfo::staticClass(),
            // The schedules the card, savings and loan records own.
            &ZVScheduledTransaction::staticClass(),
            &ZVScheduledTransactionSplit::staticClass(),
            &ZVTransactionSplitOwner::staticClass()};
}

// Handed to the owner list helpers as their callback. It drops the person's cached total over
// owned accounts, which a changed share makes stale; an owner without a person has nothing to
// drop.
void ZVAccount::ownerLinked(ZVOwner* owner) const
{
    if (ZVPerson* person = owner->person())
        person->invalidateOwnedAccountsBalance();
}

// The result is compared with a copy taken beforehand, not with the argument, so the walk over the
// whole tree is made only when the list really changed.
void ZVAccount::setOwners(const QList<ZVOwner*>& owners)
{
    // The old owners' persons lose their share, the new ones' gain one.
    const QList<ZVOwner*> old = owners_;
    setOwnersIn(owners_, owners, [this](ZVOwner* owner) { ownerLinked(owner); });
    if (old != owners_)
        invalidateAccountsSituations();
}

void ZVAccount::insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes)
{
    const qsizetype before = owners_.size();
    insertOwnersIn(owners_, owners, indexes, [this](ZVOwner* owner) { ownerLinked(owner); });
    // Inserting can only lengthen the list, so an unchanged size means nothing was added. Removal
    // below relies on the same test the other way round.
    if (owners_.size() != before)
        invalidateAccountsSituations();
}

void ZVAccount::removeOwnersAtIndexes(const QList<qsizetype>& indexes)
{
    const qsizetype before = owners_.size();
    removeOwnersAtIndexesIn(owners_, indexes, [this](ZVOwner* owner) { ownerLinked(owner); });
    if (owners_.size() != before)
        invalidateAccountsSituations();
}






// Replaces all owners by one: the first person in the library's flat list, with a ratio of one,
// the full share. With no person in the library, or no library, the account ends up without
// owners.
void ZVAccount::setDefaultOwners()
{
    deleteOwners(owners_);
    QList<ZVOwner*> owners;
    if (ZVLibrary* root = library()) {
        for (ZVAbstractAccount* node : root->flatAccounts(false)) {
            auto* person = dynamic_cast<ZVPerson*>(node);
            if (!person)
                continue;
            if (auto* owner = QBDatabaseObject::create<ZVAccountOwner>(databaseManager())) {
                // Person and ratio are filled in before setOwners links the owner, so that
                // ownerLinked finds the person to notify.
                owner->setPerson(person);
                owner->setRatio(QBDecimal::one());
                owners.append(owner);
            }
            break;
        }
    }
    setOwners(owners);
}

// Goes over every node and not just this account, since a situation is kept per person and a
// changed share here can show at other nodes. The cost grows with the tree, so callers first check
// that the owners changed.
void ZVAccount::invalidateAccountsSituations() const
{
    if (ZVLibrary* root = library()) {
        for (ZVAbstractAccount* node : root->flatAccounts(true))
            node->invalidateSituations();
    }
}

// The base passes the invalidation up to the parent group, but the owners are persons elsewhere in
// the tree and have to be told directly. They are told even when nothing was cached here, as a
// person may still hold a total of its own.
void ZVAccount::invalidateBalances()
{
    ZVAbstractAccount::invalidateBalances();
    for (const ZVOwner* owner : std::as_const(owners_)) {
        if (ZVPerson* person = owner->person()) {
            person->invalidateOwnedAccountsBalance();
            person->invalidateSituations();
        }
    }
}

// The value of positions counts in what a person owns, so the owners' totals go too. Situations
// stay, unlike in invalidateBalances.
void ZVAccount::invalidateSecurityInfos()
{
    ZVAbstractAccount::invalidateSecurityInfos();
    for (const ZVOwner* owner : std::as_const(owners_)) {
        if (ZVPerson* person = owner->person())
            person->invalidateOwnedAccountsBalance();
    }
}

// With no type, the icon name the base put in the snapshot remains.
ZVLAccount ZVAccount::lightRepresentation() const
{
    ZVLAccount snapshot = ZVAbstractAccount::lightRepresentation();
    if (type_)
        snapshot.setIconName(type_->name());
    return snapshot;
}

namespace {

// Chooses the comparison function, and with it how the two values are unpacked from their
// variants.
enum class Comparison { Value, Date, Reference, Percentage, Amount };

// One row of the table below. The first component of keyPath names the detail record, which is
// tested for presence before the rest is followed; localizationKey becomes the key of the
// resulting change.
struct RecordComparison {
    const char* keyPath;
    Comparison comparison;
    const char* localizationKey;
};

// The parts of the detail records compared as part of the account, in order;
// a record absent on one side gives none on that side.
constexpr RecordComparison recordComparisons[] = {
    {"creditCardAccountInfo.number", Comparison::Value, "Account.creditCardAccountInfo.number"},
    {"creditCardAccountInfo.linkedAccount", Comparison::Reference, "Account.creditCardAccountInfo.linkedAccount"},
    {"creditCardAccountInfo.transfer.date", Comparison::Date, "Account.creditCardAccountInfo.transfer.date"},
    {"creditCardAccountInfo.transfer.rawValueDate", Comparison::Date,
     "Account.creditCardAccountInfo.transfer.valueDate"},
    {"creditCardAccountInfo.transfer.frequency", Comparison::Value, "Account.creditCardAccountInfo.transfer.frequency"},
    {"creditCardAccountInfo.linkedTransaction.name", Comparison::Value,
     "Account.creditCardAccountInfo.linkedTransaction.name"},
    {"savingsAccountInfo.interest.date", Comparison::Date, "Account.savingsAccountInfo.interest.date"},
    {"savingsAccountInfo.interest.frequency", Comparison::Value, "Account.savingsAccountInfo.interest.frequency"},
    {"loanAccountInfo.rate", Comparison::Percentage, "Account.loanAccountInfo.rate"},
    {"loanAccountInfo.linkedAccount", Comparison::Reference, "Account.loanAccountInfo.linkedAccount"},
    {"loanAccountInfo.transfer.date", Comparison::Date, "Account.loanAccountInfo.transfer.date"},
    {"loanAccountInfo.transfer.frequency", Comparison::Value, "Account.loanAccountInfo.transfer.frequency"},
    {"loanAccountInfo.transfer.numberOfOccurrences", Comparison::Value,
     "Account.loanAccountInfo.transfer.numberOfOccurrences"},
    {"loanAccountInfo.linkedTransaction.name", Comparison::Value, "Account.loanAccountInfo.linkedTransaction.name"},
    {"loanAccountInfo.linkedTransaction.project", Comparison::Value,
     "Account.loanAccountInfo.linkedTransaction.project"},
    {"loanAccountInfo.rawLinkedTransactionAmount", Comparison::Amount, "Account.loanAccountInfo.linkedTransactionAmount"},
    {"loanAccountInfo.capitalSplit.category", Comparison::Reference, "Account.loanAccountInfo.capitalSplit.category"},
    {"loanAccountInfo.interestSplit.category", Comparison::Reference, "Account.loanAccountInfo.interestSplit.category"},
    {"loanAccountInfo.insuranceSplit.amount", Comparison::Amount, "Account.loanAccountInfo.insuranceSplit.amount"},
    {"loanAccountInfo.insuranceSplit.category", Comparison::Reference,
     "Account.loanAccountInfo.insuranceSplit.category"},
};

// The value at the key path, none when a record or schedule on the way is missing.
QVariant valueAt(const ZVAccount* account, const QString& keyPath)
{
    // For "loanAccountInfo.transfer.date" this is "loanAccountInfo". If the account has no such
    // record, an invalid variant comes back and the longer path is not walked.
    const QString record = keyPath.section(u'.', 0, 0);
    if (account->valueForKey(record).value<QBRuntimeObject*>() == nullptr)
        return {};
    return account->valueForKeyPath(keyPath);
}

QBDatabaseObject* objectIn(const QVariant& value)
{
    // An invalid variant yields a null pointer, and the cast passes it on, so a missing reference
    // needs no test of its own.
    return dynamic_cast<QBDatabaseObject*>(value.value<QBRuntimeObject*>());
}

QBDecimal decimalIn(const QVariant& value)
{
    // Not-a-number rather than zero keeps a missing record apart from a record whose amount is
    // zero.
    return value.isValid() ? value.value<QBDecimal>() : QBDecimal::notANumber();
}

// Reads the same key path on both accounts and builds the change for it, if any. Each case unpacks
// the values to the type its comparison takes, and wraps the chosen value again so that one
// closure can write all kinds.
QBSynchronizationChangePtr compareRecordPart(ZVAccount* account, ZVAccount* other, const RecordComparison& part)
{
    using C = QBSynchronizationChange;
    const QString keyPath = QString::fromLatin1(part.keyPath);
    const QString key = QString::fromLatin1(part.localizationKey);
    const QVariant mine = valueAt(account, keyPath);
    const QVariant theirs = valueAt(other, keyPath);
    // Captures the path by value, because the change keeps this closure and applies it after this
    // function has returned.
    const auto apply = [keyPath](QBDatabaseObject* target, const QVariant& value) {
        // Writes only where the target has the record: applying a part never creates one. A loan
        // rate applied to a savings account does nothing.
        if (auto* into = dynamic_cast<ZVAccount*>(target); into && valueAt(into, keyPath.section(u'.', 0, 0)).isValid())
            into->setValueForKeyPath(value, keyPath);
    };
    switch (part.comparison) {
    case Comparison::Value:
        return C::compareValue(mine, account, theirs, other, key, apply);
    case Comparison::Date:
        return C::compareDate(mine.toDateTime(), account, theirs.toDateTime(), other, key,
                              [apply](QBDatabaseObject* target, const QDateTime& date) { apply(target, date); });
    case Comparison::Reference:
        return C::compareReference(objectIn(mine), account, objectIn(theirs), other, key,
                                   [apply](QBDatabaseObject* target, QBDatabaseObject* value) {
                                       // Wrapped as a QBRuntimeObject pointer, the type that
                                       // objectIn takes out of a variant.
                                       apply(target, qbWrap(static_cast<QBRuntimeObject*>(value)));
                                   });
    case Comparison::Percentage:
        return C::comparePercentage(decimalIn(mine), account, decimalIn(theirs), other, key,
                                    [apply](QBDatabaseObject* target, const QBDecimal& value) {
                                        apply(target, QVariant::fromValue(value));
                                    });
    case Comparison::Amount:
        return C::compareAmount(decimalIn(mine), account, decimalIn(theirs), other, key,
                                [apply](QBDatabaseObject* target, const QBDecimal& value) {
                                    apply(target, QVariant::fromValue(value));
                                },
                                QStringLiteral("currency"));
    }
    return nullptr;
}

} // namespace

QBSynchronizationChangeList ZVAccount::compareWithObject(QBDatabaseObject* other)
{
    using C = QBSynchronizationChange;
    QBSynchronizationChangeList changes = ZVAbstractAccount::compareWithObject(other);
    auto* account = dynamic_cast<ZVAccount*>(other);
    // An object of another kind can share only the base's values, so the list ends with those.
    if (!account)
        return changes;
    addChange(changes, C::compareValue(number_, this, account->number_, other, QStringLiteral("Account.number"),
                                       [](QBDatabaseObject* target, const QVariant& value) {
                                           if (auto* into = dynamic_cast<ZVAccount*>(target))
                                               into->setNumber(value.toString());
                                       }));
    addChange(changes, C::compareValue(webSite_, this, account->webSite_, other, QStringLiteral("Account.webSite"),
                                       [](QBDatabaseObject* target, const QVariant& value) {
                                           if (auto* into = dynamic_cast<ZVAccount*>(target))
                                               into->setWebSite(value.toString());
                                       }));
    addChange(changes, compareOwnersOfObject(this, account, QStringLiteral("Account.owners")));
    addChange(changes, C::compareBool(includedInTotal_, this, account->includedInTotal_, other,
                                      QStringLiteral("Account.includedInTotal"), [](QBDatabaseObject* target, bool value) {
                                          if (auto* into = dynamic_cast<ZVAccount*>(target))
                                              into->setIncludedInTotal(value);
                                      }));
    // Both directions go through the QBConstant pointer, since a variant gives back only the exact
    // pointer type put in. No type becomes an invalid variant; applied outside loading, that
    // reaches setType as null and gives checking.
    const auto typeValue = [](const ZVAccountType* type) {
        return type ? QVariant::fromValue(static_cast<const QBConstant*>(type)) : QVariant();
    };
    addChange(changes, C::compareValue(typeValue(type_), this, typeValue(account->type_), other,
                                       QStringLiteral("Account.type"), [](QBDatabaseObject* target, const QVariant& value) {
                                           if (auto* into = dynamic_cast<ZVAccount*>(target))
                                               into->setType(dynamic_cast<const ZVAccountType*>(
                                                   value.value<const QBConstant*>()));
                                       }));
    // Listed after the type on purpose: applying a type change makes the record that these parts
    // need in the target.
    for (const RecordComparison& part : recordComparisons)
        addChange(changes, compareRecordPart(this, account, part));
    return changes;
}

// Takes owners that were read, copied or unarchived, without undo. Null, deleted and already
// present ones are skipped, so calling it twice adds nothing.
void ZVAccount::adoptOwners(const QList<ZVOwner*>& owners)
{
    for (ZVOwner* owner : owners) {
        if (!owner || owner->isDeleted() || owners_.contains(owner))
            continue;
        QBDatabaseObject::LoadingScope loading(owner);
        owner->setParent(this);
        // The index is the list's size before the append, so owners get 0, 1, 2 and so on. A
        // skipped owner leaves no gap, whatever index its row had.
        owner->setIndex(owners_.size());
        owners_.append(owner);
    }
}

void ZVAccount::readColumns(QBDatabaseResultSet& row)
{
    // First, because loadAccountInfos needs the ID columns and the queries below need the
    // account's own ID.
    ZVAbstractAccount::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    QList<ZVOwner*> loaded;
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVOwner WHERE \"parent\" = :parent ORDER BY \"index\""),
               QStringLiteral("parent"), ID(), [&](QBDatabaseResultSet& ownerRow) {
                   const QString ownerID = ownerRow.stringForColumn(QStringLiteral("ID"));
                   // An owner already in memory is used again, so one ID never ends up as two
                   // objects.
                   auto* owner = manager->objectWithID<ZVOwner>(ownerID);
                   if (!owner)
                       owner = QBDatabaseObject::createFromRow<ZVAccountOwner>(manager, ownerRow);
                   if (owner)
                       loaded.append(owner);
               });
    // Adopted after the query has finished, in the order of the rows' "index".
    adoptOwners(loaded);
    loadAccountInfos();
    loadStatements();
}

namespace {

// The record of the ID read from its table, or none when no row has it.
template <class Info>
Info* loadAccountInfo(QBDatabaseManager* manager, const QString& table, const QString& ID)
{
    // An account has no ID for the record kinds it does not use, so most of these lookups end here
    // without a query.
    if (ID.isEmpty())
        return nullptr;
    Info* info = nullptr;
    // SQL can bind values but not table names, so the table is put into the text and the ID is
    // bound. The object in memory is looked up only inside the row callback: without a row the
    // result is none, even if such an object exists.
    forEachRow(manager, QStringLiteral("SELECT * FROM %1 WHERE \"ID\" = :ID LIMIT 1").arg(table), QStringLiteral("ID"), ID,
               [&](QBDatabaseResultSet& row) {
                   info = manager->objectWithID<Info>(ID);
                   if (!info)
                       info = QBDatabaseObject::createFromRow<Info>(manager, row);
               });
    return info;
}

} // namespace

// Assigns the fields directly. The record setters would register an undo, count a modification and
// delete what they replace, none of which belongs to reading.
void ZVAccount::loadAccountInfos()
{
    QBDatabaseManager* manager = databaseManager();
    checkingAccountInfo_
        = loadAccountInfo<ZVCheckingAccountInfo>(manager, QStringLiteral("ZVCheckingAccountInfo"), checkingAccountInfoID_);
    creditCardAccountInfo_ = loadAccountInfo<ZVCreditCardAccountInfo>(
        manager, QStringLiteral("ZVCreditCardAccountInfo"), creditCardAccountInfoID_);
    savingsAccountInfo_
        = loadAccountInfo<ZVSavingsAccountInfo>(manager, QStringLiteral("ZVSavingsAccountInfo"), savingsAccountInfoID_);
    loanAccountInfo_ = loadAccountInfo<ZVLoanAccountInfo>(manager, QStringLiteral("ZVLoanAccountInfo"), loanAccountInfoID_);
    for (ZVAccountInfo* info : std::initializer_list<ZVAccountInfo*>{checkingAccountInfo_, creditCardAccountInfo_,
                                                                     savingsAccountInfo_, loanAccountInfo_}) {
        if (info) {
            QBDatabaseObject::LoadingScope loading(info);
            info->setAccount(this);
        }
    }
}

// Statements point to their account through their own column, so they are found by the account's
// ID. No order is asked for, as they go into a set.
void ZVAccount::loadStatements()
{
    QBDatabaseManager* manager = databaseManager();
    QSet<ZVBankStatement*> loaded;
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVBankStatement WHERE \"account\" = :account"),
               QStringLiteral("account"), ID(), [&](QBDatabaseResultSet& row) {
                   auto* statement = manager->objectWithID<ZVBankStatement>(row.stringForColumn(QStringLiteral("ID")));
                   if (!statement)
                       statement = QBDatabaseObject::createFromRow<ZVBankStatement>(manager, row);
                   if (statement)
                       loaded.insert(statement);
               });
    adoptStatements(loaded);
}

// Serves both copying and importing into another manager. Owners and records are made in this
// account's manager from the source's, then attached to this account; the source's own objects are
// never attached here.
void ZVAccount::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractAccount::takeValuesFrom(source);
    const auto* account = dynamic_cast<const ZVAccount*>(&source);
    if (!account)
        return;
    QBDatabaseManager* manager = databaseManager();
    QList<ZVOwner*> owners;
    for (ZVOwner* original : account->owners_) {
        QBDatabaseObject* made = nullptr;
        // An import makes its own owner each time. A copy first looks for an owner with the same
        // ID in the target manager and takes that one, so it is not copied twice.
        if (isBeingImported())
            made = original->importInDatabaseManager(manager);
        else if (!(made = manager->objectWithID(original->ID())))
            made = original->copyInDatabaseManager(manager);
        // An imported row whose person is missing has deleted itself already.
        if (auto* owner = dynamic_cast<ZVOwner*>(made); owner && !owner->isDeleted())
            owners.append(owner);
    }
    adoptOwners(owners);
    const bool importing = isBeingImported();
    // Absent records stay absent: null is passed through, and attach skips it.
    const auto bring = [&](QBDatabaseObject* original) -> QBDatabaseObject* {
        if (!original)
            return nullptr;
        return importing ? original->importInDatabaseManager(manager) : original->copyInDatabaseManager(manager);
    };
    const auto attach = [this](ZVAccountInfo* info) {
        if (!info)
            return;
        QBDatabaseObject::LoadingScope loading(info);
        info->setAccount(this);
    };
    attach(checkingAccountInfo_ = dynamic_cast<ZVCheckingAccountInfo*>(bring(account->checkingAccountInfo_)));
    attach(creditCardAccountInfo_ = dynamic_cast<ZVCreditCardAccountInfo*>(bring(account->creditCardAccountInfo_)));
    attach(savingsAccountInfo_ = dynamic_cast<ZVSavingsAccountInfo*>(bring(account->savingsAccountInfo_)));
    attach(loanAccountInfo_ = dynamic_cast<ZVLoanAccountInfo*>(bring(account->loanAccountInfo_)));
    // Statements travel with copies only; an import reconciles nothing.
    if (importing)
        return;
    QSet<ZVBankStatement*> statements;
    for (ZVBankStatement* original : account->statements_) {
        if (auto* made = dynamic_cast<ZVBankStatement*>(bring(original)))
            statements.insert(made);
    }
    adoptStatements(statements);
}

// Other accounts' card and loan records may name this one as their linked account, and would go on
// pointing to it after its deletion. One branch per account is enough, because updateAccountInfos
// leaves an account with one record at most.
void ZVAccount::clearLinksToThisAccount()
{
    ZVLibrary* root = library();
    if (!root)
        return;
    for (ZVAbstractAccount* node : root->flatAccounts(false)) {
        auto* other = dynamic_cast<ZVAccount*>(node);
        if (!other)
            continue;
        if (ZVCreditCardAccountInfo* card = other->creditCardAccountInfo(); card && card->linkedAccount() == this)
            card->setLinkedAccount(nullptr);
        else if (ZVLoanAccountInfo* loan = other->loanAccountInfo(); loan && loan->linkedAccount() == this)
            loan->setLinkedAccount(nullptr);
    }
}

// Deletes what belongs to the account alone, then unlinks what merely refers to it, and leaves the
// transactions and the rest to the base. The tombstone choice is handed on unchanged, so the
// account's parts are recorded the same way as the account.
void ZVAccount::deleteOwnedObjects(bool recordTombstone)
{
    deleteOwners(owners_, recordTombstone);
    for (ZVAccountInfo* info : std::initializer_list<ZVAccountInfo*>{checkingAccountInfo_, creditCardAccountInfo_,
                                                                     savingsAccountInfo_, loanAccountInfo_}) {
        if (info && !info->isDeleted())
            info->deleteObject(recordTombstone);
    }
    // Walks a copy, so the loop stays valid should a statement leave the account's set while it is
    // deleted.
    for (ZVBankStatement* statement : QSet<ZVBankStatement*>(statements_)) {
        if (!statement->isDeleted())
            statement->deleteObject(recordTombstone);
    }
    clearLinksToThisAccount();
    ZVAbstractAccount::deleteOwnedObjects(recordTombstone);
}

// The record objects themselves are written, null for the kinds the account lacks, so the reader
// can tell which to clear. Statements are not written.
void ZVAccount::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAbstractAccount::encodeWithCoder(coder);
    QVariantList owners;
    for (const ZVOwner* owner : owners_)
        owners.append(qbWrap(static_cast<const QBRuntimeObject*>(owner)));
    coder.encodeObject(QVariant(owners), QStringLiteral("owners"));
    coder.encodeObject(checkingAccountInfo_, QStringLiteral("checkingAccountInfo"));
    coder.encodeObject(creditCardAccountInfo_, QStringLiteral("creditCardAccountInfo"));
    coder.encodeObject(savingsAccountInfo_, QStringLiteral("savingsAccountInfo"));
    coder.encodeObject(loanAccountInfo_, QStringLiteral("loanAccountInfo"));
}

void ZVAccount::initWithCoder(QBKeyedUnarchiver& coder)
{
    // Comes first, because the archived type has to be in place before updateAccountInfoID below.
    ZVAbstractAccount::initWithCoder(coder);
    // Owners whose person is not in this document deleted themselves.
    adoptOwners(coder.decodeArrayOfObjects<ZVOwner>(QStringLiteral("owners")));
    // Takes one record from the archive, with its ID field. A record the account already held is
    // deleted unless the decoder gave back that same object; otherwise it would remain stored with
    // no account using it.
    const auto decoded = [&]<class Info>(Info*& field, const QString& key, QString& IDField) {
        Info* info = coder.decodeObjectOfClass<Info>(key);
        if (field && field != info && !field->isDeleted())
            field->deleteObject();
        field = info;
        IDField = info ? info->ID() : QString();
        if (info) {
            QBDatabaseObject::LoadingScope loading(info);
            info->setAccount(this);
        }
    };
    decoded(checkingAccountInfo_, QStringLiteral("checkingAccountInfo"), checkingAccountInfoID_);
    decoded(creditCardAccountInfo_, QStringLiteral("creditCardAccountInfo"), creditCardAccountInfoID_);
    decoded(savingsAccountInfo_, QStringLiteral("savingsAccountInfo"), savingsAccountInfoID_);
    decoded(loanAccountInfo_, QStringLiteral("loanAccountInfo"), loanAccountInfoID_);
    // Derives the ID again from this account's own: the record arrives with the ID of the account
    // it was archived from, which need not be this one's.
    updateAccountInfoID();
}
