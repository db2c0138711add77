/*
 * Runs the search for transactions near a place at two levels: through the library, where a queued
 * operation reports to a handler, and directly through the walk over a list of points. The fixture
 * puts located transactions into two accounts, and its search helper waits for the operation, so
 * that tests compare plain lists of identifiers. A search that gives no list is kept apart from
 * one that finds nothing. Cancellation is tested both for an operation still waiting in the queue
 * and for a walk already under way.
 */
#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include "platform/QBUndoManager.h"

#include "accounts/ZVAccount.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVGeolocatedSearch.h"
#include "transactions/ZVTransaction.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {

// 99 m and 100 m north of the place (see the location tests for the references).
constexpr double PlaceLatitude = 48.8566;
constexpr double PlaceLongitude = 2.3522;
constexpr double At99Metres = 48.85749023199101;
constexpr double At100Metres = 48.85749922423264;

using ZVTestEnvironment::waitUntil;

class ZVGeolocatedSearchTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        manager->undoManager()->disableUndoRegistration(); // fixtures are built outside undo steps
        addCurrency("EUR");
        account = addAccount("Current");
        other = addAccount("Other");
    }

    // The coordinates are variants so that a test can leave one out: an invalid QVariant stands
    // for a transaction without that coordinate.
    ZVTransaction* addLocated(ZVAccount* in, const QString& ID, const QVariant& latitude, const QVariant& longitude)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setID(ID);
        transaction->setDate(QB::dateWithYear(2026, 1, 1));
        transaction->setLatitude(latitude);
        transaction->setLongitude(longitude);
        in->addTransactions({transaction});
        return transaction;
    }

    // Runs a search to its end; "missing" when the handler got nothing, "not called" when it never ran.
    QStringList search(const std::optional<QBLocation>& location, qsizetype maxNumber,
                       const ZVAbstractTransaction* ignoring = nullptr)
    {
        QStringList found{"not called"};
        QBDatabaseOperationPtr operation = library->getGeolocatedTransactionsForLocation(
            location, ignoring, maxNumber, [&](const std::optional<QList<ZVTransaction*>>& transactions) {
                // An empty optional and an empty list must stay distinguishable: the first becomes
                // "missing", the second an empty result.
                found = transactions ? QStringList{} : QStringList{"missing"};
                for (const ZVTransaction* transaction : transactions.value_or(QList<ZVTransaction*>{}))
                    found.append(transaction->ID());
            });
        // Without an operation there is nothing to wait for. Otherwise the wait must come before
        // the return, because the handler writes to the local list by reference.
        if (operation)
            EXPECT_TRUE(waitUntil([&] { return operation->isFinished(); }));
        return found;
    }

    const QBLocation place{PlaceLatitude, PlaceLongitude};
    ZVAccount* account = nullptr;
    ZVAccount* other = nullptr;
};

TEST_F(ZVGeolocatedSearchTest, FindsWhatLiesStrictlyWithinAHundredMetres)
{
    addLocated(account, "near", At99Metres, PlaceLongitude);
    addLocated(account, "boundary", At100Metres, PlaceLongitude);
    addLocated(other, "far", 48.9, PlaceLongitude);
    addLocated(other, "here", PlaceLatitude, PlaceLongitude);
    addLocated(other, "no longitude", PlaceLatitude, QVariant());
    addLocated(other, "bad latitude", 91.0, PlaceLongitude);
    addLocated(other, "bad longitude", PlaceLatitude, 181.0);
    // The place at 100 m is left out because the limit itself does not count, while 99 m does. The
    // results follow the accounts, then the order of adding, not the distance: "near" comes before
    // "here", which lies at 0 m.
    EXPECT_EQ(search(place, 10), (QStringList{"near", "here"}));
}

TEST_F(ZVGeolocatedSearchTest, LimitsIgnoringAndMissingPlaces)
{
    addLocated(account, "a", PlaceLatitude, PlaceLongitude);
    ZVTransaction* b = addLocated(account, "b", At99Metres, PlaceLongitude);
    addLocated(other, "c", PlaceLatitude, PlaceLongitude);
    EXPECT_EQ(search(place, 1), (QStringList{"a"})) << "stops at the first match";
    EXPECT_EQ(search(place, 10, b), (QStringList{"a", "c"}));
    EXPECT_EQ(search(place, 0), QStringList{});
    EXPECT_EQ(search(place, -3), QStringList{});
    EXPECT_EQ(search(std::nullopt, 10), (QStringList{"missing"})) << "called at once, no operation";
    EXPECT_EQ(search(QBLocation{95, 0}, 10), (QStringList{"missing"}));
}

TEST_F(ZVGeolocatedSearchTest, ACancelledSearchNeverCallsItsHandler)
{
    addLocated(account, "a", PlaceLatitude, PlaceLongitude);
    // Holds the manager's queue so that the search is still waiting when cancelled.
    std::atomic<bool> release{false};
    // The blocker spins until released, and it captures the flag by reference, so the flag has to
    // outlive it.
    QBDatabaseOperationPtr blocker = QBDatabaseOperation::addOperationWithBlock(
        *manager, [&](QBDatabaseOperation& operation, QBDatabaseManager&) {
            while (!release)
                QThread::msleep(1);
            operation.finalizeWithBlock({});
        });
    bool called = false;
    QBDatabaseOperationPtr operation = library->getGeolocatedTransactionsForLocation(
        place, nullptr, 10, [&](const std::optional<QList<ZVTransaction*>>&) { called = true; });
    ASSERT_TRUE(operation);
    operation->cancel();
    // Released only after the cancellation; the other way round the search could start, and even
    // finish, before it is cancelled.
    release = true;
    ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }));
    // Gives a handler call that was posted to this thread the chance to arrive; without it the
    // check below could pass too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(ZVGeolocatedSearchTest, TheWalkAsksForCancellationAtEveryPoint)
{
    // One degree of latitude is about 111 km, so none of the five points matches and the limit of
    // 10 cannot end the walk.
    const QList<ZVGeolocatedSearch::Point> points(5, {QStringLiteral("x"), PlaceLatitude + 1, PlaceLongitude});
    int asked = 0;
    // The third question is answered with yes, so the walk gives no value and leaves the last two
    // points unvisited.
    EXPECT_FALSE(ZVGeolocatedSearch::matchingIDs(points, place, 10, [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    asked = 0;
    // Five questions never reach a count above 5, so the walk completes with an empty list, which
    // is a value, unlike the cancelled walk.
    EXPECT_EQ(ZVGeolocatedSearch::matchingIDs(points, place, 10, [&] { return ++asked > 5; }), QStringList{});
    EXPECT_EQ(asked, 5);
}

} // namespace
