/*
 * Checks which transactions and splits a report selects, by running matchingTransactions and
 * enumerateMatchingSplits on small documents built through the fixture. Splits are flattened to
 * strings inside the callback, so the tests compare IDs, ratios and amounts as plain values. A
 * test changes the document inside step(), optionally gives the report an explicit transaction
 * list, and enumerates again to see the effect.
 */
#include "ZVReportTestFixture.h"

#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBStringParameter.h"

namespace {

struct Handed {
    QString split; // the split's ID, or "rest"
    QString ratio;
    QString amount;
};

class ZVReportMatchingTest : public ZVReportTest {
protected:
    // Runs the enumeration to its end, since the callback leaves the stop flag alone. Without an
    // argument it passes a default-built ZVReportPlannedTransactions, not the fixture's planned(),
    // which turns show on.
    QList<Handed> handed(const ZVReportPlannedTransactions& defaults = {})
    {
        QList<Handed> result;
        report->enumerateMatchingSplits(
            [&](const ZVReportSplit& split, bool&) {
                // A remainder is recognized by isRemainder, yet its split pointer is dereferenced
                // for the ratio as well, so it has to be set for remainders too.
                result.append({split.isRemainder ? QStringLiteral("rest") : split.split->ID(),
                               split.split->ratio().toString(), split.amount().toString()});
            },
            defaults);
        return result;
    }
};

TEST_F(ZVReportMatchingTest, RemainderSplitsStandForWhatTheRatiosLeave)
{
    struct Case {
        QStringList ratios;
        QString rest; // empty: none
    };
    // The rest is 1 less the sum of the ratios: 1 - (0.5 + 0.3) = 0.2, and 1 - (0.7 + 0.5) = -0.2,
    // so ratios beyond 1 give a negative remainder.
    const Case cases[] = {
        {{}, "1"},
        {{"0.5", "0.3"}, "0.2"},
        {{"0.5", "0.5"}, ""},
        {{"0.7", "0.5"}, "-0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratios.join(u',').toStdString());
        ZVTransaction* transaction = addProportional("-100", c.ratios);
        // Transactions of earlier passes stay in the account; the explicit list keeps them out of
        // this pass.
        report->setTransactions(QList<ZVTransaction*>{transaction});
        const QList<Handed> splits = handed();
        ASSERT_EQ(splits.size(), c.ratios.size() + (c.rest.isEmpty() ? 0 : 1));
        for (qsizetype i = 0; i < c.ratios.size(); ++i)
            EXPECT_EQ(splits[i].split, transaction->splits()[i]->ID());
        if (!c.rest.isEmpty()) {
            EXPECT_EQ(splits.last().split, "rest");
            // Compared as text, so the ratio has to print exactly as 0.2; the amount below is
            // compared by value, 0.2 x -100 = -20.
            EXPECT_EQ(splits.last().ratio, c.rest);
            // The transaction's amount less the other splits' amounts.
            EXPECT_EQ(decimal(splits.last().amount), decimal(c.rest) * decimal("-100"));
        }
    }
    // The remainder is never registered: no object and no tombstone is left.
    EXPECT_EQ(manager->deletedIDs().size(), 0);
}

TEST_F(ZVReportMatchingTest, ASummedTransactionNeverHasARemainder)
{
    ZVTransaction* transaction = addSummed({"-30", "-20"});
    report->setTransactions(QList<ZVTransaction*>{transaction});
    EXPECT_EQ(handed().size(), 2);
}

TEST_F(ZVReportMatchingTest, IgnoredAndExcludedSplitsStillCountInTheRemainder)
{
    ZVTransaction* transaction = addProportional("-100", {"0.6", "0.4"});
    step([&] { transaction->splits()[0]->setIgnoredInReports(true); });
    report->setTransactions(QList<ZVTransaction*>{transaction});
    QList<Handed> splits = handed();
    // 0.6 and 0.4 cover the whole amount. If the ignored split's ratio were dropped, a remainder
    // of 0.6 would show up here as a second entry.
    ASSERT_EQ(splits.size(), 1);
    EXPECT_EQ(splits[0].split, transaction->splits()[1]->ID());

    // A splits condition that excludes the second split: nothing else is handed over.
    step([&] {
        auto* comparison = QBDatabaseObject::create<QBComparisonCondition>(manager.get());
        comparison->setKeyPath(QStringLiteral("comment"));
        comparison->setOperator(QStringLiteral("="));
        auto* parameter = QBDatabaseObject::create<QBStringParameter>(manager.get());
        parameter->setString(QStringLiteral("kept"));
        comparison->setParameter(parameter);
        report->splitsCondition()->addConditions({comparison});
    });
    EXPECT_TRUE(handed().isEmpty());
}

TEST_F(ZVReportMatchingTest, PlannedAndCanceledTransactions)
{
    ZVTransaction* planned1 = addSummed({"-10"}, day(2024, 5, 10));
    ZVTransaction* canceled = addSummed({"-20"}, day(2024, 5, 10));
    step([&] {
        planned1->setStatus(ZVTransactionStatus::plannedStatus());
        canceled->setStatus(ZVTransactionStatus::canceledStatus());
    });
    struct Case {
        bool show;
        QDateTime maxDate;
        bool counts;
    };
    // The planned transaction counts when show is on and its date lies before maxDate. In the
    // first row the null date makes planned() keep the default maxDate.
    const Case cases[] = {
        {true, {}, false},
        {false, day(2025, 1, 1), false},
        {true, day(2025, 1, 1), true},
        {true, planned1->date(), false}, // strictly before
    };
    for (const Case& c : cases) {
        const QList<ZVTransaction*> candidates = report->matchingTransactions(planned(c.show, c.maxDate));
        EXPECT_EQ(candidates.contains(planned1), c.counts) << c.show << c.maxDate.toString().toStdString();
        EXPECT_FALSE(candidates.contains(canceled));
    }
}

TEST_F(ZVReportMatchingTest, StartDateWithAndWithoutValueDates)
{
    ZVTransaction* before = addSummed({"-10"}, day(2024, 4, 30));
    ZVTransaction* onStart = addSummed({"-10"}, day(2024, 5, 1));
    step([&] {
        before->setRawValueDate(day(2024, 5, 2));
        onStart->setRawValueDate(day(2024, 4, 29));
        // The start is midnight while day() gives noon, so a transaction dated on the start day
        // lies after the bound. Dates and value dates fall on opposite sides of it, so
        // usesValueDate swaps both results.
        report->setStartDate(QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    });
    QList<ZVTransaction*> candidates = report->matchingTransactions(planned());
    EXPECT_FALSE(candidates.contains(before));
    EXPECT_TRUE(candidates.contains(onStart));
    step([&] { report->setUsesValueDate(true); });
    candidates = report->matchingTransactions(planned());
    EXPECT_TRUE(candidates.contains(before));
    EXPECT_FALSE(candidates.contains(onStart));
}

TEST_F(ZVReportMatchingTest, AnEmptyListCoversNothingAndNoneCoversEveryAccount)
{
    ZVAccount* savings = addAccount("Savings");
    addSummed({"-10"});
    addSummed({"-10"}, day(2024, 5, 10), savings);
    report->setTransactions(QList<ZVTransaction*>{});
    EXPECT_TRUE(handed().isEmpty());
    // nullopt lifts the restriction to a list, so the split in the savings account is handed over
    // as well.
    report->setTransactions(std::nullopt);
    EXPECT_EQ(handed().size(), 2);
}

TEST_F(ZVReportMatchingTest, StoppingEndsThisTransactionAfterItsRemainder)
{
    ZVTransaction* first = addProportional("-100", {"0.2", "0.2", "0.2"});
    ZVTransaction* second = addProportional("-50", {"1"});
    report->setTransactions(QList<ZVTransaction*>{first, second});
    QStringList seen;
    report->enumerateMatchingSplits(
        [&](const ZVReportSplit& split, bool& stop) {
            seen.append(split.isRemainder ? QStringLiteral("rest") : split.split->ID());
            stop = true;
        },
        planned());
    // The first transaction's ratios add up to 0.6. Stopping at its first split skips the other
    // two, still hands over the remainder of 0.4, and leaves the second transaction unvisited.
    EXPECT_EQ(seen, QStringList({first->splits()[0]->ID(), QStringLiteral("rest")}));
}

} // namespace
