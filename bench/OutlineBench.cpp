// The outline view of the lists, offscreen, over 100k and 1M rows: a model
// reset with the first paint, one edited row, one re-sorted row, painting a
// screen of rows after a page scroll, a click and a selection at the end of
// the rows, and expanding 10k groups. The floor is the same view over a
// minimal flat item model.
#include "foundation/QBObserver.h"
#include "platform/QBClass.h"
#include "platform/QBSortDescriptor.h"
#include "window/QBOutlineView.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBTreeNodesDataSource.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times an outline view fed by an observed tree of items, and a plain QTreeView over a trivial
// model as the floor. Outline builds the whole chain: items, an observer inside a data source, a
// sections controller and the view. Setters on an item only announce a change; update() runs the
// observer's pass, and paint() then forces the drawing, so a benchmark of an edit needs both, in
// that order. The benchmarks call loadSections before they look up nodes or scroll.
class OutlineItem : public QBRuntimeObject {
    QB_RUNTIME_CLASS(OutlineItem)
public:
    explicit OutlineItem(bool leaf = true) : leaf_(leaf) {}
    bool isLeaf() const { return leaf_; }
    int rank() const { return rank_; }
    void setRank(int rank) { setAndNotify(rank_, rank, u"rank"); }
    QString name() const { return name_; }
    void setName(const QString& name) { setAndNotify(name_, name, u"name"); }
    // A leaf answers with an invalid QVariant, while a group without rows answers with an empty
    // list.
    QVariant items() const { return leaf_ ? QVariant() : qbWrapList(items_); }
    // The item is stored before the notification, so the index named is that of the new last
    // element: after a third append, 2. Only the pointer is kept; the item must be owned
    // elsewhere.
    void append(OutlineItem* item)
    {
        items_.append(item);
        didChangeValueForKey(u"items", QBKeyValueChange::insertion({items_.size() - 1}));
    }

private:
    bool leaf_;
    int rank_ = 0;
    QString name_;
    QList<OutlineItem*> items_;
};

// groups == 0: a flat list of rows; otherwise rows spread over that many groups.
struct Outline {
    Outline(int rows, int groups)
    {
        root = make(false);
        OutlineItem* parent = root;
        for (int row = 0; row < rows; ++row) {
            // With 100000 rows and 10000 groups the quotient is 10, so rows 0, 10, 20 and so on
            // open a group. Row 0 always opens one, so no row lands directly under the root.
            // Testing groups first avoids a division by zero for a flat list; otherwise rows must
            // be at least groups, or the quotient is 0.
            if (groups && row % (rows / groups) == 0) {
                parent = make(false);
                // A group takes the rank of its first row, so sorting by rank keeps the groups in
                // the order they were made.
                parent->setRank(row);
                root->append(parent);
            }
            OutlineItem* item = make(true);
            item->setName(QStringLiteral("row %1").arg(row));
            item->setRank(row);
            parent->append(item);
        }
        auto dataSource = std::make_unique<QBTreeNodesDataSource>(QStringLiteral("Rows"));
        dataSource->setObserver(std::make_unique<QBObserver>(QStringLiteral("items"), QStringLiteral("items"), QStringLiteral("leaf")));
        dataSource->observer()->setUpdateKeyPaths({QStringLiteral("rank"), QStringLiteral("name")});
        dataSource->observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("rank"))});
        dataSource->observer()->setObservedObject(root);
        dataSource->observer()->makeUpdates();
        // The local pointer is empty after this move; from here on the data source is reached
        // through the controller, as update() does.
        controller.setDataSource(std::move(dataSource));
        view = new QBOutlineView;
        view->resize(600, 800);
        view->setAutosaveExpandedItems(false);
        controller.setTreeView(view);
    }
    // Each item is allocated on its own, so the pointers held by root and by the groups stay good
    // when the vector reallocates.
    OutlineItem* make(bool leaf)
    {
        items.push_back(std::make_unique<OutlineItem>(leaf));
        return items.back().get();
    }
    // grab() renders the viewport at once instead of waiting for the event loop, so the painting
    // falls inside the timed loop.
    void paint() { view->viewport()->grab(); }
    void update() { controller.dataSource()->observer()->makeUpdates(); }

    // Declared before controller and so destroyed after it: the observer reached through the
    // controller works on these items.
    std::vector<std::unique_ptr<OutlineItem>> items;
    OutlineItem* root = nullptr;
    QBSingleDataSourceSectionsController controller;
    QBOutlineView* view = nullptr;
};

