/*
 * Lays out, paints and handles the mouse for a stack of column sets above a list, and saves and
 * restores their state. Painting and hit testing both go through the same computed pieces, so what
 * is drawn is what can be clicked or dragged. Pieces are in header coordinates, which differ from
 * widget coordinates by the list's horizontal scroll offset. A press records the piece under it,
 * moves resize from the state recorded then, and the release either saves the result or reports a
 * click. A new size first restores the saved state and then fits the sets to it.
 */
#include "window/QBTableHeaderView.h"

#include "controls/QBGradient.h"
#include "controls/QBImageExtensions.h"
#include "controls/QBPainterPathExtensions.h"
#include "controls/QBPopover.h"
#include "controls/QBViewExtensions.h"
#include "foundation/QBStringDrawingExtensions.h"
#include "platform/QBUserDefaults.h"
#include "window/QBColumn.h"
#include "window/QBColumnsSet.h"
#include "window/QBColumnsSetDelegate.h"
#include "window/QBOutlineView.h"
#include "window/QBViewController.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTreeView>

#include <cmath>

namespace {
// One factory shared by every header; it is empty until the setter is called, and
// openColumnsSetsEditor checks for that.
QBTableHeaderView::ColumnsSetsEditorFactory& editorFactory()
{
    static QBTableHeaderView::ColumnsSetsEditorFactory factory;
    return factory;
}

QColor white(qreal level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1);
}
} // namespace

QBTableHeaderView::QBTableHeaderView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFixedHeight(0);
}

// The sets are shared and can outlive the header, so their pointer back to it is cleared here.
QBTableHeaderView::~QBTableHeaderView()
{
    for (const ColumnsSetPtr& set : columnsSets_)
        set->setParentView(nullptr);
}

void QBTableHeaderView::setColumnsSetsEditorFactory(ColumnsSetsEditorFactory factory)
{
    editorFactory() = std::move(factory);
}

// The list --------------------------------------------------------------------------------

void QBTableHeaderView::setTableView(QTreeView* view)
{
    if (tableView_ == view)
        return;
    if (tableView_) {
        tableView_->horizontalScrollBar()->disconnect(this);
    }
    tableView_ = view;
    if (!view)
        return;
    view->header()->hide();
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { setScrollOffset(value); });
    // The scroll bar signals only changes, so a list that is already scrolled needs its present
    // offset read once.
    setScrollOffset(view->horizontalScrollBar()->value());
}

// An empty name, which is also the answer for no list or one that is not a QBOutlineView, turns
// off saving to and restoring from the user defaults.
QString QBTableHeaderView::autosaveName() const
{
    if (const auto* outline = qobject_cast<const QBOutlineView*>(tableView_.data()))
        return outline->autosaveName();
    return {};
}

void QBTableHeaderView::setScrollOffset(double offset)
{
    if (scrollOffset_ == offset)
        return;
    scrollOffset_ = offset;
    update();
}

// The inverse of the translation in paintEvent: with the list scrolled by 30, a click at widget x
// 10 falls on header x 40.
QPointF QBTableHeaderView::headerPoint(const QPointF& widgetPoint) const
{
    return widgetPoint + QPointF(scrollOffset_, 0);
}

// Sets ------------------------------------------------------------------------------------

void QBTableHeaderView::setColumnsSets(const QList<ColumnsSetPtr>& sets)
{
    if (sets == columnsSets_)
        return;
    // The old sets are released before the new ones are attached, so that a set present in both
    // lists ends with this header as its parent view.
    for (const ColumnsSetPtr& set : columnsSets_)
        set->setParentView(nullptr);
    columnsSets_ = sets;
    for (const ColumnsSetPtr& set : columnsSets_)
        set->setParentView(this);
    const int height = int(columnsSets_.size() * QBTableHeaderViewLineHeight);
    setFixedHeight(height);
    // A hidden widget gets its resize event only when shown: the first layout comes now.
    setFrameSize(QSize(width(), height));
    update();
}

// Returns the first match, or nullptr when no set has the name.
QBColumnsSet* QBTableHeaderView::columnsSetNamed(const QString& name) const
{
    for (const ColumnsSetPtr& set : columnsSets_)
        if (set->name() == name)
            return set.get();
    return nullptr;
}

void QBTableHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setFrameSize(event->size());
}

