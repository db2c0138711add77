#pragma once

#include "platform/QBDecimal.h"

#include <QString>

#include <cstdint>

// Anything that amounts are computed in: the framework's QBCurrency and the application's stored
// currency record. Amount arithmetic is rounded by `behavior()`.
class QBCurrencyProtocol {
public:
    virtual ~QBCurrencyProtocol() = default;

    // Currency code (the three-letter code of the user's locale for the default currency).
    virtual QString code() const = 0;
    // Symbol shown by the formatters.
    virtual QString symbol() const = 0;
    // Digits after the decimal point that amounts in this currency keep.
    virtual std::int16_t fractionDigits() const = 0;
    // Value of one unit of this currency in the reference currency.
    virtual QBDecimal changeRate() const = 0;
    // Plain rounding at scale fractionDigits(); never raises.
    virtual QBDecimalBehavior behavior() const { return QBDecimalBehavior::plain(fractionDigits()); }
};
