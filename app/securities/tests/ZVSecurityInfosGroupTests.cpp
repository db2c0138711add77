/*
 * Checks how positions in securities are combined, either merged so that each security has one
 * entry or summed under a root total. Each test gives its securities a single quote, buys
 * positions through ZVSecurityInfo operations and compares the combined figures as text. The
 * pinned clock, the quote of 1 June 2026 and the purchase of 1 January 2020 keep the figures
 * independent of the day the tests run.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "securities/ZVSecurityInfo.h"
#include "securities/ZVSecurityInfosGroup.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using Member = ZVSecurityInfosGroup::Member;
using Type = ZVInvestmentTransactionType;

class ZVSecurityInfosGroupTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because addCurrency() needs the library it sets up.
        ZVModelTest::SetUp();
        clock = std::make_unique<QBScopedClock>(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
        euro = addCurrency("EUR", "1");
    }
    void TearDown() override
    {
        // Undoes SetUp() in reverse, so the pinned time ends before the base fixture goes.
        clock.reset();
        ZVModelTest::TearDown();
    }
    // The quote is the price of one share, in the security's own currency. It is dated two weeks
    // before the pinned clock, so it already applies when a position is valued.
    ZVSecurity* addSecurity(const QString& name, ZVCurrency* currency, const QString& quote)
    {
        auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
        security->setName(name);
        security->setCurrency(currency);
        ZVLibrarySecurities::of(library).addSecurities({security});
        auto* last = QBDatabaseObject::create<ZVQuote>(manager.get());
        last->setDate(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
        last->setValue(decimal(quote));
        security->addQuotes({last});
        return security;
    }
    // A position bought for cost, shares at once.
    Member position(ZVSecurity* security, const QString& cost, const QString& shares)
    {
        ZVSecurityInfo::Operation buy;
        buy.security = security;
        buy.type = Type::buyTransaction();
        buy.status = ZVTransactionStatus::createdStatus();
        // A purchase takes money out of the account, so a cost of "1000" is booked as -1000.
        buy.amount = -decimal(cost);
        buy.shares = decimal(shares);
        buy.accountCurrency = security->currency();
        buy.date = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        buy.sortDate = buy.date;
        // One operation on one security yields the single info taken here. It is copied into a
        // shared pointer, because groups hold their members that way.
        return std::make_shared<ZVSecurityInfo>(ZVSecurityInfo::securityInfosFromOperations({buy}).first());
    }
    // An absent figure reads "none", which keeps it apart from a figure that is present and zero.
    static QString text(const std::optional<QBDecimal>& value) { return value ? value->toString() : QStringLiteral("none"); }

    std::unique_ptr<QBScopedClock> clock;
    ZVCurrency* euro = nullptr;
};

TEST_F(ZVSecurityInfosGroupTest, MergingGroupsOneSecurityAndReturnsALoneMemberItself)
{
    ZVSecurity* acme = addSecurity("Acme", euro, "100");
    ZVSecurity* other = addSecurity("Other", euro, "10");
    const Member first = position(acme, "1000", "10");
    const Member second = position(acme, "600", "5");
    const Member lone = position(other, "50", "5");
    const QList<Member> merged = ZVSecurityInfosGroup::mergedSecurityInfos({first, second, lone});
    ASSERT_EQ(merged.size(), 2);
    const auto* group = dynamic_cast<const ZVSecurityInfosGroup*>(merged.at(0).get());
    ASSERT_TRUE(group);
    EXPECT_EQ(text(group->sharesAmount()), "15");
    EXPECT_EQ(text(group->sharesCostAmount()), "1600");
    // 1600 / 15 = 106.666..., which comes out rounded to two decimals.
    EXPECT_EQ(text(group->averageShareCost()), "106.67");
    EXPECT_TRUE(group->isLeaf());
    // This compares pointers: a security with one position gives back that same object, not a
    // group of one.
    EXPECT_EQ(merged.at(1), lone);

    // Groups dissolve: merging merged results never nests.
    const QList<Member> again = ZVSecurityInfosGroup::mergedSecurityInfos({merged.at(0), position(acme, "10", "1")});
    ASSERT_EQ(again.size(), 1);
    const auto* flat = dynamic_cast<const ZVSecurityInfosGroup*>(again.first().get());
    ASSERT_TRUE(flat);
    // The two acme positions inside the first group plus the new one make three direct members.
    EXPECT_EQ(flat->securityInfos().size(), 3);
    for (const Member& member : flat->securityInfos())
        EXPECT_TRUE(dynamic_cast<const ZVSecurityInfo*>(member.get()));
}

TEST_F(ZVSecurityInfosGroupTest, RootTotalsConvertAndHandTheTotalToItsOwnCopies)
{
    ZVSecurity* acme = addSecurity("Acme", euro, "150");
    ZVSecurity* other = addSecurity("Other", euro, "270");
    const Member first = position(acme, "1000", "10");
    const Member second = position(other, "3000", "10");
    const auto root = ZVSecurityInfosGroup::rootSecurityInfosGroup({first, second});
    EXPECT_EQ(root->ID(), "Total");
    EXPECT_FALSE(root->isLeaf());
    // Shares of different securities don't add up to a meaningful number, so the root has no share
    // count and no average cost.
    EXPECT_EQ(text(root->sharesAmount()), "none");
    EXPECT_EQ(text(root->averageShareCost()), "none");
    // 10 x 150 + 10 x 270 = 4200, against a cost of 1000 + 3000 = 4000. The gain of 200 on 4000
    // gives the ROI of 0.05.
    EXPECT_EQ(root->value().toString(), "4200");
    EXPECT_EQ(text(root->ROI()), "0.05");
    EXPECT_EQ(text(root->ratio()), "1");
    EXPECT_EQ(text(root->securityInfos().first()->totalValue()), "4200");
    // The caller's positions keep no total: a second root cannot overwrite it.
    EXPECT_FALSE(first->totalValue());

    ZVCurrency* dollar = addCurrency("USD", "0");
    ZVSecurity* zero = addSecurity("Zero", dollar, "10");
    const auto mixed = ZVSecurityInfosGroup::rootSecurityInfosGroup({first, position(zero, "100", "10")});
    EXPECT_EQ(mixed->currency(), euro);
    // A zero-rate member counts zero and keeps the total unconverted.
    EXPECT_EQ(mixed->value().toString(), "1500");
    // The zero-rate member is handed the same total as the others, although it added nothing to
    // the 10 x 150 = 1500 from acme.
    EXPECT_EQ(text(mixed->securityInfos().at(1)->totalValue()), "1500");
}

} // namespace
