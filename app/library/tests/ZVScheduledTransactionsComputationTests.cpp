/*
 * Builds small ledgers under a fixed clock, runs the scheduled transactions computation up to a
 * horizon date and checks the occurrences it leaves in the schedules. The base fixture supplies a
 * currency, an ordinary account and two categories; two derived fixtures add a savings account
 * with an interest rate and a loan of three instalments. Control runs in one order: fix the clock,
 * build accounts and schedules, add transactions, compute, then look occurrences up by their
 * number. Several tests compute twice, because generated transactions also sit in the accounts
 * that the next run reads.
 */
#include "ZVModelTestSupport.h"

#include "platform/QBUndoManager.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVInterestRate.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVScheduledTransactionsComputation.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include <algorithm>

namespace {

using Computation = ZVScheduledTransactionsComputation;

QDateTime day(int year, int month, int dayOfMonth)
{
    return QB::dateWithYear(year, month, dayOfMonth);
}

// The (category name or "-", amount) pairs of a transaction's splits, sorted.
// "50.00" and "50" are the same amount.
QString plain(const QBDecimal& amount)
{
    QString text = amount.toString();
    // Zeros are cut only behind a decimal point: "50.00" shrinks to "50." and then to "50", while
    // "100" keeps its zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QStringList splitsOf(const ZVAbstractTransaction* transaction)
{
    // A null transaction gives the single entry "missing", so a comparison with an absent
    // occurrence fails with readable text instead of a crash.
    QStringList out;
    if (!transaction)
        return {"missing"};
    for (const ZVAbstractTransactionSplit* split : transaction->splits())
        out.append((split->category() ? split->category()->name() : QStringLiteral("-")) + QLatin1Char(' ')
                   + plain(split->amount()));
    // The order is that of text, not of amounts: "- -40" sorts before "- -60". Expected lists have
    // to be written in this order.
    std::sort(out.begin(), out.end());
    return out;
}

// Shared ground for the card, schedule and status tests, and the base of the savings and loan
// fixtures. The tests reach the accounts and categories through raw pointers, while the clock is
// owned here and stays fixed for the length of a test.
class ZVScheduledTransactionsComputationTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it provides the manager that the next lines use.
        ZVModelTest::SetUp();
        manager->undoManager()->disableUndoRegistration(); // fixtures are built outside undo steps
        // Today is one month before the first occurrence dates in 2026, so these still lie ahead
        // unless a test moves the clock.
        clock = std::make_unique<QBScopedClock>(day(2025, 12, 1));
        addCurrency("EUR");
        current = addAccount("Current");
        food = addCategory("Food");
        other = addCategory("Other");
    }

    ZVAccount* addTyped(const QString& name, const ZVAccountType* type)
    {
        // The type is set before the account is handed back, so that callers can go straight to
        // the info object belonging to that type.
        ZVAccount* account = addAccount(name);
        account->setType(type);
        return account;
    }

    // A card paid by the account, debited on the first of each month from February 2026.
    ZVAccount* addCard(const QString& name, ZVAccount* payer)
    {
        ZVAccount* card = addTyped(name, ZVAccountType::creditCardAccount());
        ZVCreditCardAccountInfo* info = card->creditCardAccountInfo();
        info->setLinkedAccount(payer);
        // Both schedules start on the same day, so occurrence n on the card and occurrence n on
        // the payer's account form a pair. No frequency is set here: the monthly step is the one
        // the card's info already has.
        info->transfer()->setDate(day(2026, 2, 1));
        info->linkedTransaction()->setDate(day(2026, 2, 1));
        return card;
    }