void QBTableHeaderView::setFrameSize(const QSize& size)
{
    if (size == frameSize_)
        return;
    frameSize_ = size;
    // Saved widths come back before the fitting, which adapts them to the new size; in the other
    // order the restored widths would replace the fitted ones.
    restoreState();
    for (const ColumnsSetPtr& set : columnsSets_)
        set->sizeToFit();
}

// Geometry --------------------------------------------------------------------------------

QList<QBTableHeaderView::Piece> QBTableHeaderView::pieces() const
{
    // The pieces are computed afresh on each call, so they follow changes of width, order and
    // visibility without any cache to reset. With a left offset of 4, spacing 6 and visible
    // columns of 50 and 70, they are a column at 4 to 54, a separator at 54 to 60 and a column at
    // 60 to 130. Hidden columns take neither width nor spacing, and no separator follows the last
    // column.
    QList<Piece> pieces;
    for (qsizetype line = 0; line < columnsSets_.size(); ++line) {
        QBColumnsSet* set = columnsSets_[line].get();
        const double y = line * QBTableHeaderViewLineHeight;
        double x = set->leftOffset();
        QBColumn* previous = nullptr;
        for (const auto& column : set->columns()) {
            if (!column->isVisible())
                continue;
            if (previous) {
                pieces.append({true, set, previous, QRectF(x, y, set->intercolumnSpacing(), QBTableHeaderViewLineHeight)});
                x += set->intercolumnSpacing();
            }
            pieces.append({false, set, column.get(), QRectF(x, y, column->width(), QBTableHeaderViewLineHeight)});
            x += column->width();
            previous = column.get();
        }
    }
    return pieces;
}

QBTableHeaderView::Piece QBTableHeaderView::pieceAtPoint(const QPointF& point) const
{
    for (const Piece& piece : pieces()) {
        // A point on the minimum edges belongs to the rectangle, one on the maximum edges does not.
        const QRectF& r = piece.rect;
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom())
            return piece;
    }
    // The empty piece has null pointers, so callers test its set before using its column.
    return {};
}

Qt::CursorShape QBTableHeaderView::cursorForColumn(const QBColumn* column)
{
    const QBColumnsSet* set = column ? column->columnsSet() : nullptr;
    if (!set)
        return Qt::ArrowCursor;
    const bool shrinks = set->maxOffsetForShrinkingFromColumn(column) > 0;
    const bool expands = set->maxOffsetForExpandingFromColumn(column) > 0;
    // Room in one direction is enough for the resize cursor; a column that can move neither way
    // shows the arrow.
    return shrinks || expands ? Qt::SizeHorCursor : Qt::ArrowCursor;
}

// Drawing ---------------------------------------------------------------------------------

QColor QBTableHeaderView::backgroundStartColor() const
{
    return QB::hasDarkAppearance(this) ? white(0.24) : QColor(Qt::white);
}

QColor QBTableHeaderView::backgroundEndColor() const
{
    return QB::hasDarkAppearance(this) ? white(0.2) : white(0.96);
}

QColor QBTableHeaderView::bottomLineColor() const
{
    return QB::hasDarkAppearance(this) ? QColor(Qt::black) : QColor(Qt::lightGray);
}

QColor QBTableHeaderView::separatorColor() const
{
    return QB::hasDarkAppearance(this) ? white(0.2) : white(0.8);
}

QColor QBTableHeaderView::titleColor() const
{
    return QB::hasDarkAppearance(this) ? white(0.85) : white(0.15);
}

void QBTableHeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background is painted before the translation because it fills the widget and does not
    // scroll; the pieces after it do.
    drawBackgroundInRect(&painter, rect());
    painter.translate(-scrollOffset_, 0);
    for (const Piece& piece : pieces()) {
        if (piece.isSeparator)
            drawSeparatorInRect(&painter, piece.rect);
        else
            drawColumn(&painter, piece.column, piece.rect.adjusted(2, 0, -2, 0));
    }
}

void QBTableHeaderView::drawBackgroundInRect(QPainter* painter, const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    QB::fillGradient(path, painter, QBGradient(backgroundStartColor(), backgroundEndColor()), true);
    painter->save();
    painter->setPen(QPen(bottomLineColor(), 1));
    // Half a point above the bottom edge, the one-point line covers exactly the last row: for a
    // height of 18 it is centred at 17.5 and spans 17 to 18.
    painter->drawLine(QPointF(rect.left(), rect.bottom() - 0.5), QPointF(rect.right(), rect.bottom() - 0.5));
    painter->restore();
}

