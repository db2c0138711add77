// A grouped list over 10k, 100k and 1M rows, grouped by month (30 rows a month): one
// edited row per burst (regroup, one reset, expansion and selection restored), beside
// the flat data source's reset of the same rows (the floor); and the CSV export of
// 100k rows beside the CSV writer alone.
#include "foundation/QBCSVWriter.h"
#include "foundation/QBObserver.h"
#include "platform/QBClass.h"
#include "window/QBGroupsController.h"
#include "window/QBMasterTreeNodesDataSource.h"
#include "window/QBOutlineView.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBTreeNodesDataSource.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Serves both as the root and as the rows. The two setters report their key through setAndNotify,
// while append and leaf_ change the object silently, so the tree has to be complete before an
// observer is attached. The child list only borrows its items; Rows owns them.
class GroupedItem : public QBRuntimeObject {
    QB_RUNTIME_CLASS(GroupedItem)
public:
    int month() const { return month_; }
    void setMonth(int month) { setAndNotify(month_, month, u"month"); }
    QString name() const { return name_; }
    void setName(const QString& name) { setAndNotify(name_, name, u"name"); }
    QVariant items() const { return qbWrapList(items_); }
    void append(GroupedItem* item) { items_.append(item); }
    bool isLeaf() const { return leaf_; }
    bool leaf_ = true;

private:
    int month_ = 0;
    QString name_;
    QList<GroupedItem*> items_;
};

// Item 0 is the root, so row n sits at index n + 1. Objects are held through unique_ptr, which
// keeps their addresses valid while the vector grows.
struct Rows {
    explicit Rows(int count)
    {
        root = make();
        root->leaf_ = false;
        for (int row = 0; row < count; ++row) {
            GroupedItem* item = make();
            // Rows 0 to 29 get month 0 and rows 30 to 59 month 1. 10,000 rows make 334 months, the
            // last with 10 rows.
            item->setMonth(row / 30);
            // The name holds both the field separator and quote marks, so the CSV cases have to
            // deal with them in every row.
            item->setName(QStringLiteral("row %1; \"quoted\"").arg(row));
            root->append(item);
        }
    }
    GroupedItem* make()
    {
        items.push_back(std::make_unique<GroupedItem>());
        return items.back().get();
    }
    // The keys must match the properties registered for GroupedItem below. Month and name are the
    // watched ones, and the timed loops edit the name.
    std::unique_ptr<QBObserver> observer() const
    {
        auto made = std::make_unique<QBObserver>(QStringLiteral("items"), QStringLiteral("items"), QStringLiteral("leaf"));
        made->setUpdateKeyPaths({QStringLiteral("month"), QStringLiteral("name")});
        return made;
    }
    std::vector<std::unique_ptr<GroupedItem>> items;
    GroupedItem* root = nullptr;
};

void BM_GroupedBurstWithOneEditedRow(benchmark::State& state)
{
    Rows rows(int(state.range(0)));
    auto master = std::make_unique<QBMasterTreeNodesDataSource>(QStringLiteral("Rows"));
    master->setObserver(rows.observer());
    // The first function gives the value to group by, the second the title for it: 3 becomes
    // "Month 3". The cast relies on every grouped object being a GroupedItem.
    master->setGrouper(QBGrouper([](QBRuntimeObject* object) { return QVariant(static_cast<GroupedItem*>(object)->month()); },
                                 [](QBRuntimeObject*, const QVariant& value) { return QStringLiteral("Month %1").arg(value.toInt()); }));
    master->observer()->setObservedObject(rows.root);
    // The controller takes over the data source, leaving master empty. From here on it is reached
    // through masterDataSource.
    QBGroupsController controller(std::move(master));
    auto* view = new QBOutlineView;
    view->resize(600, 800);
    view->setAutosaveExpandedItems(false);
    controller.setTreeView(view);
    controller.loadSections();
    QBMasterTreeNodesDataSource* grouped = controller.masterDataSource();
    // Delivers the initial load now, so that the timed bursts hold nothing but the edit.
    grouped->observer()->makeUpdates();
    // Index 5 is row 4 and the edited index 3 is row 2. Both are in month 0, so the selected row
    // lies in the group that the edit touches.
    grouped->setSelectedObjects({rows.items.at(5).get()});
    GroupedItem* edited = rows.items.at(3).get();
    int round = 0;
    for (auto _ : state) {
        // The counter makes the name differ from the last one in each iteration, so there is a
        // real change to deliver. makeUpdates then handles it at once, without waiting for an
        // event loop.
        edited->setName(QStringLiteral("edited %1").arg(++round));
        grouped->observer()->makeUpdates();
    }
    state.counters["groups"] = double(grouped->groups().size());
}

