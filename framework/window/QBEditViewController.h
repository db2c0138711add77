#pragma once

#include "platform/QBNotificationCenter.h"
#include "window/QBViewController.h"

#include <QList>

// The base of inspector-style editors: their views take the font size
// QBEditViewControllerFontSize, again on every interface-size change.
class QBEditViewController : public QBViewController {
    Q_OBJECT
public:
    static inline const QString FontSizeKey = QStringLiteral("QBEditViewControllerFontSize");

    explicit QBEditViewController(QObject* parent = nullptr);

    // Views outside the main view that follow the font size too (an accessory view's content).
    virtual QList<QWidget*> accessoryContentViews() const { return {}; }
    virtual void userInterfaceSizeDidChange();
    // The default, 12 while none is registered.
    static int fontSize();

protected:
    void viewDidLoad() override;

private:
    QBNotificationToken sizeToken_;
};
