#pragma once

#include <QWidget>

// A filled separator line: the framework colour "Separator", or the palette's when
// useSystemColor is set.
class QBSeparator : public QWidget {
    Q_OBJECT
public:
    explicit QBSeparator(QWidget* parent = nullptr) : QWidget(parent) {}

    bool useSystemColor() const { return useSystemColor_; }
    void setUseSystemColor(bool useSystemColor) { useSystemColor_ = useSystemColor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool useSystemColor_ = false;
};
