/*
 * Builds account and category menus from a small library, compares them with the expected text and
 * triggers items to see what reaches the callback. One helper turns a menu into lines and another
 * finds the item to trigger, so no menu has to be shown on screen. Objects are created in the
 * manager and then attached to the library or an account before a menu is built from them. The
 * last test leaves menus aside and checks how the library resolves a category path.
 */
#include <QMenu>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVPerson.h"
#include "library/screens/ZVLibraryMenus.h"
#include "platform/QBLocalizedString.h"
#include "transactions/ZVTransaction.h"

namespace {

// The menu as text: one line per item, submenus indented, "-" for a separator.
QStringList outline(const QMenu* menu, const QString& indent = {})
{
    QStringList lines;
    for (const QAction* item : menu->actions()) {
        if (item->isSeparator()) {
            lines << indent + u'-';
            continue;
        }
        lines << indent + item->text();
        if (item->menu())
            lines << outline(item->menu(), indent + QStringLiteral("  "));
    }
    return lines;
}

// Searches depth first: an item comes before its own submenu, and that before the next item.
// Returns null when no title matches exactly; the tests use the result at once, so the title they
// ask for has to be in the menu.
QAction* itemWithTitle(const QMenu* menu, const QString& title)
{
    for (QAction* item : menu->actions()) {
        if (item->text() == title)
            return item;
        if (item->menu())
            if (QAction* found = itemWithTitle(item->menu(), title))
                return found;
    }
    return nullptr;
}

class ZVLibraryMenusTest : public ZVModelTest {
protected:
    // The base fixture is set up first. The titles are looked up rather than spelled out, so the
    // expected outlines hold whatever language the tests run in.
    void SetUp() override
    {
        ZVModelTest::SetUp();
        noCategory = QBLocalizedString(QStringLiteral("NoCategory"));
        newCategory = QBLocalizedString(QStringLiteral("NewCategory"));
        transfer = QBLocalizedString(QStringLiteral("Transfer"));
    }

    // A person goes into the library through addAccounts, like an account, which is how people
    // come to be among the transfer targets.
    ZVPerson* addPerson(const QString& name)
    {
        auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
        person->setName(name);
        library->addAccounts({person});
        return person;
    }

    ZVTransaction* addTransaction(ZVAbstractAccount* account)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({transaction});
        return transaction;
    }

    QString noCategory, newCategory, transfer;
};

TEST_F(ZVLibraryMenusTest, TheAccountsMenuMirrorsTheTreeAndLeavesOutRejectedBranches)
{
    ZVAccountsGroup* banks = addGroup("Banks");
    addAccount("Current", banks);
    ZVAccountsGroup* closed = addGroup("Closed");
    addAccount("Old", closed);
    addAccount("Cash");

    struct Case {
        const char* name;
        ZVLibraryMenus::AccountFilter filter;
        QStringList expected;
    };
    // The first two rows expect the same text, since an outline cannot show whether a group may be
    // chosen; the triggers after the loop check that. In the third row Banks stays as the way to
    // Current, while Closed goes because Old was its one child.
    const QList<Case> cases{
        {"no filter: every node, groups selectable with submenus", {},
         {"Banks", "  Current", "Closed", "  Old", "Cash"}},
        {"leaves only: rejected groups still open their accepted children",
         [](const ZVAbstractAccount* account) { return account->isLeaf(); }, {"Banks", "  Current", "Closed", "  Old", "Cash"}},
        {"a rejected group whose only child is rejected gives no item",
         [](const ZVAbstractAccount* account) { return account->name() == u"Current" || account->name() == u"Cash"; },
         {"Banks", "  Current", "Cash"}},
        {"nothing accepted: an empty menu", [](const ZVAbstractAccount*) { return false; }, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMenu> menu = ZVLibraryMenus::buildAccountsMenu(*library, c.filter, {});
        EXPECT_EQ(outline(menu.get()), c.expected) << c.name;
        EXPECT_TRUE(menu->title().isEmpty());
    }

    // A rejected group only opens its submenu: triggering it chooses nothing.
    ZVAbstractAccount* chosen = nullptr;
    std::unique_ptr<QMenu> menu = ZVLibraryMenus::buildAccountsMenu(
        *library, [](const ZVAbstractAccount* account) { return account->isLeaf(); },
        [&](ZVAbstractAccount* account) { chosen = account; });
    itemWithTitle(menu.get(), "Banks")->trigger();
    EXPECT_EQ(chosen, nullptr);
    itemWithTitle(menu.get(), "Current")->trigger();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->name(), "Current");
}

TEST_F(ZVLibraryMenusTest, TheCategoriesMenuStartsWithNoCategoryAndEndsWithNewCategory)
{
    ZVCategory* food = addCategory("Food");
    addCategory("Restaurant", food);
    addCategory("Transport");

    // An unset filter accepts every category. With all of them rejected the two fixed items
    // remain, with a single separator between them.
    for (const bool rejectAll : {false, true}) {
        ZVLibraryMenus::CategoryFilter filter;
        if (rejectAll)
            filter = [](const ZVCategory*) { return false; };
        std::unique_ptr<QMenu> menu = ZVLibraryMenus::buildCategoriesMenu(*library, filter, {});
        const QStringList expected = rejectAll ? QStringList{noCategory, "-", newCategory}
                                               : QStringList{noCategory, "Food", "  Restaurant", "Transport", "-",
                                                             newCategory};
        EXPECT_EQ(outline(menu.get()), expected);
        EXPECT_FALSE(menu->actions().first()->icon().isNull()) << "the white swatch";
    }
}

