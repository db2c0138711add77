#pragma once

#include "foundation/QBObserver.h"

#include <QHash>
#include <QImage>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;

// A menu whose content mirrors an observed tree of objects: one item per
// shown object (its title and image read through key paths and kept
// current), a submenu per object with children, and a placeholder item
// that stands for no object. The content goes after the fixed item tagged
// contentPlacementTag; the menu applies the observer's additions, removals,
// moves and changes item by item. Titles are shown as written: an "&" is a
// character, never a mnemonic.
class QBMenu : public QMenu, public QBObserverDelegate {
    Q_OBJECT
public:
    static constexpr qint64 ContentTag = 100;
    using Block = std::function<void(QBMenu* menu, QAction* item, QBRuntimeObject* object)>;
    using ContentChangedBlock = std::function<void(QBMenu* menu)>;

    // The fixed items are appended in order; the menu takes them over.
    QBMenu(const QList<QAction*>& items, qint64 contentPlacementTag, QWidget* parent = nullptr);
    ~QBMenu() override;

    // Menu items carry their tag as the "qbTag" property.
    static qint64 tag(const QAction* item);
    static void setTag(QAction* item, qint64 tag);
    static bool isContent(const QAction* item) { return item && tag(item) == ContentTag; }
    static QBRuntimeObject* representedObject(const QAction* item);
    // Sets the text so that every "&" shows as written.
    static void setItemTitle(QAction* item, const QString& title);
    static QString itemTitle(const QAction* item);

    // Empties the content and puts the placeholder item back.
    void prepareMenu();
    qsizetype contentPlacementIndex() const;
    qint64 contentPlacementTag() const { return contentPlacementTag_; }
    void setContentPlacementTag(qint64 tag)
    {
        contentPlacementTag_ = tag;
        findPlacementItem();
    }

    const QString& titleKeyPath() const { return titleKeyPath_; }
    void setTitleKeyPath(const QString& keyPath) { titleKeyPath_ = keyPath; }
    const QString& imageKeyPath() const { return imageKeyPath_; }
    void setImageKeyPath(const QString& keyPath) { imageKeyPath_ = keyPath; }
    bool canSelectGroups() const { return canSelectGroups_; }
    void setCanSelectGroups(bool can) { canSelectGroups_ = can; }

    // Null for none: the placeholder item is then hidden.
    const QString& nullPlaceholder() const { return nullPlaceholder_; }
    void setNullPlaceholder(const QString& placeholder);
    const QImage& nullPlaceholderImage() const { return nullPlaceholderImage_; }
    void setNullPlaceholderImage(const QImage& image);
    QAction* nullPlaceholderItem() const { return nullPlaceholderItem_; }

    // Copied (title and fixed items) for every submenu.
    QMenu* submenuTemplate() const { return submenuTemplate_; }

    QBObserver* observer() const { return observer_; }
    // Not owned unless made by setObjects.
    void setObserver(QBObserver* observer);
    const QList<QBRuntimeObject*>& objects() const { return objects_; }
    void setObjects(const QList<QBRuntimeObject*>& objects);

    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    const ContentChangedBlock& contentChangedBlock() const { return contentChangedBlock_; }
    void setContentChangedBlock(ContentChangedBlock block) { contentChangedBlock_ = std::move(block); }

    // The action of selectable items: runs the block with the item's object.
    void selectObject(QAction* item);
    // Whether choosing the item runs the block.
    static bool isSelectable(const QAction* item);

    // Observer delegate.
    void observerWillBeginUpdates(QBObserver* observer) override;
    QVariant observerDidAddChild(QBObserver* observer, QBRuntimeObject* parent, const QVariant& parentAssociatedObject,
                                 QBRuntimeObject* child, qint64 index) override;
    void observerDidRemoveChildren(QBObserver* observer, QBRuntimeObject* parent,
                                   const QVariant& parentAssociatedObject, const QList<qint64>& indexes) override;
    void observerDidMoveChild(QBObserver* observer, qint64 oldIndex, QBRuntimeObject* oldParent,
                              const QVariant& oldParentAssociatedObject, qint64 newIndex, QBRuntimeObject* newParent,
                              const QVariant& newParentAssociatedObject) override;
    void observerDidEndUpdates(QBObserver* observer) override;
    void observerRepresentedObjectDidChangeState(QBObserver* observer, QBRuntimeObject* object,
                                                 const QVariant& associated) override;
    void observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                 const QVariant& associated, const QString& keyPath) override;

private:
    QMenu* targetMenu(const QVariant& parentAssociatedObject) const;
    qsizetype shift(const QVariant& parentAssociatedObject) const;
    void insertItem(QMenu* menu, QAction* item, qsizetype index);
    QAction* makeItem(QBRuntimeObject* object);
    void setSelectable(QAction* item, bool selectable);
    QMenu* makeSubmenu(const QString& title);
    void findPlacementItem();
    // Changes of a burst land on per-menu lists first; the menus are touched once at its end.
    QList<QAction*>& pendingItems(QMenu* menu);
    void applyPendingItems();
    static void placeItems(QMenu* menu, const QList<QAction*>& items);

    qint64 contentPlacementTag_;
    QString titleKeyPath_;
    QString imageKeyPath_;
    bool canSelectGroups_ = false;
    QString nullPlaceholder_;
    QImage nullPlaceholderImage_;
    QAction* nullPlaceholderItem_ = nullptr;
    QPointer<QAction> placementItem_;
    QMenu* submenuTemplate_;
    QPointer<QObject> observerGuard_;
    QBObserver* observer_ = nullptr;
    std::unique_ptr<QBObserver> ownedObserver_;
    QList<QBRuntimeObject*> objects_;
    Block block_;
    ContentChangedBlock contentChangedBlock_;
    struct PendingMenu {
        QPointer<QMenu> menu;
        QList<QAction*> items;
    };
    QHash<QMenu*, PendingMenu> pendingMenus_;
    QList<QAction*> removedItems_;
    bool updating_ = false;
};

