/*
 * Adds stacking, invalidation, font, animation, drawing and menu helpers to plain widgets without
 * subclassing them. What must be remembered is kept on the widget itself: dynamic properties hold
 * the content view, menu, field name and label, and the graphics effect marks a wobbling view.
 * Stored pointers are QPointers, so they read as null once their target is deleted. Animations are
 * children of the view, effect or host they serve and end with it; they need a running event loop.
 */
#include "controls/QBViewExtensions.h"

#include "controls/QBWobbleEffect.h"
#include "foundation/QBImageCanvas.h"
#include "window/QBMenuExtensions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <cmath>

namespace {

// Names of the dynamic properties. Getter and setter must share the same constant, and it must not
// match a declared property of the widget.
const char* const kContentViewProperty = "QBContentView";
const char* const kMenuProperty = "QBMenu";
const char* const kFieldNameProperty = "QBFieldName";
const char* const kFieldLabelProperty = "QBFieldLabel";

constexpr int kShakeMilliseconds = 500;
constexpr int kShakeSwings = 4;
constexpr int kWobbleMilliseconds = 140;
constexpr qreal kWobbleDegrees = 1.5;
constexpr int kTransitionMilliseconds = 300;

// An unset property and a deleted target both give null. T must be the type used in
// setPointerProperty, since the variant holds exactly a QPointer<T>.
template <class T>
T* pointerProperty(const QWidget* widget, const char* name)
{
    return widget->property(name).value<QPointer<T>>().data();
}

template <class T>
void setPointerProperty(QWidget* widget, const char* name, T* value)
{
    // An invalid variant removes the dynamic property, so null clears the entry.
    widget->setProperty(name, value != nullptr ? QVariant::fromValue(QPointer<T>(value)) : QVariant());
}

// Asks the meta-object instead of testing for classes, so a label (text), a group box (title) and
// a combo box (currentText) all match, as do custom widgets with such a property.
bool showsText(const QWidget* widget)
{
    const QMetaObject* meta = widget->metaObject();
    return meta->indexOfProperty("text") >= 0 || meta->indexOfProperty("title") >= 0
           || meta->indexOfProperty("currentText") >= 0;
}

QBWobbleEffect* wobbleEffect(const QWidget* view)
{
    // Null without an effect and also with an effect of another class, which lets stopWobbling
    // leave foreign effects alone.
    return qobject_cast<QBWobbleEffect*>(view->graphicsEffect());
}

QRect finalFrame(const QWidget* host, const QWidget* view)
{
    QSize size = view->size();
    const QSizePolicy policy = view->sizePolicy();
    // Only policies with the expand flag stretch to the host; others keep the current size. A 101
    // x 50 view in a 400 x 300 host goes to x = round(200 - 50.5) = 150 and y = 150 - 25 = 125. A
    // view larger than the host gets a negative origin and stays centred.
    if (policy.horizontalPolicy() & QSizePolicy::ExpandFlag)
        size.setWidth(host->width());
    if (policy.verticalPolicy() & QSizePolicy::ExpandFlag)
        size.setHeight(host->height());
    const int x = int(std::round(host->width() / 2.0 - size.width() / 2.0));
    const int y = int(std::round(host->height() / 2.0 - size.height() / 2.0));
    return QRect(QPoint(x, y), size);
}

} // namespace

