/*
 * Holds a print job's paper, margins and printable area in points, and converts them from and to
 * Qt's page layout. Margins can be derived from the printable area, which counts as the whole
 * paper while it is unset.
 */
#include "controls/QBPrintInfo.h"

#include <QPageSize>

#include <cmath>

namespace {
// A4, the paper of a print info nobody set up.
const QSizeF kDefaultPaper(595, 842);
// Left, top, right, bottom: on the default paper they leave a page of 451 by 662 points.
const QMarginsF kDefaultMargins(72, 90, 72, 90);
}

QBPrintInfo::QBPrintInfo() : paperSize_(kDefaultPaper), margins_(kDefaultMargins) {}

QBPrintInfo QBPrintInfo::fromPageLayout(const QPageLayout& layout)
{
    QBPrintInfo info;
    const QRectF paper = layout.fullRectPoints();
    info.paperSize_ = paper.size();
    info.orientation_ = layout.orientation() == QPageLayout::Landscape ? Orientation::Landscape
                                                                        : Orientation::Portrait;
    // minimumMargins() answers in the layout's own unit, so a copy is switched to points before
    // the subtraction.
    QPageLayout inPoints(layout);
    inPoints.setUnits(QPageLayout::Point);
    info.imageableBounds_ = QRectF(QPointF(0, 0), paper.size()).marginsRemoved(inPoints.minimumMargins());
    info.margins_ = layout.marginsPoints();
    return info;
}

QPageLayout QBPrintInfo::pageLayout() const
{
    // Qt takes the page size upright and turns it by the orientation, so an 842 by 595 landscape
    // paper goes in as 595 by 842.
    const QSizeF portrait = paperSize_.width() <= paperSize_.height() ? paperSize_ : paperSize_.transposed();
    const QPageSize size(portrait, QPageSize::Point);
    QPageLayout layout(size, orientation_ == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(), QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode); // our margins, whatever the printer's minimum
    layout.setMargins(margins_);
    return layout;
}

void QBPrintInfo::setOrientation(Orientation orientation)
{
    if (orientation == orientation_)
        return;
    orientation_ = orientation;
    paperSize_.transpose();
    // The old area describes the unturned paper; once cleared, imageablePageBounds() falls back to
    // the whole paper. The margins keep their sides.
    imageableBounds_ = QRectF();
}

QRectF QBPrintInfo::imageablePageBounds() const
{
    return imageableBounds_.isValid() ? imageableBounds_ : QRectF(QPointF(0, 0), paperSize_);
}

void QBPrintInfo::setMinimumMargins()
{
    const QRectF imageable = imageablePageBounds();
    // On a 595 point wide paper with an area from x 18.4 to 576.4, the left margin becomes 18 and
    // the right one 19.
    margins_ = QMarginsF(std::round(imageable.x()), std::round(imageable.y()),
                         std::round(paperSize_.width() - (imageable.x() + imageable.width())),
                         std::round(paperSize_.height() - (imageable.y() + imageable.height())));
}

bool QBPrintInfo::printsHeaderAndFooter() const
{
    // A missing key gives an invalid variant, which reads as false.
    return dictionary_.value(QBPrintHeaderAndFooter).toBool();
}
