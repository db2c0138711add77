#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariant>

class QBCurrencyProtocol;
class QBTableColumn;
class QPainter;

// How the invoicing lists print a cell: dates in the short style, the discount
// and the paid progress as percentages, other amounts in the row's currency, in
// black 9-point text aligned as the column's header, after the row's icon when
// the column shows one.
class ZVInvoicingPrinting {
public:
    static constexpr double FontSize = 9;
    static constexpr double IconSize = 12;

    static QString text(const QVariant& value, const QString& columnIdentifier, const QBCurrencyProtocol* currency);
    static QRectF draw(QPainter* painter, const QImage& icon, const QString& text, const QBTableColumn* column,
                       const QRectF& rect);
};
