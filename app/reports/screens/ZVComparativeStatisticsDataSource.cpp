/*
 * Supplies the cells and headers of a table whose columns are groups of the statistics' last
 * level. setGroupColumns names each column by its position in the group list, and later lookups
 * turn that name back into a position to reach the group's key and title. Cell texts are the
 * formatted result of valueOfItem, which reads the item itself for the total and searches or sums
 * its descendants for a group.
 */
#include "ZVComparativeStatisticsDataSource.h"

#include "accounts/ZVCurrency.h"
#include "foundation/QBCurrencyFormatter.h"
#include "platform/QBLocalizedString.h"
#include "reports/ZVReport.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsItem.h"

namespace {

const QString GroupColumnPrefix = QStringLiteral("group.");

// Multiplies by the ratio of the rates: 10 at a source rate of 2 and a target rate of 4 gives 10 *
// (2 / 4) = 5. The value comes back unchanged when a currency is missing, both are the same, a
// rate is not a number, or the target rate is zero and could not be divided by.
QBDecimal convertedInto(const QBDecimal& value, const ZVCurrency* from, const ZVCurrency* to)
{
    if (!from || !to || from == to)
        return value;
    const QBDecimal fromRate = from->changeRate();
    const QBDecimal toRate = to->changeRate();
    if (fromRate.isNaN() || toRate.isNaN() || toRate.isZero())
        return value;
    return value.decimalNumberByMultiplyingBy(std::optional<QBDecimal>(fromRate / toRate), to);
}

} // namespace

ZVComparativeStatisticsDataSource::ZVComparativeStatisticsDataSource(QObject* parent)
    : ZVStatisticsDataSource({TitleColumn}, parent)
{
}

void ZVComparativeStatisticsDataSource::setGroupColumns(const QList<GroupColumn>& groups, bool total)
{
    // The groups and the column names change within one model reset, so that views do not meet a
    // name whose group is not there yet.
    beginResetModel();
    groups_ = groups;
    QStringList columns{TitleColumn};
    // Two groups with a total give the title column, "group.0", "group.1" and "total".
    for (qsizetype i = 0; i < groups_.size(); ++i)
        columns << GroupColumnPrefix + QString::number(i);
    if (total)
        columns << TotalColumn;
    setColumns(columns);
    endResetModel();
}

// The fallback is a key path of the item; it merely shares its text with the total column's name.
QString ZVComparativeStatisticsDataSource::comparisonKeyPath() const
{
    const ZVReport* report = statistics() ? statistics()->report() : nullptr;
    const QString keyPath = report ? report->comparisonKeyPath() : QString();
    return keyPath.isEmpty() ? QStringLiteral("total") : keyPath;
}

// With three groups "group.1" gives 1, while "group.3", "total" and the title column give -1.
int ZVComparativeStatisticsDataSource::groupIndexOfColumn(const QString& column) const
{
    if (!column.startsWith(GroupColumnPrefix))
        return -1;
    bool ok = false;
    const int index = column.mid(GroupColumnPrefix.size()).toInt(&ok);
    return ok && index >= 0 && index < groups_.size() ? index : -1;
}

// The first child on the last level with this key answers directly. Otherwise the search goes down
// through the children and adds up what they return: two rows below with 30 and 20 in the group
// make 50. An item without children ends the recursion with zero.
QBDecimal ZVComparativeStatisticsDataSource::valueForGroup(const ZVStatisticsItem* item, const ZVStatisticsGroupKey& key) const
{
    const ZVReport* report = statistics() ? statistics()->report() : nullptr;
    const ZVStatisticsGroupingKeyPath* last = report && !report->groupingKeyPaths().isEmpty()
        ? report->groupingKeyPaths().last()
        : nullptr;
    const QString keyPath = comparisonKeyPath();
    for (const ZVStatisticsItem* child : item->items())
        if (child->groupingKeyPath() == last && child->key() == key)
            return child->valueForKeyPath(keyPath);
    // Above the last level: the rows below, each in this row's currency.
    QBDecimal sum = QBDecimal::zero();
    for (const ZVStatisticsItem* child : item->items()) {
        // Converted at each step up, so the sum stays in one currency even when the children
        // differ.
        const QBDecimal value = convertedInto(valueForGroup(child, key), child->currency(), item->currency());
        sum = sum.decimalNumberByAdding(std::optional<QBDecimal>(value), item->currency());
    }
    return sum;
}

// A null item, a column out of range and the title column all give zero.
QBDecimal ZVComparativeStatisticsDataSource::valueOfItem(const ZVStatisticsItem* item, int column) const
{
    if (!item || column < 0 || column >= columns().size())
        return QBDecimal::zero();
    const QString& identifier = columns().at(column);
    if (identifier == TotalColumn)
        return item->valueForKeyPath(comparisonKeyPath());
    const int group = groupIndexOfColumn(identifier);
    return group < 0 ? QBDecimal::zero() : valueForGroup(item, groups_.at(group).key);
}

QString ZVComparativeStatisticsDataSource::textOfItem(const ZVStatisticsItem* item, const QString& column) const
{
    if (!item || column == TitleColumn)
        return ZVStatisticsDataSource::textOfItem(item, column);
    // Column names are unique, so indexOf finds the right position even when two groups share a
    // title. An unknown name gives -1, which valueOfItem answers with zero.
    return QBCurrencyFormatter::formatValue(valueOfItem(item, int(columns().indexOf(column))), item->currency());
}

QVariant ZVComparativeStatisticsDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns().size())
        return {};
    const QString& identifier = columns().at(section);
    if (role == Qt::TextAlignmentRole)
        return identifier == TitleColumn ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    // Tested before the group lookup, which gives -1 for the total as it does for the title
    // column, whose header comes from the base class.
    if (identifier == TotalColumn)
        return QBLocalizedString(QStringLiteral("Total"));
    const int group = groupIndexOfColumn(identifier);
    return group < 0 ? ZVStatisticsDataSource::headerData(section, orientation, role) : QVariant(groups_.at(group).title);
}
