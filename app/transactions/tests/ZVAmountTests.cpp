/*
 * Pins down how a transaction and its splits store, derive and convert amounts in two modes. In
 * summed mode the splits hold the amounts and the transaction adds them up; in proportional mode
 * the transaction holds the amount and a split takes its share by ratio. The fixture builds
 * transactions in either mode through raw setters, which put values in place as given, and the
 * tests then read through the derived getters or change values through the ordinary setters.
 * Several tests empty the undo stack after their setup, so that one undo() covers just the step
 * under test.
 */
#include <QStringList>

#include <functional>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVAmountSign.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

namespace {

// The "Invalid use of ..." lines logged while it lives.
class InvalidUseLog {
public:
    // Qt hands back the handler it replaces, which the destructor needs. Clearing the list drops
    // lines left by an earlier instance, so a test sees just what was logged since this
    // construction.
    InvalidUseLog() { previous_ = qInstallMessageHandler(&InvalidUseLog::record); lines().clear(); }
    ~InvalidUseLog() { qInstallMessageHandler(previous_); }
    // Static because a Qt message handler is a plain function without an object to write to. The
    // list is therefore shared by all instances and outlives them.
    static QStringList& lines()
    {
        static QStringList recorded;
        return recorded;
    }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        // Messages with another beginning are dropped, not passed on to the previous handler, so
        // they do not show up in the test output while an instance lives.
        if (message.startsWith(QStringLiteral("Invalid use of")))
            lines().append(message);
    }
    QtMessageHandler previous_;
};

// A decimal as the tables write it: "none" for missing.
std::string text(const QBDecimal& value)
{
    // The text has no trailing zeros: a stored "-100.00" is expected back as "-100" in the tables
    // below.
    return value.isNaN() ? "none" : value.toString().toStdString();
}

// The inverse of text(): "none" becomes a missing decimal, anything else is parsed. Tables can
// therefore use one notation for input and expectation.
QBDecimal value(const char* text)
{
    return QString::fromLatin1(text) == u"none" ? QBDecimal::notANumber() : QBDecimal::fromString(QString::fromLatin1(text));
}

// Gives the tests one euro currency and one account, plus builders for transactions in both modes.
// The builders use the raw setters so that a table row can start from any combination of stored
// values, including ones the ordinary setters would tidy up.
class ZVAmountTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        account = addAccount("Current");
    }

    ZVTransaction* newTransaction()
    {
        // The object is created in the test's database and joined to the account before any amount
        // is set. It starts in summed mode without splits, which summed() relies on.
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({transaction});
        return transaction;
    }

    // Stored amount, amount without taxes and rate; one split per ratio.
    ZVTransaction* proportional(const char* amount, const char* withoutTaxes, const char* rate,
                                const QList<const char*>& ratios = {})
    {
        ZVTransaction* transaction = newTransaction();
        // The mode is switched before the values are stored, because the switch itself rewrites
        // the stored amount and the ratios.
        transaction->setUseSumOfSplits(false);
        transaction->setRawAmount(value(amount));
        transaction->setRawAmountWithoutTaxes(value(withoutTaxes));
        transaction->setRawTaxesRate(value(rate));
        for (const char* ratio : ratios)
            transaction->addSplit()->setRawRatio(value(ratio));
        // With no ratios given the transaction has no splits, which is enough for tests that look
        // only at the transaction's own values.
        return transaction;
    }

    // Needs no mode switch, since a new transaction already sums its splits. An empty list gives a
    // transaction without splits, whose amount reads 0.
    ZVTransaction* summed(const QList<const char*>& amounts)
    {
        ZVTransaction* transaction = newTransaction();
        for (const char* amount : amounts)
            transaction->addSplit()->setRawAmount(value(amount));
        return transaction;
    }

    // A split of its own transaction, storing these values.
    ZVAbstractTransactionSplit* summedSplit(const char* amount, const char* withoutTaxes, const char* rate)
    {
        // The "0" only serves to get a split made; its amount is overwritten on the next line. As
        // the only split, it is also the whole of its transaction's sum.
        ZVAbstractTransactionSplit* split = summed({"0"})->splits().first();
        split->setRawAmount(value(amount));
        split->setRawAmountWithoutTaxes(value(withoutTaxes));
        split->setRawTaxesRate(value(rate));
        return split;
    }

    // Reads the derived amount, not the stored one, so the same helper shows shares in
    // proportional mode and stored amounts in summed mode.
    QList<std::string> splitAmounts(const ZVAbstractTransaction* transaction)
    {
        QList<std::string> amounts;
        for (const ZVAbstractTransactionSplit* split : transaction->splits())
            amounts.append(text(split->amount()));
        return amounts;
    }

    ZVAccount* account = nullptr;
};

// One row of stored values and the four values that should be read from them. splitAmounts is used
// only when summedMode is set, and the split amounts are the only values of such a row that count.
struct ReadingCase {
    const char* name;
    bool summedMode;
    const char* amount;
    const char* withoutTaxes;
    const char* rate;
    QList<const char*> splitAmounts;
    const char* expectedAmount;
    const char* expectedWithoutTaxes;
    const char* expectedTaxes;
    const char* expectedRate;
};

