/*
 * Shows an observed object tree in a pop-up button and keeps track of one selected object. The
 * button makes itself the observer's delegate and forwards the callbacks to its menu, dropping or
 * looking up its own item pointers around them. A selected object inside a submenu involves two
 * items: its own and that of its top-level ancestor, which borrows the selected item's title and
 * icon while the menu is closed. In pop-up mode a choice is validated, written to the bound key
 * path if there is one, and selected; changes of the bound value come back through
 * boundValueChanged.
 */
#include "controls/QBObserverPopUpButton.h"

#include "controls/QBMenu.h"
#include "foundation/QBImageExtensions.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"
#include "platform/QBBindingMarker.h"
#include "window/QBMenuItemExtensions.h"

#include <QAction>

QBObserverPopUpButton::QBObserverPopUpButton(bool pullsDown, QWidget* parent) : QBPopUpButton(pullsDown, parent)
{
    // This invisible item only marks a place: the menu puts its content right after the item with
    // this tag.
    auto* fixed = new QAction;
    QBMenu::setTag(fixed, FixedItemTag);
    fixed->setVisible(false);
    menu_ = new QBMenu({fixed}, FixedItemTag);
    setItemsMenu(menu_);
    prepareMenu();
    connect(menu_, &QMenu::aboutToShow, this, &QBObserverPopUpButton::menuWillOpen);
    connect(menu_, &QMenu::aboutToHide, this, &QBObserverPopUpButton::menuDidClose);
}

QBObserverPopUpButton::~QBObserverPopUpButton()
{
    // The observer can outlive the button, so it must not keep a pointer to it. A different
    // delegate set in the meantime is left alone.
    if (QBObserver* observer = menu_->observer(); observer && observer->delegate() == this)
        observer->setDelegate(nullptr);
}

// Unlike the menu's own prepareMenu, this adds the two marker placeholders, hidden until a bound
// value calls for them.
void QBObserverPopUpButton::prepareMenu()
{
    multipleValuesPlaceholderItem_ = menu_->addAction(QString());
    QBMenu::setItemTitle(multipleValuesPlaceholderItem_, multipleValuesPlaceholder_);
    multipleValuesPlaceholderItem_->setVisible(false);
    noSelectionPlaceholderItem_ = menu_->addAction(QString());
    QBMenu::setItemTitle(noSelectionPlaceholderItem_, noSelectionPlaceholder_);
    noSelectionPlaceholderItem_->setVisible(false);
    // A block already set is kept. The guarded pointer turns a call after the button's destruction
    // into a no-op.
    if (!menu_->block()) {
        QPointer<QBObserverPopUpButton> self(this);
        menu_->setBlock([self](QBMenu*, QAction*, QBRuntimeObject* object) {
            if (self)
                self->choose(object);
        });
    }
}

void QBObserverPopUpButton::setPullsDown(bool pullsDown)
{
    QBPopUpButton::setPullsDown(pullsDown);
    if (pullsDown && !menu_->actions().isEmpty())
        menu_->actions().first()->setChecked(false);
}

QString QBObserverPopUpButton::titleKeyPath() const { return menu_->titleKeyPath(); }
void QBObserverPopUpButton::setTitleKeyPath(const QString& keyPath) { menu_->setTitleKeyPath(keyPath); }
QString QBObserverPopUpButton::imageKeyPath() const { return menu_->imageKeyPath(); }
void QBObserverPopUpButton::setImageKeyPath(const QString& keyPath) { menu_->setImageKeyPath(keyPath); }
bool QBObserverPopUpButton::canSelectGroups() const { return menu_->canSelectGroups(); }
void QBObserverPopUpButton::setCanSelectGroups(bool can) { menu_->setCanSelectGroups(can); }
QString QBObserverPopUpButton::nullPlaceholder() const { return menu_->nullPlaceholder(); }
void QBObserverPopUpButton::setNullPlaceholder(const QString& placeholder) { menu_->setNullPlaceholder(placeholder); }
void QBObserverPopUpButton::setNullPlaceholderImage(const QImage& image) { menu_->setNullPlaceholderImage(image); }
QBObserver* QBObserverPopUpButton::observer() const { return menu_->observer(); }
const QList<QBRuntimeObject*>& QBObserverPopUpButton::objects() const { return menu_->objects(); }

void QBObserverPopUpButton::setObserver(QBObserver* observer)
{
    menu_->setObserver(observer);
    menu_->prepareMenu();
    // The menu has just emptied its content, so pointers to the old items must not survive.
    selectedItem_ = nullptr;
    selectedRootItem_ = nullptr;
    if (observer)
        observer->setDelegate(this);
}

