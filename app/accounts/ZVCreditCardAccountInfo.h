#pragma once

#include <QString>

#include "accounts/ZVAccountInfo.h"

class ZVAbstractAccount;
class ZVScheduledTransaction;

// The credit-card details of a bank account: one row of table
// "ZVCreditCardAccountInfo" ("account", "number", and the two schedules it
// owns: "transfer" in the card account, "linkedTransaction" in the paying
// account, whose single splits "<schedule>/-" are the two sides of one
// transfer). The number stays as entered and never reaches a log.
class ZVCreditCardAccountInfo : public ZVAccountInfo {
    QB_RUNTIME_CLASS(ZVCreditCardAccountInfo)
public:
    ZVCreditCardAccountInfo();
    ~ZVCreditCardAccountInfo() override;

    const QString& number() const { return number_; }
    void setNumber(const QString& number);
    // The old schedule loses the info and is deleted (undoably).
    ZVScheduledTransaction* transfer() const { return transfer_; }
    void setTransfer(ZVScheduledTransaction* schedule);
    ZVScheduledTransaction* linkedTransaction() const { return linkedTransaction_; }
    void setLinkedTransaction(ZVScheduledTransaction* schedule);
    // The paying account: the account of the linked transaction.
    ZVAbstractAccount* linkedAccount() const;
    // None deletes both schedules. An account makes the two monthly schedules
    // "<info ID>-Transfer" and "<info ID>-LinkedTransaction" when neither
    // exists, then moves the linked transaction into it.
    void setLinkedAccount(ZVAbstractAccount* account);
    // Whether the card pays the account, directly or through further cards.
    // A chain of cards that pays back into itself answers NO when it comes
    // back to a card already asked.
    bool hasImpactOnAccount(const ZVAbstractAccount* account) const;

    // Keeps the schedules' IDs derived from the info's.
    void setID(const QString& ID) override;
    // After the base's: "number", "transfer", "linkedTransaction"; decoding
    // derives the schedules' IDs from the decoded info's.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    void deriveScheduleIDs();

    QString number_;
    ZVScheduledTransaction* transfer_ = nullptr;
    ZVScheduledTransaction* linkedTransaction_ = nullptr;
};
