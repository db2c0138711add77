/*
 * Holds the six amounts as one optional set and does the currency arithmetic for adding them up
 * across holders. The kinds that index a set of values and the keys announced on a change run in
 * the same order.
 */
#include "invoicing/ZVInvoicingTotals.h"

#include "platform/QBCurrencyProtocol.h"
#include "platform/QBRuntimeObject.h"
#include "transactions/ZVAmountArithmetic.h"

const QStringList& ZVInvoicingTotals::keys()
{
    static const QStringList names{QStringLiteral("amountWithoutTaxes"),
                                   QStringLiteral("amount"),
                                   QStringLiteral("paidAmountWithoutTaxes"),
                                   QStringLiteral("paidAmount"),
                                   QStringLiteral("plannedPaidAmountWithoutTaxes"),
                                   QStringLiteral("plannedPaidAmount")};
    return names;
}

bool ZVInvoicingTotals::clear(QBRuntimeObject* holder)
{
    if (!values_)
        return false;
    // Reset before the announcements, so an observer reading back finds the totals absent and not
    // stale.
    values_.reset();
    for (const QString& key : keys())
        holder->didChangeValueForKey(key);
    return true;
}

QBDecimal ZVInvoicingTotals::converted(const QBDecimal& value, const QBCurrencyProtocol* from,
                                       const QBCurrencyProtocol* to)
{
    if (!from || !to || from == to)
        return value;
    // With rates 1.5 and 0.5 the quotient is 3, so 10 becomes 30; a not-a-number quotient leaves
    // the value as it was.
    const QBDecimal quotient = ZVAmountArithmetic::rateQuotient(from->changeRate(), to->changeRate());
    if (quotient.isNaN())
        return value;
    return value.decimalNumberByMultiplyingBy(quotient, to);
}

void ZVInvoicingTotals::addConverted(Values& sums, const Values& values, const QBCurrencyProtocol* from,
                                     const QBCurrencyProtocol* to)
{
    for (int kind = 0; kind < Count; ++kind)
        sums[kind] = sums[kind].decimalNumberByAdding(converted(values[kind], from, to), to);
}

double ZVInvoicingTotals::ratio(const QBDecimal& part, const QBDecimal& whole)
{
    if (whole.isNaN() || whole.isZero())
        return 0;
    return (part / whole).toDouble();
}
