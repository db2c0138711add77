#pragma once

#include <QDateTime>

#include "platform/QBDecimal.h"
#include "store/QBDatabaseObject.h"

class ZVSavingsAccountInfo;

// One dated interest rate of a savings account: a row of table
// "ZVInterestRate" ("savingsAccountInfo", "date", "rate"). The rate is yearly
// (0.025 is 2.5 %) and applies from its date until the next rate's date.
// Every change asks the library to recompute the planned occurrences.
class ZVInterestRate : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVInterestRate)
public:
    ZVInterestRate();
    ~ZVInterestRate() override;

    ZVSavingsAccountInfo* savingsAccountInfo() const { return savingsAccountInfo_; }
    // Weak, no undo: the info's set operations carry it.
    void setSavingsAccountInfo(ZVSavingsAccountInfo* info);
    const QDateTime& date() const { return date_; }
    // None becomes the first day of the current year.
    void setDate(const QDateTime& date);
    const QBDecimal& rate() const { return rate_; }
    // None (not-a-number) becomes zero.
    void setRate(const QBDecimal& rate);

    // "InterestRate" filled with the short date and the account's description.
    QString synchronizationDescription() const override;
    QString synchronizationParentID() const override;
    // After the base's: "InterestRate.rate" as a percentage.
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void awakeFromCreation() override;
    // An imported rate joins its info once that exists here, or goes.
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    void askForRecomputation() const;

    ZVSavingsAccountInfo* savingsAccountInfo_ = nullptr;
    QDateTime date_;
    QBDecimal rate_ = QBDecimal::zero();
};
