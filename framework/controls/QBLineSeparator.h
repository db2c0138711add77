#pragma once

#include "controls/QBBackgroundView.h"

// A separator drawn from the framework's nine-part line image, light or dark.
class QBLineSeparator : public QBBackgroundView {
    Q_OBJECT
public:
    explicit QBLineSeparator(QWidget* parent = nullptr);
    void updateImage();

protected:
    void appearanceDidChange() override { updateImage(); }
};
