/*
 * Presents a tree of statistics items as a Qt item model and turns the same rows into CSV text,
 * drag data and transaction previews. An index carries a raw pointer to its item, so indexes are
 * valid only as long as the statistics they were made from, and setStatistics swaps those inside a
 * model reset. Row lookups go through visibleChildren, which either passes on an item's own list
 * or reads the lists prepared by setStatistics when the last grouping level is hidden. Cells,
 * printed pages and exports all take their text from textOfItem.
 */
#include "ZVStatisticsDataSource.h"

#include "library/screens/ZVTransactionsPreviews.h"

#include "accounts/ZVCurrency.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBPercentageFormatter.h"
#include "platform/QBLocalizedString.h"
#include "reports/ZVReport.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsItem.h"
#include "window/QBViewController.h"

#include <QDir>
#include <QFont>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

ZVStatisticsDataSource::ZVStatisticsDataSource(QStringList columns, QObject* parent)
    : QAbstractItemModel(parent)
    , columns_(std::move(columns))
{
}

ZVStatisticsDataSource::~ZVStatisticsDataSource() = default;

QStringList ZVStatisticsDataSource::splitsReportColumns()
{
    return {TitleColumn, QStringLiteral("expense"), QStringLiteral("expenseRatio"), QStringLiteral("income"),
            QStringLiteral("incomeRatio"), QStringLiteral("total")};
}

QStringList ZVStatisticsDataSource::taxesReportColumns()
{
    return {TitleColumn, QStringLiteral("expenseWithoutTaxes"), QStringLiteral("taxesOnPurchases"), QStringLiteral("expense"),
            QStringLiteral("incomeWithoutTaxes"), QStringLiteral("taxesOnSales"), QStringLiteral("income"),
            QStringLiteral("taxes")};
}

void ZVStatisticsDataSource::setStatistics(std::shared_ptr<ZVStatistics> statistics)
{
    // The swap lies inside the reset because views hold indexes pointing into the old items, which
    // may be freed by the assignment below. The prepared lists are keyed by item address, so they
    // are cleared on each call, even when nothing will be hidden.
    beginResetModel();
    statistics_ = std::move(statistics);
    visibleChildren_.clear();
    const ZVReport* report = statistics_ ? statistics_->report() : nullptr;
    if (report && statistics_->rootItem() && shouldHideLastGroupingKeyPath() && !report->groupingKeyPaths().isEmpty())
        collectVisibleChildren(statistics_->rootItem(), report->groupingKeyPaths().last());
    endResetModel();
}

// Stores the shown children of the item and of each shown item below it. A hidden child is skipped
// together with its subtree, so it gets no entry of its own. An item whose children are all hidden
// gets an empty list.
void ZVStatisticsDataSource::collectVisibleChildren(const ZVStatisticsItem* item, const ZVStatisticsGroupingKeyPath* hidden)
{
    // Filled before it is stored: the calls below grow the hash, which moves its values.
    QList<ZVStatisticsItem*> shown;
    for (ZVStatisticsItem* child : item->items()) {
        if (child->groupingKeyPath() == hidden)
            continue;
        shown << child;
        collectVisibleChildren(child, hidden);
    }
    visibleChildren_.insert(item, shown);
}

// Returns a reference, so a shared empty list stands in where there is nothing to refer to. While
// a level is hidden, the reference points into the hash and holds only until the next
// setStatistics.
const QList<ZVStatisticsItem*>& ZVStatisticsDataSource::visibleChildren(const ZVStatisticsItem* item) const
{
    static const QList<ZVStatisticsItem*> none;
    if (!item)
        item = statistics_ ? statistics_->rootItem() : nullptr;
    if (!item)
        return none;
    if (!shouldHideLastGroupingKeyPath())
        return item->items();
    const auto found = visibleChildren_.constFind(item);
    return found == visibleChildren_.constEnd() ? none : found.value();
}

bool ZVStatisticsDataSource::shouldHighlightTopItems() const
{
    const ZVReport* report = statistics_ ? statistics_->report() : nullptr;
    // Counts the levels that are shown. Two levels give 2 > 1 and bold top rows; with the last one
    // hidden, 2 - 1 = 1 leaves the rows plain.
    return report && report->groupingKeyPaths().size() - (shouldHideLastGroupingKeyPath() ? 1 : 0) > 1;
}

