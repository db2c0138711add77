/*
 * Places the areas of a window by arithmetic on its own fields: three visibility flags, three pane
 * sizes, three edge offsets and the bar and separator sizes. Pane changes from the setters, from
 * separator drags and from saved layouts meet in adjustSubviews, which settles a running slide,
 * sets the flags, records the edge offsets and then applies the target at once or through animate.
 * Both routes end in layoutAreas for the frames, notifyLayoutChanged for observers and finish,
 * which hides closed panes and calls the handler. A plain resize goes straight to layoutAreas. The
 * areas must exist before anything else runs, since nearly every method dereferences them.
 */
#include "window/QBMainView.h"

#include "controls/QBBackgroundView.h"
#include "controls/QBImageExtensions.h"
#include "controls/QBViewExtensions.h"
#include "platform/QBUserDefaults.h"
#include "window/QBMainViewAdditions.h"
#include "window/QBMainViewSeparatorSuperview.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QStringList>
#include <QVariantAnimation>

#include <cmath>

namespace {
// Left and right separators are one point thick but are grabbed on a wider strip.
constexpr double kSeparatorGrabWidth = 5;

const QString kLeftViewEnabled = QStringLiteral("leftViewEnabled");
const QString kBottomViewEnabled = QStringLiteral("bottomViewEnabled");
const QString kRightViewEnabled = QStringLiteral("rightViewEnabled");
// The six visible and size names serve twice, as the key sent with didChangeValueForKey and as the
// key in the restorable state map. Renaming one makes restoreState ignore maps written under the
// old name.
const QString kLeftViewVisible = QStringLiteral("leftViewVisible");
const QString kLeftViewWidth = QStringLiteral("leftViewWidth");
const QString kBottomViewVisible = QStringLiteral("bottomViewVisible");
const QString kBottomViewHeight = QStringLiteral("bottomViewHeight");
const QString kRightViewVisible = QStringLiteral("rightViewVisible");
const QString kRightViewWidth = QStringLiteral("rightViewWidth");

// Like the C library's reading of a truth value: a leading Y, T or non-zero digit.
bool boolFromField(const QString& field)
{
    // Past the blanks only the first character counts, or the one after a sign: "10", "yes" and
    // "-3" read as true, while "0", "+0", "07" and a blank field read as false.
    const QString trimmed = field.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QChar first = trimmed.at(0);
    if (first == QLatin1Char('+') || first == QLatin1Char('-'))
        return trimmed.size() > 1 && trimmed.at(1) >= QLatin1Char('1') && trimmed.at(1) <= QLatin1Char('9');
    return QStringLiteral("YyTt123456789").contains(first);
}

void setFrame(QWidget* view, const QRectF& frame)
{
    // Position and size are rounded separately to whole pixels, and a negative size becomes 0, so
    // callers can pass the fractional frames that occur in mid-slide.
    if (view)
        view->setGeometry(QRect(qRound(frame.x()), qRound(frame.y()), qMax(0, qRound(frame.width())),
                                qMax(0, qRound(frame.height()))));
}
} // namespace

