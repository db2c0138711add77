/*
 * Gives the print operation a sized view cut into pages. Taking a print info adjusts its margins
 * and pagination, then runs the size block, whose answer is the basis for the page count and each
 * page's rectangle. Drawing works in view coordinates, while the operation places and scales the
 * painter. The settings controller is owned here and points back to the view, so that link is cut
 * before either goes away.
 */
#include "controls/QBPrintView.h"

#include "controls/QBPrintInfo.h"
#include "controls/QBPrintViewSettingsController.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kHeaderAndFooterMargin = 48;
}

QBPrintView::QBPrintView(const QString& header, ComputeSizeBlock computeSizeBlock, DrawingBlock drawingBlock,
                         QWidget* parent)
    : QWidget(parent), header_(header), computeSizeBlock_(std::move(computeSizeBlock)),
      drawingBlock_(std::move(drawingBlock))
{
    setGeometry(0, 0, 0, 0);
}

QBPrintView::~QBPrintView()
{
    // The member is destroyed after this body, so the controller drops its pointer while the view
    // still exists.
    if (settingsController_)
        settingsController_->setPrintView(nullptr);
}

void QBPrintView::setPrintInfo(QBPrintInfo* printInfo)
{
    // Setting the same print info again changes nothing, so margins altered since then are kept
    // and the size block does not run.
    if (printInfo == printInfo_)
        return;
    printInfo_ = printInfo;
    if (printInfo_ != nullptr) {
        // This overwrites all four margins, so it has to come before the top and bottom ones are
        // raised.
        printInfo_->setMinimumMargins();
        printInfo_->setTopMargin(qMax(printInfo_->topMargin(), kHeaderAndFooterMargin));
        printInfo_->setBottomMargin(qMax(printInfo_->bottomMargin(), kHeaderAndFooterMargin));
        printInfo_->setHorizontallyCentered(false);
        printInfo_->setVerticallyCentered(false);
        printInfo_->setHorizontalPagination(QBPrintInfo::Pagination::Automatic);
        printInfo_->setVerticalPagination(QBPrintInfo::Pagination::Automatic);
        printInfo_->dictionary().insert(QBPrintHeaderAndFooter, true);
    }
    // Runs last because the size block may read the page size from the print info just set up; it
    // also runs when the print info is cleared.
    updateFrame();
}

void QBPrintView::updateFrame()
{
    if (computeSizeBlock_)
        setViewSize(computeSizeBlock_(this));
}

void QBPrintView::setViewSize(const QSizeF& size)
{
    // Negative, infinite and NaN sizes become 0, so the page arithmetic always starts from finite
    // numbers.
    const QSizeF bounded(std::isfinite(size.width()) ? qMax(0.0, size.width()) : 0.0,
                         std::isfinite(size.height()) ? qMax(0.0, size.height()) : 0.0);
    viewSize_ = bounded;
    // The widget takes whole, capped pixels: a height of 100.2 makes it 101 high, while paging
    // goes on using 100.2.
    resize(qMin(qCeil(bounded.width()), QWIDGETSIZE_MAX), qMin(qCeil(bounded.height()), QWIDGETSIZE_MAX));
}

QString QBPrintView::pageHeader(const QString& standardHeader) const
{
    if (header_.isEmpty())
        return standardHeader;
    return standardHeader + QLatin1Char('\n') + header_;
}

void QBPrintView::setSettingsController(std::unique_ptr<QBPrintViewSettingsController> controller)
{
    if (controller.get() == settingsController_.get())
        return;
    if (settingsController_)
        settingsController_->setPrintView(nullptr);
    settingsController_ = std::move(controller);
    if (settingsController_)
        settingsController_->setPrintView(this);
}

QSizeF QBPrintView::pageSizeInView() const
{
    // Without a print info the whole view is one page.
    if (printInfo_ == nullptr)
        return viewSize_;
    const qreal scale = printInfo_->scalingFactor();
    // A smaller scale fits more of the view on a page: 451 points at 0.5 show 902 units. The
    // factor cannot be 0, as its setter turns such values into 1.
    return QSizeF(printInfo_->pageWidth() / scale, printInfo_->pageHeight() / scale);
}

qsizetype QBPrintView::numberOfPages() const
{
    const QSizeF page = pageSizeInView();
    // Written as a negated comparison so that NaN is refused as well.
    if (viewSize_.isEmpty() || !(page.width() > 0) || !(page.height() > 0))
        return 0;
    // The small slack keeps a rounding error in an exact fit, such as 2.0000000000001, from adding
    // a blank page. A 900 by 1500 view on 500 by 700 pages needs 2 across and 3 down, so 6 pages.
    const double across = std::ceil(viewSize_.width() / page.width() - 1e-9);
    const double down = std::ceil(viewSize_.height() / page.height() - 1e-9);
    return qsizetype(qMax(1.0, across) * qMax(1.0, down));
}

QRectF QBPrintView::rectForPage(qsizetype page) const
{
    // Down first, then across, as automatic pagination does.
    const QSizeF size = pageSizeInView();
    if (!(size.width() > 0) || !(size.height() > 0))
        return {};
    // Must match the row count in numberOfPages(). With 3 rows of 500 by 700 pages, page 4 is
    // column 1, row 1, and starts at (500, 700).
    const qsizetype down = qMax<qsizetype>(1, qsizetype(std::ceil(viewSize_.height() / size.height() - 1e-9)));
    return QRectF(QPointF(qreal(page / down) * size.width(), qreal(page % down) * size.height()), size);
}

void QBPrintView::drawRect(QPainter* painter, const QRectF& rect)
{
    if (painter == nullptr)
        return;
    if (!findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
        painter->save();
        // The target offset repeats the region's corner, so with whole coordinates the children
        // stay where they are in the view. DrawChildren alone leaves out the widget's background.
        render(painter, rect.topLeft().toPoint(), QRegion(rect.toAlignedRect()), QWidget::DrawChildren);
        painter->restore();
    }
    if (drawingBlock_) {
        // State the block changes on the painter does not reach the caller.
        painter->save();
        drawingBlock_(this, painter, rect);
        painter->restore();
    }
}

void QBPrintView::paintEvent(QPaintEvent* /*event*/)
{
    // Drawn page by page by the print operation, never on screen.
}
