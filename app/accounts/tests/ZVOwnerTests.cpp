/*
 * Tests the shares that persons hold in an account: single owners, the ordered owner list of an
 * account, and what becomes of both when documents are saved, copied, compared, archived or
 * imported. A person keeps track of the owners that refer to it, and an owner knows its account as
 * parent and its place in the list as index, so a change to a list has to keep these in step. Many
 * checks compare ownersHash(), which puts the whole list into one value. Tests that involve a
 * second document create persons and shares there with the same helpers.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBSynchronizationChange.h"
#include "transactions/ZVTransaction.h"

namespace {

class ZVOwnerTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR");
        account = addAccount("Joint");
        ann = addPerson("Ann");
        bob = addPerson("Bob");
    }

    // The person joins the library of the same manager it was created in. Passing another document
    // as the last argument is how a test populates that one without touching the fixture's.
    ZVPerson* addPerson(const QString& name, ZVDatabaseManager* in = nullptr)
    {
        ZVDatabaseManager* target = in ? in : manager.get();
        auto* person = QBDatabaseObject::create<ZVPerson>(target);
        person->setName(name);
        target->library()->addAccounts({person});
        return person;
    }

    // The share is not attached to an account yet; a test does that with setOwners() or
    // addOwners(). Person and share must come from the same document, so the third argument has to
    // match the person's.
    ZVAccountOwner* share(ZVPerson* person, const char* ratio, QBDatabaseManager* in = nullptr)
    {
        auto* owner = QBDatabaseObject::create<ZVAccountOwner>(in ? in : manager.get());
        owner->setPerson(person);
        owner->setRatio(decimal(QString::fromLatin1(ratio)));
        return owner;
    }

    // Reads the indexes in list order, so a correctly numbered list gives 0, 1, 2 and a gap or a
    // stale number shows at once.
    QList<qint64> indexesOf(const QList<ZVOwner*>& owners)
    {
        QList<qint64> indexes;
        for (const ZVOwner* owner : owners)
            indexes.append(owner->index());
        return indexes;
    }

    ZVCurrency* euro = nullptr;
    ZVAccount* account = nullptr;
    ZVPerson* ann = nullptr;
    ZVPerson* bob = nullptr;
};

TEST_F(ZVOwnerTest, RatioSetterTurnsNoneIntoZeroAndIgnoresEqualValues)
{
    auto* owner = QBDatabaseObject::create<ZVOwner>(manager.get());
    EXPECT_EQ(owner->ratio(), QBDecimal::zero());
    // Creating the owner and the objects of SetUp() may have left undo actions. They are cleared
    // so that canUndo() speaks of the setter alone.
    manager->undoManager()->removeAllActions();
    step([&] { owner->setRatio(QBDecimal::notANumber()); });
    // Not a number becomes zero and 0.00 equals zero, so neither changes the value, and an
    // unchanged value must not leave an undo action.
    step([&] { owner->setRatio(decimal("0.00")); });
    EXPECT_FALSE(manager->undoManager()->canUndo());
    step([&] { owner->setRatio(decimal("0.5")); });
    // 0.50 equals 0.5 and records nothing. Had it been recorded, the undo would return to 0.5
    // instead of zero.
    step([&] { owner->setRatio(decimal("0.50")); });
    undo();
    EXPECT_EQ(owner->ratio(), QBDecimal::zero());
}

TEST_F(ZVOwnerTest, PersonSetterKeepsReferringOwnersAndUndoes)
{
    ZVAccountOwner* owner = share(ann, "1");
    EXPECT_TRUE(ann->referringOwners().contains(owner));
    // Changing the person has to update both ends: the owner leaves the list of the former person
    // and enters that of the new one. The undo must reverse the two lists as well, not just the
    // pointer.
    step([&] { owner->setPerson(bob); });
    EXPECT_FALSE(ann->referringOwners().contains(owner));
    EXPECT_TRUE(bob->referringOwners().contains(owner));
    undo();
    EXPECT_EQ(owner->person(), ann);
    EXPECT_TRUE(ann->referringOwners().contains(owner));
    EXPECT_FALSE(bob->referringOwners().contains(owner));
}

TEST_F(ZVOwnerTest, AccountOwnerRatioInvalidatesOnlyItsPersonsOwnedBalance)
{
    ZVAccountOwner* annShare = share(ann, "0.5");
    ZVAccountOwner* bobShare = share(bob, "0.5");
    account->setOwners({annShare, bobShare});
    // Both balances are read before the observers are set up, so the persons have computed values
    // by the time the ratio changes.
    EXPECT_FALSE(ann->ownedAccountsBalance().isNaN());
    EXPECT_FALSE(bob->ownedAccountsBalance().isNaN());
    int annChanges = 0, bobChanges = 0;
    auto a = ann->observe(QStringLiteral("ownedAccountsBalance"),
                          [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++annChanges; });
    auto b = bob->observe(QStringLiteral("ownedAccountsBalance"),
                          [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++bobChanges; });
    // Only the person behind the changed share needs a new figure. Bob's share of the same account
    // keeps its ratio, so he must hear nothing.
    annShare->setRatio(decimal("0.25"));
    EXPECT_EQ(annChanges, 1);
    EXPECT_EQ(bobChanges, 0);
}

TEST_F(ZVOwnerTest, ACurrencyChangeOfTheAccountReachesItsOwnersPersons)
{
    ZVCurrency* dollar = addCurrency("USD", "0.5");
    account->setOwners({share(ann, "1")});
    EXPECT_FALSE(ann->ownedAccountsBalance().isNaN());
    EXPECT_TRUE(ann->situations().isEmpty());
    QStringList announced;
    // Declared after the list its callbacks write to, so the observations are destroyed first and
    // none can outlive that list. The callback copies the key, because the loop variable is gone
    // when a change is announced.
    std::vector<QBObservation> tokens;
    for (const QString key : {QStringLiteral("ownedAccountsBalance"), QStringLiteral("situations")})
        tokens.push_back(ann->observe(key, [&announced, key](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
            announced.append(key);
        }));
    account->setCurrency(dollar);
    EXPECT_TRUE(announced.contains(QStringLiteral("ownedAccountsBalance")));
    EXPECT_TRUE(announced.contains(QStringLiteral("situations")));
    // Bob was never given a share here, so he serves as the counterexample.
    EXPECT_FALSE(bob->ownsAccounts());
}

TEST_F(ZVOwnerTest, ModificationsReachTheHolderAndDescriptionShowsTheShare)
{
    ZVAccountOwner* owner = share(ann, "0.5");
    account->setOwners({owner});
    const qint64 before = account->modificationsCount();
    owner->setRatio(decimal("0.25"));
    // The owner is part of its account's content: a change to the share must count as a
    // modification of the account, though no property of the account itself was set.
    EXPECT_GT(account->modificationsCount(), before);
    owner->setRatio(decimal("0.5"));
    EXPECT_EQ(owner->description(), QStringLiteral("Ann : 50%"));
}

TEST_F(ZVOwnerTest, ListOperationsRenumberDetachAndUndoInOneStep)
{
    ZVAccountOwner* first = share(ann, "0.5");
    ZVAccountOwner* middle = share(bob, "0.25");
    ZVAccountOwner* last = share(ann, "0.25");
    // The shares are created outside the step, so undoing a list change never takes the owners
    // themselves away.
    step([&] { account->addOwners({first, middle, last}); });
    EXPECT_EQ(indexesOf(account->owners()), (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(middle->parent(), account);

    // Removing the middle entry closes the gap: the last owner moves from index 2 to 1. The
    // removed one gets index -1 and no parent, which marks it as belonging to no list, but it is
    // not deleted and the undo puts it back at 1.
    step([&] { account->removeOwners({middle}); });
    EXPECT_EQ(account->owners(), (QList<ZVOwner*>{first, last}));
    EXPECT_EQ(indexesOf(account->owners()), (QList<qint64>{0, 1}));
    EXPECT_EQ(middle->index(), -1);
    EXPECT_EQ(middle->parent(), nullptr);
    undo();
    EXPECT_EQ(account->owners(), (QList<ZVOwner*>{first, middle, last}));
    EXPECT_EQ(middle->index(), 1);

    manager->undoManager()->removeAllActions();
    // The stray owner is not in the list, and the next line sets the list it already has. Both
    // must pass without recording a change to the account.
    step([&] { account->removeOwners({share(bob, "1")}); });
    step([&] { account->setOwners(account->owners()); });
    EXPECT_EQ(account->owners().size(), 3);
    // Only the creation of the stray owner was recorded.
    undo();
    EXPECT_FALSE(manager->undoManager()->canUndo());
}

TEST_F(ZVOwnerTest, DeletingAnOwnerTakesItOutOfItsAccount)
{
    ZVAccountOwner* first = share(ann, "0.5");
    ZVAccountOwner* second = share(bob, "0.5");
    account->setOwners({first, second});
    // Deleting directly, without asking the account, must still take the owner out of the list and
    // renumber the rest, so the second moves from 1 to 0.
    first->deleteObject();
    EXPECT_EQ(account->owners(), (QList<ZVOwner*>{second}));
    EXPECT_EQ(second->index(), 0);
}

TEST_F(ZVOwnerTest, EqualSharesAddUpToExactlyOne)
{
    for (int n = 1; n <= 3; ++n) {
        QList<ZVOwner*> owners;
        // The ratios start at zero, so the sum of one can only come from updateOwners(). With
        // three owners Ann appears twice, which shows that shares are counted by row and not by
        // person.
        for (int i = 0; i < n; ++i)
            owners.append(share(i % 2 ? bob : ann, "0"));
        account->setOwners(owners);
        account->updateOwners();
        QBDecimal sum = QBDecimal::zero();
        for (const ZVOwner* owner : account->owners())
            sum = sum + owner->ratio();
        EXPECT_EQ(sum.compare(QBDecimal::one()), 0) << n;
        EXPECT_EQ(account->owners().first()->ratio().compare(QBDecimal::one() / QBDecimal(qint64(n))), 0) << n;
    }
    // One third has no exact decimal form, and three rounded thirds would miss one by the last
    // digit. The last owner therefore takes what the others leave, 1 - 1/3 - 1/3, which makes the
    // sum exact.
    EXPECT_EQ(account->owners().at(2)->ratio(), QBDecimal::one() - QBDecimal::one() / QBDecimal(3) - QBDecimal::one() / QBDecimal(3));
}

TEST_F(ZVOwnerTest, DefaultOwnersTakeTheFirstPersonOfTheTree)
{
    ZVAccountOwner* former = share(bob, "1");
    account->setOwners({former});
    // Ann was added before Bob in SetUp(), so she comes first in the tree. The call replaces the
    // list rather than extending it, and the former owner is deleted, not merely detached.
    account->setDefaultOwners();
    ASSERT_EQ(account->owners().size(), 1);
    EXPECT_EQ(account->owners().first()->person(), ann);
    EXPECT_EQ(account->owners().first()->ratio(), QBDecimal::one());
    EXPECT_TRUE(former->isDeleted());

    ann->deleteObject();
    bob->deleteObject();
    // With no person left there is nobody to choose, and the list ends up empty instead of holding
    // an owner without a person.
    account->setDefaultOwners();
    EXPECT_TRUE(account->owners().isEmpty());
}

TEST_F(ZVOwnerTest, OwnersHashNamesRowsPersonsAndRatios)
{
    ZVAccountOwner* owner = share(ann, "0.5");
    auto* orphan = QBDatabaseObject::create<ZVAccountOwner>(manager.get());
    account->setOwners({owner, orphan});
    // Three values per owner in list order: the owner's ID, the person's ID and the ratio. An
    // owner without a person keeps its three places, with an empty string in the middle, so the
    // positions of the following owners do not shift.
    EXPECT_EQ(account->ownersHash(),
              (QVariantList{owner->ID(), ann->ID(), QVariant::fromValue(decimal("0.5")), orphan->ID(), QString(""),
                            QVariant::fromValue(QBDecimal::zero())}));
}

TEST_F(ZVOwnerTest, CopyingOwnersInOneDocumentMakesNewRowsAndSkipsMissingPersons)
{
    ZVAccount* other = addAccount("Other");
    ZVAccountOwner* annShare = share(ann, "0.6");
    auto* nobody = QBDatabaseObject::create<ZVAccountOwner>(manager.get());
    nobody->setRatio(decimal("0.4"));
    other->setOwners({annShare, nobody});
    ZVAccountOwner* former = share(bob, "1");
    account->setOwners({former});

    // The copies are new rows, since two accounts of one document cannot share an owner. The entry
    // without a person is left out, and Ann's 0.6 is not scaled up to fill the gap of 0.4.
    account->copyOwnersFromObject(other);
    ASSERT_EQ(account->owners().size(), 1);
    EXPECT_NE(account->owners().first()->ID(), annShare->ID());
    EXPECT_EQ(account->owners().first()->person(), ann);
    EXPECT_EQ(account->owners().first()->ratio(), decimal("0.6"));
    EXPECT_TRUE(former->isDeleted());
}

TEST_F(ZVOwnerTest, OwnersSettleAfterOneSynchronizationChoice)
{
    // The copy is made before either side has owners and keeps the IDs, so the same account can be
    // found in both documents and the owner lists are the sole difference.
    std::unique_ptr<QBDatabaseManager> other = QB::copyDatabaseManager(*manager);
    auto* otherAccount = other->objectWithID<ZVAccount>(account->ID());
    auto* otherAnn = other->objectWithID<ZVPerson>(ann->ID());
    auto* otherBob = other->objectWithID<ZVPerson>(bob->ID());
    ASSERT_TRUE(otherAccount && otherAnn && otherBob);
    account->setOwners({share(ann, "0.5"), share(bob, "0.5")});
    otherAccount->setOwners({share(otherAnn, "1", other.get())});

    // The first pass keeps this side, and the other account takes over 50 and 50. The second gives
    // the other side a new list and keeps that one, so this account ends with Bob alone. In both
    // passes one choice must settle the whole list, leaving nothing more to compare.
    for (bool keepOther : {false, true}) {
        SCOPED_TRACE(keepOther);
        if (keepOther)
            otherAccount->setOwners({share(otherBob, "1", other.get())});
        QBSynchronizationChangeList changes = account->compareWithObject(otherAccount);
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes.first()->title(), QStringLiteral("Owners"));
        EXPECT_EQ(changes.first()->value(), QStringLiteral("Ann : 50%\nBob : 50%"));
        EXPECT_EQ(changes.first()->otherValue(), keepOther ? QStringLiteral("Bob : 100%") : QStringLiteral("Ann : 100%"));
        changes.first()->setKeepOther(keepOther);
        changes.first()->applyChoice();
        // The hash contains row IDs, so equality means that the rows themselves match across the
        // documents and not just persons and ratios.
        EXPECT_EQ(account->ownersHash(), otherAccount->ownersHash());
        EXPECT_TRUE(account->compareWithObject(otherAccount).isEmpty());
    }
    ASSERT_EQ(account->owners().size(), 1);
    EXPECT_EQ(account->owners().first()->person(), bob);
}

TEST_F(ZVOwnerTest, OwnerChangesOfAnInMemoryCopyCommitAsOneList)
{
    account->setOwners({share(ann, "1")});
    std::unique_ptr<QBDatabaseManager> copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<ZVAccount>(account->ID());
    ASSERT_TRUE(copied);
    // One owner is replaced by two, so the commit has to remove a row and add others; persons are
    // looked up in the copy because a share must not point into another document.
    copied->setOwners({share(copy->objectWithID<ZVPerson>(ann->ID()), "0.5", copy.get()),
                       share(copy->objectWithID<ZVPerson>(bob->ID()), "0.5", copy.get())});
    const QVariantList hash = copied->ownersHash();
    QB::commitChangesToOriginalDatabaseManager(*copy);
    EXPECT_EQ(account->ownersHash(), hash);
    // No row of the copy lands beside the list.
    int rows = 0;
    for (const QBDatabaseObject* object : manager->allObjects()) {
        const auto* owner = dynamic_cast<const ZVOwner*>(object);
        if (owner && !owner->isDeleted() && owner->parent() == account)
            ++rows;
    }
    // Counted over the document and not over the list, since a row with the account as parent
    // could exist without being in owners(). Two means that the former share is gone and that
    // nothing was added twice.
    EXPECT_EQ(rows, 2);
}

TEST_F(ZVOwnerTest, OwnersLoadCopyImportAndArchiveWithTheirAccount)
{
    account->setOwners({share(ann, "0.25"), share(bob, "0.75")});
    const QVariantList hash = account->ownersHash();
    const QString accountID = account->ID();
    saveAndReopen();
    auto* reloaded = manager->objectWithID<ZVAccount>(accountID);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->ownersHash(), hash);
    // The hash says nothing of back references, so the parent and the person's list of referring
    // owners are checked on their own after loading.
    EXPECT_EQ(reloaded->owners().first()->parent(), reloaded);
    EXPECT_TRUE(reloaded->owners().first()->person()->referringOwners().contains(reloaded->owners().first()));

    std::unique_ptr<QBDatabaseManager> copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<ZVAccount>(accountID);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->ownersHash(), hash);
    EXPECT_EQ(copied->owners().first()->parent(), copied);

    const QByteArray archive = manager->archivedDataWithRootObject(reloaded);
    // Decoding takes the list of classes it may create. An account reaches persons and owners, so
    // the registered archivable classes are passed instead of a list kept by hand.
    QList<const QBClass*> classes;
    for (const QBStoredClass* cls : QBStoredClass::registeredClasses(QBStoredClassFlag::Archivable))
        classes.append(cls);
    auto* decoded = dynamic_cast<ZVAccount*>(manager->unarchiveObjectWithData(archive, classes));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->owners().size(), 2);
    EXPECT_EQ(decoded->owners().at(1)->parent(), decoded);
    EXPECT_EQ(decoded->owners().at(1)->person()->name(), QStringLiteral("Bob"));
    EXPECT_EQ(decoded->owners().at(1)->ratio(), decimal("0.75"));
}

TEST_F(ZVOwnerTest, ImportedOwnersWaitForTheirHolderAndGoWithoutTheirPerson)
{
    ZVAccountOwner* annShare = share(ann, "0.25");
    ZVAccountOwner* bobShare = share(bob, "0.75");
    account->setOwners({annShare, bobShare});
    auto otherDocument = openDocument(QStringLiteral("other.zdb"));
    ASSERT_TRUE(otherDocument);
    // Bob is imported before his share, Ann is not imported at all. That is the one difference
    // between the two shares that follow.
    euro->importInDatabaseManager(otherDocument.get());
    bob->importInDatabaseManager(otherDocument.get());
    auto* kept = dynamic_cast<ZVOwner*>(bobShare->importInDatabaseManager(otherDocument.get()));
    auto* dropped = dynamic_cast<ZVOwner*>(annShare->importInDatabaseManager(otherDocument.get()));
    ASSERT_TRUE(kept && dropped);
    // In its own account Bob's share stood at index 1 behind Ann's. Imported without its account
    // it has no list to stand in and starts at 0.
    EXPECT_EQ(kept->index(), 0);
    EXPECT_EQ(kept->ratio(), decimal("0.75"));
    ASSERT_TRUE(kept->person());
    EXPECT_EQ(kept->person()->ID(), bob->ID());
    // The share without its person must survive for now, because the person could still follow
    // later in the same import.
    EXPECT_FALSE(dropped->isDeleted());
    // The end of the import answers the request for the missing person.
    otherDocument->removeAllObjectRequests();
    EXPECT_TRUE(dropped->isDeleted());
}

TEST_F(ZVOwnerTest, OwnerRowsOfBadInputLoadAsFarAsTheyGo)
{
    account->setOwners({share(ann, "0.5")});
    const QString accountID = account->ID();
    saveAndReopen();
    // The rows are changed by SQL to get past the setters, which would not let such values
    // through. The update runs before the insert, so the stray row keeps its own ratio and its
    // unknown parent.
    ASSERT_TRUE(manager->executeStatements(QStringLiteral(
        "UPDATE ZVOwner SET person = 'missing', ratio = 'abc' WHERE parent IS NOT NULL;"
        "INSERT INTO ZVOwner (ID, parent, \"index\", person, ratio) VALUES ('stray', 'nowhere', 0, NULL, '1');"), nullptr));
    saveAndReopen();
    auto* reloaded = manager->objectWithID<ZVAccount>(accountID);
    ASSERT_TRUE(reloaded);
    // The damaged row stays in the account, with no person and a ratio of zero, while the row with
    // the unknown parent must not turn up in its list. Losing one field is preferred to losing the
    // row or failing to open the document.
    ASSERT_EQ(reloaded->owners().size(), 1);
    EXPECT_EQ(reloaded->owners().first()->person(), nullptr);
    EXPECT_EQ(reloaded->owners().first()->ratio(), QBDecimal::zero());
    EXPECT_EQ(reloaded->ownersHash().at(1), QVariant(QString("")));
}

} // namespace
