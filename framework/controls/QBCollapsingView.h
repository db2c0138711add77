#pragma once

#include <QWidget>

// A view that collapses to zero width (or height, for a vertical collapse) and comes
// back to the size limit it had before.
class QBCollapsingView : public QWidget {
    Q_OBJECT
public:
    explicit QBCollapsingView(QWidget* parent = nullptr) : QWidget(parent) {}

    // Horizontal: the width collapses; vertical: the height.
    Qt::Orientation collapsingOrientation() const { return orientation_; }
    void setCollapsingOrientation(Qt::Orientation orientation) { orientation_ = orientation; }

    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);

private:
    Qt::Orientation orientation_ = Qt::Horizontal;
    bool collapsed_ = false;
    int expandedLimit_ = QWIDGETSIZE_MAX;
};
