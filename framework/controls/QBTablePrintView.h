#pragma once

#include "controls/QBPrintView.h"

#include <QColor>
#include <QList>

// A print view for lists: fixed-height lines, every page holding the same whole number
// of lines, and columns too wide for one page split into column sets printed one after
// the other (each set starts on a new page). Line n lies at y = n × lineHeight.
class QBTablePrintView : public QBPrintView {
    Q_OBJECT
public:
    using ComputeColumnsSetsBlock = std::function<quint64(QBTablePrintView* view)>;

    QBTablePrintView(const QString& header, quint64 numberOfLines, quint64 numberOfExtraPages,
                     ComputeColumnsSetsBlock computeColumnsSetsBlock, DrawingBlock drawingBlock,
                     QWidget* parent = nullptr);

    qreal pageWidth() const { return pageWidth_; }
    void setPageWidth(qreal width) { pageWidth_ = width; }
    qreal pageHeight() const { return pageHeight_; }
    void setPageHeight(qreal height) { pageHeight_ = height; }
    qreal lineHeight() const { return lineHeight_; }
    void setLineHeight(qreal lineHeight);
    quint64 numberOfLinesPerPage() const { return numberOfLinesPerPage_; }
    void setNumberOfLinesPerPage(quint64 count) { numberOfLinesPerPage_ = count; }
    quint64 numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(quint64 count);
    quint64 numberOfColumnsSets() const { return numberOfColumnsSets_; }
    void setNumberOfColumnsSets(quint64 count) { numberOfColumnsSets_ = count; }
    quint64 numberOfExtraPages() const { return numberOfExtraPages_; }
    void setNumberOfExtraPages(quint64 count);

    // Column sets × the pages the lines need, then the extra pages. With no whole line
    // per page (no print info, or a page shorter than a line) the table has no pages.
    quint64 tablePages() const;
    qsizetype numberOfPages() const override;
    QSizeF pageSizeInView() const override;

    QRectF rectForLine(quint64 line) const;
    // What n columns 10 points apart leave for their contents.
    qreal availableWidthForNumberOfColumns(qsizetype count) const;

    // The greedy split: from the first column left, each set takes as many of the
    // following columns as fit one page (fits decides, for the columns' indexes),
    // preceded by column 0 when it is repeated; a column that fits nowhere makes a set
    // of its own. Fewer than two columns, or no page width: one set of them all.
    QList<QList<qsizetype>> splitColumns(qsizetype count, bool repeatingFirstColumn,
                                         const std::function<bool(const QList<qsizetype>& columns)>& fits) const;
    // The same for columns of these minimum widths, 10 points apart.
    QList<QList<qsizetype>> splitColumnWidths(const QList<qreal>& minimumWidths, bool repeatingFirstColumn) const;

    // A 0.24-point rule along the line's top edge, across the page width.
    void drawSeparatorForLine(QPainter* painter, quint64 line, const QColor& color) const;

private:
    QSizeF paginate();

    qreal pageWidth_ = 0;
    qreal pageHeight_ = 0;
    qreal lineHeight_ = 16;
    quint64 numberOfLinesPerPage_ = 0;
    quint64 numberOfLines_ = 0;
    quint64 numberOfColumnsSets_ = 1;
    quint64 numberOfExtraPages_ = 0;
    ComputeColumnsSetsBlock computeColumnsSetsBlock_;
};
