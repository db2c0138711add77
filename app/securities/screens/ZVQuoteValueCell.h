#pragma once

#include "ZVSecurityAmountCell.h"

// A quote's value in its security's currency, edited in place like the securities'
// amounts.
class ZVQuoteValueCell : public ZVSecurityAmountCell {
    Q_OBJECT
public:
    using ZVSecurityAmountCell::ZVSecurityAmountCell;

protected:
    ZVCurrency* currencyOfObject(QBRuntimeObject* object) const override;
};
