/*
 * Tests how a schedule turns its template splits into dated planned transactions and keeps the two
 * in step. A schedule derives each date from its start, its frequency and an index, and the
 * next-occurrence index says where generation goes on. Generated transactions stay attached to the
 * schedule, and follow its edits, until a cleared status detaches them. The tests therefore mostly
 * generate up to a fixed horizon, clear or change a few occurrences, and then check which indexes
 * are still attached, under which IDs and with which values. Further tests take the same objects
 * through undo, saving, copying, import and rows damaged on disk.
 */
#include "ZVModelTestSupport.h"

#include "ZVTestEnvironment.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVPerson.h"
#include "accounts/ZVTransactionSplitOwner.h"
#include "foundation/QBClock.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBSynchronizationChange.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

#include <algorithm>
#include <sqlite3.h>

namespace {

using Status = ZVTransactionStatus;

// Builds the moment in UTC, so expected dates do not shift with the time zone of the machine.
// Without a time it is midnight, which matters wherever a horizon falls exactly on the day of an
// occurrence.
QDateTime day(int year, int month, int dayOfMonth, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, minute, second), Qt::UTC);
}

// Gives each test two accounts: schedules go to current unless told otherwise, and savings serves
// as the other account for transfers, moves and deletion.
class ZVScheduledTransactionTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        current = addAccount("Current");
        savings = addAccount("Savings");
    }

    // A schedule of the scheduler with one template of that amount.
    ZVScheduledTransaction* addSchedule(const QDateTime& start, std::optional<QBDuration> frequency,
                                        ZVAccount* account = nullptr, const QString& amount = QStringLiteral("-10"))
    {
        auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager.get());
        schedule->setName("Rent");
        schedule->setDate(start);
        schedule->setFrequency(frequency);
        // A null account means current here, so a test that needs a schedule without an account
        // has to clear it afterwards.
        schedule->setAccount(account ? account : current);
        schedule->addSplit()->setAmount(decimal(amount));
        // The schedule joins the library only once its name, dates, account and template are set,
        // so tests start from a complete one.
        library->addScheduledTransactions({schedule});
        return schedule;
    }

    // Lists the indexes of the occurrences still attached. Cleared ones have left the schedule and
    // do not appear, so {3} after clearing 0 to 2 means that just occurrence 3 is open. Sorting
    // makes the comparison independent of the order in which transactions() hands them out.
    static QList<qint64> attachedIndexes(const ZVScheduledTransaction* schedule)
    {
        QList<qint64> indexes;
        for (const ZVTransaction* occurrence : schedule->transactions())
            indexes.append(occurrence->occurrence());
        std::sort(indexes.begin(), indexes.end());
        return indexes;
    }

    ZVAccount* current = nullptr;
    ZVAccount* savings = nullptr;
};

// Date n must be the start plus n months in a single step. Adding month by month would carry the
// shortened day along: 31 January gives 29 February, and one month on from there is 29 March,
// whereas the start plus two months is 31 March, as expected here.
TEST_F(ZVScheduledTransactionTest, OccurrencesAreCountedFromTheStartInOneCalendarAddition)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2024, 1, 31), QBDuration::durationWithMonths(1));
    const QList<QDateTime> expected{day(2024, 1, 31), day(2024, 2, 29), day(2024, 3, 31), day(2024, 4, 30),
                                    day(2024, 5, 31)};
    for (qint64 n = 0; n < expected.size(); ++n)
        EXPECT_EQ(schedule->date(n), expected[n]) << n;

    schedule->setFrequency(std::nullopt);
    // Without a frequency the schedule is a single payment: index 0 is the start itself and index
    // 1 has no date.
    EXPECT_EQ(schedule->date(0), day(2024, 1, 31));
    EXPECT_FALSE(schedule->date(1).isValid());
    // A damaged unit never makes dates that stand still.
    schedule->setFrequency(QBDuration(7, 1));
    // setFrequency does not keep a duration of such a unit; the schedule ends up with no frequency
    // at all.
    EXPECT_FALSE(schedule->frequency());
}

// The flag chooses the direction of rounding when a date lies between two occurrences: true gives
// the next index, false the one before. With a period of 10 days, 5 February is 35 days after the
// start, or 3.5 periods, hence 4 and 3. 17 December is 15 days before it, or -1.5 periods, hence
// -1 and -2, so rounding down must go away from zero for negative values. On an exact hit both
// directions agree.
TEST_F(ZVScheduledTransactionTest, TheOccurrenceAtADateGoesBothWaysAndBelowZero)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2024, 1, 1), QBDuration::durationWithDays(10));
    struct Case {
        QDateTime date;
        bool following;
        qint64 expected;
    };
    const QList<Case> cases{
        {day(2024, 1, 31), true, 3},   {day(2024, 1, 31), false, 3}, // exactly occurrence 3
        {day(2024, 2, 5), true, 4},    {day(2024, 2, 5), false, 3},  // halfway between 3 and 4
        {day(2023, 12, 17), true, -1}, {day(2023, 12, 17), false, -2}, // 1.5 periods before the start
    };
    for (const Case& c : cases)
        EXPECT_EQ(schedule->occurrence(c.date, c.following), c.expected) << c.date.toString().toStdString() << c.following;
}

