#pragma once

#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QBPrintInfo;
class QBPrintViewSettingsController;
class QPainter;

// A view made only for printing: a size block sizes it, a drawing block draws each
// page's part of it, an extra header line goes under the standard page header. Child
// widgets (a chart made for the page) are drawn first. Points, y down.
class QBPrintView : public QWidget {
    Q_OBJECT
public:
    using ComputeSizeBlock = std::function<QSizeF(QBPrintView* view)>;
    using DrawingBlock = std::function<void(QBPrintView* view, QPainter* painter, const QRectF& rect)>;

    QBPrintView(const QString& header, ComputeSizeBlock computeSizeBlock, DrawingBlock drawingBlock,
                QWidget* parent = nullptr);
    ~QBPrintView() override;

    QString header() const { return header_; }
    void setHeader(const QString& header) { header_ = header; }
    void setComputeSizeBlock(ComputeSizeBlock block) { computeSizeBlock_ = std::move(block); }
    void setDrawingBlock(DrawingBlock block) { drawingBlock_ = std::move(block); }

    // Held without ownership: the operation that owns it clears it when done.
    QBPrintInfo* printInfo() const { return printInfo_; }
    // Another print info: minimum margins, at least 48 points top and bottom for the
    // header and footer, no centring, automatic pagination, header and footer on;
    // then the view is sized again. None clears it.
    void setPrintInfo(QBPrintInfo* printInfo);

    // The size block's answer, or the size left alone without one.
    void updateFrame();
    // Unbounded by QWidget's maximum size, so long tables keep their exact height.
    QSizeF viewSize() const { return viewSize_; }
    void setViewSize(const QSizeF& size);

    // The standard header (job title, then the date) and the extra line when set.
    QString pageHeader(const QString& standardHeader) const;

    QBPrintViewSettingsController* settingsController() const { return settingsController_.get(); }
    void setSettingsController(std::unique_ptr<QBPrintViewSettingsController> controller);

    // The part of the view one page shows, and how many pages the view fills.
    virtual QSizeF pageSizeInView() const;
    virtual qsizetype numberOfPages() const;
    QRectF rectForPage(qsizetype page) const;

    // Draws the part of the view in rect: children first, then the drawing block.
    void drawRect(QPainter* painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString header_;
    ComputeSizeBlock computeSizeBlock_;
    DrawingBlock drawingBlock_;
    QBPrintInfo* printInfo_ = nullptr;
    QSizeF viewSize_{0, 0};
    std::unique_ptr<QBPrintViewSettingsController> settingsController_;
};
