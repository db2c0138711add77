/*
 * Ties a credit card account to the account that pays it and checks the two scheduled transactions
 * this creates, one on the card and one on the paying account. The fixture provides a card, its
 * info record and two ordinary accounts; the tests change the link through the record and read the
 * schedules back from it. Schedule and split IDs are built from the record's ID, and that
 * derivation is followed through reloading, copying, importing, decoding and pasting. Whatever
 * runs inside step() is taken back by one undo(). Object pointers belong to the open document, so
 * tests that reload it go through reopen().
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBSynchronizationChange.h"
#include "foundation/QBDateExtensions.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"

namespace {

class ZVCreditCardAccountInfoTest : public ZVModelTest {
protected:
    // The order matters: the card has an info record only once addCard() has set its type, so info
    // is read last. A fatal failure here keeps the test body from running, which lets the tests
    // use info without checking it first.
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        paying = addAccount("Current");
        other = addAccount("Savings");
        card = addCard("Card");
        info = card->creditCardAccountInfo();
        ASSERT_TRUE(info);
    }

    // Setting the type is what gives the account its info record, so callers may call
    // creditCardAccountInfo() on the result at once.
    ZVAccount* addCard(const QString& name)
    {
        ZVAccount* account = addAccount(name);
        account->setType(ZVAccountType::creditCardAccount());
        return account;
    }

    // Saves, opens the document again and takes the fixture's objects from it.
    void reopen()
    {
        // The IDs are copied out before the reload, because the three objects belong to the
        // manager that saveAndReopen() replaces. Afterwards an ID is the only way to find the same
        // account again.
        const QString payingID = paying->ID(), otherID = other->ID(), cardID = card->ID();
        saveAndReopen();
        paying = manager->objectWithID<ZVAccount>(payingID);
        other = manager->objectWithID<ZVAccount>(otherID);
        card = manager->objectWithID<ZVAccount>(cardID);
        // On failure this returns from the helper before card is dereferenced below.
        ASSERT_TRUE(paying && other && card);
        info = card->creditCardAccountInfo();
    }

    // Usual target of the link; other is the account the link is moved to, or one expected to stay
    // untouched.
    ZVAccount* paying = nullptr;
    ZVAccount* other = nullptr;
    ZVAccount* card = nullptr;
    // Belongs to card and is deleted when the card gets another type. After a reload it has to be
    // fetched through the new card.
    ZVCreditCardAccountInfo* info = nullptr;
};

TEST_F(ZVCreditCardAccountInfoTest, LinkingMakesTwoMonthlySchedulesWhoseSplitsTransferToEachOther)
{
    // One call creates both schedules; until then the record has neither a transfer nor a linked
    // transaction.
    step([&] { info->setLinkedAccount(paying); });
    ZVScheduledTransaction* transfer = info->transfer();
    ZVScheduledTransaction* linked = info->linkedTransaction();
    ASSERT_TRUE(transfer && linked);
    // IDs are the record's own plus a fixed suffix. A record with the ID R gets R-Transfer and
    // R-LinkedTransaction, and their splits get R-Transfer/- and R-LinkedTransaction/-.
    EXPECT_EQ(transfer->ID(), info->ID() + QStringLiteral("-Transfer"));
    EXPECT_EQ(linked->ID(), info->ID() + QStringLiteral("-LinkedTransaction"));
    EXPECT_EQ(transfer->account(), card);
    EXPECT_EQ(linked->account(), paying);
    EXPECT_EQ(info->linkedAccount(), paying);
    for (ZVScheduledTransaction* made : {transfer, linked}) {
        EXPECT_EQ(made->name(), QStringLiteral("Transfer"));
        EXPECT_EQ(made->frequency(), QBDuration::durationWithMonths(1));
        EXPECT_EQ(made->accountInfo(), info);
        // Fatal on purpose: first() on the next line needs a list that is not empty.
        ASSERT_EQ(made->splits().size(), 1);
        EXPECT_EQ(made->splits().first()->ID(), made->ID() + QStringLiteral("/-"));
        EXPECT_FALSE(library->scheduledTransactions().contains(made)) << "a record's schedules are its own";
    }
    // Checked in both directions, since a link set on one split alone would satisfy only one of
    // the two lines.
    EXPECT_EQ(transfer->splits().first()->linkedSplit(), linked->splits().first());
    EXPECT_EQ(linked->splits().first()->linkedSplit(), transfer->splits().first());

    // The same account changes nothing; another moves only the linked transaction.
    step([&] { info->setLinkedAccount(paying); });
    step([&] { info->setLinkedAccount(other); });
    // Equal pointers show that the schedules were kept and changed in place, not deleted and made
    // again.
    EXPECT_EQ(info->transfer(), transfer);
    EXPECT_EQ(info->linkedTransaction(), linked);
    EXPECT_EQ(linked->account(), other);
    EXPECT_EQ(transfer->account(), card);
}

TEST_F(ZVCreditCardAccountInfoTest, UnlinkingDeletesBothSchedulesAndUndoBringsThemBack)
{
    step([&] { info->setLinkedAccount(paying); });
    // Both pointers are taken before unlinking, as the record returns null for them afterwards.
    ZVScheduledTransaction* transfer = info->transfer();
    ZVScheduledTransaction* linked = info->linkedTransaction();
    step([&] { info->setLinkedAccount(nullptr); });
    EXPECT_EQ(info->transfer(), nullptr);
    EXPECT_EQ(info->linkedTransaction(), nullptr);
    EXPECT_EQ(info->linkedAccount(), nullptr);
    EXPECT_TRUE(transfer->isDeleted() && linked->isDeleted());
    // Besides the flag on the object, the manager keeps the deleted ID, which the next test relies
    // on.
    EXPECT_TRUE(manager->isObjectDeleted(transfer->ID()));

    undo();
    // Undo has to revive the very same objects, hence the comparison with the old pointers and not
    // just with their IDs.
    EXPECT_EQ(info->transfer(), transfer);
    EXPECT_EQ(info->linkedTransaction(), linked);
    EXPECT_FALSE(transfer->isDeleted() || linked->isDeleted());
    EXPECT_EQ(info->linkedAccount(), paying);
    EXPECT_EQ(transfer->accountInfo(), info);
    redo();
    EXPECT_EQ(info->transfer(), nullptr);
    EXPECT_TRUE(transfer->isDeleted());
}

// The other copy applies tombstones: a schedule made again under its derived
// ID must not stay among the deleted IDs.
TEST_F(ZVCreditCardAccountInfoTest, RelinkingUnderTheDerivedIDsLeavesNoTombstoneOfThem)
{
    // Starts from a saved and reloaded document, so the card and its record are read from the
    // store when the link is first made.
    reopen();
    step([&] { info->setLinkedAccount(paying); });
    step([&] { info->setLinkedAccount(nullptr); });
    // Proves that the ID really was among the deleted ones; without this the checks after
    // relinking could pass with nothing to clear.
    ASSERT_TRUE(manager->isObjectDeleted(info->ID() + QStringLiteral("-Transfer")));
    step([&] { info->setLinkedAccount(paying); });
    ASSERT_TRUE(info->transfer());
    EXPECT_FALSE(manager->isObjectDeleted(info->transfer()->ID()));
    EXPECT_FALSE(manager->isObjectDeleted(info->linkedTransaction()->ID()));
    EXPECT_EQ(info->transfer()->ID(), info->ID() + QStringLiteral("-Transfer"));
}

TEST_F(ZVCreditCardAccountInfoTest, SchedulesAreReadBackByIDAndAMissingRowLeavesNone)
{
    step([&] { info->setLinkedAccount(paying); });
    const QString transferID = info->transfer()->ID();
    reopen();
    // Names the record of the reloaded document. It has to be assigned again after the next
    // reopen(), which replaces the objects once more.
    ZVCreditCardAccountInfo* read = info;
    ASSERT_TRUE(read && read->transfer() && read->linkedTransaction());
    EXPECT_EQ(read->transfer()->ID(), transferID);
    EXPECT_EQ(read->transfer()->accountInfo(), read);
    EXPECT_EQ(read->linkedAccount(), paying);
    EXPECT_EQ(read->transfer()->splits().first()->linkedSplit(), read->linkedTransaction()->splits().first());

    // A damaged document: the transfer's row is gone. Linking creates nothing
    // and only moves the linked transaction.
    read->transfer()->deleteObject();
    // Reloading after the deletion leaves the record with only one half of the pair, the linked
    // transaction.
    reopen();
    read = info;
    ASSERT_TRUE(read);
    EXPECT_EQ(read->transfer(), nullptr);
    ASSERT_TRUE(read->linkedTransaction());
    // With one schedule left, the call must neither recreate the other nor fail on its absence:
    // the transfer stays null while the linked transaction moves to the new account.
    step([&] { read->setLinkedAccount(other); });
    EXPECT_EQ(read->transfer(), nullptr);
    EXPECT_EQ(read->linkedTransaction()->account(), other);
}

TEST_F(ZVCreditCardAccountInfoTest, DecodingDerivesTheScheduleIDsFromTheNewInfo)
{
    step([&] { info->setLinkedAccount(paying); });
    QBError error;
    // The record itself is the root of the archive here, not its account, so its new ID comes from
    // decoding alone.
    const QByteArray archive = manager->archivedDataWithRootObject(info, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.message().toStdString();
    auto* decoded = dynamic_cast<ZVCreditCardAccountInfo*>(
        manager->unarchiveObjectWithData(archive, ZVAccount::archiveClasses(), &error));
    ASSERT_TRUE(decoded) << error.message().toStdString();
    // A precondition for the rest: decoding into the same document must yield a new ID, or the
    // derived IDs would be those of the source's schedules.
    ASSERT_NE(decoded->ID(), info->ID());
    ASSERT_TRUE(decoded->transfer() && decoded->linkedTransaction());
    EXPECT_EQ(decoded->transfer()->ID(), decoded->ID() + QStringLiteral("-Transfer"));
    EXPECT_EQ(decoded->linkedTransaction()->ID(), decoded->ID() + QStringLiteral("-LinkedTransaction"));
    EXPECT_EQ(decoded->transfer()->splits().last()->ID(), decoded->transfer()->ID() + QStringLiteral("/-"));
    EXPECT_EQ(decoded->linkedTransaction()->splits().last()->ID(),
              decoded->linkedTransaction()->ID() + QStringLiteral("/-"));
    // The decoded schedule must refer to the decoded record, not to the one it was archived from.
    EXPECT_EQ(decoded->transfer()->accountInfo(), decoded);
    // The original keeps its own.
    EXPECT_EQ(info->transfer()->ID(), info->ID() + QStringLiteral("-Transfer"));
}

TEST_F(ZVCreditCardAccountInfoTest, ImpactFollowsChainsOfCardsAndStopsAtACircle)
{
    ZVAccount* second = addCard("Second card");
    ZVAccount* third = addCard("Third card");
    // Builds two separate chains: card is paid by second, which is paid by paying, while third is
    // paid by other.
    info->setLinkedAccount(second);
    second->creditCardAccountInfo()->setLinkedAccount(paying);
    third->creditCardAccountInfo()->setLinkedAccount(other);

    const struct {
        ZVAccount* from;
        ZVAccount* to;
        bool impact;
    } cases[] = {
        {card, second, true},  // directly
        {card, paying, true},  // through a card
        {second, card, false}, // not backwards
        {third, paying, false},
        {card, other, false},
    };
    // For card to paying, the first hop reaches second, which is not the target but is a card
    // itself, so its own link is followed and reaches paying. From third the only hop ends at
    // other, so paying is not found.
    for (const auto& c : cases)
        EXPECT_EQ(c.from->creditCardAccountInfo()->hasImpactOnAccount(c.to), c.impact)
            << c.from->name().toStdString() << " -> " << c.to->name().toStdString();

    // Paid through a checking account: the chain stops there.
    ZVAccount* fourth = addCard("Fourth card");
    // The account paying has no card record to follow, so the search ends after one hop and other
    // is not reached.
    fourth->creditCardAccountInfo()->setLinkedAccount(paying);
    EXPECT_FALSE(fourth->creditCardAccountInfo()->hasImpactOnAccount(other));

    // Card A pays B, B pays A: an account outside the circle is never reached.
    second->creditCardAccountInfo()->setLinkedAccount(card);
    // The links now run from card to second and back to card. The start is therefore reached by
    // going round once, while a search for paying has to notice the circle, or it would not end.
    EXPECT_TRUE(info->hasImpactOnAccount(card));
    EXPECT_FALSE(info->hasImpactOnAccount(paying));
    EXPECT_FALSE(second->creditCardAccountInfo()->hasImpactOnAccount(paying));
}

TEST_F(ZVCreditCardAccountInfoTest, DeletingThePayingAccountUnlinksTheCard)
{
    step([&] { info->setLinkedAccount(paying); });
    ZVScheduledTransaction* transfer = info->transfer();
    // Removal from the library and deletion share one step, so the single undo below restores the
    // account, the link and both schedules together.
    step([&] { library->removeAccounts({paying}); paying->deleteObject(); });
    EXPECT_EQ(info->linkedAccount(), nullptr);
    EXPECT_EQ(info->transfer(), nullptr);
    EXPECT_TRUE(transfer->isDeleted());
    undo();
    EXPECT_EQ(info->linkedAccount(), paying);
    EXPECT_EQ(info->transfer(), transfer);
}

TEST_F(ZVCreditCardAccountInfoTest, DeletingTheCardDeletesItsSchedules)
{
    step([&] { info->setLinkedAccount(paying); });
    ZVScheduledTransaction* linked = info->linkedTransaction();
    // The record goes because the type changes; the card account itself is not deleted. Its
    // schedules must go with the record that holds them.
    step([&] { card->setType(ZVAccountType::checkingAccount()); });
    EXPECT_TRUE(info->isDeleted());
    EXPECT_TRUE(linked->isDeleted());
}

TEST_F(ZVCreditCardAccountInfoTest, CopiesAndImportsBringTheSchedulesAlong)
{
    step([&] { info->setLinkedAccount(paying); });
    // A copy keeps the IDs but has objects of its own, so the accounts and records below are
    // compared with those looked up in the copy.
    auto copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<ZVAccount>(card->ID());
    ASSERT_TRUE(copied && copied->creditCardAccountInfo());
    ZVCreditCardAccountInfo* copiedInfo = copied->creditCardAccountInfo();
    ASSERT_TRUE(copiedInfo->transfer() && copiedInfo->linkedTransaction());
    EXPECT_EQ(copiedInfo->transfer()->ID(), info->transfer()->ID());
    EXPECT_EQ(copiedInfo->transfer()->accountInfo(), copiedInfo);
    EXPECT_EQ(copiedInfo->linkedAccount(), copy->objectWithID<ZVAccount>(paying->ID()));
    EXPECT_FALSE(ZVLibrary::libraryOf(copy.get())->scheduledTransactions().contains(copiedInfo->transfer()));

    // This local document hides the fixture's account of the same name until the end of the test.
    auto other = openDocument("other.zdb");
    other->library()->setID(library->ID());
    auto* imported = dynamic_cast<ZVAccount*>(card->importInDatabaseManager(other.get()));
    other->removeAllObjectRequests();
    ASSERT_TRUE(imported && imported->creditCardAccountInfo());
    ASSERT_TRUE(imported->creditCardAccountInfo()->transfer());
    EXPECT_EQ(imported->creditCardAccountInfo()->transfer()->accountInfo(), imported->creditCardAccountInfo());
    // The schedule must sit on the imported account; pointing at card would tie it to an object of
    // the source document.
    EXPECT_EQ(imported->creditCardAccountInfo()->transfer()->account(), imported);
}

TEST_F(ZVCreditCardAccountInfoTest, OccurrencesOfTheSchedulesAreReadOnceWithTheirAccounts)
{
    info->setLinkedAccount(paying);
    for (ZVScheduledTransaction* made : {info->transfer(), info->linkedTransaction()}) {
        // Monthly from 1 January up to 15 March gives 1 January, 1 February and 1 March; 1 April
        // lies past the end, so there are three occurrences.
        made->setDate(QB::dateWithYear(2024, 1, 1));
        made->createTransactions(QB::dateWithYear(2024, 3, 15));
        ASSERT_EQ(made->transactions().size(), 3);
    }
    // Only the counts can be carried over the reload, since the pointers in these sets do not
    // survive it.
    const qsizetype cardRows = card->transactions().size();
    const qsizetype payingRows = paying->transactions().size();
    reopen();
    EXPECT_EQ(card->transactions().size(), cardRows);
    EXPECT_EQ(paying->transactions().size(), payingRows);
    ASSERT_TRUE(info->transfer() && info->linkedTransaction());
    EXPECT_EQ(info->transfer()->transactions().size(), 3);
    EXPECT_EQ(info->linkedTransaction()->transactions().size(), 3);
    for (ZVTransaction* occurrence : info->transfer()->transactions())
        EXPECT_EQ(occurrence->account(), card);
    // The sum over both accounts must equal the number of transactions in the manager. An
    // occurrence read a second time, once through its schedule and once through its account, would
    // break the equality.
    EXPECT_EQ(manager->objectsOfClass<ZVTransaction>().size(), cardRows + payingRows);
}

TEST_F(ZVCreditCardAccountInfoTest, TheAccountComparisonCarriesThePayingAccountOver)
{
    ZVAccount* twin = addCard("Twin");
    info->setLinkedAccount(paying);
    QBSynchronizationChangePtr linking;
    // The comparison returns a list of changes, and the wanted one is found by its title. If none
    // matches, linking stays null and the assertion below stops the test before it is applied.
    for (const QBSynchronizationChangePtr& change : card->compareWithObject(twin)) {
        if (change->title() == QStringLiteral("Paying account"))
            linking = change;
    }
    ASSERT_TRUE(linking);
    // No side is chosen beforehand, so the default choice carries the value from card to twin.
    linking->applyChoice();
    ZVCreditCardAccountInfo* linked = twin->creditCardAccountInfo();
    EXPECT_EQ(linked->linkedAccount(), paying);
    ASSERT_TRUE(linked->transfer());
    // The twin had no schedules before, so applying the change makes a pair under the twin's
    // record ID, not under that of the card compared.
    EXPECT_EQ(linked->transfer()->ID(), linked->ID() + QStringLiteral("-Transfer"));
}

// A pasted account gives its record the ID derived from its own; the
// record's schedules follow that ID too.
TEST_F(ZVCreditCardAccountInfoTest, APastedCardAccountDerivesEveryIDFromItsOwn)
{
    step([&] { info->setLinkedAccount(paying); });
    QBError error;
    // The root is the account this time, so the record and its schedules are decoded as parts of
    // it.
    const QByteArray archive = manager->archivedDataWithRootObject(card, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.message().toStdString();
    auto* pasted = dynamic_cast<ZVAccount*>(manager->unarchiveObjectWithData(archive, ZVAccount::archiveClasses(), &error));
    ASSERT_TRUE(pasted && pasted->creditCardAccountInfo()) << error.message().toStdString();
    ZVCreditCardAccountInfo* record = pasted->creditCardAccountInfo();
    // Each ID extends the one above it. A pasted account P gives P-CreditCardAccount, then
    // P-CreditCardAccount-Transfer, and its split P-CreditCardAccount-Transfer/-.
    EXPECT_EQ(record->ID(), pasted->ID() + QStringLiteral("-CreditCardAccount"));
    ASSERT_TRUE(record->transfer() && record->linkedTransaction());
    EXPECT_EQ(record->transfer()->ID(), record->ID() + QStringLiteral("-Transfer"));
    EXPECT_EQ(record->linkedTransaction()->ID(), record->ID() + QStringLiteral("-LinkedTransaction"));
    EXPECT_EQ(record->transfer()->splits().first()->ID(), record->transfer()->ID() + QStringLiteral("/-"));
    // The split must be linked to its pasted partner and not to the split of the source account.
    EXPECT_EQ(record->transfer()->splits().first()->linkedSplit(), record->linkedTransaction()->splits().first());
}

} // namespace
