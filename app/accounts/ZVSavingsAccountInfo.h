#pragma once

#include <QDateTime>
#include <QSet>

#include "accounts/ZVAccountInfo.h"
#include "platform/QBDecimal.h"

class ZVInterestRate;
class ZVScheduledTransaction;

// The savings details of a bank account: one row of table
// "ZVSavingsAccountInfo" ("account", "interest": the interest schedule it
// owns), owning the account's dated interest rates (each names the info in
// its own "savingsAccountInfo" column). While there is a rate there is a
// yearly interest schedule "<info ID>-Interest" with one split "<schedule>/-".
class ZVSavingsAccountInfo : public ZVAccountInfo {
    QB_RUNTIME_CLASS(ZVSavingsAccountInfo)
public:
    ZVSavingsAccountInfo();
    ~ZVSavingsAccountInfo() override;

    ZVScheduledTransaction* interest() const { return interest_; }
    // The old schedule loses the info and is deleted (undoably).
    void setInterest(ZVScheduledTransaction* schedule);

    // Each operation registers its inverse and sets the members' back link;
    // outside undo and redo the interest schedule follows the rates; every
    // one asks the library to recompute the planned occurrences.
    QSet<ZVInterestRate*> interestRates() const { return interestRates_; }
    void setInterestRates(const QSet<ZVInterestRate*>& rates);
    void addInterestRates(const QSet<ZVInterestRate*>& rates);
    void removeInterestRates(const QSet<ZVInterestRate*>& rates);
    // Makes the interest schedule with the first rate, deletes it with the last.
    void interestRatesDidChange();

    // The interest a balance earns from start to end, each rate applying from
    // its date to the next rate's; zero without schedule, with an invalid
    // frequency or when the range is empty. Changes nothing.
    QBDecimal interestAmountForBalance(const QBDecimal& balance, const QDateTime& start, const QDateTime& end) const;
    // The part earned at one rate over a range inside one period or more.
    QBDecimal interestAmountForBalance(const QBDecimal& balance, const ZVInterestRate* rate, const QDateTime& start,
                                       const QDateTime& end) const;
    // Keeps the schedule's ID derived from the info's.
    void setID(const QString& ID) override;
    // After the base's: "interestRates", "interest".
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    // The rate of one period of the schedule, equivalent to the yearly rate
    // compounded over the periods of the year that contains the date (rounded
    // to 20 places); none without a valid frequency.
    QBDecimal periodicRate(const QBDecimal& yearlyRate, const QDateTime& date) const;
    void ratesDidChange();
    void deriveScheduleIDs();
    void adoptRate(ZVInterestRate* rate);

    ZVScheduledTransaction* interest_ = nullptr;
    QSet<ZVInterestRate*> interestRates_;
};
