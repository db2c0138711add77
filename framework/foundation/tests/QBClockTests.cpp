/*
 * Checks that clock settings nest and give back what they hid, be it a fixed instant, a provider
 * function or the system clock, and that a time can be cut to whole seconds.
 */
#include "foundation/QBClock.h"

#include <gtest/gtest.h>

namespace {

const QDateTime first(QDate(2024, 3, 5), QTime(9, 0, 0, 250), Qt::UTC);
const QDateTime second(QDate(2025, 1, 2), QTime(18, 30), Qt::UTC);

TEST(QBClock, ScopedClocksRestoreWhatWasInForce)
{
    ASSERT_FALSE(QBClock::isFixed());
    {
        QBScopedClock outer(first);
        {
            QBScopedClock inner(second);
            EXPECT_EQ(QBClock::now(), second);
        }
        EXPECT_EQ(QBClock::now(), first) << "the outer setting comes back";
        int readings = 0;
        // The provider counts its calls, so reading one second past the base later proves it was
        // not called while hidden.
        QBClock::setNowProvider([&readings] { return second.addSecs(++readings); });
        {
            QBScopedClock inner(first);
            EXPECT_EQ(QBClock::now(), first) << "a fixed instant wins over the provider it hides";
        }
        EXPECT_EQ(QBClock::now(), second.addSecs(1)) << "the provider comes back";
    }
    EXPECT_FALSE(QBClock::isFixed()) << "the system clock comes back";
}

TEST(QBClock, NowToTheSecondDropsTheMilliseconds)
{
    QBScopedClock clock(first);
    EXPECT_EQ(QBClock::nowToTheSecond(), QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC));
}

} // namespace
