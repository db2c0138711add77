#pragma once

#include <QString>

#include "store/QBDatabaseObject.h"

class ZVCurrency;
class ZVInvestmentTransactionInfo;

// The security an investment transaction trades, as the ledger sees it: the
// securities feature's security implements it.
class ZVInvestmentSecurity : public QBDatabaseObject {
public:
    virtual const QString& name() const = 0;
    // The currency its shares are priced in.
    virtual ZVCurrency* currency() const = 0;

    // An investment transaction starts or stops trading the security.
    virtual void addInvestmentTransactionInfo(ZVInvestmentTransactionInfo* info) = 0;
    virtual void removeInvestmentTransactionInfo(ZVInvestmentTransactionInfo* info) = 0;
};
