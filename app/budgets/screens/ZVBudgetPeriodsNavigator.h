#pragma once

#include "foundation/QBDuration.h"
#include "platform/QBKeyValueObserving.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>
#include <vector>

class QTreeWidget;
class QWidget;
class ZVBudgetItem;
class ZVBudgetItemPeriodsGroup;
class ZVCurrency;

// The side list of the periods screen: the span of the items cut into
// periods of the first item's duration, newest first, one row per period
// with its expense, income, result and net total. Selecting rows makes every
// item display its periods of those rows. Main thread only.
class ZVBudgetPeriodsNavigator : public QObject {
    Q_OBJECT
public:
    enum Column { TitleColumn, ExpenseColumn, IncomeColumn, ResultColumn, TotalColumn };

    explicit ZVBudgetPeriodsNavigator(QObject* parent = nullptr);
    ~ZVBudgetPeriodsNavigator() override;

    QWidget* view();
    const QList<ZVBudgetItem*>& items() const { return items_; }
    // The span runs from the earliest start among the items to the latest
    // end (today when one has no end); an equal list does nothing.
    void setItems(const QList<ZVBudgetItem*>& items);
    const QDateTime& startDate() const { return startDate_; }
    const QDateTime& endDate() const { return endDate_; }
    const QBDuration& duration() const { return duration_; }
    void setStartDate(const QDateTime& date);
    void setEndDate(const QDateTime& date);
    void setDuration(const QBDuration& duration);

    // The rows, newest first.
    std::vector<ZVBudgetItemPeriodsGroup*> groups() const;
    // Every item displays its periods of those rows; none selected leaves them.
    void selectGroups(const QList<qsizetype>& rows);
    void setNeedsReload();
    void reloadData();

private:
    ZVCurrency* sharedCurrency() const;
    void fillRow(qsizetype row);
    void fillChangedRows();

    QPointer<QTreeWidget> view_;
    QList<ZVBudgetItem*> items_;
    QDateTime startDate_;
    QDateTime endDate_;
    QBDuration duration_ = QBDuration::durationWithMonths(1);
    std::vector<std::unique_ptr<ZVBudgetItemPeriodsGroup>> groups_;
    std::vector<QBObservation> observations_;
    std::vector<QBObservation> rowObservations_;
    QSet<qsizetype> changedRows_;
};
