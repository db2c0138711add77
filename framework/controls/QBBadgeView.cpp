/*
 * Measures and draws a short text in a rounded shape, and handles its hover and click behaviour.
 * Changes to the text, font, label display or outline width go through sizeChanged, which informs
 * the host's layout, moves an anchored badge and repaints; colour changes only repaint. An
 * anchored badge watches its parent's resize events through an event filter. Painting goes through
 * drawInRect, which depends on a painter and a rectangle, so other painting code can draw the same
 * badge.
 */
#include "controls/QBBadgeView.h"

#include "controls/QBColorExtensions.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>

#include <cmath>

namespace {

QFont defaultBadgeFont()
{
    QFont font;
    font.setPointSizeF(10);
    font.setBold(true);
    return font;
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

} // namespace

QBBadgeView::QBBadgeView(QWidget* parent)
    : QWidget(parent)
    , textColor_(Qt::white)
    , badgeColor_(QB::libraryColorNamed(QStringLiteral("Debit")))
    , outlineColor_(Qt::white)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFont(defaultBadgeFont());
}

QBBadgeView::~QBBadgeView()
{
    // Harmless when no filter was installed, so the corner needs no check.
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
}

void QBBadgeView::sizeChanged()
{
    // A layout picks up the new size hint from this call; an anchored badge has to resize and move
    // itself, which placeAtCorner does.
    updateGeometry();
    if (corner_)
        placeAtCorner();
    update();
}

void QBBadgeView::setText(const QString& text)
{
    // Qt treats a null and an empty string as equal, so the null state is compared separately to
    // let text() return exactly what was set.
    if (text == text_ && text.isNull() == text_.isNull())
        return;
    text_ = text;
    applyCollapsing();
    sizeChanged();
}

void QBBadgeView::setValue(qint64 value)
{
    setText(value == 0 ? QString() : QString::number(value));
}

void QBBadgeView::setLabel(const QString& label)
{
    if (label == label_)
        return;
    label_ = label;
    if (showingLabel_)
        sizeChanged();
}

void QBBadgeView::setShowingLabel(bool showing)
{
    if (showing == showingLabel_)
        return;
    showingLabel_ = showing;
    sizeChanged();
}

QString QBBadgeView::displayedText() const
{
    // Label "Due" with text "3" gives "Due : 3". Both values go into one arg call, so a "%2"
    // inside the label is not replaced by the text.
    if (showingLabel_ && !label_.isEmpty())
        return QStringLiteral("%1 : %2").arg(label_, text_);
    return text_;
}

void QBBadgeView::setTextColor(const QColor& color)
{
    if (color != textColor_) {
        textColor_ = color;
        update();
    }
}

void QBBadgeView::setBadgeColor(const QColor& color)
{
    if (color != badgeColor_) {
        badgeColor_ = color;
        update();
    }
}

void QBBadgeView::setOutlineColor(const QColor& color)
{
    if (color != outlineColor_) {
        outlineColor_ = color;
        update();
    }
}

void QBBadgeView::setOutlineWidth(double width)
{
    if (std::abs(width - outlineWidth_) < 1e-6)
        return;
    outlineWidth_ = width;
    sizeChanged();
}

void QBBadgeView::setBackgroundSelectionColor(const QColor& color)
{
    if (color != backgroundSelectionColor_) {
        backgroundSelectionColor_ = color;
        update();
    }
}

void QBBadgeView::setCollapsingConstraint(QSpacerItem* spacer)
{
    // Setting the same spacer again must stop here: if it is collapsed, reading its width would
    // store 0 and the spacing could not come back.
    if (spacer == collapsingConstraint_)
        return;
    collapsingConstraint_ = spacer;
    // The full width is remembered before applyCollapsing can shrink it. Clearing the spacer keeps
    // the last remembered width.
    if (spacer)
        collapsingConstraintConstant_ = spacer->sizeHint().width();
    applyCollapsing();
}

void QBBadgeView::applyCollapsing()
{
    if (!collapsingConstraint_)
        return;
    // changeSize resets both policies to its defaults unless they are passed, so the present ones
    // are handed back. The layout must then be invalidated, as a spacer does not announce its
    // change.
    const QSizePolicy policy = collapsingConstraint_->sizePolicy();
    const int width = text_.isEmpty() ? 0 : collapsingConstraintConstant_;
    collapsingConstraint_->changeSize(width, collapsingConstraint_->sizeHint().height(), policy.horizontalPolicy(),
                                      policy.verticalPolicy());
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->invalidate();
}

void QBBadgeView::anchorToCorner(int corner, const QPoint& offset)
{
    // Removes the filter of an earlier anchoring first, so that anchoring to no corner also stops
    // following the parent.
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    // Only a single corner is accepted; a combined mask such as 3 becomes 0, which means not
    // anchored.
    const bool known = corner == TopLeft || corner == TopRight || corner == BottomLeft || corner == BottomRight;
    corner_ = known ? corner : 0;
    offset_ = offset;
    if (!corner_ || !parentWidget())
        return;
    parentWidget()->installEventFilter(this);
    placeAtCorner();
}

