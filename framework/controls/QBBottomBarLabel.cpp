/*
 * Sets up a text field as a static, bold 12-point caption and chooses its text colour by
 * appearance.
 */
#include "controls/QBBottomBarLabel.h"

#include "controls/QBViewExtensions.h"

#include <QEvent>

QBBottomBarLabel::QBBottomBarLabel(QWidget* parent) : QBTextField(parent)
{
    setEditable(false);
    setSelectable(false);
    setBezeled(false);
    QFont bold(QStringLiteral("Helvetica Neue"));
    bold.setPointSizeF(12);
    bold.setBold(true);
    setFont(bold);
    updateAppearance();
}

void QBBottomBarLabel::updateAppearance()
{
    // A dark appearance takes the palette's window text, a light one a fixed near-black;
    // changeEvent repeats the choice when the palette changes.
    setTextColor(QB::hasDarkAppearance(this) ? palette().color(QPalette::WindowText)
                                             : QColor::fromRgbF(0.15f, 0.15f, 0.15f, 1));
}

void QBBottomBarLabel::changeEvent(QEvent* event)
{
    QBTextField::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateAppearance();
}
