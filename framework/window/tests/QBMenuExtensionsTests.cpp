/*
 * Checks the helpers that add block-run items to menus, switch items on by title path or by data
 * object, place a pop-up next to a control, and treat item titles and images. The switching tests
 * share a small two-level menu. Switching sets the whole menu anew: items that are not named go
 * off. Results come back in menu order, with a submenu's own item ahead of the items inside it.
 */
#include "window/QBMenuExtensions.h"
#include "window/QBMenuItemExtensions.h"

#include "foundation/QBImageExtensions.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Accounts (Savings, Checking), Cards, a separator, Cash.
struct ChoiceMenu {
    ChoiceMenu()
    {
        accounts = menu.addMenu(QStringLiteral("Accounts"));
        savings = accounts->addAction(QStringLiteral("Savings"));
        checking = accounts->addAction(QStringLiteral("Checking"));
        cards = menu.addAction(QStringLiteral("Cards"));
        menu.addSeparator();
        cash = menu.addAction(QStringLiteral("Cash"));
        savings->setData(1);
        checking->setData(2);
        cards->setData(3);
        // The submenu's own item gets an object as well, so the group can be chosen apart from its
        // children. Cash gets none on purpose: one test relies on it.
        accounts->menuAction()->setData(4);
    }
    QMenu menu;
    // The submenu and the actions belong to the menu above and are deleted with it.
    QMenu* accounts;
    QAction* savings;
    QAction* checking;
    QAction* cards;
    QAction* cash;
};

