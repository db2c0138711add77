#pragma once

#include "platform/QBNotificationCenter.h"

#include <QString>
#include <QWidget>

// The view at the bottom of a pane: its subviews take the font size of the current
// interface size, and follow every later change.
class QBBottomPanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString FontSizeKey = QStringLiteral("QBBottomPanelFontSize");

    explicit QBBottomPanel(QWidget* parent = nullptr);

    // The default's size; 11 while none is registered.
    static int fontSize();
    void userInterfaceSizeDidChange();

private:
    QBNotificationToken sizeToken_;
};
