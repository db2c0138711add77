#pragma once

#include "controls/QBPiePart.h"
#include "controls/QBPopover.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QBPieViewDataSource;
class QBPopover;

// A pie chart of a data source's items with a percentage badge on each slice and
// caption rows of swatches and titles under it. A click selects (pulls out) a slice or
// its caption after 0.3 s unless a double click follows; a double click goes to the data
// source; Space toggles the preview of the selected item.
class QBPieView : public QWidget {
    Q_OBJECT
public:
    static constexpr int CaptionRowHeight = 26;
    static constexpr int SingleClickDelayMs = 300;

    explicit QBPieView(QWidget* parent = nullptr);
    ~QBPieView() override;

    QBPieViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(QBPieViewDataSource* dataSource); // reloads when it changes
    void reloadData();

    const std::vector<std::shared_ptr<QBPiePart>>& parts() const { return parts_; }
    void setParts(std::vector<std::shared_ptr<QBPiePart>> parts);
    QBPiePart* selectedPart() const { return selectedPart_; }
    void setSelectedPart(QBPiePart* part);
    bool usesCache() const { return usesCache_; }
    void setUsesCache(bool usesCache);

    const QList<QList<QBPiePart*>>& captions() const { return captions_; }
    QFont captionFont() const { return captionFont_; }
    double captionWidth() const { return captionWidth_; }
    // The caption size this view's own layout picks, before any limit.
    double naturalCaptionPointSize() const { return naturalCaptionPointSize_; }
    // Captions no larger than this (0: no limit), so that pies side by side can
    // share one size.
    double captionPointSizeLimit() const { return captionPointSizeLimit_; }
    void setCaptionPointSizeLimit(double pointSize);
    QPointF pieCenter() const { return pieCenter_; }
    double pieRadius() const { return pieRadius_; }
    QBPopover* previewPopover() const { return previewPopover_; }
    bool inLiveResize() const { return liveResizeTimer_.isActive(); }

    void updateUI();
    void updateSelectionWithClickedPoint(const QPointF& point, bool doubleClick);
    // The part under the point (caption or slice), or none; the centre itself hits nothing.
    QBPiePart* partAtPoint(const QPointF& point) const;
    void togglePreviewPopover();
    void drawInPainter(QPainter* painter);

signals:
    void captionsDidLayOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutCaptions(double width, double height);
    void fillCaptionRows(double width);
    void placePercentages();
    void drawCaptions(QPainter* painter);
    void sendDidSelect();

    QBPieViewDataSource* dataSource_ = nullptr;
    std::vector<std::shared_ptr<QBPiePart>> parts_;
    QBPiePart* selectedPart_ = nullptr;
    QList<QList<QBPiePart*>> captions_;
    QFont captionFont_;
    bool hasCaptionFont_ = false;
    double captionWidth_ = 0;
    double naturalCaptionPointSize_ = 0;
    double captionPointSizeLimit_ = 0;
    QPointF pieCenter_;
    double pieRadius_ = 0;
    bool usesCache_ = true;
    QPointer<QBPopover> previewPopover_;
    QTimer singleClickTimer_;
    QPointF pendingClickPoint_;
    bool pendingDoubleClick_ = false;
    QTimer liveResizeTimer_;
};
