/*
 * Checks the two orderings that ZVComputationOrder gives: the accounts of a library and the
 * transactions of one account. The fixture builds typed accounts, credit cards and dated
 * transactions in a new library with undo registration turned off, then compares the returned
 * lists with expected ones. Accounts are compared by name, transactions by pointer. The card cases
 * run the same body over a table of payment links, including chains and loops.
 */
#include "ZVModelTestSupport.h"

#include "platform/QBUndoManager.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVComputationOrder.h"
#include "transactions/ZVTransaction.h"

namespace {

class ZVComputationOrderTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        manager->undoManager()->disableUndoRegistration(); // fixtures are built outside undo steps
        addCurrency("EUR");
    }

    ZVAccount* addTyped(const QString& name, const ZVAccountType* type, ZVAbstractAccountParent* parent = nullptr)
    {
        ZVAccount* account = addAccount(name, parent);
        account->setType(type);
        return account;
    }

    ZVAccount* addCard(const QString& name) { return addTyped(name, ZVAccountType::creditCardAccount()); }

    // Both arguments have the same type, so their order matters: the card whose balance is settled
    // comes first, the account that pays it second.
    static void pay(ZVAccount* card, ZVAccount* payer) { card->creditCardAccountInfo()->setLinkedAccount(payer); }

    static QStringList names(const QList<ZVAccount*>& accounts)
    {
        QStringList out;
        for (const ZVAccount* account : accounts)
            out.append(account->name());
        return out;
    }

    // The ID is set by hand because it is the last tie-breaker of the sort; a generated one would
    // make the expected order unpredictable.
    ZVTransaction* addTransaction(ZVAccount* account, const QString& ID, const QDateTime& date, qint64 index)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setID(ID);
        transaction->setDate(date);
        transaction->setIndex(index);
        account->addTransactions({transaction});
        return transaction;
    }
};

TEST_F(ZVComputationOrderTest, LeafAccountsComeInTreeOrderWithCardsFirstThenByType)
{
    // The group is created first, so its accounts precede the later top-level ones in tree order.
    // Within it Savings 1 is added before Checking, yet Checking must come first, which shows that
    // type outranks tree position. Loan is created before everything but the group and still ends
    // last.
    ZVAccountsGroup* group = addGroup("Group");
    addTyped("Loan", ZVAccountType::loanAccount());
    addTyped("Savings 1", ZVAccountType::savingsAccount(), group);
    addTyped("Checking", ZVAccountType::checkingAccount(), group);
    addCard("Card 1");
    addTyped("Savings 2", ZVAccountType::savingsAccount());
    addCard("Card 2");
    EXPECT_EQ(names(ZVComputationOrder::accounts(*library)),
              (QStringList{"Card 1", "Card 2", "Checking", "Savings 1", "Savings 2", "Loan"}));
}

// Cards are created in tree order A, B, C, D; each case links some of them.
struct CardChainCase {
    const char* what;
    // {'B', 'A'} reads "B is paid by A", so B has to come out before A.
    std::vector<std::pair<char, char>> paidBy; // (card, paying card)
    QStringList expected;
};

class ZVComputationOrderCardsTest : public ZVComputationOrderTest,
                                    public ::testing::WithParamInterface<CardChainCase> {};

TEST_P(ZVComputationOrderCardsTest, ACardComesBeforeTheCardsThatPayIt)
{
    const CardChainCase& c = GetParam();
    ZVAccount* checking = addAccount("Checking");
    QHash<char, ZVAccount*> cards;
    for (char name : {'A', 'B', 'C', 'D'})
        cards.insert(name, addCard(QString(QChar(name))));
    // A hash has no defined iteration order, which is harmless here since each card gets the same
    // payer.
    for (ZVAccount* card : std::as_const(cards))
        pay(card, checking);
    // These links replace the one to Checking for the cards listed first in a pair; the other
    // cards stay paid by Checking, which is not a card and so puts no constraint on them.
    for (const auto& [card, payer] : c.paidBy)
        pay(cards[card], cards[payer]);

    EXPECT_EQ(names(ZVComputationOrder::accounts(*library)), c.expected + QStringList{"Checking"}) << c.what;
}

// With C and D both paid by A, A has to wait for the two of them while B, unrelated, keeps its
// place in front: B, C, D, A. In a loop no member can go first, so A <-> B comes after C and D, in
// tree order. D paid by the loop B <-> C waits for nobody and therefore precedes both: A, D, B, C.
INSTANTIATE_TEST_SUITE_P(
    Chains, ZVComputationOrderCardsTest,
    ::testing::Values(CardChainCase{"unrelated cards keep tree order", {}, {"A", "B", "C", "D"}},
                      CardChainCase{"A paid by B", {{'A', 'B'}}, {"A", "B", "C", "D"}},
                      CardChainCase{"B paid by A moves B first", {{'B', 'A'}}, {"B", "A", "C", "D"}},
                      CardChainCase{"chain D -> C -> B -> A", {{'D', 'C'}, {'C', 'B'}, {'B', 'A'}}, {"D", "C", "B", "A"}},
                      CardChainCase{"two cards paid by A", {{'C', 'A'}, {'D', 'A'}}, {"B", "C", "D", "A"}},
                      CardChainCase{"loop A <-> B, then tree order", {{'A', 'B'}, {'B', 'A'}}, {"C", "D", "A", "B"}},
                      CardChainCase{"D paid by the loop B <-> C", {{'B', 'C'}, {'C', 'B'}, {'D', 'B'}},
                                    {"A", "D", "B", "C"}}));

TEST_F(ZVComputationOrderTest, ATransactionOrderIsDateThenIndexThenIDWhateverTheSetOrder)
{
    ZVAccount* account = addAccount("Checking");
    const QDateTime first = QB::dateWithYear(2026, 1, 1);
    const QDateTime second = QB::dateWithYear(2026, 1, 2);
    // The latest transaction has the smallest ID and the smallest index, so it would move to the
    // front if either outranked the date.
    ZVTransaction* late = addTransaction(account, "a", second, 0);
    ZVTransaction* indexTwo = addTransaction(account, "b", first, 2);
    ZVTransaction* idZ = addTransaction(account, "z", first, 1);
    ZVTransaction* idC = addTransaction(account, "c", first, 1);
    // On the first day, index 1 precedes index 2 although "b" sorts before "c" and "z"; the two
    // with index 1 are then split by ID, "c" before "z".
    const QList<ZVTransaction*> expected{idC, idZ, indexTwo, late};
    EXPECT_EQ(ZVComputationOrder::sortedTransactions(*account), expected);

    // The value date leads when asked (a transaction without one uses its date).
    late->setValueDate(QB::dateWithYear(2025, 12, 31));
    EXPECT_EQ(ZVComputationOrder::sortedTransactions(*account, ZVComputationOrder::DateKey::ValueDate),
              (QList<ZVTransaction*>{late, idC, idZ, indexTwo}));
    // The default key still sorts by date, so setting a value date must not move the transaction
    // here.
    EXPECT_EQ(ZVComputationOrder::sortedTransactions(*account), expected);
}

} // namespace
