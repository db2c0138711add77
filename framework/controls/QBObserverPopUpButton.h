#pragma once

#include "controls/QBPopUpButton.h"
#include "foundation/QBObserver.h"
#include "platform/QBKeyValueObserving.h"
#include "platform/QBWeakPointer.h"

#include <QImage>
#include <QVariant>

#include <functional>

class QBMenu;

// A pop-up button whose menu is an observer menu: its items mirror an
// object tree, the closed button shows the selected object's top-level item
// relabelled with the nested choice, and the selection can be bound to a key
// path, with placeholder items for none, multiple values and no selection.
// A choice is validated and written to the bound key path (the previous
// value is kept when refused), then the block runs and action() is sent.
// Qt has no cells: the cell's state lives here.
class QBObserverPopUpButton : public QBPopUpButton, public QBObserverDelegate {
    Q_OBJECT
    Q_PROPERTY(QVariant selectedRepresentedObject READ selectedRepresentedObjectValue WRITE
                   setSelectedRepresentedObjectValue)
public:
    static constexpr qint64 FixedItemTag = 1;
    using Block = std::function<void(QBObserverPopUpButton* button, QBRuntimeObject* value)>;

    explicit QBObserverPopUpButton(bool pullsDown = false, QWidget* parent = nullptr);
    ~QBObserverPopUpButton() override;

    QBMenu* observerMenu() const { return menu_; }
    void setPullsDown(bool pullsDown) override;

    // Forwarded to the menu.
    QString titleKeyPath() const;
    void setTitleKeyPath(const QString& keyPath);
    QString imageKeyPath() const;
    void setImageKeyPath(const QString& keyPath);
    bool canSelectGroups() const;
    void setCanSelectGroups(bool can);
    QString nullPlaceholder() const;
    void setNullPlaceholder(const QString& placeholder);
    void setNullPlaceholderImage(const QImage& image);
    QBObserver* observer() const;
    void setObserver(QBObserver* observer);
    const QList<QBRuntimeObject*>& objects() const;
    void setObjects(const QList<QBRuntimeObject*>& objects);

    QString multipleValuesPlaceholder() const { return multipleValuesPlaceholder_; }
    void setMultipleValuesPlaceholder(const QString& placeholder);
    QString noSelectionPlaceholder() const { return noSelectionPlaceholder_; }
    void setNoSelectionPlaceholder(const QString& placeholder);
    QAction* multipleValuesPlaceholderItem() const { return multipleValuesPlaceholderItem_; }
    QAction* noSelectionPlaceholderItem() const { return noSelectionPlaceholderItem_; }

    QBRuntimeObject* selectedRepresentedObject() const { return selectedRepresentedObject_; }
    void setSelectedRepresentedObject(QBRuntimeObject* object);
    QAction* selectedMenuItem() const { return selectedItem_; }
    QAction* selectedRootItem() const { return selectedRootItem_; }
    // The text the closed button shows.
    QString shownTitle() const;

    // Kept while the no-selection marker disables the button, applied after.
    void setEnabled(bool enabled);
    bool enabledBackup() const { return enabledBackup_; }

    // The "selectedObject" (or "selectedRepresentedObject") binding.
    void bindSelectedObject(QBRuntimeObject* object, const QString& keyPath);
    void unbindSelectedObject();

    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    // Only content items (tag 100) are selected.
    void selectItem(QAction* item) override;
    // What choosing the item of the object does.
    void choose(QBRuntimeObject* object);

    // Observer delegate: passed to the menu; the selection follows rebuilt items.
    void observerWillBeginUpdates(QBObserver* observer) override;
    QVariant observerDidAddChild(QBObserver* observer, QBRuntimeObject* parent, const QVariant& associated,
                                 QBRuntimeObject* child, qint64 index) override;
    void observerDidRemoveChildren(QBObserver* observer, QBRuntimeObject* parent, const QVariant& associated,
                                   const QList<qint64>& indexes) override;
    void observerDidMoveChild(QBObserver* observer, qint64 oldIndex, QBRuntimeObject* oldParent,
                              const QVariant& oldAssociated, qint64 newIndex, QBRuntimeObject* newParent,
                              const QVariant& newAssociated) override;
    void observerDidEndUpdates(QBObserver* observer) override;
    void observerRepresentedObjectDidChangeState(QBObserver* observer, QBRuntimeObject* object,
                                                 const QVariant& associated) override;
    void observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                 const QVariant& associated, const QString& keyPath) override;

Q_SIGNALS:
    // The control's action, sent after every choice.
    void action(QBObserverPopUpButton* sender);

protected:
    // The choice goes through choose(): validation may keep the previous value.
    void itemTriggered(QAction*) override {}

private:
    QVariant selectedRepresentedObjectValue() const { return qbWrap(selectedRepresentedObject_); }
    void setSelectedRepresentedObjectValue(const QVariant& value) { setSelectedRepresentedObject(qbUnwrap(value)); }
    QAction* itemOf(const QBRuntimeObject* object) const;
    void prepareMenu();
    void restoreSelectedRootItem();
    void updateSelectedRootItem();
    void boundValueChanged();
    QVariant boundValue() const;
    void menuWillOpen();
    void menuDidClose();
    void showSelection();

    QBMenu* menu_;
    QBRuntimeObject* selectedRepresentedObject_ = nullptr;
    QAction* selectedItem_ = nullptr;
    QAction* selectedRootItem_ = nullptr;
    QString multipleValuesPlaceholder_;
    QString noSelectionPlaceholder_;
    QAction* multipleValuesPlaceholderItem_ = nullptr;
    QAction* noSelectionPlaceholderItem_ = nullptr;
    bool enabledBackup_ = true;
    Block block_;
    QBWeakPointer<QBRuntimeObject> boundObject_;
    QString boundKeyPath_;
    QBObservation boundObservation_;
};
