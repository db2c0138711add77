#pragma once

#include "controls/QBTextField.h"

// The label of an edit view: tag 10000 (the labels tag of accessory
// views), right aligned, not editable, elided at the tail.
class QBEditViewControllerLabel : public QBTextField {
    Q_OBJECT
public:
    static constexpr qint64 LabelTag = 10000;

    explicit QBEditViewControllerLabel(const QString& text = QString(), QWidget* parent = nullptr);
};
