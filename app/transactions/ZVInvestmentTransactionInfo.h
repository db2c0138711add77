#pragma once

#include <QString>

#include "platform/QBDecimal.h"
#include "store/QBDatabaseObject.h"

class ZVAbstractTransaction;
class ZVInvestmentTransactionType;
class ZVInvestmentSecurity;

// The investment side of a transaction or schedule of an investment account:
// one row of table "ZVInvestmentTransactionInfo" ("type", "security",
// "shares", "commission"), its ID "<transaction>-Investment". Shares are
// never negative and kept only for buys, sells, additions and removals;
// commissions never positive and kept only for buys and sells. Its owner
// loads, saves, copies and compares it.
class ZVInvestmentTransactionInfo : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVInvestmentTransactionInfo)
public:
    ZVInvestmentTransactionInfo();
    ~ZVInvestmentTransactionInfo() override;

    // The owner; a weak back link set by the owner only.
    ZVAbstractTransaction* transaction() const { return transaction_; }
    void setTransaction(ZVAbstractTransaction* transaction) { transaction_ = transaction; }

    const ZVInvestmentTransactionType* type() const { return type_; }
    // Re-normalises shares and commission, then sets the owner's amount again
    // so that the type's sign applies.
    void setType(const ZVInvestmentTransactionType* type);
    ZVInvestmentSecurity* security() const { return security_; }
    void setSecurity(ZVInvestmentSecurity* security);
    // Missing is not-a-number.
    const QBDecimal& shares() const { return shares_; }
    void setShares(const QBDecimal& shares);
    const QBDecimal& commission() const { return commission_; }
    void setCommission(const QBDecimal& commission);

    // Negative for sells and removals.
    QBDecimal signedShares() const;
    // The price of one share of a buy or sell in the security's currency.
    QBDecimal shareValue() const;
    // "Buy 4 Acme at 247.50 €" and the like; empty without type or security.
    QString typeDescription() const;

    bool shouldCreateIfMissing() const override { return false; }
    bool shouldSynchronizeProperties() const override { return false; }
    // Then the owner's.
    void addModification() override;

protected:
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    QBDecimal normalisedShares(const QBDecimal& shares) const;
    QBDecimal normalisedCommission(const QBDecimal& commission) const;
    void didChangeField(const QString& keyPath);

    ZVAbstractTransaction* transaction_ = nullptr;
    const ZVInvestmentTransactionType* type_ = nullptr;
    ZVInvestmentSecurity* security_ = nullptr;
    QBDecimal shares_ = QBDecimal::notANumber();
    QBDecimal commission_ = QBDecimal::notANumber();
};