QEvent::Type QBMainView::liveResizeStartEventType()
{
    // registerEventType hands out a new number on each call, so the static keeps the first one.
    // Senders and receivers can then compare against the same value for the life of the process.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QEvent::Type QBMainView::liveResizeEndEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QBMainView::QBMainView(QWidget* parent) : QWidget(parent)
{
    // The order matters: the later steps use the widgets made here. The final layoutAreas is
    // needed because restoreState returns without laying out anything when no complete layout was
    // saved.
    makeAreas();
    updateAppearance();
    restoreState();
    layoutAreas();
}

QBMainView::~QBMainView()
{
    // Stopping short of the end does not emit finished, so a slide cut off by destruction saves
    // nothing and calls no handler.
    if (animation_)
        animation_->stop();
}

void QBMainView::makeAreas()
{
    // Siblings made later lie on top, so this order is also the stacking at rest: the content bar
    // covers the bottom separator, and the left and right grab strips lie over the panes they
    // overlap.
    contentView_ = new QBBackgroundView(this);
    bottomView_ = new QBBackgroundView(this);
    bottomSeparatorSuperview_ = new QBMainViewSeparatorSuperview(this);
    bottomSeparator_ = new QBBackgroundView(bottomSeparatorSuperview_);
    // The drawn line would otherwise take the mouse from the wider strip it sits in. The thumb and
    // the other two separators are treated the same way.
    bottomSeparator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bottomSeparatorThumb_ = new QLabel(bottomSeparatorSuperview_);
    bottomSeparatorThumb_->setAlignment(Qt::AlignCenter);
    bottomSeparatorThumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
    contentBarView_ = new QBBackgroundView(this);
    leftView_ = new QBBackgroundView(this);
    leftBarView_ = new QBBackgroundView(this);
    rightView_ = new QBBackgroundView(this);
    leftSeparatorSuperview_ = new QBMainViewSeparatorSuperview(this);
    leftSeparator_ = new QBBackgroundView(leftSeparatorSuperview_);
    leftSeparator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    rightSeparatorSuperview_ = new QBMainViewSeparatorSuperview(this);
    rightSeparator_ = new QBBackgroundView(rightSeparatorSuperview_);
    rightSeparator_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

double QBMainView::roundedSize(double size)
{
    // std::round takes halves away from zero; a negative size means nothing here.
    return qMax(0.0, std::round(size));
}

// Geometry -----------------------------------------------------------------------------

void QBMainView::layoutAreas()
{
    // With the default sizes in a 1000 by 600 view, barTop is 576, the left pane spans 0 to 200,
    // the content 201 to 749 and the right pane 750 to 1000. The bottom pane runs from 426 to 576
    // and the content ends at 417, above the 9 point separator.
    const double width = this->width();
    const double height = this->height();
    const double barTop = height - contentBarHeight_;

    // An edge offset is the place of the pane's outer side while the pane shows, but of the
    // content's side while it is hidden. Hidden at offset 0, a 200 point pane starts at -201 and
    // the content at 0. The right and bottom sides mirror this.
    const double leftX = leftViewVisible_ ? leftEdge_ : leftEdge_ - leftSeparatorWidth_ - leftWidth_;
    const double contentLeft = leftX + leftWidth_ + leftSeparatorWidth_;
    const double rightRight = rightViewVisible_ ? width + rightEdge_
                                                : width + rightEdge_ + rightSeparatorWidth_ + rightWidth_;
    const double rightX = rightRight - rightWidth_;
    const double contentRight = rightX - rightSeparatorWidth_;
    // In a view too narrow for both side panes the middle shrinks to 0 while the panes keep their
    // sizes and may overlap.
    const double middleWidth = qMax(0.0, contentRight - contentLeft);
    const double bottomPaneBottom = bottomViewVisible_ ? barTop + bottomEdge_
                                                       : barTop + bottomEdge_ + bottomSeparatorHeight_ + bottomHeight_;
    const double bottomPaneTop = bottomPaneBottom - bottomHeight_;
    const double contentBottom = bottomPaneTop - bottomSeparatorHeight_;

    setFrame(leftView_, QRectF(leftX, 0, leftWidth_, barTop));
    setFrame(leftBarView_, QRectF(leftX, barTop, leftWidth_, contentBarHeight_));
    const double leftLine = leftX + leftWidth_;
    // The strip is centred on the line: with the line at 200 and 1 point wide, the strip covers
    // 198 to 203, and the line is drawn 2 points into it.
    setFrame(leftSeparatorSuperview_,
             QRectF(leftLine + (leftSeparatorWidth_ - kSeparatorGrabWidth) / 2, 0, kSeparatorGrabWidth, height));
    setFrame(leftSeparator_, QRectF((kSeparatorGrabWidth - leftSeparatorWidth_) / 2, 0, leftSeparatorWidth_, height));

    // Unlike the left pane, which stops at barTop to leave room for its own bar, the right pane
    // takes the full height.
    setFrame(rightView_, QRectF(rightX, 0, rightWidth_, height));
    const double rightLine = contentRight;
    setFrame(rightSeparatorSuperview_,
             QRectF(rightLine + (rightSeparatorWidth_ - kSeparatorGrabWidth) / 2, 0, kSeparatorGrabWidth, height));
    setFrame(rightSeparator_, QRectF((kSeparatorGrabWidth - rightSeparatorWidth_) / 2, 0, rightSeparatorWidth_, height));

    setFrame(contentView_, QRectF(contentLeft, 0, middleWidth, qMax(0.0, contentBottom)));
    setFrame(bottomSeparatorSuperview_, QRectF(contentLeft, contentBottom, middleWidth, bottomSeparatorHeight_));
    setFrame(bottomSeparator_, QRectF(0, 0, middleWidth, bottomSeparatorHeight_));
    setFrame(bottomSeparatorThumb_, QRectF(0, 0, middleWidth, bottomSeparatorHeight_));
    setFrame(bottomView_, QRectF(contentLeft, bottomPaneTop, middleWidth, bottomHeight_));
    setFrame(contentBarView_, QRectF(contentLeft, barTop, middleWidth, contentBarHeight_));
    updateTrackingAreas();
}

void QBMainView::captureEdges()
{
    // Each side's outer view (the pane when it is to show, else the content
    // view) keeps its place: the edge offset takes up the difference, and
    // moving the offsets to 0 slides the areas.
    const QRect content = contentView_->geometry();
    const double barTop = height() - contentBarHeight_;
    // Relies on the visibility flags being new while the frames are still old. Hiding a 200 point
    // left pane reads the content's x, 201, as the offset; layoutAreas then puts the pane at 201 -
    // 1 - 200 = 0, just where it was, and moving the offset to 0 slides it out to -201.
    const QRect left = leftViewVisible_ ? leftView_->geometry() : content;
    leftEdge_ = left.x();
    const QRect bottom = bottomViewVisible_ ? bottomView_->geometry() : content;
    // QRect::bottom() and right() give the last pixel inside, one less than the far edge, so the
    // sums are written out.
    bottomEdge_ = (bottom.y() + bottom.height()) - barTop;
    const QRect right = rightViewVisible_ ? rightView_->geometry() : content;
    rightEdge_ = (right.x() + right.width()) - width();
}

void QBMainView::applyGeometry(const Geometry& geometry)
{
    leftEdge_ = geometry.leftEdge;
    bottomEdge_ = geometry.bottomEdge;
    rightEdge_ = geometry.rightEdge;
    leftWidth_ = geometry.leftWidth;
    bottomHeight_ = geometry.bottomHeight;
    rightWidth_ = geometry.rightWidth;
    layoutAreas();
}

void QBMainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Pane sizes and edge offsets stay as they are, so the content area absorbs the change, even
    // in the middle of a slide.
    layoutAreas();
}

// Adjustment ---------------------------------------------------------------------------

void QBMainView::setLeftViewEnabled(bool enabled)
{
    leftViewEnabled_ = enabled;
    Q_EMIT didChangeValueForKey(kLeftViewEnabled);
}

void QBMainView::setBottomViewEnabled(bool enabled)
{
    bottomViewEnabled_ = enabled;
    Q_EMIT didChangeValueForKey(kBottomViewEnabled);
}

void QBMainView::setRightViewEnabled(bool enabled)
{
    rightViewEnabled_ = enabled;
    Q_EMIT didChangeValueForKey(kRightViewEnabled);
}

void QBMainView::setContentBarHeight(double height)
{
    contentBarHeight_ = height;
    // Goes through the full adjustment with the current values rather than layoutAreas alone, so a
    // running slide is settled and observers are told. It also applies an enabled flag changed
    // since the last adjustment.
    adjustSubviews(leftViewVisible_, leftWidth_, bottomViewVisible_, bottomHeight_, rightViewVisible_, rightWidth_,
                   false);
}

void QBMainView::setBottomSeparatorHeight(double height)
{
    bottomSeparatorHeight_ = height;
    adjustSubviews(leftViewVisible_, leftWidth_, bottomViewVisible_, bottomHeight_, rightViewVisible_, rightWidth_,
                   false);
}

void QBMainView::setLeftViewVisible(bool visible, double width, bool animated, Handler handler)
{
    // The tolerance keeps tiny floating point differences from counting as a change. Asking for
    // 200.4 when the width is 200 still passes, although it rounds back to 200, and so notifies
    // and calls the handler. The same holds for the bottom and right panes.
    if (visible == leftViewVisible_ && (width <= 0 || std::abs(width - leftWidth_) < 0.000001))
        return;
    adjustSubviews(visible, width > 0 ? width : leftWidth_, bottomViewVisible_, bottomHeight_, rightViewVisible_,
                   rightWidth_, animated, std::move(handler));
}

void QBMainView::setBottomViewVisible(bool visible, double height, bool animated, Handler handler)
{
    if (visible == bottomViewVisible_ && (height <= 0 || std::abs(height - bottomHeight_) < 0.000001))
        return;
    adjustSubviews(leftViewVisible_, leftWidth_, visible, height > 0 ? height : bottomHeight_, rightViewVisible_,
                   rightWidth_, animated, std::move(handler));
}

void QBMainView::setRightViewVisible(bool visible, double width, bool animated, Handler handler)
{
    if (visible == rightViewVisible_ && (width <= 0 || std::abs(width - rightWidth_) < 0.000001))
        return;
    adjustSubviews(leftViewVisible_, leftWidth_, bottomViewVisible_, bottomHeight_, visible,
                   width > 0 ? width : rightWidth_, animated, std::move(handler));
}

bool QBMainView::isAnimating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void QBMainView::adjustSubviews(bool leftVisible, double leftWidth, bool bottomVisible, double bottomHeight,
                                bool rightVisible, double rightWidth, bool animated, Handler handler)
{
    if (animation_) {
        // A new change starts from where the running one would have ended.
        auto* running = animation_.data();
        // Jumping to the end emits finished right here, so the earlier slide saves its layout and
        // calls its handler before the flags below change.
        running->setCurrentTime(running->duration());
    }
    // A disabled pane stays hidden whatever is asked, yet the requested size is still stored and
    // the handler still runs.
    leftViewVisible_ = leftVisible && leftViewEnabled_;
    bottomViewVisible_ = bottomVisible && bottomViewEnabled_;
    rightViewVisible_ = rightVisible && rightViewEnabled_;
    // Areas hidden by an earlier finish must be shown before the slide, or a pane would open
    // unseen. The flags above have to be set before captureEdges, which chooses the frame to
    // measure by them.
    showAllAreas();
    captureEdges();
    // Offsets of 0 are the rest position for shown and hidden panes alike; the flags alone decide
    // which side of the view's edge a pane rests on.
    const Geometry target{0, 0, 0, roundedSize(leftWidth), roundedSize(bottomHeight), roundedSize(rightWidth)};
    if (animated) {
        animate(target, std::move(handler));
        return;
    }
    // The captured offsets are replaced by 0 here, so they matter only to the animated route. This
    // route does not save either, which keeps a drag from writing the defaults at each mouse move.
    applyGeometry(target);
    notifyLayoutChanged();
    finish(handler);
}

void QBMainView::animate(const Geometry& target, Handler handler)
{
    // The separators go beneath the other areas for the length of the slide; the finished handler
    // puts them back on top.
    lowerSeparators();
    // Begins from the offsets just captured and the old sizes, so the first frame matches what is
    // on screen.
    const Geometry start{leftEdge_, bottomEdge_, rightEdge_, leftWidth_, bottomHeight_, rightWidth_};
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(QBMainViewAnimationDuration);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation_ = animation;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, start, target](const QVariant& value) {
        const double t = value.toDouble();
        // While a 200 point left pane closes, its offset goes from 201 to 0. At t = 0.5 it is
        // 100.5, which puts the pane at -100.5 and the content's left side at 100.5.
        const auto mix = [t](double from, double to) { return from + (to - from) * t; };
        applyGeometry({mix(start.leftEdge, target.leftEdge), mix(start.bottomEdge, target.bottomEdge),
                       mix(start.rightEdge, target.rightEdge), mix(start.leftWidth, target.leftWidth),
                       mix(start.bottomHeight, target.bottomHeight), mix(start.rightWidth, target.rightWidth)});
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, target, handler = std::move(handler)] {
        // Cleared before finish runs the handler, so a handler that starts another adjustment does
        // not find this finished animation and try to end it again. The object is deleted later
        // because it is still emitting its signal.
        if (animation_ == animation)
            animation_ = nullptr;
        animation->deleteLater();
        // Sets the exact target, free of any rounding left by the interpolation, so that whole
        // sizes are saved.
        applyGeometry(target);
        raiseSeparators();
        notifyLayoutChanged();
        saveState();
        finish(handler);
    });
    animation->start();
}

