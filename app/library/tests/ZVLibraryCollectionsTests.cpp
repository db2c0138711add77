/*
 * Checks how the library keeps its collections through saving, reopening, undo, copying and
 * comparison with another copy. Tests build members through the fixture, then either reopen the
 * document or copy its manager and compare lists of identifiers, as the same member is a different
 * object there. Undo tests compare the objects themselves, along with their parents and indexes.
 * The comparison test works with three libraries, the document's and two copies, and shows that
 * accepting a change acts on the document's one.
 */
#include "ZVModelTestSupport.h"

#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTax.h"
#include "platform/QBUndoManager.h"
#include "reports/ZVReport.h"
#include "rules/QBRule.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBSynchronizationChange.h"

namespace {

class ZVLibraryCollectionsTest : public ZVModelTest {
protected:
    QBRule* addRule(const QString& name)
    {
        auto* rule = QBDatabaseObject::create<QBRule>(manager.get());
        rule->setName(name);
        library->addRules({rule});
        return rule;
    }

    // Keeps the list's order, so comparing two results checks both the members and their sequence,
    // even between two managers.
    template <class T>
    static QStringList IDs(const QList<T*>& list)
    {
        QStringList result;
        for (const T* item : list)
            result.append(item->ID());
        return result;
    }
};

TEST_F(ZVLibraryCollectionsTest, OpeningReadsOnlyTheTopLevelRowsOfEachCollectionInTheirStoredOrder)
{
    addCurrency("EUR");
    addCurrency("USD");
    ZVCategory* food = addCategory("Food");
    addCategory("Bread", food);
    addTax("VAT");
    ZVAccountsGroup* group = addGroup("Group");
    addAccount("Inner", group);
    addAccount("Top");
    // Added against the alphabet, so a library that sorted its rules by name on opening would be
    // noticed.
    addRule("B");
    addRule("A");
    // The identifiers are noted before reopening, because afterwards the library is another object
    // with newly read members.
    const QStringList currencies = IDs(library->currencies());
    const QStringList accounts = IDs(library->accounts());
    const QStringList rules = IDs(library->rules());
    ASSERT_TRUE(ZVLibraryReports::of(library).inlineReport());
    const QString inlineReportID = ZVLibraryReports::of(library).inlineReport()->ID();

    saveAndReopen();
    EXPECT_EQ(IDs(library->currencies()), currencies);
    ASSERT_EQ(library->categories().size(), 1);
    // "Bread" must appear under "Food" and not beside it: the top level holds one category, and
    // the child is reached through its parent.
    EXPECT_EQ(library->categories().first()->categories().size(), 1) << "children come with their parent";
    EXPECT_EQ(library->taxes().size(), 1);
    EXPECT_EQ(IDs(library->accounts()), accounts);
    EXPECT_EQ(IDs(library->rules()), rules);
    EXPECT_TRUE(ZVLibrarySecurities::of(library).securities().isEmpty());
    ASSERT_TRUE(ZVLibraryReports::of(library).inlineReport()) << "the row without parent";
    EXPECT_EQ(ZVLibraryReports::of(library).inlineReport()->ID(), inlineReportID);
    EXPECT_TRUE(ZVLibraryReports::of(library).reports().isEmpty()) << "the inline report is not in the tree";
}

TEST_F(ZVLibraryCollectionsTest, ARowOfAnUnknownClassIsSkippedWithItsChildren)
{
    ZVAccount* kept = addAccount("Kept");
    const QString keptID = kept->ID();
    ZVAccountsGroup* group = addGroup("Group");
    addAccount("Inside", group);
    const QString groupID = group->ID();
    QBError error;
    // The rows have to be in the database before the update below can change one of them.
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error));
    // Changes the stored class name past the object model. The group's row keeps its identifier,
    // and its child still refers to it.
    auto update = manager->prepareQuery(QStringLiteral("UPDATE ZVAccount SET class = 'ZVNoSuchAccount' WHERE ID = :ID"));
    update->setString(groupID, QStringLiteral("ID"));
    ASSERT_TRUE(manager->executeUpdate(update));
    // The old manager still holds the group as a proper object, so the document must be closed and
    // read anew for the changed row to matter.
    manager.reset();
    manager = openDocument(QStringLiteral("test.zdb"), true);
    ASSERT_TRUE(manager);
    library = manager->library();
    ASSERT_EQ(library->accounts().size(), 1);
    EXPECT_EQ(library->accounts().first()->ID(), keptID);
    // Counting the accounts of the whole manager also shows that "Inside" was not loaded and moved
    // to the top level.
    EXPECT_EQ(manager->objectsOfClass<ZVAccount>().size(), 1) << "the unknown row's children stay unread";
}