// An end date is turned into a count, and reading it back gives the date of the last occurrence
// that fits, not the date that was set. 14 April is one day short of occurrence 3 on 15 April, so
// indexes 0 to 2 remain: the count is 3 and the end date reads 15 March.
TEST_F(ZVScheduledTransactionTest, CountEndDateAndRemainingOccurrences)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2024, 1, 15), QBDuration::durationWithMonths(1));
    schedule->setEndDate(day(2024, 4, 14));
    EXPECT_EQ(schedule->numberOfOccurrences(), 3);
    EXPECT_EQ(schedule->endDate(), day(2024, 3, 15));
    // An end date equal to the start still admits occurrence 0.
    schedule->setEndDate(day(2024, 1, 15));
    EXPECT_EQ(schedule->numberOfOccurrences(), 1);
    // An end before the start admits no occurrence, and the result is no count rather than a count
    // of zero.
    schedule->setEndDate(day(2023, 12, 1));
    EXPECT_FALSE(schedule->numberOfOccurrences());

    schedule->setNumberOfOccurrences(5);
    // Indexes run from 0, so with a count of 5 the last one is 4. A next index of 5 means the
    // schedule is used up and has no next date, while the end date stays that of index 4.
    schedule->setNextOccurrence(5);
    EXPECT_FALSE(schedule->nextTransactionDate().isValid());
    EXPECT_EQ(schedule->endDate(), schedule->date(4));

    // A negative count is dropped, and so is a valid count on a frequency of zero months, which
    // could not lead from one occurrence to the next.
    schedule->setNumberOfOccurrences(-1);
    EXPECT_FALSE(schedule->numberOfOccurrences());
    schedule->setFrequency(QBDuration::durationWithMonths(0));
    schedule->setNumberOfOccurrences(3);
    EXPECT_FALSE(schedule->numberOfOccurrences());

    // Count 10, next 6, one attached: remaining 5; asking for 2 sets the count to 7.
    schedule->setFrequency(QBDuration::durationWithMonths(1));
    schedule->setNumberOfOccurrences(10);
    schedule->createTransactions(day(2030, 1, 1));
    // Walks over a copy of the list, because clearing or deleting an occurrence takes it out of
    // schedule->transactions() during the loop. Occurrences below 5 are cleared, those from 6 on
    // are deleted, and 5 stays attached.
    for (ZVTransaction* occurrence : QList<ZVTransaction*>(schedule->transactions().cbegin(), schedule->transactions().cend())) {
        if (occurrence->occurrence() != 5 && occurrence->occurrence() < 6)
            occurrence->setStatus(Status::clearedStatus());
        else if (occurrence->occurrence() >= 6)
            occurrence->deleteObject();
    }
    // Sets the index by hand, as the occurrences from 6 on were made and then deleted. Remaining
    // is what is still to be made plus what is attached: 10 - 6 + 1 = 5. Asking for 2 leaves room
    // for one beyond the attached one, so the count becomes 6 + 1 = 7.
    schedule->setNextOccurrence(6);
    ASSERT_EQ(schedule->numberOfOccurrencesRemaining(), 5);
    schedule->setNumberOfOccurrencesRemaining(2);
    EXPECT_EQ(schedule->numberOfOccurrences(), 7);
}

// The configuration ID joins the start date and the two numbers of the frequency. It must use the
// same digits everywhere, since the IDs of generated transactions and splits are built from it,
// and an ID that varied with the locale would no longer name the same occurrence.
TEST_F(ZVScheduledTransactionTest, ConfigurationIDsAreTheSameInEveryLocaleAndDeriveTheOccurrenceIDs)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2025, 3, 2), QBDuration::durationWithWeeks(2));
    schedule->setID("S1");
    {
        // This locale writes numbers with Arabic-Indic digits, so formatting that followed the
        // locale would fail here. The inner block ends its effect before the rest of the test.
        ZVTestEnvironment::ScopedLocale arabic(QStringLiteral("ar_EG"));
        EXPECT_EQ(schedule->configurationID(), "20250302.1.2");
    }
    // createNextTransaction makes the occurrence at the current index, here 7, and then moves the
    // index to 8. The transaction's ID is the schedule's ID, the configuration ID and "#7"; its
    // split starts from the template's ID instead and takes the same ending.
    schedule->setNextOccurrence(7);
    ZVTransaction* occurrence = schedule->createNextTransaction();
    EXPECT_EQ(occurrence->ID(), "S1.20250302.1.2#7");
    EXPECT_EQ(occurrence->splits().first()->ID(), schedule->splits().first()->ID() + ".20250302.1.2#7");
    EXPECT_EQ(schedule->nextOccurrence(), 8);
}

// The horizon itself is excluded. Monthly from 1 May, a horizon of 1 June at midnight yields May
// alone, and one second later also yields June. A count or a missing frequency ends generation
// earlier, however far away the horizon is.
TEST_F(ZVScheduledTransactionTest, GenerationStopsStrictlyBeforeTheHorizon)
{
    struct Case {
        const char* name;
        std::optional<QBDuration> frequency;
        std::optional<qint64> count;
        QDateTime horizon;
        qsizetype expected;
    };
    const QList<Case> cases{
        {"one second after 1 June", QBDuration::durationWithMonths(1), {}, day(2026, 6, 1, 0, 0, 1), 2},
        {"exactly 1 June", QBDuration::durationWithMonths(1), {}, day(2026, 6, 1), 1},
        {"a count of 3", QBDuration::durationWithMonths(1), 3, day(2040, 1, 1), 3},
        {"no frequency", std::nullopt, {}, day(2040, 1, 1), 1},
    };
    for (const Case& c : cases) {
        ZVScheduledTransaction* schedule = addSchedule(day(2026, 5, 1), c.frequency);
        // An empty count means the schedule has no end, so in those cases just the horizon or the
        // missing frequency stops it.
        schedule->setNumberOfOccurrences(c.count);
        schedule->createTransactions(c.horizon);
        EXPECT_EQ(schedule->transactions().size(), c.expected) << c.name;
        // Generation starts at index 0, so the next index equals the number of occurrences made.
        EXPECT_EQ(schedule->nextOccurrence(), c.expected) << c.name;
        for (ZVTransaction* occurrence : schedule->transactions()) {
            EXPECT_EQ(occurrence->status(), Status::plannedStatus()) << c.name;
            EXPECT_EQ(occurrence->account(), current) << c.name;
            EXPECT_TRUE(current->transactions().contains(occurrence)) << c.name;
            EXPECT_EQ(occurrence->name(), "Rent") << c.name;
            EXPECT_EQ(occurrence->amount(), decimal("-10")) << c.name;
            EXPECT_EQ(occurrence->date(), schedule->date(occurrence->occurrence())) << c.name;
        }
    }
    // Without an account the occurrences are attached to the schedule only.
    ZVScheduledTransaction* loose = addSchedule(day(2026, 5, 1), QBDuration::durationWithMonths(1));
    // addSchedule has put the schedule in current, so the account is removed here before anything
    // is generated.
    loose->setAccount(nullptr);
    loose->createTransactions(day(2026, 6, 1));
    ASSERT_EQ(loose->transactions().size(), 1);
    EXPECT_FALSE((*loose->transactions().cbegin())->account());
}