TEST_F(ZVLibraryMenusTest, CategoryItemsHandOverTheirCategoryNoneOrANewTopLevelCategory)
{
    ZVCategory* food = addCategory("Food");
    ZVCategory* restaurant = addCategory("Restaurant", food);
    QList<ZVCategory*> chosen;
    int calls = 0;
    std::unique_ptr<QMenu> menu = ZVLibraryMenus::buildCategoriesMenu(*library, {}, [&](ZVCategory* category) {
        chosen.append(category);
        ++calls;
    });
    itemWithTitle(menu.get(), "Restaurant")->trigger();
    itemWithTitle(menu.get(), noCategory)->trigger();
    // The new category is made inside a step of its own, so the undo() below takes back this one
    // change and Food stays.
    step([&] { itemWithTitle(menu.get(), newCategory)->trigger(); });
    // Null is a valid choice here, meaning no category, so the calls are counted apart from the
    // pointers they delivered.
    ASSERT_EQ(calls, 3);
    EXPECT_EQ(chosen[0], restaurant);
    EXPECT_EQ(chosen[1], nullptr);
    ASSERT_NE(chosen[2], nullptr);
    EXPECT_EQ(library->categories().last(), chosen[2]);
    undo();
    EXPECT_EQ(library->categories(), QList<ZVCategory*>{food});
}

TEST_F(ZVLibraryMenusTest, AnItemWhoseNodeWasDeletedChoosesNothing)
{
    ZVCategory* food = addCategory("Food");
    int calls = 0;
    std::unique_ptr<QMenu> menu = ZVLibraryMenus::buildCategoriesMenu(*library, {}, [&](ZVCategory*) { ++calls; });
    // The menu was built while Food existed and still shows its item. The category leaves the
    // library before it is deleted, and the item left behind must not hand its pointer to the
    // callback.
    library->removeCategories({food});
    food->deleteObject();
    itemWithTitle(menu.get(), "Food")->trigger();
    EXPECT_EQ(calls, 0);
}

TEST_F(ZVLibraryMenusTest, TheTransferSubmenuLeavesOutTheEditedAccountsAndTheirOwners)
{
    ZVAccountsGroup* banks = addGroup("Banks");
    ZVAccount* current = addAccount("Current", banks);
    addAccount("Savings", banks);
    ZVPerson* ann = addPerson("Ann");
    addPerson("Bob");
    // Ann is made the owner of the account that holds the edited transaction, so both she and
    // Current drop out of the transfer targets. Bob owns no share of it and stays.
    auto* share = QBDatabaseObject::create<ZVAccountOwner>(manager.get());
    share->setPerson(ann);
    share->setRatio(decimal("1"));
    current->addOwners({share});
    addCategory("Food");

    ZVCategory* chosenCategory = nullptr;
    ZVAbstractAccount* chosenAccount = nullptr;
    int calls = 0;
    std::unique_ptr<QMenu> menu = ZVLibraryMenus::buildCategoriesAndTransferMenu(
        *library, {addTransaction(current)}, [&](ZVCategory* category, ZVAbstractAccount* account) {
            chosenCategory = category;
            chosenAccount = account;
            ++calls;
        });
    // Banks is still listed because Savings remains below it, and the two people stand beside the
    // groups: Bob is there, Ann is not.
    EXPECT_EQ(outline(menu.get()),
              (QStringList{noCategory, "Food", "-", newCategory, "-", transfer, "  Banks", "    Savings", "  Bob"}));

    // The callback gets a category or an account, with null for the other. Choosing Savings and
    // then Food therefore also shows that the second call clears the account stored by the first.
    itemWithTitle(menu.get(), "Savings")->trigger();
    EXPECT_EQ(chosenCategory, nullptr);
    ASSERT_NE(chosenAccount, nullptr);
    EXPECT_EQ(chosenAccount->name(), "Savings");
    itemWithTitle(menu.get(), "Food")->trigger();
    ASSERT_NE(chosenCategory, nullptr);
    EXPECT_EQ(chosenCategory->name(), "Food");
    EXPECT_EQ(chosenAccount, nullptr);
    EXPECT_EQ(calls, 2);
}

TEST_F(ZVLibraryMenusTest, ACategoryPathFindsOrMakesEachLevelByExactName)
{
    ZVCategory* food = addCategory("Food");

    // Food exists, so Restaurant alone is made, below it. After the three calls the top level
    // still counts one category.
    ZVCategory* restaurant = library->createCategoryForObjectPath("Food : Restaurant");
    ASSERT_NE(restaurant, nullptr);
    EXPECT_EQ(restaurant->name(), "Restaurant");
    EXPECT_EQ(food->categories(), QList<ZVCategory*>{restaurant});
    EXPECT_EQ(library->createCategoryForObjectPath("Food : Restaurant"), restaurant) << "a second call makes nothing";
    EXPECT_EQ(library->createCategoryForObjectPath("Food"), food);
    EXPECT_EQ(library->categories().size(), 1);

    ZVCategory* lower = library->createCategoryForObjectPath("food");
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(lower, food) << "names are case-sensitive";
    EXPECT_EQ(library->categories().size(), 2);

    // A path without a single non-blank name gives null and makes nothing, so the count stays at
    // the two from before.
    for (const char* path : {"", ":", "  :  "})
        EXPECT_EQ(library->createCategoryForObjectPath(path), nullptr) << path;
    EXPECT_EQ(library->categories().size(), 2);
}

} // namespace
