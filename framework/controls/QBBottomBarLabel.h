#pragma once

#include "controls/QBTextField.h"

// The label of a bottom bar: bold 12-point text, the label colour in the dark
// appearance and a near-black grey in the light one.
class QBBottomBarLabel : public QBTextField {
    Q_OBJECT
public:
    explicit QBBottomBarLabel(QWidget* parent = nullptr);
    void updateAppearance();

protected:
    void changeEvent(QEvent* event) override;
};
