#pragma once

#include "controls/QBTextField.h"

// The bold 12-point label of a bottom panel, with an engraved shadow whose colours
// follow the appearance (the palette).
class QBBottomPanelLabel : public QBTextField {
    Q_OBJECT
public:
    explicit QBBottomPanelLabel(QWidget* parent = nullptr);

    void updateAppearance();

protected:
    void changeEvent(QEvent* event) override;
};
