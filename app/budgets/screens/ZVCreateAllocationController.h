#pragma once

#include "platform/QBDecimal.h"
#include "window/QBViewController.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class ZVBudgetItem;
class ZVBudgetItemPeriod;
class ZVBudgetItemPeriodAllocation;

// The popover that moves budget money from the dragged items' displayed
// periods to the target item's: the amount proposed is what the senders have
// left (their remaining balance, without their own amount); confirming sends
// it as one undo step. An empty amount changes nothing; an unreadable one
// marks the field.
class ZVCreateAllocationController : public QBViewController {
    Q_OBJECT
public:
    static inline const QString MimeType = QStringLiteral("ZVBudgetItemPeriodAllocation");

    ZVCreateAllocationController(const QList<ZVBudgetItem*>& senders, ZVBudgetItem* receiver);

    QLineEdit* amountField() const { return amountField_; }
    QPushButton* confirmButton() const { return confirmButton_; }
    // What the senders' displayed periods have left, in the receiver's budget currency.
    QBDecimal proposedAmount() const;
    // Sends the typed amount; false (nothing written) for an empty or unreadable one.
    bool confirm();
    const QList<ZVBudgetItemPeriodAllocation*>& made() const { return made_; }

signals:
    void finished();

protected:
    void loadView() override;

private:
    QList<ZVBudgetItemPeriod*> senderPeriods() const;

    QList<ZVBudgetItem*> senders_;
    ZVBudgetItem* receiver_;
    QLineEdit* amountField_ = nullptr;
    QPushButton* confirmButton_ = nullptr;
    QList<ZVBudgetItemPeriodAllocation*> made_;
};
