#pragma once

#include "foundation/QBConstant.h"

// What an investment operation does with a security, stored as
// "ZVInvestmentTransactionType.<Name>"; registration order is value order.
class ZVInvestmentTransactionType : public QBConstantClass<ZVInvestmentTransactionType> {
public:
    using QBConstantClass::QBConstantClass;

    static QString staticClassName() { return QStringLiteral("ZVInvestmentTransactionType"); }
    static void registerConstants();

    static const ZVInvestmentTransactionType* buyTransaction();
    static const ZVInvestmentTransactionType* sellTransaction();
    static const ZVInvestmentTransactionType* addTransaction();
    static const ZVInvestmentTransactionType* removeTransaction();
    static const ZVInvestmentTransactionType* dividendTransaction();
    static const ZVInvestmentTransactionType* incomeTransaction();
    static const ZVInvestmentTransactionType* expenseTransaction();
};
