/*
 * Checks how accounts and groups sum, convert, cache and announce their balances. Most tests book
 * transactions through the fixture's book() and compare the results as text, so that a missing
 * value and a zero stay apart. Balances are computed when read and kept until a change drops them,
 * so the order of reads and changes inside a test matters: a read fills the caches that the next
 * change must clear. The last test runs the same zero-rate cases through the account, budget and
 * invoice conversions.
 */
#include <QStringList>

#include <functional>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudgetsSupport.h"
#include "invoicing/ZVInvoicingTotals.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVLTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// A missing value prints as "none", so a test can tell it from "0". Trailing zeros are not
// expected: -10.00 plus 25.00 reads "15".
std::string text(const QBDecimal& value)
{
    return value.isNaN() ? "none" : value.toString().toStdString();
}

class ZVAccountBalanceTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // Added before the account, which is given no currency of its own and so falls back to the
        // library's first one.
        euro = addCurrency("EUR");
        account = addAccount("Current");
    }

    // A summed transaction of one split with that amount (and taxes when given).
    ZVTransaction* book(ZVAbstractAccount* owner, const char* amount, const ZVTransactionStatus* status,
                        const char* taxes = nullptr)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setStatus(status);
        owner->addTransactions({transaction});
        // Amounts arrive as text so that a value such as 0.005 becomes an exact decimal and does
        // not pass through a binary double.
        transaction->setAmount(decimal(QString::fromLatin1(amount)));
        if (taxes)
            transaction->setTaxes(decimal(QString::fromLatin1(taxes)));
        return transaction;
    }

    // The keys announced on the node while it lives.
    struct Announced {
        Announced(ZVAbstractAccount* node, const QStringList& keys)
        {
            // The callback writes to this object through its address, so an Announced must stay
            // where it was built. The constructor's parameter hides the member of the same name,
            // hence this->keys.
            for (const QString& key : keys)
                tokens.push_back(node->observe(key, [this, key](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                    this->keys.append(key);
                }));
        }
        // Holding the tokens keeps the observations alive until the object goes out of scope.
        std::vector<QBObservation> tokens;
        QStringList keys;
    };

    ZVCurrency* euro = nullptr;
    ZVAccount* account = nullptr;
};

using S = ZVTransactionStatus;