void QBBadgeView::placeAtCorner()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    const QSize size = sizeHint();
    resize(size);
    const bool left = corner_ == TopLeft || corner_ == BottomLeft;
    const bool top = corner_ == TopLeft || corner_ == TopRight;
    // The offset is added for every corner, so positive values move right and down. In a host 200
    // wide, a badge 30 wide at a right corner with offset -5 lands at x = 165.
    const int x = left ? offset_.x() : host->width() - size.width() + offset_.x();
    const int y = top ? offset_.y() : host->height() - size.height() + offset_.y();
    move(x, y);
}

bool QBBadgeView::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed; the base class result lets the parent still handle its own
    // resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize && corner_)
        placeAtCorner();
    return QWidget::eventFilter(watched, event);
}

void QBBadgeView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        sizeChanged();
}

QSize QBBadgeView::sizeHint() const
{
    if (text_.isEmpty())
        return QSize(0, 0);
    // Measured with the metrics the badge paints with, so the figure is never elided.
    const QFontMetricsF metrics(font());
    const qreal textWidth = std::ceil(metrics.horizontalAdvance(displayedText()));
    const qreal textHeight = std::ceil(metrics.height());
    // Six points of padding on either side of the text. A text 5 wide and 16 high without outline
    // gives 17 by 20, widened to 20 by 20 so that a single digit sits in a circle.
    const int width = int(std::ceil(textWidth + 12 + outlineWidth_));
    const int height = int(std::ceil(textHeight + 4 + outlineWidth_));
    return QSize(std::max(width, height), height);
}

// Saves and restores the painter, so a caller's font, pen and hints are untouched. With a valid
// selection colour the shape turns white, the text takes that colour and the outline is not
// painted, though its width still insets the shape.
void QBBadgeView::drawInRect(QPainter& painter, const QRectF& bounds) const
{
    if (text_.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = std::floor(bounds.height() * 0.5);
    const bool selected = backgroundSelectionColor_.isValid();
    QColor fill = badgeColor_;
    if (selected) {
        // Cells are painted, not layered over the selected row: the badge
        // lays the row's selection colour behind its shape itself.
        painter.fillRect(bounds, backgroundSelectionColor_);
        fill = Qt::white;
    }
    else if (outlineWidth_ > 0)
        fillRounded(painter, bounds, radius, outlineColor_);
    const qreal inset = outlineWidth_;
    fillRounded(painter, bounds.adjusted(inset, inset, -inset, -inset), radius, fill);

    painter.setFont(font());
    painter.setPen(selected ? backgroundSelectionColor_ : textColor_);
    const QFontMetricsF metrics(font());
    const qreal h = std::ceil(metrics.height());
    // Centres the line vertically: bounds 20 high with a 16 high line put the text 2 below the
    // top.
    const QRectF textRect(bounds.x() + 6, bounds.y() + std::floor(bounds.height() - h) * 0.5, bounds.width() - 12, h);
    // Plain text, elided at the tail, never interpreted.
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     metrics.elidedText(displayedText(), Qt::ElideRight, textRect.width()));
    painter.restore();
}

void QBBadgeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Set before drawInRect, whose saved painter state inherits it, so a held press dims outline,
    // shape and text alike.
    painter.setOpacity(alpha_);
    drawInRect(painter, QRectF(rect()));
}

void QBBadgeView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setShowingLabel(true);
}

void QBBadgeView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setShowingLabel(false);
}

void QBBadgeView::setAlpha(double alpha)
{
    if (std::abs(alpha - alpha_) < 1e-6)
        return;
    alpha_ = alpha;
    update();
}

void QBBadgeView::mousePressEvent(QMouseEvent* event)
{
    // Without an action, or for another button, the base class gets the press and it can travel on
    // to the parent. Otherwise tracking_ marks the press as this badge's until the left button is
    // released.
    if (!action_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    tracking_ = true;
    setAlpha(rect().contains(event->position().toPoint()) ? 0.5 : 1.0);
}

void QBBadgeView::mouseMoveEvent(QMouseEvent* event)
{
    if (!tracking_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Qt keeps sending moves to the pressed widget outside its bounds, so dragging out restores
    // full opacity and dragging back in dims it again.
    setAlpha(rect().contains(event->position().toPoint()) ? 0.5 : 1.0);
}

void QBBadgeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tracking_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The press state is reset before the action runs, so the action sees an idle badge. The
    // action is checked again because it may have been cleared during the press.
    tracking_ = false;
    setAlpha(1.0);
    if (rect().contains(event->position().toPoint()) && action_)
        action_(this);
}

QBBadgeView* QB::badge(QWidget* view)
{
    // Searches direct children only, and the view must not be null. The tag distinguishes this
    // badge from others placed in the same view.
    for (QObject* child : view->children()) {
        auto* existing = qobject_cast<QBBadgeView*>(child);
        if (existing && existing->property("qbTag").toLongLong() == QBBadgeView::BadgeTag)
            return existing;
    }
    auto* made = new QBBadgeView(view);
    made->setProperty("qbTag", QBBadgeView::BadgeTag);
    made->anchorToCorner(QBBadgeView::TopRight, QPoint());
    // A child added to a parent that is already visible stays hidden until shown. The badge has no
    // size until it gets text.
    made->show();
    return made;
}