void QBObserverPopUpButton::setObjects(const QList<QBRuntimeObject*>& objects)
{
    menu_->setObjects(objects);
    menu_->prepareMenu();
    selectedItem_ = nullptr;
    selectedRootItem_ = nullptr;
    // setObjects can give the menu an observer of its own, so the observer is fetched only after
    // that call. The button then becomes the delegate, to see each change before the menu does.
    if (QBObserver* observer = menu_->observer())
        observer->setDelegate(this);
}

void QBObserverPopUpButton::setMultipleValuesPlaceholder(const QString& placeholder)
{
    multipleValuesPlaceholder_ = placeholder;
    QBMenu::setItemTitle(multipleValuesPlaceholderItem_, placeholder.isNull() ? QString("") : placeholder);
    // If this placeholder is the item shown, the closed button still carries the old text until
    // this refresh.
    showSelection();
}

void QBObserverPopUpButton::setNoSelectionPlaceholder(const QString& placeholder)
{
    noSelectionPlaceholder_ = placeholder;
    QBMenu::setItemTitle(noSelectionPlaceholderItem_, placeholder.isNull() ? QString("") : placeholder);
    showSelection();
}

// Reads back the action that observerDidAddChild returned for the object. The result is null
// without an observer, for a null object, or when no action is associated.
QAction* QBObserverPopUpButton::itemOf(const QBRuntimeObject* object) const
{
    QBObserver* observer = menu_->observer();
    return observer && object ? observer->associatedObject(object).value<QAction*>() : nullptr;
}

QVariant QBObserverPopUpButton::boundValue() const
{
    QBRuntimeObject* bound = boundObject_.get();
    return bound ? bound->valueForKeyPath(boundKeyPath_) : QVariant();
}

// The order matters: the old root item gets its own title back while selectedRootItem_ still
// points to it, then the selection moves, then the new root item borrows the selected item's look.
// For example, selecting Apple inside the top-level Fruit makes Apple's item selectedItem_ and
// Fruit's item selectedRootItem_, whose text then reads Apple. For a top-level object both are the
// same item and no title is borrowed.
void QBObserverPopUpButton::setSelectedRepresentedObject(QBRuntimeObject* object)
{
    restoreSelectedRootItem();
    if (selectedItem_)
        selectedItem_->setChecked(false);
    selectedRepresentedObject_ = object;
    if (object) {
        selectedItem_ = itemOf(object);
        const QBRuntimeObject* root = object;
        QBObserver* observer = menu_->observer();
        while (observer && observer->parent(root))
            root = observer->parent(root);
        selectedRootItem_ = itemOf(root);
    } else {
        // With no object, the bound value decides which placeholder stands in. Without a binding
        // the value is invalid and the menu's null placeholder is used.
        const QVariant value = boundObject_ ? boundValue() : QVariant();
        if (isMultipleValuesMarker(value))
            selectedItem_ = multipleValuesPlaceholderItem_;
        else if (isNoSelectionMarker(value))
            selectedItem_ = noSelectionPlaceholderItem_;
        else
            selectedItem_ = menu_->nullPlaceholderItem();
        // Shown even when no placeholder text is set; menuWillOpen hides such an item again before
        // the list appears.
        selectedItem_->setVisible(true);
        selectedRootItem_ = selectedItem_;
    }
    updateSelectedRootItem();
    if (selectedItem_) {
        // An action shows a check mark only when it is checkable, so that is set first.
        selectedItem_->setCheckable(true);
        selectedItem_->setChecked(true);
    }
    selectItem(selectedRootItem_);
    showSelection();
}

// Null and items without the content tag never reach the base class; showSelection sets the
// button's face for them.
void QBObserverPopUpButton::selectItem(QAction* item)
{
    if (QBMenu::isContent(item))
        QBPopUpButton::selectItem(item);
}

