/*
 * Supplies the currency of the quote's security to the amount cell, or null for other objects and
 * for quotes without a security.
 */
#include "ZVQuoteValueCell.h"

#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"

ZVCurrency* ZVQuoteValueCell::currencyOfObject(QBRuntimeObject* object) const
{
    auto* quote = dynamic_cast<ZVQuote*>(object);
    return quote && quote->security() ? quote->security()->currency() : nullptr;
}
