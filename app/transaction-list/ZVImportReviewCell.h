#pragma once

#include "transaction-list/ZVTransactionCell.h"

#include <QColor>
#include <QPixmap>

class QLabel;
class QToolButton;

// A row of the import's review lists: the transaction cell, its status fixed, and a
// badge at the end of the first line. A created transaction's badge is a button that
// shows its action and offers the others; an existing transaction's badge marks it
// as matched.
class ZVImportReviewCell : public ZVTransactionCell {
    Q_OBJECT
public:
    ZVImportReviewCell(ZVAbstractTransactionsDataSource* dataSource, bool small, bool imported, QWidget* parent = nullptr);
    ~ZVImportReviewCell() override;

    void setObjectValue(QBRuntimeObject* object) override;
    // Shows the current action or match again.
    void updateBadge();
    QToolButton* badgeButton() const { return badgeButton_; }
    QLabel* badgeView() const { return badgeView_; }
    // The badge text shown now (empty: none).
    QString badgeTitle() const { return badgeTitle_; }

    // White text on the colour, rounded by 6, at most the height.
    static QPixmap badgeImage(const QString& title, const QColor& color, int maxHeight = 16);

signals:
    void badgeClicked(ZVImportReviewCell* cell);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBadge();

    bool imported_;
    QToolButton* badgeButton_ = nullptr;
    QLabel* badgeView_ = nullptr;
    QString badgeTitle_;
};