// The getters fill in what is not stored. With -100 before taxes and a rate of 0.2 the amount is
// -100 * 1.2 = -120 and the taxes are -120 - -100 = -20. With -120 and -100 the rate is -120 /
// -100 - 1 = 0.2. With -120 and 0.2 the amount without taxes is -120 / 1.2 = -100.
TEST_F(ZVAmountTest, TransactionReadingRules)
{
    // The edge rows: an amount without taxes on its own also serves as the amount, so taxes and
    // rate read 0 and not missing. An amount on its own leaves the other three unknown. With
    // nothing stored the amount still reads 0, while a zero amount beside -100 gives taxes of 0 -
    // -100 = 100 but no rate.
    const QList<ReadingCase> cases{
        {"rate and amount without taxes", false, "none", "-100.00", "0.2", {}, "-120", "-100", "-20", "0.2"},
        {"amount and amount without taxes", false, "-120", "-100", "none", {}, "-120", "-100", "-20", "0.2"},
        {"amount alone", false, "-120", "none", "none", {}, "-120", "none", "none", "none"},
        {"amount without taxes alone", false, "none", "-80", "none", {}, "-80", "-80", "0", "0"},
        {"rate alone", false, "-120", "none", "0.2", {}, "-120", "-100", "-20", "0.2"},
        {"nothing stored", false, "none", "none", "none", {}, "0", "none", "none", "none"},
        {"zero amount gives no rate", false, "0", "-100", "none", {}, "0", "-100", "100", "none"},
        {"summed sum of splits", true, "none", "none", "none", {"-30", "-70"}, "-100", "none", "none", "none"},
        {"summed without splits", true, "none", "none", "none", {}, "0", "none", "none", "none"},
        // A stored amount of a summed transaction (never written by the setters) is ignored.
        {"summed with its own amount", true, "-50", "-40", "0.1", {"-30", "-70"}, "-100", "none", "none", "none"},
    };
    for (const ReadingCase& row : cases) {
        SCOPED_TRACE(row.name);
        ZVTransaction* transaction = nullptr;
        if (row.summedMode) {
            transaction = summed(row.splitAmounts);
            // Written through the raw setters on purpose: the ordinary ones would send the value
            // to a split or refuse it, and the row needs it on the transaction itself.
            transaction->setRawAmount(value(row.amount));
            transaction->setRawAmountWithoutTaxes(value(row.withoutTaxes));
            transaction->setRawTaxesRate(value(row.rate));
        } else {
            transaction = proportional(row.amount, row.withoutTaxes, row.rate);
        }
        EXPECT_EQ(text(transaction->amount()), row.expectedAmount);
        EXPECT_EQ(text(transaction->amountWithoutTaxes()), row.expectedWithoutTaxes);
        EXPECT_EQ(text(transaction->taxes()), row.expectedTaxes);
        EXPECT_EQ(text(transaction->taxesRate()), row.expectedRate);
    }
}

TEST_F(ZVAmountTest, SummedTransactionTakesTheRateSharedByItsSplits)
{
    // Both splits carry 0.2, so the transaction reports it. The amounts without taxes are added
    // split by split: -120 / 1.2 = -100 and -60 / 1.2 = -50 give -150, which leaves taxes of -180
    // - -150 = -30.
    ZVTransaction* transaction = summed({"-120", "-60"});
    transaction->splits()[0]->setRawTaxesRate(value("0.2"));
    transaction->splits()[1]->setRawTaxesRate(value("0.2"));
    EXPECT_EQ(text(transaction->taxesRate()), "0.2");
    EXPECT_EQ(text(transaction->amountWithoutTaxes()), "-150");
    EXPECT_EQ(text(transaction->taxes()), "-30");
    // The second split now gives -60 / 1.1 = -54.545..., rounded to -54.55 before it is added to
    // -100. Rounding happens per split, not on the total.
    transaction->splits()[1]->setRawTaxesRate(value("0.1"));
    // The splits differ: the rate is derived from the sums (-180 / -154.55 - 1).
    EXPECT_EQ(text(transaction->amountWithoutTaxes()), "-154.55");
    // The quotient does not end, so just its first four decimals are compared. They are cut off,
    // not rounded: the value continues 0.16467.
    EXPECT_EQ(text(transaction->taxesRate()).substr(0, 6), "0.1646");
}

TEST_F(ZVAmountTest, SignAndDebitCreditViews)
{
    // Zero counts as a credit, so it appears in the credit view and leaves the debit view empty.
    // The two views never both hold a value in these cases.
    ZVTransaction* zero = proportional("0", "none", "none");
    EXPECT_EQ(zero->amountSign(), ZVAmountSign::credit());
    EXPECT_EQ(text(zero->credit()), "0");
    EXPECT_EQ(text(zero->debit()), "none");
    ZVTransaction* spent = proportional("-5", "none", "none");
    EXPECT_EQ(spent->amountSign(), ZVAmountSign::debit());
    // The debit view keeps the minus sign; it does not show the magnitude.
    EXPECT_EQ(text(spent->debit()), "-5");
    EXPECT_EQ(text(spent->credit()), "none");
    EXPECT_EQ(ZVAmountSign::constants(), (QList<const ZVAmountSign*>{ZVAmountSign::debit(), ZVAmountSign::credit()}));
    EXPECT_EQ(ZVAmountSign::debit()->value(), -1);
    EXPECT_EQ(ZVAmountSign::credit()->value(), 1);
    EXPECT_EQ(ZVAmountSign::debit()->ID(), "ZVAmountSign.Debit");
    EXPECT_FALSE(ZVAmountSign::credit()->description().isEmpty());
}

// Stored values before a change, the change itself, and the stored values expected after it.
// readAmount is kept apart from storedAmount because a setter may clear the stored amount and
// leave it to be derived.
struct SetterCase {
    const char* name;
    const char* amount;
    const char* withoutTaxes;
    const char* rate;
    std::function<void(ZVAbstractTransaction*)> change;
    const char* storedAmount;
    const char* storedWithoutTaxes;
    const char* storedRate;
    const char* readAmount;
};

