/*
 * Settles the spending of a card for a period: makeDeferredDebitFromDate() adds one transaction to
 * the card and an opposite one to its paying account, with one split per category and the splits
 * linked in pairs. Spending counts by its value date, both end days included, and canceled
 * transactions and earlier settlements are left out. The tests record the transactions of both
 * accounts before the call and find the new ones by difference. The last test covers opening
 * balances, for an ordinary account and for a loan.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "foundation/QBDateExtensions.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

QDateTime day(int month, int dayOfMonth)
{
    return QB::dateWithYear(2024, month, dayOfMonth);
}

class ZVDeferredDebitTest : public ZVModelTest {
protected:
    // Each step needs the one before: the type creates the info record, and linking creates the
    // transfer whose frequency is then changed. A frequency of zero months means that the transfer
    // does not repeat, and without it the card could not make a deferred debit.
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        paying = addAccount("Current");
        card = addAccount("Card");
        card->setType(ZVAccountType::creditCardAccount());
        info = card->creditCardAccountInfo();
        info->setLinkedAccount(paying);
        info->transfer()->setFrequency(QBDuration::durationWithMonths(0));
        food = addCategory("Food");
        fuel = addCategory("Fuel");
    }

    // A card transaction of one split, dated and valued on the day (unless a value date is given).
    ZVTransaction* spend(const QDateTime& date, const QString& amount, ZVCategory* category,
                         const QDateTime& valueDate = QDateTime())
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setDate(date);
        if (valueDate.isValid())
            transaction->setValueDate(valueDate);
        // The split gets its amount and category before the transaction is added to the card, so
        // the card receives it complete.
        ZVAbstractTransactionSplit* split = transaction->addSplit();
        split->setAmount(decimal(amount));
        split->setCategory(category);
        card->addTransactions({transaction});
        return transaction;
    }

    // The transactions the debit added to the account.
    QList<ZVTransaction*> madeIn(ZVAccount* account, const QSet<ZVTransaction*>& before) const
    {
        // Transactions are held in a set, so the order of the result is not defined. Callers
        // expect one new transaction and read only the first element.
        const QSet<ZVTransaction*> made = account->transactions() - before;
        return QList<ZVTransaction*>(made.cbegin(), made.cend());
    }

    ZVAccount* paying = nullptr;
    ZVAccount* card = nullptr;
    ZVCreditCardAccountInfo* info = nullptr;
    ZVCategory* food = nullptr;
    ZVCategory* fuel = nullptr;
};

TEST_F(ZVDeferredDebitTest, OnlyACardWithAPayingAccountAndATransferThatDoesNotRepeat)
{
    EXPECT_TRUE(card->canMakeDeferredDebit());
    // Linking creates a monthly transfer, so this is the state a card is in before SetUp() changes
    // the frequency.
    info->transfer()->setFrequency(QBDuration::durationWithMonths(1));
    EXPECT_FALSE(card->canMakeDeferredDebit()) << "the schedule computation settles a repeating transfer";
    // No frequency at all counts as not repeating, just like zero months.
    info->transfer()->setFrequency(std::nullopt);
    EXPECT_TRUE(card->canMakeDeferredDebit());
    EXPECT_FALSE(paying->canMakeDeferredDebit()) << "a checking account";
    info->setLinkedAccount(nullptr);
    EXPECT_FALSE(card->canMakeDeferredDebit()) << "no paying account";

    // Taken before the spending is entered, so the one additional transaction expected below is
    // the spending itself.
    const QSet<ZVTransaction*> before = card->transactions();
    spend(day(3, 3), "-30.00", food);
    // Without a paying account the call has to return without adding anything, even though there
    // is spending in the period.
    card->makeDeferredDebitFromDate(day(3, 1), day(3, 31));
    EXPECT_EQ(card->transactions().size(), before.size() + 1) << "nothing made";
}

TEST_F(ZVDeferredDebitTest, SettlesThePeriodsSpendingByCategoryAsOneUndoStep)
{
    spend(day(3, 3), "-30.00", food);
    spend(day(3, 5), "-15.00", fuel);
    spend(day(3, 10), "-20.00", food);
    spend(day(3, 1), "-1.00", fuel);  // on the first day
    spend(day(3, 31), "-2.00", fuel); // on the last day
    // Canceled, so these 5.00 must not show up in the food total.
    spend(day(3, 12), "-5.00", food)->setStatus(ZVTransactionStatus::canceledStatus());
    spend(day(3, 20), "-7.00", food, day(4, 2)); // booked inside, valued outside
    spend(day(2, 28), "-9.00", food);
    // An earlier settlement with the paying account.
    ZVTransaction* earlier = spend(day(3, 15), "40.00", food);
    // The link to the paying account is what marks this as a settlement. If it were counted, food
    // would come to 50.00 - 40.00 = 10.00.
    earlier->splits().first()->setLinkedAccount(paying);

    const QSet<ZVTransaction*> cardBefore = card->transactions();
    const QSet<ZVTransaction*> payingBefore = paying->transactions();
    // Wrapped in one step because the call changes two accounts, and the undo at the end must
    // clear both.
    step([&] { card->makeDeferredDebitFromDate(day(3, 1), day(3, 31)); });

    const QList<ZVTransaction*> cardMade = madeIn(card, cardBefore);
    const QList<ZVTransaction*> payingMade = madeIn(paying, payingBefore);
    ASSERT_EQ(cardMade.size(), 1);
    ASSERT_EQ(payingMade.size(), 1);
    ZVTransaction* cardSide = cardMade.first();
    ZVTransaction* payingSide = payingMade.first();
    EXPECT_EQ(cardSide->name(), info->transfer()->name());
    EXPECT_EQ(payingSide->name(), info->linkedTransaction()->name());
    // Fuel is 15.00 + 1.00 + 2.00 = 18.00 and food 30.00 + 20.00 = 50.00, with the sign turned
    // round on the card. Fuel stands first although food was entered first: its spending starts on
    // 1 March, that of food on 3 March.
    const struct {
        ZVCategory* category;
        const char* amount;
    } expected[] = {{fuel, "18.00"}, {food, "50.00"}};
    ASSERT_EQ(cardSide->splits().size(), 2);
    ASSERT_EQ(payingSide->splits().size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        ZVAbstractTransactionSplit* split = cardSide->splits().at(i);
        EXPECT_EQ(split->category(), expected[i].category);
        // Amounts are compared by value, so the number of decimal places in the result does not
        // matter.
        EXPECT_EQ(split->amount().compare(decimal(expected[i].amount)), 0) << split->amount().toString().toStdString();
        EXPECT_TRUE(split->isRefund());
        ASSERT_TRUE(split->linkedSplit());
        // Splits are paired by position: each one on the card is linked to the split at the same
        // place on the paying side, with the same category and the opposite amount.
        EXPECT_EQ(split->linkedSplit(), payingSide->splits().at(i));
        EXPECT_EQ(split->linkedSplit()->category(), expected[i].category);
        EXPECT_EQ(split->linkedSplit()->amount().compare(-decimal(expected[i].amount)), 0);
    }

    undo();
    EXPECT_EQ(card->transactions(), cardBefore);
    EXPECT_EQ(paying->transactions(), payingBefore);
}

TEST_F(ZVDeferredDebitTest, TheWorkedExampleOfFoodAndFuel)
{
    spend(day(3, 3), "-30.00", food);
    spend(day(3, 4), "-20.00", food);
    spend(day(3, 5), "-15.00", fuel);
    const QSet<ZVTransaction*> cardBefore = card->transactions();
    const QSet<ZVTransaction*> payingBefore = paying->transactions();
    card->makeDeferredDebitFromDate(day(3, 1), day(3, 31));
    // value(0) gives null for an empty list, so a debit that made nothing is caught by the
    // assertion below instead of reading past the end.
    ZVTransaction* cardSide = madeIn(card, cardBefore).value(0);
    ZVTransaction* payingSide = madeIn(paying, payingBefore).value(0);
    ASSERT_TRUE(cardSide && payingSide);
    ASSERT_EQ(cardSide->splits().size(), 2);
    // Food is 30.00 + 20.00 = 50.00 and comes first, as its spending begins a day before that of
    // fuel.
    EXPECT_EQ(cardSide->splits().at(0)->amount().compare(decimal("50.00")), 0);
    EXPECT_EQ(cardSide->splits().at(1)->amount().compare(decimal("15.00")), 0);
    EXPECT_EQ(payingSide->splits().at(0)->amount().compare(decimal("-50.00")), 0);
    EXPECT_EQ(payingSide->splits().at(1)->amount().compare(decimal("-15.00")), 0);
    EXPECT_EQ(payingSide->splits().at(1)->category(), fuel);
}

TEST_F(ZVDeferredDebitTest, CategoriesThatNetToZeroLeaveAndTheLastStaysWithoutCategory)
{
    // In the first case food cancels out and only the fuel split is left. In the second nothing is
    // left over, yet a transaction needs a split, so a single one of zero remains.
    const struct {
        const char* what;
        QList<std::pair<const char*, bool>> spending; // amount, in Food (else Fuel)
        qsizetype splits;
    } cases[] = {
        {"food nets to zero", {{"-10.00", true}, {"10.00", true}, {"-15.00", false}}, 1},
        {"everything nets to zero", {{"-10.00", true}, {"10.00", true}}, 1},
    };
    int month = 5;
    for (const auto& c : cases) {
        // Raised before use, so the cases run in June and July. Each has a month to itself and the
        // spending of one does not enter the period of the next.
        ++month;
        for (const auto& [amount, inFood] : c.spending)
            spend(day(month, 2), QString::fromLatin1(amount), inFood ? food : fuel);
        const QSet<ZVTransaction*> cardBefore = card->transactions();
        const QSet<ZVTransaction*> payingBefore = paying->transactions();
        card->makeDeferredDebitFromDate(day(month, 1), day(month, 28));
        ZVTransaction* cardSide = madeIn(card, cardBefore).value(0);
        ZVTransaction* payingSide = madeIn(paying, payingBefore).value(0);
        ASSERT_TRUE(cardSide && payingSide) << c.what;
        ASSERT_EQ(cardSide->splits().size(), c.splits) << c.what;
        ASSERT_EQ(payingSide->splits().size(), c.splits) << c.what;
        ZVAbstractTransactionSplit* kept = cardSide->splits().first();
        EXPECT_EQ(kept->linkedSplit(), payingSide->splits().first()) << c.what;
        // Only a total of zero loses its category, on both sides of the pair; in the first case
        // the remaining 15.00 keeps fuel.
        if (kept->amount().isZero()) {
            EXPECT_EQ(kept->category(), nullptr) << c.what;
            EXPECT_EQ(payingSide->splits().first()->category(), nullptr) << c.what;
        } else {
            EXPECT_EQ(kept->category(), fuel) << c.what;
        }
    }
}

TEST_F(ZVDeferredDebitTest, TheOpeningBalance)
{
    // Zero and a value that is not a number both return null, so callers have to check the result
    // before using it.
    EXPECT_EQ(paying->createInitialBalanceTransactionWithAmount(QBDecimal::zero()), nullptr);
    EXPECT_EQ(paying->createInitialBalanceTransactionWithAmount(QBDecimal::notANumber()), nullptr);

    ZVTransaction* opening = nullptr;
    step([&] { opening = paying->createInitialBalanceTransactionWithAmount(decimal("250.00")); });
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->account(), paying);
    EXPECT_EQ(opening->name(), QStringLiteral("Initial Balance"));
    ASSERT_EQ(opening->splits().size(), 1);
    ZVAbstractTransactionSplit* split = opening->splits().first();
    EXPECT_EQ(split->amount().compare(decimal("250.00")), 0);
    // An opening balance is neither income nor spending, so its split is kept out of budgets,
    // reports and the average balance.
    EXPECT_TRUE(split->isIgnoredInBudgets() && split->isIgnoredInReports() && split->isIgnoredInAverageBalance());
    undo();
    EXPECT_FALSE(paying->transactions().contains(opening));

    ZVAccount* loan = addAccount("Loan");
    loan->setType(ZVAccountType::loanAccount());
    loan->loanAccountInfo()->setLinkedAccount(paying);
    // The link has to be made first, as the transfer comes from it. Its date then sets that of the
    // opening transaction, which falls one day earlier: 15 March gives 14 March.
    loan->loanAccountInfo()->transfer()->setDate(day(3, 15));
    ZVTransaction* borrowed = loan->createInitialBalanceTransactionWithAmount(decimal("-500.00"));
    ASSERT_TRUE(borrowed);
    EXPECT_EQ(borrowed->date(), day(3, 14));
    EXPECT_EQ(borrowed->name(), QStringLiteral("Loan"));
    // The amount keeps the sign it was given, so a loan opens with a negative balance.
    EXPECT_EQ(borrowed->amount().compare(decimal("-500.00")), 0);
}

} // namespace
