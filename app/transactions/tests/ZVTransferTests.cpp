/*
 * Checks transfers between accounts, where a split in one transaction is linked to a counterpart
 * split in another and both sides point at each other. The fixture builds two euro accounts and
 * one dollar account, and the tests then link splits either by naming an account, which makes the
 * counterpart, or by naming an existing split. From there they follow what crosses the link:
 * copied fields, converted opposite amounts, undo and redo, deletion, and the ID list that stands
 * for a link in pasted or imported data. Links restored from such a list may be completed later,
 * so those tests run the pending events before their final checks.
 */
#include <QCoreApplication>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// Google Test builds a fresh fixture for each test, so accounts, links and undo steps do not carry
// over from one test to the next.
class ZVTransferTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR", "1");
        // The rate gives the worth of one dollar in euros, so an amount going from euro to dollar
        // is divided by 0.9: 90 euros become 100 dollars.
        dollar = addCurrency("USD", "0.9");
        current = addAccount("Current");
        current->setCurrency(euro);
        savings = addAccount("Savings");
        savings->setCurrency(euro);
        abroad = addAccount("Abroad");
        abroad->setCurrency(dollar);
    }

    // Makes one split per amount, in the order given, so the first split holds the first amount.
    // With an empty list the transaction has no split, and firstSplit() must not be called on it.
    ZVTransaction* addTransaction(ZVAbstractAccount* account, const QList<const char*>& amounts)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({transaction});
        for (const char* amount : amounts)
            transaction->addSplit()->setAmount(decimal(amount));
        return transaction;
    }

    ZVAbstractTransactionSplit* firstSplit(ZVTransaction* transaction) { return transaction->splits().first(); }

    // The only transaction of the account other than those given.
    ZVTransaction* onlyOtherTransaction(const ZVAbstractAccount* account, const QSet<ZVTransaction*>& known = {})
    {
        // Null stands for none as well as for several, so a caller's ASSERT_TRUE on the result
        // also catches a surplus transaction. Pass the transactions already in the account as
        // known when it was not empty before.
        const QSet<ZVTransaction*> others = account->rawTransactions() - known;
        return others.size() == 1 ? *others.begin() : nullptr;
    }

    // A transaction pasted from its archive into the account.
    ZVTransaction* paste(ZVTransaction* transaction, ZVAbstractAccount* into)
    {
        // Failures are reported with EXPECT because the ASSERT macros cannot be used in a function
        // that returns a value. Execution goes on and null may be returned, so callers check the
        // result before they use it.
        QBError error;
        const QByteArray archive = manager->archivedDataWithRootObject(transaction, &error);
        EXPECT_FALSE(archive.isEmpty()) << error.message().toStdString();
        // The cast also gives null when the root of the archive is not a transaction; in that case
        // nothing is added to the account.
        auto* pasted = dynamic_cast<ZVTransaction*>(manager->unarchiveObjectWithData(
            archive, {&ZVTransaction::staticClass(), &ZVTransactionSplit::staticClass()}, &error));
        EXPECT_TRUE(pasted) << error.message().toStdString();
        if (pasted)
            into->addTransactions({pasted});
        return pasted;
    }

    // Runs the events already queued, and with them the linking work that was put off. Checks made
    // before this call see the state in the middle of the pass.
    static void endOfPass() { QCoreApplication::processEvents(); }

    // Plain pointers set in SetUp(); the fixture does not delete the objects itself.
    ZVCurrency* euro = nullptr;
    ZVCurrency* dollar = nullptr;
    ZVAccount* current = nullptr;
    ZVAccount* savings = nullptr;
    ZVAccount* abroad = nullptr;
};