namespace QB {
void bringSubviewToFront(QWidget* host, QWidget* view)
{
    if (host != nullptr && view != nullptr && view->parentWidget() == host)
        view->raise();
}

void sendSubviewToBack(QWidget* host, QWidget* view)
{
    if (host != nullptr && view != nullptr && view->parentWidget() == host)
        view->lower();
}

void setNeedsDisplay(QWidget* view)
{
    view->update();
}

void setNeedsLayout(QWidget* view)
{
    // Two layouts may be concerned: the view's own drops its cached sizes, and updateGeometry
    // tells the parent's that the size hint may have changed.
    if (view->layout() != nullptr)
        view->layout()->invalidate();
    view->updateGeometry();
}

void setNeedsUpdateConstraints(QWidget* view)
{
    view->updateGeometry();
}

bool hasDarkAppearance(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

bool hasDarkAppearance(const QWidget* view)
{
    // Without a view the application palette decides.
    return view != nullptr ? hasDarkAppearance(view->palette()) : applicationHasDarkAppearance();
}

bool applicationHasDarkAppearance()
{
    return hasDarkAppearance(QApplication::palette());
}

void updateSubviewsWithFontSizeBlock(QWidget* view, const std::function<double(QWidget* subview)>& fontSize)
{
    if (view == nullptr || !fontSize)
        return;
    // Goes down one level at a time instead of searching the whole tree at once, so skipping an
    // item view skips everything inside it too.
    for (QWidget* subview : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QAbstractItemView*>(subview) != nullptr)
            continue;
        if (showsText(subview)) {
            const double size = fontSize(subview);
            // A size of zero or less leaves this font alone, but the children are still visited.
            // The parent is set before them because its font passes down to children; their own
            // size must come later to win.
            if (size > 0) {
                QFont font = subview->font();
                font.setPointSizeF(size);
                subview->setFont(font);
            }
        }
        updateSubviewsWithFontSizeBlock(subview, fontSize);
    }
}

// A null view returns without calling didEnd. If the view is destroyed during the shake, the
// animation goes with it and didEnd is not called either.
void shakeWithDelegate(QWidget* view, std::function<void()> didEnd)
{
    if (view == nullptr)
        return;
    const QPoint origin = view->pos();
    const int swing = int(std::round(view->width() / 20.0));
    auto* animation = new QPropertyAnimation(view, "pos", view); // deleted when stopped
    animation->setDuration(kShakeMilliseconds);
    // Four swings give eight turning points, which with the way back make nine equal steps of
    // about 56 ms. The keys fall at 1/9, 2/9 and so on to 8/9, alternating left and right; a view
    // 200 wide moves 10 to each side.
    const int steps = 2 * kShakeSwings + 1;
    animation->setKeyValueAt(0, origin);
    for (int swingIndex = 0; swingIndex < kShakeSwings; ++swingIndex) {
        animation->setKeyValueAt(qreal(2 * swingIndex + 1) / steps, origin - QPoint(swing, 0));
        animation->setKeyValueAt(qreal(2 * swingIndex + 2) / steps, origin + QPoint(swing, 0));
    }
    animation->setKeyValueAt(1, origin);
    QObject::connect(animation, &QPropertyAnimation::finished, view, [view, origin, didEnd = std::move(didEnd)] {
        view->move(origin);
        if (didEnd)
            didEnd();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void startWobbling(QWidget* view)
{
    if (view == nullptr || isWobbling(view))
        return;
    auto* effect = new QBWobbleEffect(view); // owned by the view once set
    // A widget holds one graphics effect, so setting this one deletes any other effect the view
    // had.
    view->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "angle", effect);
    animation->setDuration(2 * kWobbleMilliseconds); // there and back again
    // Runs from -1.5° to 1.5° at 140 ms and back at 280 ms. First and last value are equal, so the
    // endless loop has no jump.
    animation->setKeyValueAt(0, -kWobbleDegrees);
    animation->setKeyValueAt(0.5, kWobbleDegrees);
    animation->setKeyValueAt(1, -kWobbleDegrees);
    animation->setLoopCount(-1);
    animation->start();
}

void stopWobbling(QWidget* view)
{
    if (view != nullptr && isWobbling(view))
        view->setGraphicsEffect(nullptr); // deletes the effect and its animation
}

bool isWobbling(const QWidget* view)
{
    return view != nullptr && wobbleEffect(view) != nullptr;
}

QWidget* currentContentView(const QWidget* host)
{
    return host != nullptr ? pointerProperty<QWidget>(host, kContentViewProperty) : nullptr;
}

void makeTransitionToView(QWidget* host, QWidget* view, QBTransitionDirection direction,
                          std::function<void()> completionHandler)
{
    if (host == nullptr || view == nullptr)
        return;
    QWidget* old = currentContentView(host);
    if (view == old)
        return;
    // Recorded before anything moves, so a call made during the slide already treats this view as
    // the current one.
    setPointerProperty(host, kContentViewProperty, view);
    const QRect final = finalFrame(host, view);
    QPointer<QWidget> oldView(old);
    // Shared by the immediate and the animated path. The old view is held weakly because it may be
    // deleted before the slide ends.
    auto end = [oldView, completionHandler = std::move(completionHandler)] {
        if (oldView != nullptr)
            oldView->hide();
        if (completionHandler)
            completionHandler();
    };
    // Changing the parent hides a widget, which is why both paths below call show().
    if (view->parentWidget() != host)
        view->setParent(host); // the host owns its content views
    if (!host->isVisible() || old == nullptr || direction == QBTransitionDirection::None) {
        view->setGeometry(final);
        view->show();
        end();
        return;
    }
    // Only one coordinate changes, and both views travel the same way. FromLeft with host and view
    // 400 wide: the new view goes from x = -400 to 0, the old one from 0 to 400.
    QRect start = final;
    QRect oldEnd = old->geometry();
    switch (direction) {
    case QBTransitionDirection::FromLeft:
        start.moveLeft(-final.width());
        oldEnd.moveLeft(host->width());
        break;
    case QBTransitionDirection::FromRight:
        start.moveLeft(host->width());
        oldEnd.moveLeft(-oldEnd.width());
        break;
    case QBTransitionDirection::FromLowY:
        start.moveTop(-final.height());
        oldEnd.moveTop(host->height());
        break;
    case QBTransitionDirection::FromHighY:
        start.moveTop(host->height());
        oldEnd.moveTop(-oldEnd.height());
        break;
    default:
        break;
    }
    // The entering animation has no start value and begins at the current geometry, so the view
    // must be placed here before the group starts.
    view->setGeometry(start);
    view->show();
    auto* group = new QParallelAnimationGroup(host); // deleted when stopped
    auto* entering = new QPropertyAnimation(view, "geometry", group);
    entering->setDuration(kTransitionMilliseconds);
    entering->setEndValue(final);
    auto* leaving = new QPropertyAnimation(old, "geometry", group);
    leaving->setDuration(kTransitionMilliseconds);
    leaving->setEndValue(oldEnd);
    // With the host as context, end does not run once the host is gone.
    QObject::connect(group, &QParallelAnimationGroup::finished, host, end);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

QImage imageWithSize(QWidget* view, const QSizeF& size)
{
    if (view == nullptr)
        return {};
    QBImageCanvas canvas(size);
    QPainter* painter = canvas.painter();
    if (painter == nullptr)
        return {};
    // The widget itself is resized for drawing, so its geometry is saved first and put back before
    // the image is returned.
    const QRect saved = view->geometry();
    view->resize(size.toSize());
    view->render(painter, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    view->setGeometry(saved);
    return canvas.image();
}

QMenu* menu(const QWidget* view)
{
    if (view == nullptr)
        return nullptr;
    // A menu set here hides a button's own. Once it is deleted or cleared with null, the button's
    // menu is answered again.
    if (QMenu* own = pointerProperty<QMenu>(view, kMenuProperty))
        return own;
    if (const auto* button = qobject_cast<const QPushButton*>(view))
        return button->menu();
    if (const auto* toolButton = qobject_cast<const QToolButton*>(view))
        return toolButton->menu();
    return nullptr;
}

void setMenu(QWidget* view, QMenu* menu)
{
    setPointerProperty(view, kMenuProperty, menu);
}

void openMenu(QWidget* view)
{
    if (QMenu* shown = menu(view))
        popUpInView(shown, view);
}

QString fieldName(const QWidget* control)
{
    return control->property(kFieldNameProperty).toString();
}

void setFieldName(QWidget* control, const QString& name)
{
    control->setProperty(kFieldNameProperty, name);
}

QWidget* fieldLabel(const QWidget* control)
{
    // Null when no label was set or the label has been deleted.
    return pointerProperty<QWidget>(control, kFieldLabelProperty);
}

void setFieldLabel(QWidget* control, QWidget* label)
{
    setPointerProperty(control, kFieldLabelProperty, label);
}
} // namespace QB