TEST_F(ZVLibraryCollectionsTest, OrderedRemovalUndoesAndRedoesWithParentsAndIndexes)
{
    ZVAccount* a = addAccount("A");
    ZVAccount* b = addAccount("B");
    ZVAccount* c = addAccount("C");
    const qint64 libraryModifications = library->modificationsCount();

    // Both indexes refer to the list before the removal: 0 and 2 are A and C, and B moves to 0.
    // Removing them one after the other with the same numbers would miss C, since the list has
    // only two entries after the first removal.
    step([&] { library->removeAccountsAtIndexes({0, 2}); });
    EXPECT_EQ(library->accounts(), QList<ZVAbstractAccount*>({b}));
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(a->index(), -1);
    EXPECT_EQ(b->index(), 0);

    undo();
    EXPECT_EQ(library->accounts(), QList<ZVAbstractAccount*>({a, b, c}));
    // Undo has to give back the parent and the index as well as the place in the list, since the
    // removal set them to null and -1.
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(library->accounts()[i]->parent(), library);
        EXPECT_EQ(library->accounts()[i]->index(), i);
    }
    redo();
    EXPECT_EQ(library->accounts(), QList<ZVAbstractAccount*>({b}));
    // Adding or removing an account changes the account's parent and index, not the library's own
    // row, so the library's count stays the same through removal, undo and redo.
    EXPECT_EQ(library->modificationsCount(), libraryModifications) << "members carry their own membership";
}

TEST_F(ZVLibraryCollectionsTest, IndexOnlyAndUnorderedCollectionsUndoAndEqualContentRegistersNothing)
{
    ZVTax* first = addTax("A");
    ZVTax* second = addTax("B");
    step([&] { library->setTaxes({second, first}); });
    EXPECT_EQ(first->index(), 1);
    undo();
    EXPECT_EQ(library->taxes(), QList<ZVTax*>({first, second}));
    EXPECT_EQ(first->index(), 0);

    // Schedules are not stored yet: any stored object stands in for one.
    auto* schedule = QBDatabaseObject::create<ZVCategory>(manager.get());
    auto* other = QBDatabaseObject::create<ZVCategory>(manager.get());
    step([&] { library->addScheduledTransactions({schedule}); });
    // Adding and replacing are two separate steps, so one undo brings back the first schedule and
    // does not empty the set.
    step([&] { library->setScheduledTransactions({other}); });
    EXPECT_EQ(library->scheduledTransactions(), QSet<QBDatabaseObject*>({other}));
    undo();
    EXPECT_EQ(library->scheduledTransactions(), QSet<QBDatabaseObject*>({schedule}));
    redo();
    EXPECT_EQ(library->scheduledTransactions(), QSet<QBDatabaseObject*>({other}));

    // Clears the steps made so far; otherwise the last check could not tell whether the calls
    // below registered something.
    manager->undoManager()->removeAllActions();
    library->setTaxes({first, second});
    library->setScheduledTransactions({other});
    library->setAccounts(library->accounts());
    // After the redo this schedule is not in the set, so removing it changes nothing. The same
    // holds for the null in the next call.
    library->removeScheduledTransactions({schedule});
    ZVLibrarySecurities::of(library).removeSecurities({nullptr});
    EXPECT_FALSE(manager->undoManager()->canUndo());
}

TEST_F(ZVLibraryCollectionsTest, RuleSortIsOneUndoStepOrderingDigitRunsByValue)
{
    QBRule* ten = addRule("item 10");
    QBRule* two = addRule("Item 2");
    QBRule* alpha = addRule("alpha");
    step([&] { library->sortRulesAlphabetically(); });
    // Case is ignored and the digits are compared as numbers, so 2 comes before 10; compared
    // character by character, "10" would come first.
    EXPECT_EQ(library->rules(), QList<QBAbstractRule*>({alpha, two, ten}));
    EXPECT_EQ(ten->index(), 2);
    undo();
    EXPECT_EQ(library->rules(), QList<QBAbstractRule*>({ten, two, alpha}));
}