TEST_F(ZVTransferTest, ANewCounterpartTakesTheTransactionsFieldsAndTheConvertedOppositeAmount)
{
    ZVTransaction* transaction = addTransaction(current, {"-90.00"});
    transaction->setName("Rent share");
    transaction->setComment("December");
    transaction->setType("Wire");
    transaction->setStatus(ZVTransactionStatus::clearedStatus());
    ZVCategory* housing = addCategory("Housing");
    ZVAbstractTransactionSplit* split = firstSplit(transaction);
    split->setCategory(housing);
    split->setComment("Flat");
    split->setProject("Home");
    split->setTaxesRate(decimal("0.2"));

    // This call creates the counterpart, so every field the test expects on the other side has to
    // be set before it.
    split->setLinkedAccount(abroad);

    ZVTransaction* other = onlyOtherTransaction(abroad);
    ASSERT_TRUE(other);
    ASSERT_EQ(other->splits().size(), 1);
    ZVAbstractTransactionSplit* counterpart = other->splits().first();
    EXPECT_EQ(split->linkedSplit(), counterpart);
    EXPECT_EQ(counterpart->linkedSplit(), split);
    EXPECT_EQ(split->linkedAccount(), abroad);
    EXPECT_EQ(counterpart->linkedAccount(), current);
    // The sign flips and the currency changes: -90 euros give 90 / 0.9 = 100 dollars.
    EXPECT_EQ(counterpart->amount(), decimal("100.00"));
    // A rate is not converted.
    EXPECT_EQ(counterpart->taxesRate(), decimal("0.2"));
    EXPECT_EQ(other->name(), "Rent share");
    EXPECT_EQ(other->comment(), "December");
    EXPECT_EQ(other->type(), "Wire");
    EXPECT_EQ(other->date(), transaction->date());
    EXPECT_EQ(other->status(), ZVTransactionStatus::clearedStatus());
    EXPECT_EQ(counterpart->category(), housing);
    EXPECT_EQ(counterpart->comment(), "Flat");
    EXPECT_EQ(counterpart->project(), "Home");
    EXPECT_EQ(transaction->linkedTransactions(), QList<ZVAbstractTransaction*>{other});
}

TEST_F(ZVTransferTest, NoTransferToTheTransactionsOwnAccount)
{
    ZVTransaction* transaction = addTransaction(current, {"-10"});
    ZVAbstractTransactionSplit* split = firstSplit(transaction);
    // The request is ignored: no link is made, and the account still holds just the one
    // transaction.
    split->setLinkedAccount(current);
    EXPECT_FALSE(split->linkedSplit());
    EXPECT_EQ(current->rawTransactions().size(), 1);

    // Moving the transaction into the linked account drops the transfer.
    split->setLinkedAccount(savings);
    ZVAbstractTransactionSplit* counterpart = split->linkedSplit();
    ASSERT_TRUE(counterpart);
    // The counterpart lives in savings, so after this move both ends would be in the same account.
    // The link must then be gone from both sides, not just from the split that moved.
    current->removeTransactions({transaction});
    savings->addTransactions({transaction});
    EXPECT_FALSE(split->linkedSplit());
    EXPECT_FALSE(counterpart->linkedSplit());
}

TEST_F(ZVTransferTest, SiblingsTransferringToOneAccountShareOneCounterpartTransaction)
{
    ZVTransaction* transaction = addTransaction(current, {"-10", "-20"});
    transaction->splits().at(0)->setLinkedAccount(savings);
    // The second link reuses the transaction made for the first one and adds a split to it, in the
    // order of the linking.
    transaction->splits().at(1)->setLinkedAccount(savings);
    ZVTransaction* other = onlyOtherTransaction(savings);
    ASSERT_TRUE(other);
    ASSERT_EQ(other->splits().size(), 2);
    EXPECT_EQ(other->splits().at(0)->amount(), decimal("10"));
    EXPECT_EQ(other->splits().at(1)->amount(), decimal("20"));
}

TEST_F(ZVTransferTest, ANewlyCreatedSplitDeletesItsFormerCounterpartASavedOneLeavesIt)
{
    ZVTransaction* fresh = addTransaction(current, {"-10"});
    ZVAbstractTransactionSplit* split = firstSplit(fresh);
    // This flag decides what happens to the old counterpart on relinking: with it the counterpart
    // is deleted, and so is its transaction, which here held just that split. The second half of
    // the test leaves the flag alone and expects the counterpart to survive unlinked.
    split->setNewlyCreated(true);
    split->setLinkedAccount(savings);
    // Both pointers are taken before relinking, as the split no longer leads to them afterwards.
    // Deleted objects are still asked for isDeleted() below.
    ZVAbstractTransactionSplit* former = split->linkedSplit();
    ZVAbstractTransaction* formerTransaction = former->transaction();
    split->setLinkedAccount(abroad);
    EXPECT_TRUE(former->isDeleted());
    EXPECT_TRUE(formerTransaction->isDeleted());
    EXPECT_EQ(split->linkedAccount(), abroad);

    ZVTransaction* saved = addTransaction(current, {"-5"});
    ZVAbstractTransactionSplit* savedSplit = firstSplit(saved);
    savedSplit->setLinkedAccount(savings);
    ZVAbstractTransactionSplit* kept = savedSplit->linkedSplit();
    savedSplit->setLinkedAccount(nullptr);
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_FALSE(kept->linkedSplit());
    EXPECT_FALSE(savedSplit->linkedSplit());
}

