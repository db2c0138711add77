#pragma once

#include "foundation/QBConstant.h"
#include "platform/QBDecimal.h"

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

    // The amount an operation of this type may carry: buys and expenses are
    // debits, sells, dividends and incomes credits, adds and removes move no
    // money (zero); any other type, or none, leaves it as it is.
    static QBDecimal signedAmount(const QBDecimal& amount, const ZVInvestmentTransactionType* type);
};