QString ZVStatisticsDataSource::fileNameForExporting() const
{
    const ZVReport* report = statistics_ ? statistics_->report() : nullptr;
    return report ? report->name() : QString();
}

// Null means that the index can have no rows: there are no statistics, or the index is not in the
// first column. By the convention of Qt's item models, only cells of column 0 have children.
const QList<ZVStatisticsItem*>* ZVStatisticsDataSource::childrenOf(const QModelIndex& parent) const
{
    if (!statistics_ || !statistics_->rootItem())
        return nullptr;
    if (!parent.isValid())
        return &visibleChildren(statistics_->rootItem());
    if (parent.column() != 0)
        return nullptr;
    return &visibleChildren(itemAtIndex(parent));
}

// The pointer is taken as it is, so the index must come from this model and from the statistics it
// holds now.
ZVStatisticsItem* ZVStatisticsDataSource::itemAtIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<ZVStatisticsItem*>(index.internalPointer()) : nullptr;
}

// Finds the row by searching the shown children of the item's holder, so the cost grows with the
// number of siblings. The root, and an item on a hidden level, give an invalid index.
QModelIndex ZVStatisticsDataSource::indexOfItem(ZVStatisticsItem* item, int column) const
{
    const ZVStatisticsItem* root = statistics_ ? statistics_->rootItem() : nullptr;
    if (!item || !root || item == root)
        return {};
    // Total and Average sit in the root's list without the root as parent.
    const ZVStatisticsItem* holder = item->parent() ? item->parent() : root;
    const qsizetype row = visibleChildren(holder).indexOf(item);
    return row < 0 ? QModelIndex() : createIndex(int(row), column, item);
}

QModelIndex ZVStatisticsDataSource::index(int row, int column, const QModelIndex& parent) const
{
    const QList<ZVStatisticsItem*>* children = childrenOf(parent);
    if (!children || row < 0 || row >= children->size() || column < 0 || column >= columns_.size())
        return {};
    return createIndex(row, column, children->at(row));
}

QModelIndex ZVStatisticsDataSource::parent(const QModelIndex& child) const
{
    const ZVStatisticsItem* item = itemAtIndex(child);
    // The parent of a top row is the root, which indexOfItem answers with an invalid index, as Qt
    // expects for top rows. The column is left at 0, the one in which childrenOf finds rows.
    return item ? indexOfItem(item->parent()) : QModelIndex();
}

int ZVStatisticsDataSource::rowCount(const QModelIndex& parent) const
{
    const QList<ZVStatisticsItem*>* children = childrenOf(parent);
    return children ? int(children->size()) : 0;
}

int ZVStatisticsDataSource::columnCount(const QModelIndex&) const
{
    return int(columns_.size());
}

QString ZVStatisticsDataSource::textOfItem(const ZVStatisticsItem* item, const QString& column) const
{
    if (!item)
        return {};
    if (column == TitleColumn)
        return item->title();
    if (isRatioColumn(column)) {
        // Reading statistics_ without a test relies on the caller: an item passed in belongs to
        // the statistics held here, so they exist.
        if (item == statistics_->totalItem() || item == statistics_->averageItem())
            return {};
        return QBPercentageFormatter::formatValue(item->valueForKeyPath(column), 2);
    }
    return QBCurrencyFormatter::formatValue(item->valueForKeyPath(column), item->currency());
}

QVariant ZVStatisticsDataSource::data(const QModelIndex& index, int role) const
{
    const ZVStatisticsItem* item = itemAtIndex(index);
    if (!item)
        return {};
    const QString& column = columns_.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return textOfItem(item, column);
    case Qt::DecorationRole:
        return column == TitleColumn && !item->icon().isNull() ? QVariant(item->icon()) : QVariant();
    case Qt::TextAlignmentRole:
        return column == TitleColumn ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::FontRole: {
        QFont font;
        // A row without a valid parent is a top row, and Total and Average count as such.
        font.setBold(!index.parent().isValid() && shouldHighlightTopItems());
        font.setItalic(isRatioColumn(column));
        return font;
    }
    default:
        return {};
    }
}

QVariant ZVStatisticsDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns_.size())
        return {};
    // The column's identifier is part of the lookup key: "expense" asks for
    // "StatisticsColumn.expense".
    return QBLocalizedString(QStringLiteral("StatisticsColumn.") + columns_.at(section));
}

