/*
 * Defines the kinds of investment operation as shared constants and fits the sign of an amount to
 * them. Code compares kinds by pointer, which works because each accessor returns the one object
 * it made on first use.
 */
#include "transactions/ZVInvestmentTransactionType.h"

namespace {
const bool registeredForArchives = ZVInvestmentTransactionType::registerForArchives();
} // namespace

void ZVInvestmentTransactionType::registerConstants()
{
    addConstant(buyTransaction());
    addConstant(sellTransaction());
    addConstant(addTransaction());
    addConstant(removeTransaction());
    addConstant(dividendTransaction());
    addConstant(incomeTransaction());
    addConstant(expenseTransaction());
}

// The function-local static makes the constant on the first call, so an accessor can be used from
// another file's static initialiser, whatever the order in which files are initialised.
#define ZV_INVESTMENT_TYPE(accessor, name, value)                                                                     \
    const ZVInvestmentTransactionType* ZVInvestmentTransactionType::accessor()                                         \
    {                                                                                                                  \
        static const ZVInvestmentTransactionType* constant                                                             \
            = new ZVInvestmentTransactionType(QStringLiteral(name), value);                                            \
        return constant;                                                                                               \
    }

ZV_INVESTMENT_TYPE(buyTransaction, "BuyTransaction", 0)
ZV_INVESTMENT_TYPE(sellTransaction, "SellTransaction", 1)
ZV_INVESTMENT_TYPE(addTransaction, "AddTransaction", 2)
ZV_INVESTMENT_TYPE(removeTransaction, "RemoveTransaction", 3)
ZV_INVESTMENT_TYPE(dividendTransaction, "DividendTransaction", 4)
ZV_INVESTMENT_TYPE(incomeTransaction, "IncomeTransaction", 5)
ZV_INVESTMENT_TYPE(expenseTransaction, "ExpenseTransaction", 6)

#undef ZV_INVESTMENT_TYPE

QBDecimal ZVInvestmentTransactionType::signedAmount(const QBDecimal& amount, const ZVInvestmentTransactionType* type)
{
    // Tested before the missing amount below, so an addition or removal gives zero even when no
    // amount was entered.
    if (type && (type == addTransaction() || type == removeTransaction()))
        return QBDecimal::zero();
    if (!type || amount.isNaN())
        return amount;
    // Only a positive amount is flipped: 50 becomes -50, while -50 and 0 stay. Applying the rule
    // twice therefore changes nothing.
    if (type == buyTransaction() || type == expenseTransaction())
        return amount.sign() > 0 ? -amount : amount;
    // The mirror case: -50 becomes 50, and 50 and 0 stay.
    if (type == sellTransaction() || type == dividendTransaction() || type == incomeTransaction())
        return amount.sign() < 0 ? -amount : amount;
    return amount;
}
