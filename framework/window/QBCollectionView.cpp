/*
 * Handles the keys of an icon grid and the life of one preview popover. The popover is held
 * weakly, and its pointer is cleared both when it is toggled off and by the block given when it is
 * shown, so a non-null pointer means the next toggle closes it.
 */
#include "window/QBCollectionView.h"

#include "window/QBViewController.h"

#include <QKeyEvent>

QBCollectionView::QBCollectionView(QWidget* parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    updateToken_ = QBNotificationCenter::defaultCenter().addObserver(
        QBUpdateUserInterfaceNotification, nullptr, [this](const QBNotification&) { invalidateLayout(); });
}

QBCollectionView::~QBCollectionView()
{
    // The block is dropped first, so that closing does not call back into a view being destroyed.
    if (previewPopover_) {
        previewPopover_->setBlock(nullptr);
        previewPopover_->close();
    }
}

QModelIndexList QBCollectionView::selectedItems() const
{
    QModelIndexList items = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    // The selection comes in no set order; sorting puts the items in model order, by row and then
    // column.
    std::sort(items.begin(), items.end());
    return items;
}

void QBCollectionView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        // Only a bare space previews; with a modifier it goes on to the list view.
        if (event->modifiers() != Qt::NoModifier)
            break;
        togglePreviewPopover();
        event->accept();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (deleteHandler_)
            deleteHandler_();
        event->accept();
        return;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void QBCollectionView::togglePreviewPopover()
{
    if (previewPopover_) {
        QBPopover* popover = previewPopover_;
        previewPopover_ = nullptr;
        popover->setBlock(nullptr);
        popover->close();
        return;
    }
    if (!previewProvider_)
        return;
    const QModelIndexList items = selectedItems();
    std::unique_ptr<QBViewController> controller = previewProvider_(items);
    if (!controller)
        return;
    // With nothing selected the provider has still been asked, and the anchor stays a null
    // rectangle.
    QRect anchor;
    for (const QModelIndex& item : items)
        anchor = anchor.united(visualRect(item));
    QBPopover* popover = QBPopover::popoverWithContentViewController(std::move(controller));
    previewPopover_ = popover;
    QPointer<QBCollectionView> weak(this);
    popover->showRelativeToRect(anchor, viewport(), QBPopover::MinYEdge, [weak](QBPopover*) {
        if (weak)
            weak->previewPopover_ = nullptr;
    });
}
