#pragma once

#include "controls/QBGraphView.h"

#include <functional>

#include "ZVBalanceGraphComputation.h"

class QBCurrencyProtocol;

// The balance-evolution graph: the points as a line over a date axis, the forecast after
// them dashed, the period's months under the graph and the balances at its left. A press
// shows the nearest point's date and balance; Space previews that point's step through the
// preview block. Without points the graph is empty: axes over the period, no line.
class ZVBalanceGraphView : public QBGraphView {
    Q_OBJECT
public:
    // The preview of the point at that index; none shows nothing.
    using PreviewBlock = std::function<std::unique_ptr<QBViewController>(qsizetype index)>;

    explicit ZVBalanceGraphView(QWidget* parent = nullptr);
    ~ZVBalanceGraphView() override;

    // Shows a result over the period; amounts are titled in the currency.
    void setResult(const ZVBalanceGraphComputation::Result& result, const QDateTime& periodStart,
                   const QDateTime& periodEnd, const QBCurrencyProtocol* currency);
    const ZVBalanceGraphComputation::Result& result() const { return result_; }
    void setPreviewBlock(PreviewBlock block) { previewBlock_ = std::move(block); }

    // The text above the graph: what the dashed line is, or that there is no forecast.
    QString legendText() const;
    // The point nearest the x of a view position; -1 without points.
    qsizetype indexOfPointNearX(double x) const;
    // The view position of a point, a forecast one with `forecast`.
    QPointF positionOfPoint(qsizetype index, bool forecast = false) const;

    void drawGraph(QPainter* painter) override;
    void drawTopLegend(QPainter* painter) override;
    void drawBottomLegend(QPainter* painter) override;
    void drawLeftLegend(QPainter* painter) override;
    void drawSelection(QPainter* painter) override;
    std::unique_ptr<QBViewController> previewViewControllerForPoint(const QPointF& point, QRectF* sourceRect) override;

private:
    QPointF positionOf(const ZVBalanceGraphPoint& point) const;
    void drawLine(QPainter* painter, const QList<ZVBalanceGraphPoint>& points, bool dashed) const;
    QString amountText(const QBDecimal& value) const;

    ZVBalanceGraphComputation::Result result_;
    const QBCurrencyProtocol* currency_ = nullptr;
    PreviewBlock previewBlock_;
};