TEST(QBMenuExtensions, BlockItemsRunTheirBlockWithThemselves)
{
    QMenu menu;
    QList<QBMenuItem*> ran;
    QBMenuItem* second = QB::addItemWithTitle(&menu, QStringLiteral("Second"), [&](QBMenuItem* item) { ran.append(item); });
    // Position 0 puts the item ahead of "Second", which was added before it.
    QBMenuItem* first = QB::insertItemWithTitle(&menu, QStringLiteral("First"), [&](QBMenuItem* item) { ran.append(item); },
                                            QKeySequence(QStringLiteral("Ctrl+N")), 0);
    // A position past the end, 99 in a menu of two, appends the item.
    QBMenuItem* last = QB::insertItemWithTitle(&menu, QStringLiteral("Last"), {}, {}, 99);
    EXPECT_EQ(menu.actions(), (QList<QAction*>{first, second, last}));
    EXPECT_EQ(first->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    second->trigger();
    first->trigger();
    last->trigger(); // no block: nothing happens
    EXPECT_EQ(ran, (QList<QBMenuItem*>{second, first}));
}

TEST(QBMenuExtensions, ParentItemOfASubmenu)
{
    ChoiceMenu choices;
    // The item is the submenu's menuAction(). A top-level QMenu has a menuAction() too, but as no
    // menu contains it the answer is null.
    EXPECT_EQ(QB::parentMenuItem(choices.accounts), choices.accounts->menuAction());
    EXPECT_EQ(QB::parentMenuItem(&choices.menu), nullptr);
}

// A path joins the titles with " : ". The paths read back have the same form as those passed in,
// so a choice can be stored and restored as strings.
TEST(QBMenuExtensions, ChoicesByTitlePath)
{
    ChoiceMenu choices;
    QB::activateItemsWithTitles(&choices.menu, {QStringLiteral("Accounts : Savings"), QStringLiteral("Cash")});
    EXPECT_TRUE(choices.savings->isChecked());
    EXPECT_FALSE(choices.accounts->menuAction()->isChecked()) << "only the plain title turns the group itself on";
    EXPECT_FALSE(choices.checking->isChecked());
    EXPECT_TRUE(choices.cash->isChecked());
    EXPECT_EQ(QB::activatedItems(&choices.menu), (QList<QAction*>{choices.savings, choices.cash}));
    EXPECT_EQ(QB::titlesOfActivatedItems(&choices.menu),
              (QStringList{QStringLiteral("Accounts : Savings"), QStringLiteral("Cash")}));

    // Savings and Cash from the first call go off, as this list does not name them.
    QB::activateItemsWithTitles(&choices.menu, {QStringLiteral("Accounts"), QStringLiteral("Accounts : Checking")});
    EXPECT_EQ(QB::activatedItems(&choices.menu), (QList<QAction*>{choices.accounts->menuAction(), choices.checking}));
    EXPECT_EQ(QB::titlesOfActivatedItems(&choices.menu),
              (QStringList{QStringLiteral("Accounts"), QStringLiteral("Accounts : Checking")}));

    // "Savings" alone does not reach the item, since it lies inside Accounts and needs its full
    // path.
    QB::activateItemsWithTitles(&choices.menu, {QStringLiteral("Nothing : Here"), QStringLiteral("Savings")});
    EXPECT_TRUE(QB::activatedItems(&choices.menu).isEmpty()) << "a path that names no item turns everything off";

    QMenu empty;
    QB::activateItemsWithTitles(&empty, {QStringLiteral("Cash")});
    EXPECT_TRUE(QB::titlesOfActivatedItems(&empty).isEmpty());
}

TEST(QBMenuExtensions, ChoicesByRepresentedObject)
{
    ChoiceMenu choices;
    // The order of the list does not matter: the objects come back as 4, 2, 3, in menu order. 99
    // belongs to no item and is ignored, and Savings, with 1, stays off.
    QB::activateObjects(&choices.menu, {2, 4, 3, 99});
    EXPECT_EQ(QB::activatedItems(&choices.menu),
              (QList<QAction*>{choices.accounts->menuAction(), choices.checking, choices.cards}));
    EXPECT_EQ(QB::activatedObjects(&choices.menu), (QVariantList{4, 2, 3}));
    EXPECT_FALSE(choices.cash->isChecked()) << "an item without an object is never on";

    QB::activateObjects(&choices.menu, {});
    EXPECT_TRUE(QB::activatedObjects(&choices.menu).isEmpty());
}

TEST(QBMenuExtensions, StateColumnFlagReachesSubmenusOnlyWhenRecursive)
{
    ChoiceMenu choices;
    QB::setShowsStateColumn(&choices.menu, false, false);
    EXPECT_FALSE(QB::showsStateColumn(&choices.menu));
    // A submenu has a flag of its own, on by default, which a call without recursion leaves alone.
    EXPECT_TRUE(QB::showsStateColumn(choices.accounts));
    QB::setShowsStateColumn(&choices.menu, false, true);
    EXPECT_FALSE(QB::showsStateColumn(choices.accounts));
}

TEST(QBMenuExtensions, PopUpLocationUnderTheControl)
{
    const QRectF screen(0, 0, 1920, 1050);
    const QList<QRectF> one = {screen};
    const QSizeF menu(200, 300);
    // The plain place is the control's left edge and 4 points under its bottom: 100 + 24 + 4 =
    // 128. If the menu would pass the right edge (1800 + 200 > 1920), it ends 2 points inside the
    // control's right edge: 1880 - 2 - 200 = 1678. If it would pass the bottom (928 + 300 > 1050),
    // it goes above: 900 - 300 + 6 = 606.
    const struct {
        const char* name;
        QRectF control;
        QList<QRectF> screens;
        QRectF windowScreen;
        QPointF expected;
    } cases[] = {
        {"below, left-aligned", QRectF(100, 100, 80, 24), one, screen, QPointF(100, 128)},
        {"near the right edge: right-aligned 2 in", QRectF(1800, 100, 80, 24), one, screen, QPointF(1678, 128)},
        {"near the bottom: above", QRectF(100, 900, 80, 24), one, screen, QPointF(100, 606)},
        {"in the corner", QRectF(1800, 900, 80, 24), one, screen, QPointF(1678, 606)},
        {"a second screen to the right widens the extent", QRectF(1800, 100, 80, 24),
         {screen, QRectF(1920, 0, 1280, 800)}, screen, QPointF(1800, 128)},
        {"alternative off the window's screen is refused", QRectF(10, 100, 80, 24), {QRectF(0, 0, 150, 1050)},
         QRectF(0, 0, 150, 1050), QPointF(10, 128)},
        {"no screen areas: the plain place", QRectF(100, 100, 80, 24), {QRectF()}, QRectF(), QPointF(100, 128)},
        {"no screens at all", QRectF(100, 100, 80, 24), {}, QRectF(), QPointF(100, 128)},
    };
    // In the refused case the control ends at 90, so right alignment would give 90 - 2 - 200 =
    // -112, left of the screen, and the plain x of 10 stays. With a second screen the usable width
    // runs to 3200, so x 1800 fits.
    for (const auto& c : cases)
        EXPECT_EQ(QB::popUpLocation(c.control, QMarginsF(), menu, c.screens, c.windowScreen), c.expected) << c.name;

    // Alignment insets move the anchor points.
    EXPECT_EQ(QB::popUpLocation(QRectF(100, 100, 80, 24), QMarginsF(3, 1, 5, 2), menu, one, screen), QPointF(103, 126));
    // Insets are left 3, top 1, right 5, bottom 2. Right-aligned and above, the right one gives
    // 1678 - 5 = 1673 and the top one 606 + 1 = 607.
    EXPECT_EQ(QB::popUpLocation(QRectF(1800, 900, 80, 24), QMarginsF(3, 1, 5, 2), menu, one, screen),
              QPointF(1673, 607));
}

TEST(QBMenuExtensions, PoppingUpAnEmptyMenuDoesNothing)
{
    QMenu menu;
    QWidget view;
    QB::popUpInView(&menu, &view);
    EXPECT_FALSE(menu.isVisible());
    // A null menu is accepted too; the call just has to return.
    QB::popUpInView(nullptr, &view);
}

TEST(QBMenuItemExtensions, TitleWithoutEllipsis)
{
    // One ending is removed at most, either three full stops or the single ellipsis character:
    // "Export." keeps the full stop that stood before the ellipsis, and two full stops are no
    // ellipsis.
    const struct {
        QString title;
        QString expected;
    } cases[] = {
        {QStringLiteral("Export..."), QStringLiteral("Export")},
        {QStringLiteral("Export\u2026"), QStringLiteral("Export")},
        {QStringLiteral("Export.\u2026"), QStringLiteral("Export.")},
        {QStringLiteral("Export"), QStringLiteral("Export")},
        {QStringLiteral(".."), QStringLiteral("..")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        QAction item(c.title);
        EXPECT_EQ(QB::titleWithoutEllipsis(&item), c.expected);
    }
}

TEST(QBMenuItemExtensions, ImagesAreFittedAndKeepTheTemplateFlag)
{
    QImage wide(256, 32, QImage::Format_ARGB32);
    wide.fill(Qt::black);
    QB::setTemplate(wide, true);
    QAction item(QStringLiteral("Accounts"));
    QB::setResizedImage(&item, wide);
    // 256 by 32 is scaled by a quarter to fit a width of 64, keeping its proportions. The size is
    // compared in device-independent units, so the pixel density does not matter.
    EXPECT_EQ(QB::resizedImage(&item).deviceIndependentSize(), QSizeF(64, 8));
    EXPECT_FALSE(item.icon().isNull());
    EXPECT_TRUE(QB::isTemplate(&item));
    // The flag set on the item also reaches the image it holds.
    QB::setTemplate(&item, false);
    EXPECT_FALSE(QB::isTemplate(&item));
    EXPECT_FALSE(QB::isTemplate(QB::resizedImage(&item)));

    // An image already within the limit is not enlarged.
    QImage small(10, 10, QImage::Format_ARGB32);
    QB::setResizedImage(&item, small);
    EXPECT_EQ(QB::resizedImage(&item).size(), QSize(10, 10));
    QB::setResizedImage(&item, QImage());
    EXPECT_TRUE(item.icon().isNull());
    QB::setTemplate(&item, true); // no image: nothing to flag
    EXPECT_FALSE(QB::isTemplate(&item));
}

} // namespace
