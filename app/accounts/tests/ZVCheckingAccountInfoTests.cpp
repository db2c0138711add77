/*
 * Checks the part of a current account that holds checkbooks and cards: drawing check numbers, the
 * names offered as completions for a transaction's number, and what happens on deletion, reopening
 * and import. The fixture makes an account that has its info from the start, and the helpers
 * create checkbooks and cards and attach them to that info. Changes to these children surface at
 * the account, so the tests observe the account and not the info.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCard.h"
#include "accounts/ZVCheckbook.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

class ZVCheckingAccountInfoTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        account = addAccount("Current");
        info = account->checkingAccountInfo();
        ASSERT_TRUE(info);
    }

    ZVCheckbook* addCheckbook(const QString& name, const QString& next = QString())
    {
        auto* checkbook = QBDatabaseObject::create<ZVCheckbook>(manager.get());
        checkbook->setName(name);
        checkbook->setNextCheckNumber(next);
        // Name and next number are set before the checkbook joins the info, so the account
        // announces its completions once for the whole call.
        info->addCheckbooks({checkbook});
        return checkbook;
    }

    ZVCard* addCard(const QString& name)
    {
        auto* card = QBDatabaseObject::create<ZVCard>(manager.get());
        card->setName(name);
        info->addCards({card});
        return card;
    }

    // Counts the announcements made while change() runs. The observer writes to a local variable,
    // so the observation must end with this function, and the token is a local for that reason. No
    // events are processed here, so an announcement that came later would not be counted.
    int announcedCompletions(const std::function<void()>& change)
    {
        int count = 0;
        auto token = account->observe(QStringLiteral("numberCompletions"),
                                      [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++count; });
        change();
        return count;
    }

    ZVAccount* account = nullptr;
    ZVCheckingAccountInfo* info = nullptr;
};

TEST(ZVCheckbookNumbers, TheNextNumberKeepsItsWidthAndCountsItsLeadingDigits)
{
    // The leading digits are read as a number, raised by one and padded with zeros to the length
    // of the whole text. "12A" gives 13 at width 3, so "013"; "A7" has no leading digits and
    // counts from 0, so "01". "999" outgrows its width and becomes "1000". A negative number also
    // moves up by one, from -5 to -4.
    const struct {
        const char* next;
        const char* stored;
    } cases[] = {
        {"0099", "0100"},
        {"999", "1000"},
        {"12A", "013"},
        {"A7", "01"},
        {"", "1"},
        {"  41", "0042"},
        {"-5", "-4"},
        {"9223372036854775806", "9223372036854775807"},
        // Beyond 64 bits the digits count on as text instead of wrapping.
        {"9223372036854775807", "9223372036854775808"},
        {"99999999999999999999999", "100000000000000000000000"},
        {"000099999999999999999999999X", "0000100000000000000000000000"},
        {"-99999999999999999999999", "-99999999999999999999998"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZVCheckbook::followingCheckNumber(QString::fromLatin1(c.next)), QString::fromLatin1(c.stored)) << c.next;
}

TEST_F(ZVCheckingAccountInfoTest, GenerateHandsOutTheNextNumberUndoably)
{
    ZVCheckbook* checkbook = addCheckbook(QStringLiteral("Book"), QStringLiteral("0099"));
    QString drawn;
    step([&] { drawn = checkbook->generateCheckNumber(); });
    // The number handed out is the one that was stored; the checkbook then moves on to the
    // following one.
    EXPECT_EQ(drawn, QStringLiteral("0099"));
    EXPECT_EQ(checkbook->nextCheckNumber(), QStringLiteral("0100"));
    undo();
    EXPECT_EQ(checkbook->nextCheckNumber(), QStringLiteral("0099"));

    ZVCheckbook* none = addCheckbook(QStringLiteral("Empty"));
    // Adding the checkbook may have left undo steps. With the history emptied, canUndo() below
    // tells whether the failed draw registered something.
    manager->undoManager()->removeAllActions();
    // A checkbook without a next number draws nothing: the result is null, the checkbook doesn't
    // start counting at 1, and no undo step is left.
    EXPECT_TRUE(none->generateCheckNumber().isNull());
    EXPECT_TRUE(none->nextCheckNumber().isNull());
    EXPECT_FALSE(manager->undoManager()->canUndo());
}

TEST_F(ZVCheckingAccountInfoTest, TypingACheckbookNameDrawsItsNumberOutsidePlannedAndLocked)
{
    ZVCheckbook* checkbook = addCheckbook(QStringLiteral("Book"), QStringLiteral("7"));
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
    // The transaction joins the account before its number is set, because the name of a checkbook
    // has a meaning just through the account that owns it.
    account->addTransactions({transaction});
    transaction->setNumber(QStringLiteral("Book"));
    // The typed name is replaced by the drawn number 7, and the checkbook advances to 8.
    EXPECT_EQ(transaction->number(), QStringLiteral("7"));
    EXPECT_EQ(checkbook->nextCheckNumber(), QStringLiteral("8"));

    auto* planned = QBDatabaseObject::create<ZVTransaction>(manager.get());
    planned->setStatus(ZVTransactionStatus::plannedStatus());
    account->addTransactions({planned});
    planned->setNumber(QStringLiteral("Book"));
    // A planned transaction keeps the name as text, and the checkbook stays at 8. No number is
    // used up for a payment that has not been made.
    EXPECT_EQ(planned->number(), QStringLiteral("Book"));
    EXPECT_EQ(checkbook->nextCheckNumber(), QStringLiteral("8"));
}

TEST_F(ZVCheckingAccountInfoTest, NamesDefaultAndEveryChangeAnnouncesTheCompletionsOnce)
{
    ZVCheckbook* checkbook = addCheckbook(QString());
    EXPECT_EQ(checkbook->name(), QStringLiteral("New Checkbook"));
    EXPECT_EQ(announcedCompletions([&] { checkbook->setName(QStringLiteral("Book 10")); }), 1);
    manager->undoManager()->removeAllActions();
    // Setting the name it already has is no change: nothing is announced and no undo step appears.
    EXPECT_EQ(announcedCompletions([&] { checkbook->setName(QStringLiteral("Book 10")); }), 0);
    EXPECT_FALSE(manager->undoManager()->canUndo());
    ZVCard* card = nullptr;
    EXPECT_EQ(announcedCompletions([&] { card = addCard(QStringLiteral("Visa")); }), 1);
    EXPECT_EQ(announcedCompletions([&] { card->setName(QStringLiteral("Amex")); }), 1);
    // A card is offered by its name, so a new card number leaves the completions as they were.
    EXPECT_EQ(announcedCompletions([&] { card->setNumber(QStringLiteral("4970101122334455")); }), 0);
    EXPECT_EQ(announcedCompletions([&] { addCheckbook(QStringLiteral("Book 9")); }), 1);
    addCheckbook(QStringLiteral("Book 9"));
    addCard(QStringLiteral("Blue"));
    // Checkbooks come before cards, each group sorted, with 9 before 10 as numbers. The two
    // checkbooks called "Book 9" give one entry.
    EXPECT_EQ(account->numberCompletions(),
              (QStringList{QStringLiteral("Book 9"), QStringLiteral("Book 10"), QStringLiteral("Amex"), QStringLiteral("Blue")}));
    EXPECT_EQ(announcedCompletions([&] { info->removeCards({card}); }), 1);
}

TEST_F(ZVCheckingAccountInfoTest, DeletingTheInfoDeletesItsChildrenAndAChildLeavesItsSet)
{
    ZVCheckbook* kept = addCheckbook(QStringLiteral("A"));
    ZVCheckbook* gone = addCheckbook(QStringLiteral("B"));
    ZVCard* card = addCard(QStringLiteral("Visa"));
    // Deleting a checkbook by itself also takes it out of the info's set, so no deleted object is
    // left in there.
    gone->deleteObject();
    EXPECT_FALSE(info->checkbooks().contains(gone));
    // A savings account has no checking info. Changing the type deletes the info, and the deletion
    // carries on to its checkbooks and cards.
    step([&] { account->setType(ZVAccountType::savingsAccount()); });
    EXPECT_TRUE(info->isDeleted());
    EXPECT_TRUE(kept->isDeleted());
    EXPECT_TRUE(card->isDeleted());
    EXPECT_TRUE(account->numberCompletions().isEmpty());
}

TEST_F(ZVCheckingAccountInfoTest, CheckbooksAndCardsSurviveAReopen)
{
    addCheckbook(QStringLiteral("Book"), QStringLiteral("0042"));
    ZVCard* card = addCard(QStringLiteral("Visa"));
    card->setNumber(QStringLiteral("4970101122334455"));
    // The ID is noted before the reopen, since account and info point into the old manager. The ID
    // is what finds the account in the new one.
    const QString accountID = account->ID();
    saveAndReopen();
    auto* reopened = manager->objectWithID<ZVAccount>(accountID);
    ASSERT_TRUE(reopened && reopened->checkingAccountInfo());
    // The link from the info back to its account has to be restored on loading too, not just the
    // one from the account to the info.
    EXPECT_EQ(reopened->checkingAccountInfo()->account(), reopened);
    ZVCheckbook* checkbook = reopened->checkingAccountInfo()->checkbookNamed(QStringLiteral("Book"));
    ASSERT_TRUE(checkbook);
    EXPECT_EQ(checkbook->nextCheckNumber(), QStringLiteral("0042"));
    ASSERT_EQ(reopened->checkingAccountInfo()->cards().size(), 1);
    EXPECT_EQ((*reopened->checkingAccountInfo()->cards().begin())->number(), QStringLiteral("4970101122334455"));
}

TEST_F(ZVCheckingAccountInfoTest, DescriptionsNameTheItemAndTheAccount)
{
    ZVCard* card = addCard(QStringLiteral("Visa"));
    EXPECT_TRUE(card->synchronizationDescription().contains(QStringLiteral("Visa")));
    EXPECT_TRUE(card->synchronizationDescription().contains(QStringLiteral("Current")));
    // In a synchronization the card belongs under the info that holds it, not directly under the
    // account.
    EXPECT_EQ(card->synchronizationParentID(), info->ID());
}

TEST_F(ZVCheckingAccountInfoTest, AnImportedCheckbookJoinsItsInfoOrGoes)
{
    ZVCheckbook* checkbook = addCheckbook(QStringLiteral("Book"), QStringLiteral("12"));
    auto other = openDocument("other.zdb");
    // Both libraries now carry the same ID and match as one object, so what is missing in the
    // other document is the info of the checkbook.
    other->library()->setID(library->ID());
    auto* lone = dynamic_cast<ZVCheckbook*>(checkbook->importInDatabaseManager(other.get()));
    other->removeAllObjectRequests();
    ASSERT_TRUE(lone);
    // Without an info to join, an imported checkbook would belong to nothing, so it is deleted.
    EXPECT_TRUE(lone->isDeleted());

    // With its account, the info brings its checkbooks along.
    auto third = openDocument("third.zdb");
    third->library()->setID(library->ID());
    auto* imported = dynamic_cast<ZVAccount*>(account->importInDatabaseManager(third.get()));
    third->removeAllObjectRequests();
    ASSERT_TRUE(imported && imported->checkingAccountInfo());
    // The imported info has to point to the imported account and not to the one in the source
    // document.
    EXPECT_EQ(imported->checkingAccountInfo()->account(), imported);
    ZVCheckbook* brought = imported->checkingAccountInfo()->checkbookNamed(QStringLiteral("Book"));
    ASSERT_TRUE(brought);
    EXPECT_EQ(brought->nextCheckNumber(), QStringLiteral("12"));
}

} // namespace
