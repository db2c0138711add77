/*
 * Builds a menu from a tree of groups, recursing once per level, so the menus nest exactly as deep
 * as the groups do.
 */
#include "window/QBArrayMenuExtensions.h"

namespace {
void fillMenu(QMenu* menu, const QList<QBObjectPathGroup>& groups)
{
    for (const QBObjectPathGroup& group : groups) {
        if (group.hasObject()) {
            QAction* item = menu->addAction(group.name);
            item->setData(group.object);
        } else {
            QMenu* submenu = menu->addMenu(group.name); // owned by the menu
            // A group with neither an object nor subgroups leaves an empty submenu.
            fillMenu(submenu, group.subgroups);
        }
    }
}
} // namespace

namespace QB {
std::unique_ptr<QMenu> groupsMenu(const QList<QBObjectPathGroup>& groups)
{
    auto menu = std::make_unique<QMenu>();
    fillMenu(menu.get(), groups);
    return menu;
}
} // namespace QB
