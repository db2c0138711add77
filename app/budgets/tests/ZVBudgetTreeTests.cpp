/*
 * Checks the budget tree (groups, budgets, items and periods) through edits, undo, saving and
 * deletion. Helpers create a node through the manager and attach it to its parent, and the tests
 * then read names, indexes and links back from the nodes. Changes to be undone are wrapped in
 * step(), so that one undo() takes back the whole group of edits. The storage tests close and
 * reopen the document, sometimes after writing rows by SQL, and find their objects again by ID.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetsGroup.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVTransaction.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"

namespace {

class ZVBudgetTreeTest : public ZVModelTest {
protected:
    // The base fixture must come first because it provides the document that addCurrency() works
    // on. The currency exists before any budget does, so a new node has one to take.
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR");
    }

    // A null parent means the top level of the library. The budget is attached before it is named,
    // so the name is checked against its real siblings, and name() may differ from the text passed
    // in.
    ZVBudget* addBudget(const QString& name, ZVAbstractBudgetParent* parent = nullptr)
    {
        auto* budget = QBDatabaseObject::create<ZVBudget>(manager.get());
        (parent ? parent : &ZVLibraryBudgets::of(library))->addBudgets({budget});
        budget->setName(name);
        return budget;
    }
    ZVBudgetsGroup* addBudgetsGroup(const QString& name, ZVAbstractBudgetParent* parent = nullptr)
    {
        auto* group = QBDatabaseObject::create<ZVBudgetsGroup>(manager.get());
        (parent ? parent : &ZVLibraryBudgets::of(library))->addBudgets({group});
        group->setName(name);
        return group;
    }
    // The category may be null, which makes an item without one. It is set before the item joins
    // the budget.
    ZVBudgetItem* addItem(ZVBudget* budget, ZVCategory* category)
    {
        auto* item = QBDatabaseObject::create<ZVBudgetItem>(manager.get());
        item->setCategory(category);
        budget->addItems({item});
        return item;
    }
    QString storedText(const QString& sql)
    {
        auto result = manager->executeQuery(manager->prepareQuery(sql));
        return result && result->next() ? result->stringForColumn(QStringLiteral("value")) : QStringLiteral("<none>");
    }
    // Returns void because ASSERT_TRUE needs that. A failing statement marks the test as failed
    // but leaves only this helper, so the calling test runs on.
    void execute(const QString& sql)
    {
        ASSERT_TRUE(manager->executeUpdate(manager->prepareQuery(sql))) << sql.toStdString();
    }

    // Now is fixed at 10:00 UTC on 27 December 2026. As a member initialiser this takes effect
    // before SetUp() runs, and the started and ended checks depend on the day.
    QBScopedClock clock{QDateTime(QDate(2026, 12, 27), QTime(10, 0), Qt::UTC)};
    ZVCurrency* euro = nullptr;
};

TEST_F(ZVBudgetTreeTest, NamesHoldNoColonAreUniqueAndNeverEmpty)
{
    // fullName() joins the levels with " : ", so a colon inside a name would read like another
    // level; it becomes a slash.
    EXPECT_EQ(addBudget("Food: Home")->name(), "Food/ Home");
    addBudget("Rent");
    ZVBudget* second = addBudget("Rent");
    EXPECT_EQ(second->name(), "Rent 2");
    // "Rent 2" is already taken by the second budget, and the number at the end is counted up
    // instead of giving "Rent 2 2".
    EXPECT_EQ(addBudget("Rent 2")->name(), "Rent 3");
    EXPECT_EQ(addBudget("")->name(), "New Budget");
    EXPECT_EQ(addBudgetsGroup("")->name(), "New Group");
    EXPECT_EQ(second->currency(), euro) << "a new node takes the first currency";
}

TEST_F(ZVBudgetTreeTest, MovingRenamesButUndoingTheMoveDoesNot)
{
    ZVBudgetsGroup* home = addBudgetsGroup("Home");
    ZVBudgetsGroup* car = addBudgetsGroup("Car");
    addBudget("Repairs", home);
    ZVBudget* repairs = addBudget("Repairs", car);
    // Both halves of the move share one step, so a single undo puts the budget back under Car
    // instead of leaving it without a parent.
    step([&] {
        car->removeBudgets({repairs});
        home->addBudgets({repairs});
    });
    EXPECT_EQ(repairs->name(), "Repairs 2");
    EXPECT_EQ(repairs->fullName(), "Home : Repairs 2");
    // Home is node 0 of the library and already holds its own Repairs at 0, so the moved budget
    // lands at 1.
    EXPECT_EQ(repairs->indexPath(), QList<qsizetype>({0, 1}));
    undo();
    EXPECT_EQ(repairs->parent(), car);
    // The undo has to restore the old name too; keeping "Repairs 2" under Car, where nothing
    // clashes, would be wrong.
    EXPECT_EQ(repairs->name(), "Repairs");
    EXPECT_EQ(repairs->index(), 0);
}

TEST_F(ZVBudgetTreeTest, ListsKeepIndexesInStepAndDetachWhatLeaves)
{
    ZVBudgetsGroup* outer = addBudgetsGroup("H");
    ZVBudgetsGroup* inner = addBudgetsGroup("G", outer);
    ZVBudget* budget = addBudget("B", inner);
    EXPECT_EQ(budget->fullName(), "H : G : B");
    ZVBudgetItem* a = addItem(budget, nullptr);
    ZVBudgetItem* b = addItem(budget, nullptr);
    ZVBudgetItem* c = addItem(budget, nullptr);
    // Taking out the middle item closes the gap: c goes from index 2 to 1. The removed item stays
    // alive with index -1 and no budget, which lets the undo put the same object back at 1.
    step([&] { budget->removeItems({b}); });
    EXPECT_EQ(a->index(), 0);
    EXPECT_EQ(c->index(), 1);
    EXPECT_EQ(b->index(), -1);
    EXPECT_EQ(b->budget(), nullptr);
    EXPECT_EQ(outer->items(), QList<ZVBudgetItem*>({a, c})) << "a group reaches every item below it";
    undo();
    EXPECT_EQ(budget->itemList(), QList<ZVBudgetItem*>({a, b, c}));
    EXPECT_EQ(b->index(), 1);
    // No node goes under itself.
    inner->addBudgets({outer});
    // outer already contains inner, so accepting it would close a cycle. The call changes nothing
    // and inner keeps its one child.
    EXPECT_EQ(inner->budgets(), QList<ZVAbstractBudget*>({budget}));
}

TEST_F(ZVBudgetTreeTest, LeavingAccountsAlsoLeaveTheRemainingTransactionsSetAsTheirOwnStep)
{
    ZVAccount* current = addAccount("Current");
    ZVAccount* savings = addAccount("Savings");
    ZVBudget* budget = addBudget("B");
    step([&] { budget->setAccounts({current, savings}); });
    step([&] { budget->setRemainingTransactionsAccounts({current}); });
    // The remaining transactions accounts must stay a subset of the accounts. Removing current
    // leaves {savings}, so the other set drops from {current} to empty, and one undo brings both
    // back.
    step([&] { budget->removeAccounts({current}); });
    EXPECT_EQ(budget->accounts(), ZVBudget::AccountSet({savings}));
    EXPECT_TRUE(budget->remainingTransactionsAccounts().isEmpty());
    undo();
    EXPECT_EQ(budget->accounts(), ZVBudget::AccountSet({current, savings}));
    EXPECT_EQ(budget->remainingTransactionsAccounts(), ZVBudget::AccountSet({current}));
    // Going forward and back again checks that undo restores recorded values. If the subset rule
    // ran while the accounts were still {savings}, it would strip current from the restored set.
    redo();
    undo();
    EXPECT_EQ(budget->remainingTransactionsAccounts(), ZVBudget::AccountSet({current}))
        << "undoing does not run the subset rule again";
}

TEST_F(ZVBudgetTreeTest, RemainingTransactionsOfAnAccountThatLeavesAreDeleted)
{
    ZVAccount* current = addAccount("Current");
    ZVCategory* food = addCategory("Food");
    ZVBudget* budget = addBudget("B");
    budget->setAccounts({current});
    budget->setRemainingTransactionsAccounts({current});
    ZVBudgetItem* item = addItem(budget, food);
    item->setStartDate(QB::dateWithYear(2026, 12, 1));
    // Nothing has made a period for this new item yet, but the call must still return one.
    ZVBudgetItemPeriod* period = item->periodForDate(QB::dateWithYear(2026, 12, 10), true);
    ASSERT_TRUE(period);
    ZVTransaction* remaining = period->remainingTransaction(current);
    ASSERT_TRUE(remaining);
    EXPECT_EQ(period->remainingTransaction(current), remaining) << "the same account gives the same transaction";
    // The transaction is dated on the last day of its period: 10 December falls in the period that
    // ends on the 31st.
    EXPECT_EQ(remaining->date(), QB::dateWithYear(2026, 12, 31));
    // The account still belongs to the budget here; leaving the remaining transactions set is
    // enough to delete its transaction.
    budget->setRemainingTransactionsAccounts({});
    EXPECT_TRUE(remaining->isDeleted());
    EXPECT_TRUE(period->remainingTransactions().isEmpty());
}

TEST_F(ZVBudgetTreeTest, PossibleItemsGoFromTheBroadestCategoryToTheItemsWithoutOne)
{
    ZVCategory* food = addCategory("Food");
    ZVCategory* restaurants = addCategory("Restaurants", food);
    ZVCategory* car = addCategory("Car");
    ZVBudget* budget = addBudget("B");
    // The items are added in a mixed order, so the expected result cannot come from list order
    // alone.
    ZVBudgetItem* other = addItem(budget, nullptr);
    ZVBudgetItem* forRestaurants = addItem(budget, restaurants);
    addItem(budget, car);
    ZVBudgetItem* forFood = addItem(budget, food);
    // Food is the parent of Restaurants and comes first, then the exact match, then the item
    // without a category. Car is not on the path and is left out.
    EXPECT_EQ(budget->possibleItemsForCategory(restaurants), QList<ZVBudgetItem*>({forFood, forRestaurants, other}));
    // With no category to match, only items that have none themselves qualify.
    EXPECT_EQ(budget->possibleItemsForCategory(nullptr), QList<ZVBudgetItem*>({other}));
    EXPECT_EQ(budget->item(food), forFood);
    step([&] { budget->sortItemsAlphabetically(); });
    EXPECT_EQ(budget->itemList().first(), other);
    EXPECT_EQ(budget->itemList().last(), forRestaurants) << "Food : Restaurants sorts after Food";
}

TEST_F(ZVBudgetTreeTest, StartedAndEndedFollowTheItemsAndNow)
{
    ZVBudget* budget = addBudget("B");
    // A budget without items has neither started nor ended.
    EXPECT_FALSE(budget->hasStarted());
    EXPECT_FALSE(budget->hasEnded());
    ZVBudgetItem* item = addItem(budget, nullptr);
    item->setStartDate(QB::dateWithYear(2027, 1, 1));
    EXPECT_FALSE(budget->hasStarted());
    item->setStartDate(QB::dateWithYear(2026, 1, 1));
    EXPECT_TRUE(budget->hasStarted());
    EXPECT_FALSE(budget->hasEnded()) << "an item without end never ends";
    item->setEndDate(QB::dateWithYear(2026, 12, 27));
    // The end date is inclusive: the item still runs on 27 December, and the budget ends only once
    // the date is the 26th, a day before now.
    EXPECT_FALSE(budget->hasEnded()) << "an item ending today has not ended";
    item->setEndDate(QB::dateWithYear(2026, 12, 26));
    EXPECT_TRUE(budget->hasEnded());
}

TEST_F(ZVBudgetTreeTest, TheTreeSurvivesSaveAndReopen)
{
    ZVAccount* current = addAccount("Current");
    ZVBudgetsGroup* group = addBudgetsGroup("Family");
    ZVBudget* empty = addBudget("Empty", group);
    ZVBudget* budget = addBudget("Main", group);
    budget->setComment("monthly");
    budget->setAccounts({current});
    ZVCategory* food = addCategory("Food");
    ZVBudgetItem* item = addItem(budget, food);
    item->setAmount(decimal("-300"));
    // The IDs are copied out first because the objects are looked up afresh in the reopened
    // document.
    const QString budgetID = budget->ID();
    const QString emptyID = empty->ID();
    saveAndReopen();
    // A budget with no accounts stores an empty JSON array, while a group, kept in the same table
    // and told apart by its class column, reads as empty text.
    EXPECT_EQ(storedText("SELECT accounts AS value FROM ZVBudget WHERE ID = '" + emptyID + "'"), "[]");
    EXPECT_EQ(storedText("SELECT remainingTransactionsAccounts AS value FROM ZVBudget WHERE ID = '" + emptyID + "'"),
              "[]");
    EXPECT_EQ(storedText("SELECT accounts AS value FROM ZVBudget WHERE class = 'ZVBudgetsGroup'"), "")
        << "a group leaves the account columns unwritten";
    auto* loaded = manager->objectWithID<ZVBudget>(budgetID);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->fullName(), "Family : Main");
    EXPECT_EQ(loaded->index(), 1);
    EXPECT_EQ(loaded->comment(), "monthly");
    ASSERT_EQ(loaded->accounts().size(), 1);
    EXPECT_EQ((*loaded->accounts().begin())->name(), "Current");
    ASSERT_EQ(loaded->itemList().size(), 1);
    ZVBudgetItem* loadedItem = loaded->itemList().first();
    EXPECT_EQ(loadedItem->amount(), decimal("-300"));
    EXPECT_EQ(loadedItem->budget(), loaded);
    ASSERT_TRUE(loadedItem->category());
    // The link has to work both ways after loading: the item knows its category and the category
    // lists the item.
    EXPECT_TRUE(loadedItem->category()->budgetItems().contains(loadedItem));
    // Only Family sits at the top level; Empty and Main must hang below it.
    EXPECT_EQ(ZVLibraryBudgets::of(library).budgets().size(), 1);
}

TEST_F(ZVBudgetTreeTest, ForeignRowsAndDamagedAccountListsAreSkippedNotTrusted)
{
    ZVAccount* current = addAccount("Current");
    ZVBudget* budget = addBudget("Main");
    budget->setAccounts({current});
    const QString budgetID = budget->ID();
    saveAndReopen();
    const QString libraryID = library->ID();
    // A row naming a class outside the budget tree, with a child; a budget
    // whose account list is not an array of texts; a row that is its own parent.
    execute("INSERT INTO ZVBudget (ID, class, name, parent, \"index\") VALUES ('x', 'ZVAccount', 'X', '" + libraryID
            + "', 5)");
    // This row is well formed by itself, but its parent is rejected, so it must not load either.
    execute("INSERT INTO ZVBudget (ID, class, name, parent, \"index\", accounts) VALUES ('x-child', 'ZVBudget', 'C', "
            "'x', 0, '[]')");
    // No lookup follows for this row; opening the document has to finish despite the parent loop.
    execute("INSERT INTO ZVBudget (ID, class, name, parent, \"index\") VALUES ('loop', 'ZVBudgetsGroup', 'L', 'loop', "
            "0)");
    // Both values are valid JSON of the wrong shape: an object, and an array of numbers. The
    // budget itself must still load, with both sets empty.
    execute("UPDATE ZVBudget SET accounts = '{\"a\": 1}', remainingTransactionsAccounts = '[1, 2]' WHERE ID = '"
            + budgetID + "'");
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), nullptr));
    // The old manager is released before the same document is opened again, and library is fetched
    // anew because it belonged to the old one.
    manager.reset();
    manager = openDocument("test.zdb");
    ASSERT_TRUE(manager);
    library = manager->library();
    EXPECT_EQ(manager->objectWithID("x"), nullptr);
    EXPECT_EQ(manager->objectWithID("x-child"), nullptr);
    auto* loaded = manager->objectWithID<ZVBudget>(budgetID);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->accounts().isEmpty());
    EXPECT_TRUE(loaded->remainingTransactionsAccounts().isEmpty());
    EXPECT_EQ(ZVBudget::accountIDsFromJSON("[\"a\",\"b\"]"), QStringList({"a", "b"}));
    // One element that is not a text discards the whole list, so "a" is not kept.
    EXPECT_TRUE(ZVBudget::accountIDsFromJSON("[\"a\", null]").isEmpty());
    EXPECT_TRUE(ZVBudget::accountIDsFromJSON("not json").isEmpty());
}

TEST_F(ZVBudgetTreeTest, DeletingRunsDepthFirstAndUndoBringsItBack)
{
    ZVBudgetsGroup* group = addBudgetsGroup("G");
    ZVBudget* budget = addBudget("B", group);
    ZVCategory* food = addCategory("Food");
    ZVBudgetItem* item = addItem(budget, food);
    item->setStartDate(QB::dateWithYear(2026, 10, 1));
    ZVBudgetItemPeriod* period = item->periodForDate(QB::dateWithYear(2026, 11, 3), true);
    ASSERT_TRUE(period);
    // Deleting the group reaches down through budget and item to the period. The category is not
    // part of the tree and survives, but must lose its link to the item.
    step([&] { group->deleteObject(true); });
    EXPECT_TRUE(group->isDeleted());
    EXPECT_TRUE(budget->isDeleted());
    EXPECT_TRUE(item->isDeleted());
    EXPECT_TRUE(period->isDeleted());
    EXPECT_FALSE(food->budgetItems().contains(item));
    EXPECT_TRUE(ZVLibraryBudgets::of(library).budgets().isEmpty());
    undo();
    EXPECT_FALSE(budget->isDeleted());
    // The comparison is by pointer, so the undo must revive the same objects, not build equal
    // ones.
    EXPECT_EQ(ZVLibraryBudgets::of(library).budgets(), QList<ZVAbstractBudget*>({group}));
    EXPECT_EQ(budget->itemList(), QList<ZVBudgetItem*>({item}));
}

} // namespace
