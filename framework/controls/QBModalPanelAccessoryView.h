#pragma once

#include "controls/QBBackgroundView.h"

// The accessory background of modal panels: a gradient from grey 0.2 to 0.22 when
// dark, from 0.96 to 0.94 when light.
class QBModalPanelAccessoryView : public QBBackgroundView {
    Q_OBJECT
public:
    explicit QBModalPanelAccessoryView(QWidget* parent = nullptr);
    void updateGradient();

protected:
    void appearanceDidChange() override { updateGradient(); }
};