// Uses the same rows, observer keys, view size and edit as the grouped case, so the difference
// between the two is the price of grouping.
void BM_FloorFlatReset(benchmark::State& state)
{
    Rows rows(int(state.range(0)));
    auto dataSource = std::make_unique<QBTreeNodesDataSource>(QStringLiteral("Rows"));
    dataSource->setObserver(rows.observer());
    // Turned off before the object is observed, so that an edit leads to a full reset like the one
    // the grouped list makes.
    dataSource->observer()->setProvidesIncrementalUpdates(false);
    dataSource->observer()->setObservedObject(rows.root);
    dataSource->observer()->makeUpdates();
    QBSingleDataSourceSectionsController controller;
    // Taken before the move below, which empties dataSource.
    QBTreeNodesDataSource* flat = dataSource.get();
    controller.setDataSource(std::move(dataSource));
    auto* view = new QBOutlineView;
    view->resize(600, 800);
    view->setAutosaveExpandedItems(false);
    controller.setTreeView(view);
    controller.loadSections();
    GroupedItem* edited = rows.items.at(3).get();
    int round = 0;
    for (auto _ : state) {
        edited->setName(QStringLiteral("edited %1").arg(++round));
        flat->observer()->makeUpdates();
    }
}

// Exports its month and name columns.
class ExportingList : public QBTreeNodesDataSource {
public:
    using QBTreeNodesDataSource::QBTreeNodesDataSource;
    QBTableColumnList tableColumnsForExporting() const override { return columns; }
    // The first string of each column is the property key and has to match a registered property;
    // the second is the heading.
    QBTableColumnList columns{std::make_shared<QBTableColumn>(QStringLiteral("month"), QStringLiteral("Month")),
                              std::make_shared<QBTableColumn>(QStringLiteral("name"), QStringLiteral("Name"))};
};

// The object list starts at index 1 to leave out the root, which has no name of its own. It is
// filled before the loop, so only the export is timed.
void BM_CSVExport(benchmark::State& state)
{
    Rows rows(int(state.range(0)));
    ExportingList list(QStringLiteral("Rows"));
    QList<QBRuntimeObject*> objects;
    for (size_t i = 1; i < rows.items.size(); ++i)
        objects.append(rows.items.at(i).get());
    for (auto _ : state)
        benchmark::DoNotOptimize(list.CSVDataForObjects(objects, QStringLiteral(";")));
}

// The values are read into lists beforehand, so the loop times only the formatting of the lines
// and their joining into one text.
void BM_FloorCSVWriter(benchmark::State& state)
{
    Rows rows(int(state.range(0)));
    QList<QVariantList> lines;
    for (size_t i = 1; i < rows.items.size(); ++i)
        lines.append({rows.items.at(i)->month(), rows.items.at(i)->name()});
    for (auto _ : state) {
        QString text;
        // The const view keeps the loop from detaching the list.
        for (const QVariantList& line : std::as_const(lines))
            text += QB::CSVLineWithSeparator(line, QStringLiteral(";"));
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

// Makes the members reachable by key for the observer and the columns. Leaf has a getter only, and
// the children are registered as a list.
QB_DEFINE_RUNTIME_CLASS(GroupedItem, QBRuntimeObject, [](QBClassBuilder<GroupedItem>& c) {
    c.property("month", &GroupedItem::month, &GroupedItem::setMonth);
    c.property("name", &GroupedItem::name, &GroupedItem::setName);
    c.property("leaf", &GroupedItem::isLeaf);
    c.list("items", &GroupedItem::items);
})

BENCHMARK(BM_GroupedBurstWithOneEditedRow)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// The same sizes as the grouped case, so the results can be set side by side.
BENCHMARK(BM_FloorFlatReset)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CSVExport)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCSVWriter)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to precede the application object, which chooses its platform on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