void QBMainView::finish(const Handler& handler)
{
    // Closed panes are hidden only now, after they have slid out. The handler comes last and sees
    // the final frames and visibility.
    leftView_->setHidden(!leftViewVisible_);
    leftBarView_->setHidden(!leftViewVisible_);
    leftSeparatorSuperview_->setHidden(!leftViewVisible_);
    bottomSeparatorSuperview_->setHidden(!bottomViewVisible_);
    bottomView_->setHidden(!bottomViewVisible_);
    rightSeparatorSuperview_->setHidden(!rightViewVisible_);
    rightView_->setHidden(!rightViewVisible_);
    if (handler)
        handler();
}

void QBMainView::notifyLayoutChanged()
{
    // Sent before finish, so a slot that wants to know whether a pane is open should ask the
    // visibility flags: the closing widgets are not hidden yet.
    for (const QString& key : {kLeftViewVisible, kLeftViewWidth, kBottomViewVisible, kBottomViewHeight,
                               kRightViewVisible, kRightViewWidth})
        Q_EMIT didChangeValueForKey(key);
}

void QBMainView::showAllAreas()
{
    for (QWidget* area : {static_cast<QWidget*>(leftView_), static_cast<QWidget*>(leftBarView_),
                          static_cast<QWidget*>(bottomView_), static_cast<QWidget*>(rightView_),
                          static_cast<QWidget*>(leftSeparatorSuperview_),
                          static_cast<QWidget*>(bottomSeparatorSuperview_),
                          static_cast<QWidget*>(rightSeparatorSuperview_)})
        area->setHidden(false);
}

