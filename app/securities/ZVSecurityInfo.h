#pragma once

#include <QList>
#include <QString>

#include "platform/QBDecimal.h"

class ZVCurrency;
class ZVSecurity;
class ZVTransaction;

// One position: a security held through some transactions, with its value in
// the security's currency (zero until quotes are kept).
class ZVSecurityInfo {
public:
    ZVSecurityInfo() = default;
    explicit ZVSecurityInfo(ZVSecurity* security) : security_(security) {}

    ZVSecurity* security() const { return security_; }
    // The security's currency.
    ZVCurrency* currency() const;
    const QBDecimal& value() const { return value_; }
    void setValue(const QBDecimal& value) { value_ = value; }

    // One position per security named by the investment parts of the
    // transactions that are neither planned nor canceled, in the order first
    // met; the date key path says which date the positions are taken at.
    static QList<ZVSecurityInfo> securityInfosFromTransactions(const QList<ZVTransaction*>& transactions,
                                                               const QString& dateKeyPath);

private:
    ZVSecurity* security_ = nullptr;
    QBDecimal value_;
};