TEST_F(ZVTransferTest, RelinkingKeepsBothSidesSymmetricAndUndoes)
{
    ZVAbstractTransactionSplit* a = firstSplit(addTransaction(current, {"-10"}));
    ZVAbstractTransactionSplit* b = firstSplit(addTransaction(savings, {"10"}));
    // Linking existing splits does not require matching amounts: -10 euros would be about 11.11
    // dollars, yet this 11 can be linked.
    ZVAbstractTransactionSplit* c = firstSplit(addTransaction(abroad, {"11"}));
    step([&] { a->setLinkedSplit(b); });
    EXPECT_EQ(b->linkedSplit(), a);
    // The link is set from the side of c while a is still paired with b. A split has one partner,
    // so b has to be released in the same step.
    step([&] { c->setLinkedSplit(a); });
    EXPECT_EQ(a->linkedSplit(), c);
    EXPECT_FALSE(b->linkedSplit());
    // One undo must bring back the whole former pair, a with b, and free c, although the step
    // changed three splits.
    undo();
    EXPECT_EQ(a->linkedSplit(), b);
    EXPECT_EQ(b->linkedSplit(), a);
    EXPECT_FALSE(c->linkedSplit());
    undo();
    EXPECT_FALSE(a->linkedSplit());
    EXPECT_FALSE(b->linkedSplit());
    redo();
    EXPECT_EQ(a->linkedSplit(), b);
    EXPECT_EQ(b->linkedSplit(), a);
}

TEST_F(ZVTransferTest, AmountEditsCrossToSummedAndProportionalCounterparts)
{
    ZVAbstractTransactionSplit* split = firstSplit(addTransaction(current, {"-90"}));
    split->setLinkedAccount(abroad);
    // The second argument decides whether the edit crosses the link. With true, -45 euros become
    // 50 dollars on the other side; with false, the -9 below would have meant 10 dollars, but the
    // counterpart stays at 50.
    split->setAmount(decimal("-45"), true);
    EXPECT_EQ(split->linkedSplit()->amount(), decimal("50.00"));
    split->setAmount(decimal("-9"), false);
    EXPECT_EQ(split->linkedSplit()->amount(), decimal("50.00"));

    // One side of three in a proportional transaction: the share reads the
    // exact opposite, not the share of a rounded ratio.
    auto* proportional = QBDatabaseObject::create<ZVTransaction>(manager.get());
    savings->addTransactions({proportional});
    // The transaction now has an amount of its own, and its splits take shares of it by ratio
    // instead of adding up to it.
    proportional->setUseSumOfSplits(false);
    proportional->setAmount(decimal("-30"));
    ZVAbstractTransactionSplit* share = proportional->addSplit();
    proportional->addSplit()->setRatio(decimal("0"));
    ZVAbstractTransactionSplit* mine = firstSplit(addTransaction(current, {"0"}));
    mine->setLinkedSplit(share);
    // A share of 10 in 30 is one third, which has no finite decimal form. A ratio cut to 0.33
    // would read back as -9.90 instead of -10.00.
    mine->setAmount(decimal("10"), true);
    EXPECT_EQ(share->amount(), decimal("-10.00"));
}

TEST_F(ZVTransferTest, TheRequestSortsTheIDsAndNamesTheLinkedAccount)
{
    ZVAbstractTransactionSplit* split = firstSplit(addTransaction(current, {"-10"}));
    EXPECT_TRUE(split->linkedSplitRequest().isEmpty());
    split->setLinkedAccount(savings);
    ZVAbstractTransactionSplit* counterpart = split->linkedSplit();
    // Sorting makes the first two entries the same whichever side is asked; only the third, the
    // account on the far side, differs. The key joins just the sorted pair, so IDs "B" and "A"
    // give "A+B" from both splits.
    QStringList IDs{split->ID(), counterpart->ID()};
    IDs.sort();
    EXPECT_EQ(split->linkedSplitRequest(), QStringList({IDs.at(0), IDs.at(1), savings->ID()}));
    EXPECT_EQ(counterpart->linkedSplitRequest(), QStringList({IDs.at(0), IDs.at(1), current->ID()}));
    EXPECT_EQ(ZVAbstractTransactionSplit::linkedSplitRequestKey(split->linkedSplitRequest()),
              IDs.at(0) + "+" + IDs.at(1));

    // A counterpart outside any account leaves the account empty.
    savings->removeTransactions({dynamic_cast<ZVTransaction*>(counterpart->transaction())});
    EXPECT_EQ(split->linkedSplitRequest(), QStringList({IDs.at(0), IDs.at(1), QString()}));
}

