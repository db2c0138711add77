/*
 * Checks how a person relates to accounts: the owner object it carries itself, the shares it holds
 * in accounts, its name and icon, its part of balances and the debts between persons. The fixture
 * makes persons P and R and one account, and the tests combine them through helpers that build
 * shares, transactions and transfers. Most expectations follow one path: a share ties a person to
 * an account, a transaction changes that account, and the person's totals are read again. The
 * planned-transaction settings live in the shared user defaults, so they are set before each test
 * and cleared after it.
 */
#include <QBuffer>
#include <QImage>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "accounts/ZVPersonContactRecord.h"
#include "foundation/QBClock.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

class ZVPersonTest : public ZVModelTest {
protected:
    // The base set-up runs first because the helpers need its manager and library. The two
    // defaults are put into a known state before any person exists: planned rows hidden and no
    // horizon date.
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR");
        QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
        defaults->setBool(false, ZVPerson::ShowPlannedTransactionsKey);
        defaults->setObject(QVariant(), ZVPerson::PlannedTransactionsMaxDateKey);
        p = addPerson("P");
        r = addPerson("R");
        account = addAccount("Joint");
    }

    // Null values replace both settings, so a test that switched planned rows on does not pass
    // that on to the next test in the process.
    void TearDown() override
    {
        QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
        defaults->setObject(QVariant(), ZVPerson::ShowPlannedTransactionsKey);
        defaults->setObject(QVariant(), ZVPerson::PlannedTransactionsMaxDateKey);
        ZVModelTest::TearDown();
    }

    ZVPerson* addPerson(const QString& name)
    {
        auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
        person->setName(name);
        library->addAccounts({person});
        return person;
    }

    // Makes a share that belongs to no account yet; it takes effect once a test passes it to
    // setOwners. The ratio comes as text, so 0.5 is read as a decimal and not by way of a binary
    // floating-point number.
    ZVAccountOwner* share(ZVPerson* person, const char* ratio)
    {
        auto* owner = QBDatabaseObject::create<ZVAccountOwner>(manager.get());
        owner->setPerson(person);
        owner->setRatio(decimal(QString::fromLatin1(ratio)));
        return owner;
    }

    // Adds a transaction with a single split to the account. The sign is the account's view: "-50"
    // lowers its balance by 50. The transaction joins the account before the split is added and
    // gets its amount.
    ZVTransaction* book(ZVAbstractAccount* into, const char* amount,
                        const ZVTransactionStatus* status = ZVTransactionStatus::createdStatus())
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setStatus(status);
        into->addTransactions({transaction});
        transaction->addSplit()->setAmount(decimal(QString::fromLatin1(amount)));
        return transaction;
    }

    // A transfer of the amount from one account's new transaction to the other.
    ZVTransaction* transfer(ZVAbstractAccount* from, ZVAbstractAccount* to, const char* amount,
                            const ZVTransactionStatus* status = ZVTransactionStatus::createdStatus())
    {
        // The amount keeps the sign seen by the paying side, so "-50" means that 50 leaves the
        // first account for the linked one.
        ZVTransaction* transaction = book(from, amount, status);
        transaction->splits().first()->setLinkedAccount(to);
        return transaction;
    }

    // A NaN balance stands for "owns nothing" in these tests and prints as "none", which keeps it
    // apart from a real zero in failure messages.
    static std::string text(const QBDecimal& value) { return value.isNaN() ? "none" : value.toString().toStdString(); }

    ZVCurrency* euro = nullptr;
    ZVPerson* p = nullptr;
    ZVPerson* r = nullptr;
    ZVAccount* account = nullptr;
};

