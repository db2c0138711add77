/*
 * Checks a counting set of texts in which a value has a count and, optionally, a list of records
 * pointing at objects that stand for it. Adding raises the count and appends a record. Removing
 * lowers the count and drops the first matching record. Reads give a list sorted by count and the
 * records in the order they were added. The tests mix reads, changes, copies and destroyed
 * objects, because work put off by one call must not show in the next. The last test compares the
 * set with a plain model over 3000 pseudo-random steps.
 */
#include "foundation/QBCountedSet.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

TEST(QBCountedSet, MostUsedFirstThenCaseInsensitive)
{
    QBCountedSet set;
    // "beta" goes in before "Alpha" in each round and both end at 3, so the tie has to be settled
    // by the text and not by the order of adding.
    for (int i = 0; i < 3; ++i) {
        set.addObject("beta");
        set.addObject("Alpha");
    }
    for (int i = 0; i < 4; ++i)
        set.addObject("zulu");
    set.addObject("once");
    EXPECT_EQ(set.sortedObjects(), QStringList({"zulu", "Alpha", "beta", "once"}));
    // Four more additions take "once" from 1 to 5, past the 4 of "zulu". A sorted list kept from
    // the read above would still begin with "zulu".
    set.addObject("once");
    set.addObject("once");
    set.addObject("once");
    set.addObject("once");
    EXPECT_EQ(set.sortedObjects().first(), "once"); // the cache was dropped
}

TEST(QBCountedSet, RemovingCountsDown)
{
    QBCountedSet set;
    QBRuntimeObject owner;
    set.addObject("Rent", &owner);
    set.addObject("Rent", &owner);
    // The same owner was recorded twice, so one removal takes one of its two records and lowers
    // the count from 2 to 1. The owner must still be listed once.
    set.removeObject("Rent", &owner);
    EXPECT_TRUE(set.containsObject("Rent"));
    EXPECT_EQ(set.countForObject("Rent"), 1);
    EXPECT_EQ(set.representedObjects("Rent"), QList<QBRuntimeObject*>({&owner}));
    set.removeObject("Rent", &owner);
    EXPECT_FALSE(set.containsObject("Rent"));
    EXPECT_TRUE(set.sortedObjects().isEmpty());
    // Removing an unknown value must neither create an entry nor leave a negative count behind.
    set.removeObject("never added");
    EXPECT_FALSE(set.containsObject("never added"));
}

TEST(QBCountedSet, RemovalsForgetTheFirstRecordOfEachObjectAndKeepTheOrderAdded)
{
    QBCountedSet set;
    std::vector<std::unique_ptr<QBRuntimeObject>> owners;
    for (int i = 0; i < 1000; ++i) {
        owners.push_back(std::make_unique<QBRuntimeObject>());
        set.addObject("Bakery", owners.back().get());
    }
    set.addObject("Bakery", owners.front().get()); // the first owner a second time, last
    // Every odd owner, last to first, as a clean-up deleting rows might.
    for (int i = 999; i >= 1; i -= 2)
        set.removeObject("Bakery", owners[i].get());
    // This owner has a record at the head and another at the tail. Removing it takes the head one,
    // so it moves from first place to last in the list that is read back.
    set.removeObject("Bakery", owners.front().get());

    // There were 1001 records. The loop removed the 500 odd owners and the line after it one more,
    // which leaves 500: the even owners from 2 to 998 (499 of them) and then the first owner.
    QList<QBRuntimeObject*> expected;
    for (int i = 2; i < 1000; i += 2)
        expected.append(owners[i].get());
    expected.append(owners.front().get()); // only its first record went
    EXPECT_EQ(set.representedObjects("Bakery"), expected);
    EXPECT_EQ(set.countForObject("Bakery"), 500);

    set.removeObject("Bakery", owners[2].get());
    expected.removeFirst();
    EXPECT_EQ(set.representedObjects("Bakery"), expected) << "a removal after a read";
    const QBCountedSet copy = set;
    EXPECT_EQ(copy.representedObjects("Bakery"), expected);
}