    // Adds a transaction with one split per pair; a null category leaves its split uncategorized.
    // The returned pointer lets a test set what this helper does not, such as a linked account or
    // a separate value date.
    ZVTransaction* addTransaction(ZVAccount* account, const QDateTime& valueDate,
                                  const QList<std::pair<ZVCategory*, const char*>>& splits,
                                  const ZVTransactionStatus* status = ZVTransactionStatus::clearedStatus())
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        // Despite the parameter's name, this sets the transaction's date. The test that needs a
        // different value date sets it afterwards.
        transaction->setDate(valueDate);
        account->addTransactions({transaction});
        for (const auto& [category, amount] : splits) {
            ZVAbstractTransactionSplit* split = transaction->addSplit();
            split->setCategory(category);
            split->setAmount(decimal(amount));
        }
        transaction->setStatus(status);
        return transaction;
    }

    // The card's side of occurrence n, counted from zero: with the dates of addCard, 0 is 1
    // February 2026 and 1 is 1 March. The result is null when the schedule does not hold that
    // occurrence.
    static ZVTransaction* debit(const ZVAccount* card, qint64 n)
    {
        return card->creditCardAccountInfo()->transfer()->transaction(n);
    }
    // The payer's side of the same occurrence, with the amounts of the debit in the opposite sign.
    static ZVTransaction* payment(const ZVAccount* card, qint64 n)
    {
        return card->creditCardAccountInfo()->linkedTransaction()->transaction(n);
    }

    std::unique_ptr<QBScopedClock> clock;
    ZVAccount* current = nullptr;
    ZVCategory* food = nullptr;
    ZVCategory* other = nullptr;
};

// A debit gathers the month before it, with the first day included and the debit date left out.
// The charges of 5, 20 and 25 January therefore meet in debit 0 of 1 February.
TEST_F(ZVScheduledTransactionsComputationTest, CardExpensesAddUpPerCategoryIntoTheNextDebit)
{
    ZVAccount* card = addCard("Card", current);
    addTransaction(card, day(2026, 1, 5), {{food, "-30"}});
    addTransaction(card, day(2026, 1, 20), {{food, "-20"}});
    addTransaction(card, day(2026, 1, 25), {{other, "-10"}});
    addTransaction(card, day(2026, 2, 1), {{food, "-7"}});   // on the debit date: the next debit
    addTransaction(card, day(2025, 12, 31), {{food, "-99"}}); // before the first period
    // Dated inside the first period, so its status alone keeps it out; if it counted, Food would
    // read 149 instead of 50.
    addTransaction(card, day(2026, 1, 6), {{food, "-99"}}, ZVTransactionStatus::canceledStatus());
    ZVTransaction* repayment = addTransaction(card, day(2026, 1, 7), {{nullptr, "500"}});
    // The link to the payer makes this 500 a transfer and not an expense, so it must appear in no
    // debit even though its date is in the first period.
    repayment->splits().first()->setLinkedAccount(current);

    // The horizon of 15 April takes in the debits of 1 February, 1 March and 1 April, numbers 0 to
    // 2.
    Computation::compute(*library, day(2026, 4, 15));

    const ZVScheduledTransaction* transfer = card->creditCardAccountInfo()->transfer();
    const ZVScheduledTransaction* linked = card->creditCardAccountInfo()->linkedTransaction();
    // Charges are negative on the card, so the debit that clears them is positive there and
    // negative on the payer's account: -30 and -20 give Food 50 here and Food -50 in the payment.
    EXPECT_EQ(splitsOf(debit(card, 0)), (QStringList{"Food 50", "Other 10"}));
    EXPECT_EQ(splitsOf(payment(card, 0)), (QStringList{"Food -50", "Other -10"}));
    EXPECT_EQ(splitsOf(debit(card, 1)), (QStringList{"Food 7"}));
    EXPECT_EQ(splitsOf(payment(card, 1)), (QStringList{"Food -7"}));
    for (const ZVAbstractTransactionSplit* split : debit(card, 0)->splits()) {
        EXPECT_TRUE(split->isRefund());
        // Split IDs are derived, not random: schedule ID, configuration ID, category ID, then the
        // occurrence number after "#". The same occurrence and category thus lead to the same ID
        // again.
        EXPECT_EQ(split->ID(), transfer->ID() + "." + transfer->configurationID() + "/" + split->category()->ID() + "#0");
        // The two sides are joined split by split and not just as whole transactions, so the
        // partner carries the same category ID and number under its own schedule's prefix.
        EXPECT_EQ(split->linkedSplit()->ID(),
                  linked->ID() + "." + linked->configurationID() + "/" + split->category()->ID() + "#0");
    }
    // Nothing charged: one zero pair without category.
    ASSERT_EQ(debit(card, 2)->splits().size(), 1);
    const ZVAbstractTransactionSplit* catchAll = debit(card, 2)->splits().first();
    // Without a category, "-" takes the place of the category ID; the number is 2 because this is
    // the third debit.
    EXPECT_EQ(catchAll->ID(), transfer->ID() + "." + transfer->configurationID() + "/-#2");
    EXPECT_EQ(catchAll->category(), nullptr);
    EXPECT_TRUE(catchAll->amount().isZero());
    ASSERT_TRUE(catchAll->linkedSplit());
    EXPECT_EQ(catchAll->linkedSplit()->ID(), linked->ID() + "." + linked->configurationID() + "/-#2");

    // A second run over the same document gives the same debits.
    Computation::compute(*library, day(2026, 4, 15));
    // If a run added to the splits already there, Food would read 100 after this second one.
    EXPECT_EQ(splitsOf(debit(card, 0)), (QStringList{"Food 50", "Other 10"}));
    EXPECT_EQ(splitsOf(payment(card, 1)), (QStringList{"Food -7"}));
    EXPECT_EQ(debit(card, 2)->splits().size(), 1);
}

