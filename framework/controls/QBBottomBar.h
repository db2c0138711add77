#pragma once

#include <QWidget>

// The bar at the bottom of panes: every label and control inside it (outside item
// views) takes the point size of the user default QBBottomBarFontSize, now and
// whenever that value changes (a new interface size registers a new one).
class QBBottomBar : public QWidget {
    Q_OBJECT
public:
    explicit QBBottomBar(QWidget* parent = nullptr);
    void userInterfaceSizeDidChange();

protected:
    bool event(QEvent* event) override;
};

inline const QString QBBottomBarFontSize = QStringLiteral("QBBottomBarFontSize");
