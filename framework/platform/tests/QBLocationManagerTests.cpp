/*
 * Checks that a location request calls its block once, with a position or an error, and stops
 * position updates once it has answered. The tests give it a scripted position source and a block
 * that writes into an Answer, run the event loop until a call is recorded, then compare the record
 * with what is expected. Starting and stopping are seen through a flag in the test that the source
 * writes to.
 */
#include "platform/QBLocationManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGeoPositionInfoSource>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A position source driven by the test: it answers only when told to.
class FakePositionSource : public QGeoPositionInfoSource {
public:
    // The flag belongs to the caller and must outlive the source, since startUpdates() and
    // stopUpdates() write through the pointer.
    explicit FakePositionSource(bool* updating) : QGeoPositionInfoSource(nullptr), updating_(updating) {}

    void deliver(double latitude, double longitude)
    {
        emit positionUpdated(QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc()));
    }
    void fail(Error error)
    {
        // Stored before the signal goes out, so a slot that asks error() while handling it reads
        // the same value.
        error_ = error;
        emit errorOccurred(error);
    }

    QGeoPositionInfo lastKnownPosition(bool = false) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return error_; }
    void startUpdates() override { *updating_ = true; }
    void stopUpdates() override { *updating_ = false; }
    void requestUpdate(int = 0) override {}

private:
    bool* updating_;
    Error error_ = NoError;
};

// Holds the arguments of the latest call only. A second call would overwrite the first, which is
// why the tests check calls as well.
struct Answer {
    int calls = 0;
    std::optional<QBLocation> location;
    std::optional<QBError> error;
};

// Bounded only so that a broken request fails the test instead of hanging it.
void waitFor(const Answer& answer)
{
    // Gives up after 10 s without reporting it; the caller notices because calls is still 0.
    QDeadlineTimer deadline(10000);
    while (answer.calls == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

} // namespace

TEST(LocationManager, CallsItsBlockOnceWithThePositionOrTheError)
{
    enum Step { Deliver, Deliver2, Refuse, Close };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::optional<double> latitude; // nullopt: an error is expected
        int errorCode;
    };
    const Case cases[] = {
        {"a position", {Deliver}, 48.85, 0},
        {"two positions: the first answers", {Deliver, Deliver2}, 48.85, 0},
        {"refused", {Refuse}, std::nullopt, QBLocationManager::AccessError},
        {"refused, then a position", {Refuse, Deliver}, std::nullopt, QBLocationManager::AccessError},
        {"source failure", {Close, Refuse}, std::nullopt, QBLocationManager::SourceError},
        {"never answers", {}, std::nullopt, QBLocationManager::TimeoutError},
    };
    for (const Case& c : cases) {
        bool updating = false;
        auto* source = new FakePositionSource(&updating);
        Answer answer;
        // The steps run straight after construction with no event processed in between, so a 1 ms
        // time-out delivered by the event loop cannot overtake them. Only the row without steps
        // leaves it to answer.
        QBLocationManager manager(
            source,
            [&answer](std::optional<QBLocation> location, std::optional<QBError> error) {
                ++answer.calls;
                answer.location = location;
                answer.error = error;
            },
            std::chrono::milliseconds(1));
        EXPECT_TRUE(updating) << c.what;
        for (Step step : c.steps) {
            if (step == Deliver)
                source->deliver(48.85, 2.35);
            else if (step == Deliver2)
                source->deliver(-33.9, 151.2);
            else
                source->fail(step == Refuse ? QGeoPositionInfoSource::AccessError
                                            : QGeoPositionInfoSource::ClosedError);
        }
        waitFor(answer);
        // Whatever else arrives later (the time-out included) is not answered.
        QCoreApplication::processEvents();
        // The source must still exist here although the request is answered. A block called for
        // this position would raise calls to 2 and replace 48.85 by 1.
        source->deliver(1, 1);
        EXPECT_EQ(answer.calls, 1) << c.what;
        EXPECT_FALSE(updating) << c.what;
        if (c.latitude) {
            ASSERT_TRUE(answer.location) << c.what;
            EXPECT_DOUBLE_EQ(answer.location->latitude(), *c.latitude) << c.what;
            EXPECT_FALSE(answer.error) << c.what;
        } else {
            EXPECT_FALSE(answer.location) << c.what;
            ASSERT_TRUE(answer.error) << c.what;
            EXPECT_EQ(answer.error->domain(), QBLocationManagerErrorDomain) << c.what;
            EXPECT_EQ(answer.error->code(), c.errorCode) << c.what;
        }
    }
}

TEST(LocationManager, WithoutASourceTheBlockGetsAnErrorFromTheEventLoop)
{
    Answer answer;
    auto manager = std::make_unique<QBLocationManager>(
        nullptr, [&answer](std::optional<QBLocation>, std::optional<QBError> error) {
            ++answer.calls;
            answer.error = error;
        });
    // No event has run since construction, so an error reported from inside the constructor would
    // already count as 1 here.
    EXPECT_EQ(answer.calls, 0);
    waitFor(answer);
    EXPECT_EQ(answer.calls, 1);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code(), QBLocationManager::NoSourceError);

    // Released before the event loop runs: nothing is answered.
    Answer released;
    manager = std::make_unique<QBLocationManager>(
        nullptr, [&released](std::optional<QBLocation>, std::optional<QBError>) { ++released.calls; });
    // Destruction has to cancel the pending answer, because the block refers to released and would
    // still count.
    manager.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(released.calls, 0);
}
