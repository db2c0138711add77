/*
 * Checks a bank statement by comparing the sum of its transactions with the difference between its
 * two balances. Sum and verdict are computed together on first request and cached; the optional
 * sum tells whether both are current. Changing a balance drops the cache, and other code that
 * changes what counts towards the sum has to call invalidateTransactionsSum. The statement belongs
 * to an account, which supplies the currency and limits which linked transactions count.
 */
#include "accounts/ZVBankStatement.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseManager.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

using S = ZVBankStatement;

QB_DEFINE_STORED_CLASS(ZVBankStatement, QBDatabaseObject, [](QBStoredClassBuilder<S>& c) {
    c.table(QStringLiteral("ZVBankStatement"));
    c.flags(QBStoredClassFlag::Stored);
    c.synchronizationPriority(3010);
    // Resolved at once: the account is registered while it loads its statements.
    c.field({QStringLiteral("account"), QBColumnEncoding::Reference}, &S::account, &S::setAccount)
        .byClass(QBStoredAspect::Copy);
    c.field({QStringLiteral("date"), QBColumnEncoding::Date}, &S::date, &S::setDate)
        .synchronizedAs(QStringLiteral("BankStatement.date"));
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &S::name, &S::setName)
        .synchronizedAs(QStringLiteral("BankStatement.name"));
    c.field({QStringLiteral("startingBalance"), QBColumnEncoding::Decimal}, &S::startingBalance,
            &S::setStartingBalance);
    c.field({QStringLiteral("endingBalance"), QBColumnEncoding::Decimal}, &S::endingBalance, &S::setEndingBalance);
    // The sum and the verdict are declared as properties and not as fields with a column, because
    // they are worked out from other values.
    c.property(QStringLiteral("transactionsSum"), &S::transactionsSum);
    c.property(QStringLiteral("valid"), &S::isValid);
    c.creatable();
})

using namespace ZVModelSupport;

ZVBankStatement::ZVBankStatement() = default;
ZVBankStatement::~ZVBankStatement() = default;

void ZVBankStatement::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // An invalid date is turned into today by setDate, so a new statement starts with the current
    // day.
    setDate(QDateTime());
}

void ZVBankStatement::setAccount(ZVAccount* account)
{
    if (account_ == account)
        return;
    account_ = account;
    didChangeValueForKey(u"account");
    if (!isLoadingValues())
        addModification();
}

void ZVBankStatement::setDate(const QDateTime& date)
{
    setStoredValue<&S::setDate>(date_, date.isValid() ? date : QB::today());
}

void ZVBankStatement::setName(const QString& name)
{
    // In Qt a null string equals an empty one, so the isNull test is needed to let a change
    // between the two through.
    if (name == name_ && name.isNull() == name_.isNull())
        return;
    setStoredValue<&S::setName>(name_, name);
}

void ZVBankStatement::setStartingBalance(const QBDecimal& balance)
{
    const QBDecimal value = ZVAmountArithmetic::orZero(balance);
    // Compared by numeric value, so writing the same amount again neither stores anything nor
    // drops the cached sum.
    if (value.compare(startingBalance_) == 0)
        return;
    setStoredValue<&S::setStartingBalance>(startingBalance_, value);
    // The verdict of the former balances must not survive them.
    invalidateTransactionsSum();
}

void ZVBankStatement::setEndingBalance(const QBDecimal& balance)
{
    const QBDecimal value = ZVAmountArithmetic::orZero(balance);
    if (value.compare(endingBalance_) == 0)
        return;
    setStoredValue<&S::setEndingBalance>(endingBalance_, value);
    // Comes after the store: an observer that asks for the verdict when notified makes it
    // recompute, and must meet the new balance.
    invalidateTransactionsSum();
}

QSet<ZVTransaction*> ZVBankStatement::transactions() const
{
    QSet<ZVTransaction*> found;
    for (ZVTransaction* transaction : linkedTransactions_) {
        // A link alone is not enough. The transaction must also be alive, name this statement and
        // lie in the statement's account, so a statement without an account has no transactions.
        if (!transaction->isDeleted() && transaction->statement() == this && account_
            && transaction->account() == static_cast<ZVAbstractAccount*>(account_))
            found.insert(transaction);
    }
    return found;
}

QBDecimal ZVBankStatement::transactionsSum() const
{
    if (!transactionsSum_)
        computeTransactionsSum();
    return *transactionsSum_;
}

bool ZVBankStatement::isValid() const
{
    if (!transactionsSum_)
        computeTransactionsSum();
    return valid_;
}

void ZVBankStatement::invalidateTransactionsSum()
{
    // With nothing cached, no one has read a value since the last drop, so there is nothing to
    // announce. The cache is emptied before the notifications, so observers reading back get fresh
    // values.
    if (!transactionsSum_)
        return;
    transactionsSum_.reset();
    valid_ = false;
    didChangeValueForKey(u"transactionsSum");
    didChangeValueForKey(u"valid");
}

void ZVBankStatement::computeTransactionsSum() const
{
    const QBCurrencyProtocol* currency = account_ ? account_->currency() : nullptr;
    QBDecimal sum = QBDecimal::zero();
    for (const ZVTransaction* transaction : transactions()) {
        // Canceled transactions are left out. Balances of 100 and 150 expect 50; transactions of
        // 70 and -20 plus a canceled 30 sum to 50, so the statement is valid.
        if (transaction->status() != ZVTransactionStatus::canceledStatus())
            sum = ZVAmountArithmetic::add(sum, transaction->amount(), currency);
    }
    transactionsSum_ = sum;
    const QBDecimal expected = ZVAmountArithmetic::subtract(endingBalance_, startingBalance_, currency);
    // With no transactions the sum is zero, and the statement is valid only when both balances are
    // equal.
    valid_ = expected.compare(sum) == 0;
}

QString ZVBankStatement::synchronizationDescription() const
{
    const QString date = date_.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    const QString account = account_ ? account_->synchronizationDescription() : QString();
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("BankStatement")), {date, account});
}

void ZVBankStatement::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* original = dynamic_cast<const ZVBankStatement*>(&source);
    if (!original)
        return;
    QBDatabaseManager* manager = databaseManager();
    const QString accountID = IDOf(original->account_);
    if (!isBeingImported()) {
        account_ = accountID.isEmpty() ? nullptr : manager->objectWithID<ZVAccount>(accountID);
        return;
    }
    // An imported statement joins its account, or goes when the account is not in this document.
    account_ = nullptr;
    // The answer may come after this statement is gone, so the callback holds a weak pointer and
    // stops when it is empty.
    QBWeakPointer<ZVBankStatement> self(this);
    manager->requestObjectWithID(accountID, [self](QBDatabaseObject* found) {
        ZVBankStatement* statement = self.get();
        if (!statement)
            return;
        // The link was cleared above and is left to the account's addStatements. An object of
        // another class counts as not found, and the statement is then deleted with a tombstone.
        if (auto* account = dynamic_cast<ZVAccount*>(found))
            account->addStatements({statement});
        else if (!statement->isDeleted())
            statement->deleteObject(true);
    });
}

void ZVBankStatement::deleteOwnedObjects(bool recordTombstone)
{
    // The transactions stay, without statement.
    for (ZVTransaction* transaction : QSet<ZVTransaction*>(linkedTransactions_)) {
        if (transaction->statement() == this)
            transaction->setStatement(nullptr);
    }
    if (account_)
        account_->removeStatements({this});
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}