// The person's own owner is a full share, ratio one, with no parent, unlike the shares put into an
// account. Reopening must bring back the same owner under the same ID, while decoding an archive
// must yield an owner with a new ID that points to the decoded person and not to the archived one.
TEST_F(ZVPersonTest, APersonHasItsOwnOwnerThroughSaveCopyAndDecoding)
{
    ASSERT_TRUE(p->owner());
    EXPECT_EQ(p->owner()->person(), p);
    EXPECT_EQ(p->owner()->ratio(), QBDecimal::one());
    EXPECT_EQ(p->owner()->parent(), nullptr);
    EXPECT_EQ(p->owners(), (QList<ZVOwner*>{p->owner()}));
    // IDs are copied before the reopen, since the objects are looked up again by ID afterwards and
    // the fixture's pointers are not refreshed.
    const QString ownerID = p->owner()->ID();
    const QString personID = p->ID();

    saveAndReopen();
    auto* reloaded = manager->objectWithID<ZVPerson>(personID);
    ASSERT_TRUE(reloaded && reloaded->owner());
    EXPECT_EQ(reloaded->owner()->ID(), ownerID);
    EXPECT_EQ(reloaded->owner()->person(), reloaded);
    EXPECT_TRUE(reloaded->referringOwners().contains(reloaded->owner()));

    // Decoding gets every registered archivable class, so the test does not depend on which
    // classes a person's archive contains.
    QList<const QBClass*> classes;
    for (const QBStoredClass* cls : QBStoredClass::registeredClasses(QBStoredClassFlag::Archivable))
        classes.append(cls);
    auto* decoded = dynamic_cast<ZVPerson*>(
        manager->unarchiveObjectWithData(manager->archivedDataWithRootObject(reloaded), classes));
    ASSERT_TRUE(decoded && decoded->owner());
    EXPECT_NE(decoded->owner()->ID(), ownerID);
    EXPECT_EQ(decoded->owner()->person(), decoded);
}

TEST_F(ZVPersonTest, APersonRowWithoutItsOwnerRowGetsANewOne)
{
    const QString personID = p->ID();
    saveAndReopen();
    // The first reopen has put the owner rows into the database. This removes all of them, and the
    // next load meets a person row with no owner to go with it.
    ASSERT_TRUE(manager->executeStatements(QStringLiteral("DELETE FROM ZVOwner"), nullptr));
    saveAndReopen();
    auto* reloaded = manager->objectWithID<ZVPerson>(personID);
    ASSERT_TRUE(reloaded && reloaded->owner());
    EXPECT_EQ(reloaded->owner()->person(), reloaded);
    EXPECT_EQ(reloaded->owner()->ratio(), QBDecimal::one());
}

// Deletion reaches both the person's own owner and its share in the account. The remaining share
// must close the gap: R's moves from index 1 to 0.
TEST_F(ZVPersonTest, DeletingAPersonDeletesEveryShareOfIt)
{
    ZVAccountOwner* pShare = share(p, "0.5");
    ZVAccountOwner* rShare = share(r, "0.5");
    account->setOwners({pShare, rShare});
    ZVAccountOwner* own = p->owner();
    p->deleteObject();
    EXPECT_TRUE(own->isDeleted());
    EXPECT_TRUE(pShare->isDeleted());
    EXPECT_EQ(account->owners(), (QList<ZVOwner*>{rShare}));
    EXPECT_EQ(rShare->index(), 0);
}

