#pragma once

#include "foundation/QBStringDrawingExtensions.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// Field-by-field drawing of dense rows: each function draws one field at the left
// edge of the rectangle, at most widthLimit wide, and answers the rectangle left for
// the next field (x advanced and width reduced by the field width plus the margin).
// A field width of 0 or less draws nothing and answers the rectangle unchanged.
// The two spacings are process-wide and main-thread only.

// The space after every field (8 at first).
double QBGraphicsGetMargin();
void QBGraphicsSetMargin(double margin);
// The space between an icon and its text (3 at first).
double QBGraphicsGetImageMargin();
void QBGraphicsSetImageMargin(double margin);

// Rounds to the nearest integer, halves away from zero.
double QBGraphicsRound(double value);

struct QBGraphicsShadow {
    QColor color; // none: no shadow
    QSizeF offset;
    double blur = 0;
};

QRectF QBGraphicsDrawText(QPainter* painter, const QString& text, const QFont& font, const QColor& color,
                          QBTextAlignment alignment, double widthLimit, const QRectF& rect,
                          const QBGraphicsShadow& shadow = {});

// The image at its size, or scaled down to fit imageSize, vertically centred; left
// out (the rectangle still advances) when it does not fit the field.
QRectF QBGraphicsDrawImage(QPainter* painter, const QImage& image, QBTextAlignment alignment, const QSizeF& imageSize,
                           double widthLimit, const QRectF& rect);
// Where QBGraphicsDrawImage puts an image of that drawn size; none when it does not fit.
std::optional<QPointF> QBGraphicsImageOrigin(const QSizeF& drawnSize, QBTextAlignment alignment, double fieldWidth,
                                             const QRectF& rect);

// Without a text exactly QBGraphicsDrawImage.
QRectF QBGraphicsDrawImageAndText(QPainter* painter, const QImage& image, const QString& text, const QFont& font,
                                  const QColor& color, QBTextAlignment alignment, const QSizeF& imageSize,
                                  double widthLimit, const QRectF& rect, const QBGraphicsShadow& shadow = {});
