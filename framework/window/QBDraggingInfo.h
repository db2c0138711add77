#pragma once

#include <QString>
#include <Qt>

#include <functional>

class QBTreeNode;
class QMimeData;

// What a drop tells the data source that validates or accepts it (QDropEvent's
// contents). The dragged nodes' fullIDs resolve only through the view where the drag
// started, in this process: a drag from another program has no resolver, so its
// objects are refused.
struct QBDraggingInfo {
    const QMimeData* data = nullptr;
    Qt::DropActions sourceOperationMask = Qt::CopyAction | Qt::MoveAction;
    // The outline view the drag started in (QDropEvent::source()) and the one it is over.
    const void* sourceView = nullptr;
    const void* destinationView = nullptr;
    // fullID → node, through the source view's controller; none from another process.
    std::function<QBTreeNode*(const QString& fullID)> resolveFullID;

    // Set by validation when the drop goes to this item as a whole (child index -1).
    mutable const void* retargetItem = nullptr;
    mutable bool retargeted = false;

    bool isLocalToDestination() const { return sourceView && sourceView == destinationView; }
    // Move when the mask allows it, else copy when it does, else nothing.
    Qt::DropAction preferredOperation() const
    {
        if (sourceOperationMask & Qt::MoveAction)
            return Qt::MoveAction;
        if (sourceOperationMask & Qt::CopyAction)
            return Qt::CopyAction;
        return Qt::IgnoreAction;
    }
    void retargetOnto(const void* item) const
    {
        retargetItem = item;
        retargeted = true;
    }
};
