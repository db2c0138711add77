#pragma once

#include <QMargins>
#include <QWidget>

class AddViewController;
class QPushButton;
class QStackedWidget;

// The quick-entry window: a root face with an Add button, and the entry form shown
// in its place while the user notes a transaction. Closing the window quits.
class TodayViewController : public QWidget {
    Q_OBJECT
public:
    explicit TodayViewController(QWidget* parent = nullptr);

    // Shows a new entry form in the window.
    void add();
    // Takes the form away and shows the root face again.
    void dismissViewController(AddViewController* controller);

    // The proposed margins with no left margin, so the face lines up with the window's edge.
    static QMargins widgetMarginInsetsForProposedMarginInsets(const QMargins& proposed);

    AddViewController* presentedViewController() const;
    QWidget* rootFace() const { return rootFace_; }
    QPushButton* addButton() const { return addButton_; }

private:
    QStackedWidget* faces_ = nullptr;
    QWidget* rootFace_ = nullptr;
    QPushButton* addButton_ = nullptr;
};