// A setter keeps the value it was given and clears or adjusts whatever would contradict it. The
// rows check the stored fields and the amount read back, since a wrong combination of fields can
// still read correctly.
TEST_F(ZVAmountTest, ProportionalSettersKeepTheStoredValuesConsistent)
{
    using T = ZVAbstractTransaction;
    // Captures the member pointer and the number as text, so the decimal is parsed when the row
    // runs. Setters that share this signature fit the table through it; setAmountSign does not and
    // gets lambdas of its own.
    const auto set = [](bool (T::*setter)(const QBDecimal&, bool), const char* number) {
        return [setter, number](T* t) { (t->*setter)(value(number), false); };
    };
    // Some rows traced: setting the rate 0.25 on -120 and -100 clears the amount, which then reads
    // -100 * 1.25 = -125. Setting taxes of -20 beside -120 stores -120 - -20 = -100 as the amount
    // without taxes. Setting taxes of -30 beside -100 stores the amount -130 and clears the old
    // rate 0.2, which no longer fits. In the preserving row with -120 and -100, the rate they
    // imply, 0.2, is stored beside the new -60, so the amount without taxes follows as -50.
    const QList<SetterCase> cases{
        {"amount below the amount without taxes clears it", "none", "-100", "none", set(&T::setAmount, "50"), "50",
         "none", "none", "50"},
        {"amount of the other sign turns the amount without taxes", "none", "-100", "none", set(&T::setAmount, "150"),
         "150", "100", "none", "150"},
        {"amount with a rate clears the amount without taxes", "none", "-100", "0.2", set(&T::setAmount, "-60"), "-60",
         "none", "0.2", "-60"},
        {"same amount changes nothing", "-60", "-50", "none", set(&T::setAmount, "-60.00"), "-60", "-50", "none", "-60"},
        {"negative rate counts as none", "-120", "-100", "none", set(&T::setTaxesRate, "-0.1"), "-120", "none", "none",
         "-120"},
        {"rate with both amounts clears the amount", "-120", "-100", "none", set(&T::setTaxesRate, "0.25"), "none",
         "-100", "0.25", "-125"},
        {"amount without taxes with a rate clears the amount", "-120", "none", "0.2",
         set(&T::setAmountWithoutTaxes, "-50"), "none", "-50", "0.2", "-60"},
        {"larger amount without taxes clears the amount", "-50", "none", "none", set(&T::setAmountWithoutTaxes, "-100"),
         "none", "-100", "none", "-100"},
        {"amount without taxes of the other sign turns the amount", "-120", "none", "none",
         set(&T::setAmountWithoutTaxes, "100"), "120", "100", "none", "120"},
        {"taxes beside the amount", "-120", "none", "none", set(&T::setTaxes, "-20"), "-120", "-100", "none", "-120"},
        {"taxes beside the amount without taxes", "none", "-100", "0.2", set(&T::setTaxes, "-30"), "-130", "-100",
         "none", "-130"},
        {"taxes of the other sign turn the amount", "120", "none", "none", set(&T::setTaxes, "-20"), "-120", "-100",
         "none", "-120"},
        {"credit keeps the sign", "0", "none", "none", set(&T::setCredit, "-5"), "-5", "none", "none", "-5"},
        {"debit of a positive value", "0", "none", "none", set(&T::setDebit, "5"), "-5", "none", "none", "-5"},
        {"debit of a negative value", "0", "none", "none", set(&T::setDebit, "-5"), "-5", "none", "none", "-5"},
        {"preserving an amount and an amount without taxes", "-120", "-100", "none",
         set(&T::setAmountPreservingRawKeys, "-60"), "-60", "none", "0.2", "-60"},
        {"preserving an amount without taxes and a rate", "none", "-100", "0.2",
         set(&T::setAmountPreservingRawKeys, "-60"), "none", "-50", "0.2", "-60"},
        {"preserving an amount alone", "-120", "none", "none", set(&T::setAmountPreservingRawKeys, "-60"), "-60",
         "none", "none", "-60"},
        // The amount reads the amount without taxes here, so that is where the value goes.
        {"preserving an amount without taxes alone", "none", "-100", "none", set(&T::setAmountPreservingRawKeys, "-80"),
         "none", "-80", "none", "-80"},
        {"sign credit", "-5", "none", "none", [](T* t) { t->setAmountSign(ZVAmountSign::credit()); }, "5", "none",
         "none", "5"},
        {"sign debit", "5", "none", "none", [](T* t) { t->setAmountSign(ZVAmountSign::debit()); }, "-5", "none", "none",
         "-5"},
        // An import whose sign column did not parse must not wipe the amount.
        {"no sign leaves the amount", "-5", "none", "none", [](T* t) { t->setAmountSign(nullptr); }, "-5", "none",
         "none", "-5"},
    };
    for (const SetterCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh transaction for each row, so no row depends on what an earlier setter left
        // behind.
        ZVTransaction* transaction = proportional(row.amount, row.withoutTaxes, row.rate);
        row.change(transaction);
        EXPECT_EQ(text(transaction->rawAmount()), row.storedAmount);
        EXPECT_EQ(text(transaction->rawAmountWithoutTaxes()), row.storedWithoutTaxes);
        EXPECT_EQ(text(transaction->rawTaxesRate()), row.storedRate);
        // Where the stored amount was cleared this must come from the other fields, for example
        // -50 * 1.2 = -60.
        EXPECT_EQ(text(transaction->amount()), row.readAmount);
    }
}

// The type decides the sign and the given sign is discarded: buying and expenses are negative,
// selling, dividends and income positive. Adding and removing give 0 even for a missing amount,
// and without a type the amount passes through unchanged.
TEST_F(ZVAmountTest, InvestmentTypesForceTheSign)
{
    using I = ZVInvestmentTransactionType;
    const struct {
        const I* type;
        const char* given;
        const char* stored;
    } cases[]{
        {I::buyTransaction(), "100", "-100"},       {I::buyTransaction(), "500", "-500"},
        {I::buyTransaction(), "-100", "-100"},      {I::expenseTransaction(), "10", "-10"},
        {I::sellTransaction(), "-100", "100"},      {I::sellTransaction(), "100", "100"},
        {I::dividendTransaction(), "-30", "30"},    {I::incomeTransaction(), "-7", "7"},
        {I::addTransaction(), "100", "0"},          {I::removeTransaction(), "-3", "0"},
        {I::addTransaction(), "none", "0"},         {nullptr, "-12", "-12"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.given);
        EXPECT_EQ(text(I::signedAmount(value(row.given), row.type)), row.stored);
    }
}

TEST_F(ZVAmountTest, SummedSettersGoToTheOnlySplitOrAreRefused)
{
    // No split exists yet, so setAmount() makes one and stores the value there. The transaction's
    // own stored amount stays missing, because in summed mode the total comes from the splits.
    ZVTransaction* empty = newTransaction();
    EXPECT_TRUE(empty->canEditAmount());
    EXPECT_TRUE(empty->setAmount(value("-30")));
    ASSERT_EQ(empty->splits().size(), 1);
    EXPECT_EQ(text(empty->splits().first()->rawAmount()), "-30");
    EXPECT_EQ(text(empty->amount()), "-30");
    EXPECT_EQ(text(empty->rawAmount()), "none");

    // With several splits there is no single place for a total to go, so the amount cannot be
    // edited and the setters below must change nothing.
    ZVTransaction* three = summed({"-10", "-20", "-30"});
    EXPECT_FALSE(three->canEditAmount());
    using T = ZVAbstractTransaction;
    // Pairs the exact log line with its setter, so a setter that delegates to another and logs
    // under the wrong name, or logs twice, is noticed.
    const QList<std::pair<const char*, bool (T::*)(const QBDecimal&, bool)>> setters{
        {"Invalid use of setAmount", &T::setAmount},
        {"Invalid use of setAmountPreservingRawKeys", &T::setAmountPreservingRawKeys},
        {"Invalid use of setAmountWithoutTaxes", &T::setAmountWithoutTaxes},
        {"Invalid use of setTaxes", &T::setTaxes},
        {"Invalid use of setTaxesRate", &T::setTaxesRate},
    };
    for (const auto& [line, setter] : setters) {
        SCOPED_TRACE(line);
        // Opened inside the loop so that the list starts empty for each setter and the previous
        // handler is back before the next one.
        InvalidUseLog log;
        // 0.5 is usable both as an amount and as a rate, so one value does for the whole table and
        // the refusal comes from the mode, not from the number.
        EXPECT_FALSE((three->*setter)(value("0.5"), false)) << "the caller hears the refusal";
        EXPECT_EQ(InvalidUseLog::lines(), QStringList{QString::fromLatin1(line)});
        EXPECT_EQ(splitAmounts(three), (QList<std::string>{"-10", "-20", "-30"}));
        EXPECT_EQ(text(three->amount()), "-60");
    }
}

