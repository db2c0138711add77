/*
 * Tests how a loan account computes its instalment and manages the two repayment schedules that
 * belong to it. Linking a paying account creates a transfer on the loan and a linked transaction
 * on the paying side; rate, frequency and number of occurrences then feed the instalment, and
 * fixing the instalment feeds the number of occurrences back. Most arithmetic tests therefore link
 * first, since without a link there is no transfer to configure. The later tests follow the
 * schedules through undo, archiving, reopening, comparison and deletion of the paying account.
 */
#include <QCoreApplication>
#include <QElapsedTimer>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "platform/QBNotificationQueue.h"
#include "store/QBDatabaseManager.h"
#include "store/QBSynchronizationChange.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"

namespace {

class ZVLoanAccountInfoTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        paying = addAccount("Current");
        other = addAccount("Other");
        loan = addLoan("Loan");
        info = loan->loanAccountInfo();
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use
        // info without checking it.
        ASSERT_TRUE(info);
        ZVLibrary::ComputationBodies bodies;
        // The computation of scheduled transactions is replaced by a counter, which lets a test
        // see how often one was asked for without running it.
        bodies.scheduledTransactions = [this](ZVLibrary&, const QDateTime&) { ++recomputations; };
        library->setComputationBodies(bodies);
    }

    ZVAccount* addLoan(const QString& name)
    {
        ZVAccount* account = addAccount(name);
        account->setType(ZVAccountType::loanAccount());
        return account;
    }

    // Lets queued notifications arrive before a test looks at their effects. One empty queue is
    // not enough, because handling an event may queue another notification; three quiet passes in
    // a row are required, and a pending one sets the count back to zero. After two seconds it
    // returns anyway, without reporting a failure.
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

    // The loan linked, its transfer repaid in that many occurrences, the account at that balance.
    void prepare(const QString& rate, std::optional<qint64> occurrences, const QString& balance)
    {
        // The order matters: transfer() is null until an account is linked, so linking has to
        // precede the number of occurrences.
        info->setRate(decimal(rate));
        info->setLinkedAccount(paying);
        info->transfer()->setNumberOfOccurrences(occurrences);
        if (!decimal(balance).isZero())
            loan->createInitialBalanceTransactionWithAmount(decimal(balance));
        // The instalment and the derived count both start from this balance, so it is checked
        // before a test relies on it. The assertion leaves just this helper, not the test that
        // called it.
        ASSERT_EQ(loan->balance().compare(decimal(balance)), 0);
    }

    ZVAccount* paying = nullptr;
    ZVAccount* other = nullptr;
    ZVAccount* loan = nullptr;
    ZVLoanAccountInfo* info = nullptr;
    int recomputations = 0;
};

TEST_F(ZVLoanAccountInfoTest, ThePeriodRateDividesTheYearlyRateByTheFrequency)
{
    info->setLinkedAccount(paying);
    // The period rate is the yearly rate times the period's share of a year, with 12 months, 52
    // weeks or 365 days to the year. Two weeks at 0.052 give 0.052 x 2 / 52 = 0.002, ten days at
    // 0.0365 give 0.0365 x 10 / 365 = 0.001, and two years at 0.05 give 0.1. A frequency of zero
    // length or none at all leaves the yearly rate as it is, which also avoids a period without a
    // length in the calculation.
    const struct {
        const char* rate;
        std::optional<QBDuration> frequency;
        const char* periodRate;
    } cases[] = {
        {"0.12", QBDuration::durationWithMonths(1), "0.01"},
        {"0.052", QBDuration::durationWithWeeks(2), "0.002"},
        {"0.0365", QBDuration::durationWithDays(10), "0.001"},
        {"0.12", QBDuration::durationWithMonths(3), "0.03"},
        {"0.05", QBDuration::durationWithYears(2), "0.1"},
        {"0.05", QBDuration::durationWithMonths(0), "0.05"},
        {"0.05", std::nullopt, "0.05"},
    };
    for (const auto& c : cases) {
        info->setRate(decimal(c.rate));
        info->transfer()->setFrequency(c.frequency);
        EXPECT_EQ(info->periodRate().compare(decimal(c.periodRate)), 0)
            << c.rate << ": " << info->periodRate().toString().toStdString();
    }
    info->setLinkedAccount(nullptr);
    EXPECT_EQ(info->periodRate().compare(decimal("0.05")), 0) << "no transfer: the yearly rate";
}

