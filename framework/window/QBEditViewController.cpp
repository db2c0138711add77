/*
 * Applies the font size from user defaults to an editor's view tree when the view loads and again
 * on each size notification.
 */
#include "window/QBEditViewController.h"

#include "controls/QBViewExtensions.h"
#include "platform/QBUserDefaults.h"

QBEditViewController::QBEditViewController(QObject* parent) : QBViewController(parent)
{
    sizeToken_ = QBNotificationCenter::defaultCenter().addObserver(
        QBUserInterfaceSizeDidChangeNotification, nullptr, [this](const QBNotification&) { userInterfaceSizeDidChange(); });
}

int QBEditViewController::fontSize()
{
    const qint64 size = QBUserDefaults::standardUserDefaults()->integerForKey(FontSizeKey);
    // Zero and negative sizes fall back to 12.
    return size > 0 ? int(size) : 12;
}

void QBEditViewController::viewDidLoad()
{
    QBViewController::viewDidLoad();
    userInterfaceSizeDidChange();
}

void QBEditViewController::userInterfaceSizeDidChange()
{
    // The observer exists from construction on, so a notification can come before the view;
    // viewDidLoad() then applies the size.
    if (!isViewLoaded())
        return;
    const auto size = [](QWidget*) { return double(fontSize()); };
    QB::updateSubviewsWithFontSizeBlock(view(), size);
    for (QWidget* accessory : accessoryContentViews())
        if (accessory)
            QB::updateSubviewsWithFontSizeBlock(accessory, size);
}