TEST_F(ZVAmountTest, SwitchingModesConvertsInOneUndoStep)
{
    ZVTransaction* transaction = proportional("-100", "none", "none", {"0.25", "0.75"});
    // Removes the actions recorded while building the transaction. Without this, the canUndo()
    // check after the single undo() would find the setup's actions.
    manager->undoManager()->removeAllActions();
    step([&] { transaction->setUseSumOfSplits(true); });
    // The shares become stored amounts: -100 * 0.25 = -25 and -100 * 0.75 = -75. The transaction's
    // amount and the splits' ratios are then cleared, so no value is kept in two places.
    EXPECT_EQ(splitAmounts(transaction), (QList<std::string>{"-25", "-75"}));
    EXPECT_EQ(text(transaction->rawAmount()), "none");
    EXPECT_EQ(text(transaction->rawAmountWithoutTaxes()), "none");
    EXPECT_EQ(text(transaction->splits().first()->rawRatio()), "none");
    EXPECT_EQ(text(transaction->amount()), "-100");
    EXPECT_FALSE(transaction->canEditAmount());

    undo();
    EXPECT_FALSE(transaction->useSumOfSplits());
    // Nothing is left to undo, which shows that the mode, the amounts and the ratios were
    // converted as one step.
    EXPECT_FALSE(manager->undoManager()->canUndo());
    EXPECT_TRUE(transaction->canEditAmount());
    EXPECT_EQ(text(transaction->rawAmount()), "-100");
    EXPECT_EQ(text(transaction->splits()[0]->rawRatio()), "0.25");
    EXPECT_EQ(text(transaction->splits()[1]->rawRatio()), "0.75");
    EXPECT_EQ(text(transaction->splits()[0]->rawAmount()), "none");

    // The opposite direction: the sum -100 moves to the transaction and the splits keep -30 / -100
    // = 0.3 and -70 / -100 = 0.7 in place of their amounts.
    ZVTransaction* parts = summed({"-30", "-70"});
    parts->setUseSumOfSplits(false);
    EXPECT_EQ(text(parts->rawAmount()), "-100");
    EXPECT_EQ(text(parts->splits()[0]->rawRatio()), "0.3");
    EXPECT_EQ(text(parts->splits()[1]->rawRatio()), "0.7");
    EXPECT_EQ(text(parts->splits()[0]->rawAmount()), "none");

    // A zero sum gives no quotient to use as a ratio, so 0 is stored for both splits and not a
    // missing value.
    ZVTransaction* zeros = summed({"0", "0"});
    zeros->setUseSumOfSplits(false);
    EXPECT_EQ(text(zeros->splits()[0]->rawRatio()), "0");
    EXPECT_EQ(text(zeros->splits()[1]->rawRatio()), "0");
}

TEST_F(ZVAmountTest, SwitchingToSummedKeepsTheAbsorbedRounding)
{
    // Half of -0.05 is -0.025, which rounds to -0.03; the last split takes the remaining -0.02.
    // Rounding both halves on their own would store -0.06 in total and change the transaction's
    // amount.
    ZVTransaction* transaction = proportional("-0.05", "none", "none", {"0.5", "0.5"});
    ASSERT_EQ(splitAmounts(transaction), (QList<std::string>{"-0.03", "-0.02"}));
    transaction->setUseSumOfSplits(true);
    EXPECT_EQ(splitAmounts(transaction), (QList<std::string>{"-0.03", "-0.02"}));
    EXPECT_EQ(text(transaction->amount()), "-0.05");

    // The amount is derived here, -100 * 1.2 = -120, and the split receives both its share of
    // that, -60, and its share of the amount without taxes, -50. Converting the amount alone would
    // lose the taxes.
    ZVTransaction* taxed = proportional("none", "-100", "0.2", {"0.5", "0.5"});
    taxed->setUseSumOfSplits(true);
    EXPECT_EQ(text(taxed->splits()[0]->rawAmount()), "-60");
    EXPECT_EQ(text(taxed->splits()[0]->rawAmountWithoutTaxes()), "-50");
    EXPECT_EQ(text(taxed->amountWithoutTaxes()), "-100");
    EXPECT_EQ(text(taxed->taxes()), "-20");
}

// The ratios are listed in split order, which matters because only the last split can absorb a
// rounding difference.
struct SplitReadingCase {
    const char* name;
    const char* transactionAmount;
    QList<const char*> ratios;
    QList<std::string> amounts;
};

// Absorbing depends on the ratios adding up to exactly 1. For the three thirds, the first two
// splits round to 33.33 and the last takes 100 - 66.66 = 33.34, although its own ratio would also
// round to 33.33. With 0.5 and 0.4 the last split stays at -40, so the missing tenth is not
// silently assigned to it.
TEST_F(ZVAmountTest, ProportionalSplitsTakeTheirShare)
{
    const QList<SplitReadingCase> cases{
        {"last split absorbs the rounding", "-0.05", {"0.5", "0.5"}, {"-0.03", "-0.02"}},
        {"ratios short of one absorb nothing", "-100.00", {"0.5", "0.4"}, {"-50", "-40"}},
        {"ratios beyond one absorb nothing", "-100", {"0.8", "0.5"}, {"-80", "-50"}},
        {"three thirds", "100", {"0.3333333333", "0.3333333333", "0.3333333334"}, {"33.33", "33.33", "33.34"}},
        {"a damaged ratio counts as zero", "-100", {"none", "1"}, {"0", "-100"}},
        {"zero amount", "0", {"0.5", "0.5"}, {"0", "0"}},
    };
    for (const SplitReadingCase& row : cases) {
        SCOPED_TRACE(row.name);
        ZVTransaction* transaction = proportional(row.transactionAmount, "none", "none", row.ratios);
        EXPECT_EQ(splitAmounts(transaction), row.amounts);
    }
}

