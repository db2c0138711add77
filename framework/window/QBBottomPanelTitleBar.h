#pragma once

#include "controls/QBBackgroundView.h"

// The title bar of a bottom panel: a faint black gradient (alpha 0.05 to 0.1).
class QBBottomPanelTitleBar : public QBBackgroundView {
    Q_OBJECT
public:
    explicit QBBottomPanelTitleBar(QWidget* parent = nullptr);
};
