#pragma once

#include "controls/QBTextField.h"

// The label of a modal panel: light 14-point text whose size follows the user
// default QBModalPanelLabelFontSize when it holds one, grey by appearance.
class QBModalPanelLabel : public QBTextField {
    Q_OBJECT
public:
    static inline const QString FontSizeKey = QStringLiteral("QBModalPanelLabelFontSize");

    explicit QBModalPanelLabel(QWidget* parent = nullptr);
    void updateTextColor();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateFontSize();
};
