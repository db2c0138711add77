/*
 * Sets the font of a panel's subviews when the interface size changes, reading the stored size
 * whenever the block runs instead of keeping a copy.
 */
#include "window/QBBottomPanel.h"

#include "controls/QBViewExtensions.h"
#include "window/QBViewController.h"
#include "platform/QBUserDefaults.h"

QBBottomPanel::QBBottomPanel(QWidget* parent) : QWidget(parent)
{
    sizeToken_ = QBNotificationCenter::defaultCenter().addObserver(
        QBUserInterfaceSizeDidChangeNotification, nullptr, [this](const QBNotification&) { userInterfaceSizeDidChange(); });
}

int QBBottomPanel::fontSize()
{
    const qint64 size = QBUserDefaults::standardUserDefaults()->integerForKey(FontSizeKey);
    // A stored value of zero or below also falls back to 11.
    return size > 0 ? int(size) : 11;
}

void QBBottomPanel::userInterfaceSizeDidChange()
{
    QB::updateSubviewsWithFontSizeBlock(this, [](QWidget*) { return double(fontSize()); });
}
