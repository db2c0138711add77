#pragma once

#include "controls/QBObserverPopUpButton.h"

// The filters bar's pull-down of items switched on and off, drawn by
// QBFiltersBarPopUpButtonCell. Active while an item of its menu (submenus
// included) is on.
class QBFiltersBarPopUpButton : public QBObserverPopUpButton {
    Q_OBJECT
public:
    explicit QBFiltersBarPopUpButton(QWidget* parent = nullptr);

    bool isActive() const;
    // Whether the capsule shows only under the mouse (no item on).
    bool showsBorderOnlyWhileMouseInside() const { return borderOnlyWhileMouseInside_; }
    void setShowsBorderOnlyWhileMouseInside(bool only) { borderOnlyWhileMouseInside_ = only; }

    QSize fittingSize() const;
    void sizeToFit() { resize(fittingSize()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool borderOnlyWhileMouseInside_ = true;
};
