/*
 * Turns clicks and direct calls into pane changes on a QBMainView and copies the resulting pane
 * state back onto the buttons. Requests that carry a view for the left, bottom or right pane meet
 * in putView(), which installs the view, enables the pane and then sets its visibility. Changes
 * come back through the main view's didChangeValueForKey signal, which runs updateButtons(). A
 * click disables the controls first, starts the slide and has them enabled again from the slide's
 * handler. Buttons dropped from the controller go through releaseButton(), or they would keep
 * reacting.
 */
#include "window/QBMainViewController.h"

#include "controls/QBBackgroundView.h"
#include "sync/http/QBAnalytics.h"
#include "window/QBMainViewAdditions.h"
#include "window/QBMainViewControllerButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
#include <QToolButton>

namespace {
const QString kPanelEvent = QStringLiteral("Panel");

// Takes a PaneTag (0, 1 or 2), not a view control tag (1 to 3). The strings must stay equal to
// those compared in QBMainViewControllerButton::sizeChanged(), or a button stops following its
// pane's size.
QString sizeKey(int tag)
{
    switch (tag) {
    case QBMainViewControllerButton::LeftPaneTag:
        return QStringLiteral("leftViewWidth");
    case QBMainViewControllerButton::BottomPaneTag:
        return QStringLiteral("bottomViewHeight");
    default:
        return QStringLiteral("rightViewWidth");
    }
}

QList<QBMainViewControllerButton*> plain(const QList<QPointer<QBMainViewControllerButton>>& buttons)
{
    QList<QBMainViewControllerButton*> list;
    for (const auto& button : buttons)
        if (button)
            list.append(button.data());
    return list;
}

// A window outline with the segment's pane filled: segment 1 left, 2 bottom, 3 right.
QIcon paneIcon(int segment)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QColor ink = QApplication::palette().color(QPalette::ButtonText);
    // QRect's right() and bottom() are the last pixel inside, here 3 + 26 - 1 = 28 and 6 + 20 - 1
    // = 25. So the right pane starts at 28 - 7 = 21 and its 8 pixels end on 28, and the bottom
    // pane covers rows 19 to 25.
    const QRect window(3, 6, 26, 20);
    QRect pane;
    switch (segment) {
    case 1:
        pane = QRect(window.left(), window.top(), 8, window.height());
        break;
    case 2:
        pane = QRect(window.left(), window.bottom() - 6, window.width(), 7);
        break;
    default:
        pane = QRect(window.right() - 7, window.top(), 8, window.height());
        break;
    }
    painter.fillRect(pane, ink);
    painter.setPen(QPen(ink, 2));
    painter.drawRect(window);
    return QIcon(pixmap);
}
} // namespace

QBMainViewController::QBMainViewController(QObject* parent) : QBViewController(parent) {}

QBMainViewController::~QBMainViewController()
{
    // The buttons may outlive the controller: they stop following the view.
    if (leftViewButton_)
        releaseButton(leftViewButton_);
    for (QBMainViewControllerButton* button : plain(bottomViewButtons_) + plain(rightViewButtons_))
        releaseButton(button);
    // The control is created without a parent, so it is deleted here; if a later parent already
    // destroyed it, the QPointer is null and the delete does nothing.
    delete viewControl_.data();
}

void QBMainViewController::loadView()
{
    auto* mainView = new QBMainView;
    setView(mainView);
    connect(mainView, &QBMainView::didChangeValueForKey, this, [this](const QString& key) {
        // Size keys such as leftViewWidth need no work here, since the pane buttons follow them on
        // their own through observeSize().
        if (key.endsWith(QLatin1String("Enabled")) || key.endsWith(QLatin1String("Visible")))
            updateButtons();
    });
    updateButtons();
}

QBMainView* QBMainViewController::mainView()
{
    return static_cast<QBMainView*>(view());
}

QBAnalytics* QBMainViewController::analytics() const
{
    return analytics_ ? analytics_ : QBAnalytics::sharedInstance();
}

// Areas -----------------------------------------------------------------------------------

QWidget* QBMainViewController::leftView() { return QB::contentView(mainView()->leftView()); }
QWidget* QBMainViewController::leftBarView() { return QB::contentView(mainView()->leftBarView()); }
QWidget* QBMainViewController::contentView() { return QB::contentView(mainView()->contentView()); }
QWidget* QBMainViewController::contentBarView() { return QB::contentView(mainView()->contentBarView()); }
QWidget* QBMainViewController::bottomView() { return QB::contentView(mainView()->bottomView()); }
QWidget* QBMainViewController::rightView() { return QB::contentView(mainView()->rightView()); }

