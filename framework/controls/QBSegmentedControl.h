#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;

// A row of segments, each with a title or an image, a tag, and enabled and selected
// states; one selected at a time, any number, or none kept (momentary). Segments are
// addressed by index or by tag; tag lookups of a tag no segment has change nothing.
class QBSegmentedControl : public QWidget {
    Q_OBJECT
public:
    enum class TrackingMode { SelectOne, SelectAny, Momentary };

    struct Segment {
        QString title;
        QImage image;
        qint64 tag = 0;
        bool enabled = true;
        bool selected = false;
        qreal width = 0; // 0: sized to its contents
        QString toolTip;
        QPointer<QMenu> menu;
    };

    using Block = std::function<void(QBSegmentedControl* control, qsizetype segment)>;

    explicit QBSegmentedControl(QWidget* parent = nullptr);

    TrackingMode trackingMode() const { return trackingMode_; }
    void setTrackingMode(TrackingMode mode) { trackingMode_ = mode; }
    void setBlock(Block block) { block_ = std::move(block); }

    qsizetype segmentCount() const { return segments_.size(); }
    void setSegmentCount(qsizetype count);
    const Segment& segment(qsizetype index) const { return segments_.at(index); }
    void setSegment(qsizetype index, const Segment& segment);
    void addSegment(const Segment& segment);

    void setLabel(qsizetype index, const QString& title);
    void setImage(qsizetype index, const QImage& image);
    void setTag(qsizetype index, qint64 tag);
    using QWidget::setEnabled;
    void setEnabled(qsizetype index, bool enabled);
    // Selecting in select-one mode deselects the others.
    void setSelected(qsizetype index, bool selected);
    // The first selected segment, or -1.
    qsizetype selectedSegment() const;

    qsizetype segmentWithTag(qint64 tag) const;
    bool isSelectedForSegmentWithTag(qint64 tag) const;
    bool isEnabledForSegmentWithTag(qint64 tag) const;
    void setSelectedForSegmentWithTag(bool selected, qint64 tag);
    void setEnabledForSegmentWithTag(bool enabled, qint64 tag);
    // Later segments move up one place with everything they carry.
    void removeSegmentWithTag(qint64 tag);

    QSize sizeHint() const override;
    QRectF rectForSegment(qsizetype index) const;
    // The user's click on a segment, as the mouse gives it.
    void clickSegment(qsizetype index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    qreal naturalWidth(const Segment& segment) const;

    QList<Segment> segments_;
    TrackingMode trackingMode_ = TrackingMode::SelectOne;
    Block block_;
};
