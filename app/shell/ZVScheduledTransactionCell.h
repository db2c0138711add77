#pragma once

#include "transaction-list/ZVAbstractTransactionCell.h"

class QBColumnsSet;
class ZVSchedulerDataSource;

// The row of a schedule: the scheduler's column sets, one line per set but the
// splits' set (one line in single-line mode). In two-line mode the frequency and
// occurrence columns are drawn smaller and greyed.
class ZVScheduledTransactionCell : public ZVAbstractTransactionCell {
    Q_OBJECT
public:
    ZVScheduledTransactionCell(ZVSchedulerDataSource* dataSource, bool small, QWidget* parent = nullptr);
    ~ZVScheduledTransactionCell() override;

    QFont fontForDrawingValue(const QVariant& value, const QBColumn* column) const override;
    QColor colorForDrawingValue(const QVariant& value, const QBColumn* column) const override;
    static bool drawsSecondary(const QBColumn* column);
    // The texts drawn for the schedule, line by line.
    QList<QStringList> drawnTexts() const;
    void setObjectValue(QBRuntimeObject* object) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QBColumnsSet*> drawnSets() const;
    ZVSchedulerDataSource* scheduler_;
    bool small_;
};
