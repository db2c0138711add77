/*
 * Turns a cell's value into printable text and draws it, with or without an icon, in a rectangle.
 * The format follows the value's type first and the column's name second, while alignment and
 * width follow the column. Both functions are static and share no state, so neither depends on the
 * other having run.
 */
#include "ZVInvoicingPrinting.h"

#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateFormatter.h"
#include "platform/QBDecimal.h"
#include "foundation/QBPercentageFormatter.h"
#include "window/QBGraphicsDrawing.h"
#include "window/QBTableColumn.h"

#include <QDateTime>

QString ZVInvoicingPrinting::text(const QVariant& value, const QString& columnIdentifier,
                                  const QBCurrencyProtocol* currency)
{
    // Only the part before the first dot counts, so "discount.value" is formatted like "discount".
    const QString column = columnIdentifier.section(QLatin1Char('.'), 0, 0);
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QDateTime>() || type == QMetaType::fromType<QDate>()) {
        // A plain date is widened to the start of its day so that both types go through one
        // formatter.
        const QDateTime date = type == QMetaType::fromType<QDate>() ? value.toDate().startOfDay() : value.toDateTime();
        return date.isValid() ? QBDateFormatter::formatDate(date, QBDateFormatter::ShortStyle) : QString();
    }
    if (type == QMetaType::fromType<QBDecimal>()) {
        const QBDecimal decimal = value.value<QBDecimal>();
        // Not-a-number stands for no amount and prints as nothing.
        if (decimal.isNaN())
            return {};
        if (column == QStringLiteral("discount"))
            return QBPercentageFormatter::formatValue(decimal, 2);
        return QBCurrencyFormatter::formatValue(decimal, currency);
    }
    // Progress held in a type other than QBDecimal gets here; the tests keep an empty cell from
    // being printed as a percentage.
    if (column == QStringLiteral("progress") && value.isValid() && !value.isNull())
        return QBPercentageFormatter::formatValue(value, 2);
    return value.toString();
}

QRectF ZVInvoicingPrinting::draw(QPainter* painter, const QImage& icon, const QString& text, const QBTableColumn* column,
                                 const QRectF& rect)
{
    QFont font;
    font.setPointSizeF(FontSize);
    const int header = column ? column->alignment() : int(Qt::AlignLeft);
    // Right is tested before centre, and everything else, a missing column included, is drawn from
    // the left.
    const QBTextAlignment alignment = (header & Qt::AlignRight)     ? QBTextAlignment::Right
                                      : (header & Qt::AlignHCenter) ? QBTextAlignment::Center
                                                                    : QBTextAlignment::Left;
    const double width = column ? column->width() : rect.width();
    if (icon.isNull())
        return QBGraphicsDrawText(painter, text, font, Qt::black, alignment, width, rect);
    return QBGraphicsDrawImageAndText(painter, icon, text, font, Qt::black, alignment, QSizeF(IconSize, IconSize), width,
                                      rect);
}
