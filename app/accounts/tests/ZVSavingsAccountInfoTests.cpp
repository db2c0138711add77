/*
 * Checks the interest side of a savings account: its dated rates, the scheduled transaction that
 * comes and goes with them, and the interest earned over a range. The fixture gives an account the
 * savings type, takes the info object this creates, and replaces the library's recomputation of
 * scheduled transactions with a counter. Rates are added to the info, which keeps one schedule
 * while it has rates; that schedule's date and frequency then shape the computed amount.
 * Recomputations are requested through a queue, so the event loop must run before the counter
 * means anything. Other tests follow rates and schedule through undo, saving, archiving, import
 * and synchronization.
 */
#include <QCoreApplication>
#include <QElapsedTimer>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVInterestRate.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBNotificationQueue.h"
#include "store/QBDatabaseManager.h"
#include "store/QBSynchronizationChange.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"

namespace {

QDateTime day(int year, int month, int dayOfMonth)
{
    return QB::dateWithYear(year, month, dayOfMonth);
}

class ZVSavingsAccountInfoTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        account = addAccount("Savings");
        // Setting the type is what provides the savings info, so it has to come before the info is
        // read.
        account->setType(ZVAccountType::savingsAccount());
        info = account->savingsAccountInfo();
        ASSERT_TRUE(info);
        ZVLibrary::ComputationBodies bodies;
        // The replacement only counts calls and does no scheduling, so the schedules in these
        // tests stay as the rate changes left them.
        bodies.scheduledTransactions = [this](ZVLibrary&, const QDateTime&) { ++recomputations; };
        library->setComputationBodies(bodies);
        // Creating the account may have queued requests of its own. They are run off before the
        // counter is zeroed, so that tests count only what they cause.
        settle();
        recomputations = 0;
    }

    // Turns the event loop until the idle requests are out.
    static void settle()
    {
        QElapsedTimer timer;
        timer.start();
        int quietPasses = 0;
        while (timer.elapsed() < 2000 && quietPasses < 3) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            quietPasses = QBNotificationQueue::defaultQueue().pendingCount() == 0 ? quietPasses + 1 : 0;
        }
    }

    // Saves, opens the document again and takes the fixture's account from it.
    void reopen()
    {
        // The ID is read before the reopen, and then account and info are pointed at the reopened
        // document's objects. Rates or schedules a test took earlier are not refreshed.
        const QString accountID = account->ID();
        saveAndReopen();
        account = manager->objectWithID<ZVAccount>(accountID);
        ASSERT_TRUE(account);
        info = account->savingsAccountInfo();
    }

    // Date and rate are set before the rate joins the info, so the info receives a complete rate.
    // The first rate added this way also brings the schedule into being.
    ZVInterestRate* addRate(const QDateTime& date, const QString& rate)
    {
        auto* made = QBDatabaseObject::create<ZVInterestRate>(manager.get());
        made->setDate(date);
        made->setRate(decimal(rate));
        info->addInterestRates({made});
        return made;
    }

    ZVAccount* account = nullptr;
    ZVSavingsAccountInfo* info = nullptr;
    int recomputations = 0;
};

TEST_F(ZVSavingsAccountInfoTest, ANewRateStartsOnTheFirstDayOfTheYearAtZero)
{
    // The clock is fixed in mid-June so that the first day of the year differs from today. Today's
    // date is cached, so the cache is dropped once the clock is set, and again at the end to keep
    // 2026 out of later tests.
    QBScopedClock clock{QDateTime(QDate(2026, 6, 15), QTime(10, 0), Qt::UTC)};
    QB::forgetCachedToday();
    auto* rate = QBDatabaseObject::create<ZVInterestRate>(manager.get());
    EXPECT_EQ(rate->date(), day(2026, 1, 1));
    EXPECT_TRUE(rate->rate().isZero());
    rate->setDate(day(2025, 3, 1));
    rate->setRate(decimal("0.025"));
    // A null date and a NaN rate bring back the defaults instead of being stored. Other values
    // were set just before, so a setter that ignored such input would be noticed.
    rate->setDate(QDateTime());
    rate->setRate(QBDecimal::notANumber());
    EXPECT_EQ(rate->date(), day(2026, 1, 1));
    EXPECT_TRUE(rate->rate().isZero());
    QB::forgetCachedToday();
}