void QBMainView::raiseSeparators()
{
    // The content bar stays over the bottom separator, which slides beneath it.
    bottomSeparatorSuperview_->stackUnder(contentBarView_);
    leftSeparatorSuperview_->raise();
    rightSeparatorSuperview_->raise();
}

void QBMainView::lowerSeparators()
{
    leftSeparatorSuperview_->lower();
    bottomSeparatorSuperview_->lower();
    rightSeparatorSuperview_->lower();
}

// Saved layout --------------------------------------------------------------------------

void QBMainView::saveState()
{
    Q_EMIT restorableStateInvalidated();
    // The default layout is written as "1 200.000000 1 150.000000 1 250.000000". QString::number
    // ignores the user's locale, so the text reads back the same under any language setting.
    const QString text = QStringLiteral("%1 %2 %3 %4 %5 %6")
                             .arg(leftViewVisible_ ? 1 : 0)
                             .arg(QString::number(leftWidth_, 'f', 6))
                             .arg(bottomViewVisible_ ? 1 : 0)
                             .arg(QString::number(bottomHeight_, 'f', 6))
                             .arg(rightViewVisible_ ? 1 : 0)
                             .arg(QString::number(rightWidth_, 'f', 6));
    QBUserDefaults::standardUserDefaults()->setObject(text, QBMainViewDefaultsKey);
}

