/*
 * Checks the tree of accounts, groups and persons: naming, moving, undo, saving, copying, import,
 * comparison and pasting. The fixture adds one currency, and the tests then build small trees
 * under the library. Tests that reopen the document get a new manager, so they look their objects
 * up again by name, place or ID instead of using earlier pointers. The last two tests cover the
 * transactions that hang on the accounts, after loading and when listed through a key path.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "foundation/QBObserverCollections.h"
#include "platform/QBKeyValueCoding.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transactions/ZVTransaction.h"

namespace {

class ZVAccountTreeTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // The first currency of the library, and so the one an account reports while it has none
        // of its own.
        euro = addCurrency("EUR");
    }

    QStringList namesOf(const QList<ZVAbstractAccount*>& nodes) const
    {
        QStringList names;
        for (const ZVAbstractAccount* node : nodes)
            names << node->name();
        return names;
    }

    ZVCurrency* euro = nullptr;
};

TEST_F(ZVAccountTreeTest, NamesHoldNoColonAndAreUniqueAmongSiblings)
{
    ZVAccountsGroup* group = addGroup("Home");
    // A colon inside a name would be confused with the " : " that joins the parts of a full name,
    // so it is replaced by a slash.
    ZVAccount* bank = addAccount("Bank: main", group);
    EXPECT_EQ(bank->name(), "Bank/ main");
    EXPECT_EQ(addAccount("Cash", group)->name(), "Cash");
    EXPECT_EQ(addAccount("Cash", group)->name(), "Cash 2");
    ZVAccount* third = addAccount("Cash", group);
    EXPECT_EQ(third->name(), "Cash 3");
    // Giving a node the name it already has is no clash with itself and must not yield "Cash 4".
    third->setName("Cash 3");
    EXPECT_EQ(third->name(), "Cash 3");
    EXPECT_EQ(addAccount("Cash")->name(), "Cash") << "another parent, other siblings";
    // An empty name is replaced by a default text that depends on the class of the node.
    EXPECT_EQ(addAccount("")->name(), "New Account");
    EXPECT_EQ(addGroup("")->name(), "New Group");
}

TEST_F(ZVAccountTreeTest, FullNameIndexPathAndDescendants)
{
    ZVAccount* top = addAccount("Wallet");
    ZVAccountsGroup* home = addGroup("Home");
    addAccount("Other", home);
    ZVAccountsGroup* banks = addGroup("Banks", home);
    ZVAccount* current = addAccount("Current", banks);
    EXPECT_EQ(top->fullName(), "Wallet");
    EXPECT_EQ(current->fullName(), "Home : Banks : Current");
    // Read from the top: Home is second in the library (1), Banks second in Home after Other (1),
    // Current first in Banks (0).
    EXPECT_EQ(current->indexPath(), QList<qsizetype>({1, 1, 0}));
    EXPECT_EQ(top->indexPath(), QList<qsizetype>({0}));
    // A node counts as its own descendant, which callers looking for a strict descendant must rule
    // out themselves.
    EXPECT_TRUE(current->isDescendantOfAccount(current));
    EXPECT_TRUE(current->isDescendantOfAccount(home));
    EXPECT_FALSE(home->isDescendantOfAccount(current));
    EXPECT_FALSE(current->isDescendantOfAccount(top));
    EXPECT_FALSE(current->isDescendantOfAccount(nullptr));
    EXPECT_EQ(current->synchronizationDescription(), "Account Home : Banks : Current");
}

TEST_F(ZVAccountTreeTest, MovingRenamesAmongNewSiblingsButUndoDoesNotRenameAgain)
{
    ZVAccountsGroup* first = addGroup("First");
    ZVAccountsGroup* second = addGroup("Second");
    ZVAccount* moving = addAccount("Cash", first);
    addAccount("Cash", second);
    // Both calls belong to one step, so that a single undo brings the account back to its first
    // parent.
    step([&] {
        first->removeAccounts({moving});
        second->addAccounts({moving});
    });
    EXPECT_EQ(moving->parent(), second);
    // The second group already holds a "Cash", so the newcomer is renamed and placed behind it at
    // index 1.
    EXPECT_EQ(moving->name(), "Cash 2");
    EXPECT_EQ(moving->index(), 1);
    undo();
    EXPECT_EQ(moving->parent(), first);
    // Undo gives back the stored name as it was, without another search for a free one.
    EXPECT_EQ(moving->name(), "Cash");
    EXPECT_EQ(namesOf(second->accounts()), QStringList({"Cash"}));
}

TEST_F(ZVAccountTreeTest, NoNodeBecomesItsOwnAncestor)
{
    ZVAccountsGroup* outer = addGroup("Outer");
    ZVAccountsGroup* inner = addGroup("Inner", outer);
    // Three ways to make a loop: a child taking its parent, a node taking itself, and a whole list
    // being replaced. They must be ignored, since a walk up the parents, as for a full name, would
    // otherwise not end.
    inner->addAccounts({outer});
    outer->addAccounts({outer});
    inner->setAccounts({outer});
    EXPECT_TRUE(inner->accounts().isEmpty());
    EXPECT_EQ(outer->parent(), library);
    EXPECT_EQ(outer->fullName(), "Outer");
}

TEST_F(ZVAccountTreeTest, CurrencyFallsBackToTheFirstAndANoOpRecordsNothing)
{
    ZVCurrency* dollar = addCurrency("USD", "0.9");
    ZVAccount* account = addAccount("Current");
    EXPECT_EQ(account->currency(), euro);
    const qsizetype steps = manager->undoManager()->undoCount();
    const qint64 modifications = account->modificationsCount();
    // The account shows the euro only as a fallback and has no currency set, so setting null
    // changes nothing and may record neither an undo step nor a modification.
    account->setCurrency(nullptr);
    EXPECT_EQ(manager->undoManager()->undoCount(), steps);
    EXPECT_EQ(account->modificationsCount(), modifications);
    step([&] { account->setCurrency(dollar); });
    EXPECT_EQ(account->currency(), dollar);
    undo();
    // Undo goes back to having no currency, which shows as the first one again.
    EXPECT_EQ(account->currency(), euro);
    // A missing warning balance is stored as zero, so readers need not handle not-a-number.
    account->setWarningBalance(QBDecimal::notANumber());
    EXPECT_EQ(account->warningBalance().toString(), "0");
}

TEST_F(ZVAccountTreeTest, TreeIsSavedAndLoadedByClassWithItsColumns)
{
    ZVAccountsGroup* home = addGroup("Home");
    ZVAccount* current = addAccount("Current", home);
    current->setType(ZVAccountType::savingsAccount());
    current->setNumber("FR76 1234");
    current->setComment("joint");
    current->setWarningBalance(decimal("-50.5"));
    auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
    // The empty name becomes "New Person", which is what the reloaded list is expected to show.
    person->setName("");
    home->addAccounts({person});
    addAccount("Wallet");
    saveAndReopen();

    ASSERT_EQ(library->accounts().size(), 2);
    auto* loadedHome = dynamic_cast<ZVAccountsGroup*>(library->accounts()[0]);
    ASSERT_TRUE(loadedHome);
    EXPECT_EQ(namesOf(loadedHome->accounts()), QStringList({"Current", "New Person"}));
    auto* loaded = dynamic_cast<ZVAccount*>(loadedHome->accounts()[0]);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->parent(), loadedHome);
    EXPECT_EQ(loaded->type(), ZVAccountType::savingsAccount());
    EXPECT_EQ(loaded->number(), "FR76 1234");
    EXPECT_EQ(loaded->comment(), "joint");
    EXPECT_EQ(loaded->warningBalance().toString(), "-50.5");
    EXPECT_EQ(loaded->currency(), library->firstCurrency());
    EXPECT_TRUE(dynamic_cast<ZVPerson*>(loadedHome->accounts()[1]));
    // The flat list counts the group as well: Home, Current, New Person and Wallet make 4.
    EXPECT_EQ(library->flatAccounts(true).size(), 4);
    EXPECT_EQ(library->includedInTotalAccounts().size(), 2);

    // Reads the column directly, because the text stored for a type is part of the file format:
    // existing documents depend on it staying the same.
    auto rows = manager->executeQuery(
        manager->prepareQuery(QStringLiteral("SELECT type FROM ZVAccount WHERE name = 'Current'")));
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->stringForColumn("type"), "ZVAccountType.SavingsAccount");
}

TEST_F(ZVAccountTreeTest, DamagedRowsAreSkipped)
{
    ZVAccountsGroup* home = addGroup("Home");
    addAccount("Current", home);
    saveAndReopen();
    // Used as parent of the two rows with a wrong class, so that they would appear at the top
    // level if they were accepted.
    const QString libraryID = library->ID();
    // An unknown class, a row that is its own parent, and two rows that hold each other.
    ASSERT_TRUE(manager->executeStatements(
        QStringLiteral("INSERT INTO ZVAccount (ID, class, name, parent, \"index\") VALUES "
                       "('odd', 'QBRule', 'Odd', '%1', 5), ('self', 'ZVAccountsGroup', 'Self', 'self', 0), "
                       "('a', 'ZVAccountsGroup', 'A', 'b', 0), ('b', 'ZVAccountsGroup', 'B', 'a', 0), "
                       "('bad', 'Nonsense', 'Bad', '%1', 6)")
            .arg(libraryID),
        nullptr));
    // The old manager is closed before the same file is opened again, so that the inserted rows
    // are read from disk.
    manager.reset();
    manager = openDocument("test.zdb");
    library = manager->library();
    EXPECT_EQ(namesOf(library->accounts()), QStringList({"Home"}));
    // Rows that hang only on themselves or on each other never reach the library, so no object may
    // be registered for them.
    EXPECT_EQ(manager->objectWithID("self"), nullptr);
    EXPECT_EQ(manager->objectWithID("a"), nullptr);
}

TEST_F(ZVAccountTreeTest, DeletingAGroupDeletesItsSubtreeAndUndoBringsItBack)
{
    ZVAccountsGroup* home = addGroup("Home");
    ZVAccountsGroup* banks = addGroup("Banks", home);
    ZVAccount* current = addAccount("Current", banks);
    ZVAccount* wallet = addAccount("Wallet");
    step([&] { home->deleteObject(); });
    // The deleted nodes can still be asked through their pointers, because the undo step needs the
    // same objects to bring them back.
    EXPECT_TRUE(home->isDeleted());
    EXPECT_TRUE(banks->isDeleted());
    EXPECT_TRUE(current->isDeleted());
    EXPECT_EQ(library->accounts(), QList<ZVAbstractAccount*>({wallet}));
    // The deletion is also remembered by ID, apart from the object's own flag.
    EXPECT_TRUE(manager->isObjectDeleted(current->ID()));
    undo();
    EXPECT_FALSE(current->isDeleted());
    // Home returns to its old place before Wallet, not to the end of the list.
    EXPECT_EQ(namesOf(library->accounts()), QStringList({"Home", "Wallet"}));
    EXPECT_EQ(current->fullName(), "Home : Banks : Current");
}

TEST_F(ZVAccountTreeTest, CopiesKeepTheTreeOnceAndImportsFollowTheirParent)
{
    ZVAccountsGroup* home = addGroup("Home");
    ZVAccount* current = addAccount("Current", home);
    auto copy = QB::copyDatabaseManager(*manager);
    ZVLibrary* copiedLibrary = ZVLibrary::libraryOf(copy.get());
    ASSERT_TRUE(copiedLibrary);
    ASSERT_EQ(copiedLibrary->accounts().size(), 1);
    auto* copiedHome = dynamic_cast<ZVAccountsGroup*>(copiedLibrary->accounts()[0]);
    ASSERT_TRUE(copiedHome);
    ASSERT_EQ(copiedHome->accounts().size(), 1);
    // The child in the copied tree and the object registered under its ID must be one and the
    // same, or a change to one would miss the other.
    EXPECT_EQ(copiedHome->accounts()[0], copy->objectWithID(current->ID()));
    EXPECT_EQ(copiedHome->accounts()[0]->parent(), copiedHome);
    EXPECT_EQ(copiedHome->accounts()[0]->currency(), copy->objectWithID(euro->ID()));

    // Another copy of the same document: its library has the same identity.
    auto other = openDocument("other.zdb");
    // With the same library ID in both documents, a parent reference to the library can be
    // resolved in the target.
    other->library()->setID(library->ID());
    auto* otherEuro = QBDatabaseObject::create<ZVCurrency>(other.get());
    // A currency created here has an ID of its own, different from the euro's, and is the only one
    // in this document.
    other->library()->addCurrencies({otherEuro});
    // The child alone: its parent never arrives, so it takes itself away again.
    auto* orphan = dynamic_cast<ZVAbstractAccount*>(current->importInDatabaseManager(other.get()));
    // Ends the wait for objects that have not arrived. Home was not imported, so the account's
    // request for its parent stays unanswered and the account deletes itself.
    other->removeAllObjectRequests();
    ASSERT_TRUE(orphan);
    EXPECT_TRUE(orphan->isDeleted());
    // Parent first, then the child: it joins it, with the target's currency.
    home->importInDatabaseManager(other.get());
    // The same account a second time: the copy that was deleted above must not keep it from
    // arriving now.
    auto* child = dynamic_cast<ZVAbstractAccount*>(current->importInDatabaseManager(other.get()));
    other->removeAllObjectRequests();
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->isDeleted());
    EXPECT_EQ(child->fullName(), "Home : Current");
    EXPECT_EQ(child->currency(), otherEuro);
}

TEST_F(ZVAccountTreeTest, ComparesParentCommentCurrencyAndWarningBalance)
{
    ZVAccountsGroup* home = addGroup("Home");
    ZVAccount* current = addAccount("Current", home);
    ZVAccount* wallet = addAccount("Wallet");
    // Comparing a node with itself gives the baseline: no difference at all.
    EXPECT_TRUE(current->compareWithObject(current).isEmpty());
    wallet->setComment("cash");
    wallet->setWarningBalance(decimal("10"));
    // The euro is already the first currency, so the dollar differs from the one Current falls
    // back to.
    wallet->setCurrency(addCurrency("USD"));
    QStringList titles;
    for (const QBSynchronizationChangePtr& change : current->compareWithObject(wallet))
        titles << change->title();
    // The titles are searched one by one, not compared as a list, because the two accounts differ
    // in other ways too, such as their names.
    EXPECT_TRUE(titles.contains("Place in the account list"));
    EXPECT_TRUE(titles.contains("Comment"));
    EXPECT_TRUE(titles.contains("Currency"));
    EXPECT_TRUE(titles.contains("Warning balance"));
}

TEST_F(ZVAccountTreeTest, DuplicatedGroupCarriesItsChildren)
{
    ZVAccountsGroup* home = addGroup("Home");
    addAccount("Current", home);
    QBError error;
    const QByteArray archive = manager->archivedDataWithRootObject(home, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.message().toStdString();
    // A pasted archive decodes only the classes of the call site.
    EXPECT_EQ(manager->unarchiveObjectWithData(archive, {&ZVAccountsGroup::staticClass()}), nullptr);
    QList<const QBClass*> classes = ZVAccount::archiveClasses();
    classes << &ZVAccountsGroup::staticClass() << &ZVPerson::staticClass();
    auto* duplicate = dynamic_cast<ZVAccountsGroup*>(manager->unarchiveObjectWithData(archive, classes, &error));
    ASSERT_TRUE(duplicate) << error.message().toStdString();
    // The duplicate lives in the same manager as the original and so needs an ID of its own.
    EXPECT_NE(duplicate->ID(), home->ID());
    ASSERT_EQ(duplicate->accounts().size(), 1);
    EXPECT_EQ(duplicate->accounts()[0]->parent(), duplicate);
    EXPECT_EQ(duplicate->accounts()[0]->name(), "Current");
    // The currency is not duplicated along with the group: the pasted account uses the euro
    // already in the library.
    EXPECT_EQ(duplicate->accounts()[0]->currency(), euro);
}

} // namespace

TEST_F(ZVAccountTreeTest, EachTransactionRowIsOneRegisteredObjectOfItsAccount)
{
    ZVAccountsGroup* home = addGroup("Home");
    QList<ZVAccount*> accounts {addAccount("Current", home), addAccount("Savings"), addAccount("Card", home)};
    QHash<QString, QSet<QString>> stored; // account ID -> its transactions' IDs
    step([&] {
        for (int i = 0; i < 30; ++i) {
            // The remainders give Current 10 transactions and Savings 20, in mixed order (0 to
            // Current, 1, 2 and 3 to Savings, 4 to Current), so neighbouring rows often belong to
            // different accounts. Card gets none and covers the empty case.
            ZVAccount* owner = accounts.at(i % 3 == 2 ? 1 : i % 2);
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            owner->addTransactions({transaction});
            stored[owner->ID()].insert(transaction->ID());
        }
    });
    // Taken before reopening, since the account pointers belong to the manager that is about to
    // go.
    const QString savingsID = accounts.at(1)->ID();
    saveAndReopen();
    // A row stored without an ID joins its account under a fresh one.
    ASSERT_TRUE(manager->executeStatements(
        QStringLiteral("INSERT INTO ZVTransaction (ID, account) VALUES ('', '%1')").arg(savingsID), nullptr));
    manager.reset();
    manager = openDocument("test.zdb");
    qsizetype registered = 0;
    QSet<QString> fresh;
    for (QBDatabaseObject* object : manager->allObjects()) {
        auto* account = dynamic_cast<ZVAccount*>(object);
        if (!account) {
            registered += dynamic_cast<ZVTransaction*>(object) ? 1 : 0;
            continue;
        }
        QSet<QString> IDs;
        for (ZVTransaction* transaction : account->transactions()) {
            EXPECT_EQ(transaction->account(), account);
            // Looking the ID up must lead back to this very object; a second object made for the
            // same row would fail here.
            EXPECT_EQ(manager->objectWithID(transaction->ID()), transaction);
            if (!stored.value(account->ID()).contains(transaction->ID()))
                fresh.insert(transaction->ID());
            else
                IDs.insert(transaction->ID());
        }
        EXPECT_EQ(IDs, stored.value(account->ID())) << account->name().toStdString();
        if (account->ID() == savingsID) {
            ASSERT_EQ(fresh.size(), 1);
            EXPECT_FALSE(fresh.begin()->isEmpty());
        }
    }
    // The set gathers unknown IDs over the accounts, so one entry at the end means that the added
    // row joined Savings and nothing else appeared.
    EXPECT_EQ(fresh.size(), 1);
    // The 30 created transactions and the one inserted by hand, counted among the manager's
    // objects whether or not an account holds them.
    EXPECT_EQ(registered, 31);
}

TEST_F(ZVAccountTreeTest, ShownTransactionsAreReadAsKeyValueCodingListsThem)
{
    ZVAccountsGroup* home = addGroup("Home");
    QList<ZVAccount*> accounts {addAccount("Current", home), addAccount("Savings", home), addAccount("Empty")};
    step([&] {
        for (int i = 0; i < 40; ++i)
            accounts.at(i % 3 == 0 ? 1 : 0)->addTransactions({QBDatabaseObject::create<ZVTransaction>(manager.get())});
    });
    // An account's own set, and a group's gathered from its accounts, in the same order.
    const QBKeyPath path(QStringLiteral("transactions"));
    for (ZVAbstractAccount* node : QList<ZVAbstractAccount*> {accounts.at(0), accounts.at(1), accounts.at(2), home}) {
        SCOPED_TRACE(node->name().toStdString());
        QList<QBRuntimeObject*> expected;
        // The generic key-value path gives the reference list; its wrapped elements are turned
        // back into objects to compare them by identity.
        for (const QVariant& element : qbValueForKeyPath(node, path).toList())
            expected.append(qbUnwrap(element));
        QList<QBRuntimeObject*> read;
        // The direct reading must accept the path for the empty account and the group as well;
        // false would mean that it did not handle it.
        ASSERT_TRUE(QBObserverCollections::appendObjects(node, path, read));
        EXPECT_EQ(read, expected);
    }
    // Guards against two equally incomplete lists: the group must gather 26 + 14 = 40.
    EXPECT_EQ(home->transactions().size(), 40);
}
