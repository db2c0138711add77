#pragma once

#include "ZVStatisticsDataSource.h"

#include "platform/QBDecimal.h"
#include "reports/ZVStatisticsGroupKey.h"

#include <QList>

// The comparative table: the statistics without their last level as rows, one
// column per group of that level (typically the periods, oldest first) and an
// optional total column. A cell is the row's value at the report's comparison key
// path within the column's group; a row above the last level sums the rows below
// it, converted into its currency. Columns are told apart by position, never by
// their titles: two groups may share a title, and a group may be titled "total".
class ZVComparativeStatisticsDataSource : public ZVStatisticsDataSource {
    Q_OBJECT
public:
    static inline const QString TotalColumn = QStringLiteral("total");
    struct GroupColumn {
        ZVStatisticsGroupKey key;
        QString title;
    };

    explicit ZVComparativeStatisticsDataSource(QObject* parent = nullptr);

    bool shouldHideLastGroupingKeyPath() const override { return true; }
    // The columns for the next statistics (set before them).
    void setGroupColumns(const QList<GroupColumn>& groups, bool total);
    const QList<GroupColumn>& groupColumns() const { return groups_; }

    // A group column's value for an item; the total column's is the item's own.
    QBDecimal valueOfItem(const ZVStatisticsItem* item, int column) const;
    QString textOfItem(const ZVStatisticsItem* item, const QString& column) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The key path compared: the report's, else the total.
    QString comparisonKeyPath() const;

private:
    QBDecimal valueForGroup(const ZVStatisticsItem* item, const ZVStatisticsGroupKey& key) const;
    int groupIndexOfColumn(const QString& column) const;

    QList<GroupColumn> groups_;
};
