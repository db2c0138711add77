#pragma once

#include "legacy/ZV5ManagedObject.h"

// The identifiers of a schedule's generated objects, as the current model
// derives them ("<ID>.<configurationID>#<occurrence>"), so that identifiers
// survive a conversion both ways.
class ZV5OccurrenceIdentifiers {
public:
    // Schedules: "yyyyMMdd" of the date, the frequency's unit and count.
    static QString configurationID(const ZV5ManagedObject& schedule);
    // Sets a schedule's identifier and renames its occurrences
    // ("<ID>.<configurationID>#<occurrence>").
    static void setScheduledTransactionID(ZV5ManagedObject& schedule, const QString& ID);
    // Sets a scheduled split's identifier and renames its generated splits.
    static void setScheduledSplitID(ZV5ManagedObject& split, const QString& ID);
};