void QBTableHeaderView::drawSeparatorInRect(QPainter* painter, const QRectF& rect)
{
    // Rounding down and adding a half centres the line on a whole pixel column so that it stays
    // sharp: a separator from 54 to 60 is drawn at 57.5.
    const double x = std::floor(rect.left() + rect.width() * 0.5) + 0.5;
    const double middle = rect.center().y();
    painter->save();
    painter->setPen(QPen(separatorColor(), 1));
    painter->drawLine(QPointF(x, middle - 5), QPointF(x, middle + 5));
    painter->restore();
}

void QBTableHeaderView::drawColumn(QPainter* painter, QBColumn* column, const QRectF& rect)
{
    QRectF titleRect = rect;
    const QImage image = column->image();
    if (!image.isNull()) {
        const QImage tinted = QB::tintedImageWithColor(image, titleColor(), true);
        // The size is taken in device-independent units, so a high-resolution image takes no more
        // room than its nominal size.
        const QSizeF size = image.deviceIndependentSize();
        const QSizeF fitted = size.scaled(rect.size(), Qt::KeepAspectRatio);
        // The reserved width shrinks with the image but never exceeds its own: in a 46 by 18
        // rectangle a 32 by 32 image reserves 18, while a 16 by 16 one keeps 16. The title starts
        // 2 further on.
        const double imageWidth = qMin(fitted.width(), size.width());
        QB::drawInMaxRect(tinted, painter, QRectF(rect.x(), rect.y(), imageWidth, rect.height()));
        titleRect = QRectF(rect.x() + imageWidth + 2, rect.y(), rect.width() - imageWidth - 2, rect.height());
    }
    drawColumnTitle(painter, column->title(), column->alignment(), titleRect);
}

void QBTableHeaderView::drawColumnTitle(QPainter* painter, const QString& title, qint64 alignment,
                                        const QRectF& rect)
{
    QFont font = this->font();
    font.setPointSizeF(11);
    // The columns hold Qt alignment flags, as their cells read them.
    const QBTextAlignment text = (alignment & Qt::AlignRight)     ? QBTextAlignment::Right
                                 : (alignment & Qt::AlignHCenter) ? QBTextAlignment::Center
                                                                  : QBTextAlignment::Left;
    QB::drawInRect(title, painter, rect, font, titleColor(), text);
}

// Mouse -----------------------------------------------------------------------------------

void QBTableHeaderView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Piece piece = pieceAtPoint(headerPoint(event->position()));
    pressedSet_ = piece.set;
    pressedColumn_ = piece.column;
    // For a separator the recorded column is the visible one to its left, which is the column the
    // drag expands or shrinks.
    draggingSeparator_ = piece.set && piece.isSeparator;
    ignoreNextRelease_ = false;
    if (draggingSeparator_) {
        dragStartState_ = piece.set->saveState();
        // Kept in widget coordinates, like the positions passed to dragSeparatorTo, because only
        // the distance between them matters.
        dragStartX_ = event->position().x();
    }
}

void QBTableHeaderView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a double click: its release reports nothing.
    const Piece piece = pieceAtPoint(headerPoint(event->position()));
    // Qt sends this event in place of the second press, so a separator must be handled as pressed
    // here or a quick second drag would not start.
    if (piece.set && piece.isSeparator) {
        mousePressEvent(event);
        return;
    }
    pressedSet_ = nullptr;
    pressedColumn_ = nullptr;
    ignoreNextRelease_ = true;
}

void QBTableHeaderView::mouseMoveEvent(QMouseEvent* event)
{
    if (draggingSeparator_ && (event->buttons() & Qt::LeftButton)) {
        // Steps only change the sets and redraw; the state is written once, on release.
        dragSeparatorTo(event->position().x());
        return;
    }
    // The cursor rectangles: only separators get one.
    const Piece piece = pieceAtPoint(headerPoint(event->position()));
    // This also runs with no button down, thanks to the mouse tracking turned on in the
    // constructor.
    setCursor(piece.set && piece.isSeparator ? cursorForColumn(piece.column) : Qt::ArrowCursor);
}

void QBTableHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (draggingSeparator_) {
        // The release position is applied as a last step, since it can differ from that of the
        // last move.
        dragSeparatorTo(event->position().x());
        draggingSeparator_ = false;
        unsetCursor();
        saveState();
    } else if (pressedColumn_ && !ignoreNextRelease_) {
        // Where the button goes up does not matter.
        if (QBColumnsSetDelegate* delegate = pressedSet_->delegate())
            delegate->columnsSetColumnWasClicked(pressedSet_, pressedColumn_);
    }
    pressedSet_ = nullptr;
    pressedColumn_ = nullptr;
    ignoreNextRelease_ = false;
}

void QBTableHeaderView::dragSeparatorTo(double x)
{
    // Every step starts again from the widths at the press.
    pressedSet_->restoreState(dragStartState_);
    const double offset = std::abs(x - dragStartX_);
    if (x > dragStartX_)
        pressedSet_->expandFromColumn(pressedColumn_, offset);
    else
        pressedSet_->shrinkFromColumn(pressedColumn_, offset);
    setCursor(cursorForColumn(pressedColumn_));
    redrawWithTable();
}

// The rows below follow the same sets, so they are repainted along with the header.
void QBTableHeaderView::redrawWithTable()
{
    update();
    if (tableView_)
        tableView_->viewport()->update();
}

void QBTableHeaderView::contextMenuEvent(QContextMenuEvent* event)
{
    // The header has no context menu: a secondary click opens the editor.
    event->accept();
    openColumnsSetsEditor();
}

void QBTableHeaderView::openColumnsSetsEditor()
{
    QList<QBColumnsSet*> sets;
    for (const ColumnsSetPtr& set : columnsSets_)
        if (set->allowsCustomization())
            sets.append(set.get());
    // With nothing to customize or no factory installed, the click has no effect.
    if (sets.isEmpty() || !editorFactory())
        return;
    std::unique_ptr<QBViewController> editor = editorFactory()(sets);
    if (!editor)
        return;
    // The content is fetched and sized while the editor is still held here, since the popover
    // takes ownership of it below.
    QWidget* content = editor->view();
    // Every row of the editor shows without scrolling: its own size hint.
    content->resize(content->sizeHint().expandedTo(content->minimumSizeHint()));
    QBPopover* popover = QBPopover::popoverWithContentViewController(std::move(editor));
    // The header may be gone by the time the popover calls back, so the callback holds a guarded
    // pointer and does nothing in that case.
    QPointer<QBTableHeaderView> guarded(this);
    popover->showRelativeToRect(rect(), this, QBPopover::MaxYEdge, [guarded](QBPopover*) {
        if (guarded) {
            guarded->unsetCursor();
            guarded->saveState();
        }
    });
}

// Saved state -----------------------------------------------------------------------------

void QBTableHeaderView::saveState()
{
    // Emitted even without an autosave name, because the window's restorable state does not depend
    // on the defaults.
    Q_EMIT restorableStateInvalidated();
    const QString name = autosaveName();
    if (name.isEmpty())
        return;
    const QString key = QBTableHeaderViewDefaultsKeyFormat.arg(name);
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // Entries of sets not shown at the moment stay.
    QVariantMap states = defaults->dictionaryForKey(key);
    for (const ColumnsSetPtr& set : columnsSets_)
        states.insert(set->name(), set->saveState());
    defaults->setObject(states, key);
}

void QBTableHeaderView::restoreState()
{
    const QString name = autosaveName();
    if (name.isEmpty())
        return;
    restoreState(QBUserDefaults::standardUserDefaults()->dictionaryForKey(QBTableHeaderViewDefaultsKeyFormat.arg(name)));
}

void QBTableHeaderView::encodeRestorableState(QVariantMap& state) const
{
    for (const ColumnsSetPtr& set : columnsSets_)
        state.insert(set->name(), set->saveState());
}

// A set whose entry is absent or is not a map keeps its present state, so an empty map, as on a
// first run, changes nothing.
void QBTableHeaderView::restoreState(const QVariantMap& state)
{
    for (const ColumnsSetPtr& set : columnsSets_) {
        const QVariant entry = state.value(set->name());
        if (entry.typeId() == QMetaType::QVariantMap)
            set->restoreState(entry.toMap());
    }
}