TEST_F(ZVLoanAccountInfoTest, TheInstalmentRepaysTheBalanceOverTheRemainingOccurrences)
{
    info->setLinkedAccount(paying);
    // With interest the instalment is balance x r / (1 - (1 + r)^-n), r being the period rate. For
    // -10000.00 at r = 0.01 and n = 12 that is -100 / 0.112551 = -888.49. At rate zero the formula
    // would divide zero by zero, so the balance is simply shared out: -1000.00 / 7 = -142.86 after
    // rounding to cents. The sign follows the balance. A missing or zero count gives 0, and so
    // does the huge count in the last row, where the formula itself would tend to -100.00.
    const struct {
        const char* rate;
        std::optional<qint64> occurrences;
        const char* balance;
        const char* instalment;
    } cases[] = {
        {"0", 12, "-1200.00", "-100.00"},
        {"0", 7, "-1000.00", "-142.86"},
        {"0.12", 12, "-10000.00", "-888.49"},
        {"0.12", 12, "10000.00", "888.49"},
        {"0.12", std::nullopt, "-10000.00", "0"},
        {"0.12", 12, "0", "0"},
        {"0.12", 0, "-10000.00", "0"},
        {"0", std::nullopt, "-1200.00", "0"},
        {"0.12", qint64(1) << 62, "-10000.00", "0"},
    };
    for (const auto& c : cases) {
        info->setRate(decimal(c.rate));
        info->transfer()->setNumberOfOccurrences(c.occurrences);
        const QBDecimal instalment = info->linkedTransactionAmountForBalance(decimal(c.balance));
        EXPECT_EQ(instalment.compare(decimal(c.instalment)), 0)
            << c.rate << " " << c.balance << ": " << instalment.toString().toStdString();
    }
    info->setLinkedAccount(nullptr);
    EXPECT_TRUE(info->linkedTransactionAmountForBalance(decimal("-1000")).isZero()) << "no transfer";
}

// The raw value holds what was fixed by hand, and not a number means that nothing is fixed.
// linkedTransactionAmount() returns the fixed value if there is one and computes the instalment
// from the balance otherwise, so storing not a number switches back to the automatic -888.49.
TEST_F(ZVLoanAccountInfoTest, TheAutomaticInstalmentFollowsTheBalanceUntilOneIsFixed)
{
    prepare("0.12", 12, "-10000.00");
    EXPECT_EQ(info->linkedTransactionAmount().compare(decimal("-888.49")), 0);
    info->setLinkedTransactionAmount(decimal("-900.00"));
    EXPECT_EQ(info->linkedTransactionAmount().compare(decimal("-900.00")), 0);
    info->setLinkedTransactionAmount(QBDecimal::notANumber());
    EXPECT_TRUE(info->rawLinkedTransactionAmount().isNaN());
    EXPECT_EQ(info->linkedTransactionAmount().compare(decimal("-888.49")), 0);
}

TEST_F(ZVLoanAccountInfoTest, FixingTheInstalmentDerivesTheRemainingCount)
{
    // Solving the instalment formula for the count gives n = -ln(1 - balance x r / instalment) /
    // ln(1 + r), rounded up to whole periods. The exact instalment for 12 periods is about
    // 888.488: paying 888.49 is just enough for 12, paying 888.48 falls short and needs a 13th.
    // For 1000.00 the result is 10.59, hence 11.
    const struct {
        const char* instalment;
        qint64 remaining;
    } cases[] = {{"-888.49", 12}, {"-888.48", 13}, {"-1000.00", 11}};
    prepare("0.12", 24, "-10000.00");
    for (const auto& c : cases) {
        EXPECT_TRUE(info->setLinkedTransactionAmount(decimal(c.instalment)));
        EXPECT_EQ(info->transfer()->numberOfOccurrencesRemaining(), c.remaining) << c.instalment;
    }
    // Here 10000 x 0.01 / 500 = 0.2, and -ln(0.8) / ln(1.01) = 22.43, which makes 23.
    step([&] { info->setLinkedTransactionAmount(decimal("-500.00")); });
    EXPECT_EQ(info->transfer()->numberOfOccurrencesRemaining(), 23);
    // The amount and the count it led to change in the same undo step. One undo must bring back
    // both, -1000.00 with 11 from the last row of the table, or the two would no longer fit
    // together.
    undo();
    EXPECT_EQ(info->rawLinkedTransactionAmount().compare(decimal("-1000.00")), 0);
    EXPECT_EQ(info->transfer()->numberOfOccurrencesRemaining(), 11);
}

