/*
 * Checks how key-path groups become a menu: a path holding its own object becomes a plain item, a
 * path with only children a submenu.
 */
#include "foundation/QBArrayExtensions.h"
#include "window/QBArrayMenuExtensions.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

TEST(QBArrayKeyPaths, GroupsMenu)
{
    const QVariantMap ab {{"path", "A : B"}}, a {{"path", "A"}}, cd {{"path", "C : D"}};
    const auto menu = QB::groupsMenu(QB::groupsForKeyPath({ab, a, cd}, "path"));
    EXPECT_TRUE(menu->title().isEmpty());
    const QList<QAction*> items = menu->actions();
    // A and C remain at the top level; "A : B" gets no item because A has its own object.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "A");
    EXPECT_EQ(items[0]->data(), QVariant(a)); // an object wins over its subgroups
    EXPECT_EQ(items[0]->menu(), nullptr);
    ASSERT_NE(items[1]->menu(), nullptr);
    EXPECT_EQ(items[1]->menu()->title(), "C");
    EXPECT_EQ(items[1]->menu()->actions().value(0)->data(), QVariant(cd));
}

} // namespace
