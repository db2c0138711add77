/*
 * Turns a document's top-level entries into one image. Both entry points hand their request and a
 * fixed geometry to GenerateImageForURL, which clears the request's results, reads the rows, picks
 * a scale and has the canvas draw them. The returned status only tells whether the document could
 * be read; a protected, empty or undrawable one still returns OK, with a null image and the reason
 * in problem.
 */
#include "ZVPreviewGenerator.h"

#include "ZVPreviewCanvas.h"
#include "ZVPreviewEntries.h"
#include "foundation/QBImageExtensions.h"

namespace {

struct Geometry {
    qreal width;
    qreal rowHeight;
    qreal margin;
};

constexpr Geometry ThumbnailGeometry{150, 32, 4};
constexpr Geometry PreviewGeometry{200, 50, 10};

// Rounded icons (previews only) are drawn offscreen at the preview's scale.
class ScopedImageScale {
public:
    // Keeps the scale that was set before, so that the destructor restores it on every return path
    // of the caller.
    explicit ScopedImageScale(qreal scale)
        : previous_(QBGraphicsSetImageScale(scale))
    {
    }
    ~ScopedImageScale() { QBGraphicsSetImageScale(previous_); }
    ScopedImageScale(const ScopedImageScale&) = delete;
    ScopedImageScale& operator=(const ScopedImageScale&) = delete;

private:
    double previous_;
};

} // namespace

int GenerateThumbnailForURL(ZVImageRequest* thumbnail, const QUrl& url)
{
    return GenerateImageForURL(thumbnail, nullptr, url, ThumbnailGeometry.width, ThumbnailGeometry.rowHeight,
                               ThumbnailGeometry.margin);
}

int GeneratePreviewForURL(ZVImageRequest* preview, const QUrl& url)
{
    return GenerateImageForURL(nullptr, preview, url, PreviewGeometry.width, PreviewGeometry.rowHeight,
                               PreviewGeometry.margin);
}

int GenerateImageForURL(ZVImageRequest* thumbnail, ZVImageRequest* preview, const QUrl& url, qreal width,
                        qreal rowHeight, qreal margin)
{
    ZVImageRequest* request = thumbnail ? thumbnail : preview;
    if (!request)
        return ZVPreviewStatusOK;
    // Old results go first: a request used again must not keep the image of an earlier document
    // when this one fails.
    request->image = QImage();
    request->problem.clear();

    const ZVPreviewCanvas canvas(width, rowHeight, margin);
    // A ratio of zero or less falls back to 1. Thumbnails get 1 here too, as their own scale
    // depends on the row count.
    const qreal previewScale = preview && preview->pixelRatio > 0 ? preview->pixelRatio : 1;
    const ScopedImageScale imageScale(previewScale);
    QList<ZVPreviewRow> rows;
    QString problem;
    const ZVPreviewEntries::Outcome outcome = ZVPreviewEntries::read(url, !thumbnail, &rows, &problem);
    if (outcome == ZVPreviewEntries::Outcome::CannotOpen) {
        request->problem = problem;
        return ZVPreviewStatusCannotOpen;
    }
    // A protected document shows nothing, and no rows make no image.
    if (outcome == ZVPreviewEntries::Outcome::Protected) {
        request->problem = QStringLiteral("the document is protected by a password");
        return ZVPreviewStatusOK;
    }
    if (rows.isEmpty()) {
        request->problem = QStringLiteral("the document has no accounts to show");
        return ZVPreviewStatusOK;
    }

    // Three thumbnail rows make 150 by 96 points; for a maximum of 128 pixels the scale is 128 /
    // 150, so the image is 128 by 82.
    const qreal scale = thumbnail
        ? ZVPreviewCanvas::scaleToFit(canvas.sizeForRowCount(rows.size()), thumbnail->maximumPixelSize)
        : previewScale;
    request->image = canvas.draw(rows, scale);
    if (request->image.isNull())
        request->problem = QStringLiteral("the image cannot be made");
    return ZVPreviewStatusOK;
}
