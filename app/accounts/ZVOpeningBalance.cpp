/*
 * Builds the opening transaction in three steps: create it, give it a name and one split with the
 * amount, then add it to the account. A null result means that nothing was added.
 */
#include "accounts/ZVOpeningBalance.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBDecimal.h"
#include "platform/QBLocalizedString.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"

ZVTransaction* ZVOpeningBalance::create(ZVAccount* account, const QBDecimal& amount)
{
    if (!account || ZVAmountArithmetic::isZeroOrMissing(amount))
        return nullptr;
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(account->databaseManager());
    if (!transaction)
        return nullptr;
    if (account->type() == ZVAccountType::loanAccount()) {
        const ZVLoanAccountInfo* loan = account->loanAccountInfo();
        // Adding minus one day puts the loan before its first repayment: a transfer dated 1 March
        // gives the last day of February. Without a transfer the transaction keeps the date it was
        // created with.
        if (const ZVScheduledTransaction* transfer = loan ? loan->transfer() : nullptr)
            transaction->setDate(QB::dateByAddingYears(transfer->date(), 0, 0, -1));
        transaction->setName(QBLocalizedString(QStringLiteral("Loan")));
    } else {
        transaction->setName(QBLocalizedString(QStringLiteral("InitialBalance")));
    }
    if (ZVAbstractTransactionSplit* split = transaction->addSplit()) {
        split->setAmount(amount);
        split->setIgnoredInBudgets(true);
        split->setIgnoredInReports(true);
        split->setIgnoredInAverageBalance(true);
    }
    // Added last, so the account receives the transaction with its amount and exclusions already
    // set.
    account->addTransactions({transaction});
    return transaction;
}
