#pragma once

#include <QEvent>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QBBackgroundView;
class QBMainViewSeparatorSuperview;
class QLabel;
class QVariantAnimation;

// The content of a document window: a content area with its bar along the
// bottom, a left pane with its own bar, a bottom pane above the content bar
// and a right pane. The view places its areas itself (no splitter: a pane can
// be disabled, and a pane dragged to 20 points or less closes). Showing and
// hiding may slide; the layout is kept under "QBMainView" in the user
// defaults and in the window's restorable state.
class QBMainView : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    enum class TrackingArea { None, Left, Bottom, Right };

    inline static const QString QBMainViewDefaultsKey = QStringLiteral("QBMainView");
    // Sent to the installed views of the panes and the content area around a
    // separator drag.
    static QEvent::Type liveResizeStartEventType();
    static QEvent::Type liveResizeEndEventType();
    // The slide's length.
    static constexpr int QBMainViewAnimationDuration = 250;
    // A pane dragged to this size or less closes.
    static constexpr double QBMainViewCollapseSize = 20;

    // All six flags start on; the saved layout is applied.
    explicit QBMainView(QWidget* parent = nullptr);
    ~QBMainView() override;

    QBBackgroundView* leftView() const { return leftView_; }
    QBBackgroundView* leftBarView() const { return leftBarView_; }
    QBBackgroundView* contentView() const { return contentView_; }
    QBBackgroundView* contentBarView() const { return contentBarView_; }
    QBBackgroundView* bottomView() const { return bottomView_; }
    QBBackgroundView* rightView() const { return rightView_; }
    QBBackgroundView* leftSeparator() const { return leftSeparator_; }
    QBBackgroundView* bottomSeparator() const { return bottomSeparator_; }
    QBBackgroundView* rightSeparator() const { return rightSeparator_; }
    QBMainViewSeparatorSuperview* leftSeparatorSuperview() const { return leftSeparatorSuperview_; }
    QBMainViewSeparatorSuperview* bottomSeparatorSuperview() const { return bottomSeparatorSuperview_; }
    QBMainViewSeparatorSuperview* rightSeparatorSuperview() const { return rightSeparatorSuperview_; }
    QLabel* bottomSeparatorThumb() const { return bottomSeparatorThumb_; }

    // Enabling stores the flag only; the layout follows at the next adjustment.
    bool isLeftViewEnabled() const { return leftViewEnabled_; }
    void setLeftViewEnabled(bool enabled);
    bool isBottomViewEnabled() const { return bottomViewEnabled_; }
    void setBottomViewEnabled(bool enabled);
    bool isRightViewEnabled() const { return rightViewEnabled_; }
    void setRightViewEnabled(bool enabled);
    // Visible only while also enabled; changed only by the adjustment.
    bool isLeftViewVisible() const { return leftViewVisible_; }
    bool isBottomViewVisible() const { return bottomViewVisible_; }
    bool isRightViewVisible() const { return rightViewVisible_; }
    bool isResizing() const { return resizing_; }

    // The pane sizes in points, kept while a pane is hidden.
    double leftViewWidth() const { return leftWidth_; }
    double bottomViewHeight() const { return bottomHeight_; }
    double rightViewWidth() const { return rightWidth_; }
    double contentBarHeight() const { return contentBarHeight_; }
    void setContentBarHeight(double height);
    double bottomSeparatorHeight() const { return bottomSeparatorHeight_; }
    void setBottomSeparatorHeight(double height);
    double leftSeparatorWidth() const { return leftSeparatorWidth_; }
    double rightSeparatorWidth() const { return rightSeparatorWidth_; }

    // A size of 0 or less keeps the current one. Asking for the current
    // visibility and size does nothing and calls no handler.
    void setLeftViewVisible(bool visible, double width, bool animated, Handler handler = nullptr);
    void setBottomViewVisible(bool visible, double height, bool animated, Handler handler = nullptr);
    void setRightViewVisible(bool visible, double width, bool animated, Handler handler = nullptr);
    void setLeftViewVisible(bool visible) { setLeftViewVisible(visible, 0, false); }
    void setBottomViewVisible(bool visible) { setBottomViewVisible(visible, 0, false); }
    void setRightViewVisible(bool visible) { setRightViewVisible(visible, 0, false); }

    // The one operation that changes the layout. Sizes are rounded to whole
    // points, halves away from zero. Animated changes are saved afterwards.
    void adjustSubviews(bool leftVisible, double leftWidth, bool bottomVisible, double bottomHeight, bool rightVisible,
                        double rightWidth, bool animated, Handler handler = nullptr);
    bool isAnimating() const;

    // "%d %f %d %f %d %f" in the C locale.
    void saveState();
    // Six fields or nothing; fields that are not numbers read as 0 or NO.
    void restoreState();
    // The six keys "leftViewVisible", "leftViewWidth", ...
    void encodeRestorableState(QVariantMap& state) const;
    // Applied only when all six keys are there.
    void restoreState(const QVariantMap& state);

    void updateAppearance();
    TrackingArea trackingAreaForPoint(const QPointF& point) const;
    QRectF trackingRect(TrackingArea area) const;
    // The cursor for the area: resize both ways while its pane shows, the
    // opening direction while it is hidden.
    Qt::CursorShape cursorForTrackingArea(TrackingArea area) const;
    void updateTrackingAreas();