TEST_F(ZVScheduledTransactionsComputationTest, ARealisedDebitKeepsItsSplitsAndItsChargesGoNowhere)
{
    ZVAccount* card = addCard("Card", current);
    addTransaction(card, day(2026, 1, 5), {{food, "-30"}});
    Computation::compute(*library, day(2026, 3, 15));
    // The pointer is kept because the schedule stops returning the occurrence once its status
    // changes.
    ZVTransaction* realised = debit(card, 0);
    ASSERT_TRUE(realised);
    realised->setStatus(ZVTransactionStatus::createdStatus());
    ASSERT_EQ(debit(card, 0), nullptr) << "a realised occurrence leaves its schedule";

    // A late charge from the period of the realised debit. It must neither alter that debit nor
    // slide into the following one.
    addTransaction(card, day(2026, 1, 10), {{other, "-10"}});
    Computation::compute(*library, day(2026, 3, 15));
    EXPECT_EQ(splitsOf(realised), (QStringList{"Food 30"}));
    // The debit of 1 March has no charges of its own, so it holds the zero split without category,
    // printed as "- 0".
    EXPECT_EQ(splitsOf(debit(card, 1)), (QStringList{"- 0"}));
}

TEST_F(ZVScheduledTransactionsComputationTest, ACardPaidByAnotherCardIsDebitedBeforeIt)
{
    // B comes first in the tree, yet A's debits are B's expenses.
    ZVAccount* cardB = addCard("B", current);
    ZVAccount* cardA = addCard("A", cardB);
    // The 40 travels twice: from A's January into A's debit of 1 February, whose payment falls on
    // B that day, and from there into B's debit of 1 March.
    addTransaction(cardA, day(2026, 1, 10), {{food, "-40"}});
    addTransaction(cardB, day(2026, 1, 12), {{other, "-5"}});

    Computation::compute(*library, day(2026, 3, 15));

    EXPECT_EQ(splitsOf(debit(cardA, 0)), (QStringList{"Food 40"}));
    // A's debit of February 1 is in B's February period: B's March debit.
    EXPECT_EQ(splitsOf(debit(cardB, 0)), (QStringList{"Other 5"}));
    // This fails if B is computed before A, since A's payment of 1 February would not yet carry
    // its Food amount when B's February is added up.
    EXPECT_EQ(splitsOf(debit(cardB, 1)), (QStringList{"Food 40"}));
    EXPECT_EQ(splitsOf(payment(cardB, 1)), (QStringList{"Food -40"}));
}

