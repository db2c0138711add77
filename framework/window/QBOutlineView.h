#pragma once

#include "controls/QBPopover.h"
#include "platform/QBNotificationCenter.h"
#include "platform/QBSortDescriptor.h"
#include "window/QBOutlineViewRows.h"
#include "window/QBTableRowView.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBOutlineViewDelegate;
class QBTableCellView;

// Posted when a column is shown or hidden from the header menu; the user
// info holds the column's logical index under "NSTableColumn".
inline const QString NSOutlineViewColumnDidResizeNotification = QStringLiteral("NSOutlineViewColumnDidResizeNotification");

// The outline view of every list: a QTreeView with a column menu on its
// header, click-to-edit on a selected row, delete and preview keys answered
// by its delegate, a context menu that selects the clicked row first,
// alternating custom row backgrounds, a grid that stops at the last row,
// one-level expand and collapse, a height that follows its content, and
// expanded items saved under its autosave name.
//
// Rows are the view's flat list of shown items, top to bottom, numbered from the model's
// structure (QBOutlineViewRows), so a row's number costs its parents, not the rows above it.
class QBOutlineView : public QTreeView {
    Q_OBJECT
    Q_PROPERTY(int animatedHeight READ animatedHeight WRITE setAnimatedHeight)
public:
    static constexpr int SingleClickDelayMs = 300;

    explicit QBOutlineView(QWidget* parent = nullptr);
    ~QBOutlineView() override;

    QBOutlineViewDelegate* outlineDelegate() const { return delegate_; }
    void setOutlineDelegate(QBOutlineViewDelegate* delegate) { delegate_ = delegate; }
    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;
    void setRootIndex(const QModelIndex& index) override;
    void doItemsLayout() override;
    // Whether the rows may wait for a layout (a change of the rows came since the last one):
    // a question about places then lays out every row first, and changed values are read by
    // the layout anyway.
    bool layoutMayBePending() const { return layoutMayBePending_; }

    // Cells ------------------------------------------------------------------
    using CellFactory = std::function<std::unique_ptr<QBTableCellView>()>;
    void registerCellView(const QString& identifier, CellFactory factory) { cellFactories_.insert(identifier, std::move(factory)); }
    // A new cell for the identifier; nullptr when none is registered under it.
    std::unique_ptr<QBTableCellView> makeViewWithIdentifier(const QString& identifier) const;
    QBTableCellView* cellViewForIndex(const QModelIndex& index);

    // Configuration ---------------------------------------------------------
    bool allowsCustomization() const { return allowsCustomization_; }
    void setAllowsCustomization(bool allows);
    bool makeFirstResponderOnFirstClick() const { return makeFirstResponderOnFirstClick_; }
    void setMakeFirstResponderOnFirstClick(bool value) { makeFirstResponderOnFirstClick_ = value; }
    QColor rowBackgroundColor() const { return rowBackgroundColor_; }
    void setRowBackgroundColor(const QColor& color);
    QColor alternateRowBackgroundColor() const { return alternateRowBackgroundColor_; }
    void setAlternateRowBackgroundColor(const QColor& color);
    bool showsGrid() const { return showsGrid_; }
    void setShowsGrid(bool shows);
    QColor gridColor() const { return gridColor_; }
    void setGridColor(const QColor& color) { gridColor_ = color; viewport()->update(); }
    // Keeps a fixed height equal to the fitting height, animated.
    bool hasAutomaticHeight() const { return automaticHeight_; }
    void setAutomaticHeight(bool automatic);
    int fittingHeight() const;
    QPropertyAnimation* heightAnimation() const { return heightAnimation_; }
    QString autosaveName() const { return autosaveName_; }
    void setAutosaveName(const QString& name) { autosaveName_ = name; }
    bool autosaveExpandedItems() const { return autosaveExpandedItems_; }
    void setAutosaveExpandedItems(bool value) { autosaveExpandedItems_ = value; }
    // The user-defaults key of the saved expansion, "NSOutlineView Items <autosave name>".
    QString expandedItemsDefaultsKey() const;
    // Whether the defaults hold a saved list under that key.
    bool hasSavedExpandedItems() const;