// CSV ---------------------------------------------------------------------------------------------

namespace {

// Quotes a field only when the separator, a quote or a line break would split or blur it, and
// doubles the quotes inside. So a;b becomes "a;b" when the separator is a semicolon but stays bare
// when it is a tab.
QString quotedField(QString text, const QString& separator)
{
    if (!text.contains(separator) && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

} // namespace

QList<const ZVStatisticsItem*> ZVStatisticsDataSource::allRows() const
{
    QList<const ZVStatisticsItem*> rows;
    // A std::function because a lambda has no name by which to call itself. Each row is added
    // before its children.
    const std::function<void(const ZVStatisticsItem*)> walk = [&](const ZVStatisticsItem* parent) {
        for (const ZVStatisticsItem* item : visibleChildren(parent)) {
            rows << item;
            walk(item);
        }
    };
    if (statistics_ && statistics_->rootItem())
        walk(statistics_->rootItem());
    return rows;
}

QString ZVStatisticsDataSource::CSVData(const QList<const ZVStatisticsItem*>& items, const QString& separator) const
{
    QStringList lines;
    QStringList titles;
    for (int column = 0; column < columnCount(); ++column)
        titles << quotedField(headerData(column, Qt::Horizontal).toString(), separator);
    lines << titles.join(separator);
    // An empty list selects all rows, so callers can't ask for a header alone. The fields hold the
    // formatted text of the cells, not raw numbers.
    for (const ZVStatisticsItem* item : items.isEmpty() ? allRows() : items) {
        QStringList fields;
        for (const QString& column : columns_)
            fields << quotedField(textOfItem(item, column), separator);
        lines << fields.join(separator);
    }
    return lines.join(u'\n') + u'\n';
}

Qt::ItemFlags ZVStatisticsDataSource::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    if (index.isValid())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList ZVStatisticsDataSource::mimeTypes() const
{
    return {QStringLiteral("text/plain"), QStringLiteral("text/uri-list")};
}

QMimeData* ZVStatisticsDataSource::mimeData(const QModelIndexList& indexes) const
{
    QList<const ZVStatisticsItem*> items;
    // A drag passes an index for each cell of a row. Taking those of column 0 alone lists each row
    // once.
    for (const QModelIndex& index : indexes)
        if (index.column() == 0)
            if (const ZVStatisticsItem* item = itemAtIndex(index))
                items << item;
    auto* data = new QMimeData;
    data->setText(CSVData(items, QStringLiteral("\t")));
    // When the file can't be written, the drag still carries the tab-separated text, only without
    // a URL.
    if (const QString path = writeCSVFile(items); !path.isEmpty())
        data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

QString ZVStatisticsDataSource::writeCSVFile(const QList<const ZVStatisticsItem*>& items) const
{
    // A folder of its own (readable by the user alone) so that the file keeps the report's name.
    QTemporaryDir folder(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(QStringLiteral("ZVReportXXXXXX")));
    if (!folder.isValid())
        return {};
    // The folder must outlast this function, because the drop target reads the file later. Whoever
    // takes the path is left to remove the folder.
    folder.setAutoRemove(false);
    QString name = fileNameForExporting();
    // Turns the report's name into one path component: "Spending/2026" becomes "Spending:2026".
    // Leading dots go as well, since they would make a hidden file, and a name with nothing left
    // but blanks falls back to "Report".
    name.replace(u'/', u':');
    name.remove(QChar(0));
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Report");
    QSaveFile file(QDir(folder.path()).filePath(name.left(200) + QStringLiteral(".csv")));
    const QByteArray bytes = CSVData(items, QStringLiteral(";")).toUtf8();
    // QSaveFile writes to a temporary file and puts it under the final name in commit, so a failed
    // write leaves no partial CSV file at that path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {};
    return file.fileName();
}

// Preview ---------------------------------------------------------------------------------------

std::unique_ptr<QBViewController>
ZVStatisticsDataSource::previewViewControllerForObjects(const QList<const ZVStatisticsItem*>& items) const
{
    // A set, so a transaction that stands behind several of the rows is listed once.
    QSet<ZVTransaction*> transactions;
    for (const ZVStatisticsItem* item : items)
        if (item)
            transactions |= item->transactions();
    return ZVTransactionsPreviews::previewForTransactions(transactions, databaseManager_, tableView_ ? tableView_->width() : 0);
}
