/*
 * Mirrors a tree of observed objects as menu items and submenus. The menu is the observer's
 * delegate: each callback edits a pending copy of the item list of the menu concerned, and
 * applyPendingItems() brings the real menus to those lists, at the end of an update or at once
 * outside one. The action made for an object is returned to the observer and comes back as the
 * associated object in later callbacks. Top-level content follows the placement item and starts
 * with the null placeholder, while a submenu's content starts at its top.
 */
#include "controls/QBMenu.h"

#include "foundation/QBImageExtensions.h"
#include "window/QBMenuItemExtensions.h"

#include <QAction>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const char* const kTagProperty = "qbTag";
const char* const kSelectableProperty = "qbSelectable";
const char* const kTitleProperty = "qbTitle";

QAction* itemOf(const QVariant& associated)
{
    // An empty variant gives null, which the callbacks read as the top level.
    return associated.value<QAction*>();
}

QImage imageValue(const QVariant& value)
{
    return value.value<QImage>();
}

void showImage(QAction* item, const QImage& image)
{
    if (image.isNull())
        item->setIcon(QIcon());
    else
        QB::setResizedImage(item, image);
}

// Marks the entries of the longest strictly increasing run of `positions` (entries
// below zero never take part): those items keep their place, only the others move.
std::vector<bool> longestIncreasingRun(const std::vector<qsizetype>& positions)
{
    // Each tail ends the best run of its length so far. For positions 0, 3, 1, 2 the 1 replaces
    // the 3 as the end of length two and the 2 extends it, so entries 0, 2 and 3 are kept and just
    // the item with position 3 moves.
    std::vector<qsizetype> tails;        // index into positions of the smallest tail per length
    std::vector<qsizetype> previous(positions.size(), -1);
    for (qsizetype i = 0; i < qsizetype(positions.size()); ++i) {
        if (positions[i] < 0)
            continue;
        // The values at the tails increase, so a binary search works. It finds the first tail that
        // is not smaller, so equal positions cannot follow each other in a run.
        auto at = std::lower_bound(tails.begin(), tails.end(), positions[i],
                                   [&](qsizetype tail, qsizetype value) { return positions[tail] < value; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(positions.size(), false);
    // The run is read backwards from its last entry. Without tails, when no position is zero or
    // more, nothing is kept.
    for (qsizetype i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[i])
        kept[i] = true;
    return kept;
}

} // namespace

QBMenu::QBMenu(const QList<QAction*>& items, qint64 contentPlacementTag, QWidget* parent)
    : QMenu(parent), contentPlacementTag_(contentPlacementTag), submenuTemplate_(new QMenu(this))
{
    for (QAction* item : items) {
        // Items without a parent are adopted and deleted with the menu; the others stay with their
        // owner.
        if (!item->parent())
            item->setParent(this);
        addAction(item);
    }
    // Runs after the items are added, because it looks for the placement item among them.
    prepareMenu();
}

QBMenu::~QBMenu()
{
    // The observer may outlive the menu. Another delegate that has since taken its place is left
    // alone.
    if (observer_ && observer_->delegate() == this)
        observer_->setDelegate(nullptr);
}

qint64 QBMenu::tag(const QAction* item)
{
    return item ? item->property(kTagProperty).toLongLong() : 0;
}

void QBMenu::setTag(QAction* item, qint64 tag)
{
    item->setProperty(kTagProperty, tag);
}

QBRuntimeObject* QBMenu::representedObject(const QAction* item)
{
    return item ? qbUnwrap(item->data()) : nullptr;
}

void QBMenu::setItemTitle(QAction* item, const QString& title)
{
    // The text needs doubled ampersands, so the plain title is stored beside it: "R&D" has the
    // text "R&&D", and itemTitle() still returns "R&D".
    item->setProperty(kTitleProperty, title);
    item->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

QString QBMenu::itemTitle(const QAction* item)
{
    const QVariant title = item->property(kTitleProperty);
    return title.isValid() ? title.toString() : item->text();
}

bool QBMenu::isSelectable(const QAction* item)
{
    return item && item->property(kSelectableProperty).toBool();
}

qsizetype QBMenu::contentPlacementIndex() const
{
    // The placement item is looked up once per content reset: the content
    // after it is never scanned for it.
    if (!placementItem_)
        return 0;
    // With the placement item at 2 the content starts at 3. If that item has left the menu, the
    // search gives -1 and the content starts at 0.
    return actions().indexOf(placementItem_.data()) + 1;
}

void QBMenu::findPlacementItem()
{
    placementItem_ = nullptr;
    for (QAction* item : actions()) {
        // Content is skipped, so an object's item is not taken for the placement item even if the
        // tags are equal. The first match wins.
        if (isContent(item))
            continue;
        if (tag(item) == contentPlacementTag_) {
            placementItem_ = item;
            return;
        }
    }
}

void QBMenu::insertItem(QMenu* menu, QAction* item, qsizetype index)
{
    const QList<QAction*> items = menu->actions();
    // Inserting before null appends, which covers an index at or past the end.
    menu->insertAction(index < items.size() ? items[index] : nullptr, item);
}

void QBMenu::prepareMenu()
{
    findPlacementItem();
    const qsizetype index = contentPlacementIndex();
    QList<QAction*> items = actions();
    // Removes the unbroken run of content, the old placeholder included, and stops at the first
    // other item, so fixed items after the content stay. The loop walks a copy, so removals do not
    // shift its index. Deletion is deferred because an item may still be in the middle of its own
    // signal.
    for (qsizetype i = index; i < items.size() && isContent(items[i]); ++i) {
        removeAction(items[i]);
        if (QMenu* submenu = items[i]->menu())
            submenu->deleteLater();
        if (items[i]->parent() == this)
            items[i]->deleteLater();
    }
    nullPlaceholderItem_ = new QAction(this);
    setItemTitle(nullPlaceholderItem_, nullPlaceholder_.isNull() ? QString("") : nullPlaceholder_);
    setTag(nullPlaceholderItem_, ContentTag);
    showImage(nullPlaceholderItem_, nullPlaceholderImage_);
    setSelectable(nullPlaceholderItem_, true);
    // A null string hides the item and an empty one shows a blank item. Hidden or not, it keeps
    // its place, and shift() counts on that.
    nullPlaceholderItem_->setVisible(!nullPlaceholder_.isNull());
    insertItem(this, nullPlaceholderItem_, index);
}

void QBMenu::setNullPlaceholder(const QString& placeholder)
{
    nullPlaceholder_ = placeholder;
    setItemTitle(nullPlaceholderItem_, placeholder.isNull() ? QString("") : placeholder);
    nullPlaceholderItem_->setVisible(!placeholder.isNull());
}

void QBMenu::setNullPlaceholderImage(const QImage& image)
{
    nullPlaceholderImage_ = image.isNull() ? QImage() : QB::resizedImageWithMaxSize(image, QSizeF(64, 16));
    showImage(nullPlaceholderItem_, nullPlaceholderImage_);
}

void QBMenu::setObserver(QBObserver* observer)
{
    if (observer == observer_)
        return;
    // The old observer is detached before it can be released below, and only if this menu is still
    // its delegate.
    if (observer_ && observer_->delegate() == this)
        observer_->setDelegate(nullptr);
    observer_ = observer;
    // Another observer makes the menu's own one unnecessary. The one that setObjects() has just
    // stored is the same object and survives.
    if (ownedObserver_ && ownedObserver_.get() != observer)
        ownedObserver_.reset();
    if (!observer)
        return;
    QSet<QString> keyPaths;
    if (!titleKeyPath_.isEmpty()) {
        keyPaths.insert(titleKeyPath_);
        if (!imageKeyPath_.isEmpty())
            keyPaths.insert(imageKeyPath_);
    }
    observer->setDelegateKeyPaths(keyPaths);
    observer->setDelegate(this);
}

void QBMenu::setObjects(const QList<QBRuntimeObject*>& objects)
{
    // An unchanged list is passed over only once there is an observer, so a first call with an
    // empty list still makes one.
    if (objects == objects_ && observer_)
        return;
    objects_ = objects;
    if (observer_) {
        observer_->setChildren(objects);
        return;
    }
    auto observer = std::make_unique<QBObserver>(objects);
    QBObserver* made = observer.get();
    // Stored before setObserver() runs, so that its ownership check recognises the new observer.
    ownedObserver_ = std::move(observer);
    setObserver(made);
}

void QBMenu::selectObject(QAction* item)
{
    // For the null placeholder, which carries no data, the object is that of an empty choice.
    if (block_)
        block_(this, item, representedObject(item));
}

void QBMenu::setSelectable(QAction* item, bool selectable)
{
    // The property exists from the first call on, so its presence means that the item is
    // connected. A second connection would run the block twice for one choice. Turning selection
    // off keeps the connection, and the handler checks the flag when triggered.
    const bool wasConnected = item->property(kSelectableProperty).isValid();
    item->setProperty(kSelectableProperty, selectable);
    if (!wasConnected) {
        QPointer<QBMenu> self(this);
        connect(item, &QAction::triggered, this, [self, item] {
            if (self && isSelectable(item))
                self->selectObject(item);
        });
    }
}

QMenu* QBMenu::makeSubmenu(const QString& title)
{
    auto* submenu = new QMenu(this);
    submenu->setTitle(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The template's actions are shared by the submenus, not copied. Children are placed in front
    // of them, as shift() is 0 there.
    submenu->addActions(submenuTemplate_->actions());
    return submenu;
}

QMenu* QBMenu::targetMenu(const QVariant& parentAssociatedObject) const
{
    QAction* parentItem = itemOf(parentAssociatedObject);
    if (!parentItem)
        return const_cast<QBMenu*>(this);
    return parentItem->menu();
}

qsizetype QBMenu::shift(const QVariant& parentAssociatedObject) const
{
    // The extra one passes over the null placeholder: with content starting at 3 the placeholder
    // is at 3 and child 0 at 4.
    return itemOf(parentAssociatedObject) ? 0 : contentPlacementIndex() + 1;
}

QAction* QBMenu::makeItem(QBRuntimeObject* object)
{
    auto* item = new QAction(this);
    setItemTitle(item, object->valueForKeyPath(titleKeyPath_).toString());
    if (!imageKeyPath_.isEmpty())
        showImage(item, imageValue(object->valueForKeyPath(imageKeyPath_)));
    setTag(item, ContentTag);
    item->setData(qbWrap(object));
    if (observer_->isLeaf(object)) {
        setSelectable(item, true);
    } else {
        // A group can be chosen only when the menu allows it and the observer does not report it
        // as filtered; a leaf can always be chosen.
        setSelectable(item, canSelectGroups_ && !observer_->isFiltered(object));
        // An action does not own its menu, so the submenu has to be deleted along with the item
        // wherever an item is discarded.
        item->setMenu(makeSubmenu(itemTitle(item)));
    }
    return item;
}

QList<QAction*>& QBMenu::pendingItems(QMenu* menu)
{
    // The first change to a menu copies its current actions, and later ones edit that copy. The
    // returned reference holds only until another menu is added to the hash.
    auto found = pendingMenus_.find(menu);
    if (found == pendingMenus_.end())
        found = pendingMenus_.insert(menu, PendingMenu{menu, menu->actions()});
    return found->items;
}

void QBMenu::placeItems(QMenu* menu, const QList<QAction*>& items)
{
    const QList<QAction*> current = menu->actions();
    if (current == items)
        return;
    // Items no longer wanted leave first, and the rest are numbered without gaps. Going from A, B,
    // C, D to B, C, D, A gives positions 1, 2, 3, 0, so only A moves. New items get -1 and are
    // always inserted.
    const QSet<QAction*> wanted(items.begin(), items.end());
    QHash<QAction*, qsizetype> position;
    for (QAction* item : current) {
        if (wanted.contains(item))
            position.insert(item, position.size());
        else
            menu->removeAction(item);
    }
    std::vector<qsizetype> positions;
    positions.reserve(items.size());
    for (QAction* item : items)
        positions.push_back(position.value(item, -1));
    // A long move reported as many one-place moves is one item out of order here.
    const std::vector<bool> kept = longestIncreasingRun(positions);
    // Working from the end, the item after the current one is already in place and serves as the
    // anchor; null appends the last. Inserting an action that the menu already has moves it.
    QAction* next = nullptr;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (!kept[i])
            menu->insertAction(next, items[i]);
        next = items[i];
    }
}

void QBMenu::applyPendingItems()
{
    // The pending lists are taken out first, so a change that arrives while the menus are being
    // edited starts from a fresh copy.
    const QHash<QMenu*, PendingMenu> pending = std::exchange(pendingMenus_, {});
    for (const PendingMenu& entry : pending)
        if (entry.menu)
            placeItems(entry.menu, entry.items);
    // Removed items are deleted after the menus have let them go, and later than this call, since
    // one of them may still be handling its trigger.
    for (QAction* item : std::exchange(removedItems_, {})) {
        if (QMenu* submenu = item->menu())
            submenu->deleteLater();
        item->deleteLater();
    }
}

void QBMenu::observerWillBeginUpdates(QBObserver* observer)
{
    // The old content must go before the first pendingItems() call of the update, or the copy
    // would contain items that are due for deletion.
    if (!observer->providesIncrementalUpdates())
        prepareMenu();
    updating_ = true;
}

QVariant QBMenu::observerDidAddChild(QBObserver*, QBRuntimeObject*, const QVariant& parentAssociatedObject,
                                     QBRuntimeObject* child, qint64 index)
{
    QMenu* menu = targetMenu(parentAssociatedObject);
    const qsizetype offset = shift(parentAssociatedObject);
    QList<QAction*>& pending = pendingItems(menu);
    QAction* item = makeItem(child);
    // An index past the end appends: offset 4 and index 2 in a list of five give 5, not 6.
    pending.insert(std::clamp<qsizetype>(offset + index, 0, pending.size()), item);
    if (!updating_)
        applyPendingItems();
    return QVariant::fromValue(item);
}

void QBMenu::observerDidRemoveChildren(QBObserver*, QBRuntimeObject*, const QVariant& parentAssociatedObject,
                                       const QList<qint64>& indexes)
{
    QMenu* menu = targetMenu(parentAssociatedObject);
    const qsizetype offset = shift(parentAssociatedObject);
    QList<QAction*>& pending = pendingItems(menu);
    if (indexes.size() == 1) {
        const qsizetype at = offset + indexes.first();
        if (at >= 0 && at < pending.size())
            removedItems_.append(pending.takeAt(at));
        if (!updating_)
            applyPendingItems();
        return;
    }
    // The indexes refer to the list as it was before any removal, so their order and repeats do
    // not matter. With P, A, B, C, offset 1 and indexes 0 and 2, places 1 and 3 are marked and P,
    // B remain. Places outside the list are ignored.
    std::vector<bool> removed(pending.size(), false);
    for (qint64 index : indexes) {
        const qsizetype at = offset + index;
        if (at >= 0 && at < pending.size())
            removed[at] = true;
    }
    // One pass, not one shift of the rest per removed item.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (removed[i])
            removedItems_.append(pending[i]);
        else
            pending[kept++] = pending[i];
    }
    pending.resize(kept);
    if (!updating_)
        applyPendingItems();
}

void QBMenu::observerDidMoveChild(QBObserver*, qint64 oldIndex, QBRuntimeObject*, const QVariant& oldParentAssociatedObject,
                                  qint64 newIndex, QBRuntimeObject*, const QVariant& newParentAssociatedObject)
{
    QMenu* fromMenu = targetMenu(oldParentAssociatedObject);
    QMenu* toMenu = targetMenu(newParentAssociatedObject);
    QList<QAction*>& from = pendingItems(fromMenu);
    const qsizetype at = shift(oldParentAssociatedObject) + oldIndex;
    if (at < 0 || at >= from.size())
        return;
    if (fromMenu == toMenu) {
        // Rotating only the span passed keeps the one-place moves of a long move cheap.
        const qsizetype to = std::clamp<qsizetype>(shift(newParentAssociatedObject) + newIndex, 0, from.size() - 1);
        // The new index is the place after the move: taking 0 to 2 turns A, B, C, D into B, C, A,
        // D, and taking 2 to 0 turns it into C, A, B, D.
        if (to > at)
            std::rotate(from.begin() + at, from.begin() + at + 1, from.begin() + to + 1);
        else if (to < at)
            std::rotate(from.begin() + to, from.begin() + at, from.begin() + at + 1);
    } else {
        // The item is taken before the second pendingItems() call, because a new entry in the hash
        // can invalidate the reference to the first list.
        QAction* item = from.takeAt(at);
        QList<QAction*>& to = pendingItems(toMenu);
        to.insert(std::clamp<qsizetype>(shift(newParentAssociatedObject) + newIndex, 0, to.size()), item);
    }
    if (!updating_)
        applyPendingItems();
}

void QBMenu::observerDidEndUpdates(QBObserver*)
{
    updating_ = false;
    // The menus are brought up to date before the block runs, so it sees the finished content.
    applyPendingItems();
    if (contentChangedBlock_)
        contentChangedBlock_(this);
}

void QBMenu::observerRepresentedObjectDidChangeState(QBObserver* observer, QBRuntimeObject* object,
                                                     const QVariant& associated)
{
    QAction* item = itemOf(associated);
    // Leaves stay selectable, and where groups cannot be chosen their state has no effect on the
    // item.
    if (!item || !canSelectGroups_ || observer->isLeaf(object))
        return;
    if (observer->isFiltered(object)) {
        setSelectable(item, false);
        // Taken out and put back at its place, so an open menu shows the change at once.
        QMenu* menu = nullptr;
        for (QObject* widget : item->associatedObjects())
            if (auto* candidate = qobject_cast<QMenu*>(widget))
                menu = candidate;
        if (menu) {
            const QList<QAction*> items = menu->actions();
            // The place is noted before the removal. Afterwards the same index names the item that
            // followed, so the insertion restores the order.
            const qsizetype index = items.indexOf(item);
            menu->removeAction(item);
            insertItem(menu, item, index);
        }
    } else {
        setSelectable(item, true);
    }
}

void QBMenu::observerRepresentedObjectDidChangeValue(QBObserver*, QBRuntimeObject* object, const QVariant& associated,
                                                     const QString& keyPath)
{
    QAction* item = itemOf(associated);
    if (!item)
        return;
    if (keyPath == titleKeyPath_) {
        setItemTitle(item, object->valueForKeyPath(titleKeyPath_).toString());
        // The item's text already has its ampersands doubled, so the submenu title can use it
        // unchanged.
        if (QMenu* submenu = item->menu())
            submenu->setTitle(item->text());
    } else if (!imageKeyPath_.isEmpty() && keyPath == imageKeyPath_) {
        showImage(item, imageValue(object->valueForKeyPath(imageKeyPath_)));
    }
}
