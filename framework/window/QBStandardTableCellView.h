#pragma once

#include "window/QBTableCellView.h"

// The cell of an ordinary column: one control showing and editing the
// value, in the standard cell font size.
class QBStandardTableCellView : public QBTableCellView {
    Q_OBJECT
public:
    static inline const QString FontSizeKey = QStringLiteral("QBStandardTableCellViewFontSize");

    explicit QBStandardTableCellView(QWidget* parent = nullptr);

    // The text field unless another control is set.
    QWidget* control() const { return control_; }
    void setControl(QWidget* control) { control_ = control; }
    void userInterfaceSizeDidChange() override;
    // The standard font size: the user default, 11 while none is registered.
    static int fontSize();
    // The height of " " in the standard font plus 6.
    static double standardRowHeight();

private:
    QPointer<QWidget> control_;
};