QBBackgroundView* QBMainViewController::area(Pane pane)
{
    switch (pane) {
    case Pane::Left:
        return mainView()->leftView();
    case Pane::Bottom:
        return mainView()->bottomView();
    case Pane::Right:
        break;
    }
    return mainView()->rightView();
}

bool QBMainViewController::isVisible(Pane pane)
{
    switch (pane) {
    case Pane::Left:
        return mainView()->isLeftViewVisible();
    case Pane::Bottom:
        return mainView()->isBottomViewVisible();
    case Pane::Right:
        break;
    }
    return mainView()->isRightViewVisible();
}

void QBMainViewController::setPaneEnabled(Pane pane, bool enabled)
{
    switch (pane) {
    case Pane::Left:
        mainView()->setLeftViewEnabled(enabled);
        return;
    case Pane::Bottom:
        mainView()->setBottomViewEnabled(enabled);
        return;
    case Pane::Right:
        mainView()->setRightViewEnabled(enabled);
        return;
    }
}

void QBMainViewController::setPaneVisible(Pane pane, bool visible, double size, bool animated, Handler handler)
{
    switch (pane) {
    case Pane::Left:
        mainView()->setLeftViewVisible(visible, size, animated, std::move(handler));
        return;
    case Pane::Bottom:
        mainView()->setBottomViewVisible(visible, size, animated, std::move(handler));
        return;
    case Pane::Right:
        mainView()->setRightViewVisible(visible, size, animated, std::move(handler));
        return;
    }
}

void QBMainViewController::putView(Pane pane, QWidget* view, double size, bool show, bool animated, Handler handler)
{
    // Settled before any slide: once the old view has slid out, isVisible() would answer false,
    // and an open pane given a new view with show off would stay closed. Without a view the result
    // is false whatever show says.
    const bool effectiveShow = view && (show || isVisible(pane));
    const QPointer<QWidget> guardedView(view);
    // The lambda holds the caller's handler and passes it to the last visibility change, so a
    // two-step switch does not report after the slide-out. Moving the handler out needs mutable
    // and makes install good for one run.
    auto install = [this, pane, guardedView, hadView = view != nullptr, size, effectiveShow, animated,
                    handler = std::move(handler)]() mutable {
        // The view can be deleted while the old one slides out; the pane is then emptied, disabled
        // and closed as if no view had been given.
        QWidget* installed = hadView ? guardedView.data() : nullptr;
        QB::setContentView(area(pane), installed);
        setPaneEnabled(pane, installed != nullptr);
        setPaneVisible(pane, effectiveShow && installed, size, animated, std::move(handler));
    };
    // The same view again needs no slide-out, but install() still runs, so a new size, show or
    // handler takes effect.
    if (QB::contentView(area(pane)) == view) {
        install();
        return;
    }
    if (animated && isVisible(pane) && effectiveShow) {
        // The old view slides out and the new one in.
        setPaneVisible(pane, false, 0, true, std::move(install));
        return;
    }
    install();
}

void QBMainViewController::setLeftView(QWidget* view, double width, bool show, bool animated, Handler handler)
{
    putView(Pane::Left, view, width, show, animated, std::move(handler));
}

void QBMainViewController::setBottomView(QWidget* view, double height, bool show, bool animated, Handler handler)
{
    putView(Pane::Bottom, view, height, show, animated, std::move(handler));
}

void QBMainViewController::setRightView(QWidget* view, double width, bool show, bool animated, Handler handler)
{
    putView(Pane::Right, view, width, show, animated, std::move(handler));
}

void QBMainViewController::setLeftBarView(QWidget* view)
{
    QB::setContentView(mainView()->leftBarView(), view);
}

void QBMainViewController::setContentView(QWidget* view)
{
    QB::setContentView(mainView()->contentView(), view);
}

void QBMainViewController::setContentBarView(QWidget* view)
{
    // Giving the current bar again stops here, so pane buttons added to it since are not
    // collected.
    if (QB::contentView(mainView()->contentBarView()) == view)
        return;
    QB::setContentView(mainView()->contentBarView(), view);
    QBMainViewControllerButton* left = nullptr;
    QList<QBMainViewControllerButton*> bottom;
    QList<QBMainViewControllerButton*> right;
    if (view) {
        for (QObject* child : view->children()) {
            auto* button = qobject_cast<QBMainViewControllerButton*>(child);
            if (!button)
                continue;
            if (button->tag() == QBMainViewControllerButton::LeftPaneTag)
                left = button;
            else if (button->tag() == QBMainViewControllerButton::BottomPaneTag)
                bottom.append(button);
            else if (button->tag() == QBMainViewControllerButton::RightPaneTag)
                right.append(button);
        }
    }
    // These run for a null bar too: the old buttons are released, and the empty lists close, empty
    // and disable the bottom and right panes, while the left pane keeps its state.
    setLeftViewButton(left);
    setBottomViewButtons(bottom);
    setRightViewButtons(right);
}

