/*
 * Provides the two amount signs as shared constants, made on first use and kept for the process,
 * so that the same pointer comes back on later calls and signs can be compared by address.
 */
#include "transactions/ZVAmountSign.h"

#include "platform/QBDecimal.h"

namespace {
const bool registeredForArchives = ZVAmountSign::registerForArchives();
} // namespace

void ZVAmountSign::registerConstants()
{
    addConstant(debit());
    addConstant(credit());
}

const ZVAmountSign* ZVAmountSign::debit()
{
    static const ZVAmountSign* constant = new ZVAmountSign(QStringLiteral("Debit"), -1);
    return constant;
}

const ZVAmountSign* ZVAmountSign::credit()
{
    static const ZVAmountSign* constant = new ZVAmountSign(QStringLiteral("Credit"), 1);
    return constant;
}

const ZVAmountSign* ZVAmountSign::signOfAmount(const QBDecimal& amount)
{
    return amount.isNegative() ? debit() : credit();
}
