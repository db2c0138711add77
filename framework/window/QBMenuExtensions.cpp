/*
 * Builds, places and reads menus made of QMenu and QAction objects. Helpers that look at a menu's
 * content go through menuItems, so separators do not count as items there, while insertion indexes
 * do count them. The choice-list functions pair up: one walks the menu tree and collects what is
 * checked, the other walks the same tree and turns each item on or off from such a list.
 */
#include "window/QBMenuExtensions.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace {

const char* const kShowsStateColumnProperty = "QBShowsStateColumn";
const QString kPathSeparator = QStringLiteral(" : ");

constexpr qreal kGapBelowControl = 4;
constexpr qreal kRightEdgeInset = 2;
constexpr qreal kOverlapAboveControl = 6;

QList<QAction*> menuItems(const QMenu* menu)
{
    QList<QAction*> items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            items.append(action);
    }
    return items;
}

// An action shows as checked only when it is checkable, hence the order. Turning an item off
// leaves its checkability alone, so plain commands do not become check items. setChecked does not
// emit triggered, so no item's block runs.
void setOn(QAction* item, bool on)
{
    if (on)
        item->setCheckable(true);
    item->setChecked(on);
}

} // namespace

namespace QB {
QAction* parentMenuItem(const QMenu* menu)
{
    // A submenu's menuAction is added to the menu that shows it, so that action's owners lead to
    // the super-menu. A menu bar is no QMenu, so a menu placed directly in one counts as a top
    // menu.
    QAction* item = menu->menuAction();
    for (const QObject* owner : item->associatedObjects()) {
        if (owner != menu && qobject_cast<const QMenu*>(owner) != nullptr)
            return item;
    }
    return nullptr;
}

QBMenuItem* addItemWithTitle(QMenu* menu, const QString& title, QBMenuItem::Block block,
                             const QKeySequence& keyEquivalent)
{
    return insertItemWithTitle(menu, title, std::move(block), keyEquivalent, menu->actions().size());
}

QBMenuItem* insertItemWithTitle(QMenu* menu, const QString& title, QBMenuItem::Block block,
                                const QKeySequence& keyEquivalent, qsizetype index)
{
    auto* item = new QBMenuItem(title, std::move(block), keyEquivalent, menu); // owned by the menu
    const QList<QAction*> actions = menu->actions();
    // The index counts separators too. Outside 0 to size - 1 the action to insert before is null,
    // which makes Qt append; addItemWithTitle relies on this by passing the size.
    menu->insertAction(index >= 0 && index < actions.size() ? actions.at(index) : nullptr, item);
    return item;
}

// With one screen 0,0 1000x800, no insets, a control at 900,700 sized 80x20 and a menu of 150x200,
// the start is 900,724. 900 + 150 passes 1000, so x becomes 980 - 150 - 2 = 828; 724 + 200 passes
// 800, so y becomes 700 - 200 + 6 = 506.
QPointF popUpLocation(const QRectF& controlFrame, const QMarginsF& alignmentInsets, const QSizeF& menuSize,
                      const QList<QRectF>& screenFrames, const QRectF& windowScreenFrame)
{
    qreal lowestLeft = 0;
    qreal highestRight = 0;
    qreal lowestBottom = 0;
    for (const QRectF& screen : screenFrames) {
        if (screen.isEmpty())
            continue;
        lowestLeft = qMin(lowestLeft, screen.left());
        highestRight = qMax(highestRight, screen.right());
        lowestBottom = qMax(lowestBottom, screen.bottom());
    }
    const qreal extent = highestRight - lowestLeft;
    // An empty window screen, as popUpInView passes when the window has none, refuses both
    // alternatives and keeps the first position.
    auto onWindowScreen = [&](const QPointF& point) {
        return !windowScreenFrame.isEmpty() && windowScreenFrame.contains(point);
    };

    qreal x = controlFrame.left() + alignmentInsets.left();
    qreal y = controlFrame.bottom() - alignmentInsets.bottom() + kGapBelowControl;
    if (x + menuSize.width() >= extent) {
        const qreal rightAligned =
            controlFrame.right() - alignmentInsets.right() - menuSize.width() - kRightEdgeInset;
        if (onWindowScreen(QPointF(rightAligned, y)))
            x = rightAligned;
    }
    if (y + menuSize.height() >= lowestBottom) {
        const qreal above = controlFrame.top() + alignmentInsets.top() - menuSize.height() + kOverlapAboveControl;
        if (onWindowScreen(QPointF(x, above)))
            y = above;
    }
    return QPointF(x, y);
}

void popUpInView(QMenu* menu, QWidget* view)
{
    if (menu == nullptr || view == nullptr || menuItems(menu).isEmpty())
        return;
    QList<QRectF> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QScreen* windowScreen = view->window()->screen();
    const QRectF control(view->mapToGlobal(QPointF(0, 0)), QSizeF(view->size()));
    const QPointF location = popUpLocation(control, QMarginsF(), QSizeF(menu->sizeHint()), screens,
                                           windowScreen != nullptr ? windowScreen->availableGeometry() : QRectF());
    menu->popup(location.toPoint());
}

void setShowsStateColumn(QMenu* menu, bool showsStateColumn, bool recursive)
{
    menu->setProperty(kShowsStateColumnProperty, showsStateColumn);
    if (!recursive)
        return;
    for (const QAction* item : menuItems(menu)) {
        if (item->menu() != nullptr)
            setShowsStateColumn(item->menu(), showsStateColumn, true);
    }
}

bool showsStateColumn(const QMenu* menu)
{
    const QVariant value = menu->property(kShowsStateColumnProperty);
    return !value.isValid() || value.toBool();
}

// Depth first: a checked item comes before those of its submenu, and the submenu is searched even
// when its own item is off.
QList<QAction*> activatedItems(const QMenu* menu)
{
    QList<QAction*> activated;
    for (QAction* item : menuItems(menu)) {
        if (item->isChecked())
            activated.append(item);
        if (item->menu() != nullptr)
            activated += activatedItems(item->menu());
    }
    return activated;
}

QStringList titlesOfActivatedItems(const QMenu* menu)
{
    QStringList titles;
    for (const QAction* item : menuItems(menu)) {
        if (item->isChecked())
            titles.append(item->text());
        if (item->menu() == nullptr)
            continue;
        // Each level puts its title in front, so Name checked in Sort within View gives "View :
        // Sort : Name", whether or not View and Sort are checked.
        for (const QString& path : titlesOfActivatedItems(item->menu()))
            titles.append(item->text() + kPathSeparator + path);
    }
    return titles;
}

void activateItemsWithTitles(QMenu* menu, const QStringList& titlePaths)
{
    for (QAction* item : menuItems(menu)) {
        setOn(item, titlePaths.contains(item->text()));
        if (item->menu() == nullptr)
            continue;
        // For the path "Sort : Name", the item Sort hands "Name" to its submenu.
        const QString prefix = item->text() + kPathSeparator;
        QStringList inner;
        for (const QString& path : titlePaths) {
            if (path.startsWith(prefix))
                inner.append(path.mid(prefix.size()));
        }
        // Called with an empty list too, so that items left on by an earlier choice are turned
        // off.
        activateItemsWithTitles(item->menu(), inner);
    }
}

QVariantList activatedObjects(const QMenu* menu)
{
    QVariantList objects;
    for (const QAction* item : menuItems(menu)) {
        if (item->isChecked() && !item->data().isNull())
            objects.append(item->data());
        if (item->menu() != nullptr)
            objects += activatedObjects(item->menu());
    }
    return objects;
}

void activateObjects(QMenu* menu, const QVariantList& objects)
{
    for (QAction* item : menuItems(menu)) {
        // Items without data are turned off even if the list holds a null value, just as
        // activatedObjects leaves them out.
        setOn(item, !item->data().isNull() && objects.contains(item->data()));
        if (item->menu() != nullptr)
            activateObjects(item->menu(), objects);
    }
}
} // namespace QB
