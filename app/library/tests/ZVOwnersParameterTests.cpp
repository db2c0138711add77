/*
 * Follows a list of owners, each a person with a ratio, through setting, undo, copying, archiving,
 * reloading, comparing and deleting. The fixture makes two persons and an empty parameter in one
 * manager, and share() makes the rows that the tests hand to it. Rows belong to the manager they
 * are created in, so a test that works on a database copy builds them from that copy's own person.
 * Results are compared by hash, description, index and parent.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVCurrency.h"
#include "accounts/ZVOwner.h"
#include "accounts/ZVPerson.h"
#include "library/ZVOwnersParameter.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBSynchronizationChange.h"

namespace {

class ZVOwnersParameterTest : public ZVModelTest {
protected:
    // The base set-up runs first because the helpers below need its manager and library.
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        ann = addPerson("Ann");
        bob = addPerson("Bob");
        parameter = QBDatabaseObject::create<ZVOwnersParameter>(manager.get());
    }

    ZVPerson* addPerson(const QString& name)
    {
        auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
        person->setName(name);
        library->addAccounts({person});
        return person;
    }

    // Makes a row that belongs to no parameter until it is set or inserted. The ratio is passed as
    // text, so no binary floating point is involved. With another manager in "in", the person must
    // come from that manager too.
    ZVOwner* share(ZVPerson* person, const char* ratio, QBDatabaseManager* in = nullptr)
    {
        auto* owner = QBDatabaseObject::create<ZVOwner>(in ? in : manager.get());
        owner->setPerson(person);
        owner->setRatio(decimal(QString::fromLatin1(ratio)));
        return owner;
    }

    // These point into the manager that SetUp filled. After saveAndReopen() a test has to look its
    // objects up again by ID.
    ZVPerson* ann = nullptr;
    ZVPerson* bob = nullptr;
    ZVOwnersParameter* parameter = nullptr;
};

TEST_F(ZVOwnersParameterTest, ValueAndDescriptionFollowTheList)
{
    EXPECT_EQ(&ZVOwnersParameter::ownersClass(), &ZVOwner::staticClass());
    int announced = 0;
    auto token = parameter->observe(QStringLiteral("value"),
                                    [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++announced; });
    ZVOwner* first = share(ann, "0");
    ZVOwner* second = share(bob, "0");
    parameter->setValue(QVariantList{qbWrap(first), qbWrap(second)});
    // Setting two rows in one call announces the value once, not once per row.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(parameter->owners(), (QList<ZVOwner*>{first, second}));
    parameter->updateOwners();
    // Both ratios are 0, so neither person outweighs the other and the whole is shared equally,
    // 50% each.
    EXPECT_EQ(parameter->description(), QStringLiteral("Ann : 50%\nBob : 50%"));
    EXPECT_EQ(parameter->value().toList().size(), 2);

    ZVOwner* third = share(ann, "0");
    // Inserting at 1 puts the third row between the others: it takes index 1 and the second row
    // moves from 1 to 2.
    step([&] { parameter->insertOwners({third}, {1}); });
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(third->index(), 1);
    EXPECT_EQ(second->index(), 2);
    step([&] { parameter->removeOwners({third}); });
    // A removed row loses its index and parent but stays usable, which lets the undo below put the
    // same object back at 1.
    EXPECT_EQ(third->index(), -1);
    EXPECT_EQ(third->parent(), nullptr);
    undo();
    EXPECT_EQ(third->index(), 1);
    EXPECT_EQ(third->parent(), parameter);
    // One announcement each for setValue, the insertion, the removal and the undo.
    EXPECT_EQ(announced, 4);
}

TEST_F(ZVOwnersParameterTest, LoadsCopiesArchivesAndDeletesItsOwners)
{
    parameter->setOwners({share(ann, "0.25"), share(bob, "0.75")});
    // The hash and ID are plain values, so they outlast the reopening below and can be checked
    // against the reloaded parameter.
    const QVariantList hash = parameter->ownersHash();
    const QString ID = parameter->ID();
    std::unique_ptr<QBDatabaseManager> copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<ZVOwnersParameter>(ID);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->ownersHash(), hash);
    EXPECT_TRUE(parameter->compareWithObject(copied).isEmpty());
    copy.reset();

    // The decoder gets the list of archivable classes and not just the parameter's, since the
    // archive holds the owners as well.
    QList<const QBClass*> classes;
    for (const QBStoredClass* cls : QBStoredClass::registeredClasses(QBStoredClassFlag::Archivable))
        classes.append(cls);
    auto* decoded = dynamic_cast<ZVOwnersParameter*>(
        manager->unarchiveObjectWithData(manager->archivedDataWithRootObject(parameter), classes));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->description(), parameter->description());
    // The decoded rows must hang on the decoded parameter, not on the one that was archived.
    EXPECT_EQ(decoded->owners().at(1)->parent(), decoded);

    saveAndReopen();
    auto* reloaded = dynamic_cast<ZVOwnersParameter*>(QBParameter::loadParameterWithID(manager.get(), ID));
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->ownersHash(), hash);
    // Taken before the deletion, because the parameter's own list is empty afterwards.
    const QList<ZVOwner*> owners = reloaded->owners();
    reloaded->deleteObject();
    EXPECT_TRUE(owners.at(0)->isDeleted());
    EXPECT_TRUE(owners.at(1)->isDeleted());
    EXPECT_TRUE(reloaded->owners().isEmpty());
}

TEST_F(ZVOwnersParameterTest, DifferentRowsMakeAChangeThatSettlesEitherWay)
{
    // Copied while the list is still empty. Each side then gets its own row for Ann with ratio 1,
    // so person and ratio agree and the rows still count as different.
    std::unique_ptr<QBDatabaseManager> other = QB::copyDatabaseManager(*manager);
    auto* otherParameter = other->objectWithID<ZVOwnersParameter>(parameter->ID());
    ASSERT_TRUE(otherParameter);
    parameter->setOwners({share(ann, "1")});
    otherParameter->setOwners({share(other->objectWithID<ZVPerson>(ann->ID()), "1", other.get())});
    QBSynchronizationChangeList changes = parameter->compareWithObject(otherParameter);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first()->title(), QStringLiteral("Owners"));
    changes.first()->setKeepOther(true);
    changes.first()->applyChoice();
    EXPECT_TRUE(parameter->compareWithObject(otherParameter).isEmpty());
}

TEST_F(ZVOwnersParameterTest, CopyingOwnersSkipsOwnersWithoutAPerson)
{
    ZVOwnersParameter* source = QBDatabaseObject::create<ZVOwnersParameter>(manager.get());
    auto* nobody = QBDatabaseObject::create<ZVOwner>(manager.get());
    // The row without a person comes first, so Bob sits at index 1 here and must be renumbered to
    // 0 in the copy.
    source->setOwners({nobody, share(bob, "0.5")});
    parameter->setOwners({share(ann, "1")});
    ZVOwner* former = parameter->owners().first();
    parameter->copyOwnersFromObject(source);
    ASSERT_EQ(parameter->owners().size(), 1);
    EXPECT_EQ(parameter->owners().first()->person(), bob);
    EXPECT_EQ(parameter->owners().first()->index(), 0);
    // The replaced row is deleted, not merely detached from the list.
    EXPECT_TRUE(former->isDeleted());
}

} // namespace
