#pragma once

#include "platform/QBDecimal.h"
#include "store/QBDatabaseObject.h"

class ZVBudgetItemPeriod;

// Part of one period's budget moved to another period (of any item or
// budget). The amount is in the sender's budget currency. The sender lists
// it in its sent allocations and loads it; the receiver in its received ones.
//
// Table "ZVBudgetItemPeriodAllocation": "sender", "receiver", "amount".
class ZVBudgetItemPeriodAllocation : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVBudgetItemPeriodAllocation)
public:
    ZVBudgetItemPeriodAllocation();
    ~ZVBudgetItemPeriodAllocation() override;

    ZVBudgetItemPeriod* sender() const { return sender_; }
    // With undo; leaves the old sender's set and joins the new one's.
    void setSender(ZVBudgetItemPeriod* sender);
    ZVBudgetItemPeriod* receiver() const { return receiver_; }
    void setReceiver(ZVBudgetItemPeriod* receiver);
    const QBDecimal& amount() const { return amount_; }
    // None means zero; with undo.
    void setAmount(const QBDecimal& amount);

    QString synchronizationDescription() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject*) override { return {}; }

protected:
    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    // The receiver once its period is registered, added directly.
    void requestReceiver(const QString& ID);

    ZVBudgetItemPeriod* sender_ = nullptr;
    ZVBudgetItemPeriod* receiver_ = nullptr;
    QBDecimal amount_ = QBDecimal::zero();
};