TEST_F(ZVScheduledTransactionsComputationTest, CardsThatPayEachOtherInALoopEndWithoutLooping)
{
    ZVAccount* cardA = addCard("A", current);
    ZVAccount* cardB = addCard("B", cardA);
    // Card A needs a first payer because B does not exist yet; pointing it at B afterwards closes
    // the loop.
    cardA->creditCardAccountInfo()->setLinkedAccount(cardB);
    addTransaction(cardA, day(2026, 1, 10), {{food, "-40"}});
    Computation::compute(*library, day(2026, 3, 15));
    // A's January charges do not depend on the loop: the debits of B start on 1 February and so
    // fall into a later period of A. This amount must be right wherever the loop is cut.
    EXPECT_EQ(splitsOf(debit(cardA, 0)), (QStringList{"Food 40"}));
}

TEST_F(ZVScheduledTransactionsComputationTest, CardsWithoutPayerOrFrequencyAreLeftAlone)
{
    // This card has an expense but no linked account, so there is nobody to debit; the computation
    // has to pass over it.
    ZVAccount* unpaid = addTyped("Unpaid", ZVAccountType::creditCardAccount());
    addTransaction(unpaid, day(2026, 1, 10), {{food, "-40"}});
    ZVAccount* card = addCard("Card", current);
    // The card has a payer and a start date from addCard, so the absent frequency is the one thing
    // that stops its schedule from generating.
    card->creditCardAccountInfo()->transfer()->setFrequency(std::nullopt);
    Computation::compute(*library, day(2026, 3, 15));
    EXPECT_TRUE(card->creditCardAccountInfo()->transfer()->transactions().isEmpty());
}

// Adds a savings account at 5 % with yearly interest postings, the first on 1 January 2026. The
// rate applies from 2024, before the earliest deposit, so one rate covers all periods under test.
class ZVSavingsComputationTest : public ZVScheduledTransactionsComputationTest {
protected:
    void SetUp() override
    {
        ZVScheduledTransactionsComputationTest::SetUp();
        savings = addTyped("Savings", ZVAccountType::savingsAccount());
        info = savings->savingsAccountInfo();
        auto* rate = QBDatabaseObject::create<ZVInterestRate>(manager.get());
        rate->setDate(day(2024, 1, 1));
        rate->setRate(decimal("0.05"));
        info->addInterestRates({rate});
        // A fatal failure here ends the set-up before the next line dereferences the schedule, and
        // the test body does not run.
        ASSERT_TRUE(info->interest());
        info->interest()->setDate(day(2026, 1, 1)); // yearly, first posting on 1 January 2026
    }

    // The amount of interest posting n, where 0 is 1 January 2026. A missing occurrence gives
    // not-a-number, which spares the callers a null check.
    QBDecimal posting(qint64 n) const
    {
        const ZVTransaction* occurrence = info->interest()->transaction(n);
        return occurrence ? occurrence->amount() : QBDecimal::notANumber();
    }

    ZVAccount* savings = nullptr;
    ZVSavingsAccountInfo* info = nullptr;
};

TEST_F(ZVSavingsComputationTest, WithoutTransactionsEveryPostingIsZero)
{
    // Postings fall on 1 January of 2026, 2027 and 2028; the next one, in 2029, lies beyond the
    // horizon. An account without money still gets its three occurrences, with zero amounts.
    Computation::compute(*library, day(2028, 6, 1));
    ASSERT_EQ(info->interest()->transactions().size(), 3);
    for (qint64 n = 0; n < 3; ++n)
        EXPECT_TRUE(posting(n).isZero()) << n;
}

