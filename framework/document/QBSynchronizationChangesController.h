#pragma once

#include "store/QBSynchronizationChangesGroup.h"
#include "window/QBOutlineViewDelegate.h"
#include "window/QBViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

class QBOutlineView;
class QBSynchronizationChangeCell;
class QBSynchronizationChangesDataSource;

// The review list of a synchronization step, placed in the session sheet: one row per
// changed object, titled by its description and sorted as file names are, with its
// changes under it, every group open. Clicking a side's choice button flips the change;
// the sheet's validate button applies the choices. Main thread only.
class QBSynchronizationChangesController : public QBViewController, public QBOutlineViewDelegate {
    Q_OBJECT
public:
    static constexpr int MinimumHeight = 400;

    explicit QBSynchronizationChangesController(QObject* parent = nullptr);
    ~QBSynchronizationChangesController() override;

    const QList<QBSynchronizationChangesGroupPtr>& changes() const { return changes_; }
    // The same list again changes nothing; an empty list empties the review.
    void setChanges(const QList<QBSynchronizationChangesGroupPtr>& changes);
    // Ascending by title, case-insensitive, numbers by value ("Account 9" before "Account 10").
    static QList<QBSynchronizationChangesGroupPtr> sortedGroups(const QList<QBSynchronizationChangesGroupPtr>& groups);

    QBSynchronizationChangesDataSource* dataSource() const { return dataSource_; }
    QBOutlineView* outlineView() { view(); return outlineView_; }
    // The one cell that paints every change row.
    QBSynchronizationChangeCell* changeCell() const { return changeCell_.get(); }
    // The choice button under the point of the list's viewport, as a user's click would take it.
    bool clickChoiceAt(const QPoint& viewportPoint);

    QBTableCellView* viewForItem(QBOutlineView* view, int column, const QModelIndex& item) override;

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadAndExpand();
    void noteHeightOfRowsChanged();

    QList<QBSynchronizationChangesGroupPtr> given_;
    QList<QBSynchronizationChangesGroupPtr> changes_;
    QBSynchronizationChangesDataSource* dataSource_;
    QPointer<QBOutlineView> outlineView_;
    std::unique_ptr<QBSynchronizationChangeCell> changeCell_;
};
