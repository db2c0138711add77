#pragma once

#include "window/QBColumnsSet.h"
#include "window/QBOutlineViewDelegate.h"
#include "window/QBTwoLevelItemModel.h"
#include "window/QBViewController.h"

#include <QPointer>

#include <memory>

class QBOutlineView;
class QMimeData;

// The header's column editor: one section per customisable column set, listing its
// enabled columns in order, each with a check box for being shown. Dragging columns
// within their own set's section reorders the set at once. Drags carry plain JSON
// ({"columnsSetName", "name"}) and are taken only from this editor's own view.
class QBColumnsSetsController : public QBViewController, public QBOutlineViewDelegate {
    Q_OBJECT
public:
    class Model;
    struct Section {
        QBColumnsSet* columnsSet = nullptr;
        QList<QBColumn*> columns; // the shown (enabled) columns, in the order the drops give
    };

    static QString columnPasteboardType();

    // The sets are not owned and outlive the editor.
    explicit QBColumnsSetsController(const QList<QBColumnsSet*>& columnsSets, QObject* parent = nullptr);
    ~QBColumnsSetsController() override;

    const QList<QBColumnsSet*>& columnsSets() const { return columnsSets_; }
    const QList<Section>& sections() const { return sections_; }
    QBOutlineView* outlineView();
    Model* model() const { return model_.get(); }

    std::unique_ptr<QMimeData> mimeDataForIndexes(const QModelIndexList& indexes) const;
    // The dragged columns that belong to the section's set, in drag order.
    QList<QBColumn*> draggedColumns(const QMimeData* data, qsizetype section) const;
    Qt::DropAction validateDrop(const QMimeData* data, const QObject* source, const QModelIndex& parent,
                                int childIndex) const;
    bool acceptDrop(const QMimeData* data, const QObject* source, const QModelIndex& parent, int childIndex);

    std::optional<QList<qint64>> selectionIndexesForProposedSelection(QBOutlineView* view,
                                                                      const QList<qint64>& proposed) override;

protected:
    void loadView() override;

private:
    QList<QBColumnsSet*> columnsSets_;
    QList<Section> sections_;
    std::unique_ptr<Model> model_;
    QPointer<QBOutlineView> outlineView_;
};

class QBColumnsSetsController::Model : public QBTwoLevelItemModel {
    Q_OBJECT
public:
    explicit Model(QBColumnsSetsController* controller) : controller_(controller) {}

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    QBColumn* columnForIndex(const QModelIndex& index) const;

protected:
    // One group per section; a section's rows are its shown columns.
    int groupCount() const override;
    int childCount(int section) const override;

private:
    friend class QBColumnsSetsController;
    QBColumnsSetsController* controller_;
};
