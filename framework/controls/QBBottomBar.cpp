/*
 * Applies one stored point size to the contents of a bar, first when Qt polishes it and again when
 * that default changes.
 */
#include "controls/QBBottomBar.h"

#include "controls/QBViewExtensions.h"
#include "platform/QBUserDefaults.h"

#include <QEvent>

QBBottomBar::QBBottomBar(QWidget* parent) : QWidget(parent)
{
    // Passing this as the context ends the connection when the bar is destroyed.
    connect(QBUserDefaults::standardUserDefaults(), &QBUserDefaults::valueChanged, this,
            [this](const QString& key, const QVariant&) {
                if (key == QBBottomBarFontSize)
                    userInterfaceSizeDidChange();
            });
}

void QBBottomBar::userInterfaceSizeDidChange()
{
    const double size = double(QBUserDefaults::standardUserDefaults()->integerForKey(QBBottomBarFontSize));
    // A stored size of zero or less leaves the present fonts alone.
    if (size > 0)
        QB::updateSubviewsWithFontSizeBlock(this, [size](QWidget*) { return size; });
}

bool QBBottomBar::event(QEvent* event)
{
    // Polished once before it is first shown, with its contents in place.
    if (event->type() == QEvent::Polish)
        userInterfaceSizeDidChange();
    return QWidget::event(event);
}
