#pragma once

#include <QImage>
#include <QString>

class QAction;

namespace QB {
// The title without a final "…" or, failing that, a final "...".
QString titleWithoutEllipsis(const QAction* item);

// The item's image, as set; setting scales it down to fit 64 by 16 points.
QImage resizedImage(const QAction* item);
void setResizedImage(QAction* item, const QImage& image);

// The template flag of the item's image.
bool isTemplate(const QAction* item);
void setTemplate(QAction* item, bool isTemplate);
} // namespace QB