class FlatModel : public QAbstractListModel {
public:
    explicit FlatModel(int rows) : rows_(rows) {}
    // Rows have no children. Without the check for a valid parent, a tree view would find the full
    // list again under every row.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    // The text is made when asked for, so the model stores nothing per row and its cost stays low
    // at any size.
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("row %1").arg(index.row())) : QVariant();
    }
    // Nothing changes between the two calls; the reset alone makes the view drop what it knows of
    // the rows and ask again.
    void reset() { beginResetModel(); endResetModel(); }

private:
    int rows_;
};

void BM_ResetAndFirstPaint(benchmark::State& state)
{
    Outline outline(int(state.range(0)), 0);
    for (auto _ : state) {
        outline.controller.loadSections();
        outline.paint();
    }
}

void BM_OneEditedRow(benchmark::State& state)
{
    Outline outline(int(state.range(0)), 0);
    outline.controller.loadSections();
    // The fourth row, near the top of the unscrolled view, so the paint after each edit includes
    // it.
    OutlineItem* item = static_cast<OutlineItem*>(outline.controller.dataSource()->nodes().at(3)->representedObject());
    int round = 0;
    for (auto _ : state) {
        item->setName(QStringLiteral("edited %1").arg(++round));
        outline.update();
        outline.paint();
    }
}

void BM_OneResortedRow(benchmark::State& state)
{
    Outline outline(int(state.range(0)), 0);
    outline.controller.loadSections();
    const int rows = int(state.range(0));
    // Looked up once, before the loop: the object stays the same while its row moves.
    OutlineItem* item = static_cast<OutlineItem*>(outline.controller.dataSource()->nodes().at(rows / 2)->representedObject());
    int round = 0;
    for (auto _ : state) {
        // Initial ranks run from 0 to rows - 1, so both values lie outside them. With 100000 rows,
        // round 1 sets -1 and round 2 sets 200000, and every round really moves the row.
        item->setRank(++round % 2 ? -1 : rows * 2); // to the top, then to the end
        outline.update();
        outline.paint();
    }
}

void BM_PageScrollPaint(benchmark::State& state)
{
    Outline outline(int(state.range(0)), 0);
    outline.controller.loadSections();
    // Takes the first layout and paint out of the figure.
    outline.paint();
    QScrollBar* bar = outline.view->verticalScrollBar();
    for (auto _ : state) {
        // Goes back to the top when a further page would pass the end: with value 950, page step
        // 100 and maximum 1000, 1050 is too far and the bar is set to 0. Otherwise the bar would
        // stay at its maximum and later rounds would not scroll.
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        outline.paint();
    }
}

// A click on a row at the end of the list, and a selection made there by a call: what is
// asked of rows off screen, the view laid out again before each (nothing measured yet; a
// few iterations, as each layout is paused out of the figure).
void clickRow(QAbstractItemView* view, int round)
{
    // Viewport coordinates, so the view must already be scrolled to the rows meant. The height
    // alternates between 50 for odd rounds and 30 for even ones.
    const QPoint at(20, 30 + 20 * (round % 2));
    const QPoint global = view->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers directly and does not take the event over, so the event may live on the
    // stack and its handling is finished when the call returns.
    QApplication::sendEvent(view->viewport(), &press);
    // The buttons argument is the state after the event: the left button is held after a press,
    // and none after a release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
}