// The logarithm has no value when the instalment does not cover one period's
// interest; the count must stay, and the caller must hear about it.
TEST_F(ZVLoanAccountInfoTest, AnInstalmentBelowThePeriodsInterestKeepsTheCount)
{
    prepare("0.12", 24, "-10000.00");
    // One period's interest is 10000 x 0.01 = 100.00. Paying exactly that leaves the logarithm of
    // zero, paying less the logarithm of a negative number. The amount is stored all the same; the
    // false return is the sign that the count was not adapted.
    for (const char* instalment : {"-100.00", "-50.00", "-0.01"}) {
        EXPECT_FALSE(info->setLinkedTransactionAmount(decimal(instalment))) << instalment;
        EXPECT_EQ(info->rawLinkedTransactionAmount().compare(decimal(instalment)), 0);
        EXPECT_EQ(info->transfer()->numberOfOccurrencesRemaining(), 24) << instalment;
    }
    // A yearly rate of -1200 %: no period rate has a logarithm.
    info->setRate(decimal("-12"));
    EXPECT_FALSE(info->setLinkedTransactionAmount(decimal("-900.00")));
    EXPECT_EQ(info->transfer()->numberOfOccurrencesRemaining(), 24);
}

TEST_F(ZVLoanAccountInfoTest, AZeroRateOnlyAsksForARecomputationAndAZeroBalanceOnlyStores)
{
    prepare("0", 24, "-10000.00");
    // Setting up the loan may itself have queued recomputations. They have to arrive before the
    // counter is cleared, or they would be added to the one expected below.
    settle();
    recomputations = 0;
    EXPECT_TRUE(info->setLinkedTransactionAmount(decimal("-500.00")));
    settle();
    EXPECT_EQ(recomputations, 1);
    EXPECT_EQ(info->transfer()->numberOfOccurrencesRemaining(), 24);

    // A loan of its own without an initial balance: with nothing to repay there is no count to
    // derive and no reason to recompute, yet the call still succeeds and keeps the amount.
    ZVAccount* second = addLoan("Second");
    ZVLoanAccountInfo* fresh = second->loanAccountInfo();
    fresh->setRate(decimal("0.12"));
    fresh->setLinkedAccount(paying);
    fresh->transfer()->setNumberOfOccurrences(24);
    settle();
    recomputations = 0;
    EXPECT_TRUE(fresh->setLinkedTransactionAmount(decimal("-500.00")));
    settle();
    EXPECT_EQ(recomputations, 0);
    EXPECT_EQ(fresh->transfer()->numberOfOccurrencesRemaining(), 24);
    EXPECT_EQ(fresh->rawLinkedTransactionAmount().compare(decimal("-500.00")), 0);
}

