/*
 * Tints the image of a sidebar cell and sizes its text, badges and height from the user defaults.
 * The base class does its part first in both overrides, and this class then adjusts the result.
 */
#include "document/QBLibraryCell.h"

#include "controls/QBBadgeView.h"
#include "controls/QBColorExtensions.h"
#include "controls/QBImageExtensions.h"
#include "platform/QBUserDefaults.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

void resizeFont(QWidget* widget, const QString& key)
{
    const double size = QBUserDefaults::standardUserDefaults()->doubleForKey(key);
    // A size of zero or less keeps the widget's present font.
    if (!widget || size <= 0)
        return;
    QFont font = widget->font();
    font.setPointSizeF(size);
    widget->setFont(font);
}

} // namespace

QBLibraryCell::QBLibraryCell(QWidget* parent) : QBTableCellView(parent)
{
    // Inside the constructor this runs the version of this class, even when a derived cell
    // overrides it.
    userInterfaceSizeDidChange();
}

void QBLibraryCell::setObjectValue(QBRuntimeObject* object)
{
    QBTableCellView::setObjectValue(object);
    tintImage();
}

void QBLibraryCell::tintImage()
{
    const QPixmap shown = imageView()->pixmap();
    if (shown.isNull())
        return;
    const QColor tint = QB::libraryColorNamed(TintColorName, this);
    imageView()->setPixmap(QPixmap::fromImage(QB::tintedImageWithColor(shown.toImage(), tint, true)));
}

void QBLibraryCell::userInterfaceSizeDidChange()
{
    QBTableCellView::userInterfaceSizeDidChange();
    resizeFont(textField(), FontSizeKey);
    for (QWidget* badge : badges())
        resizeFont(badge, BadgeFontSizeKey);
    // The row is as high as the cell: a larger font makes a taller row.
    const int fitting = QFontMetrics(textField()->font()).height() + 4;
    // A font 12 high gives 16, raised to 17; one 20 high gives 24.
    resize(width(), std::max(MinimumHeight, fitting));
}
