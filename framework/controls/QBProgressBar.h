#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

// A horizontal bar of how much of a whole is used: the progress from the left, a paler
// planned part continuing it, stripes where a negative planned share takes progress
// back, percentages inside the parts and a title in what remains. Shares are stored
// as given; drawing keeps the parts within the bar. The expected-progress marker is a
// view of the host that the bar moves to its position.
class QBProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit QBProgressBar(QWidget* parent = nullptr);

    static QColor defaultColor() { return QColor::fromRgbF(0, 0.7f, 1, 1); }

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color); // none: the framework colour "ProgressBar"
    QColor color() const { return color_; }
    void setColor(const QColor& color); // none: the default blue
    bool drawsPercentages() const { return drawsPercentages_; }
    void setDrawsPercentages(bool drawsPercentages);
    double progress() const { return progress_; }
    void setProgress(double progress);
    double plannedProgress() const { return plannedProgress_; }
    void setPlannedProgress(double plannedProgress);
    double expectedProgress() const { return expectedProgress_; }
    void setExpectedProgress(double expectedProgress);
    QString remainingPartTitle() const { return remainingPartTitle_; }
    void setRemainingPartTitle(const QString& title);

    // The marker sits round(expectedProgress × width) points right of the bar's left edge.
    QWidget* expectedProgressView() const { return expectedProgressView_; }
    void setExpectedProgressView(QWidget* view);
    void updateExpectedProgressView();

    // Draws the bar into bounds; patternOrigin anchors the stripes (the window's origin
    // in the painter's coordinates) so that neighbouring bars line up.
    void drawInRect(QPainter* painter, const QRectF& bounds, const QPointF& patternOrigin = {}) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor backgroundColor_;
    bool usesDefaultBackground_ = true;
    QColor color_ = defaultColor();
    bool drawsPercentages_ = true;
    double progress_ = 0;
    double plannedProgress_ = 0;
    double expectedProgress_ = 0;
    QString remainingPartTitle_;
    QPointer<QWidget> expectedProgressView_;
};
