#pragma once

#include "controls/QBBackgroundView.h"

// The bar of modal panels: grey 0.25 when dark, 0.94 when light.
class QBModalPanelBar : public QBBackgroundView {
    Q_OBJECT
public:
    explicit QBModalPanelBar(QWidget* parent = nullptr);
    void updateColor();

protected:
    void appearanceDidChange() override { updateColor(); }
};
