/*
 * Lays out a printed list as pages of whole lines. The constructor installs paginate() as the
 * view's size block; it turns the print info into a page size, a line count per page and a number
 * of column sets, and caches them. The page counts, line rectangles and column splits are all
 * worked out from those cached fields, so they are current only after a pagination.
 */
#include "controls/QBTablePrintView.h"

#include "controls/QBPrintInfo.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kColumnSpacing = 10;
constexpr qreal kRuleWidth = 0.24;
}

QBTablePrintView::QBTablePrintView(const QString& header, quint64 numberOfLines, quint64 numberOfExtraPages,
                                   ComputeColumnsSetsBlock computeColumnsSetsBlock, DrawingBlock drawingBlock,
                                   QWidget* parent)
    : QBPrintView(header, {}, std::move(drawingBlock), parent), numberOfLines_(numberOfLines),
      numberOfExtraPages_(numberOfExtraPages), computeColumnsSetsBlock_(std::move(computeColumnsSetsBlock))
{
    // The cast relies on the block being called with the view it was set on.
    setComputeSizeBlock([](QBPrintView* view) { return static_cast<QBTablePrintView*>(view)->paginate(); });
    updateFrame();
}

void QBTablePrintView::setLineHeight(qreal lineHeight)
{
    // Differences below a millionth count as no change, so rounding noise does not cause a new
    // layout.
    if (std::abs(lineHeight - lineHeight_) < 0.000001)
        return;
    lineHeight_ = lineHeight;
    updateFrame();
}

void QBTablePrintView::setNumberOfLines(quint64 count)
{
    if (count == numberOfLines_)
        return;
    numberOfLines_ = count;
    updateFrame();
}

void QBTablePrintView::setNumberOfExtraPages(quint64 count)
{
    if (count == numberOfExtraPages_)
        return;
    numberOfExtraPages_ = count;
    updateFrame();
}

QSizeF QBTablePrintView::paginate()
{
    const QBPrintInfo* info = printInfo();
    const qreal scale = info != nullptr ? info->scalingFactor() : 1;
    // Paper units become view units: a 500-wide page at a scale of 0.5 holds 1000 units of
    // content.
    pageWidth_ = info != nullptr ? qMax(0.0, std::floor(info->pageWidth() / scale)) : 0;
    pageHeight_ = info != nullptr ? qMax(0.0, std::floor(info->pageHeight() / scale)) : 0;
    const double lines = lineHeight_ > 0 ? std::floor(pageHeight_ / lineHeight_) : 0;
    // Page height 700 with 16-unit lines gives 43.75, so 43 lines, and the page height then
    // shrinks to 688 so that no line straddles two pages.
    numberOfLinesPerPage_ = std::isfinite(lines) && lines > 0 ? quint64(lines) : 0;
    pageHeight_ = qreal(numberOfLinesPerPage_) * lineHeight_;
    // Runs after the page fields are set because the block may call splitColumns(), which needs
    // the new page width. Without a block the stored count stays.
    if (computeColumnsSetsBlock_)
        numberOfColumnsSets_ = computeColumnsSetsBlock_(this);
    return QSizeF(pageWidth_, qreal(numberOfPages()) * pageHeight_);
}

quint64 QBTablePrintView::tablePages() const
{
    if (numberOfLinesPerPage_ == 0)
        return 0;
    // Rounds up: 100 lines at 43 per page give (100 + 42) / 43 = 3 pages, and two column sets make
    // 6.
    const quint64 pagesPerSet = (numberOfLines_ + numberOfLinesPerPage_ - 1) / numberOfLinesPerPage_;
    return numberOfColumnsSets_ * pagesPerSet;
}

qsizetype QBTablePrintView::numberOfPages() const
{
    return qsizetype(tablePages() + numberOfExtraPages_);
}

QSizeF QBTablePrintView::pageSizeInView() const
{
    return QSizeF(pageWidth_, pageHeight_);
}

QRectF QBTablePrintView::rectForLine(quint64 line) const
{
    return QRectF(0, qreal(line) * lineHeight_, pageWidth_, lineHeight_);
}

qreal QBTablePrintView::availableWidthForNumberOfColumns(qsizetype count) const
{
    return pageWidth_ - qreal(count - 1) * kColumnSpacing;
}

QList<QList<qsizetype>> QBTablePrintView::splitColumns(
    qsizetype count, bool repeatingFirstColumn, const std::function<bool(const QList<qsizetype>& columns)>& fits) const
{
    QList<qsizetype> all;
    for (qsizetype index = 0; index < count; ++index)
        all.append(index);
    // A single repeated column must return here: the loop below would start at 1, already the end,
    // and produce no set.
    if (count < 2 || !(pageWidth_ > 0))
        return {all};
    QList<QList<qsizetype>> sets;
    qsizetype start = repeatingFirstColumn ? 1 : 0;
    while (start < count) {
        qsizetype end = count;
        QList<qsizetype> chosen;
        // Tries the longest run first and drops columns from its end. With widths 100, 200, 200,
        // 200, the first repeated and a page of 550, all four need 700 of 520, columns 0 to 2 need
        // 500 of 530, so the sets are {0,1,2} and {0,3}.
        for (; end > start; --end) {
            QList<qsizetype> candidate;
            if (repeatingFirstColumn)
                candidate.append(0);
            for (qsizetype index = start; index < end; ++index)
                candidate.append(index);
            chosen = candidate;
            // The last remaining column is taken without asking fits, so end stays above start and
            // the outer loop advances.
            if (end == start + 1 || fits(candidate))
                break;
        }
        sets.append(chosen);
        start = end;
    }
    return sets;
}

QList<QList<qsizetype>> QBTablePrintView::splitColumnWidths(const QList<qreal>& minimumWidths,
                                                            bool repeatingFirstColumn) const
{
    return splitColumns(minimumWidths.size(), repeatingFirstColumn, [&](const QList<qsizetype>& columns) {
        qreal needed = 0;
        for (const qsizetype index : columns)
            needed += minimumWidths.at(index);
        return needed <= availableWidthForNumberOfColumns(columns.size());
    });
}

void QBTablePrintView::drawSeparatorForLine(QPainter* painter, quint64 line, const QColor& color) const
{
    if (painter == nullptr)
        return;
    const QRectF rect = rectForLine(line);
    painter->save();
    painter->setPen(QPen(color, kRuleWidth));
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->restore();
}