TEST_F(ZVLoanAccountInfoTest, LinkingMakesTheRepaymentSchedulesWithCapitalInterestAndInsurance)
{
    int announced = 0;
    auto token = info->observe(QStringLiteral("capitalSplit"),
                               [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++announced; });
    step([&] { info->setLinkedAccount(paying); });
    // Creating the schedules touches several objects, but observers of capitalSplit must hear of
    // it once.
    EXPECT_EQ(announced, 1);
    ZVScheduledTransaction* transfer = info->transfer();
    ZVScheduledTransaction* linked = info->linkedTransaction();
    ASSERT_TRUE(transfer && linked);
    // The schedule IDs are built from the ID of the loan's info, and the split IDs below from the
    // ID of their schedule. Nothing random enters, so the same loan gives the same IDs wherever
    // its schedules are made.
    EXPECT_EQ(transfer->ID(), info->ID() + QStringLiteral("-Transfer"));
    EXPECT_EQ(linked->ID(), info->ID() + QStringLiteral("-LinkedTransaction"));
    EXPECT_EQ(transfer->account(), loan);
    EXPECT_EQ(linked->account(), paying);
    for (ZVScheduledTransaction* made : {transfer, linked}) {
        EXPECT_EQ(made->name(), QStringLiteral("Repayment"));
        EXPECT_EQ(made->frequency(), QBDuration::durationWithMonths(1));
    }
    // The two sides differ: the loan receives just the capital, while the paying account bears
    // capital, interest and insurance. The capital splits of both sides are linked to each other.
    ASSERT_EQ(transfer->splits().size(), 1);
    EXPECT_EQ(transfer->splits().first()->ID(), transfer->ID() + QStringLiteral("/Capital"));
    ASSERT_EQ(linked->splits().size(), 3);
    const struct {
        ZVAbstractTransactionSplit* split;
        const char* suffix;
        const char* comment;
    } parts[] = {{info->capitalSplit(), "/Capital", "Capital"},
                 {info->interestSplit(), "/Interest", "Interest"},
                 {info->insuranceSplit(), "/Insurance", "Insurance"}};
    // The accessors must agree with the position in the list: capital at 0, interest at 1,
    // insurance at 2.
    for (qsizetype i = 0; i < 3; ++i) {
        ASSERT_EQ(parts[i].split, linked->splits().at(i));
        EXPECT_EQ(parts[i].split->ID(), linked->ID() + QString::fromLatin1(parts[i].suffix));
        EXPECT_EQ(parts[i].split->comment(), QString::fromLatin1(parts[i].comment));
    }
    EXPECT_EQ(transfer->splits().first()->linkedSplit(), info->capitalSplit());

    // Changing from one paying account to another moves the existing linked transaction instead of
    // making new schedules, so whatever was set on them survives.
    step([&] { info->setLinkedAccount(other); });
    EXPECT_EQ(info->transfer(), transfer);
    EXPECT_EQ(linked->account(), other);
    EXPECT_EQ(transfer->account(), loan);

    step([&] { info->setLinkedAccount(nullptr); });
    // Unlinking marks both schedules as deleted but leaves the objects usable, which is why the
    // old pointers may still be read here and why undo can return the very same ones.
    EXPECT_TRUE(transfer->isDeleted() && linked->isDeleted());
    EXPECT_EQ(info->capitalSplit(), nullptr);
    EXPECT_EQ(info->insuranceSplit(), nullptr);
    undo();
    EXPECT_EQ(info->linkedTransaction(), linked);
    EXPECT_EQ(info->capitalSplit(), linked->splits().first());
}

TEST_F(ZVLoanAccountInfoTest, SplitAccessorsNeedExactlyThreeSplits)
{
    info->setLinkedAccount(paying);
    ZVScheduledTransaction* linked = info->linkedTransaction();
    // A fourth split makes the positions ambiguous, so the accessors give null instead of
    // guessing.
    linked->addSplit();
    EXPECT_EQ(info->capitalSplit(), nullptr);
    EXPECT_EQ(ZVLoanAccountInfo::interestSplit(linked), nullptr);
    // Four splits less two leaves two, which is as unusable as four. The null schedule below is
    // accepted too, so callers need no check of their own.
    linked->removeSplits({linked->splits().last(), linked->splits().first()});
    EXPECT_EQ(info->insuranceSplit(), nullptr);
    EXPECT_EQ(ZVLoanAccountInfo::capitalSplit(nullptr), nullptr);
}

