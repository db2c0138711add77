/*
 * Gives detail records one shared way to obtain, replace and drop the schedules they own.
 * Schedules that are loaded, copied, decoded or created here are returned with their link to the
 * info already set, so a caller only has to store the pointer. No state is kept between calls. IDs
 * are built by appending suffixes, first to the info's ID and then to the schedule's, so a
 * schedule needs its final ID before its splits derive theirs.
 */
#include "accounts/ZVAccountInfoSchedule.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccountInfo.h"
#include "foundation/QBDuration.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseResultSet.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"

using namespace ZVModelSupport;

ZVScheduledTransaction* ZVAccountInfoSchedule::load(ZVAccountInfo* info, const QString& ID)
{
    QBDatabaseManager* manager = info->databaseManager();
    if (ID.isEmpty() || !manager)
        return nullptr;
    ZVScheduledTransaction* schedule = nullptr;
    // The query decides whether the schedule exists; without a row the callback does not run and
    // the result stays null.
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVScheduledTransaction WHERE \"ID\" = :ID LIMIT 1"),
               QStringLiteral("ID"), ID, [&](QBDatabaseResultSet& row) {
                   // An object already registered under this ID is preferred to the row, because
                   // building from the row again would give two objects for one record.
                   schedule = manager->objectWithID<ZVScheduledTransaction>(ID);
                   if (!schedule)
                       schedule = QBDatabaseObject::createFromRow<ZVScheduledTransaction>(manager, row);
               });
    if (schedule)
        schedule->setAccountInfo(info);
    return schedule;
}

void ZVAccountInfoSchedule::handOver(ZVAccountInfo* info, ZVScheduledTransaction* old, ZVScheduledTransaction* schedule,
                                     bool deletesOld)
{
    if (old) {
        // The old schedule lets go of the info before it is deleted, and does so even when
        // deletesOld is false.
        old->setAccountInfo(nullptr);
        if (deletesOld && !old->isDeleted() && !isUndoingOrRedoing(info))
            old->deleteObject();
    }
    if (schedule)
        schedule->setAccountInfo(info);
}

ZVScheduledTransaction* ZVAccountInfoSchedule::bring(ZVAccountInfo* info, ZVScheduledTransaction* original)
{
    QBDatabaseManager* manager = info->databaseManager();
    if (!original || !manager)
        return nullptr;
    // The schedule follows the way its info arrives: an info being imported imports the schedule,
    // otherwise it is copied. A result of another class, or none, becomes null.
    QBDatabaseObject* made = info->isBeingImported() ? original->importInDatabaseManager(manager)
                                                     : original->copyInDatabaseManager(manager);
    auto* schedule = dynamic_cast<ZVScheduledTransaction*>(made);
    if (schedule)
        schedule->setAccountInfo(info);
    return schedule;
}

ZVScheduledTransaction* ZVAccountInfoSchedule::decode(ZVAccountInfo* info, QBKeyedUnarchiver& coder, const QString& key)
{
    auto* schedule = coder.decodeObjectOfClass<ZVScheduledTransaction>(key);
    if (schedule)
        schedule->setAccountInfo(info);
    return schedule;
}

ZVScheduledTransaction* ZVAccountInfoSchedule::create(ZVAccountInfo* info, const QString& suffix,
                                                      ZVAbstractAccount* account, const QString& nameKey,
                                                      const QBDuration& frequency)
{
    auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(info->databaseManager());
    if (!schedule)
        return nullptr;
    // Under its derived ID at once: a tombstone of an earlier schedule of the
    // same ID goes while the live one registers.
    schedule->setID(info->ID() + suffix);
    // The ID is set by now, so splits added later can build on it: info "A1" with suffix "-x"
    // gives schedule "A1-x", and a split with suffix "-1" becomes "A1-x-1".
    schedule->setAccountInfo(info);
    schedule->setAccount(account);
    schedule->setName(QBLocalizedString(nameKey));
    schedule->setFrequency(frequency);
    return schedule;
}

ZVAbstractTransactionSplit* ZVAccountInfoSchedule::addSplit(ZVScheduledTransaction* schedule, const QString& suffix)
{
    ZVAbstractTransactionSplit* split = schedule ? schedule->addSplit() : nullptr;
    if (split)
        split->setID(schedule->ID() + suffix);
    return split;
}

void ZVAccountInfoSchedule::deriveLastSplitID(ZVScheduledTransaction* schedule, const QString& suffix)
{
    // Does nothing without a schedule or without splits; last() needs a list that is not empty.
    if (schedule && !schedule->splits().isEmpty())
        schedule->splits().last()->setID(schedule->ID() + suffix);
}

void ZVAccountInfoSchedule::remove(ZVScheduledTransaction* schedule, bool recordTombstone)
{
    // The isDeleted test makes a second call for the same schedule harmless.
    if (schedule && !schedule->isDeleted())
        schedule->deleteObject(recordTombstone);
}
