#pragma once

#include "window/QBTableCellView.h"

#include <QColor>
#include <QFont>

class QBColumn;
class QPainter;
class ZVAbstractTransactionsDataSource;
class ZVTransaction;

// The base of the transaction lists' cells: one row of a transaction, its columns
// placed by the list's column sets and drawn with a font and colour per column that
// subclasses may change.
class ZVAbstractTransactionCell : public QBTableCellView {
    Q_OBJECT
public:
    explicit ZVAbstractTransactionCell(ZVAbstractTransactionsDataSource* dataSource, QWidget* parent = nullptr);
    ~ZVAbstractTransactionCell() override;

    ZVAbstractTransactionsDataSource* dataSource() const { return dataSource_; }
    ZVTransaction* transaction() const;

    // Drawing hooks per column: the cell font (secondary size on the second line) and
    // the data source's debit and credit colours, else the text colour.
    virtual QFont fontForDrawingValue(const QVariant& value, const QBColumn* column) const;
    virtual QColor colorForDrawingValue(const QVariant& value, const QBColumn* column) const;
    // Font sizes from the interface-size metrics.
    static double cellFontSize();
    // A column's text on one line in the framework's drawing (a point is a
    // device-independent pixel, whatever the screen's dots per inch), its tail
    // truncated when it does not fit.
    static void drawColumnText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                               const QColor& color, Qt::Alignment alignment);
    static double secondaryFontSize();

private:
    ZVAbstractTransactionsDataSource* dataSource_; // the list that made the cell outlives it
};