// A frequency that arrived raw with a unit no calendar knows never advances a
// date: it is not valid, so only the first occurrence is made.
TEST_F(ZVScheduledTransactionTest, AFrequencyOfAnUnknownUnitMakesOnlyTheFirstOccurrence)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 5, 1), std::nullopt);
    // Sets the value through the raw setter, because setFrequency would leave the schedule without
    // a frequency and the invalid one would never be tested.
    schedule->setRawFrequency(QBDuration(9, 1));
    EXPECT_FALSE(schedule->hasValidFrequency());
    EXPECT_FALSE(schedule->date(1).isValid());
    // The missing date of index 1 has to end generation, as the horizon in 2040 is too far away to
    // do so.
    schedule->createTransactions(day(2040, 1, 1));
    EXPECT_EQ(schedule->transactions().size(), 1);
    EXPECT_EQ(schedule->nextOccurrence(), 1);
}

// Called without a horizon and with no maximum date stored in the defaults, generation takes the
// end of the current day. The clock stands at noon on 10 May, so the occurrence of that day is
// made and the one of 11 May is not.
TEST_F(ZVScheduledTransactionTest, GenerationRegistersNoUndoAndWithoutAHorizonStopsAtTheEndOfToday)
{
    QBScopedClock clock(day(2026, 5, 10, 12));
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 5, 1), QBDuration::durationWithDays(1));
    // Setting up the schedule goes through undoable setters, so the stack is emptied first and the
    // count below measures generation alone.
    manager->undoManager()->removeAllActions();
    schedule->createTransactions();
    EXPECT_EQ(schedule->nextOccurrence(), 10); // 1 to 10 May
    EXPECT_EQ(manager->undoManager()->undoCount(), 0);
}

// Indexes 0 to 7 exist, and 0 to 2 are cleared and so detached. A count of 4 allows indexes 0 to
// 3: 4 to 7 are discarded, 3 stays as the same object, and the next index falls back from 8 to 4.
TEST_F(ZVScheduledTransactionTest, LoweringTheCountDiscardsOnlyWhatLiesBeyond)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->setNumberOfOccurrences(10);
    schedule->createTransactions(day(2026, 8, 15)); // 0 to 7
    for (qint64 n = 0; n < 3; ++n)
        schedule->transaction(n)->setStatus(Status::clearedStatus());
    ZVTransaction* third = schedule->transaction(3);
    schedule->setNumberOfOccurrences(4);
    EXPECT_EQ(schedule->nextOccurrence(), 4);
    EXPECT_EQ(attachedIndexes(schedule), QList<qint64>{3});
    EXPECT_FALSE(third->isDeleted());
    // Endless: nothing is discarded.
    schedule->setNumberOfOccurrences(std::nullopt);
    EXPECT_EQ(attachedIndexes(schedule), QList<qint64>{3});
}

// The start is part of the configuration, so changing it discards the attached occurrences, even
// one edited by hand, and generation begins anew. The index must not return to 0 then, or months
// already paid would be planned again.
TEST_F(ZVScheduledTransactionTest, AChangedStartNeverBringsBackWhatWasPaid)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->createTransactions(day(2026, 6, 15)); // 1 Jan to 1 Jun
    for (qint64 n = 0; n < 3; ++n)
        schedule->transaction(n)->setStatus(Status::clearedStatus()); // paid January to March
    ZVTransaction* edited = schedule->transaction(4);
    edited->setAmount(decimal("-99"));

    schedule->setDate(day(2026, 1, 15));
    EXPECT_TRUE(schedule->transactions().isEmpty());
    // The pointer fetched before the change is used for the check, since the schedule no longer
    // hands this occurrence out.
    EXPECT_TRUE(edited->isDeleted());
    // The last paid one fell on 1 March: the new configuration restarts at 15 March.
    EXPECT_EQ(schedule->nextOccurrence(), 2);
    // In the new configuration index 2 is 15 March, the first date after the last paid one. Up to
    // the horizon follow 15 April and 15 May; 15 June equals the horizon and is left out, which
    // gives 2, 3 and 4.
    schedule->createTransactions(day(2026, 6, 15));
    EXPECT_EQ(attachedIndexes(schedule), (QList<qint64>{2, 3, 4}));
    const QString prefix = schedule->ID() + "." + schedule->configurationID() + "#";
    for (const ZVTransaction* occurrence : schedule->transactions()) {
        EXPECT_TRUE(occurrence->ID().startsWith(prefix)) << occurrence->ID().toStdString();
        // The new occurrences are built from the template, so the -99 entered by hand is gone.
        EXPECT_EQ(occurrence->amount(), decimal("-10"));
    }

    // A schedule that never had an occurrence paid restarts at 0.
    ZVScheduledTransaction* fresh = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    fresh->createTransactions(day(2026, 3, 15));
    fresh->setFrequency(QBDuration::durationWithWeeks(2));
    EXPECT_EQ(fresh->nextOccurrence(), 0);
}

