// Observer menus over 2k, 20k and 200k objects: building the menu, one
// rename, one move from the top of the list to its end, and removing 10 %
// of the objects, each through the tree observer's batch. The floor is
// filling a plain QMenu with as many items.
#include "controls/QBMenu.h"
#include "foundation/QBObserver.h"
#include "platform/QBClass.h"
#include "platform/QBSortDescriptor.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>

namespace {

// Measures how a QBMenu follows a sorted observer over many objects. Objects owns the model
// objects and makes observers over them, and AttachedMenu ties one such observer to a menu. The
// benchmarks change an object or the child list, and the observer carries the change to the menu,
// in the rename and move cases when makeUpdates is called. An Objects must outlive the observers
// made from it, because they work on plain pointers into its pool.
class MenuObject : public QBRuntimeObject {
    QB_RUNTIME_CLASS(MenuObject)
public:
    QString name() const { return name_; }
    void setName(const QString& name) { setAndNotify(name_, name, u"name"); }
    int rank() const { return rank_; }
    void setRank(int rank) { setAndNotify(rank_, rank, u"rank"); }

private:
    QString name_;
    int rank_ = 0;
};

struct Objects {
    explicit Objects(int count)
    {
        for (int i = 0; i < count; ++i) {
            // A deque keeps earlier elements in place as it grows at the end, so the pointers
            // collected in list stay good. A vector would move the objects on reallocation.
            MenuObject& object = pool.emplace_back();
            object.setName(QStringLiteral("object %1").arg(i));
            object.setRank(i);
            list.append(&object);
        }
    }
    std::unique_ptr<QBObserver> observer() const
    {
        auto made = std::make_unique<QBObserver>(list);
        // The ranks start as 0 to count - 1 with no duplicates, so the sorted order is definite
        // and matches the order of list.
        made->setSortDescriptors({QBSortDescriptor("rank", true)});
        made->setUpdateKeyPaths({"rank"});
        return made;
    }
    std::deque<MenuObject> pool;
    QList<QBRuntimeObject*> list;
};

struct AttachedMenu {
    explicit AttachedMenu(const Objects& objects) : observer(objects.observer()), menu({}, 0)
    {
        menu.setTitleKeyPath("name");
        menu.setObserver(observer.get());
    }
    // Declared before menu, so it is built first and destroyed last: the menu is given only a
    // plain pointer to it.
    std::unique_ptr<QBObserver> observer;
    QBMenu menu;
};

void BM_PlainMenuFill(benchmark::State& state)
{
    const Objects objects(int(state.range(0)));
    for (auto _ : state) {
        QMenu menu;
        for (QBRuntimeObject* object : objects.list)
            menu.addAction(static_cast<MenuObject*>(object)->name());
        benchmark::DoNotOptimize(menu.actions().size());
    }
    state.SetComplexityN(state.range(0));
}

void BM_ObserverMenuBuild(benchmark::State& state)
{
    const Objects objects(int(state.range(0)));
    for (auto _ : state) {
        // Built and destroyed inside the timed loop, so the figure holds the teardown of menu and
        // observer as well as the building. The plain QMenu of the floor is timed the same way.
        AttachedMenu attached(objects);
        benchmark::DoNotOptimize(attached.menu.actions().size());
    }
    state.SetComplexityN(state.range(0));
}

void BM_ObserverMenuRename(benchmark::State& state)
{
    Objects objects(int(state.range(0)));
    AttachedMenu attached(objects);
    auto* object = static_cast<MenuObject*>(objects.list[objects.list.size() / 2]);
    int round = 0;
    for (auto _ : state) {
        object->setName(QStringLiteral("renamed %1").arg(++round));
        attached.observer->makeUpdates();
    }
    state.SetComplexityN(state.range(0));
}

void BM_ObserverMenuMoveAcross(benchmark::State& state)
{
    Objects objects(int(state.range(0)));
    AttachedMenu attached(objects);
    // Ranks in use end at count - 1, so counting up from count always gives a new highest one.
    // With 2000 objects the first round turns rank 0 into 2001, the second turns rank 1 into 2002.
    int next = int(state.range(0));
    for (auto _ : state) {
        // The lowest rank goes past every other object.
        auto* first = static_cast<MenuObject*>(attached.observer->objects().first());
        first->setRank(++next);
        attached.observer->makeUpdates();
    }
    state.SetComplexityN(state.range(0));
}

void BM_ObserverMenuRemoveTenPercent(benchmark::State& state)
{
    const Objects objects(int(state.range(0)));
    QList<QBRuntimeObject*> kept;
    // Leaves out indexes 0, 10, 20 and so on, so the removals are spread over the whole menu: of
    // 2000 objects 200 go and 1800 stay.
    for (qsizetype i = 0; i < objects.list.size(); ++i)
        if (i % 10 != 0)
            kept.append(objects.list[i]);
    for (auto _ : state) {
        state.PauseTiming();
        // Each round needs a full menu again, as the removal uses it up; building it is kept out
        // of the figure.
        AttachedMenu attached(objects);
        state.ResumeTiming();
        attached.observer->setChildren(kept);
        benchmark::DoNotOptimize(attached.menu.actions().size());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

// These key strings must match the ones the setters notify with and the ones used for the title,
// the sort and the update key paths.
QB_DEFINE_RUNTIME_CLASS(MenuObject, QBRuntimeObject, [](QBClassBuilder<MenuObject>& c) {
    c.property("name", &MenuObject::name, &MenuObject::setName);
    c.property("rank", &MenuObject::rank, &MenuObject::setRank);
})

BENCHMARK(BM_PlainMenuFill)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObserverMenuBuild)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObserverMenuRename)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObserverMenuMoveAcross)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObserverMenuRemoveTenPercent)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must come before the QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
