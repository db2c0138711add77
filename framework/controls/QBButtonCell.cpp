/*
 * Does the drawing, measuring and click action of an image-backed button from stored settings. A
 * host asks drawBezelWithFrame for the background, lays out its content in drawingRectForBounds
 * and calls drawTitle, passing the pressed and enabled state with each drawing call because the
 * cell keeps neither. performAction needs the control view to find the binders but runs the block
 * without one. The inset helpers convert between margins and text.
 */
#include "controls/QBButtonCell.h"

#include "controls/QBImageExtensions.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"

#include <QCursor>
#include <QPainter>
#include <QStringList>
#include <QWidget>

void QBButtonCell::setTitleShadowColor(const QColor& color)
{
    if (!titleShadow_)
        titleShadow_ = QBTextShadow{};
    // Setting a colour is enough to create a shadow; its other values start from the QBTextShadow
    // defaults.
    titleShadow_->color = color;
}

void QBButtonCell::setTitleShadowOffset(const QSizeF& offset)
{
    if (!titleShadow_)
        titleShadow_ = QBTextShadow{};
    // For example, (1, -2) is stored as (1, 2), which is two units down for the painter.
    titleShadow_->offset = QSizeF(offset.width(), -offset.height());
}

QSizeF QBButtonCell::cellSize(const QSizeF& standardSize) const
{
    QSizeF size = standardSize;
    // The width is left alone: a standard size of 76 by 22 with an image 30 high becomes 76 by 30.
    if (!backgroundImage_.isNull())
        size.setHeight(qMax(size.height(), backgroundImage_.deviceIndependentSize().height()));
    return size;
}

QRectF QBButtonCell::drawingRectForBounds(const QRectF& bounds) const
{
    return QRectF(bounds.x() + contentInsets_.left(), bounds.y() + contentInsets_.top(),
                  bounds.width() - contentInsets_.left() - contentInsets_.right(),
                  bounds.height() - contentInsets_.top() - contentInsets_.bottom());
}

bool QBButtonCell::mouseInside() const
{
    return controlView_ && controlView_->rect().contains(controlView_->mapFromGlobal(QCursor::pos()));
}

bool QBButtonCell::drawBezelWithFrame(QPainter* painter, const QRectF& frame, bool highlighted, bool enabled) const
{
    if (backgroundImage_.isNull())
        return false;
    QImage image = backgroundImage_;
    // Pressed comes before disabled, and the result replaces only the local image, so the stored
    // one keeps its look.
    if (highlighted)
        image = QB::darkenedImageWithLevel(image, 0.1);
    else if (!enabled && backgroundImageDimsWhenDisabled_)
        image = QB::disabledImageWithLevel(image, 0.1);
    QB::stretchInRect(image, painter, frame, capInsets_, 1);
    return true;
}

QColor QBButtonCell::titleColorFor(bool highlighted, bool enabled) const
{
    // A disabled title does not fall back to titleColor_: with no disabled colour set, drawTitle
    // uses the caller's own colour. A pressed title does fall back.
    if (!enabled)
        return disabledTitleColor_;
    if (highlighted && highlightedTitleColor_.isValid())
        return highlightedTitleColor_;
    return titleColor_;
}

QRectF QBButtonCell::drawTitle(QPainter* painter, const QString& title, const QRectF& frame, const QFont& font,
                               const QColor& ownColor, bool highlighted, bool enabled) const
{
    QColor color = titleColorFor(highlighted, enabled);
    if (!color.isValid())
        color = ownColor;
    const QColor shadowColor = titleShadow_ ? titleShadow_->color : QColor();
    // Stored with y negated, the offset is already in the painter's downward y.
    const QSizeF shadowOffset = titleShadow_ ? titleShadow_->offset : QSizeF();
    QB::drawInRect(title, painter, frame, font, color, QBLineBreakMode::TruncatingTail, QBTextAlignment::Center,
                   shadowColor, shadowOffset, titleShadow_ ? titleShadow_->blur : 0);
    return frame;
}

void QBButtonCell::performAction()
{
    if (controlView_) {
        // Bound values are pushed before the block runs, so the handler comes after both updates.
        for (const auto* property : {"objectValue", "state"})
            if (auto* binder = QB::propertyBinder(controlView_, QString::fromLatin1(property)))
                binder->updateObservedObject();
    }
    if (block_)
        block_(this);
}

QString QBButtonCell::componentsOfInsets(const QMarginsF& insets)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QString::number(insets.top(), 'f', 6), QString::number(insets.left(), 'f', 6),
             QString::number(insets.bottom(), 'f', 6), QString::number(insets.right(), 'f', 6));
}

bool QBButtonCell::insetsFromComponents(const QString& text, QMarginsF& insets)
{
    // Splitting keeps empty parts, so a doubled space between four numbers gives five parts and is
    // refused, leaving the insets untouched. QMarginsF takes left, top, right, bottom, hence the
    // reordering: "2 8 4 10" becomes left 8, top 2, right 10, bottom 4.
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 4)
        return false;
    // Like a C double conversion: what is not a number reads as 0.
    insets = QMarginsF(parts[1].toDouble(), parts[0].toDouble(), parts[3].toDouble(), parts[2].toDouble());
    return true;
}
