#pragma once

#include "foundation/QBArrayExtensions.h"

#include <QMenu>

#include <memory>

namespace QB {
// A menu of object-path groups (groupsForKeyPath): one item per group, titled by
// its name; an item of a group with an object carries that object as its data,
// any other gets a submenu of the subgroups titled by the group's name.
std::unique_ptr<QMenu> groupsMenu(const QList<QBObjectPathGroup>& groups);
} // namespace QB
