/*
 * Checks how owners and their shares are kept for an account or a rule parameter. The fixture
 * builds one account without owners and three persons, and binds a controller to that account.
 * Tests then add and remove persons through the controller's data source and read the result back
 * from the account, the add button or a view bound to the same parent. Edits run inside step(),
 * and the undo test relies on one step being what one undo takes back.
 */
#include "shell/ZVOwnersController.h"
#include "shell/ZVOwnersDataSource.h"
#include "shell/ZVOwnersView.h"

#include "ZVModelTestSupport.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVOwner.h"
#include "accounts/ZVPerson.h"
#include "library/ZVOwnersParameter.h"
#include "platform/QBUndoManager.h"
#include "window/QBTreeNode.h"

#include <QToolButton>

namespace {

class ZVOwnersTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the steps below already use its manager and library.
        ZVModelTest::SetUp();
        step([&] {
            account = addAccount(QStringLiteral("Joint"));
            for (const char* name : {"Ann", "Bob", "Cid"})
                people.append(addPerson(QString::fromLatin1(name)));
            // Starting from an explicitly empty list lets the first addition take the whole share.
            account->setOwners({});
        });
        controller = std::make_unique<ZVOwnersController>();
        controller->setOwnerParent(account);
        source = controller->ownersDataSource();
    }
    void TearDown() override
    {
        // The controller points at the account, so it goes before the base class tears the model
        // down. The plain source pointer came from it and must not be used afterwards.
        controller.reset();
        ZVModelTest::TearDown();
    }
    ZVPerson* addPerson(const QString& name)
    {
        auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
        person->setName(name);
        library->addAccounts({person});
        return person;
    }
    // Keeps the order of the account's owners, so comparing the result with a list of persons
    // checks the order too.
    QList<ZVPerson*> ownerPeople() const
    {
        QList<ZVPerson*> persons;
        for (ZVOwner* owner : account->owners())
            persons.append(owner->person());
        return persons;
    }
    QBDecimal sumOfRatios() const
    {
        QBDecimal sum = QBDecimal::zero();
        for (ZVOwner* owner : account->owners())
            sum = sum + owner->ratio();
        return sum;
    }

    ZVAccount* account = nullptr;
    QList<ZVPerson*> people;
    std::unique_ptr<ZVOwnersController> controller;
    ZVOwnersDataSource* source = nullptr;
};

TEST_F(ZVOwnersTest, EachAdditionSharesEquallyWithTheRemainderOnTheLast)
{
    // For one owner neither inner loop runs: others stays zero and the only owner must hold
    // exactly one. For two, share is 0.5 and the last gets 1 - 0.5. For three, the first two are
    // equal and the last gets one minus both.
    for (qsizetype count = 1; count <= people.size(); ++count) {
        SCOPED_TRACE(count);
        step([&] { source->addOwnerWithPerson(people.at(count - 1)); });
        const QList<ZVOwner*> owners = account->owners();
        ASSERT_EQ(owners.size(), count);
        const QBDecimal share = owners.first()->ratio();
        for (qsizetype i = 0; i + 1 < count; ++i)
            EXPECT_EQ(owners.at(i)->ratio(), share);
        QBDecimal others = QBDecimal::zero();
        for (qsizetype i = 0; i + 1 < count; ++i)
            others = others + share;
        EXPECT_EQ(owners.last()->ratio(), QBDecimal::one() - others);  // the remainder
        EXPECT_EQ(sumOfRatios(), QBDecimal::one());                      // exactly one
    }
    // Compares only "0." and four digits, so the test does not depend on how many digits the
    // decimal keeps.
    EXPECT_EQ(account->owners().at(0)->ratio().toString().left(6), QStringLiteral("0.3333"));
    EXPECT_EQ(ownerPeople(), people);
}

TEST_F(ZVOwnersTest, OnlyPersonsNotYetOwnersCanBeAdded)
{
    EXPECT_EQ(source->availablePeople(), people);
    EXPECT_TRUE(source->canAdd());
    // Taking the middle person shows that those left keep their order: first, then third.
    step([&] { source->addOwnerWithPerson(people.at(1)); });
    EXPECT_EQ(source->availablePeople(), (QList<ZVPerson*>{people.at(0), people.at(2)}));
    step([&] { source->addOwnerWithPerson(people.at(1)); });  // already an owner: nothing
    EXPECT_EQ(account->owners().size(), 1);
    step([&] {
        source->addOwnerWithPerson(people.at(0));
        source->addOwnerWithPerson(people.at(2));
    });
    EXPECT_TRUE(source->availablePeople().isEmpty());
    EXPECT_FALSE(source->canAdd());
    // The button must have followed the data source by itself; the test never asks it to refresh.
    EXPECT_FALSE(controller->addButton()->isEnabled());
}