TEST(QBCountedSet, ReleasedRepresentedObjectsAreNotReturned)
{
    QBCountedSet set;
    auto first = std::make_unique<QBRuntimeObject>();
    QBRuntimeObject second;
    set.addObject("Groceries", first.get());
    set.addObject("Groceries", &second);
    // Destroying the object takes it out of the list that is returned, but the count stays at 2.
    // Counts follow additions and removals, not the life of the objects.
    first.reset();
    EXPECT_EQ(set.representedObjects("Groceries"), QList<QBRuntimeObject*>({&second}));
    EXPECT_EQ(set.countForObject("Groceries"), 2);
}

TEST(QBCountedSet, ObjectsOutlivingTheSetAreKeptUnwatchedUntilACopyWatchesThem)
{
    auto kept = std::make_unique<QBRuntimeObject>();
    auto forgotten = std::make_unique<QBRuntimeObject>();
    QBRuntimeObject watched;
    QBCountedSet copy;
    {
        QBCountedSet set;
        // With OutlivesSet the caller promises that the object lives longer than the set, so the
        // set does not observe it. Without that argument the object is watched, as the two checks
        // below show.
        set.addObject("Rent", kept.get(), QBCountedSet::Represented::OutlivesSet);
        set.addObject("Rent", forgotten.get(), QBCountedSet::Represented::OutlivesSet);
        set.addObject("Rent", &watched);
        EXPECT_FALSE(kept->isObserved());
        EXPECT_TRUE(watched.isObserved());
        set.removeObject("Rent", forgotten.get());
        EXPECT_EQ(set.representedObjects("Rent"), QList<QBRuntimeObject*>({kept.get(), &watched}));
        // The promise was made for the first set only. The copy lives on after this block, so it
        // has to start observing the objects it takes over.
        copy = set;
        EXPECT_TRUE(kept->isObserved()) << "a copy may outlive the objects";
    }
    // The first set is already gone here, so only the copy's own watching can drop the pointer to
    // this object. The count stays at 2, from three additions and one removal.
    kept.reset();
    EXPECT_EQ(copy.representedObjects("Rent"), QList<QBRuntimeObject*>({&watched}));
    EXPECT_EQ(copy.countForObject("Rent"), 2);
    // A copy made after the object died must not bring its record back.
    const QBCountedSet second(copy);
    EXPECT_EQ(second.representedObjects("Rent"), QList<QBRuntimeObject*>({&watched}));
}

TEST(QBCountedSet, ObserversHearEveryChangeUntilRemoved)
{
    QBCountedSet set;
    int changes = 0;
    // The callback runs once per call that changes the set, even when the value was already
    // present: two additions and one removal give 3. The returned id is what ends the observation
    // later.
    const quint64 id = set.addChangeObserver([&] { ++changes; });
    set.addObject("Rent");
    set.addObject("Rent");
    set.removeObject("Rent");
    EXPECT_EQ(changes, 3);
    QBCountedSet copy = set; // a copy has no observers of its own
    copy.addObject("Food");
    EXPECT_EQ(changes, 3);
    set.removeChangeObserver(id);
    set.addObject("Food");
    EXPECT_EQ(changes, 3);
}

