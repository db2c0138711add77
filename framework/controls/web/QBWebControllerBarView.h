#pragma once

#include "controls/QBBackgroundView.h"

// The browser's bar: its gradient follows whether its window is active.
class QBWebControllerBarView : public QBBackgroundView {
    Q_OBJECT
public:
    explicit QBWebControllerBarView(QWidget* parent = nullptr);

    void updateGradient();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