// Trimming removes the open occurrences 3 and 4 and sets the index back to 3, just after the
// cleared ones. Start and frequency are unchanged, so generating again derives the same IDs for
// the same indexes.
TEST_F(ZVScheduledTransactionTest, TrimmingRegeneratesTheAttachedOccurrencesUnderTheirIDs)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->setNumberOfOccurrences(5);
    schedule->createTransactions(day(2027, 1, 1));
    for (qint64 n = 0; n < 3; ++n)
        schedule->transaction(n)->setStatus(Status::clearedStatus());
    const QString fourth = schedule->transaction(4)->ID();
    schedule->trimTransactions();
    EXPECT_EQ(schedule->nextOccurrence(), 3);
    schedule->createTransactions(day(2027, 1, 1));
    EXPECT_EQ(attachedIndexes(schedule), (QList<qint64>{3, 4}));
    EXPECT_EQ(schedule->transaction(4)->ID(), fourth);
}

// Two transactions claim index 2 here. The generated one carries the ID derived from schedule,
// configuration and index; the added one has an ID of its own and is therefore the one to go. Its
// deletion must also be recorded in the manager.
TEST_F(ZVScheduledTransactionTest, OnlyForeignDuplicatesAreDeleted)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->createTransactions(day(2026, 3, 15));
    auto* foreign = QBDatabaseObject::create<ZVTransaction>(manager.get());
    foreign->setOccurrence(2);
    schedule->addTransactions({foreign});
    schedule->cleanDuplicateTransactions();
    EXPECT_TRUE(foreign->isDeleted());
    EXPECT_TRUE(manager->isObjectDeleted(foreign->ID()));
    EXPECT_EQ(attachedIndexes(schedule), (QList<qint64>{0, 1, 2}));
}

// Two copies of a schedule with the same start and frequency count the same dates, so the one
// behind catches up: local is at 3, the peer at 5, and local makes 3 and 4.
TEST_F(ZVScheduledTransactionTest, AlignmentFollowsTheOtherCopyWithinTheCount)
{
    ZVScheduledTransaction* local = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    ZVScheduledTransaction* peer = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1), savings);
    local->setNextOccurrence(3);
    peer->setNextOccurrence(5);
    local->synchronizeTransactionsWithScheduledTransactions({peer});
    EXPECT_EQ(attachedIndexes(local), (QList<qint64>{3, 4}));

    // With another frequency the peer's index counts other dates and says nothing about this
    // schedule, so its 9 leaves the local index at 5.
    peer->setFrequency(QBDuration::durationWithWeeks(1));
    peer->setNextOccurrence(9);
    local->synchronizeTransactionsWithScheduledTransactions({peer});
    EXPECT_EQ(local->nextOccurrence(), 5);

    // A peer far beyond the count creates nothing past it.
    peer->setFrequency(QBDuration::durationWithMonths(1));
    // The count has to limit the loop here: from index 5 it makes 5 and 6 and stops at 7 instead
    // of running on towards the peer's index.
    peer->setNextOccurrence(1000000000);
    local->setNumberOfOccurrences(7);
    local->synchronizeTransactionsWithScheduledTransactions({peer});
    EXPECT_EQ(local->nextOccurrence(), 7);
}

// Changes to a schedule overwrite the same field in its attached occurrences, even where one had
// been edited by hand. A cleared occurrence has been detached and keeps its values.
TEST_F(ZVScheduledTransactionTest, EditsReachTheAttachedOccurrencesOnly)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->createTransactions(day(2026, 6, 15)); // 0 to 5
    ZVTransaction* realised = schedule->transaction(2);
    realised->setStatus(Status::clearedStatus());
    schedule->transaction(4)->setName("Own name");
    // The edit and its spread to the occurrences form one undo step. Undoing it must give each
    // occurrence its own former name back, "Own name" for index 4 and "Rent" for index 3, rather
    // than the schedule's old name throughout.
    step([&] { schedule->setName("Flat"); });
    for (const ZVTransaction* occurrence : schedule->transactions())
        EXPECT_EQ(occurrence->name(), "Flat");
    EXPECT_EQ(realised->name(), "Rent");
    undo();
    EXPECT_EQ(schedule->name(), "Rent");
    EXPECT_EQ(schedule->transaction(4)->name(), "Own name");
    EXPECT_EQ(schedule->transaction(3)->name(), "Rent");

    // A value date of its own gives every occurrence its shifted one.
    step([&] { schedule->setValueDate(day(2026, 1, 3)); });
    for (const ZVTransaction* occurrence : schedule->transactions())
        EXPECT_EQ(occurrence->valueDate(), schedule->valueDate(occurrence->occurrence()));
    // The schedule's value date lies two days after its start, so the occurrence of 1 April is
    // valued on 3 April.
    EXPECT_EQ(schedule->transaction(3)->valueDate(), day(2026, 4, 3));
    // A new ID re-derives the occurrences' IDs.
    schedule->setID("S2");
    EXPECT_EQ(schedule->transaction(3)->ID(), "S2." + schedule->configurationID() + "#3");

    step([&] { schedule->setAmount(decimal("-20")); });
    for (const ZVTransaction* occurrence : schedule->transactions())
        EXPECT_EQ(occurrence->amount(), decimal("-20"));
    EXPECT_EQ(realised->amount(), decimal("-10"));

    // The calls nest: after two disables and one enable, propagation is still off and the comment
    // must not arrive in the occurrences.
    schedule->disablePropagation();
    schedule->disablePropagation();
    schedule->enablePropagation();
    schedule->setComment("Quiet");
    EXPECT_TRUE(schedule->transaction(3)->comment().isEmpty());
}

