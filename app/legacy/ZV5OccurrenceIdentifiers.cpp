/*
 * Gives a schedule or a scheduled split its identifier and rebuilds those of the objects generated
 * from it, out of the new ID, the schedule's date and frequency and the occurrence's number.
 */
#include "legacy/ZV5OccurrenceIdentifiers.h"

#include "foundation/QBDuration.h"
#include "transactions/ZVScheduledTransaction.h"

namespace {

QString occurrenceText(const QVariant& occurrence) { return QString::number(occurrence.toLongLong()); }

} // namespace

QString ZV5OccurrenceIdentifiers::configurationID(const ZV5ManagedObject& schedule)
{
    // A frequency that is absent or no duration counts as QBDuration(0, 0).
    const QVariant frequency = schedule.value(QStringLiteral("frequency"));
    return ZVScheduledTransaction::configurationIDWithDate(schedule.date(QStringLiteral("date")),
                                                   frequency.canConvert<QBDuration>() ? frequency.value<QBDuration>() : QBDuration(0, 0));
}

void ZV5OccurrenceIdentifiers::setScheduledTransactionID(ZV5ManagedObject& schedule, const QString& ID)
{
    schedule.setID(ID);
    // Computed from the schedule's date and frequency, so both must be set before this call. ID
    // S1, configuration C and occurrence 3 give S1.C#3.
    const QString configuration = configurationID(schedule);
    for (ZV5ManagedObject* occurrence : schedule.objects(QStringLiteral("transactions")))
        occurrence->setID(QStringLiteral("%1.%2#%3").arg(ID, configuration, occurrenceText(occurrence->value(QStringLiteral("occurrence")))));
}

void ZV5OccurrenceIdentifiers::setScheduledSplitID(ZV5ManagedObject& split, const QString& ID)
{
    split.setID(ID);
    const ZV5ManagedObject* schedule = split.object(QStringLiteral("transaction"));
    // Without a schedule the generated splits are still renamed: the configuration is then empty
    // and a missing occurrence counts as 0, as in S1.#0.
    const QString configuration = schedule ? configurationID(*schedule) : QString();
    for (ZV5ManagedObject* generated : split.objects(QStringLiteral("splits"))) {
        const ZV5ManagedObject* occurrence = generated->object(QStringLiteral("transaction"));
        generated->setID(QStringLiteral("%1.%2#%3").arg(ID, configuration,
                                                        occurrenceText(occurrence ? occurrence->value(QStringLiteral("occurrence")) : QVariant())));
    }
}

