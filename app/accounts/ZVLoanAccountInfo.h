#pragma once

#include "accounts/ZVAccountInfo.h"
#include "platform/QBDecimal.h"

class ZVAbstractAccount;
class ZVAbstractTransaction;
class ZVAbstractTransactionSplit;
class ZVScheduledTransaction;

// The loan details of a bank account: one row of table "ZVLoanAccountInfo"
// ("account", "rate", the two schedules it owns: "transfer" in the loan
// account and "linkedTransaction" in the paying account, and
// "linkedTransactionAmount", the instalment fixed by the user, none for
// computed). The transfer's one split "<transfer>/Capital" is the counterpart
// of the first of the linked transaction's three splits, capital, interest
// and insurance ("<linked>/Capital", "/Interest", "/Insurance").
class ZVLoanAccountInfo : public ZVAccountInfo {
    QB_RUNTIME_CLASS(ZVLoanAccountInfo)
public:
    ZVLoanAccountInfo();
    ~ZVLoanAccountInfo() override;

    // A yearly fraction (0.05 is 5 %); none means zero.
    const QBDecimal& rate() const { return rate_; }
    void setRate(const QBDecimal& rate);
    // The old schedule loses the info and is deleted (undoably).
    ZVScheduledTransaction* transfer() const { return transfer_; }
    void setTransfer(ZVScheduledTransaction* schedule);
    ZVScheduledTransaction* linkedTransaction() const { return linkedTransaction_; }
    void setLinkedTransaction(ZVScheduledTransaction* schedule);
    // The paying account: the account of the linked transaction.
    ZVAbstractAccount* linkedAccount() const;
    // None deletes both schedules. An account makes the two monthly
    // "Repayment" schedules when neither exists, then moves the linked
    // transaction into it.
    void setLinkedAccount(ZVAbstractAccount* account);

    // The rate of one period of the transfer's frequency (the yearly rate
    // without a transfer or a count below one).
    QBDecimal periodRate() const;
    // The constant instalment that repays the balance over the transfer's
    // remaining occurrences, with the balance's sign; zero when endless.
    QBDecimal linkedTransactionAmountForBalance(const QBDecimal& balance) const;
    // The fixed instalment, else the one for the account's balance.
    QBDecimal linkedTransactionAmount() const;
    const QBDecimal& rawLinkedTransactionAmount() const { return rawLinkedTransactionAmount_; }
    // Fixes the instalment (none returns to the computed one). With a period
    // rate and a balance, the transfer's remaining count becomes the number of
    // instalments that repay the balance. False when the instalment never
    // repays it (it does not cover one period's interest): the instalment is
    // stored, the count left as it was.
    bool setLinkedTransactionAmount(const QBDecimal& amount);
    // Stores alone (undo and a modification), for loading and importers.
    void setRawLinkedTransactionAmount(const QBDecimal& amount);

    // The split at index 0, 1 or 2 of the transaction when it has exactly
    // three splits, else none; without argument, of the linked transaction.
    ZVAbstractTransactionSplit* capitalSplit() const;
    ZVAbstractTransactionSplit* interestSplit() const;
    ZVAbstractTransactionSplit* insuranceSplit() const;
    static ZVAbstractTransactionSplit* capitalSplit(const ZVAbstractTransaction* transaction);
    static ZVAbstractTransactionSplit* interestSplit(const ZVAbstractTransaction* transaction);
    static ZVAbstractTransactionSplit* insuranceSplit(const ZVAbstractTransaction* transaction);

    // Keeps the schedules' and splits' IDs derived from the info's.
    void setID(const QString& ID) override;
    // After the base's: "transfer", "linkedTransaction"; decoding derives
    // the schedules' and splits' IDs from the decoded info's.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    void deriveScheduleIDs();
    QBDecimal accountBalance() const;
    void askForRecomputation() const;
    void linkedSplitsWillChange();
    void linkedSplitsDidChange();

    QBDecimal rate_ = QBDecimal::zero();
    ZVScheduledTransaction* transfer_ = nullptr;
    ZVScheduledTransaction* linkedTransaction_ = nullptr;
    QBDecimal rawLinkedTransactionAmount_ = QBDecimal::notANumber();
};