TEST_F(ZVOwnersTest, RemovingSharesAgainAndTheLastLeavesNone)
{
    step([&] {
        for (ZVPerson* person : people)
            source->addOwnerWithPerson(person);
    });
    // Kept from before the removal, because the account no longer lists this owner when its
    // deleted state is checked.
    ZVOwner* first = account->owners().first();
    step([&] { source->removeObjects({first}, false); });
    EXPECT_TRUE(first->isDeleted());
    EXPECT_EQ(ownerPeople(), (QList<ZVPerson*>{people.at(1), people.at(2)}));
    for (ZVOwner* owner : account->owners())
        EXPECT_EQ(owner->ratio(), decimal("0.5"));
    EXPECT_TRUE(source->availablePeople().contains(people.at(0)));

    // Collected into a separate list first, as removing owners changes the account's own list.
    QList<QBRuntimeObject*> rest;
    for (ZVOwner* owner : account->owners())
        rest.append(owner);
    step([&] { source->removeObjects(rest, false); });
    EXPECT_TRUE(account->owners().isEmpty());
    EXPECT_TRUE(source->canAdd());
}

TEST_F(ZVOwnersTest, OneUndoTakesBackOneAddition)
{
    step([&] { source->addOwnerWithPerson(people.at(0)); });
    step([&] { source->addOwnerWithPerson(people.at(1)); });
    undo();
    EXPECT_EQ(ownerPeople(), QList<ZVPerson*>{people.at(0)});
    // The second addition had cut the first share to 0.5, so the undo must restore the share as
    // well as drop the owner.
    EXPECT_EQ(account->owners().first()->ratio(), QBDecimal::one());
}

TEST_F(ZVOwnersTest, TheViewDrawsTheOwnersAndFollowsThem)
{
    ZVOwnersView view;
    view.resize(300, 22);
    view.setOwnerParent(account);
    EXPECT_TRUE(view.parts().isEmpty());
    step([&] {
        source->addOwnerWithPerson(people.at(0));
        source->addOwnerWithPerson(people.at(1));
        source->addOwnerWithPerson(people.at(2));
    });
    ASSERT_EQ(view.parts().size(), 3);
    QBPart* first = view.parts().first();
    EXPECT_EQ(view.titleForPart(first), QStringLiteral("Ann"));
    // The tooltip is the name, a line break and the share as a percentage with two decimals, here
    // 0.3333... as 33.33%.
    EXPECT_EQ(view.toolTipForPart(first), QStringLiteral("Ann\n33.33%"));
    EXPECT_EQ(view.iconForPart(first), people.at(0)->roundedIcon());
    EXPECT_TRUE(view.observedKeyPaths().contains(QStringLiteral("person.name")));
    EXPECT_TRUE(view.observedKeyPaths().contains(QStringLiteral("person.roundedIcon")));

    // Painting once fills the cache. Without it the null check after the renaming would prove
    // nothing.
    view.grab();
    ASSERT_FALSE(view.cache().isNull());
    step([&] { people.at(0)->setName(QStringLiteral("Anna")); });
    EXPECT_TRUE(view.cache().isNull());  // redrawn on its next paint
    // The part is fetched again, since the change may have replaced the parts the view held
    // before.
    EXPECT_EQ(view.titleForPart(view.parts().first()), QStringLiteral("Anna"));

    step([&] { source->removeObjects({account->owners().first()}, false); });
    EXPECT_EQ(view.parts().size(), 2);
}

TEST_F(ZVOwnersTest, ARuleParameterTakesOwnersTheSameWay)
{
    ZVOwnersParameter* parameter = nullptr;
    step([&] { parameter = QBDatabaseObject::create<ZVOwnersParameter>(manager.get()); });
    ZVOwnersController parameterController;
    parameterController.setOwnerParent(parameter);
    ZVOwnersDataSource* owners = parameterController.ownersDataSource();
    ZVOwnersView view;
    view.setOwnerParent(parameter);
    step([&] {
        owners->addOwnerWithPerson(people.at(0));
        owners->addOwnerWithPerson(people.at(2));
    });
    ASSERT_EQ(parameter->owners().size(), 2);
    for (ZVOwner* owner : parameter->owners()) {
        // Compares addresses: the owners must use the very class object that ownersClass()
        // returns, not merely a similar one.
        EXPECT_EQ(&owner->objectClass(), &ZVOwnersParameter::ownersClass());
        EXPECT_EQ(owner->ratio(), decimal("0.5"));
    }
    // The first and third persons are owners now, which leaves the second.
    EXPECT_EQ(owners->availablePeople(), QList<ZVPerson*>{people.at(1)});
    EXPECT_EQ(view.parts().size(), 2);
    EXPECT_TRUE(account->owners().isEmpty());  // the account's list is its own
}

} // namespace
