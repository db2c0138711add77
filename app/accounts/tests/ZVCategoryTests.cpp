/*
 * Exercises the category tree of a document through its public calls, from naming and moving to
 * merging, undo, storage and synchronization. The tests build small trees with addCategory(),
 * where a category made without a parent lands at the library's top level, then change them and
 * read back names, parents and positions. Changes that have to be taken back by one undo() are
 * wrapped in step(). After saveAndReopen() the objects are looked up again from library, because
 * the earlier pointers belong to the manager that was replaced.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVCategory.h"
#include "budgets/ZVBudgetItem.h"
#include "invoicing/ZVInvoiceItem.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"

namespace {

using ZVCategoryTest = ZVModelTest;

// Keeps the order of the list, so comparing the result with a QStringList checks the positions as
// well as the names.
QStringList namesOf(const QList<ZVCategory*>& categories)
{
    QStringList names;
    for (const ZVCategory* category : categories)
        names << category->name();
    return names;
}

TEST_F(ZVCategoryTest, NamesAreUniqueAmongSiblingsNeverEmptyAndWithoutColon)
{
    ZVCategory* food = addCategory("Food");
    // The number starts at 2 and goes to the first free one: with "Food" taken the name is "Food
    // 2", with both taken it is "Food 3".
    EXPECT_EQ(addCategory("Food")->name(), "Food 2");
    EXPECT_EQ(addCategory("Food")->name(), "Food 3");
    // Uniqueness counts among the children of one parent, so the same name is free again below
    // Food.
    EXPECT_EQ(addCategory("Food", food)->name(), "Food");
    // The colon separates the levels in full names and object paths. Left inside a name it would
    // read as a further level, so a slash takes its place.
    EXPECT_EQ(addCategory("Car: fuel")->name(), "Car/ fuel");
    // The default name for empty input goes through the same numbering, which is why a second
    // empty name ends in 2.
    EXPECT_EQ(addCategory("")->name(), "New Category");
    EXPECT_EQ(addCategory("")->name(), "New Category 2");
}

TEST_F(ZVCategoryTest, MovingRenamesButUndoingTheMoveDoesNot)
{
    ZVCategory* home = addCategory("Home");
    ZVCategory* car = addCategory("Car");
    addCategory("Repairs", home);
    ZVCategory* repairs = addCategory("Repairs", car);
    // Both calls share one step, so the single undo() below takes back the adding and the removal
    // together.
    step([&] {
        car->removeCategories({repairs});
        home->addCategories({repairs});
    });
    // Home already has a child named Repairs, so the newcomer gets the number on arrival.
    EXPECT_EQ(repairs->name(), "Repairs 2");
    EXPECT_EQ(repairs->fullName(), "Home : Repairs 2");
    undo();
    EXPECT_EQ(repairs->parent(), car);
    // Undo has to put the old name back as it was. Car has no other Repairs, and keeping "Repairs
    // 2" would leave a trace of a move that was undone.
    EXPECT_EQ(repairs->name(), "Repairs");
    EXPECT_EQ(repairs->index(), 0);
}

TEST_F(ZVCategoryTest, TreeQueriesStopAtTheRoot)
{
    ZVCategory* transport = addCategory("Transport");
    ZVCategory* car = addCategory("Car", transport);
    ZVCategory* fuel = addCategory("Fuel", car);
    EXPECT_EQ(transport->level(), 0);
    // The level counts the categories above this one: Transport 0, Car 1, Fuel 2. The library at
    // the root is not counted, nor does it show in fullName().
    EXPECT_EQ(fuel->level(), 2);
    EXPECT_EQ(transport->fullName(), "Transport");
    EXPECT_EQ(fuel->fullName(), "Transport : Car : Fuel");
    // One index per level from the top down. Each category here is the first of its siblings,
    // hence three zeros.
    EXPECT_EQ(fuel->indexPath(), QList<qsizetype>({0, 0, 0}));
    // A category counts as its own descendant, so a loop check built on this call also covers
    // adding a category to itself.
    EXPECT_TRUE(fuel->isDescendantOfCategory(fuel));
    EXPECT_TRUE(fuel->isDescendantOfCategory(transport));
    EXPECT_FALSE(transport->isDescendantOfCategory(car));
    EXPECT_FALSE(fuel->isDescendantOfCategory(nullptr));
    EXPECT_FALSE(transport->isLeaf());
    EXPECT_TRUE(fuel->isLeaf());
    // No category goes under itself or a descendant.
    fuel->addCategories({transport});
    // setCategories() would replace the children of Car, so the refusal has to come before the old
    // list is dropped. Otherwise Fuel would be lost.
    car->setCategories({transport});
    EXPECT_TRUE(fuel->categories().isEmpty());
    EXPECT_EQ(namesOf(car->categories()), QStringList({"Fuel"})) << "a list holding an ancestor is refused whole";
}

TEST_F(ZVCategoryTest, ObjectPathsFindOrMakeEachLevelOnce)
{
    ZVCategory* car = library->createCategoryForObjectPath("Transport : Car");
    ASSERT_TRUE(car);
    EXPECT_EQ(car->fullName(), "Transport : Car");
    // Spaces around the colon don't matter. The same pointer and a top level of one show that the
    // path was found, not made a second time.
    EXPECT_EQ(library->createCategoryForObjectPath("Transport:Car"), car);
    EXPECT_EQ(library->categories().size(), 1);
    // None of the three levels exists yet, so one call makes them all and returns the deepest, C
    // at level 2.
    ZVCategory* deep = library->createCategoryForObjectPath("A : B : C");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->level(), 2);
    EXPECT_EQ(namesOf(library->categories()), QStringList({"Transport", "A"}));
    // A path of blanks names no level. It gives null and not a category with the default name.
    EXPECT_EQ(library->createCategoryForObjectPath("  "), nullptr);
}

TEST_F(ZVCategoryTest, MergingFoldsTheSubtreeIntoTheTargetAndRefusesLoops)
{
    ZVCategory* a = addCategory("A");
    ZVCategory* ownChild = addCategory("Own", a);
    ZVCategory* b = addCategory("B");
    ZVCategory* c = addCategory("C", b);
    auto* budgetItem = QBDatabaseObject::create<ZVBudgetItem>(manager.get());
    // The budget item hangs on B and the invoice item one level deeper on C, so the merge has to
    // reach both kinds of item and the whole subtree.
    budgetItem->setCategory(b);
    auto* invoiceItem = QBDatabaseObject::create<ZVInvoiceItem>(manager.get());
    invoiceItem->setCategory(c);
    EXPECT_TRUE(b->budgetItems().contains(budgetItem));

    a->mergeWithCategories({b});
    EXPECT_TRUE(b->isDeleted());
    EXPECT_TRUE(c->isDeleted());
    EXPECT_EQ(budgetItem->category(), a);
    EXPECT_EQ(invoiceItem->category(), a);
    EXPECT_TRUE(a->budgetItems().contains(budgetItem));
    EXPECT_TRUE(b->budgetItems().isEmpty());
    // C is not moved below A. It is deleted with B and its items go to A, so A keeps just the
    // child it had.
    EXPECT_EQ(a->categories(), QList<ZVCategory*>({ownChild}));
    EXPECT_EQ(library->categories(), QList<ZVCategory*>({a}));

    // Merging deletes the sources with their subtrees. The parent A as a source would take the
    // target along, and the target can't be its own source, so both must survive.
    ownChild->mergeWithCategories({a, ownChild});
    EXPECT_FALSE(a->isDeleted());
    EXPECT_FALSE(ownChild->isDeleted());
}

TEST_F(ZVCategoryTest, DeletingTakesTheSubtreeAndLeavesItemsWithoutCategory)
{
    ZVCategory* a = addCategory("A");
    ZVCategory* child = addCategory("Child", a);
    auto* item = QBDatabaseObject::create<ZVBudgetItem>(manager.get());
    item->setCategory(child);
    // The deletion, the cleared category of the item and the place in the library have to come
    // back with one undo, so they belong to one step.
    step([&] { a->deleteObject(); });
    EXPECT_TRUE(child->isDeleted());
    EXPECT_EQ(item->category(), nullptr);
    EXPECT_TRUE(library->categories().isEmpty());
    undo();
    EXPECT_FALSE(child->isDeleted());
    EXPECT_EQ(item->category(), child);
    // The list compares pointers: undo revives the same objects and doesn't make new ones with
    // equal contents.
    EXPECT_EQ(library->categories(), QList<ZVCategory*>({a}));
}

TEST_F(ZVCategoryTest, SortingIsNaturalAndReachesTheWholeSubtree)
{
    // The names are added out of order and with mixed case. By character codes "Item 10" would
    // come before "item 2"; the natural order ignores case and compares 2 with 10 as numbers.
    ZVCategory* parent = addCategory("Item 10");
    addCategory("item 2");
    addCategory("Item 1");
    addCategory("b", parent);
    addCategory("A", parent);
    step([&] { library->sortCategoriesAlphabetically(); });
    EXPECT_EQ(namesOf(library->categories()), QStringList({"Item 1", "item 2", "Item 10"}));
    EXPECT_EQ(namesOf(parent->categories()), QStringList({"A", "b"}));
    // The index has to follow the new order: parent was added first and is now the third of three.
    EXPECT_EQ(parent->index(), 2);
    undo();
    EXPECT_EQ(namesOf(library->categories()), QStringList({"Item 10", "item 2", "Item 1"}));
    EXPECT_EQ(namesOf(parent->categories()), QStringList({"b", "A"}));
}

TEST_F(ZVCategoryTest, ColourIsNeverMissingAndIconsFitSixteenPoints)
{
    ZVCategory* category = addCategory("Food");
    EXPECT_EQ(category->color(), QColor(Qt::white));
    category->setColor(QColor(Qt::red));
    // An invalid QColor resets the category to white, so callers can draw color() without testing
    // it.
    category->setColor(QColor());
    EXPECT_EQ(category->color(), QColor(Qt::white));
    // Without an icon of its own the category gives a 16 by 16 swatch filled with its colour.
    const QImage swatch = category->icon();
    EXPECT_EQ(swatch.size(), QSize(16, 16));
    EXPECT_EQ(swatch.pixelColor(8, 8), QColor(Qt::white));

    QImage big(100, 50, QImage::Format_ARGB32);
    big.fill(Qt::blue);
    category->setIcon(big);
    // Sixteen points at ratio 3 allow 48 pixels a side. The longer side, 100, shrinks to 48 and
    // the other keeps the proportion: 50 * 48 / 100 = 24.
    EXPECT_EQ(category->rawIcon().size(), QSize(48, 24));
    EXPECT_EQ(category->rawIcon().devicePixelRatio(), 3.0);
    EXPECT_EQ(category->icon().size(), QSize(48, 24));
}

TEST_F(ZVCategoryTest, SubtreeIsSavedLoadedCopiedAndImported)
{
    ZVCategory* transport = addCategory("Transport");
    ZVCategory* car = addCategory("Car", transport);
    // The colour and the expense flag both differ from what a new category has, so a value lost on
    // the way to the file would show after loading.
    car->setColor(QColor(10, 20, 30));
    car->setExpense(false);
    addCategory("Fuel", car);
    addCategory("Food");
    saveAndReopen();
    EXPECT_EQ(namesOf(library->categories()), QStringList({"Transport", "Food"}));
    ZVCategory* loadedCar = library->categories()[0]->categories().value(0);
    ASSERT_TRUE(loadedCar);
    EXPECT_EQ(loadedCar->color(), QColor(10, 20, 30));
    EXPECT_FALSE(loadedCar->isExpense());
    EXPECT_EQ(loadedCar->categories().size(), 1);

    auto copy = QB::copyDatabaseManager(*manager);
    ZVLibrary* copiedLibrary = ZVLibrary::libraryOf(copy.get());
    ASSERT_EQ(copiedLibrary->categories().size(), 2);
    EXPECT_EQ(copiedLibrary->categories()[0]->categories()[0]->categories()[0]->fullName(), "Transport : Car : Fuel");
    EXPECT_EQ(copy->allObjects().size(), manager->allObjects().size()) << "each object copied once";

    auto other = openDocument("other.zdb");
    // Car is imported alone. Transport doesn't exist in the other document, so the imported
    // category has no place in the tree and ends up deleted.
    auto* imported = dynamic_cast<ZVCategory*>(loadedCar->importInDatabaseManager(other.get()));
    other->removeAllObjectRequests();
    ASSERT_TRUE(imported);
    EXPECT_TRUE(imported->isDeleted()) << "its parent is not in the other document";
}

TEST_F(ZVCategoryTest, ARowThatIsItsOwnParentIsSkipped)
{
    addCategory("Food");
    saveAndReopen();
    // The first row is its own parent, while x and y are each other's. None of them leads up to
    // the library, and a walk along their parents would never end.
    ASSERT_TRUE(manager->executeStatements(
        QStringLiteral("INSERT INTO ZVCategory (ID, parent, \"index\", name) VALUES ('loop', 'loop', 0, 'Loop'), "
                       "('x', 'y', 0, 'X'), ('y', 'x', 0, 'Y')"),
        nullptr));
    // The rows went into the file behind the loaded objects, so the document is closed and opened
    // again to make it read them.
    manager.reset();
    manager = openDocument("test.zdb");
    library = manager->library();
    EXPECT_EQ(namesOf(library->categories()), QStringList({"Food"}));
}

TEST_F(ZVCategoryTest, ASynchronizedParentMovesTheCategoryUnlessItWouldLoop)
{
    ZVCategory* a = addCategory("A");
    ZVCategory* b = addCategory("B", a);
    ZVCategory* c = addCategory("C");
    // Two copies of the same state are made before any edit: local stays as it is, other is
    // rearranged. Comparing them gives the changes, and applying a change moves the category in
    // manager.
    auto local = QB::copyDatabaseManager(*manager);
    auto other = QB::copyDatabaseManager(*manager);
    auto* otherA = other->objectWithID<ZVCategory>(a->ID());
    auto* otherB = other->objectWithID<ZVCategory>(b->ID());
    auto* otherC = other->objectWithID<ZVCategory>(c->ID());
    ZVLibrary* otherLibrary = ZVLibrary::libraryOf(other.get());
    const auto keepOtherParent = [&] {
        for (const QBSynchronizationChangePtr& change : local->objectWithID(a->ID())->compareWithObject(otherA)) {
            // The comparison may list other differences too. Just the change of parent is applied,
            // so the checks below depend on nothing else.
            if (change->title() == QLatin1String("Parent category")) {
                change->setKeepOther(true);
                change->applyChoice();
            }
        }
    };

    // The other copy holds A under C: the document follows.
    otherLibrary->removeCategories({otherA});
    otherC->addCategories({otherA});
    keepOtherParent();
    EXPECT_EQ(a->parent(), c);
    EXPECT_EQ(library->categories(), QList<ZVCategory*>({c}));

    // The other copy holds A under B, which the document holds under A: refused.
    c->removeCategories({a});
    // A is back at the top level, but behind C, because it was added last. The final check expects
    // that order.
    library->addCategories({a});
    otherC->removeCategories({otherA});
    // B has to leave A before A can go under B. While B is still a descendant of A,
    // addCategories() would refuse the loop in the other copy too.
    otherA->removeCategories({otherB});
    otherLibrary->addCategories({otherB});
    otherB->addCategories({otherA});
    keepOtherParent();
    EXPECT_EQ(a->parent(), library);
    // In the document B still sits below A. Taking over B as the parent of A would cut both off
    // from the library, so neither moves.
    EXPECT_EQ(b->parent(), a);
    EXPECT_EQ(library->categories(), QList<ZVCategory*>({c, a}));
}

TEST_F(ZVCategoryTest, ComparesTheSevenProperties)
{
    ZVCategory* a = addCategory("A");
    ZVCategory* parent = addCategory("P");
    ZVCategory* b = addCategory("B", parent);
    // A and B get children with different names. They add no title to the list below, so
    // subcategories don't count as a difference of the category itself.
    addCategory("B1", b);
    addCategory("B2", b);
    addCategory("A1", a);
    addCategory("A2", a);
    EXPECT_TRUE(a->compareWithObject(a).isEmpty());
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    b->setIcon(icon);
    b->setColor(Qt::black);
    b->setExpense(false);
    b->setIncome(false);
    QStringList titles;
    for (const QBSynchronizationChangePtr& change : a->compareWithObject(b))
        titles << change->title();
    // The list is compared in order, so the sequence of the titles is fixed along with their
    // wording.
    EXPECT_EQ(titles, QStringList({"Parent category", "Name", "Colour", "Expenses", "Incomes", "Icon"}));
    EXPECT_EQ(a->synchronizationDescription(), "Category A");
}

} // namespace
