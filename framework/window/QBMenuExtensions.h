#pragma once

#include "window/QBMenuItem.h"

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QVariantList>

class QMenu;
class QWidget;

// Menu helpers over QMenu and its actions. An item is "on" when its action is checked;
// a title path joins the titles from an item down through submenus with " : ".

namespace QB {
// The item of the super-menu whose submenu this menu is; none for a top menu.
QAction* parentMenuItem(const QMenu* menu);

// Block-running items, owned by the menu.
QBMenuItem* addItemWithTitle(QMenu* menu, const QString& title, QBMenuItem::Block block,
                             const QKeySequence& keyEquivalent = {});
QBMenuItem* insertItemWithTitle(QMenu* menu, const QString& title, QBMenuItem::Block block,
                                const QKeySequence& keyEquivalent, qsizetype index);

// Where a menu of menuSize pops up under a control, all in global coordinates: 4 points
// below it at its left edge; right-aligned 2 points in from its right edge when it would
// reach the screens' horizontal extent; above it when it would reach the bottom. An
// alternative is taken only when it lies in the window's screen. Screens without an
// available area are skipped.
QPointF popUpLocation(const QRectF& controlFrame, const QMarginsF& alignmentInsets, const QSizeF& menuSize,
                      const QList<QRectF>& screenFrames, const QRectF& windowScreenFrame);
void popUpInView(QMenu* menu, QWidget* view);

// Qt draws a state column only for menus with checkable items; the flag is kept on the
// menu for the views that draw their own menus.
void setShowsStateColumn(QMenu* menu, bool showsStateColumn, bool recursive);
bool showsStateColumn(const QMenu* menu);

// Menus as choice lists: by title path or by represented object (the action's data).
QList<QAction*> activatedItems(const QMenu* menu);
QStringList titlesOfActivatedItems(const QMenu* menu);
void activateItemsWithTitles(QMenu* menu, const QStringList& titlePaths);
QVariantList activatedObjects(const QMenu* menu);
void activateObjects(QMenu* menu, const QVariantList& objects);
} // namespace QB
