#pragma once

#include "ZVAbstractTransactionCell.h"

class QToolButton;
class ZVTransactionLinksButton;

// The cell of a transaction row: a status button at the start and the transaction's
// view, which draws the column sets (one line per set but the splits' set).
class ZVTransactionCell : public ZVAbstractTransactionCell {
    Q_OBJECT
public:
    ZVTransactionCell(ZVAbstractTransactionsDataSource* dataSource, bool small, QWidget* parent = nullptr);
    ~ZVTransactionCell() override;

    QToolButton* statusButton() const { return statusButton_; }
    QWidget* transactionView() const;
    // The row's attachments pop-up, at the "Links" column; drawn only when the row has links.
    ZVTransactionLinksButton* linksButton() const { return linksButton_; }
    // Where the "Links" column sits in the cell; empty when no drawn line shows it.
    QRect linksRect() const;
    bool isSmall() const { return small_; }

    void setObjectValue(QBRuntimeObject* object) override;
    // Status image, tick state and row height from the transaction and the defaults.
    void updateViews();
    // The texts drawn for the transaction, line by line (what transactionView paints).
    QList<QStringList> drawnTexts() const;
    static double rowHeightForSmall(bool small);
    // How far right of the header's start the cell is drawn (the row's indentation): the
    // columns are drawn at the header's places.
    int headerOffset() const { return headerOffset_; }
    void setHeaderOffset(int offset) { headerOffset_ = offset; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class TransactionView;
    // The links button follows the shown transaction and the "Links" column's place.
    void updateLinksButton();
    bool small_;
    int headerOffset_ = 0;
    QToolButton* statusButton_;
    TransactionView* transactionView_;
    ZVTransactionLinksButton* linksButton_;
};