void BM_ClickRowAtTheEnd(benchmark::State& state)
{
    Outline outline(int(state.range(0)), 0);
    outline.controller.loadSections();
    outline.view->scrollToBottom();
    outline.paint();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        outline.view->doItemsLayout();
        state.ResumeTiming();
        clickRow(outline.view, ++round);
    }
}

void BM_SelectRowAtTheEnd(benchmark::State& state)
{
    Outline outline(int(state.range(0)), 0);
    outline.controller.loadSections();
    outline.view->scrollToBottom();
    outline.paint();
    QAbstractItemModel* model = outline.view->model();
    // Two rows taken in turn, so each selection differs from the one before. Plain model indexes
    // hold only while the model stays unchanged; the loop just lays out the view and selects.
    const QModelIndex rows[] = {model->index(model->rowCount() - 1, 0), model->index(model->rowCount() - 2, 0)};
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        outline.view->doItemsLayout();
        state.ResumeTiming();
        outline.view->selectionModel()->select(rows[++round % 2], QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        benchmark::DoNotOptimize(outline.view->selectedRowIndexes());
    }
}

void BM_Expand10kGroups(benchmark::State& state)
{
    // The argument counts the rows, not the groups: 100000 gives 10 rows per group, 1000000 gives
    // 100.
    Outline outline(int(state.range(0)), 10000);
    outline.controller.loadSections();
    for (auto _ : state) {
        state.PauseTiming();
        // Every round must start with closed groups, or there would be nothing left to expand.
        outline.view->collapseAll();
        state.ResumeTiming();
        outline.view->expandEverything();
        outline.paint();
    }
}

void BM_FloorResetAndFirstPaint(benchmark::State& state)
{
    // Declared before the view, so that it outlives the view that shows it.
    FlatModel model(int(state.range(0)));
    QTreeView view;
    // Lets the view take one row's height for all of them instead of measuring each row.
    view.setUniformRowHeights(true);
    view.resize(600, 800);
    view.setModel(&model);
    for (auto _ : state) {
        model.reset();
        view.viewport()->grab();
    }
}

void BM_FloorClickRowAtTheEnd(benchmark::State& state)
{
    FlatModel model(int(state.range(0)));
    QTreeView view;
    view.setUniformRowHeights(true);
    view.resize(600, 800);
    view.setModel(&model);
    view.scrollToBottom();
    view.viewport()->grab();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.doItemsLayout();
        state.ResumeTiming();
        // The same two events as for the outline view, so the two figures can be compared.
        clickRow(&view, ++round);
    }
}

void BM_FloorPageScrollPaint(benchmark::State& state)
{
    FlatModel model(int(state.range(0)));
    QTreeView view;
    view.setUniformRowHeights(true);
    view.resize(600, 800);
    view.setModel(&model);
    view.viewport()->grab();
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        view.viewport()->grab();
    }
}

} // namespace

// The observer finds the items through these names: "items" and "leaf" are given to its
// constructor, "rank" and "name" are its update key paths. A key renamed here must be renamed
// there and in the notifications.
QB_DEFINE_RUNTIME_CLASS(OutlineItem, QBRuntimeObject, [](QBClassBuilder<OutlineItem>& c) {
    c.property("rank", &OutlineItem::rank, &OutlineItem::setRank);
    c.property("name", &OutlineItem::name, &OutlineItem::setName);
    c.property("leaf", &OutlineItem::isLeaf);
    c.list("items", &OutlineItem::items);
})

BENCHMARK(BM_ResetAndFirstPaint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorResetAndFirstPaint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneEditedRow)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneResortedRow)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageScrollPaint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorPageScrollPaint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectRowAtTheEnd)->Arg(100000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickRowAtTheEnd)->Arg(100000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorClickRowAtTheEnd)->Arg(100000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand10kGroups)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes Qt's own options out of the arguments first, which leaves the rest for the benchmark
    // library to parse.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
