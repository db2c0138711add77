#pragma once

#include <QWidget>

// The strip around a main-view separator: a press anywhere on it goes on to
// the main view, which runs the resize.
class QBMainViewSeparatorSuperview : public QWidget {
    Q_OBJECT
public:
    explicit QBMainViewSeparatorSuperview(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
