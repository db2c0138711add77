/*
 * Checks how an amount is moved from sending budget periods to receiving ones. A test builds
 * periods whose remaining balance is known from one booked split, passes them to sendAmount and
 * compares the allocations it returns with the expected ones. The library is shared by the calls
 * of a test, so an allocation made by one call still counts in the balances that the next one
 * meets.
 */
#include "ZVBudgetComputationsTestSupport.h"

#include "budgets/ZVBudgetItemPeriodAllocation.h"
#include "budgets/ZVLibraryBudgets.h"
#include "platform/QBUndoManager.h"

namespace {

class ZVBudgetAmountSendingTest : public ZVBudgetComputationsTest {
protected:
    void SetUp() override
    {
        ZVBudgetComputationsTest::SetUp();
        budget = addBudget(QStringLiteral("Home"), {account});
    }
    // An expense period of 100 with what it already spent.
    ZVBudgetItemPeriod* period(const QString& spent, ZVBudget* in = nullptr)
    {
        // A new item per call keeps the periods of a test apart, though they cover the same month.
        ZVBudgetItem* item = addItem(in ? in : budget, food, QStringLiteral("-100"));
        ZVBudgetItemPeriod* june = periodOf(item, day(2026, 6, 1));
        // With "0" the period gets no split at all. The link is set explicitly, since several
        // items of a test take the same food and month.
        if (spent != u"0") {
            ZVTransactionSplit* split = book(day(2026, 6, 3), spent, food);
            split->setBudgetItemPeriod(june);
        }
        return june;
    }
    // Sender, receiver and amount of each allocation made, in order.
    static QStringList describe(const QList<ZVBudgetItemPeriodAllocation*>& allocations,
                                const QList<ZVBudgetItemPeriod*>& periods)
    {
        // Positions in the list stand for pointers: "1>0:60" means that periods[1] sent 60 to
        // periods[0]. A period that is not in the list shows as -1 and fails the comparison.
        QStringList texts;
        for (const ZVBudgetItemPeriodAllocation* allocation : allocations)
            texts.append(QStringLiteral("%1>%2:%3")
                             .arg(periods.indexOf(allocation->sender()))
                             .arg(periods.indexOf(allocation->receiver()))
                             .arg(allocation->amount().toString()));
        return texts;
    }

