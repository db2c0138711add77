/*
 * Keeps a pane button's active flag, pane length and view, and writes the flag and length to the
 * user defaults as they change. The base class's two image slots are swapped whenever the flag
 * flips, so the setters for images and the flag have to agree on which slot holds which look.
 * Lengths arrive from the main view's change signal once observeSize() has connected it.
 */
#include "window/QBMainViewControllerButton.h"

#include "controls/QBImageExtensions.h"
#include "controls/QBViewExtensions.h"
#include "platform/QBUserDefaults.h"
#include "window/QBMainView.h"

#include <cmath>

QBMainViewControllerButton::QBMainViewControllerButton(QWidget* parent) : QBButton(parent)
{
    setFlat(true);
}

QBMainViewControllerButton::~QBMainViewControllerButton()
{
    disconnect(sizeConnection_);
}

void QBMainViewControllerButton::setAutosaveName(const QString& name)
{
    autosaveName_ = name;
    if (name.isEmpty())
        return;
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    const bool active = defaults->boolForKey(QBMainViewControllerButtonActiveKeyFormat.arg(name));
    // Swapped here rather than through setActive(), which would write the value just read back to
    // the defaults. The base class accessors are named explicitly because this class's own setters
    // redirect while active.
    if (active != active_) {
        active_ = active;
        const QImage image = QBButton::image();
        QBButton::setImage(QBButton::alternateImage());
        QBButton::setAlternateImage(image);
    }
    length_ = defaults->doubleForKey(QBMainViewControllerButtonLengthKeyFormat.arg(name));
}

void QBMainViewControllerButton::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (!autosaveName_.isEmpty())
        QBUserDefaults::standardUserDefaults()->setBool(active, QBMainViewControllerButtonActiveKeyFormat.arg(autosaveName_));
    const QImage image = QBButton::image();
    QBButton::setImage(QBButton::alternateImage());
    QBButton::setAlternateImage(image);
}

void QBMainViewControllerButton::setLength(double length)
{
    if (std::abs(length - length_) < 0.000001)
        return;
    length_ = length;
    if (!autosaveName_.isEmpty())
        QBUserDefaults::standardUserDefaults()->setDouble(length, QBMainViewControllerButtonLengthKeyFormat.arg(autosaveName_));
}

void QBMainViewControllerButton::setView(QWidget* view)
{
    view_ = view;
    if (view && !view->parentWidget()) {
        // An explicitly hidden child stays hidden when its parent is shown, so the view does not
        // appear on top of the button.
        view->hide();
        view->setParent(this);
    }
}

void QBMainViewControllerButton::setImage(const QImage& image)
{
    // While active, the base image slot holds the active look, so the inactive image belongs in
    // the alternate slot until the next swap.
    if (active_)
        QBButton::setAlternateImage(image);
    else
        QBButton::setImage(image);
}

void QBMainViewControllerButton::setAlternateImage(const QImage& image)
{
    if (active_)
        QBButton::setImage(image);
    else
        QBButton::setAlternateImage(image);
}

void QBMainViewControllerButton::observeSize(QBMainView* mainView, const QString& sizeKey)
{
    disconnect(sizeConnection_);
    observedMainView_ = mainView;
    observedKey_ = sizeKey;
    if (mainView)
        sizeConnection_ = connect(mainView, &QBMainView::didChangeValueForKey, this,
                                  &QBMainViewControllerButton::sizeChanged);
}

void QBMainViewControllerButton::sizeChanged(const QString& key)
{
    // Inactive buttons ignore the pane's size and so keep their own: with A active and B not,
    // dragging the bottom pane to 240 sets A's length to 240 and leaves B's alone.
    if (key != observedKey_ || !active_ || !observedMainView_)
        return;
    if (key == QLatin1String("leftViewWidth"))
        setLength(observedMainView_->leftViewWidth());
    else if (key == QLatin1String("bottomViewHeight"))
        setLength(observedMainView_->bottomViewHeight());
    else if (key == QLatin1String("rightViewWidth"))
        setLength(observedMainView_->rightViewWidth());
}

QImage QBMainViewControllerButton::imageToDraw() const
{
    const QImage shown = QBButton::imageToDraw();
    if (active_ || shown.isNull() || !QB::hasDarkAppearance(this))
        return shown;
    return QB::tintedImageWithColor(shown, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1), true);
}
