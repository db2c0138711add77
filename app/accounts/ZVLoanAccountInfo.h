#pragma once

#include "accounts/ZVAccountInfo.h"
#include "platform/QBDecimal.h"

class ZVAbstractAccount;
class ZVScheduledTransaction;

// The loan details of a bank account: one row of table "ZVLoanAccountInfo"
// ("account", "rate", the two schedules it owns: "transfer" in the loan
// account and "linkedTransaction" in the paying account, and
// "linkedTransactionAmount", the instalment fixed by the user, none for computed).
class ZVLoanAccountInfo : public ZVAccountInfo {
    QB_RUNTIME_CLASS(ZVLoanAccountInfo)
public:
    ZVLoanAccountInfo();
    ~ZVLoanAccountInfo() override;

    // A yearly fraction (0.05 is 5 %); none means zero.
    const QBDecimal& rate() const { return rate_; }
    void setRate(const QBDecimal& rate);
    ZVScheduledTransaction* transfer() const { return transfer_; }
    void setTransfer(ZVScheduledTransaction* schedule);
    ZVScheduledTransaction* linkedTransaction() const { return linkedTransaction_; }
    void setLinkedTransaction(ZVScheduledTransaction* schedule);
    const QBDecimal& rawLinkedTransactionAmount() const { return rawLinkedTransactionAmount_; }
    void setRawLinkedTransactionAmount(const QBDecimal& amount);
    // The account of the linked transaction.
    ZVAbstractAccount* linkedAccount() const;
    void setLinkedAccount(ZVAbstractAccount* account);

private:
    QBDecimal rate_ = QBDecimal::zero();
    ZVScheduledTransaction* transfer_ = nullptr;
    ZVScheduledTransaction* linkedTransaction_ = nullptr;
    QBDecimal rawLinkedTransactionAmount_ = QBDecimal::notANumber();
};
