/*
 * Checks the light, detached picture that an account tree gives of itself and the archive made
 * from it. The first test builds a group holding an account, a person and a nested group, takes
 * one snapshot from the top and reads the children out of it. The second sends snapshots through
 * archivedData() and fromArchivedData(), which takes bytes and no manager.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLAccount.h"
#include "accounts/ZVPerson.h"
#include "platform/QBKeyedArchiver.h"
#include "transactions/ZVTransaction.h"

namespace {

class ZVLAccountTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR");
    }

    ZVCurrency* euro = nullptr;
};

TEST_F(ZVLAccountTest, EveryKindOfNodeGivesItsSnapshot)
{
    ZVAccountsGroup* top = addGroup("Top");
    ZVAccount* cash = addAccount("Cash", top);
    cash->setType(ZVAccountType::cashAccount());
    auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
    person->setName(QStringLiteral("Ann"));
    top->addAccounts({person});
    ZVAccountsGroup* inner = addGroup("Inner", top);
    addAccount("Deep", inner);
    auto* owner = QBDatabaseObject::create<ZVAccountOwner>(manager.get());
    owner->setPerson(person);
    // Ann holds the whole of Cash, so her owned balance further down is 12.50 x 1 = 12.50.
    owner->setRatio(QBDecimal::one());
    cash->setOwners({owner});
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
    cash->addTransactions({transaction});
    transaction->setAmount(decimal("12.50"));

    const ZVLAccount snapshot = top->lightRepresentation();
    EXPECT_EQ(snapshot.iconName(), QStringLiteral("Group"));
    EXPECT_FALSE(snapshot.isPerson());
    ASSERT_TRUE(snapshot.accounts());
    // The children keep the order in which they were added: Cash at 0, Ann at 1, Inner at 2. The
    // indexes below rely on it.
    ASSERT_EQ(snapshot.accounts()->size(), 3);
    const ZVLAccount& cashSnapshot = snapshot.accounts()->at(0);
    EXPECT_EQ(cashSnapshot.ID(), cash->ID());
    EXPECT_EQ(cashSnapshot.iconName(), ZVAccountType::cashAccount()->name());
    EXPECT_EQ(cashSnapshot.balance(), decimal("12.50"));
    // A plain account has no list at all, whereas a group without children has a list that is
    // empty. Code reading a snapshot has to tell the two apart.
    EXPECT_FALSE(cashSnapshot.accounts());
    EXPECT_EQ(cashSnapshot.currency().code(), QStringLiteral("EUR"));
    // Not a number stands for "does not apply" here: the owned balance is a figure of persons, and
    // Cash is none.
    EXPECT_TRUE(cashSnapshot.ownedAccountsBalance().isNaN());
    const ZVLAccount& personSnapshot = snapshot.accounts()->at(1);
    EXPECT_EQ(personSnapshot.iconName(), QStringLiteral("Person"));
    EXPECT_TRUE(personSnapshot.isPerson());
    EXPECT_EQ(personSnapshot.ownedAccountsBalance(), decimal("12.50"));
    ASSERT_TRUE(snapshot.accounts()->at(2).accounts());
    EXPECT_EQ(snapshot.accounts()->at(2).accounts()->size(), 1);

    // An empty group counts as made of persons.
    const ZVLAccount empty = addGroup("Empty")->lightRepresentation();
    EXPECT_TRUE(empty.isPerson());
    ASSERT_TRUE(empty.accounts());
    EXPECT_TRUE(empty.accounts()->isEmpty());

    // Later changes leave the snapshot as it was.
    cash->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(cashSnapshot.name(), QStringLiteral("Cash"));
}

TEST_F(ZVLAccountTest, ArchivesReadBackEqualWithoutAManager)
{
    ZVAccountsGroup* top = addGroup("Top");
    addAccount("Cash", top);
    const ZVLAccount snapshot = top->lightRepresentation();
    QBError error;
    const QByteArray archive = snapshot.archivedData(&error);
    ASSERT_FALSE(archive.isEmpty()) << error.message().toStdString();
    const std::optional<ZVLAccount> read = ZVLAccount::fromArchivedData(archive, &error);
    ASSERT_TRUE(read) << error.message().toStdString();
    EXPECT_TRUE(*read == snapshot);
    // The currency of the nested account is compared separately, so this check does not depend on
    // what operator== looks at.
    EXPECT_EQ(read->accounts()->first().currency(), snapshot.accounts()->first().currency());

    // A snapshot with nothing but a name must come back with its gaps intact: no list instead of
    // an empty one, and a balance that is not a number instead of zero.
    ZVLAccount bare;
    bare.setName(QStringLiteral("Alone"));
    const std::optional<ZVLAccount> readBare = ZVLAccount::fromArchivedData(bare.archivedData());
    ASSERT_TRUE(readBare);
    EXPECT_FALSE(readBare->accounts());
    EXPECT_TRUE(readBare->balance().isNaN());
    EXPECT_TRUE(readBare->ID().isEmpty());
    EXPECT_EQ(readBare->name(), QStringLiteral("Alone"));

    // Unreadable bytes give an empty optional and fill the error, so a caller can tell failure
    // from a bare snapshot.
    EXPECT_FALSE(ZVLAccount::fromArchivedData(QByteArray("not an archive"), &error));
    EXPECT_FALSE(error.isNull());
}

} // namespace
