/*
 * Sets up a read-only text field without a bezel, then applies the stored font size and a grey for
 * the appearance. The size follows later changes of the user default, the grey follows palette
 * changes.
 */
#include "controls/QBModalPanelLabel.h"

#include "controls/QBViewExtensions.h"
#include "platform/QBUserDefaults.h"

#include <QEvent>

QBModalPanelLabel::QBModalPanelLabel(QWidget* parent) : QBTextField(parent)
{
    setEditable(false);
    setSelectable(false);
    setBezeled(false);
    QFont light(QStringLiteral("Helvetica Neue"));
    light.setPointSizeF(14);
    light.setWeight(QFont::Light);
    setFont(light);
    // Must follow setFont, because it changes only the size of the font already in place.
    updateFontSize();
    updateTextColor();
    connect(QBUserDefaults::standardUserDefaults(), &QBUserDefaults::valueChanged, this,
            [this](const QString& key, const QVariant&) {
                if (key == FontSizeKey)
                    updateFontSize();
            });
}

void QBModalPanelLabel::updateFontSize()
{
    // No size is registered for it: 14 points until the user default holds one.
    const double size = QBUserDefaults::standardUserDefaults()->doubleForKey(FontSizeKey);
    // Zero or less leaves the font as it is: 14 points at construction, later the last size
    // applied.
    if (size <= 0)
        return;
    QFont resized = font();
    resized.setPointSizeF(size);
    setFont(resized);
}

void QBModalPanelLabel::updateTextColor()
{
    const float level = QB::hasDarkAppearance(this) ? 0.8f : 0.4f;
    setTextColor(QColor::fromRgbF(level, level, level, 1));
}

void QBModalPanelLabel::changeEvent(QEvent* event)
{
    QBTextField::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateTextColor();
}
