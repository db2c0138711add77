/*
 * Gives transaction cells what they share when drawing: the row's transaction, a font and a colour
 * for a column, and the call that puts the text on one line. Font sizes are read from the user
 * defaults at each call, so a changed setting shows at the next drawing.
 */
#include "ZVAbstractTransactionCell.h"

#include "ZVAbstractTransactionsDataSource.h"
#include "foundation/QBStringDrawingExtensions.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVTransaction.h"
#include "window/QBColumn.h"
#include "window/QBColumnsSet.h"

#include <QPalette>

ZVAbstractTransactionCell::ZVAbstractTransactionCell(ZVAbstractTransactionsDataSource* dataSource, QWidget* parent)
    : QBTableCellView(parent), dataSource_(dataSource)
{
}

ZVAbstractTransactionCell::~ZVAbstractTransactionCell() = default;

// Null when the cell holds no object or one of another class.
ZVTransaction* ZVAbstractTransactionCell::transaction() const
{
    return dynamic_cast<ZVTransaction*>(objectValue());
}

double ZVAbstractTransactionCell::cellFontSize()
{
    // A missing or non-numeric setting converts to 0 and so falls back to 12, as does a negative
    // one.
    const double size = QBUserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("ZVTransactionCellFontSize")).toDouble();
    return size > 0 ? size : 12;
}

double ZVAbstractTransactionCell::secondaryFontSize()
{
    const double size =
        QBUserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("ZVTransactionCellSecondaryFontSize")).toDouble();
    return size > 0 ? size : 11;
}

QFont ZVAbstractTransactionCell::fontForDrawingValue(const QVariant&, const QBColumn* column) const
{
    QFont drawn = font();
    // Without a column or its set the text counts as first line.
    const bool secondLine = column && column->columnsSet() && column->columnsSet()->name() == u"Transactions2";
    drawn.setPointSizeF(secondLine ? secondaryFontSize() : cellFontSize());
    if (column && column->name() == u"Amount")
        drawn.setBold(true);
    return drawn;
}

void ZVAbstractTransactionCell::drawColumnText(QPainter& painter, const QRect& rect, const QString& text,
                                               const QFont& font, const QColor& color, Qt::Alignment alignment)
{
    // Vertical flags are ignored; right is tested before centre.
    const QBTextAlignment drawn = alignment & Qt::AlignRight     ? QBTextAlignment::Right
                                  : alignment & Qt::AlignHCenter ? QBTextAlignment::Center
                                                                 : QBTextAlignment::Left;
    QB::drawInRect(text, &painter, rect, font, color, drawn);
}

QColor ZVAbstractTransactionCell::colorForDrawingValue(const QVariant& value, const QBColumn* column) const
{
    // An invalid colour means the data source leaves the choice open, as for a zero amount.
    if (dataSource_ && column)
        if (const QColor color = dataSource_->colorForValue(value, column); color.isValid())
            return color;
    return palette().color(QPalette::Text);
}
