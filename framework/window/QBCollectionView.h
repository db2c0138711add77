#pragma once

#include "controls/QBPopover.h"
#include "platform/QBNotificationCenter.h"

#include <QListView>
#include <QPointer>

#include <functional>
#include <memory>

class QBViewController;

// A grid of items (a list view in icon mode) that deletes with the delete
// keys, toggles a preview popover with the space bar and lays itself out
// again when the interface size changes.
class QBCollectionView : public QListView {
    Q_OBJECT
public:
    using PreviewProvider = std::function<std::unique_ptr<QBViewController>(const QModelIndexList& items)>;

    explicit QBCollectionView(QWidget* parent = nullptr);
    ~QBCollectionView() override;

    // The data source's delete command; none: the delete keys do nothing (and stay here).
    void setDeleteHandler(std::function<void()> handler) { deleteHandler_ = std::move(handler); }
    void setPreviewProvider(PreviewProvider provider) { previewProvider_ = std::move(provider); }
    QBPopover* previewPopover() const { return previewPopover_; }
    void togglePreviewPopover();
    void invalidateLayout() { scheduleDelayedItemsLayout(); }
    QModelIndexList selectedItems() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> deleteHandler_;
    PreviewProvider previewProvider_;
    QPointer<QBPopover> previewPopover_;
    QBNotificationToken updateToken_;
};
