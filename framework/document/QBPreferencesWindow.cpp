/*
 * Builds a toolbar with one action per pane of the delegate and shows the chosen pane's view below
 * it. Both a click and a direct call end in selectPane, which swaps the view, fixes the window to
 * its size, checks the action and stores the choice. Views are borrowed from the delegate: they
 * become children of the holder while in use and are detached again in the destructor.
 */
#include "document/QBPreferencesWindow.h"

#include "controls/QBImageExtensions.h"
#include "document/QBAppDelegate.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The desktop theme's icon when it has one, else the image the program ships.
QIcon paneIcon(const QBAppDelegate* delegate, const QString& pane)
{
    QIcon shipped;
    QImage image = QB::imageNamed(pane);
    if (image.isNull())
        image = QImage(QStringLiteral(":/app/images/") + pane + QStringLiteral(".png"));
    if (!image.isNull())
        shipped = QIcon(QPixmap::fromImage(image));
    const QString themeName = delegate->preferencesPaneIconName(pane);
    // The shipped icon is also the fallback when the theme lacks the named one.
    return themeName.isEmpty() ? shipped : QIcon::fromTheme(themeName, shipped);
}

} // namespace

QBPreferencesWindow::QBPreferencesWindow(QBAppDelegate* delegate)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , delegate_(delegate)
    , toolbar_(new QToolBar(this))
    , paneActions_(new QActionGroup(this))
    , paneHolder_(new QWidget(this))
    , paneLayout_(new QVBoxLayout(paneHolder_))
{
    setWindowTitle(QBFrameworkLocalizedString(QStringLiteral("Preferences")).remove(QStringLiteral("…")));
    toolbar_->setObjectName(QStringLiteral("Preferences"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    paneActions_->setExclusive(true);
    paneLayout_->setContentsMargins(0, 0, 0, 0);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    // Together with the blocked context menu this leaves the user no way to hide the toolbar.
    toolbar_->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    setCentralWidget(paneHolder_);
    setUnifiedTitleAndToolBarOnMac(true);
    for (const QString& pane : delegate_->preferencesPanes()) {
        QAction* action = toolbar_->addAction(QBLocalizedString(pane));
        action->setIcon(paneIcon(delegate_, pane));
        action->setCheckable(true);
        action->setObjectName(pane);
        paneActions_->addAction(action);
        // triggered comes from a user's click and not from setChecked, so selectPane can check the
        // action without calling itself again.
        connect(action, &QAction::triggered, this, [this, pane] { selectPane(pane, true); });
        actions_.insert(pane, action);
    }
}

QBPreferencesWindow::~QBPreferencesWindow()
{
    // Pane views belong to the delegate's subclass, not to this window.
    // A copy: detaching a child changes the list being walked.
    const QObjectList children = paneHolder_->children();
    for (QObject* child : children) {
        // The holder's layout is among its children too; the cast skips it.
        if (auto* view = qobject_cast<QWidget*>(child))
            view->setParent(nullptr);
    }
}

void QBPreferencesWindow::selectPane(const QString& identifier, bool display)
{
    if (!actions_.contains(identifier))
        return;
    QWidget* view = delegate_->viewForPreferencesPane(identifier);
    // Choosing the pane already on show skips the swap but still stores it and can raise the
    // window.
    if (view && view != paneView_) {
        const QPoint origin = pos();
        const bool wasShown = isVisible();
        if (paneView_) {
            paneLayout_->removeWidget(paneView_);
            // The old view is only hidden and stays a child of the holder, so it can be shown
            // again and the destructor finds it.
            paneView_->hide();
        }
        view->setParent(paneHolder_);
        // Read before the view joins the layout, which may resize it. A size set explicitly wins
        // over the size hint.
        const QSize paneSize = view->testAttribute(Qt::WA_Resized) ? view->size() : view->sizeHint();
        paneLayout_->addWidget(view);
        view->show();
        paneView_ = view;
        // A pane of 500 by 300 under a toolbar of 560 by 60 gives a window of 560 by 360: the
        // wider of the two, and both heights added.
        setFixedSize(qMax(paneSize.width(), toolbar_->sizeHint().width()), paneSize.height() + toolbar_->sizeHint().height());
        // Qt's y grows downwards: keeping the top keeps the window under the user's pointer.
        if (wasShown || display)
            move(origin);
    }
    selectedPane_ = identifier;
    // The exclusive group unchecks the previous action.
    actions_.value(identifier)->setChecked(true);
    // A hidden window is not shown here; the caller has to do that.
    if (display && isVisible() && !isActiveWindow()) {
        raise();
        activateWindow();
    }
    delegate_->userDefaults()->setObject(identifier, QBAppDelegate::QBLastPreferencesPane);
}

void QBPreferencesWindow::centerOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void QBPreferencesWindow::closeEvent(QCloseEvent* event)
{
    // Taking the focus away ends the edit, so the field commits what was typed.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    event->accept();
}