void QBMainView::restoreState()
{
    const QStringList parts =
        QBUserDefaults::standardUserDefaults()->stringForKey(QBMainViewDefaultsKey).split(QLatin1Char(' '));
    // A shorter text leaves the current layout untouched, and fields past the sixth are ignored.
    if (parts.size() < 6)
        return;
    // QString::toDouble reads the C locale whatever the user's; a field that is
    // not a number keeps the current size rather than closing the pane to 0.
    const auto size = [](const QString& field, double current) {
        bool ok = false;
        const double value = field.toDouble(&ok);
        return ok && value > 0 ? value : current;
    };
    // Visibility and size are read independently: "0 180.000000" at the start hides the left pane
    // but keeps 180 as its width for the next time it opens.
    adjustSubviews(boolFromField(parts[0]), size(parts[1], leftWidth_), boolFromField(parts[2]),
                   size(parts[3], bottomHeight_), boolFromField(parts[4]), size(parts[5], rightWidth_), false);
}

void QBMainView::encodeRestorableState(QVariantMap& state) const
{
    state.insert(kLeftViewVisible, leftViewVisible_);
    state.insert(kBottomViewVisible, bottomViewVisible_);
    state.insert(kRightViewVisible, rightViewVisible_);
    state.insert(kLeftViewWidth, leftWidth_);
    state.insert(kBottomViewHeight, bottomHeight_);
    state.insert(kRightViewWidth, rightWidth_);
}