// The schedule exists exactly while the info has rates: the first one creates it, a second reuses
// it, and removing both deletes it. Each change is its own step, so one undo brings back both
// rates together with the same schedule object.
TEST_F(ZVSavingsAccountInfoTest, TheFirstRateMakesTheYearlyScheduleAndTheLastDeletesIt)
{
    ZVInterestRate* first = nullptr;
    step([&] { first = addRate(day(2024, 1, 1), "0.02"); });
    ZVScheduledTransaction* interest = info->interest();
    ASSERT_TRUE(interest);
    // IDs are derived, not random: an info with ID X has the schedule "X-Interest", whose split is
    // "X-Interest/-".
    EXPECT_EQ(interest->ID(), info->ID() + QStringLiteral("-Interest"));
    EXPECT_EQ(interest->frequency(), QBDuration::durationWithYears(1));
    EXPECT_EQ(interest->account(), account);
    EXPECT_EQ(interest->name(), QStringLiteral("Interest"));
    EXPECT_EQ(interest->accountInfo(), info);
    ASSERT_EQ(interest->splits().size(), 1);
    EXPECT_EQ(interest->splits().first()->ID(), interest->ID() + QStringLiteral("/-"));
    EXPECT_EQ(first->savingsAccountInfo(), info);

    ZVInterestRate* second = nullptr;
    step([&] { second = addRate(day(2024, 7, 1), "0.03"); });
    EXPECT_EQ(info->interest(), interest) << "one schedule for every rate";
    step([&] { info->removeInterestRates({first, second}); });
    EXPECT_EQ(info->interest(), nullptr);
    EXPECT_TRUE(interest->isDeleted());
    EXPECT_EQ(first->savingsAccountInfo(), nullptr);

    // Undo and redo restore the schedule through its setter's steps alone.
    undo();
    EXPECT_EQ(info->interest(), interest);
    EXPECT_FALSE(interest->isDeleted());
    EXPECT_EQ(info->interestRates(), (QSet<ZVInterestRate*>{first, second}));
    redo();
    EXPECT_EQ(info->interest(), nullptr);
    // Counting the schedules in the whole document shows that undo and redo left no second one
    // behind.
    EXPECT_EQ(manager->objectsOfClass<ZVScheduledTransaction>().size(), 0);
}

TEST_F(ZVSavingsAccountInfoTest, EveryRateChangeAsksForOneRecomputation)
{
    ZVInterestRate* rate = addRate(day(2024, 1, 1), "0.02");
    // The order matters, as each change works on the state left by the one before: the third
    // removes the only rate, and the fourth puts the same one back.
    const std::function<void()> changes[] = {
        [&] { rate->setRate(decimal("0.03")); },
        [&] { rate->setDate(day(2024, 2, 1)); },
        [&] { info->removeInterestRates({rate}); },
        [&] { info->setInterestRates({rate}); },
    };
    for (const auto& change : changes) {
        // Requests from earlier changes are run off before the counter is reset. The second wait
        // then lets this change's request through; without it the counter would still be zero.
        // Even removing the last rate, which also deletes the schedule, must end in one
        // recomputation.
        settle();
        recomputations = 0;
        change();
        settle();
        EXPECT_EQ(recomputations, 1);
    }
}

// The other copy applies tombstones: an interest schedule made again under
// its derived ID must not stay among the deleted IDs.
TEST_F(ZVSavingsAccountInfoTest, ARecreatedScheduleLeavesNoTombstoneOfItsID)
{
    reopen();
    ZVInterestRate* rate = nullptr;
    step([&] { rate = addRate(day(2024, 1, 1), "0.02"); });
    step([&] { info->removeInterestRates({rate}); });
    const QString ID = info->ID() + QStringLiteral("-Interest");
    // This confirms that the removal did record the ID as deleted; otherwise the last check would
    // pass without showing anything.
    ASSERT_TRUE(manager->isObjectDeleted(ID));
    step([&] { addRate(day(2024, 1, 1), "0.04"); });
    ASSERT_TRUE(info->interest());
    EXPECT_EQ(info->interest()->ID(), ID);
    EXPECT_FALSE(manager->isObjectDeleted(ID));
}

