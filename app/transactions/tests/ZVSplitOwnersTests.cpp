/*
 * Tests who owns the amount of a transaction split: either the split reads the owner list of its
 * account, or it keeps rows of its own, and a flag chooses between the two. The fixture builds one
 * account with one transaction, whose single split holds -100.00, and two persons to share it. The
 * tests switch the flag or edit the rows and then look at the list, the row objects and the undo
 * together, since a switch also creates or deletes rows. Later ones take the rows through a
 * reopen, a copy, a duplicate and a change of the split's ID.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "accounts/ZVTransactionSplitOwner.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

namespace {

class ZVSplitOwnersTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR");
        account = addAccount("Joint");
        a = addPerson("A");
        b = addPerson("B");
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({transaction});
        split = transaction->addSplit();
        // A total of -100.00 lets a ratio be read straight off an amount: 0.25 is -25.00.
        split->setAmount(decimal("-100.00"));
    }

    ZVPerson* addPerson(const QString& name)
    {
        auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
        person->setName(name);
        library->addAccounts({person});
        return person;
    }

    // Makes a row that no list holds yet; a test hands it to setOwners() or addOwners(). The ratio
    // comes as text so that 0.4 is exact.
    template <class Owner = ZVTransactionSplitOwner>
    Owner* share(ZVPerson* person, const char* ratio)
    {
        auto* owner = QBDatabaseObject::create<Owner>(manager.get());
        owner->setPerson(person);
        owner->setRatio(decimal(QString::fromLatin1(ratio)));
        return owner;
    }

    ZVCurrency* euro = nullptr;
    ZVAccount* account = nullptr;
    ZVPerson* a = nullptr;
    ZVPerson* b = nullptr;
    ZVAbstractTransactionSplit* split = nullptr;
};

TEST_F(ZVSplitOwnersTest, SwitchingAwayFromTheAccountsOwnersBuildsRowsAndBackDeletesThem)
{
    account->setOwners({share<ZVAccountOwner>(a, "0.6"), share<ZVAccountOwner>(b, "0.4")});
    EXPECT_TRUE(split->usesAccountOwners());
    EXPECT_EQ(split->owners(), account->owners());
    EXPECT_TRUE(split->rawOwners().isEmpty());

    // The switch copies the account's two rows into new split rows, in the same order with the
    // same person and ratio, so ownership reads the same before and after.
    step([&] { split->setUsesAccountOwners(false); });
    ASSERT_EQ(split->owners().size(), 2);
    EXPECT_EQ(split->owners(), split->rawOwners());
    EXPECT_TRUE(dynamic_cast<ZVTransactionSplitOwner*>(split->owners().at(0)));
    EXPECT_EQ(split->owners().at(0)->person(), a);
    EXPECT_EQ(split->owners().at(1)->ratio(), decimal("0.4"));
    EXPECT_EQ(split->owners().at(1)->parent(), split);
    // Kept because the switch back empties the split's list, and the undo must return these same
    // objects, not new ones.
    const QList<ZVOwner*> rows = split->rawOwners();

    step([&] { split->setUsesAccountOwners(true); });
    EXPECT_TRUE(split->rawOwners().isEmpty());
    EXPECT_TRUE(rows.at(0)->isDeleted());

    // Undo restores the flag and the rows through their own entries only.
    undo();
    EXPECT_FALSE(split->usesAccountOwners());
    EXPECT_EQ(split->rawOwners(), rows);
    EXPECT_FALSE(rows.at(0)->isDeleted());
    undo();
    EXPECT_TRUE(split->usesAccountOwners());
    EXPECT_TRUE(split->rawOwners().isEmpty());
    redo();
    EXPECT_EQ(split->rawOwners(), rows);
}

TEST_F(ZVSplitOwnersTest, RowAmountsFollowTheSplitAndRoundTheRatio)
{
    split->setUsesAccountOwners(false);
    ZVTransactionSplitOwner* row = share(a, "0.25");
    split->addOwners({row});
    // The amount is derived from the split's amount times the ratio, and setting it divides back:
    // -30 / -100.00 = 0.3.
    EXPECT_EQ(row->amount(), decimal("-25.00"));
    row->setAmount(decimal("-30"));
    EXPECT_EQ(row->ratio().compare(decimal("0.3")), 0);
    // The ratio keeps the currency's digits: 33.33 of 100.00 keeps 0.33.
    row->setAmount(decimal("-33.33"));
    EXPECT_EQ(row->ratio(), decimal("0.33"));
    // The amount reads -33, not -33.33, as it is worked out again from the rounded ratio.
    EXPECT_EQ(row->amount().compare(decimal("-33")), 0);

    split->setAmount(QBDecimal::zero());
    // No ratio can be derived from a split of zero, so the row keeps its last one.
    row->setAmount(decimal("-10"));
    EXPECT_EQ(row->ratio(), decimal("0.33"));
}

TEST_F(ZVSplitOwnersTest, ListOperationsEqualSharesAndHash)
{
    split->setUsesAccountOwners(false);
    ZVTransactionSplitOwner* first = share(a, "0");
    ZVTransactionSplitOwner* second = share(b, "0");
    ZVTransactionSplitOwner* third = share(a, "0");
    split->addOwners({first, second, third});
    // With ratios of zero the owners get equal shares. The last takes what the others leave, since
    // three rounded thirds would not add up to exactly 1.
    split->updateOwners();
    const QBDecimal third1 = QBDecimal::one() / QBDecimal(3);
    EXPECT_EQ(first->ratio(), third1);
    EXPECT_EQ(third->ratio(), QBDecimal::one() - third1 - third1);
    EXPECT_EQ(split->ownersHash().first(), QVariant(0));
    // The flag comes first, which leaves nine entries for the three rows.
    EXPECT_EQ(split->ownersHash().size(), 10);

    step([&] { split->removeOwnersAtIndexes({1}); });
    EXPECT_EQ(split->rawOwners(), (QList<ZVOwner*>{first, third}));
    // Removal closes the gap, so the third row moves from index 2 to 1, and the removed row loses
    // its parent.
    EXPECT_EQ(third->index(), 1);
    EXPECT_EQ(second->parent(), nullptr);
    undo();
    EXPECT_EQ(split->rawOwners(), (QList<ZVOwner*>{first, second, third}));

    split->setUsesAccountOwners(true);
    EXPECT_EQ(split->ownersHash(), QVariantList{QVariant(1)});
}

TEST_F(ZVSplitOwnersTest, OwnRowsLoadOnlyWhenTheSplitKeepsItsOwn)
{
    split->setUsesAccountOwners(false);
    split->setOwners({share(a, "0.5"), share(b, "0.5")});
    const QVariantList hash = split->ownersHash();
    const QString splitID = split->ID();
    ZVAbstractTransactionSplit* other = split->transaction()->addSplit();
    const QString otherID = other->ID();
    saveAndReopen();
    auto* reloaded = manager->objectWithID<ZVAbstractTransactionSplit>(splitID);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->ownersHash(), hash);
    EXPECT_EQ(reloaded->rawOwners().at(1)->parent(), reloaded);

    // Rows under a split that takes its account's owners stay unread.
    ASSERT_TRUE(manager->executeStatements(
        QStringLiteral("UPDATE ZVOwner SET parent = '%1' WHERE parent = '%2'").arg(otherID, splitID), nullptr));
    // The rows were moved in the table itself, behind the open objects, so it takes a fresh open
    // to show how they are read.
    saveAndReopen();
    auto* unread = manager->objectWithID<ZVAbstractTransactionSplit>(otherID);
    ASSERT_TRUE(unread);
    EXPECT_TRUE(unread->rawOwners().isEmpty());
}

TEST_F(ZVSplitOwnersTest, CopyingOwnersTakesTheFlagAndRowsWithKnownPersons)
{
    ZVAbstractTransactionSplit* source = split->transaction()->addSplit();
    source->setUsesAccountOwners(false);
    auto* nobody = QBDatabaseObject::create<ZVTransactionSplitOwner>(manager.get());
    source->setOwners({share(a, "0.7"), nobody});
    // The row without a person is left out, so two source rows give one here, with an ID of its
    // own.
    split->copyOwnersFromObject(source);
    EXPECT_FALSE(split->usesAccountOwners());
    ASSERT_EQ(split->rawOwners().size(), 1);
    EXPECT_EQ(split->rawOwners().first()->person(), a);
    EXPECT_NE(split->rawOwners().first()->ID(), source->rawOwners().first()->ID());

    std::unique_ptr<QBDatabaseManager> copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<ZVAbstractTransactionSplit>(split->ID());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->ownersHash(), split->ownersHash());
    EXPECT_TRUE(copied->compareWithObject(split).isEmpty());

    // Deleting the split deletes its own rows.
    ZVOwner* row = split->rawOwners().first();
    split->deleteObject();
    EXPECT_TRUE(row->isDeleted());
}

TEST_F(ZVSplitOwnersTest, DuplicatesCarryTheOwnRows)
{
    split->setUsesAccountOwners(false);
    split->setOwners({share(a, "0.4"), share(b, "0.6")});
    QBError error;
    ZVAbstractTransaction* copy = split->transaction()->duplicateTransaction(&error);
    ASSERT_TRUE(copy) << error.message().toStdString();
    ZVAbstractTransactionSplit* copied = copy->splits().first();
    ASSERT_EQ(copied->rawOwners().size(), 2);
    EXPECT_EQ(copied->rawOwners().at(1)->person(), b);
    EXPECT_EQ(copied->rawOwners().at(1)->parent(), copied);
    EXPECT_NE(copied->rawOwners().at(1)->ID(), split->rawOwners().at(1)->ID());
    ZVAbstractTransactionSplit* alone = split->duplicateSplit(&error);
    ASSERT_TRUE(alone) << error.message().toStdString();
    EXPECT_EQ(alone->rawOwners().size(), 2);
}

TEST_F(ZVSplitOwnersTest, ANewSplitIDRewritesTheRows)
{
    split->setUsesAccountOwners(false);
    split->setOwners({share(a, "1")});
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges()));
    ZVOwner* row = split->rawOwners().first();
    EXPECT_EQ(row->modificationsCount(), 0);
    split->setID(QStringLiteral("NEW-SPLIT-ID"));
    // A row stores its split's ID as its parent; unless the row counts as changed, the next save
    // would leave it naming the old ID.
    EXPECT_GT(row->modificationsCount(), 0);
}

} // namespace