void QBMainView::restoreState(const QVariantMap& state)
{
    // The keys are checked before anything is applied, so a partial map cannot change just some of
    // the panes.
    for (const QString& key : {kLeftViewVisible, kBottomViewVisible, kRightViewVisible, kLeftViewWidth,
                               kBottomViewHeight, kRightViewWidth})
        if (!state.contains(key))
            return;
    adjustSubviews(state.value(kLeftViewVisible).toBool(), state.value(kLeftViewWidth).toDouble(),
                   state.value(kBottomViewVisible).toBool(), state.value(kBottomViewHeight).toDouble(),
                   state.value(kRightViewVisible).toBool(), state.value(kRightViewWidth).toDouble(), false);
}

// Appearance ------------------------------------------------------------------------------

void QBMainView::updateAppearance()
{
    // Colours and images are chosen once and handed to the areas, so they do not follow the
    // palette by themselves; changeEvent calls this again when it changes.
    const bool dark = QB::hasDarkAppearance(this);
    const QColor window = palette().color(QPalette::Window);
    contentView_->setColor(dark ? window : QColor(Qt::white));
    bottomView_->setColor(dark ? window : QColor::fromRgbF(0.9f, 0.925f, 0.95f, 1));
    rightView_->setColor(dark ? window : QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1));
    bottomSeparator_->setImage(QB::libraryImageNamed(dark ? QStringLiteral("HorizontalBarDark")
                                                         : QStringLiteral("HorizontalBar")));
    bottomSeparator_->setCapInsets(QMarginsF(0, 1, 0, 1));
    const QImage thumb =
        QB::libraryImageNamed(dark ? QStringLiteral("HorizontalThumbDark") : QStringLiteral("HorizontalThumb"));
    bottomSeparatorThumb_->setPixmap(QPixmap::fromImage(thumb));
    contentBarView_->setImage(QB::libraryImageNamed(dark ? QStringLiteral("BottomBarDark")
                                                        : QStringLiteral("BottomBar")));
    contentBarView_->setCapInsets(QMarginsF(0, 1, 0, 1));
    leftSeparator_->setColor(palette().color(QPalette::Mid));
    rightSeparator_->setColor(palette().color(QPalette::Mid));
}

void QBMainView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateAppearance();
}

// Separator drags ---------------------------------------------------------------------------

QRectF QBMainView::trackingRect(TrackingArea area) const
{
    switch (area) {
    case TrackingArea::Left:
        // The strip keeps a frame while its pane is hidden. For a closed left pane it covers -3 to
        // 2, so a press on the view's first points can still pull the pane open if it reaches this
        // view.
        return leftSeparatorSuperview_->geometry();
    case TrackingArea::Right:
        return rightSeparatorSuperview_->geometry();
    case TrackingArea::Bottom: {
        QRectF rect = bottomSeparatorSuperview_->geometry();
        // With the bottom pane hidden the height comes down to 0, and trackingAreaForPoint skips
        // empty rectangles, so a closed bottom pane cannot be dragged open.
        if (!bottomViewVisible_)
            rect.setHeight(qMax(0.0, rect.height() - bottomSeparatorHeight_));
        return rect;
    }
    case TrackingArea::None:
        break;
    }
    return {};
}

QBMainView::TrackingArea QBMainView::trackingAreaForPoint(const QPointF& point) const
{
    // The order settles overlaps. By default the left strip reaches 203 while the bottom separator
    // starts at 201, so a point between them counts as left.
    for (TrackingArea area : {TrackingArea::Left, TrackingArea::Bottom, TrackingArea::Right}) {
        const QRectF rect = trackingRect(area);
        if (!rect.isEmpty() && rect.contains(point))
            return area;
    }
    return TrackingArea::None;
}