// A value's count and its records live together: random additions and removals,
// with and without represented objects, and copies taken on the way, are held to a
// plain model of both. A value counted down to zero while it still has records keeps
// them, uncounted.
TEST(QBCountedSet, CountsAndRecordsFollowAModelThroughRandomChanges)
{
    // "Rent" and "rent" differ only in case. They must be counted apart, although sorting ignores
    // case.
    const QStringList texts{"Rent", "rent", "Bakery", "Esso", "Salary"};
    std::vector<std::unique_ptr<QBRuntimeObject>> owners;
    for (int i = 0; i < 4; ++i)
        owners.push_back(std::make_unique<QBRuntimeObject>());
    std::map<QString, qsizetype> counts;
    std::map<QString, QList<QBRuntimeObject*>> records;
    // The set is held by pointer so that a copy can take its place and the old one be destroyed in
    // the middle of the run.
    auto held = std::make_unique<QBCountedSet>();
    // Compared as vectors: Qt compares two empty lists through a null memcmp.
    auto listed = [](const QList<QBRuntimeObject*>& list) { return std::vector<QBRuntimeObject*>(list.begin(), list.end()); };
    // The fixed seed makes each run take the same steps, so a step number in a failure message can
    // be reproduced. The multiplication relies on unsigned wrap-around.
    quint32 seed = 96;
    auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so the lowest eight are
        // dropped before the remainder is taken.
        return (seed >> 8) % bound;
    };
    for (int step = 0; step < 3000; ++step) {
        QBCountedSet& changed = *held;
        const QString& text = texts[qsizetype(next(quint32(texts.size())))];
        QBRuntimeObject* owner = next(3) == 0 ? nullptr : owners[next(quint32(owners.size()))].get();
        // Of ten outcomes four add one, one adds zero to three at once and five remove. That is
        // about 0.55 additions against 0.5 removals a step, so counts stay low and often reach
        // zero.
        const quint32 what = next(10);
        if (what < 4) {
            changed.addObject(text, owner, next(2) ? QBCountedSet::Represented::Watched
                                               : QBCountedSet::Represented::OutlivesSet);
            ++counts[text];
            if (owner)
                records[text].append(owner);
        } else if (what < 5) {
            const qsizetype many = qsizetype(next(4));
            QList<QBRuntimeObject*> represented;
            // The list has one entry for each unit added, all the same owner. With many at 0 it is
            // empty, and the call must change nothing.
            if (owner)
                represented = QList<QBRuntimeObject*>(many, owner);
            changed.addObjectCount(text, many, represented, QBCountedSet::Represented::OutlivesSet);
            counts[text] += many;
            if (many > 0)
                records[text].append(represented);
        } else {
            // An owner is removed only from a value that records it.
            if (owner && !records[text].contains(owner))
                owner = nullptr;
            // Without an owner the count falls but the records stay, which is how a value can
            // reach zero while it still has records.
            changed.removeObject(text, owner);
            if (counts[text] > 0)
                --counts[text];
            if (owner)
                records[text].removeOne(owner);
        }
        // A copy taken while removals wait carries them on (the old set goes),
        // made by the copy constructor or assigned to a set that had others.
        if (step % 50 == 3) {
            // The copy target starts with a value and a pending removal of its own. Both must
            // vanish when it is assigned over, or "Elsewhere" would turn up in the comparison of
            // counts.
            auto copy = std::make_unique<QBCountedSet>();
            copy->addObjectCount(QStringLiteral("Elsewhere"), 2, {owners[0].get(), owners[1].get()});
            copy->removeObject(QStringLiteral("Elsewhere"), owners[0].get()); // waits
            // Steps 3, 103, 203 and so on assign, while steps 53, 153 and so on construct.
            if (step % 100 == 3)
                *copy = *held;
            else
                copy = std::make_unique<QBCountedSet>(*held);
            held = std::move(copy);
        }
        QBCountedSet& set = *held;
        // Reading only at each seventh step lets several changes pile up unread, so additions also
        // meet removals that still wait.
        if (step % 7 != 0)
            continue;
        // The model keeps entries whose count is zero, while the set must not list them, so only
        // positive counts are expected.
        QHash<QString, qsizetype> expectedCounts;
        for (const auto& [value, count] : counts)
            if (count > 0)
                expectedCounts.insert(value, count);
        ASSERT_EQ(set.set(), expectedCounts) << "step " << step;
        ASSERT_EQ(set.sortedObjects().size(), expectedCounts.size()) << "step " << step;
        for (qsizetype i = 1; i < set.sortedObjects().size(); ++i)
            ASSERT_GE(set.countForObject(set.sortedObjects()[i - 1]), set.countForObject(set.sortedObjects()[i]));
        for (const QString& value : texts) {
            ASSERT_EQ(set.containsObject(value), counts[value] > 0) << qPrintable(value) << " at step " << step;
            ASSERT_EQ(listed(set.representedObjects(value)), listed(records[value]))
                << qPrintable(value) << " at step " << step;
        }
    }
    // The last read was at step 2996, so changes from the three steps after it may still be
    // waiting. The copy is taken and read before the held set is read again.
    const QBCountedSet copy = *held;
    for (const QString& value : texts)
        EXPECT_EQ(listed(copy.representedObjects(value)), listed(records[value])) << qPrintable(value);
    EXPECT_EQ(copy.set(), held->set());
}
