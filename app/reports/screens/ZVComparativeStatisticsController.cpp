/*
 * Sizes the columns of the comparative table and keeps its title column in sight while the user
 * scrolls sideways. Each change of the horizontal scroll bar restarts a single-shot timer, and its
 * timeout moves the title's header section; each model reset fits the widths again. Only the
 * visual order changes: the title remains logical column 0, which the other methods rely on to
 * find it.
 */
#include "ZVComparativeStatisticsController.h"

#include "ZVComparativeStatisticsDataSource.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace {

// In milliseconds.
constexpr int MoveDelay = 500;
constexpr int MinimumColumnWidth = 100;
constexpr int MaximumColumnWidth = 200;
constexpr int TitleColumnWidth = 220;

} // namespace

ZVComparativeStatisticsController::ZVComparativeStatisticsController(QObject* parent)
    : ZVStatisticsController(std::make_unique<ZVComparativeStatisticsDataSource>(), parent)
{
    moveTimer_.setSingleShot(true);
    moveTimer_.setInterval(MoveDelay);
    connect(&moveTimer_, &QTimer::timeout, this, &ZVComparativeStatisticsController::moveTitleColumn);
}

ZVComparativeStatisticsController::~ZVComparativeStatisticsController()
{
    moveTimer_.stop();
}

ZVComparativeStatisticsDataSource* ZVComparativeStatisticsController::comparativeDataSource() const
{
    return static_cast<ZVComparativeStatisticsDataSource*>(dataSource());
}

void ZVComparativeStatisticsController::loadView()
{
    ZVStatisticsController::loadView();
    QTreeView* tree = treeView();
    tree->setObjectName(QStringLiteral("comparativeTable"));
    // Interactive sections keep the widths fitColumns gives them, and without a stretched last
    // section the columns may add up to more or less than the view.
    tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    tree->header()->setStretchLastSection(false);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A scroll restarts the wait: the column moves once, after the last movement.
    connect(tree->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { moveTimer_.start(); });
    connect(dataSource(), &QAbstractItemModel::modelReset, this, &ZVComparativeStatisticsController::fitColumns);
}

int ZVComparativeStatisticsController::titleColumnPosition()
{
    return treeView()->header()->visualIndex(0);
}

void ZVComparativeStatisticsController::fitColumns()
{
    QTreeView* tree = treeView();
    QHeaderView* header = tree->header();
    header->resizeSection(0, TitleColumnWidth);
    const QFontMetrics metrics(tree->font());
    ZVStatisticsDataSource* rows = dataSource();
    // Logical indexes, so the title is skipped wherever it has been moved to.
    for (int column = 1; column < header->count(); ++column) {
        // The header's title and the top rows' amounts (the largest ones), with some air.
        int wanted = header->sectionSizeHint(column);
        for (int row = 0; row < rows->rowCount(); ++row)
            wanted = std::max(wanted, metrics.horizontalAdvance(rows->index(row, column).data().toString()) + 16);
        // A wanted width of 64 becomes 100, 150 stays, and 260 becomes 200.
        header->resizeSection(column, std::clamp(wanted, MinimumColumnWidth, MaximumColumnWidth));
    }
}

// With amount columns of 100 each and a scroll of 150, the first brings running to 100 and the
// second to 200, which ends the loop with target 2: the title lands after two columns. A column
// partly scrolled out counts as out. At a scroll of 0 the target is 0, so the title returns to the
// front.
void ZVComparativeStatisticsController::moveTitleColumn()
{
    QTreeView* tree = treeView();
    QHeaderView* header = tree->header();
    const int left = tree->horizontalScrollBar()->value();
    const int current = header->visualIndex(0);
    // The title goes right after the columns scrolled out on the left.
    int running = 0;
    int target = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // The title's own width is left out, so the target does not depend on where the title
        // stands now.
        if (logical == 0)
            continue;
        if (running >= left)
            break;
        // A hidden column takes no width but still holds a visual place, so it is counted in the
        // target.
        if (!header->isSectionHidden(logical))
            running += header->sectionSize(logical);
        ++target;
    }
    if (target != current)
        header->moveSection(current, target);
}

void ZVComparativeStatisticsController::restoreTitleColumn()
{
    QHeaderView* header = treeView()->header();
    if (header->visualIndex(0) != 0)
        header->moveSection(header->visualIndex(0), 0);
}