TEST_F(ZVAmountTest, SplitRatiosAndTaxesInBothModes)
{
    // The split applies its 0.25 to both totals: -120 gives -30 and -100 gives -25, so its taxes
    // are -5. The rate is the transaction's, as the split stores none itself.
    ZVTransaction* transaction = proportional("none", "-100", "0.2", {"0.25", "0.75"});
    const ZVAbstractTransactionSplit* first = transaction->splits()[0];
    EXPECT_EQ(text(first->amount()), "-30");
    EXPECT_EQ(text(first->amountWithoutTaxes()), "-25");
    EXPECT_EQ(text(first->taxes()), "-5");
    EXPECT_EQ(text(first->taxesRate()), "0.2");
    EXPECT_EQ(text(first->ratio()), "0.25");

    // In summed mode the ratio is worked out from the amounts, -25 / -100 = 0.25, and nothing is
    // stored for it.
    ZVTransaction* parts = summed({"-25", "-75"});
    EXPECT_EQ(text(parts->splits()[0]->ratio()), "0.25");
    ZVTransaction* zero = summed({"0", "0"});
    EXPECT_EQ(text(zero->splits()[0]->ratio()), "0");
    // The amounts are not zero but their sum is, so the division has no result and the ratio reads
    // 0.
    ZVTransaction* balanced = summed({"-50", "50"});
    EXPECT_EQ(text(balanced->splits()[0]->ratio()), "0");
}

