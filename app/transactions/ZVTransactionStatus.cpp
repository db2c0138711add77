/*
 * Creates the six transaction states on demand as shared objects that live until the program ends,
 * and lists them for the constant registry. A stored name is turned back into a state by
 * constantWithName(), and icon() uses the state's own name as the image name.
 */
#include "transactions/ZVTransactionStatus.h"

#include "library/ZVApplicationResources.h"

namespace {
// Runs during static initialization of this source file; the bool exists only to give the
// registration call a place to run.
const bool registeredForArchives = ZVTransactionStatus::registerForArchives();
} // namespace

void ZVTransactionStatus::registerConstants()
{
    addConstant(plannedStatus());
    addConstant(createdStatus());
    addConstant(importedStatus());
    addConstant(clearedStatus());
    addConstant(lockedStatus());
    addConstant(canceledStatus());
}

// The function-local static is built once, on the first call, and later calls return the same
// pointer, so states can be compared by address.
#define ZV_TRANSACTION_STATUS(accessor, name, value)                                                                  \
    const ZVTransactionStatus* ZVTransactionStatus::accessor()                                                         \
    {                                                                                                                  \
        static const ZVTransactionStatus* constant = new ZVTransactionStatus(QStringLiteral(name), value);             \
        return constant;                                                                                               \
    }

ZV_TRANSACTION_STATUS(plannedStatus, "PlannedStatus", 0)
ZV_TRANSACTION_STATUS(createdStatus, "CreatedStatus", 1)
ZV_TRANSACTION_STATUS(clearedStatus, "ClearedStatus", 2)
ZV_TRANSACTION_STATUS(lockedStatus, "LockedStatus", 3)
ZV_TRANSACTION_STATUS(canceledStatus, "CanceledStatus", 4)
ZV_TRANSACTION_STATUS(importedStatus, "ImportedStatus", 5)

#undef ZV_TRANSACTION_STATUS

const ZVTransactionStatus* ZVTransactionStatus::constantWithName(const QString& name)
{
    if (name == QLatin1String("ComputedStatus"))
        return plannedStatus();
    return QBConstantClass::constantWithName(name);
}

QImage ZVTransactionStatus::icon() const
{
    return ZVTemplateImageNamed(name());
}