// Adding or removing a template replaces the splits of each attached occurrence. The new splits
// take over the derived IDs of the old ones, so those IDs must not remain marked as deleted in the
// manager, or a live split would count as removed.
TEST_F(ZVScheduledTransactionTest, ANewTemplateRebuildsEveryOccurrenceUnderDerivedIDsWithoutTombstones)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->createTransactions(day(2026, 3, 15)); // 0 to 2
    const QString firstSplit = schedule->transaction(1)->splits().first()->ID();
    ZVCategory* food = addCategory("Food");
    step([&] {
        ZVAbstractTransactionSplit* added = schedule->addSplit();
        added->setCategory(food);
    });
    for (const ZVTransaction* occurrence : schedule->transactions()) {
        ASSERT_EQ(occurrence->splits().size(), 2);
        // Split i of an occurrence belongs to template i of the schedule, so the order of both
        // lists has to match as well as the IDs.
        for (qsizetype i = 0; i < 2; ++i) {
            const ZVAbstractTransactionSplit* split = occurrence->splits()[i];
            EXPECT_EQ(split->ID(), schedule->derivedID(schedule->splits()[i]->ID(), occurrence->occurrence()));
            EXPECT_FALSE(manager->isObjectDeleted(split->ID()));
        }
        // The template's category reaches the split made after it.
        EXPECT_EQ(occurrence->splits()[1]->category(), food);
    }
    EXPECT_EQ(schedule->transaction(1)->splits().first()->ID(), firstSplit);
    undo();
    ASSERT_EQ(schedule->splits().size(), 1);
    for (const ZVTransaction* occurrence : schedule->transactions()) {
        ASSERT_EQ(occurrence->splits().size(), 1);
        EXPECT_FALSE(occurrence->splits().first()->isDeleted());
    }
    EXPECT_EQ(schedule->transaction(1)->splits().first()->ID(), firstSplit);
    // Looking up the ID must lead to the split that is in the occurrence after the undo, not to a
    // replaced one that once had the same ID.
    EXPECT_EQ(manager->objectWithID(firstSplit), schedule->transaction(1)->splits().first());
    redo();
    ASSERT_EQ(schedule->transaction(1)->splits().size(), 2);

    // A template edit reaches its generated splits; a new template ID re-derives theirs.
    auto* first = dynamic_cast<ZVScheduledTransactionSplit*>(schedule->splits().first());
    first->setComment("Landlord");
    EXPECT_EQ(schedule->transaction(0)->splits().first()->comment(), "Landlord");
    first->setID("T1");
    EXPECT_EQ(first->split(2)->ID(), "T1." + schedule->configurationID() + "#2");
}

// An occurrence is tied to its schedule twice: the transaction to the schedule, and each generated
// split to its template. Clearing it must undo both ties from both ends, and undo must restore
// them along with the index, as occurrence 1 could not be matched to its date otherwise.
TEST_F(ZVScheduledTransactionTest, RealisationDetachesTheOccurrenceAndItsSplitsUndoably)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->createTransactions(day(2026, 2, 15));
    ZVTransaction* occurrence = schedule->transaction(1);
    // The split is fetched before the status changes, because afterwards the template no longer
    // lists it.
    auto* generated = dynamic_cast<ZVTransactionSplit*>(occurrence->splits().first());
    auto* templateSplit = dynamic_cast<ZVScheduledTransactionSplit*>(schedule->splits().first());
    ASSERT_TRUE(templateSplit->splits().contains(generated));
    step([&] { occurrence->setStatus(Status::clearedStatus()); });
    EXPECT_FALSE(schedule->transactions().contains(occurrence));
    EXPECT_FALSE(occurrence->scheduledTransaction());
    EXPECT_FALSE(templateSplit->splits().contains(generated));
    EXPECT_TRUE(generated->scheduledSplitID().isEmpty());
    undo();
    EXPECT_TRUE(schedule->transactions().contains(occurrence));
    EXPECT_EQ(occurrence->scheduledTransaction(), schedule);
    EXPECT_EQ(occurrence->occurrence(), 1);
    EXPECT_TRUE(templateSplit->splits().contains(generated));
    EXPECT_EQ(generated->scheduledSplitID(), templateSplit->ID());
}

// Linking a template to another account creates a second schedule there, not a plain transaction.
// It takes over frequency and count, has the opposite amount, 10 against -10, and joins the
// scheduler. From then on occurrences of both sides pair up by index.
TEST_F(ZVScheduledTransactionTest, ALinkedTemplateGetsAScheduleAsCounterpartAndLinksTheOccurrences)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->setNumberOfOccurrences(12);
    schedule->createTransactions(day(2026, 3, 15)); // 0 to 2
    auto* templateSplit = dynamic_cast<ZVScheduledTransactionSplit*>(schedule->splits().first());
    templateSplit->setLinkedAccount(savings);
    auto* other = dynamic_cast<ZVScheduledTransaction*>(templateSplit->linkedSplit()->transaction());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->account(), savings);
    EXPECT_EQ(other->frequency(), schedule->frequency());
    EXPECT_EQ(other->numberOfOccurrences(), 12);
    EXPECT_TRUE(library->scheduledTransactions().contains(other));
    EXPECT_EQ(other->amount(), decimal("10"));

    // The other side runs ahead to index 3 while this schedule has stopped at 2. When this one
    // makes its own occurrence 3 below, it must link to the one that already exists, so it does
    // not matter which side generates first.
    other->createTransactions(day(2026, 4, 15)); // 0 to 3
    for (qint64 n = 0; n < 3; ++n)
        EXPECT_EQ(templateSplit->split(n)->linkedSplit(), dynamic_cast<ZVScheduledTransactionSplit*>(other->splits().first())->split(n)) << n;
    schedule->createTransactions(day(2026, 4, 15));
    EXPECT_EQ(templateSplit->split(3)->linkedSplit()->transaction(), other->transaction(3));

    // Frequency and count reach the schedule on the other side.
    schedule->setFrequency(QBDuration::durationWithWeeks(2));
    EXPECT_EQ(other->frequency(), QBDuration::durationWithWeeks(2));
    schedule->setNumberOfOccurrences(5);
    EXPECT_EQ(other->numberOfOccurrences(), 5);
}

