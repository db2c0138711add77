#pragma once

#include <QObject>

class QWidget;

// Keeps the wheel from changing the pop-ups and number fields of a scrolling
// page: a user scrolling through a configuration's settings or its field
// mapping would otherwise change each pop-up passing under the pointer. A
// control takes the wheel only while it has the focus; otherwise the page
// around it scrolls.
class ZVImportWheelGuard : public QObject {
    Q_OBJECT
public:
    // Guards the pop-ups and number fields under root (again for those added since).
    static void guard(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static ZVImportWheelGuard& shared();
};
