#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QBColumn;
class QBColumnsSet;
class QBViewController;
class QTreeView;

// The header of a list whose rows follow column sets: one 18-point line per
// set, drawn by us above the list (whose own header is hidden) and scrolled
// horizontally with it. Dragging a separator resizes the two neighbouring
// groups of columns, a click on a title is reported to the set's delegate,
// a secondary click opens the column-sets editor in a popover. The sets'
// widths, hidden flags and order are kept under "QBTableHeaderView <list's
// autosave name>" and in the window's restorable state.
class QBTableHeaderView : public QWidget {
    Q_OBJECT
public:
    using ColumnsSetPtr = std::shared_ptr<QBColumnsSet>;
    // Makes the column-sets editor for the customizable sets; the editor's
    // changes apply to the sets themselves.
    using ColumnsSetsEditorFactory = std::function<std::unique_ptr<QBViewController>(const QList<QBColumnsSet*>& sets)>;

    inline static const QString QBTableHeaderViewDefaultsKeyFormat = QStringLiteral("QBTableHeaderView %1");
    static constexpr double QBTableHeaderViewLineHeight = 18;

    explicit QBTableHeaderView(QWidget* parent = nullptr);
    ~QBTableHeaderView() override;

    // The list below: its header is hidden, its horizontal scrolling moves
    // the header, its autosave name keys the saved state.
    QTreeView* tableView() const { return tableView_; }
    void setTableView(QTreeView* view);
    QString autosaveName() const;

    // The header owns the sets and is their parent view; its height becomes
    // one line per set. The same list again changes nothing.
    const QList<ColumnsSetPtr>& columnsSets() const { return columnsSets_; }
    void setColumnsSets(const QList<ColumnsSetPtr>& sets);
    QBColumnsSet* columnsSetNamed(const QString& name) const;
    double lineHeight() const { return QBTableHeaderViewLineHeight; }

    void saveState();
    void restoreState();
    void encodeRestorableState(QVariantMap& state) const;
    void restoreState(const QVariantMap& state);

    // Installed once by whoever links the editor; without one, a secondary
    // click opens nothing.
    static void setColumnsSetsEditorFactory(ColumnsSetsEditorFactory factory);

    // One line's pieces, left to right, in header coordinates.
    struct Piece {
        bool isSeparator = false;
        QBColumnsSet* set = nullptr;
        QBColumn* column = nullptr; // for a separator: the visible column to its left
        QRectF rect;
    };
    QList<Piece> pieces() const;
    // The first piece holding the point (header coordinates), or one with no set.
    Piece pieceAtPoint(const QPointF& point) const;
    // Left-right where the column can give and take room, else the arrow
    // (Qt has no one-way resize cursors).
    static Qt::CursorShape cursorForColumn(const QBColumn* column);
    double scrollOffset() const { return scrollOffset_; }

    // Colours by appearance.
    QColor backgroundStartColor() const;
    QColor backgroundEndColor() const;
    QColor bottomLineColor() const;
    QColor separatorColor() const;
    QColor titleColor() const;

Q_SIGNALS:
    void restorableStateInvalidated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Drawing steps, overridable one by one.
    virtual void drawBackgroundInRect(QPainter* painter, const QRectF& rect);
    virtual void drawSeparatorInRect(QPainter* painter, const QRectF& rect);
    virtual void drawColumn(QPainter* painter, QBColumn* column, const QRectF& rect);
    virtual void drawColumnTitle(QPainter* painter, const QString& title, qint64 alignment, const QRectF& rect);

private:
    // A new size restores the saved state and fits every set; the same size does nothing.
    void setFrameSize(const QSize& size);
    void setScrollOffset(double offset);
    void dragSeparatorTo(double x);
    void openColumnsSetsEditor();
    void redrawWithTable();
    QPointF headerPoint(const QPointF& widgetPoint) const;

    QPointer<QTreeView> tableView_;
    QList<ColumnsSetPtr> columnsSets_;
    double scrollOffset_ = 0;
    QSize frameSize_;

    // Press state.
    QBColumnsSet* pressedSet_ = nullptr;
    QBColumn* pressedColumn_ = nullptr;
    bool draggingSeparator_ = false;
    bool ignoreNextRelease_ = false;
    QVariantMap dragStartState_;
    double dragStartX_ = 0;
};
