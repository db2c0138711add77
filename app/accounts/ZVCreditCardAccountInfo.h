#pragma once

#include <QString>

#include "accounts/ZVAccountInfo.h"

class ZVAbstractAccount;
class ZVScheduledTransaction;

// The credit-card details of a bank account: one row of table
// "ZVCreditCardAccountInfo" ("account", "number", and the two schedules it
// owns: "transfer" in the card account, "linkedTransaction" in the paying
// account). The number stays as entered and never reaches a log.
class ZVCreditCardAccountInfo : public ZVAccountInfo {
    QB_RUNTIME_CLASS(ZVCreditCardAccountInfo)
public:
    ZVCreditCardAccountInfo();
    ~ZVCreditCardAccountInfo() override;

    const QString& number() const { return number_; }
    void setNumber(const QString& number);
    ZVScheduledTransaction* transfer() const { return transfer_; }
    void setTransfer(ZVScheduledTransaction* schedule);
    ZVScheduledTransaction* linkedTransaction() const { return linkedTransaction_; }
    void setLinkedTransaction(ZVScheduledTransaction* schedule);
    // The account of the linked transaction.
    ZVAbstractAccount* linkedAccount() const;
    // Clears the link by dropping the paying account of the linked transaction.
    void setLinkedAccount(ZVAbstractAccount* account);

private:
    QString number_;
    ZVScheduledTransaction* transfer_ = nullptr;
    ZVScheduledTransaction* linkedTransaction_ = nullptr;
};