TEST_F(ZVSavingsComputationTest, AMidPeriodDepositEarnsFromItsValueDateThenCompounds)
{
    addTransaction(savings, day(2025, 7, 1), {{nullptr, "1000"}});
    // Lies in the same first period as the real deposit, so the first posting would come out too
    // high if canceled transactions earned interest.
    addTransaction(savings, day(2025, 3, 1), {{nullptr, "50"}}, ZVTransactionStatus::canceledStatus());
    Computation::compute(*library, day(2028, 6, 1));

    // Each posting rounded to the cent, and part of the balance from its value date on.
    const QBCurrencyProtocol* euro = savings->currency();
    // Adding to zero in the account's currency is what rounds the raw interest. It happens at each
    // step because the next period earns on the rounded posting, not on the exact figure.
    const auto earned = [&](const QBDecimal& balance, const QDateTime& from, const QDateTime& to) {
        return ZVAmountArithmetic::add(QBDecimal::zero(), info->interestAmountForBalance(balance, from, to), euro);
    };
    const QBDecimal first = earned(decimal("1000"), day(2025, 7, 1), day(2026, 1, 1));
    const QBDecimal second = earned(decimal("1000") + first, day(2026, 1, 1), day(2027, 1, 1));
    const QBDecimal third = earned(decimal("1000") + first + second, day(2027, 1, 1), day(2028, 1, 1));
    // Guards the comparisons below: if no interest were earned at all, zeros would match zeros.
    EXPECT_FALSE(first.isZero());
    EXPECT_GT(second.compare(first), 0) << "a full period on a larger balance";
    for (const auto& [n, expected] : {std::pair{0, first}, {1, second}, {2, third}})
        EXPECT_EQ(posting(n).compare(expected), 0) << n << ": " << posting(n).toString().toStdString() << " vs "
                                                  << expected.toString().toStdString();

    // The postings are part of the balance they earn on: a second run is the same.
    const QBDecimal before = posting(2);
    Computation::compute(*library, day(2028, 6, 1));
    EXPECT_EQ(posting(2).compare(before), 0);
}

// Adds a loan of 300 repaid from the current account in three monthly instalments, starting on 1
// January 2026. The paying side carries capital, interest and insurance as three splits, in that
// order.
class ZVLoanComputationTest : public ZVScheduledTransactionsComputationTest {
protected:
    void SetUp() override
    {
        ZVScheduledTransactionsComputationTest::SetUp();
        loan = addTyped("Loan", ZVAccountType::loanAccount());
        info = loan->loanAccountInfo();
        // The rate is a yearly fraction: 0.12 is 12 % a year, or 1 % for a monthly instalment.
        info->setRate(decimal("0.12"));
        info->setLinkedAccount(current);
        // Both sides get the same start and, below, the same count, so that occurrence n of one
        // matches occurrence n of the other.
        for (ZVScheduledTransaction* schedule : {info->transfer(), info->linkedTransaction()})
            schedule->setDate(day(2026, 1, 1));
        info->transfer()->setNumberOfOccurrences(3);
        info->linkedTransaction()->setNumberOfOccurrences(3);
        // Money owed is a negative balance, which the positive capital amounts on the loan's side
        // bring up to zero.
        loan->createInitialBalanceTransactionWithAmount(decimal("-300.00"));
    }

    // One split position across the three instalments on the paying side: 0 is capital, 1
    // interest, 2 insurance. The list has three entries in any case, with not-a-number standing
    // for an absent occurrence.
    QList<QBDecimal> splitAmounts(qsizetype position) const
    {
        QList<QBDecimal> amounts;
        for (qint64 n = 0; n < 3; ++n) {
            const ZVTransaction* occurrence = info->linkedTransaction()->transaction(n);
            amounts.append(occurrence ? occurrence->splits().value(position)->amount() : QBDecimal::notANumber());
        }
        return amounts;
    }

