#pragma once

#include "platform/QBSortDescriptor.h"
#include "window/QBOutlineViewDelegate.h"
#include "window/QBTwoLevelItemModel.h"
#include "window/QBViewController.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class QBOutlineView;
class QMimeData;

// The sort-order editor: an outline of two group rows, the sort keys in use and the
// available keys not in use. Keys are added, reordered and removed by dragging inside
// the editor (or out of it, which removes them); a key's direction flips on a double
// click. Drags carry plain JSON under the editor's own types, and only drags that
// started in this editor's view are taken.
class QBSortDescriptorsController : public QBViewController, public QBOutlineViewDelegate {
    Q_OBJECT
public:
    class Model;
    enum Group { SortGroup = 0, UnusedGroup = 1 };

    // JSON arrays: of {"keyPath", "ascending"} / of key path texts.
    static QString sortDescriptorPasteboardType();
    static QString keyPathPasteboardType();

    // Descriptors on keys that are not available are dropped.
    QBSortDescriptorsController(const QList<QBSortDescriptor>& sortDescriptors, const QStringList& availableKeyPaths,
                                QObject* parent = nullptr);
    ~QBSortDescriptorsController() override;

    const QList<QBSortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    const QStringList& availableKeyPaths() const { return availableKeyPaths_; }
    const QStringList& unusedKeyPaths() const { return unusedKeyPaths_; }
    QBOutlineView* outlineView();
    Model* model() const { return model_.get(); }
    QModelIndex indexOfGroup(Group group) const;

    // Replaces the descriptor by its opposite direction, in place.
    void toggleSortDescriptor(qsizetype index);

    // Drags and drops; source: the view the drag started in (nullptr from elsewhere).
    std::unique_ptr<QMimeData> mimeDataForIndexes(const QModelIndexList& indexes) const;
    Qt::DropAction validateDrop(const QMimeData* data, const QObject* source, const QModelIndex& parent,
                                int childIndex, bool* retargetedOntoGroup = nullptr) const;
    bool acceptDrop(const QMimeData* data, const QObject* source, const QModelIndex& parent, int childIndex);
    // A drag of descriptors that ended outside the view removes them (never all of them).
    void draggingSessionEnded(const QMimeData* data, const QPoint& screenPoint);

    std::optional<QList<qint64>> selectionIndexesForProposedSelection(QBOutlineView* view,
                                                                      const QList<qint64>& proposed) override;

protected:
    void loadView() override;

private:
    class OutlineView;
    QList<QBSortDescriptor> draggedDescriptors(const QMimeData* data) const;
    QStringList draggedKeyPaths(const QMimeData* data) const;
    bool isWholeSortList(const QList<QBSortDescriptor>& descriptors) const;
    void removeDescriptors(const QList<QBSortDescriptor>& descriptors);
    void rebuildUnusedKeyPaths();
    void reload();

    QList<QBSortDescriptor> sortDescriptors_;
    QStringList availableKeyPaths_;
    QStringList unusedKeyPaths_;
    std::unique_ptr<Model> model_;
    QPointer<QBOutlineView> outlineView_;
};

// The editor's two groups and their rows.
class QBSortDescriptorsController::Model : public QBTwoLevelItemModel {
    Q_OBJECT
public:
    explicit Model(QBSortDescriptorsController* controller) : controller_(controller) {}

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

protected:
    // The sort keys, then the unused keys.
    int groupCount() const override;
    int childCount(int group) const override;

private:
    friend class QBSortDescriptorsController;
    QBSortDescriptorsController* controller_;
};
