/*
 * Holds the title's colours and shadow for a control and draws the title with them, falling back
 * to the caller's colour.
 */
#include "controls/QBPopUpButtonCell.h"

#include <QCursor>
#include <QWidget>

void QBPopUpButtonCell::setTitleShadowColor(const QColor& color)
{
    // Setting one shadow property creates the shadow, which makes drawsOwnTitle() true.
    if (!titleShadow_)
        titleShadow_ = QBTextShadow{};
    titleShadow_->color = color;
}

void QBPopUpButtonCell::setTitleShadowOffset(const QSizeF& offset)
{
    if (!titleShadow_)
        titleShadow_ = QBTextShadow{};
    // An offset of (1, -2) is stored as (1, 2).
    titleShadow_->offset = QSizeF(offset.width(), -offset.height());
}

bool QBPopUpButtonCell::mouseInside() const
{
    return controlView_ && controlView_->rect().contains(controlView_->mapFromGlobal(QCursor::pos()));
}

void QBPopUpButtonCell::drawTitle(QPainter* painter, const QString& title, const QRectF& frame, const QFont& font,
                                  const QColor& ownColor, bool enabled) const
{
    // With only a disabled colour set, an enabled title still takes ownColor.
    QColor color = titleColorFor(enabled);
    if (!color.isValid())
        color = ownColor;
    QB::drawInRect(title, painter, frame, font, color, QBLineBreakMode::TruncatingTail, QBTextAlignment::Left,
                   titleShadowColor(), titleShadowOffset(), titleShadow_ ? titleShadow_->blur : 0);
}