// After loading, occurrences must be attached to the schedule again, and generated splits to their
// template. The two ties are checked separately. The schedule is found again by its ID, which
// saving preserves.
TEST_F(ZVScheduledTransactionTest, SchedulesAndOccurrencesSurviveASaveAndAPasteStartsAtZero)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->setNumberOfOccurrences(6);
    schedule->createTransactions(day(2026, 3, 15));
    const QString ID = schedule->ID();
    saveAndReopen();
    auto* loaded = manager->objectWithID<ZVScheduledTransaction>(ID);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(library->scheduledTransactions().contains(loaded));
    EXPECT_EQ(loaded->frequency(), QBDuration::durationWithMonths(1));
    EXPECT_EQ(loaded->numberOfOccurrences(), 6);
    EXPECT_EQ(loaded->nextOccurrence(), 3);
    EXPECT_EQ(attachedIndexes(loaded), (QList<qint64>{0, 1, 2}));
    auto* templateSplit = dynamic_cast<ZVScheduledTransactionSplit*>(loaded->splits().first());
    ASSERT_TRUE(templateSplit);
    EXPECT_EQ(templateSplit->splits().size(), 3);
    EXPECT_EQ(templateSplit->split(2)->transaction(), loaded->transaction(2));

    // A duplicate takes over the definition, meaning frequency and count, but neither the
    // occurrences nor the progress: its index starts at 0 although the source stands at 3.
    auto* pasted = dynamic_cast<ZVScheduledTransaction*>(loaded->duplicateTransaction());
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->nextOccurrence(), 0);
    EXPECT_TRUE(pasted->transactions().isEmpty());
    EXPECT_EQ(pasted->numberOfOccurrences(), 6);
    EXPECT_EQ(pasted->frequency(), QBDuration::durationWithMonths(1));

    // Once an account detail maintains the schedule, synchronisation may neither create it where
    // it is missing nor carry over its properties, and its occurrences can no longer be edited by
    // hand.
    EXPECT_TRUE(loaded->shouldCreateIfMissing());
    loaded->setAccountInfo(current);
    EXPECT_FALSE(loaded->shouldCreateIfMissing());
    EXPECT_FALSE(loaded->shouldSynchronizeProperties());
    EXPECT_TRUE(loaded->transaction(0)->isReadOnly());
}

// Deleting a schedule takes along what is attached to it. The cleared occurrence left the schedule
// beforehand, so it survives as a payment that took place. Undo must bring back the schedule, its
// place in the scheduler and the planned occurrences together.
TEST_F(ZVScheduledTransactionTest, DeletingAScheduleDeletesItsOccurrencesAndLeavesTheScheduler)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->createTransactions(day(2026, 3, 15));
    ZVTransaction* realised = schedule->transaction(0);
    realised->setStatus(Status::clearedStatus());
    ZVTransaction* planned = schedule->transaction(1);
    step([&] { schedule->deleteObject(); });
    EXPECT_FALSE(library->scheduledTransactions().contains(schedule));
    EXPECT_TRUE(planned->isDeleted());
    EXPECT_FALSE(realised->isDeleted());
    undo();
    EXPECT_TRUE(library->scheduledTransactions().contains(schedule));
    EXPECT_FALSE(planned->isDeleted());

    // An account takes its schedules with it.
    ZVScheduledTransaction* saving = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1), savings);
    // Here the deletion starts at the account. It must reach the schedule held there and leave the
    // one in current alone.
    step([&] { savings->deleteObject(); });
    EXPECT_TRUE(saving->isDeleted());
    EXPECT_FALSE(library->scheduledTransactions().contains(saving));
    EXPECT_FALSE(schedule->isDeleted());
}

// The existing transaction counts as the first payment of the new schedule without being attached
// to it. That is why the next index is 1 and the next date is 10 March, one month after its own,
// while the row keeps no schedule and has the index -1.
TEST_F(ZVScheduledTransactionTest, MovingToTheSchedulerMakesAMonthlyScheduleAndLeavesTheTransaction)
{
    auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
    current->addTransactions({row});
    row->setDate(day(2026, 2, 10));
    row->setName("Gym");
    ZVCategory* sport = addCategory("Sport");
    // Three splits share one category on purpose: the schedule must keep them as three templates
    // and not merge them.
    for (const char* amount : {"-10", "-20", "-30"}) {
        ZVAbstractTransactionSplit* split = row->addSplit();
        split->setAmount(decimal(amount));
        split->setCategory(sport);
    }
    ZVScheduledTransaction* schedule = row->moveToScheduler();
    ASSERT_TRUE(schedule);
    EXPECT_TRUE(library->scheduledTransactions().contains(schedule));
    EXPECT_EQ(schedule->frequency(), QBDuration::durationWithMonths(1));
    EXPECT_EQ(schedule->nextOccurrence(), 1);
    EXPECT_EQ(schedule->nextTransactionDate(), day(2026, 3, 10));
    EXPECT_EQ(schedule->account(), current);
    ASSERT_EQ(schedule->splits().size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_TRUE(dynamic_cast<ZVScheduledTransactionSplit*>(schedule->splits()[i]));
        EXPECT_EQ(schedule->splits()[i]->rawAmount(), row->splits()[i]->rawAmount());
        EXPECT_EQ(schedule->splits()[i]->category(), sport);
    }
    EXPECT_FALSE(row->scheduledTransaction());
    EXPECT_EQ(row->occurrence(), -1);
}