    ZVAccount* loan = nullptr;
    ZVLoanAccountInfo* info = nullptr;
};

TEST_F(ZVLoanComputationTest, CapitalAndInterestComeFromTheBalanceAndTheLastTakesTheRest)
{
    info->setRawLinkedTransactionAmount(decimal("-102.01"));
    // The horizon would leave room for six monthly dates; the count of three set in the fixture
    // ends the schedule earlier.
    Computation::compute(*library, day(2026, 6, 1));
    // Balance -300 at 1 % a month: interest -3.00, capital -99.01; then -2.01 and
    // -100.00; the last capital takes the -100.99 left.
    const QList<QBDecimal> capital = splitAmounts(0);
    const QList<QBDecimal> interest = splitAmounts(1);
    // After the first capital 200.99 is left, whose 1 % rounds to 2.01, so 100.00 goes to capital.
    // That leaves 100.99 with 1.01 interest, and the last instalment totals 102.00, one cent less
    // than the others.
    const QStringList expectedCapital{"-99.01", "-100", "-100.99"};
    const QStringList expectedInterest{"-3", "-2.01", "-1.01"};
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(capital[n].compare(decimal(expectedCapital[n])), 0) << n << " " << capital[n].toString().toStdString();
        EXPECT_EQ(interest[n].compare(decimal(expectedInterest[n])), 0) << n << " " << interest[n].toString().toStdString();
        EXPECT_TRUE(splitAmounts(2)[n].isZero()) << "the insurance stays as it is";
    }
    // The loan side of each capital split mirrors it.
    const ZVTransaction* loanSide = info->transfer()->transaction(0);
    ASSERT_TRUE(loanSide);
    // The loan's side receives the capital alone, in the opposite sign; the interest of 3.00 does
    // not lower the debt.
    EXPECT_EQ(loanSide->amount().compare(decimal("99.01")), 0);

    // Planned instalments are not in the balance: the next run gives the same.
    Computation::compute(*library, day(2026, 6, 1));
    // The three capitals add up to 300, so counting the planned instalments would start this run
    // from a zero balance and leave no capital to repay.
    EXPECT_EQ(splitAmounts(0)[2].compare(decimal("-100.99")), 0) << splitAmounts(0)[2].toString().toStdString();
}

TEST_F(ZVLoanComputationTest, AnInstalmentWithoutItsThreeSplitsIsSkippedAndKeepsTheBalance)
{
    info->setRawLinkedTransactionAmount(decimal("-102.01"));
    // Occurrences are generated ahead of the computation so that one can be damaged before it
    // runs.
    info->linkedTransaction()->createTransactions(day(2026, 6, 1));
    ZVTransaction* damaged = info->linkedTransaction()->transaction(0);
    ASSERT_TRUE(damaged);
    // Removes the insurance split. Capital and interest are still there, but the instalment no
    // longer has the full set of three.
    damaged->splits().last()->deleteObject();
    ASSERT_EQ(damaged->splits().size(), 2);
    const QBDecimal before = damaged->splits().first()->amount();

    Computation::compute(*library, day(2026, 6, 1));
    EXPECT_EQ(damaged->splits().first()->amount().compare(before), 0);
    // The next occurrence starts from the whole balance: interest -3.00, capital -99.01.
    const ZVTransaction* next = info->linkedTransaction()->transaction(1);
    ASSERT_TRUE(next);
    // If the skipped instalment had lowered the balance, the interest here would be 2.01 and the
    // capital 100.00.
    EXPECT_EQ(next->splits().at(0)->amount().compare(decimal("-99.01")), 0) << plain(next->splits().at(0)->amount()).toStdString();
    EXPECT_EQ(next->splits().at(1)->amount().compare(decimal("-3")), 0) << plain(next->splits().at(1)->amount()).toStdString();
}