// Buttons ---------------------------------------------------------------------------------

void QBMainViewController::releaseButton(QBMainViewControllerButton* button)
{
    // The size connection runs from the main view to the button without involving the controller,
    // so it needs its own call. The disconnect below removes the click lambdas, which have this
    // controller as their context.
    button->observeSize(nullptr, QString());
    disconnect(button, &QAbstractButton::clicked, this, nullptr);
}

void QBMainViewController::setLeftViewButton(QBMainViewControllerButton* button)
{
    // Connecting the same button again would run the toggle twice per click.
    if (leftViewButton_ == button)
        return;
    if (leftViewButton_)
        releaseButton(leftViewButton_);
    leftViewButton_ = button;
    if (!button)
        return;
    button->observeSize(mainView(), sizeKey(QBMainViewControllerButton::LeftPaneTag));
    connect(button, &QAbstractButton::clicked, this, [this, button] { toggleLeftView(button); });
    button->setActive(mainView()->isLeftViewVisible());
}

QList<QPointer<QBMainViewControllerButton>>& QBMainViewController::buttons(Pane pane)
{
    // Serves the bottom and right panes; Pane::Left would get the right list, as the left pane has
    // its single button in leftViewButton_.
    return pane == Pane::Bottom ? bottomViewButtons_ : rightViewButtons_;
}

void QBMainViewController::setBottomViewButtons(const QList<QBMainViewControllerButton*>& buttons)
{
    setPaneButtons(Pane::Bottom, buttons);
}

void QBMainViewController::setRightViewButtons(const QList<QBMainViewControllerButton*>& buttons)
{
    setPaneButtons(Pane::Right, buttons);
}

void QBMainViewController::setPaneButtons(Pane pane, const QList<QBMainViewControllerButton*>& list)
{
    QList<QPointer<QBMainViewControllerButton>>& current = buttons(pane);
    // An unchanged list keeps its connections, but the pane is still set up again below. Entries
    // must not be null.
    if (plain(current) != list) {
        for (QBMainViewControllerButton* button : plain(current))
            releaseButton(button);
        current.clear();
        const int tag = pane == Pane::Bottom ? QBMainViewControllerButton::BottomPaneTag
                                             : QBMainViewControllerButton::RightPaneTag;
        for (QBMainViewControllerButton* button : list) {
            current.append(button);
            button->observeSize(mainView(), sizeKey(tag));
            connect(button, &QAbstractButton::clicked, this, [this, pane, button] { togglePaneView(pane, button); });
        }
    }
    // One button at most stays active, the first in list order; further active ones are switched
    // off. With A off, B on at length 200 and C on, C goes off and B's view is put in at 200.
    QBMainViewControllerButton* active = nullptr;
    for (QBMainViewControllerButton* button : list) {
        if (!button->isActive())
            continue;
        if (active)
            button->setActive(false);
        else
            active = button;
    }
    if (active) {
        if (pane == Pane::Bottom)
            reportPanel(active);
        putView(pane, active->view(), active->length(), true, false, nullptr);
        return;
    }
    // Closed first, so that putView() with show off finds the pane hidden and keeps it so. The
    // first button's view is then installed unseen, ready for the view control to open; an empty
    // list empties and disables the pane.
    setPaneVisible(pane, false, 0, false, nullptr);
    putView(pane, list.isEmpty() ? nullptr : list.first()->view(), list.isEmpty() ? 0 : list.first()->length(), false,
            false, nullptr);
}

void QBMainViewController::reportPanel(const QBMainViewControllerButton* button)
{
    // The event carries the autosave name only.
    if (!button->autosaveName().isEmpty())
        analytics()->track(kPanelEvent, {{QStringLiteral("name"), button->autosaveName()}});
}

// Controls --------------------------------------------------------------------------------

QWidget* QBMainViewController::viewControl()
{
    if (viewControl_)
        return viewControl_;
    auto* control = new QWidget;
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // These tags are one higher than the PaneTag values of the bar's buttons: left is 1 here and 0
    // there.
    for (int tag = 1; tag <= 3; ++tag) {
        auto* button = new QToolButton(control);
        button->setCheckable(true);
        button->setProperty("qbTag", tag);
        button->setAutoRaise(false);
        button->setIcon(paneIcon(tag));
        button->setIconSize(QSize(16, 16));
        // Qt flips a checkable button before it emits clicked, so changeView() reads the state the
        // user asked for. The setChecked() calls in updateButtons() emit no clicked and cannot
        // loop back.
        connect(button, &QToolButton::clicked, this, [this] { changeView(); });
        layout->addWidget(button);
    }
    // Stored before updateButtons(), which skips the switches while viewControl_ is null.
    viewControl_ = control;
    updateButtons();
    return control;
}