TEST_F(ZVAccountBalanceTest, BalancesCountBookedTransactionsByStatus)
{
    // A transaction is given as amount, status and taxes, with null for taxes left unset. In the
    // second row -99 and -7 are left out along with the tax of -1, so -10 + 25 gives 15, taxes
    // stay 0 and only the cleared 25 reaches the last column.
    const struct {
        const char* name;
        QList<std::tuple<const char*, const ZVTransactionStatus*, const char*>> transactions;
        const char* balance;
        const char* taxes;
        const char* cleared;
    } cases[]{
        {"created and cleared", {{"-10.00", S::createdStatus(), nullptr}, {"25.00", S::clearedStatus(), nullptr}},
         "15", "0", "25"},
        {"planned and canceled count nowhere",
         {{"-10", S::createdStatus(), nullptr},
          {"25", S::clearedStatus(), nullptr},
          {"-99", S::plannedStatus(), nullptr},
          {"-7", S::canceledStatus(), "-1"}},
         "15", "0", "25"},
        {"imported counts, locked is cleared", {{"-4", S::importedStatus(), nullptr}, {"12", S::lockedStatus(), "2"}},
         "8", "2", "12"},
        {"taxes of a created transaction", {{"-12", S::createdStatus(), "-2"}}, "-12", "-2", "0"},
        // Every partial sum is rounded to the currency: 0.005 -> 0.01, then 0.015 -> 0.02.
        {"each partial sum rounded", {{"0.005", S::createdStatus(), nullptr}, {"0.005", S::createdStatus(), nullptr}},
         "0.02", "0", "0"},
        {"no transaction", {}, "0", "0", "0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh account for the row, so that sums do not carry over from the row before.
        ZVAccount* node = addAccount(QString::fromLatin1(row.name));
        for (const auto& [amount, status, taxes] : row.transactions)
            book(node, amount, status, taxes);
        EXPECT_EQ(text(node->balance()), row.balance);
        EXPECT_EQ(text(node->taxesBalance()), row.taxes);
        EXPECT_EQ(text(node->clearedBalance()), row.cleared);
    }
}

TEST_F(ZVAccountBalanceTest, DatesPlayNoPart)
{
    // The date is set after booking and lies far ahead; a balance limited to today would leave the
    // -30 out.
    ZVTransaction* future = book(account, "-30", S::createdStatus());
    future->setDate(QDateTime(QDate(2099, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(text(account->balance()), "-30");
}

TEST_F(ZVAccountBalanceTest, APlainAccountHasNoOwnedBalanceSituationsOrPositions)
{
    // Two kinds of nothing: an owned balance that does not apply is missing, whereas empty
    // situations and securities sum to zero.
    EXPECT_EQ(text(account->ownedAccountsBalance()), "none");
    EXPECT_EQ(text(account->situationsBalance()), "0");
    EXPECT_TRUE(account->situations().isEmpty());
    EXPECT_TRUE(account->securityInfos().isEmpty());
    EXPECT_EQ(text(account->securitiesBalance()), "0");
    EXPECT_EQ(text(account->securitiesClearedBalance()), "0");
    // An investment account with a plain transaction still has no position: the type alone creates
    // none, and the -100 counts as cash.
    account->setType(ZVAccountType::investmentAccount());
    book(account, "-100", S::clearedStatus());
    EXPECT_TRUE(account->securityInfos().isEmpty());
    EXPECT_EQ(text(account->securitiesBalance()), "0");
}

TEST_F(ZVAccountBalanceTest, ConversionIntoTheNodesCurrency)
{
    ZVCurrency* other = addCurrency("USD", "2");
    const struct {
        const char* nodeRate;
        // The amount is multiplied by its own currency's rate and divided by the node's: 100 * 2 /
        // 4 = 50. With a node rate of 0 there is nothing to divide by, and 100 comes back
        // unchanged.
        const char* converted;
    } cases[]{{"4", "50"}, {"0", "100"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.nodeRate);
        euro->setChangeRate(decimal(QString::fromLatin1(row.nodeRate)));
        EXPECT_EQ(text(account->convertedAmount(decimal("100"), other)), row.converted);
        // The node's own currency needs no conversion, so the result holds even at rate 0.
        EXPECT_EQ(text(account->convertedAmount(decimal("100"), euro)), "100");
    }
    // A position whose currency is unknown keeps its value.
    EXPECT_EQ(text(account->convertedAmount(decimal("100"), nullptr)), "100");
}

TEST_F(ZVAccountBalanceTest, GroupsAddTheirChildrensConvertedBalances)
{
    euro->setChangeRate(decimal("4"));
    ZVCurrency* other = addCurrency("USD", "2");
    ZVAccountsGroup* group = addGroup("Banks");
    ZVAccount* inEuro = addAccount("Euro", group);
    ZVAccount* inDollar = addAccount("Dollar", group);
    inDollar->setCurrency(other);
    group->setCurrency(euro);
    book(inEuro, "-10", S::clearedStatus());
    book(inDollar, "100", S::createdStatus());
    EXPECT_TRUE(group->isAccount());
    // The dollars convert to 100 * 2 / 4 = 50 euros, and 50 - 10 = 40. The cleared balance below
    // stays at -10 because the dollar transaction is only created.
    EXPECT_EQ(text(group->balance()), "40");
    EXPECT_EQ(text(group->clearedBalance()), "-10");
    EXPECT_EQ(text(group->ownedAccountsBalance()), "none");
    EXPECT_EQ(text(group->securitiesBalance()), "0");
    ZVAccountsGroup* empty = addGroup("Empty");
    // A group counts as an account here when it has accounts below it, and an empty one does not.
    EXPECT_FALSE(empty->isAccount());
    EXPECT_EQ(text(empty->balance()), "0");
}

TEST_F(ZVAccountBalanceTest, InvalidationIsSilentUntilReadThenClimbsAndAnnouncesInOrder)
{
    ZVAccountsGroup* top = addGroup("Top");
    ZVAccountsGroup* middle = addGroup("Middle", top);
    ZVAccount* leaf = addAccount("Leaf", middle);
    ZVTransaction* transaction = book(leaf, "-10", S::createdStatus());
    const QStringList keys{"balance", "taxesBalance", "clearedBalance"};
    // Observing reads no balance, so the caches are still empty when the first change comes.
    Announced onLeaf(leaf, keys);
    Announced onTop(top, keys);

    transaction->setAmount(decimal("-20"));
    EXPECT_TRUE(onLeaf.keys.isEmpty());
    EXPECT_FALSE(middle->hasCachedBalances());

    // Only the leaf is read: the groups above have nothing to drop.
    EXPECT_EQ(text(leaf->balance()), "-20");
    // The leaf's balances were just read, so this change drops them and announces the three keys
    // in order. The top was never read and stays silent.
    transaction->setAmount(decimal("-30"));
    EXPECT_EQ(onLeaf.keys, keys);
    EXPECT_TRUE(onTop.keys.isEmpty());

    // Reading the top goes through the middle group and fills its cache on the way, which gives
    // the next change something to drop at each level.
    EXPECT_EQ(text(top->balance()), "-30");
    EXPECT_TRUE(middle->hasCachedBalances());
    onLeaf.keys.clear();
    // Changed on the split and not on the transaction: the change must still climb to the account
    // and the groups above. With a single split the total becomes -40.
    transaction->splits().first()->setAmount(decimal("-40"));
    EXPECT_EQ(onLeaf.keys, keys);
    EXPECT_EQ(onTop.keys, keys);
    EXPECT_FALSE(middle->hasCachedBalances());
    EXPECT_EQ(text(top->balance()), "-40");

    // The top was read just before, so a result of 0 also proves that a change of status drops the
    // caches.
    transaction->setStatus(S::canceledStatus());
    EXPECT_EQ(text(top->balance()), "0");
}

TEST_F(ZVAccountBalanceTest, EachGroupOfCachesIsDroppedOnItsOwn)
{
    ZVAccountsGroup* group = addGroup("Group");
    ZVAccount* leaf = addAccount("Leaf", group);
    // Only the securities and situations are read, not the balance. That is why dropping the
    // leaf's balances announces nothing below, while dropping its security infos does.
    EXPECT_EQ(text(group->securitiesBalance()), "0");
    EXPECT_EQ(text(group->situationsBalance()), "0");
    Announced announced(group, {"balance", "securityInfos", "securitiesBalance", "securitiesClearedBalance",
                                "situations", "situationsBalance", "ownedAccountsBalance"});
    leaf->invalidateBalances();
    EXPECT_TRUE(announced.keys.isEmpty());
    leaf->invalidateSecurityInfos();
    EXPECT_EQ(announced.keys, (QStringList{"securityInfos", "securitiesBalance", "securitiesClearedBalance"}));
    announced.keys.clear();
    // A bank account builds no situations map: it has nothing of them to drop.
    leaf->invalidateSituations();
    leaf->invalidateOwnedAccountsBalance();
    EXPECT_TRUE(announced.keys.isEmpty());
    // Asked on the group itself, which built its situations when their balance was read above.
    group->invalidateSituations();
    EXPECT_EQ(announced.keys, (QStringList{"situations", "situationsBalance"}));
}

TEST_F(ZVAccountBalanceTest, CashAndAssetsAccountsFollowTheValidationDefault)
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    const QString key = ZVAccount::ValidateCashAssetsPersonAccountsTransactionsKey;
    // The literal is spelled out because the key names a stored user setting; renaming it would
    // lose the user's choice.
    EXPECT_EQ(key, "ZVValidateCashAssetsPersonAccountsTransactions");
    const struct {
        const ZVAccountType* type;
        bool on;
        bool expected;
    } cases[]{
        {ZVAccountType::cashAccount(), true, true},      {ZVAccountType::cashAccount(), false, false},
        {ZVAccountType::assetsAccount(), true, true},    {ZVAccountType::checkingAccount(), true, false},
        {ZVAccountType::investmentAccount(), true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.type->name().toStdString());
        defaults->setBool(row.on, key);
        account->setType(row.type);
        EXPECT_EQ(account->validatesTransactionsAutomatically(), row.expected);
    }
    // The standard defaults are shared by the whole process, so the value is taken out again
    // before later tests run.
    defaults->setObject(QVariant(), key);
    EXPECT_FALSE(addGroup("Group")->validatesTransactionsAutomatically());
}

TEST_F(ZVAccountBalanceTest, UnclassifiedTransactionsArriveImportedInOneStep)
{
    ZVLTransaction first;
    first.setName("Coffee");
    first.setAmount(decimal("-3.50"));
    ZVLTransaction second;
    second.setName("Refund");
    second.setAmount(decimal("12"));
    // This read fills the cache with 0, so the 8.5 expected later also shows that the new
    // transactions dropped it.
    EXPECT_EQ(text(account->balance()), "0");
    // The fixture's own changes are forgotten, so that canUndo() after the single undo tells
    // whether adding both transactions made exactly one step.
    manager->undoManager()->removeAllActions();
    QList<ZVTransaction*> created;
    step([&] { created = account->addUnclassifiedTransactions({&first, &second}); });
    ASSERT_EQ(created.size(), 2);
    for (ZVTransaction* transaction : created) {
        EXPECT_EQ(transaction->status(), S::importedStatus());
        EXPECT_EQ(transaction->account(), account);
    }
    // The created transactions come back in the order of those given.
    EXPECT_EQ(created[0]->name(), "Coffee");
    EXPECT_EQ(text(created[0]->amount()), "-3.5");
    EXPECT_EQ(text(account->balance()), "8.5");
    undo();
    EXPECT_TRUE(account->transactions().isEmpty());
    EXPECT_FALSE(manager->undoManager()->canUndo());
    EXPECT_EQ(text(account->balance()), "0");
}

} // namespace

// A zero rate is kept as it was given; every caller that converts between
// currencies then adds the amount unconverted, never as zero or a division by it.
TEST_F(ZVAccountBalanceTest, AZeroRateOnEitherSideLeavesTheAmountUnconverted)
{
    ZVCurrency* dollar = addCurrency("USD", "2");
    ZVAccountsGroup* group = addGroup("Banks");
    ZVAccount* abroad = addAccount("Abroad", group);
    abroad->setCurrency(dollar);
    group->setCurrency(euro);
    book(abroad, "100", S::clearedStatus());
    const struct {
        const char* name;
        // Kept as functions so that the conversion runs anew after the rates change. For the group
        // this also checks that a changed rate drops its cached balance.
        std::function<QBDecimal()> convert;
    } callers[]{
        {"group balance", [&] { return group->balance(); }},
        {"account conversion", [&] { return group->convertedAmount(decimal("100"), dollar); }},
        {"budgets", [&] { return ZVBudgetsSupport::converted(decimal("100"), dollar, euro); }},
        {"budgets converter", [&] { return ZVBudgetsSupport::Converter(euro)(decimal("100"), dollar); }},
        {"invoices", [&] { return ZVInvoicingTotals::converted(decimal("100"), dollar, euro); }},
    };
    const struct {
        const char* dollarRate;
        const char* euroRate;
        // Only the first row has two usable rates: 100 * 2 / 1 = 200. In the others a plain
        // formula would give 0 or divide by zero, so 100 is expected.
        const char* converted;
    } rates[]{{"2", "1", "200"}, {"0", "1", "100"}, {"2", "0", "100"}, {"0", "0", "100"}};
    for (const auto& rate : rates) {
        dollar->setChangeRate(decimal(QString::fromLatin1(rate.dollarRate)));
        euro->setChangeRate(decimal(QString::fromLatin1(rate.euroRate)));
        for (const auto& caller : callers) {
            SCOPED_TRACE(std::string(caller.name) + " at " + rate.dollarRate + " / " + rate.euroRate);
            EXPECT_EQ(text(caller.convert()), rate.converted);
        }
    }
}
