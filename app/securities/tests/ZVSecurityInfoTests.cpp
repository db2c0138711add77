/*
 * Checks how the trades in a security become a position: shares held, cost, realised profit,
 * dividends and figures per period. Some tests build operations by hand and pass them straight to
 * the calculation; others store transactions in accounts and read the positions back from the
 * account or its group. The expected numbers rest on a few rules: a purchase has a negative
 * amount, a sale removes shares at their average cost, and periods count back from the pinned
 * clock.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "securities/ZVSecurityInfo.h"
#include "securities/ZVSecurityInfosGroup.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using Type = ZVInvestmentTransactionType;
using Operation = ZVSecurityInfo::Operation;

class ZVSecurityInfoTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // From this day the 1-year period starts on 15 June 2025 and the 3-month one on 15 March
        // 2026. Another day would change which trades and quotes fall inside them.
        clock = std::make_unique<QBScopedClock>(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
        euro = addCurrency("EUR", "1.0");
        security = QBDatabaseObject::create<ZVSecurity>(manager.get());
        ZVLibrarySecurities::of(library).addSecurities({security});
    }
    void TearDown() override
    {
        clock.reset();
        ZVModelTest::TearDown();
    }
    void addQuote(const QDate& day, const QString& value)
    {
        auto* quote = QBDatabaseObject::create<ZVQuote>(manager.get());
        quote->setDate(QDateTime(day, QTime(0, 0)));
        quote->setValue(decimal(value));
        security->addQuotes({quote});
    }
    // Makes an operation outside the document. The amount is signed as the account sees it.
    // Without shares the count is left as it was made, as for a dividend, and the ordering date
    // equals the day until a test changes it.
    Operation operation(const Type* type, const QDate& day, const QString& amount, const char* shares = nullptr,
                        const ZVCurrency* currency = nullptr) const
    {
        Operation made;
        made.security = security;
        made.type = type;
        made.status = ZVTransactionStatus::createdStatus();
        made.amount = decimal(amount);
        if (shares)
            made.shares = decimal(QString::fromLatin1(shares));
        made.accountCurrency = currency ? currency : euro;
        made.date = QDateTime(day, QTime(0, 0));
        made.sortDate = made.date;
        return made;
    }
    ZVAccount* addBroker(const QString& name, ZVAbstractAccountParent* parent = nullptr)
    {
        ZVAccount* broker = addAccount(name, parent);
        broker->setType(ZVAccountType::investmentAccount());
        broker->setCurrency(euro);
        security->setCurrency(euro);
        return broker;
    }
    // The commission does not enter the cost: -1000 for 10 shares with a commission of -10 costs
    // 1000, and the -10 is summed apart.
    ZVTransaction* trade(ZVAccount* account, const Type* type, const QDate& day, const char* amount,
                         const char* shares, const char* commission)
    {
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({row});
        row->addSplit()->setAmount(decimal(QString::fromLatin1(amount)));
        row->setDate(QDateTime(day, QTime(0, 0)));
        row->setValueDate(QDateTime(day, QTime(0, 0)));
        ZVInvestmentTransactionInfo* info = row->investmentTransactionInfo();
        info->setType(type);
        info->setSecurity(security);
        info->setShares(decimal(QString::fromLatin1(shares)));
        info->setCommission(decimal(QString::fromLatin1(commission)));
        return row;
    }
    // A wrong count fails the test, but value(0) on an empty list gives a default position, so the
    // test goes on instead of reading past the end.
    ZVSecurityInfo only(const QList<Operation>& operations)
    {
        const QList<ZVSecurityInfo> infos = ZVSecurityInfo::securityInfosFromOperations(operations);
        EXPECT_EQ(infos.size(), 1);
        return infos.value(0);
    }
    static QString text(const std::optional<QBDecimal>& value) { return value ? value->toString() : QStringLiteral("none"); }

    std::unique_ptr<QBScopedClock> clock;
    ZVCurrency* euro = nullptr;
    ZVSecurity* security = nullptr;
};

TEST_F(ZVSecurityInfoTest, BuyThenSellRealisesTheProfitOverTheAverageCost)
{
    // The average is 1000 / 10 = 100, so the 4 shares sold take 400 of the cost: 600 stays and 500
    // - 400 = 100 is profit. The empty period key stands for the whole history.
    const ZVSecurityInfo kept = only({operation(Type::buyTransaction(), QDate(2020, 1, 1), "-1000", "10"),
                                      operation(Type::sellTransaction(), QDate(2020, 2, 1), "500", "4")});
    EXPECT_EQ(kept.shares().toString(), "6");
    EXPECT_EQ(kept.sharesCost().toString(), "600");
    EXPECT_EQ(kept.salesProfit().toString(), "100");
    EXPECT_EQ(kept.periods().value(std::nullopt).purchases.toString(), "1000");
    EXPECT_EQ(kept.periods().value(std::nullopt).sales.toString(), "500");

    // 100 / 3 is rounded to 33.33 before it is multiplied, so the 3 shares take 99.99 and a cent
    // of cost stays behind with no shares. The sale gains 120 - 99.99 = 20.01, while profit()
    // gives 0 and not minus that cent.
    const ZVSecurityInfo sold = only({operation(Type::buyTransaction(), QDate(2020, 1, 1), "-100", "3"),
                                      operation(Type::sellTransaction(), QDate(2020, 2, 1), "120", "3")});
    EXPECT_EQ(sold.sharesCost().toString(), "0.01");
    EXPECT_EQ(sold.salesProfit().toString(), "20.01");
    EXPECT_FALSE(sold.averageShareCost());
    EXPECT_EQ(sold.profit().toString(), "0");

    // A sale with nothing held counts wholly as profit and divides by nothing.
    const ZVSecurityInfo bare = only({operation(Type::sellTransaction(), QDate(2020, 2, 1), "50", "2")});
    EXPECT_EQ(bare.salesProfit().toString(), "50");
    EXPECT_EQ(bare.sharesCost().toString(), "0");
    EXPECT_EQ(text(bare.ROI()), "none");
}

TEST_F(ZVSecurityInfoTest, ASaleTakesTheAverageCostRoundedInTheCurrency)
{
    struct Case {
        const char* paid;
        const char* bought;
        const char* received;
        const char* sold;
        const char* cost;
        const char* profit;
    };
    // The average per share is rounded, not the total taken out. For 1 paid over 7 shares it is
    // 0.14, so selling all 7 takes 0.98, leaves 0.02 and gains 2 - 0.98 = 1.02. The last row needs
    // 16 digits exact to the cent.
    const Case cases[] = {
        {"-100", "3", "40", "1", "66.67", "6.67"},
        {"-0.20", "8", "0.10", "1", "0.17", "0.07"}, // 0.025: a tie goes away from zero
        {"-10", "2.5", "3", "0.5", "8", "1"},
        {"-1", "7", "2", "7", "0.02", "1.02"},
        {"-1", "0.000000001", "1", "0.000000001", "0", "0"},
        {"-12345678901234.56", "3", "1", "1", "8230452600823.04", "-4115226300410.52"},
    };
    for (const Case& c : cases) {
        const ZVSecurityInfo info = only({operation(Type::buyTransaction(), QDate(2020, 1, 1), c.paid, c.bought),
                                          operation(Type::sellTransaction(), QDate(2020, 2, 1), c.received, c.sold)});
        EXPECT_EQ(info.sharesCost().toString(), c.cost) << c.paid << " for " << c.bought;
        EXPECT_EQ(info.salesProfit().toString(), c.profit) << c.paid << " for " << c.bought;
    }
}

TEST_F(ZVSecurityInfoTest, AnAccountsPositionsTakeSharesAndCommissionsFromItsTransactions)
{
    ZVAccount* broker = addBroker("Broker");
    trade(broker, Type::buyTransaction(), QDate(2020, 1, 1), "-1000", "10", "-10");
    ZVTransaction* sale = trade(broker, Type::sellTransaction(), QDate(2020, 2, 1), "500", "4", "-5");

    const QList<ZVSecurityInfosGroup::Member> positions = broker->securityInfos();
    ASSERT_EQ(positions.size(), 1);
    EXPECT_EQ(text(positions.first()->sharesAmount()), "6");
    EXPECT_EQ(text(positions.first()->sharesCostAmount()), "600");
    EXPECT_EQ(positions.first()->salesProfit().toString(), "100");
    EXPECT_EQ(positions.first()->commissions().toString(), "-15");
    // 10 bought less the new 5 sold leaves 5, so a position worked out earlier must not be handed
    // out again after this.
    sale->investmentTransactionInfo()->setShares(decimal("5"));
    EXPECT_EQ(text(broker->securityInfos().value(0)->sharesAmount()), "5") << "a changed count recomputes the position";

    // Its transactions stay but lose the security, and with it the position.
    security->deleteObject(true);
    EXPECT_EQ(broker->transactions().size(), 2);
    EXPECT_TRUE(broker->securityInfos().isEmpty());
}

TEST_F(ZVSecurityInfoTest, AnAccountGroupMergesItsAccountsPositionsBySecurity)
{
    addQuote(QDate(2020, 1, 1), "120");
    ZVAccountsGroup* top = addGroup("Top");
    ZVAccountsGroup* inner = addGroup("Inner", top);
    ZVAccount* first = addBroker("First", top);
    ZVAccount* second = addBroker("Second", inner);
    trade(first, Type::buyTransaction(), QDate(2020, 1, 1), "-1000", "10", "-10");
    trade(first, Type::sellTransaction(), QDate(2020, 2, 1), "500", "4", "-5");
    trade(second, Type::buyTransaction(), QDate(2020, 1, 1), "-600", "5", "-3");

    // The first account holds 6 shares at a cost of 600 and the second 5 at 600. The one quote,
    // from 2020, still prices them: 11 x 120 = 1320. Over the whole history the initial value is
    // what was paid, 1000 + 600.
    const QList<ZVSecurityInfosGroup::Member> merged = top->securityInfos();
    ASSERT_EQ(merged.size(), 1);
    const ZVAbstractSecurityInfo& position = *merged.first();
    EXPECT_EQ(text(position.sharesAmount()), "11");
    EXPECT_EQ(text(position.sharesCostAmount()), "1200");
    EXPECT_EQ(position.salesProfit().toString(), "100");
    EXPECT_EQ(position.commissions().toString(), "-18");
    EXPECT_EQ(position.value().toString(), "1320");
    EXPECT_EQ(text(position.initialValue(std::nullopt)), "1600");
    EXPECT_EQ(top->securitiesBalance().toString(), "1320");
    // The nested group dissolves: the members are the two accounts' own positions.
    const auto* group = dynamic_cast<const ZVSecurityInfosGroup*>(merged.first().get());
    ASSERT_TRUE(group);
    ASSERT_EQ(group->securityInfos().size(), 2);
    // This compares pointers, so an account has to hand out the same position objects as long as
    // its transactions are unchanged.
    EXPECT_TRUE(group->securityInfos().contains(first->securityInfos().first()));
    EXPECT_TRUE(group->securityInfos().contains(second->securityInfos().first()));
    // A lone account's position is handed up as it is.
    EXPECT_EQ(inner->securityInfos(), second->securityInfos());
}

TEST_F(ZVSecurityInfoTest, QuotesOfTheDayComeFirstAndPeriodsStartStrictly)
{
    addQuote(QDate(2025, 6, 1), "10");
    addQuote(QDate(2025, 6, 15), "12");
    addQuote(QDate(2026, 6, 1), "15");
    // The 1-year period starts on 2025-06-15: that day's purchase belongs to it.
    const ZVSecurityInfo info = only({operation(Type::buyTransaction(), QDate(2025, 6, 1), "-100", "10"),
                                      operation(Type::buyTransaction(), QDate(2025, 6, 15), "-120", "10")});
    EXPECT_EQ(info.value().toString(), "300");
    const ZVSecurityInfo::PeriodKey year = QBDuration::durationWithYears(1);
    // The start value takes what was held and quoted before the start day: 10 shares at 10 make
    // 100. The quote of 12 falls on the start day itself and is too late for it.
    EXPECT_EQ(info.periods().value(year).initialValue.toString(), "100");
    EXPECT_EQ(info.periods().value(year).purchases.toString(), "120");
    // The return is the value over what went in, 300 / (100 + 120) - 1. The quotient has no finite
    // decimals, so the expected text is computed the same way.
    EXPECT_EQ(text(info.ROI(QBDuration(QBDuration::Year, 1))), text(decimal("300") / decimal("220") - QBDecimal::one()));
    EXPECT_EQ(text(info.ROI()), text(decimal("300") / decimal("220") - QBDecimal::one()));
    // No quote before the 3-month start but shares held: its start value is the last quote then.
    EXPECT_EQ(info.periods().value(QBDuration::durationWithMonths(3)).initialValue.toString(), "240");
}

TEST_F(ZVSecurityInfoTest, RatesConvertIntoTheSecurityCurrencyUnlessMissingOrZero)
{
    ZVCurrency* dollar = addCurrency("USD", "1.1");
    struct Case {
        const char* securityRate;
        const char* cost;
    };
    // The amount is multiplied by the account currency's rate and divided by the security
    // currency's: 100 x 1.1 / 1.0 = 110. A rate of 0 cannot divide, so the amount stays
    // unconverted at 100.
    for (const Case& c : {Case{"1.0", "110"}, Case{"0", "100"}}) {
        euro->setChangeRate(decimal(QString::fromLatin1(c.securityRate)));
        const ZVSecurityInfo info = only({operation(Type::buyTransaction(), QDate(2020, 1, 1), "-100", "1", dollar)});
        EXPECT_EQ(info.sharesCost().toString(), c.cost) << c.securityRate;
    }
}

TEST_F(ZVSecurityInfoTest, EqualOrderingDatesKeepTheIndexAndUncountedStatusesChangeNothing)
{
    // The sale is passed first and the buy's own date is two months later, so only the equal
    // ordering dates and the index put the buy in front. Taken first, the sale would find nothing
    // held and count all 50 as profit.
    Operation sell = operation(Type::sellTransaction(), QDate(2020, 1, 1), "50", "5");
    Operation buy = operation(Type::buyTransaction(), QDate(2020, 3, 1), "-100", "10");
    buy.sortDate = sell.sortDate;
    buy.index = 0;
    sell.index = 1;
    const ZVSecurityInfo info = only({sell, buy});
    // The buy comes first by index: the sale takes half the cost.
    EXPECT_EQ(info.sharesCost().toString(), "50");
    EXPECT_EQ(info.salesProfit().toString(), "0");

    Operation planned = operation(Type::buyTransaction(), QDate(2020, 1, 1), "-100", "10");
    planned.status = ZVTransactionStatus::plannedStatus();
    Operation canceled = planned;
    canceled.status = ZVTransactionStatus::canceledStatus();
    // Uncounted operations leave no position at all, not one with zero shares.
    EXPECT_TRUE(ZVSecurityInfo::securityInfosFromOperations({planned, canceled}).isEmpty());
    EXPECT_TRUE(ZVSecurityInfo::securityInfosFromOperations({}).isEmpty());
}

TEST_F(ZVSecurityInfoTest, IncomeAndExpensesMoveTheDividendsOfContainingPeriods)
{
    addQuote(QDate(2020, 1, 1), "100");
    // Income and expense net to 30 - 20 = 10. The added shares raise the count to 15 and leave the
    // cost at 1000. The 3-month period starts with 10 shares at 100 and ends with 15 x 100 plus
    // the 10 of dividends, 1510.
    const ZVSecurityInfo info = only({operation(Type::buyTransaction(), QDate(2020, 1, 1), "-1000", "10"),
                                      operation(Type::dividendTransaction(), QDate(2026, 6, 1), "30"),
                                      operation(Type::expenseTransaction(), QDate(2026, 6, 2), "-20"),
                                      operation(Type::addTransaction(), QDate(2026, 6, 3), "0", "5")});
    EXPECT_EQ(info.shares().toString(), "15");
    EXPECT_EQ(info.sharesCost().toString(), "1000");
    EXPECT_EQ(info.periods().value(std::nullopt).dividends.toString(), "10");
    EXPECT_EQ(info.periods().value(QBDuration::durationWithMonths(3)).dividends.toString(), "10");
    EXPECT_EQ(info.periods().value(QBDuration::durationWithMonths(3)).initialValue.toString(), "1000");
    EXPECT_EQ(text(info.finalValue(QBDuration::durationWithMonths(3))), "1510");
}

} // namespace
