#pragma once

#include "controls/QBButton.h"

// The filters bar's push-on/push-off button, drawn by QBFiltersBarButtonCell.
class QBFiltersBarButton : public QBButton {
    Q_OBJECT
public:
    explicit QBFiltersBarButton(QWidget* parent = nullptr);

    // The fitted size of the title in the bar's font.
    QSize fittingSize() const;
    void sizeToFit() { resize(fittingSize()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