// The same consistency rules as for a transaction, applied to a split that stores its own amounts.
// These rows also read the amount without taxes and the taxes, so a field cleared by mistake shows
// up in the derived values.
TEST_F(ZVAmountTest, SplitSettersKeepTheStoredValuesConsistent)
{
    using S = ZVAbstractTransactionSplit;
    // The split setters return nothing, unlike those of the transaction, hence a separate helper
    // with another member pointer type.
    const auto set = [](void (S::*setter)(const QBDecimal&, bool), const char* number) {
        return [setter, number](S* s) { (s->*setter)(value(number), false); };
    };
    // Traced examples: with the rate 0.2, preserving -60 stores -60 / 1.2 = -50 and leaves the
    // amount missing, so the set of filled fields stays as it was. Setting the amount without
    // taxes to 100 beside -120 turns the amount to 120, and the taxes read 20. Missing taxes clear
    // the amount without taxes, whereas zero taxes would be a known value.
    const struct {
        const char* name;
        const char* amount;
        const char* withoutTaxes;
        const char* rate;
        std::function<void(S*)> change;
        const char* storedAmount;
        const char* storedWithoutTaxes;
        const char* storedRate;
        const char* readAmount;
        const char* readWithoutTaxes;
        const char* readTaxes;
    } cases[]{
        {"rate beside the amount", "-120", "none", "none", set(&S::setTaxesRate, "0.2"), "-120", "none", "0.2", "-120",
         "-100", "-20"},
        {"amount with a rate clears the amount without taxes", "none", "-100", "0.2", set(&S::setAmount, "-60"), "-60",
         "none", "0.2", "-60", "-50", "-10"},
        {"larger amount without taxes clears the amount", "-50", "none", "none", set(&S::setAmountWithoutTaxes, "-100"),
         "none", "-100", "none", "-100", "-100", "0"},
        {"amount without taxes of the other sign turns the amount", "-120", "none", "none",
         set(&S::setAmountWithoutTaxes, "100"), "120", "100", "none", "120", "100", "20"},
        {"taxes beside the amount", "-120", "none", "none", set(&S::setTaxes, "-20"), "-120", "-100", "none", "-120",
         "-100", "-20"},
        {"missing taxes clear the amount without taxes", "-120", "-100", "none", set(&S::setTaxes, "none"), "-120",
         "none", "none", "-120", "none", "none"},
        {"credit keeps the sign", "0", "none", "none", set(&S::setCredit, "-10"), "-10", "none", "none", "-10", "none",
         "none"},
        {"debit of a positive value", "0", "none", "none", set(&S::setDebit, "10"), "-10", "none", "none", "-10", "none",
         "none"},
        {"debit of a negative value", "0", "none", "none", set(&S::setDebit, "-10"), "-10", "none", "none", "-10",
         "none", "none"},
        {"preserving with a rate", "none", "-100", "0.2", set(&S::setAmountPreservingRawKeys, "-60"), "none", "-50",
         "0.2", "-60", "-50", "-10"},
        {"preserving an amount and an amount without taxes", "-120", "-100", "none",
         set(&S::setAmountPreservingRawKeys, "-60"), "-60", "none", "0.2", "-60", "-50", "-10"},
        // The other side of a transfer must read the value it was given.
        {"preserving an amount without taxes alone", "none", "-100", "none", set(&S::setAmountPreservingRawKeys, "-80"),
         "none", "-80", "none", "-80", "-80", "0"},
        {"no sign leaves the amount", "-7", "none", "none", [](S* s) { s->setAmountSign(nullptr); }, "-7", "none",
         "none", "-7", "none", "none"},
        {"sign credit", "-7", "none", "none", [](S* s) { s->setAmountSign(ZVAmountSign::credit()); }, "7", "none",
         "none", "7", "none", "none"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets its own split in its own transaction, so no other split takes part in the
        // sum.
        ZVAbstractTransactionSplit* split = summedSplit(row.amount, row.withoutTaxes, row.rate);
        row.change(split);
        EXPECT_EQ(text(split->rawAmount()), row.storedAmount);
        EXPECT_EQ(text(split->rawAmountWithoutTaxes()), row.storedWithoutTaxes);
        EXPECT_EQ(text(split->rawTaxesRate()), row.storedRate);
        EXPECT_EQ(text(split->amount()), row.readAmount);
        EXPECT_EQ(text(split->amountWithoutTaxes()), row.readWithoutTaxes);
        EXPECT_EQ(text(split->taxes()), row.readTaxes);
    }
}

TEST_F(ZVAmountTest, SplitSettersOfTheOtherModeAreRefused)
{
    using S = ZVAbstractTransactionSplit;
    // Proportional mode: the first split's amount is -100 * 0.4 = -40 and belongs to the
    // transaction, so setting it on the split has to be refused.
    ZVTransaction* byRatio = proportional("-100", "none", "none", {"0.4", "0.6"});
    ZVAbstractTransactionSplit* share = byRatio->splits().first();
    const QList<std::pair<const char*, void (S::*)(const QBDecimal&, bool)>> amountSetters{
        {"Invalid use of setAmount", &S::setAmount},
        {"Invalid use of setAmountPreservingRawKeys", &S::setAmountPreservingRawKeys},
        {"Invalid use of setAmountWithoutTaxes", &S::setAmountWithoutTaxes},
        {"Invalid use of setTaxes", &S::setTaxes},
        {"Invalid use of setTaxesRate", &S::setTaxesRate},
    };
    for (const auto& [line, setter] : amountSetters) {
        SCOPED_TRACE(line);
        InvalidUseLog log;
        (share->*setter)(value("-1"), false);
        // The split setters give no return value, so the log line is the only sign of a refusal
        // that a test can check besides the unchanged values.
        EXPECT_EQ(InvalidUseLog::lines(), QStringList{QString::fromLatin1(line)});
        EXPECT_EQ(text(share->rawAmount()), "none");
        EXPECT_EQ(text(share->amount()), "-40");
    }
    // The reverse case: a split with a stored amount has no ratio to set, since its ratio follows
    // from the sum.
    ZVAbstractTransactionSplit* own = summed({"-5", "-6"})->splits().first();
    InvalidUseLog log;
    own->setRatio(value("0.5"));
    EXPECT_EQ(InvalidUseLog::lines(), QStringList{QStringLiteral("Invalid use of setRatio")});
    EXPECT_EQ(text(own->rawRatio()), "none");
    // On a proportional split the call is allowed, and a missing ratio is stored as 0, which gives
    // the split no share.
    share->setRatio(QBDecimal::notANumber());
    EXPECT_EQ(text(share->rawRatio()), "0");
}

TEST_F(ZVAmountTest, RawRatioIsUndoneThroughTheRatioSetter)
{
    // A single split with the whole ratio. After the change to 0.4 it reads -100 * 0.4 = -40 and
    // does not absorb the rest, because the ratios no longer add up to 1.
    ZVTransaction* transaction = proportional("-100", "none", "none", {"1"});
    ZVAbstractTransactionSplit* split = transaction->splits().first();
    step([&] { split->setRawRatio(value("0.4")); });
    EXPECT_EQ(text(split->amount()), "-40");
    // The stored ratio and the amount derived from it must both come back.
    undo();
    EXPECT_EQ(text(split->rawRatio()), "1");
    EXPECT_EQ(text(split->amount()), "-100");
}

// Reads the total and a ratio after each kind of change to the splits of a summed transaction: a
// new amount, a removal and an addition. A total kept from an earlier read would fail here.
TEST_F(ZVAmountTest, ReadingEverySplitOfAProportionalTransactionRecomputesNoStaleSum)
{
    ZVTransaction* transaction = summed({"-10", "-30"});
    // -10 / -40 = 0.25. Reading before the change matters, since it gives any remembered sum the
    // chance to become out of date.
    EXPECT_EQ(text(transaction->splits()[0]->ratio()), "0.25");
    transaction->splits()[1]->setAmount(value("-10"));
    EXPECT_EQ(text(transaction->amount()), "-20");
    // The first split was not touched, yet its ratio moves to -10 / -20 = 0.5 because the sum
    // changed.
    EXPECT_EQ(text(transaction->splits()[0]->ratio()), "0.5");
    transaction->removeSplits({transaction->splits()[1]});
    EXPECT_EQ(text(transaction->amount()), "-10");
    transaction->addSplit()->setAmount(value("-5"));
    EXPECT_EQ(text(transaction->amount()), "-15");
}

TEST_F(ZVAmountTest, DerivedKeysAreAnnouncedOnTheTransactionAndItsSplits)
{
    // Observes two keys that are never set directly here: the taxes of the transaction and the
    // amount of a split. Both depend on the transaction's amount, so views bound to them must be
    // told when it changes.
    ZVTransaction* transaction = proportional("-100", "none", "none", {"0.5", "0.5"});
    int transactionNotices = 0;
    int splitNotices = 0;
    QBObservation onTransaction = transaction->observe(
        QStringLiteral("taxes"), [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++transactionNotices; });
    QBObservation onSplit = transaction->splits().first()->observe(
        QStringLiteral("amount"), [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++splitNotices; });
    transaction->setAmount(value("-80"));
    // At least one notice is asked for, not exactly one, so a setter that touches several stored
    // fields may announce a derived key more than once.
    EXPECT_GE(transactionNotices, 1);
    EXPECT_GE(splitNotices, 1);
    EXPECT_EQ(text(transaction->splits().first()->amount()), "-40");
}

TEST_F(ZVAmountTest, DamagedStoredValuesReadAsMissing)
{
    ZVTransaction* transaction = proportional("-100", "-80", "none", {"0.5", "0.5"});
    // The object is looked up again by its ID after reopening, so the ID is copied out beforehand.
    const QString ID = transaction->ID();
    // The first save puts the rows into the database for the statements below to damage; the
    // second reopening makes the model read them back from there.
    saveAndReopen();
    QBError error;
    // Writes text that is no number past the setters, straight into the columns, and raises the
    // first ratio to 0.65, so that the ratios no longer add up to 1.
    ASSERT_TRUE(manager->executeStatements(
        QStringLiteral("UPDATE ZVTransaction SET amount = 'abc', taxesRate = 'x1'; "
                       "UPDATE ZVTransactionSplit SET ratio = '0.65' WHERE \"index\" = 0; "
                       "UPDATE ZVTransactionSplit SET amount = 'NaN?' WHERE \"index\" = 1"),
        &error))
        << error.message().toStdString();
    saveAndReopen();
    auto* reloaded = manager->objectWithID<ZVTransaction>(ID);
    ASSERT_TRUE(reloaded);
    // The amount falls back to the amount without taxes; the ratios sum to 1.15.
    EXPECT_EQ(text(reloaded->amount()), "-80");
    // The unreadable rate is treated as missing and derived again: -80 / -80 - 1 = 0.
    EXPECT_EQ(text(reloaded->taxesRate()), "0");
    // -80 * 0.65 = -52 and -80 * 0.5 = -40; the last split does not correct the difference. The
    // damaged amount of the second split plays no part in this mode.
    EXPECT_EQ(splitAmounts(reloaded), (QList<std::string>{"-52", "-40"}));
    EXPECT_EQ(text(reloaded->splits()[1]->taxes()), "0");
    // The conversion keeps the shares as they were read, so the total becomes -52 + -40 = -92
    // where the transaction read -80 before.
    reloaded->setUseSumOfSplits(true);
    EXPECT_EQ(splitAmounts(reloaded), (QList<std::string>{"-52", "-40"}));
    EXPECT_EQ(text(reloaded->amount()), "-92");
}

// Spreads transactions with several splits over two accounts and checks after reopening that the
// splits come back under their own transaction and in their saved order.
TEST_F(ZVAmountTest, SplitsReadPerAccountKeepTheirTransactionAndOrder)
{
    ZVAccount* other = addAccount("Savings");
    QHash<QString, QStringList> splitIDs;
    for (int i = 0; i < 6; ++i) {
        ZVTransaction* transaction = summed({"-1", "-2", "-3"});
        if (i % 2)
            other->addTransactions({transaction});
        // Rotates the splits to third, first, second, so the saved order differs from the order of
        // creation. Loading them in creation order would fail the comparison below.
        transaction->setSplits({transaction->splits()[2], transaction->splits()[0], transaction->splits()[1]});
        for (const ZVAbstractTransactionSplit* split : transaction->splits())
            splitIDs[transaction->ID()].append(split->ID());
    }
    // From here on only IDs are used to find things again; the expected order was collected as
    // strings before reopening.
    saveAndReopen();
    for (auto it = splitIDs.cbegin(); it != splitIDs.cend(); ++it) {
        auto* reloaded = manager->objectWithID<ZVTransaction>(it.key());
        ASSERT_TRUE(reloaded);
        QStringList IDs;
        for (const ZVAbstractTransactionSplit* split : reloaded->splits()) {
            IDs.append(split->ID());
            // The link back to the transaction is checked as well, because a split could be in the
            // right list and still point to another owner.
            EXPECT_EQ(split->transaction(), reloaded);
        }
        EXPECT_EQ(IDs, it.value());
        EXPECT_EQ(text(reloaded->amount()), "-6");
    }
}

// Splits of a transaction ---------------------------------------------------------

TEST_F(ZVAmountTest, RemovingTheMiddleSplitRenumbersAndUndoPutsItBack)
{
    ZVTransaction* transaction = summed({"-1", "-2", "-3"});
    // The pointers are taken before the removal, since positions in the list shift once the middle
    // split is gone.
    ZVAbstractTransactionSplit* middle = transaction->splits()[1];
    ZVAbstractTransactionSplit* last = transaction->splits()[2];
    manager->undoManager()->removeAllActions();
    step([&] { transaction->removeSplits({middle}); });
    EXPECT_EQ(transaction->splits().size(), 2);
    EXPECT_EQ(transaction->splits()[0]->index(), 0);
    EXPECT_EQ(last->index(), 1);
    // A removed split is marked by index -1 and no transaction, and its amount leaves the sum: -1
    // + -3 = -4.
    EXPECT_EQ(middle->index(), -1);
    EXPECT_EQ(middle->transaction(), nullptr);
    EXPECT_EQ(text(transaction->amount()), "-4");
    undo();
    ASSERT_EQ(transaction->splits().size(), 3);
    EXPECT_EQ(transaction->splits()[1], middle);
    // Undo has to restore the position as well as the membership, and push the last split from 1
    // back to 2.
    EXPECT_EQ(middle->index(), 1);
    EXPECT_EQ(middle->transaction(), transaction);
    EXPECT_EQ(last->index(), 2);
    EXPECT_EQ(text(transaction->amount()), "-6");
}

// Each way a transaction's first split joins: at index 0, announced as one insertion,
// the amount following it, and an undo that takes it out again (a split made before
// the step, which the undo does not delete, shows the insertion's own undo).
TEST_F(ZVAmountTest, TheFirstSplitJoinsAtIndexZeroAndUndoTakesItOut)
{
    // The first two ways make their own split and ignore the second argument; the other two insert
    // the one made beforehand. Position 3 in an empty list is accepted and ends up as 0.
    const struct {
        const char* name;
        std::function<void(ZVTransaction*, ZVTransactionSplit* madeBefore)> join;
    } cases[] = {
        {"addSplit", [](ZVTransaction* t, ZVTransactionSplit*) { t->addSplit()->setRawAmount(value("-7")); }},
        {"setAmount", [](ZVTransaction* t, ZVTransactionSplit*) { t->setAmount(value("-7")); }},
        {"insertSplit past the end", [](ZVTransaction* t, ZVTransactionSplit* split) { t->insertSplit(split, 3); }},
        {"addSplits", [](ZVTransaction* t, ZVTransactionSplit* split) { t->addSplits({split}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZVTransaction* transaction = newTransaction();
        auto* madeBefore = QBDatabaseObject::create<ZVTransactionSplit>(manager.get());
        madeBefore->setRawAmount(value("-7"));
        QList<QBKeyValueChange> heard;
        // Observing starts before the join, and the changes are copied into a list so that their
        // kind and indexes can be checked afterwards.
        const QBObservation observation = transaction->observe(
            QStringLiteral("splits"), [&heard](QBRuntimeObject*, const QString&, const QBKeyValueChange& change) {
                heard.append(change);
            });
        // Creating the split and storing its amount happened before this line, so undo() takes
        // back the join but not the split itself.
        manager->undoManager()->removeAllActions();
        step([&] { c.join(transaction, madeBefore); });
        ASSERT_EQ(transaction->splits().size(), 1);
        ZVAbstractTransactionSplit* split = transaction->splits().first();
        EXPECT_EQ(split->transaction(), transaction);
        EXPECT_EQ(split->index(), 0);
        EXPECT_EQ(text(transaction->amount()), "-7");
        // One change with one index: a join announced twice, or as a replacement of the list,
        // would fail here.
        ASSERT_EQ(heard.size(), 1);
        EXPECT_EQ(heard.first().kind, QBKeyValueChange::Insertion);
        EXPECT_EQ(heard.first().indexes, QList<qsizetype>{0});
        undo();
        EXPECT_TRUE(transaction->splits().isEmpty());
        EXPECT_EQ(split->transaction(), nullptr);
        EXPECT_EQ(split->index(), -1);
        // Without splits the sum is 0, not missing.
        EXPECT_EQ(text(transaction->amount()), "0");
    }
}

TEST_F(ZVAmountTest, SetSplitsKeepsTheListAndCountsNoModificationOnTheTransaction)
{
    ZVTransaction* transaction = summed({"-1", "-2"});
    QList<ZVAbstractTransactionSplit*> reversed{transaction->splits()[1], transaction->splits()[0]};
    // Taken after the setup, so that only the reordering below could raise it.
    const qint64 modifications = transaction->modificationsCount();
    manager->undoManager()->removeAllActions();
    // Setting the list it already has must record no undo action; otherwise the user would get an
    // undo step that does nothing.
    step([&] { transaction->setSplits(QList<ZVAbstractTransactionSplit*>(transaction->splits())); });
    EXPECT_FALSE(manager->undoManager()->canUndo());
    step([&] { transaction->setSplits(reversed); });
    EXPECT_EQ(transaction->splits(), reversed);
    EXPECT_EQ(reversed[0]->index(), 0);
    EXPECT_EQ(transaction->modificationsCount(), modifications);
    undo();
    // The first position holds the split that was second in the reversed list, so the original
    // order is back.
    EXPECT_EQ(transaction->splits()[0], reversed[1]);
}

// What a first split starts with depends on the mode. In summed mode it stores 0 and adds nothing;
// in proportional mode it gets the ratio 1 and stores no amount, so it reads the whole -10.
TEST_F(ZVAmountTest, AddSplitStartsAtZeroOrAtTheWholeRatio)
{
    EXPECT_EQ(text(newTransaction()->addSplit()->rawAmount()), "0");
    ZVAbstractTransactionSplit* share = proportional("-10", "none", "none")->addSplit();
    EXPECT_EQ(text(share->rawRatio()), "1");
    EXPECT_EQ(text(share->rawAmount()), "none");
    EXPECT_EQ(text(share->amount()), "-10");
}

TEST_F(ZVAmountTest, SplitWideValues)
{
    ZVCategory* food = addCategory("Food");
    ZVCategory* car = addCategory("Car");
    ZVTransaction* transaction = summed({"-1", "-2"});
    transaction->splits()[0]->setCategory(food);
    transaction->splits()[1]->setCategory(car);
    // The splits disagree, so the transaction has no category of its own to report.
    EXPECT_EQ(transaction->category(), nullptr);
    EXPECT_EQ(transaction->split(car), transaction->splits()[1]);
    EXPECT_EQ(transaction->split(nullptr), nullptr);
    // Setting the category on the transaction writes it to its splits, after which they agree and
    // it can be read back.
    transaction->setCategory(food);
    EXPECT_EQ(transaction->splits()[1]->category(), food);
    EXPECT_EQ(transaction->category(), food);

    // One ignored split out of two is not enough for the transaction to count as ignored; the
    // setter on the transaction marks the other one too.
    transaction->splits()[0]->setIgnoredInBudgets(true);
    EXPECT_FALSE(transaction->isIgnoredInBudgets());
    transaction->setIgnoredInBudgets(true);
    EXPECT_TRUE(transaction->isIgnoredInBudgets());
    transaction->setRefund(true);
    EXPECT_TRUE(transaction->splits()[1]->isRefund());

    ZVTransaction* bare = newTransaction();
    EXPECT_EQ(bare->project(), QString());
    // A split is made to carry the value, just as setAmount() does on a transaction without
    // splits.
    bare->setProject("House");
    ASSERT_EQ(bare->splits().size(), 1);
    EXPECT_EQ(bare->splits().first()->project(), "House");
    EXPECT_EQ(bare->project(), "House");
    EXPECT_TRUE(bare->linkedAccounts().isEmpty());
    EXPECT_TRUE(bare->linkedTransactions().isEmpty());
    // Both splits link to the same split, and its transaction is still listed once.
    transaction->splits()[0]->setLinkedSplit(bare->splits().first());
    transaction->splits()[1]->setLinkedSplit(bare->splits().first());
    EXPECT_EQ(transaction->linkedTransactions(), (QList<ZVAbstractTransaction*>{bare}));
}

TEST_F(ZVAmountTest, SortingSplitsByCategoryNameIsAStrictWeakOrdering)
{
    ZVCategory* food = addCategory("Food");
    ZVCategory* car = addCategory("Car");
    ZVTransaction* transaction = summed({"-1", "-2", "-3", "-4"});
    // Keeps the splits in their original order for naming them after the sort has changed the
    // transaction's list.
    QList<ZVAbstractTransactionSplit*> splits = transaction->splits();
    splits[0]->setCategory(food);
    splits[1]->setCategory(car);
    transaction->sortSplits();
    // The two splits without a category come first and keep their order, then Car, then Food. The
    // index follows the new position, so the Car split moves from 1 to 2.
    EXPECT_EQ(transaction->splits(), (QList<ZVAbstractTransactionSplit*>{splits[2], splits[3], splits[1], splits[0]}));
    EXPECT_EQ(splits[1]->index(), 2);
    // A missing name sorts before any name on either side; two missing names are equal.
    using T = ZVAbstractTransaction;
    // Both directions are tried for a pair. A comparison that answered true both ways, or true for
    // two missing names, would break the ordering that the standard sort functions require and
    // make their behaviour undefined.
    EXPECT_TRUE(T::splitComesBefore(splits[2], splits[0]));
    EXPECT_FALSE(T::splitComesBefore(splits[0], splits[2]));
    EXPECT_FALSE(T::splitComesBefore(splits[2], splits[3]));
    EXPECT_FALSE(T::splitComesBefore(splits[3], splits[2]));
    EXPECT_TRUE(T::splitComesBefore(splits[1], splits[0]));
}

} // namespace