QToolButton* QBMainViewController::viewControlButton(int tag)
{
    for (auto* button : viewControl()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (button->property("qbTag").toInt() == tag)
            return button;
    return nullptr;
}

void QBMainViewController::updateButtons()
{
    QBMainView* view = mainView();
    if (viewControl_) {
        const bool enabled[] = {view->isLeftViewEnabled(), view->isBottomViewEnabled(), view->isRightViewEnabled()};
        const bool visible[] = {view->isLeftViewVisible(), view->isBottomViewVisible(), view->isRightViewVisible()};
        for (int tag = 1; tag <= 3; ++tag) {
            QToolButton* button = viewControlButton(tag);
            button->setEnabled(enabled[tag - 1]);
            button->setChecked(visible[tag - 1]);
        }
    }
    if (leftViewButton_)
        leftViewButton_->setActive(view->isLeftViewVisible());
    for (Pane pane : {Pane::Bottom, Pane::Right}) {
        QWidget* installed = QB::contentView(area(pane));
        // A button counts as active when its own view is the one installed in an open pane. The
        // null check matters for an empty pane, where a button without a view would otherwise
        // compare equal.
        for (QBMainViewControllerButton* button : plain(buttons(pane)))
            button->setActive(isVisible(pane) && button->view() && button->view() == installed);
    }
}

QList<QWidget*> QBMainViewController::controls()
{
    QList<QWidget*> list;
    if (viewControl_)
        list.append(viewControl_);
    if (leftViewButton_)
        list.append(leftViewButton_);
    for (QBMainViewControllerButton* button : plain(bottomViewButtons_) + plain(rightViewButtons_))
        list.append(button);
    return list;
}

void QBMainViewController::disableButtons()
{
    for (QWidget* control : controls())
        control->setEnabled(false);
}

void QBMainViewController::enableButtons()
{
    for (QWidget* control : controls())
        control->setEnabled(true);
    // Enabling says nothing about the panes, so their state is read again; this also turns off a
    // button whose view was replaced during the slide.
    updateButtons();
}

// Actions ---------------------------------------------------------------------------------

void QBMainViewController::changeView()
{
    disableButtons();
    QPointer<QBMainViewController> guarded(this);
    // The slide can end after the controller is gone; the guarded pointer then makes the handler
    // do nothing.
    const Handler reenable = [guarded] {
        if (guarded)
            guarded->enableButtons();
    };
    QBMainView* view = mainView();
    view->setLeftViewVisible(viewControlButton(1)->isChecked(), 0, true, reenable);
    view->setBottomViewVisible(viewControlButton(2)->isChecked(), 0, true, reenable);
    view->setRightViewVisible(viewControlButton(3)->isChecked(), 0, true, reenable);
    updateButtons();
}

void QBMainViewController::toggleLeftView(QBMainViewControllerButton* sender)
{
    sender->setActive(!sender->isActive());
    // Has to come before the visibility call: if the handler ran during that call, disabling the
    // controls afterwards would leave them off.
    disableButtons();
    QPointer<QBMainViewController> guarded(this);
    mainView()->setLeftViewVisible(sender->isActive(), 0, true, [guarded] {
        if (guarded)
            guarded->enableButtons();
    });
}

void QBMainViewController::toggleBottomView(QBMainViewControllerButton* sender)
{
    togglePaneView(Pane::Bottom, sender);
}

void QBMainViewController::toggleRightView(QBMainViewControllerButton* sender)
{
    togglePaneView(Pane::Right, sender);
}

void QBMainViewController::togglePaneView(Pane pane, QBMainViewControllerButton* sender)
{
    sender->setActive(!sender->isActive());
    disableButtons();
    QPointer<QBMainViewController> guarded(this);
    Handler reenable = [guarded] {
        if (guarded)
            guarded->enableButtons();
    };
    // With A's view in the open pane, a click on B makes B active and putView() slides A's view
    // out and B's in. A's flag is cleared once updateButtons() finds B's view installed.
    if (sender->isActive()) {
        if (pane == Pane::Bottom)
            reportPanel(sender);
        putView(pane, sender->view(), sender->length(), true, true, std::move(reenable));
    } else {
        // Closing leaves the view installed and the pane enabled, so the view control can open it
        // again without putView().
        setPaneVisible(pane, false, 0, true, std::move(reenable));
    }
}