    // Rows --------------------------------------------------------------------
    int numberOfRows() const;
    int rowForIndex(const QModelIndex& index) const;
    QModelIndex indexForRow(int row) const;
    // The selected rows, ascending.
    QList<qint64> selectedRowIndexes() const;
    // The selection as it stood before the change being proposed.
    QList<qint64> acceptedSelectedRowIndexes() const;
    // Replaces the selection (extend: adds to it).
    void selectRowIndexes(const QList<qint64>& rows, bool extend = false);
    QModelIndexList selectedItems() const;
    QRect rectOfRow(int row) const;
    // The logical indexes of the shown columns, in visual order.
    QList<int> visibleTableColumns() const;
    // The heights of every row changed (and which rows are hidden, which Qt does not announce).
    void noteHeightOfRowsChanged();
    // Qt's, telling the row numbers (Qt announces none of these).
    void setRowHidden(int row, const QModelIndex& parent, bool hide);
    void expandAll();
    void collapseAll();
    void expandToDepth(int depth);
    void expandRecursively(const QModelIndex& index, int depth = -1);
    // Qt's, but a span given while a layout waits is handed to Qt after that layout: Qt's own
    // lays out every row first, so a title added among many rows laid them all out once more.
    // A row the delegate calls full-width spans whatever is asked, and is never handed to Qt.
    void setFirstColumnSpanned(int row, const QModelIndex& parent, bool span);
    bool isFirstColumnSpanned(int row, const QModelIndex& parent) const;
    // The delegate's titles: drawn, measured and hit across every column by the view itself,
    // as Qt draws a spanned row (see QBOutlineViewDelegate::isFullWidthItem).
    bool isFullWidthRow(const QModelIndex& index) const;
    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollRowIndexesToVisible(const QList<qint64>& rows);

    // Expansion -------------------------------------------------------------
    void restoreExpandedItems();
    void saveExpandedItems();
    // Many expansions in a row (a reload reopening its groups): the expanded items are
    // saved once, at the outermost end, instead of after each (every save walks all rows).
    void beginExpansionChanges() { ++expansionChangesDepth_; }
    void endExpansionChanges();
    // One level more of what is shown / the deepest open level less.
    void expandOneLevel();
    void collapseOneLevel();
    void expandEverything();
    void collapseEverything();

    // Editing -----------------------------------------------------------------
    QVariant editedItem() const { return editedItem_; }
    qint64 editedViewTag() const { return editedViewTag_; }
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    void saveEditedItem();
    void restoreEditedItem();
    bool hasPendingSingleClick() const { return singleClickTimer_.isActive(); }
    // Runs the delayed click now (tests, and the timer).
    void firePendingSingleClick();
    void handleSingleClick(const QPoint& position);

    // Menus and preview ---------------------------------------------------------
    QMenu* headerMenu() const { return headerMenu_; }
    void updateHeaderMenu();
    QMenu* contextMenu() const { return contextMenu_; }
    // Its actions also answer their shortcuts while the view has the focus.
    void setContextMenu(QMenu* menu);
    // Selects the row under the position first; nullptr in an inactive window.
    QMenu* menuForPosition(const QPoint& position);
    QBPopover* previewPopover() const { return previewPopover_; }
    void togglePreviewPopover();
    // Whether the view handles the standard action (expand:, selectAll: ...).
    static bool validatesAction(const QString& action);

    int animatedHeight() const { return height(); }

