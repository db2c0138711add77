#pragma once

#include "window/QBViewController.h"

#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QBOutlineView;
class QBTableCellView;
class QWidget;

// What an outline view asks of its delegate beyond its model. Every
// operation is optional: the defaults answer "not implemented" (false,
// nullopt, an invalid index), and the view then does what it does without
// a delegate.
class QBOutlineViewDelegate {
public:
    virtual ~QBOutlineViewDelegate() = default;

    // A click in an unselected row would give a control the focus.
    virtual std::optional<bool> validateProposedFirstResponder(QBOutlineView* view, QWidget* responder,
                                                               QWidget* cellView, int column,
                                                               const QModelIndex& item)
    {
        Q_UNUSED(view); Q_UNUSED(responder); Q_UNUSED(cellView); Q_UNUSED(column); Q_UNUSED(item);
        return std::nullopt;
    }
    // The delete keys: true when handled (an empty list too).
    virtual bool deleteItems(QBOutlineView* view, const QModelIndexList& items)
    {
        Q_UNUSED(view); Q_UNUSED(items);
        return false;
    }
    // The delete command without items: true when the delegate has one.
    virtual bool deleteSelection() { return false; }
    virtual bool implementsPreview() const { return false; }
    virtual std::unique_ptr<QBViewController> previewViewControllerForItems(QBOutlineView* view,
                                                                            const QModelIndexList& items)
    {
        Q_UNUSED(view); Q_UNUSED(items);
        return nullptr;
    }
    virtual void draggingSessionMovedToPoint(QBOutlineView* view, const QPoint& screenPoint)
    {
        Q_UNUSED(view); Q_UNUSED(screenPoint);
    }
    // The cell that paints the item's column (kept by the delegate); nullptr for the standard drawing.
    virtual QBTableCellView* viewForItem(QBOutlineView* view, int column, const QModelIndex& item)
    {
        Q_UNUSED(view); Q_UNUSED(column); Q_UNUSED(item);
        return nullptr;
    }
    // Whether the item's row is one title across every column (a group's header row). The
    // view draws and hits such rows across the columns itself, so nothing is registered per
    // title: Qt's own spans sit in a set its layout then asks about every row.
    virtual bool isFullWidthItem(const QBOutlineView* view, const QModelIndex& item)
    {
        Q_UNUSED(view); Q_UNUSED(item);
        return false;
    }
    // Rows of the view's flat row list.
    virtual std::optional<QList<qint64>> selectionIndexesForProposedSelection(QBOutlineView* view,
                                                                              const QList<qint64>& proposed)
    {
        Q_UNUSED(view); Q_UNUSED(proposed);
        return std::nullopt;
    }
    // What identifies an item across launches and reloads (a text); null when not implemented.
    virtual QVariant persistentObjectForItem(QBOutlineView* view, const QModelIndex& item)
    {
        Q_UNUSED(view); Q_UNUSED(item);
        return {};
    }
    virtual QModelIndex itemForPersistentObject(QBOutlineView* view, const QVariant& object)
    {
        Q_UNUSED(view); Q_UNUSED(object);
        return {};
    }
};