TEST_F(ZVLibraryCollectionsTest, NewIdentifierMarksTheParentedMembersOnly)
{
    // Accounts, categories and rules are expected to be marked when the library's identifier
    // changes, while currencies and taxes are not.
    const QStringList marked{addAccount("A")->ID(), addCategory("Food")->ID(), addRule("R")->ID()};
    const QStringList unmarked{addCurrency("EUR")->ID(), addTax("VAT")->ID()};
    saveAndReopen();
    auto count = [&](const QString& ID) { return manager->objectWithID(ID)->modificationsCount(); };
    QMap<QString, qint64> before;
    // The counts are taken after reopening, so the changes made while building the members play no
    // part.
    for (const QString& ID : marked + unmarked)
        before[ID] = count(ID);

    library->setID(library->ID());
    for (const QString& ID : marked)
        EXPECT_EQ(count(ID), before[ID]) << "same identifier: nothing";

    // The marked members are written again by the next save. Without that they would still be
    // stored under the old identifier, and the reopened library would not find them.
    library->setID(QStringLiteral("NEW-LIBRARY-ID"));
    for (const QString& ID : marked)
        EXPECT_GT(count(ID), before[ID]);
    for (const QString& ID : unmarked)
        EXPECT_EQ(count(ID), before[ID]);

    saveAndReopen();
    EXPECT_EQ(library->ID(), QStringLiteral("NEW-LIBRARY-ID"));
    EXPECT_EQ(library->accounts().size(), 1) << "members found under the new identifier";
    EXPECT_EQ(library->categories().size(), 1);
    EXPECT_EQ(library->rules().size(), 1);
}

TEST_F(ZVLibraryCollectionsTest, CopyKeepsEveryCollectionInOrder)
{
    addCurrency("EUR");
    addCurrency("USD");
    addCategory("B");
    addCategory("A");
    addAccount("Y");
    addAccount("X");
    addRule("R2");
    addRule("R1");
    addTax("T");
    auto copy = QB::copyDatabaseManager(*manager);
    ZVLibrary* copied = ::library(copy.get());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->ID(), library->ID());
    EXPECT_EQ(IDs(copied->currencies()), IDs(library->currencies()));
    EXPECT_EQ(IDs(copied->categories()), IDs(library->categories()));
    EXPECT_EQ(IDs(copied->accounts()), IDs(library->accounts()));
    EXPECT_EQ(IDs(copied->rules()), IDs(library->rules()));
    EXPECT_EQ(IDs(copied->taxes()), IDs(library->taxes()));
    // The copied members must belong to the copy's manager; one still tied to the original would
    // mix the two documents.
    EXPECT_EQ(copied->accounts().first()->databaseManager(), copy.get());
}

TEST_F(ZVLibraryCollectionsTest, OrderComparisonGivesOneChangePerReorderedCollection)
{
    ZVAccount* a = addAccount("A");
    ZVAccount* b = addAccount("B");
    ZVCategory* food = addCategory("Food");
    ZVCategory* car = addCategory("Car");
    addCurrency("EUR");
    auto copy = QB::copyDatabaseManager(*manager);
    ZVLibrary* mine = ::library(copy.get());

    // The other copy: the same members, accounts reordered, categories in the
    // same order with one the document lacks.
    auto other = QB::copyDatabaseManager(*manager);
    ZVLibrary* theirs = ::library(other.get());
    theirs->setAccounts({theirs->accounts()[1], theirs->accounts()[0]});
    auto* extra = QBDatabaseObject::create<ZVCategory>(other.get());
    // The extra category goes between "Food" and "Car". Leaving it out, both sides have the same
    // sequence, so it must not count as a reordering.
    theirs->insertCategories({extra}, {1});

    QBSynchronizationChangeList changes = mine->compareWithObject(theirs);
    // Only the accounts differ in the order of the members both sides share, and two swapped
    // accounts still make a single change.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first()->title(), QStringLiteral("Order of the accounts"));

    // Keeping the other side reorders the document's library, undoably.
    changes.first()->otherBlock()();
    // The comparison ran on the copy, but the result is checked on the document's own library,
    // where the pointers a and b are still valid.
    EXPECT_EQ(library->accounts(), QList<ZVAbstractAccount*>({b, a}));
    EXPECT_EQ(a->index(), 1);
    // Accepting the order of the accounts does not bring in the category that only the other copy
    // has.
    EXPECT_EQ(library->categories(), QList<ZVCategory*>({food, car}));
}

} // namespace
