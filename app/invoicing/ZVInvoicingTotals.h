#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "platform/QBDecimal.h"

class QBCurrencyProtocol;
class QBRuntimeObject;

// The six cached totals of an invoice, a company, a client or a group, in the
// holder's currency: all absent or all computed together.
class ZVInvoicingTotals {
public:
    enum Kind { AmountWithoutTaxes, Amount, PaidAmountWithoutTaxes, PaidAmount, PlannedPaidAmountWithoutTaxes,
                PlannedPaidAmount, Count };
    using Values = std::array<QBDecimal, Count>;

    // The keys, in the order their changes are announced.
    static const QStringList& keys();

    bool isComputed() const { return values_.has_value(); }
    const Values& values() const { return *values_; }
    void store(const Values& values) { values_ = values; }
    // Forgets the totals and announces the six keys on the holder; false (and
    // silent) when nothing was cached.
    bool clear(QBRuntimeObject* holder);

    // A value of a currency in another: unconverted for the same currency or an
    // absent (not-a-number) or zero rate on either side; otherwise times source rate / target rate, rounded in the target currency.
    static QBDecimal converted(const QBDecimal& value, const QBCurrencyProtocol* from, const QBCurrencyProtocol* to);
    // Adds the holder's other totals converted into its currency, each rounded there.
    static void addConverted(Values& sums, const Values& values, const QBCurrencyProtocol* from,
                             const QBCurrencyProtocol* to);
    // The quotient as a double; 0 for a zero or absent divisor.
    static double ratio(const QBDecimal& part, const QBDecimal& whole);

private:
    std::optional<Values> values_;
};
