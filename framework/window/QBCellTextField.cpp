/*
 * Paints a read-only, frameless line edit as plain text while it lacks the focus, shortened to the
 * field's width, and goes back to normal line edit painting once it has the focus.
 */
#include "window/QBCellTextField.h"

#include <QPainter>

QBCellTextField::QBCellTextField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setReadOnly(true);
    setTextMargins(0, 0, 0, 0);
}

QString QBCellTextField::shownText() const
{
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(text()) <= width())
        return text();
    return metrics.elidedText(text(), Qt::ElideRight, width());
}

void QBCellTextField::paintEvent(QPaintEvent* event)
{
    // While edited it is a line edit; as a stamp it draws its text over the whole width.
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    Qt::Alignment placement = alignment();
    // An alignment set with only a horizontal part, such as right, has no vertical flag and would
    // draw at the top.
    if (!(placement & Qt::AlignVertical_Mask))
        placement |= Qt::AlignVCenter;
    painter.drawText(rect(), int(placement), shownText());
}