// The button text holds each literal ampersand doubled, so "R&&D" is returned as "R&D".
QString QBObserverPopUpButton::shownTitle() const
{
    return text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// The two marker placeholders are not content items; the closed button
// shows their titles all the same.
void QBObserverPopUpButton::showSelection()
{
    // A pull-down shows its own title, whatever is selected.
    if (pullsDown())
        return;
    if (selectedRootItem_ == multipleValuesPlaceholderItem_ || selectedRootItem_ == noSelectionPlaceholderItem_) {
        setText(selectedRootItem_ ? selectedRootItem_->text() : QString());
        setIcon(QIcon());
    } else if (selectedRootItem_) {
        // Item and button text both use doubled ampersands, so the text is copied without
        // conversion.
        setText(selectedRootItem_->text());
        setIcon(selectedRootItem_->icon());
    } else {
        setText(QString());
        setIcon(QIcon());
    }
}

// Undoes updateSelectedRootItem by reading title and image afresh from the represented object, so
// the originals need not be saved. An item that represents no object keeps its text and icon.
void QBObserverPopUpButton::restoreSelectedRootItem()
{
    if (!selectedRootItem_)
        return;
    if (QBRuntimeObject* object = QBMenu::representedObject(selectedRootItem_)) {
        const QVariant title = object->valueForKeyPath(titleKeyPath());
        QBMenu::setItemTitle(selectedRootItem_, title.isNull() ? QString("") : title.toString());
        if (!imageKeyPath().isEmpty()) {
            const QImage image = object->valueForKeyPath(imageKeyPath()).value<QImage>();
            if (image.isNull())
                selectedRootItem_->setIcon(QIcon());
            else
                QB::setResizedImage(selectedRootItem_, image);
        }
    }
    selectedRootItem_->setCheckable(true);
    // For a nested selection the check mark belongs to the item in the submenu, not to its
    // top-level ancestor.
    selectedRootItem_->setChecked(selectedRootItem_ == selectedItem_);
}

void QBObserverPopUpButton::updateSelectedRootItem()
{
    if (selectedRootItem_ && selectedItem_ && selectedRootItem_ != selectedItem_) {
        QBMenu::setItemTitle(selectedRootItem_, QBMenu::itemTitle(selectedItem_));
        selectedRootItem_->setIcon(selectedItem_->icon());
    }
}

void QBObserverPopUpButton::setEnabled(bool enabled)
{
    // The request is remembered even while the no-selection placeholder is visible. For example,
    // setEnabled(true) then changes only enabledBackup_, and boundValueChanged enables the button
    // when an ordinary value arrives.
    enabledBackup_ = enabled;
    if (!noSelectionPlaceholderItem_ || !noSelectionPlaceholderItem_->isVisible())
        QBPopUpButton::setEnabled(enabled);
}

void QBObserverPopUpButton::bindSelectedObject(QBRuntimeObject* object, const QString& keyPath)
{
    // Ending the earlier binding before the null check means that binding to null simply unbinds.
    unbindSelectedObject();
    if (!object)
        return;
    boundObject_.reset(object);
    boundKeyPath_ = keyPath;
    QPointer<QBObserverPopUpButton> self(this);
    boundObservation_ = object->observe(keyPath, [self](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        if (self)
            self->boundValueChanged();
    });
    // Takes in the value already there, without waiting for a change.
    boundValueChanged();
}

// Only the binding goes: the selected object, the shown item and the enabled state stay as they
// are.
void QBObserverPopUpButton::unbindSelectedObject()
{
    boundObservation_ = QBObservation();
    boundObject_.reset();
    boundKeyPath_.clear();
}

void QBObserverPopUpButton::boundValueChanged()
{
    const QVariant value = boundValue();
    // A marker stands for a state rather than an object, so it is kept out of the test for values
    // that unwrap to nothing.
    const bool none = !value.isValid() || value.isNull() || (!isBindingMarker(value) && !qbUnwrap(value));
    multipleValuesPlaceholderItem_->setVisible(isMultipleValuesMarker(value));
    noSelectionPlaceholderItem_->setVisible(isNoSelectionMarker(value));
    // The null placeholder is visible when it is the current state, or when it has a text and so
    // can be offered as a choice.
    menu_->nullPlaceholderItem()->setVisible(none || !menu_->nullPlaceholder().isNull());
    // The base class is called directly so that enabledBackup_ keeps what the caller last asked
    // for.
    if (isNoSelectionMarker(value))
        QBPopUpButton::setEnabled(false);
    else
        QBPopUpButton::setEnabled(enabledBackup_);
    // What the binding itself sets: the object, or none for the placeholders.
    setSelectedRepresentedObject(isBindingMarker(value) || none ? nullptr : qbUnwrap(value));
}

void QBObserverPopUpButton::choose(QBRuntimeObject* object)
{
    QBRuntimeObject* value = object;
    if (!pullsDown()) {
        if (QBRuntimeObject* bound = boundObject_.get()) {
            QVariant candidate = qbWrap(object);
            // Validation may replace the candidate, so the accepted value is read back from it. On
            // refusal the previous object is selected again: with A selected and B refused, value
            // becomes A and its check mark and title return.
            if (bound->validateValue(candidate, boundKeyPath_)) {
                bound->setValueForKeyPath(candidate, boundKeyPath_);
                value = qbUnwrap(candidate);
            } else {
                value = selectedRepresentedObject_;
            }
        }
        setSelectedRepresentedObject(value);
    }
    if (QBPropertyBinder* binder = QB::propertyBinder(this, QStringLiteral("selectedRepresentedObject")))
        binder->updateObservedObject();
    // In pop-up mode the block receives the final value, which can differ from the item chosen. In
    // a pull-down it receives the chosen object, and the selection is untouched.
    if (block_)
        block_(this, value);
    emit action(this);
}

void QBObserverPopUpButton::menuWillOpen()
{
    if (pullsDown())
        return;
    // The open list must show the root item under its own title, not the borrowed one.
    restoreSelectedRootItem();
    // A placeholder that only describes the present state is not offered as a choice, so it is
    // hidden while the menu is open.
    if (multipleValuesPlaceholderItem_->isVisible())
        multipleValuesPlaceholderItem_->setVisible(false);
    else if (menu_->nullPlaceholderItem()->isVisible() && menu_->nullPlaceholder().isNull())
        menu_->nullPlaceholderItem()->setVisible(false);
}

void QBObserverPopUpButton::menuDidClose()
{
    if (pullsDown())
        return;
    updateSelectedRootItem();
    // Selecting the same object again renews the borrowed title and, when no object is selected,
    // brings back the placeholder that menuWillOpen hid.
    setSelectedRepresentedObject(selectedRepresentedObject_);
}

void QBObserverPopUpButton::observerWillBeginUpdates(QBObserver* observer)
{
    menu_->observerWillBeginUpdates(observer);
    // selectedRepresentedObject_ is kept, so observerDidEndUpdates can find the new items from it.
    if (!observer->providesIncrementalUpdates())
        selectedItem_ = selectedRootItem_ = nullptr; // their items are gone
}

QVariant QBObserverPopUpButton::observerDidAddChild(QBObserver* observer, QBRuntimeObject* parent,
                                                    const QVariant& associated, QBRuntimeObject* child, qint64 index)
{
    // The returned value has to reach the observer, because itemOf later reads the object's action
    // from it.
    return menu_->observerDidAddChild(observer, parent, associated, child, index);
}

void QBObserverPopUpButton::observerDidRemoveChildren(QBObserver* observer, QBRuntimeObject* parent,
                                                      const QVariant& associated, const QList<qint64>& indexes)
{
    // A removed item may be the one shown.
    QMenu* menu = associated.value<QAction*>() ? associated.value<QAction*>()->menu() : menu_;
    // In a submenu a child's index is used as it is. In the top menu the fixed part is skipped: a
    // placement index of 0 gives a shift of 1, so child 2 is looked up at action 3.
    const qsizetype shift = associated.value<QAction*>() ? 0 : menu_->contentPlacementIndex() + 1;
    const QList<QAction*> items = menu ? menu->actions() : QList<QAction*>();
    for (qint64 index : indexes) {
        // An index outside the list yields null here and is passed over.
        QAction* item = items.value(shift + index, nullptr);
        if (item && (item == selectedItem_ || item == selectedRootItem_))
            selectedItem_ = selectedRootItem_ = nullptr;
    }
    // Forwarded last, since the comparison above needs the items still in the menu.
    menu_->observerDidRemoveChildren(observer, parent, associated, indexes);
}

void QBObserverPopUpButton::observerDidMoveChild(QBObserver* observer, qint64 oldIndex, QBRuntimeObject* oldParent,
                                                 const QVariant& oldAssociated, qint64 newIndex,
                                                 QBRuntimeObject* newParent, const QVariant& newAssociated)
{
    // No pointer is cleared for a move; observerDidEndUpdates looks up the item and its root
    // again, which covers a change of parent.
    menu_->observerDidMoveChild(observer, oldIndex, oldParent, oldAssociated, newIndex, newParent, newAssociated);
}

void QBObserverPopUpButton::observerDidEndUpdates(QBObserver* observer)
{
    // The menu goes first because it applies its pending changes here, and the selection below
    // needs the finished items.
    menu_->observerDidEndUpdates(observer);
    // The title is plain text, while a button reads a single ampersand as a mnemonic, so "R&D" is
    // set as "R&&D".
    if (pullsDown())
        setText(QString(title()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    else
        setSelectedRepresentedObject(selectedRepresentedObject_);
}

void QBObserverPopUpButton::observerRepresentedObjectDidChangeState(QBObserver* observer, QBRuntimeObject* object,
                                                                    const QVariant& associated)
{
    menu_->observerRepresentedObjectDidChangeState(observer, object, associated);
}

void QBObserverPopUpButton::observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                                    const QVariant& associated, const QString& keyPath)
{
    menu_->observerRepresentedObjectDidChangeValue(observer, object, associated, keyPath);
}