TEST_F(ZVLoanComputationTest, AZeroInstalmentLeavesCapitalAndInterestAtZero)
{
    // With nothing to pay, the rule that the last instalment takes the remaining balance must not
    // apply either: all three occurrences stay at zero.
    info->setRawLinkedTransactionAmount(decimal("0"));
    Computation::compute(*library, day(2026, 6, 1));
    for (qsizetype position : {0, 1})
        for (const QBDecimal& amount : splitAmounts(position))
            EXPECT_TRUE(amount.isZero()) << position;
}

TEST_F(ZVScheduledTransactionsComputationTest, FreeSchedulesGenerateAndAFinishedEmptyOneGoes)
{
    // Builds a free monthly schedule of -10 on the current account, one that belongs to no card,
    // loan or savings account. An empty count means that it has no end.
    const auto addSchedule = [&](const QDateTime& start, std::optional<qint64> count) {
        auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager.get());
        schedule->setDate(start);
        schedule->setFrequency(QBDuration::durationWithMonths(1));
        schedule->setNumberOfOccurrences(count);
        schedule->setAccount(current);
        schedule->addSplit()->setAmount(decimal("-10"));
        library->addScheduledTransactions({schedule});
        return schedule;
    };
    ZVScheduledTransaction* running = addSchedule(day(2026, 1, 1), std::nullopt);
    ZVScheduledTransaction* finished = addSchedule(day(2020, 1, 1), 2);
    // With a count of 2, occurrences 0 and 1 are the whole schedule; a next occurrence of 2 says
    // that both are used up.
    finished->setNextOccurrence(2);
    ZVScheduledTransaction* fresh = addSchedule(day(2020, 1, 1), 2);
    fresh->setNextOccurrence(2);
    // Same state as the finished schedule except for this flag, which alone must save it from
    // removal.
    fresh->setNewlyCreated(true);

    clock->set(day(2026, 2, 10));
    Computation::compute(*library, day(2026, 3, 15));
    // 1 January, 1 February and 1 March. The clock stands at 10 February, so occurrences on both
    // sides of today are generated.
    EXPECT_EQ(running->transactions().size(), 3);
    EXPECT_TRUE(finished->isDeleted());
    EXPECT_FALSE(library->scheduledTransactions().contains(finished));
    EXPECT_FALSE(fresh->isDeleted());
}

TEST_F(ZVScheduledTransactionsComputationTest, ProportionalOccurrencesThatLostTheirAmountAreRepaired)
{
    auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager.get());
    schedule->setDate(day(2026, 1, 1));
    schedule->setFrequency(QBDuration::durationWithMonths(1));
    schedule->setAccount(current);
    schedule->addSplit()->setAmount(decimal("-60"));
    schedule->addSplit()->setAmount(decimal("-40"));
    // From here on the amount is a total of its own, -100 from the two splits, and the splits are
    // shares of it.
    schedule->setUseSumOfSplits(false);
    library->addScheduledTransactions({schedule});
    schedule->createTransactions(day(2026, 1, 15));
    ZVTransaction* occurrence = schedule->transaction(0);
    ASSERT_TRUE(occurrence);
    // Brings the occurrence into the broken state: it sums its splits again and these are zero, so
    // its total is gone while the schedule still knows the -100.
    occurrence->setUseSumOfSplits(true);
    for (ZVAbstractTransactionSplit* split : occurrence->splits())
        split->setAmount(QBDecimal::zero());
    ASSERT_TRUE(occurrence->amount().isZero());

    Computation::compute(*library, day(2026, 1, 15));
    // The repair has to restore all three parts from the schedule: the mode, the total and the 60
    // to 40 division.
    EXPECT_FALSE(occurrence->useSumOfSplits());
    EXPECT_EQ(occurrence->amount().compare(decimal("-100")), 0) << occurrence->amount().toString().toStdString();
    EXPECT_EQ(splitsOf(occurrence), (QStringList{"- -40", "- -60"}));
}

