/*
 * Shows an image, or a placeholder while there is none, fitted and centred in the widget. When
 * editable it also takes images by drop and paste, and both go through takeImageFromMimeData,
 * which decodes, stores and then reports the change. Calling setImage from code only stores and
 * repaints, so neither the binder nor the block hears of it.
 */
#include "controls/QBImageView.h"

#include "controls/QBImageExtensions.h"
#include "foundation/QBImageExtensions.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include <cmath>

namespace {

// Clipboard and drag data are outside input: decoded with the allocation limit.
QImage imageFromMimeData(const QMimeData* data)
{
    if (data == nullptr)
        return {};
    for (const QString& format : data->formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            const QImage image = QB::imageWithData(data->data(format), 1);
            if (!image.isNull())
                return image;
        }
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        QFile file(url.toLocalFile());
        // The whole file is read into memory, so its size is checked first; one of exactly 64 MiB
        // is already refused.
        if (QFileInfo(file).size() < 64 * 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
            const QImage image = QB::imageWithData(file.readAll(), 1);
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

} // namespace

QBImageView::QBImageView(QWidget* parent) : QWidget(parent) {}

void QBImageView::setImage(const QImage& image)
{
    // Compares identity, not pixels: copies sharing data are skipped, while an equal picture
    // loaded separately is taken as new.
    if (image.cacheKey() == image_.cacheKey() && image.isNull() == image_.isNull())
        return;
    image_ = image;
    update();
}

void QBImageView::setPlaceholderImage(const QImage& image)
{
    placeholderImage_ = image;
    update();
}

void QBImageView::setDrawsReflection(bool drawsReflection)
{
    if (drawsReflection == drawsReflection_)
        return;
    drawsReflection_ = drawsReflection;
    update();
}

void QBImageView::setEditable(bool editable)
{
    // Pasting arrives as a key press, so the widget needs keyboard focus as well as drops.
    editable_ = editable;
    setAcceptDrops(editable);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
}

QImage QBImageView::shownImage() const
{
    QImage shown = image_.isNull() ? placeholderImage_ : image_;
    if (shown.isNull())
        return shown;
    // The reflection is added before fitting so that it counts towards the height: 100 by 100
    // becomes 100 by 130 and is then scaled as one.
    if (drawsReflection_)
        shown = QB::reflectedImage(shown);
    return QB::resizedImageWithMaxSize(shown, QSizeF(size()), QBGraphicsEffectiveImageScale());
}

void QBImageView::performAction()
{
    // The bound object is updated first, so the block already finds the new value there.
    if (QBPropertyBinder* binder = QB::propertyBinder(this, QStringLiteral("image")))
        binder->updateObservedObject();
    if (block_)
        block_(this, image_);
}

bool QBImageView::takeImageFromMimeData(const QMimeData* data)
{
    const QImage image = imageFromMimeData(data);
    if (image.isNull())
        return false;
    setImage(image);
    performAction();
    return true;
}

void QBImageView::paintEvent(QPaintEvent* /*event*/)
{
    const QImage shown = shownImage();
    if (shown.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QSizeF drawn = shown.deviceIndependentSize();
    painter.drawImage(QPointF(std::round((width() - drawn.width()) / 2), std::round((height() - drawn.height()) / 2)),
                      shown);
}

void QBImageView::dragEnterEvent(QDragEnterEvent* event)
{
    // Nothing is decoded yet, so an accepted drag can still be turned down on drop.
    if (editable_ && (event->mimeData()->hasImage() || event->mimeData()->hasUrls()))
        event->acceptProposedAction();
}

void QBImageView::dropEvent(QDropEvent* event)
{
    if (editable_ && takeImageFromMimeData(event->mimeData()))
        event->acceptProposedAction();
}

void QBImageView::keyPressEvent(QKeyEvent* event)
{
    // The key is used up even when the clipboard holds no image.
    if (editable_ && event->matches(QKeySequence::Paste)) {
        takeImageFromMimeData(QApplication::clipboard()->mimeData());
        return;
    }
    QWidget::keyPressEvent(event);
}
