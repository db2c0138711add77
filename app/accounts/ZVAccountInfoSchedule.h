#pragma once

#include <QString>

class QBDuration;
class QBKeyedUnarchiver;
class ZVAbstractAccount;
class ZVAbstractTransactionSplit;
class ZVAccountInfo;
class ZVScheduledTransaction;

// What the card, savings and loan details do alike with the schedules they
// own: read one by ID from its table, hand the role over from one schedule to
// another, bring one into another manager, make one with its derived ID.
// Schedules owned by a detail are never in the library's list of schedules.
class ZVAccountInfoSchedule {
public:
    // The schedule of that ID built from its row (or the one already read), or
    // none when no row has it.
    static ZVScheduledTransaction* load(ZVAccountInfo* info, const QString& ID);
    // After the info stored a new schedule: the old one loses the info and is
    // deleted (not while undoing or redoing, whose own steps restore it), the
    // new one names the info. Values stored as read delete nothing.
    static void handOver(ZVAccountInfo* info, ZVScheduledTransaction* old, ZVScheduledTransaction* schedule,
                         bool deletesOld);
    // The schedule's copy or import in the info's manager, naming the info.
    static ZVScheduledTransaction* bring(ZVAccountInfo* info, ZVScheduledTransaction* original);
    // A decoded schedule, naming the info.
    static ZVScheduledTransaction* decode(ZVAccountInfo* info, QBKeyedUnarchiver& coder, const QString& key);
    // A new schedule "<info ID><suffix>" in the account, named from the
    // localized key, repeating at the frequency.
    static ZVScheduledTransaction* create(ZVAccountInfo* info, const QString& suffix, ZVAbstractAccount* account,
                                          const QString& nameKey, const QBDuration& frequency);
    // A new split of the schedule with the ID "<schedule ID><suffix>".
    static ZVAbstractTransactionSplit* addSplit(ZVScheduledTransaction* schedule, const QString& suffix);
    // The schedule's last split takes "<schedule ID><suffix>".
    static void deriveLastSplitID(ZVScheduledTransaction* schedule, const QString& suffix);
    static void remove(ZVScheduledTransaction* schedule, bool recordTombstone);
};