TEST_F(ZVScheduledTransactionsComputationTest, DuePlannedTransactionsBecomeCreatedOnlyWhenAsked)
{
    clock->set(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC));
    // Due later today than the clock's 9:00, to show that the day decides and not the hour.
    ZVTransaction* today = addTransaction(current, QDateTime(QDate(2026, 3, 10), QTime(18, 0), Qt::UTC),
                                          {{food, "-5"}}, ZVTransactionStatus::plannedStatus());
    ZVTransaction* valueDateLater = addTransaction(current, day(2026, 3, 1), {{food, "-5"}},
                                                   ZVTransactionStatus::plannedStatus());
    // The date of 1 March has passed, but the value date is tomorrow, and that keeps the
    // transaction planned.
    valueDateLater->setValueDate(day(2026, 3, 11));
    ZVTransaction* tomorrow = addTransaction(current, day(2026, 3, 11), {{food, "-5"}},
                                             ZVTransactionStatus::plannedStatus());
    ZVAccount* loan = addTyped("Loan", ZVAccountType::loanAccount());
    loan->loanAccountInfo()->setLinkedAccount(current);
    loan->loanAccountInfo()->transfer()->setDate(day(2026, 3, 1));
    // Gives a planned loan occurrence dated 1 March. It is past its date as well, yet the status
    // update must leave it alone.
    loan->loanAccountInfo()->transfer()->createTransactions(day(2026, 3, 5));
    ZVTransaction* instalment = loan->loanAccountInfo()->transfer()->transaction(0);
    ASSERT_TRUE(instalment);
    // Saved and edited earlier, so that a stamp of the status change would show.
    clock->set(QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC));
    QBError error;
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error));
    // The edit is stamped 8:30 and the status update runs at 9:00, so a change of the modification
    // date would be visible.
    clock->set(QDateTime(QDate(2026, 3, 10), QTime(8, 30), Qt::UTC));
    today->setComment(QStringLiteral("stamped at 8:30"));
    clock->set(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC));
    const QDateTime modified = today->lastModificationDate();
    ASSERT_TRUE(modified.isValid());

    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    defaults->setBool(false, ZVLibrary::ChangePlannedTransactionsStatusDefaultsKey);
    library->updatePlannedTransactionsStatusIfNeeded();
    EXPECT_EQ(today->status(), ZVTransactionStatus::plannedStatus());

    defaults->setBool(true, ZVLibrary::ChangePlannedTransactionsStatusDefaultsKey);
    library->updatePlannedTransactionsStatusIfNeeded();
    // The defaults object is shared, so the key is removed before the expectations to keep the
    // setting out of other tests.
    defaults->removeObjectForKey(ZVLibrary::ChangePlannedTransactionsStatusDefaultsKey);
    EXPECT_EQ(today->status(), ZVTransactionStatus::createdStatus());
    // The automatic change of status must not count as an edit by the user.
    EXPECT_EQ(today->lastModificationDate(), modified);
    EXPECT_EQ(valueDateLater->status(), ZVTransactionStatus::plannedStatus());
    EXPECT_EQ(tomorrow->status(), ZVTransactionStatus::plannedStatus());
    EXPECT_EQ(instalment->status(), ZVTransactionStatus::plannedStatus());
}

TEST_F(ZVScheduledTransactionsComputationTest, TheLibraryRunsThisBodyUpToTheHorizonSetting)
{
    ZVAccount* card = addCard("Card", current);
    addTransaction(card, day(2026, 1, 5), {{food, "-30"}});
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // The library takes its horizon from this setting. 15 February lets in the debit of 1 February
    // and shuts out that of 1 March, which is why debit 1 is null below.
    defaults->setObject(day(2026, 2, 15), ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    library->computeScheduledTransactions();
    defaults->removeObjectForKey(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    EXPECT_EQ(splitsOf(debit(card, 0)), (QStringList{"Food 30"}));
    EXPECT_EQ(debit(card, 1), nullptr);
}

} // namespace
