#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

// Thumbnails and previews of a document: its top-level accounts, groups and
// persons as a column of rows (icon and name) on a transparent background.
// Each call opens the document read-only for itself and keeps nothing.

// What one request asks for and, once drawn, its image.
struct ZVImageRequest {
    // Thumbnails: the largest side in pixels; the canvas is scaled to fit it.
    int maximumPixelSize = 0;
    // Previews: pixels per point (the screen's pixel ratio).
    qreal pixelRatio = 1;
    // Null when nothing was drawn; then why, in a few words.
    QImage image;
    QString problem;
};

// The status of a request: the document did not open as one of ours, or a
// bound on reading it was hit (1); everything else (0), drawn or not.
inline constexpr int ZVPreviewStatusOK = 0;
inline constexpr int ZVPreviewStatusCannotOpen = 1;

// Rows beyond this many top-level entries are left out.
inline constexpr int ZVPreviewMaximumRows = 256;

int GenerateThumbnailForURL(ZVImageRequest* thumbnail, const QUrl& url);
int GeneratePreviewForURL(ZVImageRequest* preview, const QUrl& url);
// One of the two requests is given; the geometry is in points.
int GenerateImageForURL(ZVImageRequest* thumbnail, ZVImageRequest* preview, const QUrl& url, qreal width,
                        qreal rowHeight, qreal margin);