// Of the five transactions, the canceled one adds no amount. Food gets -10, -15 and 70 % of -100,
// so -95; the 30 % not covered by a split becomes a split without a category, -30; the transfer of
// -5 keeps a split of its own with its link. That makes three splits.
TEST_F(ZVScheduledTransactionTest, ASummaryMergesByCategoryAndKeepsTransfersApart)
{
    ZVCategory* food = addCategory("Food");
    // Creates a transaction in current with one Food split per value. The values are amounts when
    // the total is the sum of the splits, and otherwise ratios of a total that the caller sets
    // afterwards.
    const auto booked = [&](const QList<const char*>& amounts, bool summed = true) {
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
        current->addTransactions({row});
        row->setUseSumOfSplits(summed);
        for (const char* amount : amounts) {
            ZVAbstractTransactionSplit* split = row->addSplit();
            summed ? split->setAmount(decimal(amount)) : split->setRatio(decimal(amount));
            split->setCategory(food);
        }
        return row;
    };
    ZVTransaction* first = booked({"-10"});
    first->setDate(day(2026, 1, 5));
    ZVTransaction* second = booked({"-15"});
    second->setDate(day(2026, 1, 20));
    ZVTransaction* canceled = booked({"-1000"});
    canceled->setStatus(Status::canceledStatus());
    ZVTransaction* transfer = booked({"-5"});
    transfer->splits().first()->setLinkedAccount(savings);
    ZVTransaction* proportional = booked({"0.7"}, false);
    proportional->setAmount(decimal("-100"));

    auto* summary = QBDatabaseObject::create<ZVTransaction>(manager.get());
    current->addTransactions({summary});
    summary->initializeFromTransactions({first, second, canceled, transfer, proportional});
    // The summary takes the latest date among its sources, and the canceled one is included in
    // that comparison although its amount is not.
    EXPECT_EQ(summary->date(), std::max({first->date(), second->date(), canceled->date(), transfer->date(),
                                         proportional->date()}));
    ASSERT_EQ(summary->splits().size(), 3);
    // A null category asks for the split without one; the cast gives the null pointer the type of
    // a category.
    ZVAbstractTransactionSplit* uncovered = summary->split(static_cast<const ZVCategory*>(nullptr));
    ASSERT_TRUE(uncovered);
    EXPECT_EQ(uncovered->amount(), decimal("-30"));
    QBDecimal merged;
    ZVAbstractTransactionSplit* transferSide = nullptr;
    for (ZVAbstractTransactionSplit* split : summary->splits()) {
        // The transfer was booked under Food too, so a linked split has to be ruled out here
        // before its amount is taken for the merged one.
        if (split->category() == food && !split->linkedSplit())
            merged = split->amount();
        if (split->linkedSplit())
            transferSide = split;
    }
    EXPECT_EQ(merged, decimal("-95"));
    ASSERT_TRUE(transferSide);
    EXPECT_EQ(transferSide->amount(), decimal("-5"));
    EXPECT_EQ(transferSide->linkedAccount(), savings);
}

// The clock stands at 15 January, after occurrence 0 and before occurrence 1, and occurrence 1 is
// expected as the current one. Its dates are read from the transaction itself, so the edited 3
// February counts and not the computed 1 February. Clearing it moves on to occurrence 2 on 1
// March, and clearing that leaves no date.
TEST_F(ZVScheduledTransactionTest, TheCurrentDateIsTheFirstOccurrenceNotRealisedAndNoneOnceAllAre)
{
    QBScopedClock clock(day(2026, 1, 15, 12));
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->setNumberOfOccurrences(3);
    schedule->createTransactions(day(2030, 1, 1));
    schedule->transaction(1)->setDate(day(2026, 2, 3));
    schedule->transaction(1)->setValueDate(day(2026, 2, 5));
    EXPECT_EQ(schedule->currentDate(), day(2026, 2, 3)); // occurrence 1, as edited
    EXPECT_EQ(schedule->currentValueDate(), day(2026, 2, 5));
    schedule->transaction(1)->setStatus(Status::clearedStatus());
    EXPECT_EQ(schedule->currentDate(), day(2026, 3, 1));
    schedule->transaction(2)->setStatus(Status::clearedStatus());
    // Every occurrence realised: the schedule is over.
    EXPECT_FALSE(schedule->currentDate().isValid());
    EXPECT_FALSE(schedule->currentValueDate().isValid());
}

// Writes impossible values straight into the database, past the setters that would have rejected
// them, and checks what loading makes of them. The rows have to be saved first so that the updates
// find them.
TEST_F(ZVScheduledTransactionTest, DamagedRowsAreNormalisedWhenReadAndBounded)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->setNumberOfOccurrences(4);
    schedule->createTransactions(day(2026, 2, 15));
    const QString ID = schedule->ID();
    const QString occurrenceID = schedule->transaction(0)->ID();
    auto* other = addSchedule(day(2026, 1, 1), QBDuration::durationWithWeeks(1));
    const QString otherID = other->ID();
    QBError error;
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error));
    const QString path = manager->URL().toLocalFile();
    // Closes the document before the file is opened directly, so that no open manager works on it
    // while the rows are changed. Pointers into it are not used after this; the objects are looked
    // up by the IDs kept above.
    manager.reset();
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &database), SQLITE_OK);
    const QByteArray sql = QStringLiteral(
        "UPDATE ZVScheduledTransaction SET numberOfOccurrences = -5, nextOccurrence = 900000000 WHERE ID = '%1';"
        "UPDATE ZVScheduledTransaction SET frequencyUnit = 9, numberOfOccurrences = 3 WHERE ID = '%2';"
        "UPDATE ZVTransaction SET scheduledTransaction = 'missing' WHERE ID = '%3';")
                               .arg(ID, otherID, occurrenceID)
                               .toUtf8();
    EXPECT_EQ(sqlite3_exec(database, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
    manager = openDocument(QFileInfo(path).fileName());
    ASSERT_TRUE(manager);
    library = manager->library();

    auto* endless = manager->objectWithID<ZVScheduledTransaction>(ID);
    ASSERT_TRUE(endless);
    // The count of -5 is read as no count, which makes the schedule endless.
    EXPECT_FALSE(endless->numberOfOccurrences());
    auto* unknownUnit = manager->objectWithID<ZVScheduledTransaction>(otherID);
    ASSERT_TRUE(unknownUnit);
    EXPECT_FALSE(unknownUnit->frequency());
    // The stored count of 3 is valid in itself, but it falls away with the unknown unit, since
    // without a frequency there is nothing to count. One occurrence, the start, can still be made.
    EXPECT_FALSE(unknownUnit->numberOfOccurrences());
    unknownUnit->createTransactions(day(2040, 1, 1));
    EXPECT_EQ(unknownUnit->transactions().size(), 1);
    // An occurrence naming a schedule the document does not hold stays an ordinary row.
    auto* orphan = manager->objectWithID<ZVTransaction>(occurrenceID);
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->scheduledTransaction());
    EXPECT_FALSE(endless->transactions().contains(orphan));
    // Generation from a far index stops at the horizon at once.
    endless->createTransactions(day(2026, 6, 1));
    // Occurrence 900000000 does not lie before the horizon, so nothing is made and the index stays
    // as it was read. Generation must not try to work through the indexes in between.
    EXPECT_EQ(endless->nextOccurrence(), 900000000);
}