TEST_F(ZVSavingsAccountInfoTest, RatesAndScheduleAreReadBackWithTheInfo)
{
    addRate(day(2024, 1, 1), "0.02");
    addRate(day(2024, 7, 1), "0.03");
    const QString scheduleID = info->interest()->ID();
    reopen();
    ZVSavingsAccountInfo* read = info;
    ASSERT_TRUE(read && read->interest());
    EXPECT_EQ(read->interest()->ID(), scheduleID);
    EXPECT_EQ(read->interest()->accountInfo(), read);
    ASSERT_EQ(read->interestRates().size(), 2);
    // The link is checked from both sides, as each rate must point to the info that was read and
    // not just be listed in it.
    for (const ZVInterestRate* rate : read->interestRates())
        EXPECT_EQ(rate->savingsAccountInfo(), read);

    QBError error;
    const QByteArray archive = manager->archivedDataWithRootObject(read, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.message().toStdString();
    auto* decoded = dynamic_cast<ZVSavingsAccountInfo*>(
        manager->unarchiveObjectWithData(archive, ZVAccount::archiveClasses(), &error));
    ASSERT_TRUE(decoded && decoded->interest()) << error.message().toStdString();
    // The expected IDs are built from the decoded info's own ID, so the schedule and its split
    // must follow the info they were decoded with.
    EXPECT_EQ(decoded->interest()->ID(), decoded->ID() + QStringLiteral("-Interest"));
    EXPECT_EQ(decoded->interest()->splits().last()->ID(), decoded->interest()->ID() + QStringLiteral("/-"));
    EXPECT_EQ(decoded->interestRates().size(), 2);
}

// The info is not deleted directly: changing the account's type away from savings does it, and the
// rates and the schedule must go along.
TEST_F(ZVSavingsAccountInfoTest, DeletingTheInfoDeletesItsRatesAndSchedule)
{
    ZVInterestRate* rate = addRate(day(2024, 1, 1), "0.02");
    ZVScheduledTransaction* interest = info->interest();
    step([&] { account->setType(ZVAccountType::checkingAccount()); });
    EXPECT_TRUE(info->isDeleted());
    EXPECT_TRUE(rate->isDeleted());
    EXPECT_TRUE(interest->isDeleted());
}

TEST_F(ZVSavingsAccountInfoTest, InterestOfABalanceOverARange)
{
    struct Rate {
        QDateTime date;
        const char* rate;
    };
    // Amounts are compared by value, so "0" also matches 0.00. The cases cover whole and partial
    // periods, a change of rate within the range, and input that must give zero instead of an
    // error or NaN.
    const struct {
        const char* what;
        QBDuration frequency;
        QList<Rate> rates;
        const char* balance;
        QDateTime start, end;
        const char* interest;
    } cases[] = {
        {"a full yearly period", QBDuration::durationWithYears(1), {{day(2024, 1, 1), "0.05"}}, "1000.00",
         day(2024, 1, 1), day(2025, 1, 1), "50.00"},
        {"a negative balance", QBDuration::durationWithYears(1), {{day(2024, 1, 1), "0.05"}}, "-1000.00",
         day(2024, 1, 1), day(2025, 1, 1), "-50.00"},
        {"before the first rate", QBDuration::durationWithYears(1), {{day(2024, 7, 1), "0.05"}}, "1000.00",
         day(2024, 1, 1), day(2024, 6, 30), "0"},
        {"from the first rate on", QBDuration::durationWithYears(1), {{day(2024, 7, 1), "0.05"}}, "1000.00",
         day(2024, 1, 1), day(2025, 1, 1), "25.14"},
        {"split at the second rate", QBDuration::durationWithMonths(1),
         {{day(2024, 7, 1), "0.03"}, {day(2024, 1, 1), "0.02"}}, "1000.00", day(2024, 6, 15), day(2024, 7, 15),
         "1.99"},
        {"two-year periods", QBDuration::durationWithYears(2), {{day(2024, 1, 1), "0.05"}}, "1000.00",
         day(2024, 1, 1), day(2026, 1, 1), "102.50"},
        {"an empty range", QBDuration::durationWithYears(1), {{day(2024, 1, 1), "0.05"}}, "1000.00",
         day(2024, 3, 1), day(2024, 3, 1), "0"},
        {"a reversed range", QBDuration::durationWithYears(1), {{day(2024, 1, 1), "0.05"}}, "1000.00",
         day(2024, 3, 1), day(2024, 2, 1), "0"},
        {"an invalid frequency", QBDuration::durationWithMonths(0), {{day(2024, 1, 1), "0.05"}}, "1000.00",
         day(2024, 1, 1), day(2025, 1, 1), "0"},
        {"a rate of minus 200 %", QBDuration::durationWithMonths(1), {{day(2024, 1, 1), "-2"}}, "1000.00",
         day(2024, 1, 1), day(2024, 2, 1), "0"},
    };
    for (const auto& c : cases) {
        // The rates of the previous case go first, so that each case computes with its own rates
        // alone.
        for (ZVInterestRate* rate : info->interestRates())
            rate->deleteObject();
        for (const Rate& rate : c.rates)
            addRate(rate.date, QString::fromLatin1(rate.rate));
        ASSERT_TRUE(info->interest()) << c.what;
        // The schedule is fetched from the info again in each case, since it depends on the rates
        // just replaced. Its date fixes where periods begin and its frequency how long they last,
        // so both are set before the amount is asked for.
        info->interest()->setDate(day(2024, 1, 1));
        info->interest()->setFrequency(c.frequency);
        const QBDecimal interest = info->interestAmountForBalance(decimal(QString::fromLatin1(c.balance)), c.start, c.end);
        EXPECT_EQ(interest.compare(decimal(QString::fromLatin1(c.interest))), 0)
            << c.what << ": " << interest.toString().toStdString();
    }
}

// The fixture adds no rates, so the info has no schedule here. The result must be zero, not NaN.
TEST_F(ZVSavingsAccountInfoTest, NoScheduleEarnsNothing)
{
    EXPECT_TRUE(info->interestAmountForBalance(decimal("1000"), day(2024, 1, 1), day(2025, 1, 1)).isZero());
}

// A rate cannot stand without its info. Imported alone into a document that lacks the info, it
// comes back as an object that is already deleted.
TEST_F(ZVSavingsAccountInfoTest, AnImportedRateJoinsItsInfoOrGoes)
{
    ZVInterestRate* rate = addRate(day(2024, 1, 1), "0.02");
    auto other = openDocument("other.zdb");
    other->library()->setID(library->ID());
    auto* lone = dynamic_cast<ZVInterestRate*>(rate->importInDatabaseManager(other.get()));
    other->removeAllObjectRequests();
    ASSERT_TRUE(lone);
    EXPECT_TRUE(lone->isDeleted());

    // With its account, the info brings its rates and its schedule along.
    auto third = openDocument("third.zdb");
    third->library()->setID(library->ID());
    // Importing the account is the working route: the rate arrives with its value and points to
    // the imported info, and the schedule has its one split, not a second one made on arrival.
    auto* imported = dynamic_cast<ZVAccount*>(account->importInDatabaseManager(third.get()));
    third->removeAllObjectRequests();
    ASSERT_TRUE(imported && imported->savingsAccountInfo());
    ZVSavingsAccountInfo* brought = imported->savingsAccountInfo();
    ASSERT_EQ(brought->interestRates().size(), 1);
    ZVInterestRate* broughtRate = *brought->interestRates().cbegin();
    EXPECT_FALSE(broughtRate->isDeleted());
    EXPECT_EQ(broughtRate->savingsAccountInfo(), brought);
    EXPECT_EQ(broughtRate->rate().compare(decimal("0.02")), 0);
    ASSERT_TRUE(brought->interest());
    EXPECT_EQ(brought->interest()->accountInfo(), brought);
    EXPECT_EQ(brought->interest()->splits().size(), 1);
}

TEST_F(ZVSavingsAccountInfoTest, ARateSynchronizesUnderItsInfoWithItsDateAndRate)
{
    ZVInterestRate* rate = addRate(day(2024, 1, 1), "0.02");
    ZVInterestRate* theirs = addRate(day(2024, 3, 1), "0.025");
    EXPECT_EQ(rate->synchronizationParentID(), info->ID());
    EXPECT_TRUE(rate->synchronizationDescription().contains(account->synchronizationDescription()))
        << rate->synchronizationDescription().toStdString();
    // Comparing a rate with itself gives no changes. Against a rate that differs in both values,
    // the changes come as Date and then Rate, and the test fixes that order.
    EXPECT_TRUE(rate->compareWithObject(rate).isEmpty());
    QStringList titles;
    for (const QBSynchronizationChangePtr& change : rate->compareWithObject(theirs))
        titles << change->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Date"), QStringLiteral("Rate")}));
}

} // namespace
