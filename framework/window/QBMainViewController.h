#pragma once

#include "window/QBMainView.h"
#include "window/QBViewController.h"

#include <QList>
#include <QPointer>

class QBAnalytics;
class QBBackgroundView;
class QBMainViewControllerButton;
class QToolButton;

// The one object through which the system fills and switches the panes of a
// document window: it owns a QBMainView as its view, puts views into its
// areas (sliding a visible pane out and in for a new view), collects the pane
// buttons of each content bar, keeps them and the toolbar's pane switches
// (viewControl) in step with the panes, and disables all of them while a
// pane slides on their behalf.
class QBMainViewController : public QBViewController {
    Q_OBJECT
public:
    using Handler = QBMainView::Handler;

    explicit QBMainViewController(QObject* parent = nullptr);
    ~QBMainViewController() override;

    QBMainView* mainView();

    // The views installed in the areas.
    QWidget* leftView();
    QWidget* leftBarView();
    QWidget* contentView();
    QWidget* contentBarView();
    QWidget* bottomView();
    QWidget* rightView();

    // A null view closes and disables the pane. Show off keeps the pane's
    // visibility; a size of 0 or less keeps its size.
    void setLeftView(QWidget* view, double width, bool show, bool animated, Handler handler = nullptr);
    void setBottomView(QWidget* view, double height, bool show, bool animated, Handler handler = nullptr);
    void setRightView(QWidget* view, double width, bool show, bool animated, Handler handler = nullptr);
    void setLeftView(QWidget* view) { setLeftView(view, 0, false, false); }
    void setBottomView(QWidget* view) { setBottomView(view, 0, false, false); }
    void setRightView(QWidget* view) { setRightView(view, 0, false, false); }
    void setLeftBarView(QWidget* view);
    void setContentView(QWidget* view);
    // Also takes the bar's pane buttons (its direct children) by tag.
    void setContentBarView(QWidget* view);

    QBMainViewControllerButton* leftViewButton() const { return leftViewButton_; }
    void setLeftViewButton(QBMainViewControllerButton* button);
    const QList<QPointer<QBMainViewControllerButton>>& bottomViewButtons() const { return bottomViewButtons_; }
    void setBottomViewButtons(const QList<QBMainViewControllerButton*>& buttons);
    const QList<QPointer<QBMainViewControllerButton>>& rightViewButtons() const { return rightViewButtons_; }
    void setRightViewButtons(const QList<QBMainViewControllerButton*>& buttons);

    // Three checkable tool buttons for the window's toolbar, tags 1 (left),
    // 2 (bottom) and 3 (right) in their "qbTag" property.
    QWidget* viewControl();
    QToolButton* viewControlButton(int tag);

    void updateButtons();
    void disableButtons();
    void enableButtons();

    // Actions; the view control's is a slot, reachable through a QBControlledView.
    Q_SLOT void changeView();
    void toggleLeftView(QBMainViewControllerButton* sender);
    void toggleBottomView(QBMainViewControllerButton* sender);
    void toggleRightView(QBMainViewControllerButton* sender);

    // Where "Panel" events go (the shared instance by default).
    void setAnalytics(QBAnalytics* analytics) { analytics_ = analytics; }
    QBAnalytics* analytics() const;

protected:
    void loadView() override;

private:
    enum class Pane { Left, Bottom, Right };

    QBBackgroundView* area(Pane pane);
    bool isVisible(Pane pane);
    void setPaneEnabled(Pane pane, bool enabled);
    void setPaneVisible(Pane pane, bool visible, double size, bool animated, Handler handler);
    void putView(Pane pane, QWidget* view, double size, bool show, bool animated, Handler handler);
    void setPaneButtons(Pane pane, const QList<QBMainViewControllerButton*>& buttons);
    void togglePaneView(Pane pane, QBMainViewControllerButton* sender);
    QList<QPointer<QBMainViewControllerButton>>& buttons(Pane pane);
    void reportPanel(const QBMainViewControllerButton* button);
    void releaseButton(QBMainViewControllerButton* button);
    QList<QWidget*> controls();

    QPointer<QBMainViewControllerButton> leftViewButton_;
    QList<QPointer<QBMainViewControllerButton>> bottomViewButtons_;
    QList<QPointer<QBMainViewControllerButton>> rightViewButtons_;
    QPointer<QWidget> viewControl_;
    QBAnalytics* analytics_ = nullptr;
};
