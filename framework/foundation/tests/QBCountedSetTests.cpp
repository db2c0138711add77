#include "foundation/QBCountedSet.h"

#include <gtest/gtest.h>

TEST(QBCountedSet, MostUsedFirstThenCaseInsensitive)
{
    QBCountedSet set;
    for (int i = 0; i < 3; ++i) {
        set.addObject("beta");
        set.addObject("Alpha");
    }
    for (int i = 0; i < 4; ++i)
        set.addObject("zulu");
    set.addObject("once");
    EXPECT_EQ(set.sortedObjects(), QStringList({"zulu", "Alpha", "beta", "once"}));
    set.addObject("once");
    set.addObject("once");
    set.addObject("once");
    set.addObject("once");
    EXPECT_EQ(set.sortedObjects().first(), "once"); // the cache was dropped
}

TEST(QBCountedSet, RemovingCountsDown)
{
    QBCountedSet set;
    int owner = 0;
    set.addObject("Rent", &owner);
    set.addObject("Rent", &owner);
    set.removeObject("Rent", &owner);
    EXPECT_TRUE(set.containsObject("Rent"));
    EXPECT_EQ(set.countForObject("Rent"), 1);
    EXPECT_EQ(set.representedObjects("Rent"), QList<const void*>({&owner}));
    set.removeObject("Rent", &owner);
    EXPECT_FALSE(set.containsObject("Rent"));
    EXPECT_TRUE(set.sortedObjects().isEmpty());
    set.removeObject("never added");
    EXPECT_FALSE(set.containsObject("never added"));
}

TEST(QBCountedSet, ReleasedRepresentedObjectsAreNotReturned)
{
    QBCountedSet set;
    int first = 0, second = 0;
    set.addObject("Groceries", &first);
    set.addObject("Groceries", &second);
    set.forgetRepresentedObject(&first);
    EXPECT_EQ(set.representedObjects("Groceries"), QList<const void*>({&second}));
    EXPECT_EQ(set.countForObject("Groceries"), 2);
}
