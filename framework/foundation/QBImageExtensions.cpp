#include "foundation/QBImageExtensions.h"

#include <QPainter>

namespace {
const QString kTemplateKey = QStringLiteral("QBTemplate");
}

QImage resizedImageWithMaxSize(const QImage& image, const QSizeF& maxSize, qreal scale)
{
    if (image.isNull())
        return image;
    const QSizeF points = image.deviceIndependentSize();
    if (points.width() <= maxSize.width() && points.height() <= maxSize.height())
        return image;
    const QSizeF fitted = points.scaled(maxSize, Qt::KeepAspectRatio);
    const qreal ratio = scale > 0 ? scale : image.devicePixelRatio();
    QImage scaled = image.scaled(qMax(1, qRound(fitted.width() * ratio)), qMax(1, qRound(fitted.height() * ratio)),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    setTemplate(scaled, isTemplate(image));
    return scaled;
}

QSizeF maxProportionalSizeForSize(const QImage& image, const QSizeF& size)
{
    const QSizeF points = image.deviceIndependentSize();
    const qreal widthRatio = size.width() > 0 ? points.width() / size.width() : 1.0;
    const qreal heightRatio = size.height() > 0 ? points.height() / size.height() : 1.0;
    const qreal ratio = qMax(widthRatio, heightRatio);
    if (!(ratio > 1.0))
        return points;
    return QSizeF(qRound(points.width() / ratio), qRound(points.height() / ratio));
}

void drawAtPoint(const QImage& image, QPainter* painter, const QPointF& point, const QSizeF& maxSize)
{
    if (image.isNull() || painter == nullptr)
        return;
    const QSizeF drawnSize = maxProportionalSizeForSize(image, maxSize);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->drawImage(QRectF(point, drawnSize), image);
    painter->restore();
}

bool isTemplate(const QImage& image)
{
    return image.text(kTemplateKey) == QLatin1String("1");
}

void setTemplate(QImage& image, bool isTemplate)
{
    if (!image.isNull())
        image.setText(kTemplateKey, isTemplate ? QStringLiteral("1") : QString());
}
