#include "ZVPreviewCanvas.h"

#include <QGuiApplication>
#include <QMarginsF>
#include <QPainter>
#include <cmath>

#include "foundation/QBStringDrawingExtensions.h"

ZVPreviewCanvas::ZVPreviewCanvas(qreal width, qreal rowHeight, qreal margin)
    : width_(width)
    , rowHeight_(rowHeight)
    , margin_(margin)
{
}

qreal ZVPreviewCanvas::scaleToFit(const QSizeF& canvas, int maximumPixelSize)
{
    if (canvas.isEmpty() || maximumPixelSize <= 0)
        return 0;
    const qreal side = maximumPixelSize;
    return std::min({MaximumScale, side / canvas.width(), side / canvas.height()});
}

QImage ZVPreviewCanvas::draw(const QList<ZVPreviewRow>& rows, qreal scale) const
{
    const QSizeF size = sizeForRowCount(rows.size());
    if (size.isEmpty() || !(scale > 0))
        return {};
    // Rounded, then held within the bound that the scale was chosen for.
    const QSize pixels(std::max(1, int(std::lround(size.width() * scale))),
                       std::max(1, int(std::lround(size.height() * scale))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    for (qsizetype i = 0; i < rows.size(); ++i)
        drawRow(&painter, rows.at(i), QRectF(0, rowHeight_ * qreal(i), width_, rowHeight_));
    painter.end();
    image.setDevicePixelRatio(scale);
    return image;
}

void ZVPreviewCanvas::drawRow(QPainter* painter, const ZVPreviewRow& row, const QRectF& rect) const
{
    QFont font = QGuiApplication::font();
    // A point is a device-independent pixel here.
    font.setPixelSize(FontPixelSize);
    const QMarginsF insets(margin_, margin_, margin_, margin_);
    // The helper takes the left inset before the icon and the right one as the
    // gap after it; the row's right margin comes off the rectangle, and without
    // an icon the left one too.
    QRectF textAndIcon = rect.adjusted(0, 0, -margin_, 0);
    if (row.icon.isNull())
        textAndIcon.adjust(margin_, 0, 0, 0);
    QB::drawInRect(row.name, painter, textAndIcon, row.icon, QSizeF(IconSide, IconSide), insets, font, Qt::black,
               QBLineBreakMode::TruncatingTail, QBTextAlignment::Left);
}