    // The order the list shows, primary key first; a change (by a header click or a
    // call) is announced once, the same list again changes nothing.
    const QList<QBSortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(const QList<QBSortDescriptor>& descriptors);

signals:
    void sortDescriptorsDidChange();
    // A click on a column header (the logical column).
    void columnHeaderClicked(int column);
    // The context menu is about to open (its commands validate then).
    void contextMenuWillOpen();
    // Every item was expanded or collapsed at once (Qt announces no single items then).
    void allItemsExpansionDidChange(bool expanded);

public:
    void setAnimatedHeight(int height) { setFixedHeight(height); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    int verticalOffset() const override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    // The drop being handled: its source view (nullptr from another process) and the
    // operations the source allows; valid inside the drag events only.
    const QObject* currentDropSource() const { return currentDropSource_; }
    Qt::DropActions currentDropActions() const { return currentDropActions_; }

private:
    template <class Event, class Base>
    void handleDropEvent(Event* event, Base base);
    QList<QBSortDescriptor> sortDescriptors_;
    const QObject* currentDropSource_ = nullptr;
    bool layoutMayBePending_ = true;
    Qt::DropActions currentDropActions_ = Qt::IgnoreAction;

    bool answersOnScreen() const;
    // The number of a row on screen found from Qt's layout; -1 when it cannot be.
    int rowOnScreen(const QModelIndex& first) const;
    void connectModel();
    void selectionDidChange();
    // The index opened or closed; none when every item may have.
    void itemExpansionDidChange(const QModelIndex& index = {}, bool expanded = false);
    void updateAutomaticHeight();
    // Every opened item under the parent, shown or not (after an expandAll-like call).
    void collectExpandedItems(const QModelIndex& parent);
    QModelIndexList shownExpandedItems();
    QColor backgroundColorForIndex(const QModelIndex& index) const;
    // The shown row's number, from its place when the rows are of one height.
    int shownRowNumber(const QModelIndex& index) const;
    // The logical column that holds the tree's branches.
    int treeColumn() const;
    // How far the index's branches push its cell right (its depth, and the root's decoration).
    int indentationOfIndex(const QModelIndex& index) const;
    // A full-width row as Qt draws a spanned one: its first column's cell from that column's
    // place to the end of the last one, branches first.
    QRect fullWidthSpan(int top, int height) const;
    QStyleOptionViewItem fullWidthCellOption(const QStyleOptionViewItem& option, const QModelIndex& cell,
                                             const QRect& branches) const;
    void drawFullWidthRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void drawFocusAcrossRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Whether an editor of the index's row holds the focus (the row then paints as active).
    bool rowEditorHasFocus(const QModelIndex& index) const;

    QBOutlineViewDelegate* delegate_ = nullptr;
    QHash<QString, CellFactory> cellFactories_;
    bool allowsCustomization_ = false;
    bool makeFirstResponderOnFirstClick_ = false;
    QColor rowBackgroundColor_;
    QColor alternateRowBackgroundColor_;
    bool showsGrid_ = false;
    QColor gridColor_ = QColor(224, 224, 224);
    bool automaticHeight_ = false;
    QPointer<QPropertyAnimation> heightAnimation_;
    QString autosaveName_;
    bool autosaveExpandedItems_ = true;
    bool restoringExpansion_ = false;
    int expansionChangesDepth_ = 0;
    bool expansionSavePending_ = false;
    QVariant editedItem_;
    qint64 editedViewTag_ = 0;
    QTimer singleClickTimer_;
    QPoint pendingClickPosition_;
    QMenu* headerMenu_ = nullptr;
    QPointer<QMenu> contextMenu_;
    QPointer<QBPopover> previewPopover_;
    QList<QPersistentModelIndex> acceptedSelection_;
    // Spans waiting for the next layout (see setFirstColumnSpanned).
    QSet<QPersistentModelIndex> pendingSpans_;
    // The item under the pointer, as Qt's own hover follows it (a full-width row paints it).
    QPersistentModelIndex hoveredIndex_;
    // The items opened, as Qt announces them, so a save looks at them alone rather than at
    // every row; unknown after a call Qt announces nothing for (expandAll), then walked for.
    QSet<QPersistentModelIndex> expandedItems_;
    bool expandedItemsKnown_ = true;
    void applyPendingSpans();
    bool applyingSelection_ = false;
    QBOutlineViewRows rows_{*this};
    // The last offset answered for rows of several heights scrolled by rows: the top row
    // shown then, and the offset in pixels.
    mutable int offsetTopRow_ = 0;
    mutable int offsetPixels_ = 0;
    mutable QBTableRowView rowView_;
    QList<QMetaObject::Connection> modelConnections_;
    QMetaObject::Connection selectionConnection_;
    QBNotificationToken updateInterfaceToken_;
};
