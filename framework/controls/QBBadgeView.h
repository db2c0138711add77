#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QSpacerItem;

// A short text (a count, an amount) in a filled, fully rounded shape. While
// hovered it shows "label : text"; with a selection colour it is drawn
// inverted for a selected row. It sizes itself from its text (no size while
// empty, never narrower than high), can collapse a spacing of its host while
// empty, and acts like a button when it has an action: the action runs on a
// release inside it. Setters redraw only on a real change. The text is
// drawn as plain text.
class QBBadgeView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 BadgeTag = 30000;
    // Corner masks: 1 top left, 2 top right, 4 bottom left, 8 bottom right.
    enum Corner { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8 };
    using Action = std::function<void(QBBadgeView*)>;

    explicit QBBadgeView(QWidget* parent = nullptr);
    ~QBBadgeView() override;

    QString text() const { return text_; }
    void setText(const QString& text);
    // The integer value of the text; 0 sets no text.
    qint64 value() const { return text_.toLongLong(); }
    void setValue(qint64 value);
    QString label() const { return label_; }
    void setLabel(const QString& label);
    bool isShowingLabel() const { return showingLabel_; }
    void setShowingLabel(bool showing);
    QString displayedText() const;

    // The text font is the widget's font (10-point bold by default); Qt
    // itself ignores setting an equal font.
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QColor badgeColor() const { return badgeColor_; }
    void setBadgeColor(const QColor& color);
    QColor outlineColor() const { return outlineColor_; }
    void setOutlineColor(const QColor& color);
    double outlineWidth() const { return outlineWidth_; }
    void setOutlineWidth(double width);
    // Invalid for none.
    QColor backgroundSelectionColor() const { return backgroundSelectionColor_; }
    void setBackgroundSelectionColor(const QColor& color);

    // The host's spacing beside the badge: it drops to 0 while there is no
    // text. Not owned; the host keeps it alive while set.
    QSpacerItem* collapsingConstraint() const { return collapsingConstraint_; }
    void setCollapsingConstraint(QSpacerItem* spacer);
    int collapsingConstraintConstant() const { return collapsingConstraintConstant_; }

    // Keeps the badge at a corner of its parent (plus the offset) as the
    // parent resizes; any other corner value anchors nothing.
    void anchorToCorner(int corner, const QPoint& offset);
    int anchoredCorner() const { return corner_; }

    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    // 0.5 while a press is held inside, else 1.
    double alpha() const { return alpha_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Draws the badge into the rectangle (what paintEvent shows).
    void drawInRect(QPainter& painter, const QRectF& bounds) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void sizeChanged();
    void applyCollapsing();
    void placeAtCorner();
    void setAlpha(double alpha);

    QString text_;
    QString label_;
    bool showingLabel_ = false;
    QColor textColor_;
    QColor badgeColor_;
    QColor outlineColor_;
    double outlineWidth_ = 0;
    QColor backgroundSelectionColor_;
    QSpacerItem* collapsingConstraint_ = nullptr;
    int collapsingConstraintConstant_ = 0;
    int corner_ = 0;
    QPoint offset_;
    Action action_;
    double alpha_ = 1.0;
    bool tracking_ = false;
};

// The badge of any view: its child tagged 30000, made and anchored to the
// top right corner on first use.
namespace QB {
QBBadgeView* badge(QWidget* view);
} // namespace QB