    ZVBudget* budget = nullptr;
};

// A period's remaining balance is its balance with its allocations: a
// split of +60 leaves it 60.
TEST_F(ZVBudgetAmountSendingTest, SendersWithMoneyFirstThenEqualParts)
{
    ZVBudgetItemPeriod* receiver = period(QStringLiteral("0"));
    ZVBudgetItemPeriod* rich = period(QStringLiteral("60"));
    ZVBudgetItemPeriod* richer = period(QStringLiteral("80"));
    const QList<ZVBudgetItemPeriod*> all{receiver, rich, richer};
    // The sign of the typed amount does not matter: -100 moves 100. The first sender gives its
    // whole 60, the second the missing 40 out of its 80.
    EXPECT_EQ(describe(ZVLibraryBudgets::of(library).sendAmount(decimal(QStringLiteral("-100")), euro, {rich, richer}, {receiver}), all),
              (QStringList{QStringLiteral("1>0:60"), QStringLiteral("2>0:40")}));

    ZVBudgetItemPeriod* poor = period(QStringLiteral("0"));
    ZVBudgetItemPeriod* poorer = period(QStringLiteral("-10"));
    const QList<ZVBudgetItemPeriod*> others{receiver, poor, poorer};
    // Neither sender has money, so 100 is halved, and the -10 of one does not change its part. The
    // receiver already got 100 above, yet as the last one it takes the full amount again.
    EXPECT_EQ(describe(ZVLibraryBudgets::of(library).sendAmount(decimal(QStringLiteral("100")), euro, {poor, poorer}, {receiver}), others),
              (QStringList{QStringLiteral("1>0:50"), QStringLiteral("2>0:50")}));
}

// Each receiver but the last takes what it lacks, capped at what is left of
// the typed amount; the total moved is never more than typed.
TEST_F(ZVBudgetAmountSendingTest, EveryReceiverButTheLastTakesWhatItLacksUpToWhatIsLeft)
{
    struct Case {
        const char* firstSpent;
        const char* secondSpent;
        const char* amount;
        QStringList expected;
    };
    // Positions: 0 first, 1 second, 2 last, 3 sender. With -30 and 0, first takes the 30 it lacks,
    // second lacks nothing and gets no allocation, and last takes the other 70. With -60 and -60,
    // second lacks 60 but 40 is left, so last gets none.
    const Case cases[] = {
        {"-150", "0", "100", {QStringLiteral("3>0:100")}},
        {"-30", "0", "100", {QStringLiteral("3>0:30"), QStringLiteral("3>2:70")}},
        {"-60", "-60", "100", {QStringLiteral("3>0:60"), QStringLiteral("3>1:40")}},
        {"-100", "0", "100", {QStringLiteral("3>0:100")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstSpent + std::string("/") + c.secondSpent);
        // New periods for each case: allocations of the case before would change what they lack.
        ZVBudgetItemPeriod* first = period(QString::fromLatin1(c.firstSpent));
        ZVBudgetItemPeriod* second = period(QString::fromLatin1(c.secondSpent));
        ZVBudgetItemPeriod* last = period(QStringLiteral("0"));
        ZVBudgetItemPeriod* sender = period(QStringLiteral("0"));
        const QList<ZVBudgetItemPeriod*> all{first, second, last, sender};
        const QList<ZVBudgetItemPeriodAllocation*> made = ZVLibraryBudgets::of(library).sendAmount(
            decimal(QString::fromLatin1(c.amount)), euro, {sender}, {first, second, last});
        EXPECT_EQ(describe(made, all), c.expected);
        QBDecimal total = QBDecimal::zero();
        for (const ZVBudgetItemPeriodAllocation* allocation : made)
            total = total + allocation->amount();
        EXPECT_EQ(total, decimal(QString::fromLatin1(c.amount)));
    }
}

TEST_F(ZVBudgetAmountSendingTest, AmountsAreInTheSendersBudgetCurrency)
{
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("0.5"));
    // Conversion takes both rates: 30 * 1 / 0.5 = 60.
    euro->setChangeRate(decimal(QStringLiteral("1")));
    ZVBudget* abroad = addBudget(QStringLiteral("Abroad"), {});
    abroad->setCurrency(dollar);
    ZVBudgetItemPeriod* receiver = period(QStringLiteral("0"));
    ZVBudgetItemPeriod* sender = period(QStringLiteral("0"), abroad);
    const QList<ZVBudgetItemPeriod*> all{receiver, sender};
    // 30 euros are 60 dollars at these rates.
    EXPECT_EQ(describe(ZVLibraryBudgets::of(library).sendAmount(decimal(QStringLiteral("30")), euro, {sender}, {receiver}), all),
              QStringList{QStringLiteral("1>0:60")});
    // The 60 dollars arrive as 60 * 0.5 / 1 = 30 euros. This must be read before the dollar loses
    // its rate.
    EXPECT_EQ(receiver->remainingBalance(), decimal(QStringLiteral("30")));
    // Without a rate the amount is taken as it is.
    dollar->setChangeRate(QBDecimal::notANumber());
    EXPECT_EQ(describe(ZVLibraryBudgets::of(library).sendAmount(decimal(QStringLiteral("30")), euro, {sender}, {receiver}), all),
              QStringList{QStringLiteral("1>0:30")});
}

TEST_F(ZVBudgetAmountSendingTest, NothingForBadInputAndOneUndoStep)
{
    ZVBudgetItemPeriod* receiver = period(QStringLiteral("0"));
    ZVBudgetItemPeriod* sender = period(QStringLiteral("0"));
    ZVBudgetItemPeriod* gone = period(QStringLiteral("0"));
    gone->deleteObject(true);
    EXPECT_TRUE(ZVLibraryBudgets::of(library).sendAmount(QBDecimal::notANumber(), euro, {sender}, {receiver}).isEmpty());
    EXPECT_TRUE(ZVLibraryBudgets::of(library).sendAmount(decimal(QStringLiteral("10")), euro, {sender}, {}).isEmpty());
    EXPECT_TRUE(ZVLibraryBudgets::of(library).sendAmount(decimal(QStringLiteral("10")), euro, {}, {receiver}).isEmpty());
    EXPECT_TRUE(ZVLibraryBudgets::of(library).sendAmount(decimal(QStringLiteral("10")), euro, {gone}, {receiver}).isEmpty());

    // With an empty undo list, the single undo below can take back nothing but the send. If the
    // two allocations were two steps, one would remain.
    manager->undoManager()->removeAllActions();
    const QList<ZVBudgetItemPeriodAllocation*> made
        = ZVLibraryBudgets::of(library).sendAmount(decimal(QStringLiteral("10")), euro, {gone, sender, receiver}, {gone, receiver});
    // The deleted period drops out of both lists, while receiver stays in both, so two senders
    // give to one receiver.
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0]->sender(), sender);
    EXPECT_EQ(receiver->receivedAllocations().size(), 2);
    undo();
    EXPECT_TRUE(receiver->receivedAllocations().isEmpty());
    EXPECT_TRUE(sender->sentAllocations().isEmpty());
}

} // namespace
