/*
 * Styles a read-only, frameless text field as a label. The font is fixed once at construction,
 * while the text and shadow colours are chosen again on each palette change: a dark shadow in the
 * dark appearance, a light one otherwise.
 */
#include "window/QBBottomPanelLabel.h"

#include "controls/QBViewExtensions.h"

#include <QEvent>

QBBottomPanelLabel::QBBottomPanelLabel(QWidget* parent) : QBTextField(parent)
{
    setReadOnly(true);
    setFrame(false);
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(12);
    setFont(bold);
    setTextShadowOffset(QPointF(0, 1));
    updateAppearance();
}

void QBBottomPanelLabel::updateAppearance()
{
    if (QB::hasDarkAppearance(this)) {
        QColor secondary = palette().color(QPalette::WindowText);
        secondary.setAlphaF(0.55f); // the secondary label colour: the label colour, faded
        setTextColor(secondary);
        setTextShadowColor(QColor::fromRgbF(0, 0, 0, 0.4f));
    } else {
        setTextColor(QColor::fromRgbF(0.35f, 0.35f, 0.35f, 1));
        setTextShadowColor(QColor::fromRgbF(1, 1, 1, 0.4f));
    }
}

void QBBottomPanelLabel::changeEvent(QEvent* event)
{
    QBTextField::changeEvent(event);
    // Needed because the colours are set explicitly and would not follow a new palette by
    // themselves.
    if (event->type() == QEvent::PaletteChange)
        updateAppearance();
}
