#pragma once

#include "window/QBTableRowView.h"

#include <QPointer>
#include <QWidget>


// The row of a transaction list: its column 0 is the transaction cell.
class ZVTransactionRowView : public QBTableRowView {
public:
    explicit ZVTransactionRowView(QWidget* cell = nullptr) : cell_(cell) {}

    QWidget* viewAtColumn(int column) const { return column == 0 ? cell_.data() : nullptr; }
    void setCell(QWidget* cell) { cell_ = cell; }

private:
    QPointer<QWidget> cell_;
};