// A copy keeps IDs, occurrences and progress, so comparing it with its source right away reports
// no change.
TEST_F(ZVScheduledTransactionTest, CopiesKeepTheOccurrencesImportsJoinTheSchedulerAndCopiesCompare)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->setNumberOfOccurrences(6);
    schedule->createTransactions(day(2026, 3, 15));
    auto copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<ZVScheduledTransaction>(schedule->ID());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->transactions().size(), 3);
    EXPECT_EQ(copied->nextOccurrence(), 3);
    EXPECT_EQ(copied->numberOfOccurrences(), 6);
    EXPECT_TRUE(copied->compareWithObject(schedule).isEmpty());

    // Just frequency and count are set, yet the next occurrence is reported as well: a new
    // frequency restarts the index, and with no occurrence paid it goes from 3 back to 0.
    copied->setFrequency(QBDuration::durationWithWeeks(1));
    copied->setNumberOfOccurrences(2);
    QStringList labels;
    for (const auto& change : copied->compareWithObject(schedule))
        labels.append(change->title());
    EXPECT_TRUE(labels.contains("Frequency")) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains("Number of occurrences"));
    EXPECT_TRUE(labels.contains("Next occurrence"));

    auto other = openDocument("other.zdb");
    // The account is imported first; the schedule then belongs to the account with the same ID in
    // the other document and brings its three occurrences along.
    current->importInDatabaseManager(other.get());
    auto* imported = dynamic_cast<ZVScheduledTransaction*>(schedule->importInDatabaseManager(other.get()));
    ASSERT_TRUE(imported);
    EXPECT_TRUE(other->library()->scheduledTransactions().contains(imported));
    EXPECT_EQ(imported->account()->ID(), current->ID());
    EXPECT_EQ(imported->transactions().size(), 3);
}

// Moving a schedule moves its attached occurrences too, and both accounts must agree: each
// occurrence appears in the new account's list and is gone from the old one's. Undo takes the
// whole move back.
TEST_F(ZVScheduledTransactionTest, OccurrencesMoveWithTheScheduleAndTemplateEditsReachTheirSplits)
{
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    schedule->createTransactions(day(2026, 3, 15));
    step([&] { schedule->setAccount(savings); });
    for (ZVTransaction* occurrence : schedule->transactions()) {
        EXPECT_EQ(occurrence->account(), savings);
        EXPECT_TRUE(savings->transactions().contains(occurrence));
        EXPECT_FALSE(current->transactions().contains(occurrence));
    }
    undo();
    EXPECT_EQ(schedule->account(), current);
    for (ZVTransaction* occurrence : schedule->transactions())
        EXPECT_EQ(occurrence->account(), current);

    auto* templateSplit = dynamic_cast<ZVScheduledTransactionSplit*>(schedule->splits().first());
    templateSplit->setAmount(decimal("-35"));
    for (const ZVTransaction* occurrence : schedule->transactions())
        EXPECT_EQ(occurrence->amount(), decimal("-35"));

    // Splits of occurrences an account detail maintains are never created from the other side.
    auto* generated = templateSplit->split(0);
    // The split answers according to its schedule: the same object changes its answer as soon as
    // an account detail is set there.
    EXPECT_TRUE(generated->shouldCreateIfMissing());
    schedule->setAccountInfo(current);
    EXPECT_FALSE(generated->shouldCreateIfMissing());
}

// A template with owners of its own, instead of those of the account, passes them on to the splits
// generated from it, along with the setting that the account's owners do not apply.
TEST_F(ZVScheduledTransactionTest, TheTemplatesOwnersReachItsGeneratedSplits)
{
    auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
    person->setName("Ann");
    library->addAccounts({person});
    ZVScheduledTransaction* schedule = addSchedule(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    auto* templateSplit = dynamic_cast<ZVScheduledTransactionSplit*>(schedule->splits().first());
    auto* owner = QBDatabaseObject::create<ZVTransactionSplitOwner>(manager.get());
    owner->setPerson(person);
    owner->setRatio(decimal("1"));
    // Both settings are made before generation, so the first loop checks what new splits receive,
    // while the change of ratio below checks what existing ones receive.
    templateSplit->setUsesAccountOwners(false);
    templateSplit->setOwners({owner});
    schedule->createTransactions(day(2026, 2, 15));
    for (const ZVTransaction* occurrence : schedule->transactions()) {
        const ZVAbstractTransactionSplit* generated = occurrence->splits().first();
        EXPECT_FALSE(generated->usesAccountOwners());
        ASSERT_EQ(generated->rawOwners().size(), 1);
        EXPECT_EQ(generated->rawOwners().first()->person(), person);
    }
    // The change is made on the owner and not on the template split, and must still reach the
    // owners of the splits already generated.
    owner->setRatio(decimal("0.5"));
    for (const ZVTransaction* occurrence : schedule->transactions())
        EXPECT_EQ(occurrence->splits().first()->rawOwners().first()->ratio(), decimal("0.5"));
}

} // namespace
