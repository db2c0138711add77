#pragma once

#include <QHash>
#include <QString>
#include <QMainWindow>

class QAction;
class QActionGroup;
class QBAppDelegate;
class QToolBar;
class QVBoxLayout;

// The preferences window: a main window whose toolbar holds the panes (one exclusive,
// checkable action per pane of the delegate, the theme's icon or the shipped image) over
// the selected pane's view. The window takes the pane's size and
// keeps its top edge where it was; closing commits the field being edited and only hides.
class QBPreferencesWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit QBPreferencesWindow(QBAppDelegate* delegate);
    ~QBPreferencesWindow() override;

    QToolBar* toolbar() const { return toolbar_; }
    QAction* actionForPane(const QString& identifier) const { return actions_.value(identifier); }
    QString selectedPane() const { return selectedPane_; }
    QWidget* paneView() const { return paneView_; }

    // Shows the pane (an unknown identifier does nothing) and stores it as the last pane;
    // display also brings the window to the front.
    void selectPane(const QString& identifier, bool display);
    void centerOnScreen();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QBAppDelegate* delegate_;
    QToolBar* toolbar_;
    QActionGroup* paneActions_;
    QWidget* paneHolder_;
    QVBoxLayout* paneLayout_;
    QHash<QString, QAction*> actions_;
    QString selectedPane_;
    QWidget* paneView_ = nullptr;
};