// One person object goes through all the records, so each step also shows what the previous one
// left behind. A null name reads as "New Person", and an icon is available even before a picture
// is set.
TEST_F(ZVPersonTest, NamesIconsAndContactRecords)
{
    auto* nameless = QBDatabaseObject::create<ZVPerson>(manager.get());
    nameless->setName(QString());
    EXPECT_EQ(nameless->name(), QStringLiteral("New Person"));
    EXPECT_FALSE(nameless->icon().isNull());

    // The flag decides which name is used: when true the organisation, "Acme", wins; when false
    // the same fields give "Ann Lee".
    ZVPersonContactRecord company{QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Acme"), true, {}};
    nameless->initializeFromRecord(company);
    EXPECT_EQ(nameless->name(), QStringLiteral("Acme"));

    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    ZVPersonContactRecord person{QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Acme"), false, png};
    nameless->initializeFromRecord(person);
    EXPECT_EQ(nameless->name(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(nameless->rawIcon().size(), QSize(4, 4));

    // Bytes that are no image leave the earlier 4 by 4 picture in place while the name still
    // changes. With an empty last name the result is "Bob", with no trailing space.
    ZVPersonContactRecord broken{QStringLiteral("Bob"), QString(), QString(), false, QByteArray("not an image")};
    nameless->initializeFromRecord(broken);
    EXPECT_EQ(nameless->name(), QStringLiteral("Bob"));
    EXPECT_EQ(nameless->rawIcon().size(), QSize(4, 4));
}

TEST_F(ZVPersonTest, OwnedBalanceSumsRoundedShares)
{
    // Without any share the owned balance is NaN, not zero, whereas the balance of situations is
    // zero when there are none.
    EXPECT_FALSE(p->ownsAccounts());
    EXPECT_TRUE(p->ownedAccountsBalance().isNaN());
    EXPECT_TRUE(p->situations().isEmpty());
    EXPECT_EQ(p->situationsBalance(), QBDecimal::zero());

    book(account, "101.01");
    // Half of 101.01 is 50.505, and the share is rounded to 50.51.
    account->setOwners({share(p, "0.5"), share(r, "0.5")});
    EXPECT_TRUE(p->ownsAccounts());
    EXPECT_EQ(text(p->ownedAccountsBalance()), "50.51");

    // The same person twice counts twice; a balance change reaches the persons.
    account->setOwners({share(p, "0.5"), share(p, "0.5")});
    // Rounding happens per share before the sum: 50.51 twice gives 101.02, one cent more than the
    // account holds. After -1.01 the balance is 100 and the two halves add up exactly.
    EXPECT_EQ(text(p->ownedAccountsBalance()), "101.02");
    book(account, "-1.01");
    EXPECT_EQ(p->ownedAccountsBalance().compare(decimal("100")), 0) << text(p->ownedAccountsBalance());
    EXPECT_TRUE(r->ownedAccountsBalance().isNaN());
}

// The whole transfer counts for the account's first owner, whatever the ratios: P owns half but
// gets the full -50 towards S, and R gets nothing. S sees the same debt with the opposite sign.
TEST_F(ZVPersonTest, TransfersBetweenAFirstOwnedAccountAndAPersonMakeOppositeSituations)
{
    account->setOwners({share(p, "0.5"), share(r, "0.5")});
    ZVPerson* s = addPerson("S");
    transfer(account, s, "-50");
    EXPECT_EQ(text(p->situations().value(s)), "-50");
    EXPECT_FALSE(r->situations().contains(s));
    EXPECT_EQ(text(s->situations().value(p)), "50");
    EXPECT_EQ(text(p->situationsBalance()), "-50");

    // Clearing the debt brings the situation back to zero, which is dropped.
    transfer(s, account, "-50");
    EXPECT_FALSE(p->situations().contains(s));
    EXPECT_EQ(p->situationsBalance(), QBDecimal::zero());
}

TEST_F(ZVPersonTest, SituationsCountPlannedRowsOnlyWhileShownAndBeforeTheHorizon)
{
    account->setOwners({share(p, "1")});
    // The canceled -10 must not count in any setting; if it did, the value below would be -30
    // instead of -20.
    transfer(account, r, "-10", ZVTransactionStatus::canceledStatus());
    ZVTransaction* planned = transfer(account, r, "-20", ZVTransactionStatus::plannedStatus());
    const QDateTime day = planned->date();
    EXPECT_TRUE(p->situations().isEmpty());

    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // Showing planned rows is not enough; without a horizon date they still stay out.
    defaults->setBool(true, ZVPerson::ShowPlannedTransactionsKey);
    EXPECT_TRUE(p->situations().isEmpty()) << "no horizon";
    defaults->setObject(day.addDays(1), ZVPerson::PlannedTransactionsMaxDateKey);
    EXPECT_EQ(text(p->situations().value(r)), "-20");
    // The horizon is exclusive: a row dated exactly on it is left out, while one day later lets it
    // in.
    defaults->setObject(day, ZVPerson::PlannedTransactionsMaxDateKey);
    EXPECT_TRUE(p->situations().isEmpty());
}

// Situations are read between the changes, so a result kept from an earlier read would show up as
// a wrong value. The changes cover the split's amount, the account's owners, the transaction's
// account and the split's link.
TEST_F(ZVPersonTest, ChangesOfOwnersLinksAndAmountsDropTheSituations)
{
    account->setOwners({share(p, "1")});
    ZVTransaction* row = transfer(account, r, "-50");
    EXPECT_EQ(text(p->situations().value(r)), "-50");
    row->splits().first()->setAmount(decimal("-30"), true);
    EXPECT_EQ(text(p->situations().value(r)), "-30");
    EXPECT_EQ(text(r->situations().value(p)), "30");
    // With R as first owner, the transfer runs from R's account to R, so P has no part in it any
    // more.
    account->setOwners({share(r, "1")});
    EXPECT_TRUE(p->situations().isEmpty());
    ZVAccount* other = addAccount("Other");
    other->setOwners({share(p, "1")});
    EXPECT_TRUE(p->situations().isEmpty());
    // Moving the row to an account that P owns brings the debt back, with the amount changed
    // earlier.
    other->addTransactions({row});
    EXPECT_EQ(text(p->situations().value(r)), "-30");
    row->splits().first()->setLinkedAccount(nullptr);
    EXPECT_TRUE(p->situations().isEmpty());
}

} // namespace