Q_SIGNALS:
    // "leftViewEnabled", ..., "leftViewVisible", "leftViewWidth", ...: the
    // enabled flags on every set, the others once per adjustment, after the
    // new layout is in place, in the order visible, size for left, bottom, right.
    void didChangeValueForKey(const QString& key);
    // The window's restorable state should be asked for again.
    void restorableStateInvalidated();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Geometry {
        double leftEdge = 0, bottomEdge = 0, rightEdge = 0;
        double leftWidth = 0, bottomHeight = 0, rightWidth = 0;
    };

    void makeAreas();
    void layoutAreas();
    void captureEdges();
    void applyGeometry(const Geometry& geometry);
    void animate(const Geometry& target, Handler handler);
    void finish(const Handler& handler);
    void notifyLayoutChanged();
    void showAllAreas();
    void raiseSeparators();
    void lowerSeparators();
    void dragTo(const QPointF& point);
    void sendLiveResize(QEvent::Type type);
    static double roundedSize(double size);

    QBBackgroundView* leftView_ = nullptr;
    QBBackgroundView* leftBarView_ = nullptr;
    QBBackgroundView* contentView_ = nullptr;
    QBBackgroundView* contentBarView_ = nullptr;
    QBBackgroundView* bottomView_ = nullptr;
    QBBackgroundView* rightView_ = nullptr;
    QBBackgroundView* leftSeparator_ = nullptr;
    QBBackgroundView* bottomSeparator_ = nullptr;
    QBBackgroundView* rightSeparator_ = nullptr;
    QBMainViewSeparatorSuperview* leftSeparatorSuperview_ = nullptr;
    QBMainViewSeparatorSuperview* bottomSeparatorSuperview_ = nullptr;
    QBMainViewSeparatorSuperview* rightSeparatorSuperview_ = nullptr;
    QLabel* bottomSeparatorThumb_ = nullptr;

    bool leftViewEnabled_ = true;
    bool leftViewVisible_ = true;
    bool bottomViewEnabled_ = true;
    bool bottomViewVisible_ = true;
    bool rightViewEnabled_ = true;
    bool rightViewVisible_ = true;
    bool resizing_ = false;
    TrackingArea dragArea_ = TrackingArea::None;

    double leftWidth_ = 200;
    double bottomHeight_ = 150;
    double rightWidth_ = 250;
    // Edge offsets: where the outer view of each side lies relative to its rest place.
    double leftEdge_ = 0;
    double bottomEdge_ = 0;
    double rightEdge_ = 0;
    double contentBarHeight_ = 24;
    double bottomSeparatorHeight_ = 9;
    double leftSeparatorWidth_ = 1;
    double rightSeparatorWidth_ = 1;
    QPointer<QVariantAnimation> animation_;
};
