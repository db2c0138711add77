#pragma once

#include <QPoint>
#include <QScrollArea>

// The origin of the visible part of the scrolled content (Qt's content is
// top-left based already, so no flipped variant is needed).
QPoint contentOffset(const QAbstractScrollArea* scrollView);
// Scrolls there unless already there; the scroll bars follow.
void setContentOffset(QAbstractScrollArea* scrollView, const QPoint& offset);

// A scroll area around a given view, never taller than that view.
class QBIBScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit QBIBScrollView(QWidget* parent = nullptr);

    QWidget* view() const { return widget(); }
    // The view fills the width and scrolls vertically.
    void setView(QWidget* view);
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void limitHeight();
};