// A decoded info has an ID of its own, and its schedules and splits must be named after that one
// and not after the source.
TEST_F(ZVLoanAccountInfoTest, DecodingDerivesScheduleAndSplitIDs)
{
    info->setLinkedAccount(paying);
    QBError error;
    const QByteArray archive = manager->archivedDataWithRootObject(info, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.message().toStdString();
    auto* decoded
        = dynamic_cast<ZVLoanAccountInfo*>(manager->unarchiveObjectWithData(archive, ZVAccount::archiveClasses(), &error));
    ASSERT_TRUE(decoded && decoded->transfer() && decoded->linkedTransaction()) << error.message().toStdString();
    const QString transferID = decoded->ID() + QStringLiteral("-Transfer");
    const QString linkedID = decoded->ID() + QStringLiteral("-LinkedTransaction");
    EXPECT_EQ(decoded->transfer()->ID(), transferID);
    EXPECT_EQ(decoded->linkedTransaction()->ID(), linkedID);
    EXPECT_EQ(decoded->transfer()->splits().first()->ID(), transferID + QStringLiteral("/Capital"));
    ASSERT_TRUE(decoded->capitalSplit());
    EXPECT_EQ(decoded->capitalSplit()->ID(), linkedID + QStringLiteral("/Capital"));
    EXPECT_EQ(decoded->interestSplit()->ID(), linkedID + QStringLiteral("/Interest"));
    EXPECT_EQ(decoded->insuranceSplit()->ID(), linkedID + QStringLiteral("/Insurance"));

    // Without its three splits the linked transaction keeps its split IDs.
    info->linkedTransaction()->removeSplits({info->linkedTransaction()->splits().last()});
    const QByteArray damaged = manager->archivedDataWithRootObject(info, &error);
    auto* partial
        = dynamic_cast<ZVLoanAccountInfo*>(manager->unarchiveObjectWithData(damaged, ZVAccount::archiveClasses(), &error));
    ASSERT_TRUE(partial && partial->linkedTransaction()) << error.message().toStdString();
    const QString partialID = partial->linkedTransaction()->ID();
    ASSERT_EQ(partial->linkedTransaction()->splits().size(), 2);
    // Roles are known by position, so with two splits left nothing tells which is which, and no ID
    // with a role suffix is derived from the new schedule.
    EXPECT_FALSE(partial->linkedTransaction()->splits().first()->ID().startsWith(partialID));
}

TEST_F(ZVLoanAccountInfoTest, SchedulesAreReadBackAndAnAccountComparesTheirSplits)
{
    info->setLinkedAccount(paying);
    info->insuranceSplit()->setAmount(decimal("-12.50"));
    // The IDs are taken before the document is reopened, because the objects have to be fetched
    // again from the new manager afterwards.
    const QString loanID = loan->ID(), payingID = paying->ID();
    saveAndReopen();
    auto* reopened = manager->objectWithID<ZVAccount>(loanID);
    ASSERT_TRUE(reopened);
    ZVLoanAccountInfo* read = reopened->loanAccountInfo();
    ASSERT_TRUE(read && read->transfer() && read->insuranceSplit());
    EXPECT_EQ(read->insuranceSplit()->amount().compare(decimal("-12.50")), 0);
    // The link between the capital splits has to be restored to the loaded objects on both sides.
    EXPECT_EQ(read->transfer()->splits().first()->linkedSplit(), read->capitalSplit());

    ZVAccount* twin = addLoan("Twin");
    twin->loanAccountInfo()->setLinkedAccount(manager->objectWithID<ZVAccount>(payingID));
    twin->loanAccountInfo()->capitalSplit()->setCategory(addCategory("Bank"));
    QStringList titles;
    // Differences in the splits are reported by the account itself: the category set on the twin's
    // capital and the insurance amount set on the original. Neither loan has a category for
    // interest, so that title must be missing.
    for (const QBSynchronizationChangePtr& change : reopened->compareWithObject(twin))
        titles << change->title();
    EXPECT_TRUE(titles.contains("Capital category")) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains("Insurance amount")) << titles.join(", ").toStdString();
    EXPECT_FALSE(titles.contains("Interest category"));

    // A loan without schedules compares as none on its side.
    ZVAccount* bare = addLoan("Bare");
    titles.clear();
    for (const QBSynchronizationChangePtr& change : bare->compareWithObject(twin))
        titles << change->title();
    EXPECT_TRUE(titles.contains("Capital category")) << titles.join(", ").toStdString();
}

TEST_F(ZVLoanAccountInfoTest, DeletingThePayingAccountUnlinksTheLoan)
{
    step([&] { info->setLinkedAccount(paying); });
    ZVScheduledTransaction* linked = info->linkedTransaction();
    // Removing the account from the library and deleting it form one step, so the single undo
    // below restores the account, the link and the schedule together.
    step([&] { library->removeAccounts({paying}); paying->deleteObject(); });
    EXPECT_EQ(info->linkedAccount(), nullptr);
    EXPECT_EQ(info->capitalSplit(), nullptr);
    EXPECT_TRUE(linked->isDeleted());
    EXPECT_FALSE(loan->isDeleted());
    undo();
    EXPECT_EQ(info->linkedTransaction(), linked);
    EXPECT_EQ(info->linkedAccount(), paying);
}

} // namespace