Qt::CursorShape QBMainView::cursorForTrackingArea(TrackingArea area) const
{
    // Qt has no one-way resize cursors: both ways stand for either direction.
    switch (area) {
    case TrackingArea::Left:
    case TrackingArea::Right:
        return Qt::SizeHorCursor;
    case TrackingArea::Bottom:
        return Qt::SizeVerCursor;
    case TrackingArea::None:
        break;
    }
    return Qt::ArrowCursor;
}

void QBMainView::updateTrackingAreas()
{
    // layoutAreas calls this at every step of a drag; until the button is released the cursor is
    // left to dragTo.
    if (resizing_)
        return;
    leftSeparatorSuperview_->setCursor(cursorForTrackingArea(TrackingArea::Left));
    bottomSeparatorSuperview_->setCursor(cursorForTrackingArea(TrackingArea::Bottom));
    rightSeparatorSuperview_->setCursor(cursorForTrackingArea(TrackingArea::Right));
}

void QBMainView::mousePressEvent(QMouseEvent* event)
{
    const TrackingArea area =
        event->button() == Qt::LeftButton ? trackingAreaForPoint(event->position()) : TrackingArea::None;
    if (area == TrackingArea::None) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Both fields must be set before dragTo, which picks the pane by dragArea_ and lays out
    // through updateTrackingAreas. The start event goes out before the first size change.
    dragArea_ = area;
    resizing_ = true;
    sendLiveResize(liveResizeStartEventType());
    // The press itself already resizes: pressing at x = 202 makes a 200 point left pane 202 wide.
    dragTo(event->position());
}

void QBMainView::mouseMoveEvent(QMouseEvent* event)
{
    // Moves count only after a press that found a separator and while the left button is held.
    if (dragArea_ == TrackingArea::None || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    dragTo(event->position());
}

void QBMainView::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragArea_ == TrackingArea::None || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    sendLiveResize(liveResizeEndEventType());
    saveState();
    // Has to be reset before updateTrackingAreas, which returns at once during a drag. Saving
    // happens here, once per drag, because the steps of the drag do not save.
    resizing_ = false;
    dragArea_ = TrackingArea::None;
    unsetCursor();
    updateTrackingAreas();
}

void QBMainView::dragTo(const QPointF& point)
{
    bool leftVisible = leftViewVisible_, bottomVisible = bottomViewVisible_, rightVisible = rightViewVisible_;
    double leftWidth = leftWidth_, bottomHeight = bottomHeight_, rightWidth = rightWidth_;
    switch (dragArea_) {
    case TrackingArea::Left:
        leftWidth = point.x();
        // The limit itself closes the pane: at x = 20 it hides, at x = 21 it stays open. Dragging
        // back past the limit before the release shows it again.
        leftVisible = leftWidth > QBMainViewCollapseSize;
        break;
    case TrackingArea::Bottom:
        // Measured from the content bar's top, in the view's downward y.
        bottomHeight = height() - point.y() - contentBarHeight_;
        bottomVisible = bottomHeight > QBMainViewCollapseSize;
        break;
    case TrackingArea::Right:
        // Measured from the far side: at x = 760 in a 1000 point view the right pane becomes 240
        // wide.
        rightWidth = width() - point.x();
        rightVisible = rightWidth > QBMainViewCollapseSize;
        break;
    case TrackingArea::None:
        return;
    }
    adjustSubviews(leftVisible, leftWidth, bottomVisible, bottomHeight, rightVisible, rightWidth, false);
    setCursor(cursorForTrackingArea(dragArea_));
}

void QBMainView::sendLiveResize(QEvent::Type type)
{
    // Only views installed with QB::setContentView are told, and the two bars are left out.
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack.
    for (QBBackgroundView* area : {leftView_, contentView_, bottomView_, rightView_}) {
        if (QWidget* view = QB::contentView(area)) {
            QEvent event(type);
            QCoreApplication::sendEvent(view, &event);
        }
    }
}