TEST_F(ZVTransferTest, PastedTransfersPairUpOrTransferAnewOnceThePassEnds)
{
    ZVTransaction* transaction = addTransaction(current, {"-25"});
    firstSplit(transaction)->setLinkedAccount(savings);
    auto* other = dynamic_cast<ZVTransaction*>(firstSplit(transaction)->linkedSplit()->transaction());

    ZVTransaction* pastedOne = paste(transaction, current);
    // The second paste finds the first one waiting and pairs with it at once, before the pass
    // ends. The copies link to each other, not to the originals.
    ZVTransaction* pastedOther = paste(other, savings);
    ASSERT_TRUE(pastedOne && pastedOther);
    EXPECT_EQ(firstSplit(pastedOne)->linkedSplit(), firstSplit(pastedOther));
    EXPECT_EQ(firstSplit(pastedOther)->linkedSplit(), firstSplit(pastedOne));
    endOfPass();
    EXPECT_EQ(firstSplit(pastedOne)->linkedSplit(), firstSplit(pastedOther));
    // The original and its copy make two; a third would mean that the end of the pass had made
    // another counterpart for a pair already complete.
    EXPECT_EQ(savings->rawTransactions().size(), 2);

    const QSet<ZVTransaction*> before = savings->rawTransactions();
    // This time the other side is not pasted, so the split stays unlinked until the pass ends and
    // then gets a new counterpart in savings.
    ZVTransaction* alone = paste(transaction, current);
    ASSERT_TRUE(alone);
    EXPECT_FALSE(firstSplit(alone)->linkedSplit());
    endOfPass();
    ZVTransaction* made = onlyOtherTransaction(savings, before);
    ASSERT_TRUE(made);
    EXPECT_EQ(firstSplit(alone)->linkedSplit(), made->splits().first());
    EXPECT_EQ(made->splits().first()->linkedSplit(), firstSplit(alone));
    // Missing stored values stay missing in the pasted split, so the
    // counterpart takes the plain opposite amount.
    EXPECT_TRUE(firstSplit(alone)->rawTaxesRate().isNaN());
    EXPECT_EQ(made->splits().first()->amount(), decimal("25"));
}

TEST_F(ZVTransferTest, AnImportedSplitLinksTheCounterpartAlreadyInTheDocumentBack)
{
    ZVTransaction* received = addTransaction(savings, {"500"});
    // The copy is taken while the received split is still unlinked and before the rent exists. The
    // link in the copy can therefore come only from the import.
    std::unique_ptr<QBDatabaseManager> other = QB::copyDatabaseManager(*manager);

    ZVTransaction* rent = addTransaction(current, {"-500"});
    firstSplit(rent)->setLinkedSplit(firstSplit(received));
    auto* imported = dynamic_cast<ZVTransaction*>(rent->importInDatabaseManager(other.get()));
    other->removeAllObjectRequests();
    // The copy keeps the IDs, so the same ID finds the copy's own split rather than the one in the
    // first manager.
    auto* counterpart = other->objectWithID<ZVAbstractTransactionSplit>(firstSplit(received)->ID());
    ASSERT_TRUE(imported);
    ASSERT_TRUE(counterpart);
    ASSERT_EQ(imported->splits().size(), 1);
    EXPECT_EQ(imported->splits().first()->linkedSplit(), counterpart);
    EXPECT_EQ(counterpart->linkedSplit(), imported->splits().first()) << "the pair holds from both sides";
}

TEST_F(ZVTransferTest, ABadRequestLeavesThePastedSplitUnlinked)
{
    struct Case {
        const char* name;
        QStringList request;
    };
    const QList<Case> cases = {
        {"unknown account", {"a", "b", "no-such-account"}},
        {"no account", {"a", "b", ""}},
        {"too short", {"a", "b"}},
        {"empty ID", {"", "b", "x"}},
    };
    // The count is taken after the split is added, so any object made for a bad request shows up
    // as a difference once the pass has ended.
    for (const Case& c : cases) {
        ZVAbstractTransactionSplit* split = firstSplit(addTransaction(current, {"-1"}));
        const qsizetype before = manager->objects().count();
        split->setLinkedSplitRequest(c.request);
        endOfPass();
        EXPECT_FALSE(split->linkedSplit()) << c.name;
        EXPECT_EQ(manager->objects().count(), before) << c.name;
    }
}

} // namespace
