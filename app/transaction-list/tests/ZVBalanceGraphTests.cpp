/*
 * Tests the balance graph from its controller down to the points, forecast, legend and previews it
 * yields. The fixture fixes today's date, sets a period and a step through the controller's own
 * fields, and books rows both into the document and into a plain list. expectedPoints sums that
 * list independently, so the computed points are checked against a second calculation. Results
 * arrive asynchronously: a test changes something, then waits through show, waitForResult or a
 * signal spy before it compares.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBCollapsingView.h"
#include "controls/QBDateField.h"
#include "controls/QBDurationField.h"
#include "controls/QBPopUpButton.h"
#include "controls/QBPopover.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"
#include "transaction-list/ZVBalanceGraphController.h"
#include "transaction-list/ZVBalanceGraphView.h"
#include "transaction-list/ZVTransactionsPreviewController.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Computation = ZVBalanceGraphComputation;
using Source = Computation::ForecastSource;

QDateTime on(int year, int month, int day)
{
    return QB::dateWithYear(year, month, day);
}

// The model, computed apart from the graph: the sum of the counted amounts dated before each date.
struct Row {
    QDateTime date;
    QBDecimal amount;
    const ZVTransactionStatus* status;
};

// With the rows of bookFixture and planned rows counted, 1 May gives 500 - 90 - 30 - 60 - 10 +
// 1000 = 1310. The following points are 1210, 1153, 1353 and, on 26 June, 1053.
QList<ZVBalanceGraphPoint> expectedPoints(const QList<Row>& rows, const QList<QDateTime>& dates, bool planned)
{
    QList<ZVBalanceGraphPoint> points;
    for (const QDateTime& date : dates) {
        QBDecimal sum = QBDecimal::zero();
        for (const Row& row : rows) {
            const bool counted = row.status != ZVTransactionStatus::canceledStatus()
                && (planned || row.status != ZVTransactionStatus::plannedStatus());
            // Strictly before: a row dated at midnight of a point's day belongs to the next point.
            // The -7 of 15 May is missing from that day's 1210 and first shows in the 1153 of 29
            // May.
            if (counted && row.date < date)
                sum += row.amount;
        }
        points << ZVBalanceGraphPoint{date, sum};
    }
    return points;
}

// Today is 2026-06-10. A checking account with three years of history, rows in the period
// from May, one canceled, one planned row on 25 June (the last planned date); the graph
// runs from 1 May to 31 August every two weeks, the controller's view on screen.
class ZVBalanceGraphTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        QBUserDefaults::standardUserDefaults()->setBool(true, ZVAbstractTransactionsDataSource::ZVShowPlannedTransactions);
        euro = addCurrency(QStringLiteral("EUR"));
        current = addAccount(QStringLiteral("Current"));
        current->setCurrency(euro);
        controller = std::make_unique<ZVBalanceGraphController>();
        controller->setDatabaseManager(manager.get());
        controller->view()->resize(900, 400);
        // The view has to be on screen, since a graph that is folded away computes nothing.
        controller->view()->show();
        setPeriod(on(2026, 5, 1), on(2026, 8, 31));
        controller->stepField()->setObjectValue(QVariant::fromValue(QBDuration::durationWithWeeks(2)));
        controller->stepField()->sendAction();
    }
    void TearDown() override
    {
        // The controller goes before the base class tears down, because it works on the base's
        // manager.
        controller.reset();
        // One test hides planned rows, and the preference would outlive it.
        QBUserDefaults::standardUserDefaults()->setBool(true, ZVAbstractTransactionsDataSource::ZVShowPlannedTransactions);
        ZVModelTest::TearDown();
    }

    // Books a row and, for the current account alone, records it in rows as well. Tests that book
    // elsewhere must therefore state their expected balance themselves. The time of day is noon
    // unless hour says otherwise, which keeps a row clear of the midnight where the points lie.
    ZVTransaction* book(ZVAccount* account, const QDateTime& day, const char* amount,
                        const ZVTransactionStatus* status = ZVTransactionStatus::createdStatus(), int hour = 12)
    {
        ZVTransaction* row = nullptr;
        step([&] {
            row = QBDatabaseObject::create<ZVTransaction>(manager.get());
            row->setName(QString::fromLatin1(amount));
            row->setDate(day.addSecs(hour * 3600));
            account->addTransactions({row});
            row->setAmount(decimal(QString::fromLatin1(amount)));
            row->setStatus(status);
        });
        if (account == current)
            rows << Row{row->date(), row->amount(), status};
        return row;
    }
    void bookFixture()
    {
        // Dated before the three Junes that follow, so the history reaches back past June 2023 and
        // all three years can enter the average.
        book(current, on(2023, 1, 15), "500");
        for (const auto& [year, amount] : {std::pair(2023, "-90"), std::pair(2024, "-30"), std::pair(2025, "-60")})
            book(current, on(year, 6, 15), amount);
        // The only July row of the three years: averaged over all of them it gives -10 / 3 =
        // -3.33, not -10.
        book(current, on(2025, 7, 15), "-10");
        april20 = book(current, on(2026, 4, 20), "1000");
        book(current, on(2026, 5, 5), "-100");
        // Were this row counted, the balances from 15 May on would be off by 999.
        book(current, on(2026, 5, 10), "-999", ZVTransactionStatus::canceledStatus());
        // Booked at the very start of a point's day: it counts from the next point on.
        may15 = book(current, on(2026, 5, 15), "-7", ZVTransactionStatus::createdStatus(), 0);
        may20 = book(current, on(2026, 5, 20), "-50");
        book(current, on(2026, 6, 9), "200");
        book(current, on(2026, 6, 25), "-300", ZVTransactionStatus::plannedStatus());
    }

    void setPeriod(const QDateTime& start, const QDateTime& end)
    {
        controller->startDateField()->setObjectValue(start);
        controller->startDateField()->sendAction();
        controller->endDateField()->setObjectValue(end);
        controller->endDateField()->sendAction();
    }
    // The accounts given, then the first result computed for what was asked last.
    const Computation::Result& show(const QList<ZVAbstractAccount*>& accounts)
    {
        controller->setAccounts(accounts);
        return waitForResult();
    }
    const Computation::Result& waitForResult()
    {
        // Handles events for up to ten seconds. On a timeout the expectation fails but the test
        // goes on, with the empty result below in place of a missing one; that object is static so
        // that the returned reference stays valid.
        EXPECT_TRUE(QTest::qWaitFor([this] { return controller->isUpToDate(); }, 10000));
        static const Computation::Result none;
        return controller->result() ? *controller->result() : none;
    }

    // Holds today at 10 June 2026 for the life of the fixture, which keeps the last point, the
    // forecast months and the averaged years the same on whatever day the tests run.
    QBScopedClock clock{QDateTime(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC)};
    ZVCurrency* euro = nullptr;
    ZVAccount* current = nullptr;
    ZVTransaction* april20 = nullptr;
    ZVTransaction* may15 = nullptr;
    ZVTransaction* may20 = nullptr;
    QList<Row> rows;
    std::unique_ptr<ZVBalanceGraphController> controller;
};

TEST_F(ZVBalanceGraphTest, PointsPerStepAndTheForecastMonthsMatchTheModel)
{
    bookFixture();
    const Computation::Result& result = show({current});
    // Every two weeks from the start, then the day after the last planned row.
    const QList<QDateTime> dates{on(2026, 5, 1), on(2026, 5, 15), on(2026, 5, 29), on(2026, 6, 12), on(2026, 6, 26)};
    EXPECT_EQ(result.points, expectedPoints(rows, dates, true));

    // Each first of a month adds the same month's average over the three last years:
    // June (-90 - 30 - 60) / 3, July -10 / 3 rounded to the cent, August nothing.
    const QBDecimal last = result.points.last().balance;
    // The forecast starts at the last point and accumulates: 1053, then 993 on 1 July, 989.67 on 1
    // August and the same on 1 September. That last date is the day after the period ends, so
    // August is covered in full.
    const QList<ZVBalanceGraphPoint> forecast{{on(2026, 6, 26), last},
                                              {on(2026, 7, 1), last - decimal("60")},
                                              {on(2026, 8, 1), last - decimal("63.33")},
                                              {on(2026, 9, 1), last - decimal("63.33")}};
    EXPECT_EQ(result.forecast, forecast);
    // Three sources for four points, because the first point is the known balance and needs no
    // average.
    EXPECT_EQ(result.forecastSources, QList<Source>(3, Source::LastYears));
    EXPECT_EQ(controller->graphView()->legendText(), QBLocalizedString(QStringLiteral("BalanceGraphForecastLastYears")));
    EXPECT_GT(controller->graphView()->width(), 0);
}

TEST_F(ZVBalanceGraphTest, TheStepFieldsUnitMenuRecomputesThePoints)
{
    bookFixture();
    show({current});
    QBDurationField* step = controller->stepField();
    // One week is set without sending the action, so the recomputation comes from picking Month in
    // the menu, which keeps the count of 1.
    step->setObjectValue(QVariant::fromValue(QBDuration::durationWithWeeks(1)));
    step->durationButton()->itemsMenu()->actions().at(QBDuration::Month)->trigger();
    EXPECT_EQ(step->objectValue().value<QBDuration>().months(), 1);
    const Computation::Result& result = waitForResult();
    // Monthly from 1 May; 1 July would lie past the last planned row, so the series closes on 26
    // June, the day after it.
    const QList<QDateTime> dates{on(2026, 5, 1), on(2026, 6, 1), on(2026, 6, 26)};
    EXPECT_EQ(result.points, expectedPoints(rows, dates, true));
}

TEST_F(ZVBalanceGraphTest, UnreadableEntriesKeepTheLastPeriodAndStep)
{
    bookFixture();
    show({current});
    // A copy, so the later comparison is with the values from before the bad entries.
    const Computation::Options before = controller->options();
    controller->startDateField()->setStringValue(QStringLiteral("not a date"));
    controller->startDateField()->sendAction();
    // A count of 0 would never move forward.
    controller->stepField()->setObjectValue(QVariant::fromValue(QBDuration::durationWithWeeks(0)));
    controller->stepField()->sendAction();
    const Computation::Result& result = waitForResult();
    EXPECT_EQ(controller->options().startDate, before.startDate);
    // The field itself goes back to the last good date instead of keeping the unreadable text.
    EXPECT_EQ(controller->startDateField()->objectValue().toDateTime(), before.startDate);
    EXPECT_EQ(controller->options().step.weeks(), 2);
    EXPECT_EQ(result.points.size(), 5);
}

TEST_F(ZVBalanceGraphTest, HidingPlannedRowsEndsThePointsTodayAndStartsTheForecastThere)
{
    bookFixture();
    show({current});
    QSignalSpy results(controller.get(), &ZVBalanceGraphController::resultChanged);
    QBUserDefaults::standardUserDefaults()->setBool(false, ZVAbstractTransactionsDataSource::ZVShowPlannedTransactions);
    // The signal is awaited first: the preference reaches the controller without a direct call,
    // and until then the old result might still count as up to date.
    ASSERT_TRUE(results.wait(10000));
    const Computation::Result& result = waitForResult();
    // Without planned rows the series closes on 11 June, the day after today, with a balance of
    // 1353. The -300 of 25 June is absent.
    const QList<QDateTime> dates{on(2026, 5, 1), on(2026, 5, 15), on(2026, 5, 29), on(2026, 6, 11)};
    EXPECT_EQ(result.points, expectedPoints(rows, dates, false));
    ASSERT_FALSE(result.forecast.isEmpty());
    EXPECT_EQ(result.forecast.first(), result.points.last());
    // 1353 - 60 = 1293: the June average applies in full, although part of June is already past.
    EXPECT_EQ(result.forecast.at(1), (ZVBalanceGraphPoint{on(2026, 7, 1), result.points.last().balance - decimal("60")}));
}

// One history and the outcome it must lead to: a source for each forecast month, or an empty list
// where no forecast is possible. legendKey names the localized text that goes with it.
struct ForecastCase {
    const char* name;
    QList<std::pair<QDateTime, const char*>> history;
    QList<Source> sources;
    const char* legendKey;
};

TEST_F(ZVBalanceGraphTest, TheForecastFallsBackFromPastYearsToPastMonthsToNone)
{
    // Forecast months: June, July, August (the period ends on 31 August, nothing is planned).
    const QList<ForecastCase> cases{
        {"years", {{on(2022, 1, 15), "-10"}}, {Source::LastYears, Source::LastYears, Source::LastYears},
         "BalanceGraphForecastLastYears"},
        // Less than a year of history: the months before this one.
        {"months", {{on(2026, 1, 15), "-40"}}, {Source::LastMonths, Source::LastMonths, Source::LastMonths},
         "BalanceGraphForecastLastMonths"},
        // June of last year started before the first row, July did not.
        {"mixed", {{on(2025, 6, 20), "-40"}}, {Source::LastMonths, Source::LastYears, Source::LastYears},
         "BalanceGraphForecastMixed"},
        // Only this month: no whole past month to average.
        {"none", {{on(2026, 6, 2), "-40"}}, {}, "BalanceGraphNoForecast"},
    };
    for (const ForecastCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh account per case keeps the histories apart, since the account's first row
        // decides which past months can be used.
        ZVAccount* account = addAccount(QString::fromLatin1(c.name));
        for (const auto& [date, amount] : c.history)
            book(account, date, amount);
        const Computation::Result& result = show({account});
        EXPECT_EQ(result.forecastSources, c.sources);
        // Unavailable here means that there is a balance but nothing to average. An account
        // without rows, tested further down, has an empty forecast and yet does not report this.
        EXPECT_EQ(result.forecastUnavailable, c.sources.isEmpty());
        EXPECT_EQ(result.forecast.isEmpty(), c.sources.isEmpty());
        EXPECT_EQ(controller->graphView()->legendText(), QBLocalizedString(QString::fromLatin1(c.legendKey)));
    }
}

TEST_F(ZVBalanceGraphTest, ANewComputationCancelsTheRunningOneWhoseResultNeverArrives)
{
    bookFixture();
    controller->setAccounts({current});
    // Only the controller's own queued start: no result can arrive meanwhile.
    QCoreApplication::sendPostedEvents(controller.get(), QEvent::MetaCall);
    ASSERT_TRUE(controller->isComputing());
    // Kept from here so that the operation started first can be examined after the controller has
    // moved on to another.
    const QBDatabaseOperationPtr first = controller->operation();
    QSignalSpy results(controller.get(), &ZVBalanceGraphController::resultChanged);
    controller->stepField()->setObjectValue(QVariant::fromValue(QBDuration::durationWithMonths(1)));
    controller->stepField()->sendAction();
    // The canceling happens within sendAction; the test has not handled any events since.
    EXPECT_TRUE(first->isCancelled());
    const Computation::Result& result = waitForResult();
    EXPECT_NE(controller->operation(), first);
    // Only the monthly points ever reached the graph.
    EXPECT_EQ(results.count(), 1);
    // Three monthly points; the canceled two-week computation would have given five.
    EXPECT_EQ(result.points.size(), 3);
    EXPECT_EQ(controller->graphView()->result().points, result.points);
}

TEST_F(ZVBalanceGraphTest, APointsPreviewListsTheRowsOfTheStepEndingThere)
{
    bookFixture();
    show({current});
    ZVBalanceGraphView* graph = controller->graphView();
    // The step behind a point runs from the previous date, included, up to its own date, excluded.
    // Index 2 therefore covers 15 to 28 May and picks up the midnight row of 15 May along with the
    // row of 20 May.
    const QPointF third = graph->positionOfPoint(2); // 29 May: the step from 15 May
    ASSERT_EQ(graph->indexOfPointNearX(third.x()), 2);
    // Goes in as the whole graph and must come back as a narrower area that still holds the point.
    QRectF source = graph->rect();
    std::unique_ptr<QBViewController> preview = graph->previewViewControllerForPoint(third, &source);
    auto* rowsPreview = dynamic_cast<ZVTransactionsPreviewController*>(preview.get());
    ASSERT_NE(rowsPreview, nullptr);
    EXPECT_EQ(rowsPreview->transactions(), (QSet<ZVTransaction*>{may15, may20}));
    EXPECT_TRUE(source.contains(third));
    EXPECT_LT(source.width(), graph->width());
    // Space under the pointer opens the same preview in a popover; Space again closes it.
    QCursor::setPos(graph->mapToGlobal(third.toPoint()));
    QTest::keyClick(graph, Qt::Key_Space);
    ASSERT_NE(graph->previewPopover(), nullptr);
    auto* shown = dynamic_cast<ZVTransactionsPreviewController*>(graph->previewPopover()->contentViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->transactions(), (QSet<ZVTransaction*>{may15, may20}));
    QTest::keyClick(graph, Qt::Key_Space);
    EXPECT_EQ(graph->previewPopover(), nullptr);
    // The first point's step is the one before the start, from 17 April.
    preview = graph->previewViewControllerForPoint(graph->positionOfPoint(0), &source);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(static_cast<ZVTransactionsPreviewController*>(preview.get())->transactions(), QSet<ZVTransaction*>{april20});
}

TEST_F(ZVBalanceGraphTest, SeveralAccountsCountEachRowOnceInTheFirstAccountsCurrency)
{
    // The second argument is the rate that the expected sum uses: 10 dollars count as 20 euros.
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("2"));
    ZVAccount* savings = addAccount(QStringLiteral("Savings"));
    savings->setCurrency(dollar);
    ZVAccountsGroup* group = addGroup(QStringLiteral("All"));
    ZVAccount* member = addAccount(QStringLiteral("Member"), group);
    member->setCurrency(euro);
    book(current, on(2026, 5, 2), "100");
    book(savings, on(2026, 5, 3), "10");
    book(member, on(2026, 5, 4), "1");
    // The member is passed twice, on its own and through its group; counting it twice would give
    // 122. The current account comes first, so the sum is in euros.
    const Computation::Result& result = show({current, savings, group, member});
    ASSERT_FALSE(result.points.isEmpty());
    EXPECT_EQ(result.points.last().balance, decimal("121")); // 100 + 10 × 2 + 1, the member once
}

TEST_F(ZVBalanceGraphTest, AccountsWithoutTransactionsGiveAnEmptyGraph)
{
    const Computation::Result& result = show({current});
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(result.forecast.isEmpty());
    EXPECT_FALSE(result.forecastUnavailable);
    ZVBalanceGraphView* graph = controller->graphView();
    EXPECT_TRUE(graph->legendText().isEmpty());
    // -1 stands for no point nearby, and the preview call below answers the same situation with
    // null.
    EXPECT_EQ(graph->indexOfPointNearX(graph->graphBounds().center().x()), -1);
    QRectF source;
    EXPECT_EQ(graph->previewViewControllerForPoint(graph->graphBounds().center(), &source), nullptr);
    // The axes over the period are still drawn.
    EXPECT_GT(graph->width(), 0);
    // Drawing into an image runs the paint code at once, here with an empty result.
    QImage image(graph->size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    graph->drawPass(&painter);
}

TEST_F(ZVBalanceGraphTest, AFoldedPaneComputesNothingUntilItOpens)
{
    bookFixture();
    // As the transactions screen holds it: a folding pane under the list.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // A plain widget takes the place of the list; the window becomes its parent through the layout
    // and deletes it.
    column->addWidget(new QWidget, 1);
    auto* pane = new QBCollapsingView;
    pane->setCollapsingOrientation(Qt::Vertical);
    column->addWidget(pane, 1);
    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(controller->view());
    window.resize(900, 800);
    window.show();
    pane->setCollapsed(true);
    QCoreApplication::processEvents();
    controller->setAccounts({current});
    QCoreApplication::processEvents();
    // Neither computing nor up to date: the request stays open and is met once the pane unfolds.
    EXPECT_FALSE(controller->isComputing());
    EXPECT_FALSE(controller->isUpToDate());
    pane->setCollapsed(false);
    EXPECT_EQ(waitForResult().points.size(), 5);
    // The window is a local that deletes its children at the end of the test. Taking the view out
    // first keeps it alive for the controller, which lives until TearDown.
    layout->removeWidget(controller->view());
    controller->view()->setParent(nullptr);
}

TEST_F(ZVBalanceGraphTest, AGraphLeftByItsDocumentDrawsWithoutItsObjects)
{
    bookFixture();
    show({current});
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"));
    ZVAccount* savings = addAccount(QStringLiteral("Savings"));
    savings->setCurrency(dollar);
    controller->setAccounts({savings});
    // Gone before the savings' points arrive; the graph must not title its axis in USD.
    controller->setDatabaseManager(nullptr);
    // Destroyed only after the controller has let go of it. The test handles no events after
    // setAccounts, so the savings' result is still outstanding at this point.
    manager.reset();
    EXPECT_TRUE(controller->accounts().isEmpty());
    EXPECT_TRUE(controller->graphView()->result().isEmpty());
    // The drawing has to do without accounts and currencies, which no longer exist.
    QImage image(controller->graphView()->size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    controller->graphView()->drawPass(&painter);
}

TEST_F(ZVBalanceGraphTest, AViewKeptByItsContainerPreviewsNothingOnceTheControllerIsGone)
{
    bookFixture();
    show({current});
    QWidget container;
    // With a parent of its own the view stays when the controller goes, so the graph pointer
    // remains usable below.
    controller->view()->setParent(&container);
    ZVBalanceGraphView* graph = controller->graphView();
    // Taken while the controller is still there, so that the later call asks at a spot where a
    // point was drawn.
    const QPointF point = graph->positionOfPoint(1);
    controller.reset();
    QRectF source;
    EXPECT_EQ(graph->previewViewControllerForPoint(point, &source), nullptr);
}

TEST_F(ZVBalanceGraphTest, ADocumentEditRecomputesTheShownPoints)
{
    bookFixture();
    // The balance is copied, as the result it is read from is about to be replaced.
    const QBDecimal before = show({current}).points.last().balance;
    QSignalSpy results(controller.get(), &ZVBalanceGraphController::resultChanged);
    // 1 June lies between the points of 29 May and 12 June, so the last balance falls from 1053 to
    // 1028.
    book(current, on(2026, 6, 1), "-25");
    ASSERT_TRUE(results.wait(10000));
    EXPECT_EQ(waitForResult().points.last().balance, before - decimal("25"));
}

} // namespace
