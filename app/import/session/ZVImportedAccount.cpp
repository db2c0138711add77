/*
 * Keeps a statement account's mapping, title and transaction list consistent. The mapped account
 * and the creation flag are changed through two setters that undo each other, and making the
 * document account goes through the same setter. Transactions are shared, but each holds a plain
 * pointer back to its account, which is set on adding and cleared on removal or destruction.
 */
#include "import/session/ZVImportedAccount.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "foundation/QBStringExtensions.h"
#include "import/session/ZVImportedTransaction.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseObject.h"

ZVImportedAccount::ZVImportedAccount() : type_(ZVAccountType::checkingAccount()) {}
ZVImportedAccount::~ZVImportedAccount()
{
    // A transaction can outlive this account through another shared owner, so its back pointer
    // must not dangle. One that now points to another account is left alone.
    for (const std::shared_ptr<ZVImportedTransaction>& transaction : transactions_) {
        if (transaction->account() == this)
            transaction->setAccount(nullptr);
    }
}

void ZVImportedAccount::setCreateAccount(bool create)
{
    if (create == createAccount_)
        return;
    createAccount_ = create;
    if (create)
        account_ = nullptr;
}

void ZVImportedAccount::setAccount(ZVAbstractAccount* account)
{
    if (account == account_)
        return;
    account_ = account;
    // Clearing the account does not turn creation back on, so both can be off: the account is then
    // unmapped.
    if (account)
        createAccount_ = false;
}

void ZVImportedAccount::setName(const QString& name)
{
    name_ = QB::stringByStandardizingObjectPathComponents(name);
}

QString ZVImportedAccount::title() const
{
    QString title = name_;
    if (title.isEmpty()) {
        qsizetype position = 1;
        if (dataProvider_) {
            const qsizetype index = dataProvider_->importedAccounts().indexOf(this);
            // Positions count from 1: an unnamed account at index 1 with number 77 gives "Account
            // 2 [77]". An account not in the list counts as 1.
            position = index < 0 ? 1 : index + 1;
        }
        title = QStringLiteral("%1 %2").arg(QBLocalizedString(QStringLiteral("Account"))).arg(position);
    }
    if (!number_.isEmpty())
        title += QStringLiteral(" [%1]").arg(number_);
    return title;
}

void ZVImportedAccount::addTransaction(std::shared_ptr<ZVImportedTransaction> transaction)
{
    if (!transaction)
        return;
    transaction->setAccount(this);
    // A statement holds many records: none keeps room it will not use.
    transaction->values().squeeze();
    // Only a list that holds splits is walked: walking detaches, and a detached empty list
    // takes a block of its own.
    if (QList<ZVImportedValues>& splits = transaction->splits(); !splits.isEmpty()) {
        for (ZVImportedValues& split : splits)
            split.squeeze();
    }
    transactions_.append(std::move(transaction));
}

void ZVImportedAccount::removeTransaction(const ZVImportedTransaction* transaction)
{
    for (qsizetype i = 0; i < transactions_.size(); ++i) {
        if (transactions_[i].get() == transaction) {
            // Cleared before removeAt, which may drop the last reference and destroy the
            // transaction.
            transactions_[i]->setAccount(nullptr);
            transactions_.removeAt(i);
            return;
        }
    }
}

void ZVImportedAccount::createAccountInDatabaseManager(QBDatabaseManager* manager)
{
    if (!createAccount_ || !manager)
        return;
    auto* made = QBDatabaseObject::create<ZVAccount>(manager);
    if (!made)
        return;
    // Also turns creation off, so a second call returns early and makes no duplicate.
    setAccount(made);
    made->setName(name_);
    made->setNumber(number_);
    made->setType(type_);
    if (ZVLibrary* root = library(manager))
        root->addAccounts({made});
}
