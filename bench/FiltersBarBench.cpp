// The filters bar's predicate over 100k and 1M objects of a test class, evaluated
// as the list observer filters (one QBPredicate::Evaluator for the class):
// - three active filters (a toggle, a number and a text) and a pop-up with 1 or
//   50 items on, whose or-combination is the bar's;
// - beside a plain loop comparing the same members (the floor).
// Counter: objects per second; the cost should grow linearly with the count.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "controls/QBMenu.h"
#include "controls/QBTextField.h"
#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"
#include "window/QBFiltersBar.h"
#include "window/QBMenuExtensions.h"

namespace {

// The object the pop-up lists: its name property serves as the item title and its address as the
// value compared.
class Account : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Account)
public:
    explicit Account(const QString& name = {}) : name_(name) {}
    const QString& name() const { return name_; }

private:
    QString name_;
};

// The plain loop reads the public members directly; the getters are there for the property table,
// through which the predicate reaches the same values.
class Row : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Row)
public:
    bool flagged = false;
    double amount = 0;
    QString name;
    // Not owned: points into Data::accounts, which has to outlive the row.
    Account* account = nullptr;
    bool isFlagged() const { return flagged; }
    double amountValue() const { return amount; }
    QString nameValue() const { return name; }
    QBRuntimeObject* accountValue() const { return account; }
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(Account, QBRuntimeObject, [](QBClassBuilder<Account>& c) { c.property("name", &Account::name); })
QB_DEFINE_RUNTIME_CLASS(Row, QBRuntimeObject, [](QBClassBuilder<Row>& c) {
    // These names are the key paths used by the filters in barWith; renaming one means changing
    // both.
    c.property("flagged", &Row::isFlagged);
    c.property("amount", &Row::amountValue);
    c.property("name", &Row::nameValue);
    c.property("account", &Row::accountValue);
})

namespace {

constexpr int accountsCount = 100;

// The unique_ptrs keep each object at a fixed address while the vectors grow, so the raw pointers
// in the rows and in the wrapped list stay good. Accounts come first and are therefore destroyed
// after the rows that point to them.
struct Data {
    std::vector<std::unique_ptr<Account>> accounts;
    std::vector<std::unique_ptr<Row>> rows;
    QVariantList objects;
};

Data& dataOf(qint64 size)
{
    // Kept for the process, so both benchmarks of one size share the same rows. An empty slot
    // means the size has not been built yet, and map entries do not move, so returned references
    // last.
    static std::map<qint64, std::unique_ptr<Data>> made;
    std::unique_ptr<Data>& slot = made[size];
    if (slot)
        return *slot;
    slot = std::make_unique<Data>();
    for (int i = 0; i < accountsCount; ++i)
        slot->accounts.push_back(std::make_unique<Account>(QStringLiteral("Account %1").arg(i)));
    // Two of the five names, Rent and Rental car, contain the searched text "ren" when case is
    // ignored.
    const QStringList names = {QStringLiteral("Rent"), QStringLiteral("Groceries"), QStringLiteral("Coffee shop"),
                               QStringLiteral("Salary"), QStringLiteral("Rental car")};
    for (qint64 i = 0; i < size; ++i) {
        auto row = std::make_unique<Row>();
        // The cycles make the outcome predictable: two rows in three are flagged and 900 amounts
        // in 1000 reach 100. Row 100 is flagged, has amount 100, the name Rent and account 0, so
        // it passes even with one account chosen. That setting keeps 18 rows in every 3000, and
        // fifty accounts keep 360.
        row->flagged = i % 3 != 0;
        row->amount = double(i % 1000);
        row->name = names[i % names.size()];
        row->account = slot->accounts[i % accountsCount].get();
        // Wrapped before the move below, which leaves row empty.
        slot->objects.append(qbWrap(row.get()));
        slot->rows.push_back(std::move(row));
    }
    return *slot;
}

// A bar with the three filters on and the pop-up showing every account, `on` of them chosen.
std::unique_ptr<QBFiltersBar> barWith(const Data& data, int on)
{
    auto bar = std::make_unique<QBFiltersBar>();
    bar->resize(3000, 25);
    // The button's predicate is complete as it stands; the other three filters are templates whose
    // right side comes from their widget.
    auto flagged = std::make_shared<QBFilter>(QStringLiteral("Flagged"), QBFilterTypeButton,
                                              *QBPredicate::comparisonPredicate("flagged", "=", true));
    auto amount = std::make_shared<QBFilter>(QStringLiteral("MinAmount"), QBFilterTypeNumber,
                                             *QBFilter::predicateTemplate("amount", ">="));
    auto text = std::make_shared<QBFilter>(QStringLiteral("Text"), QBFilterTypeText,
                                           *QBFilter::predicateTemplate("name", "CONTAINS[cd]"));
    auto accounts = std::make_shared<QBFilter>(QStringLiteral("Accounts"), QBFilterTypePopUp,
                                               *QBFilter::predicateTemplate("account", "="), 1);
    bar->setFilters({flagged, amount, text, accounts});
    auto* popUp = qobject_cast<QBFiltersBarPopUpButton*>(accounts->widget());
    // Items are titled by account name, which is what lets the chosen names below find them. The
    // names are unique, so each title picks one account.
    popUp->setTitleKeyPath(QStringLiteral("name"));
    QList<QBRuntimeObject*> objects;
    for (const auto& account : data.accounts)
        objects.append(account.get());
    popUp->setObjects(objects);
    QStringList chosen;
    // Indexes the accounts unchecked, so `on` may not exceed accountsCount.
    for (int i = 0; i < on; ++i)
        chosen.append(data.accounts[i]->name());
    QB::activateItemsWithTitles(popUp->observerMenu(), chosen);
    // The widgets get the values the plain loop has written out: flagged, at least 100, containing
    // "ren".
    qobject_cast<QBButton*>(flagged->widget())->setState(1);
    qobject_cast<QBTextField*>(amount->widget())->setObjectValue(100);
    qobject_cast<QBTextField*>(text->widget())->setStringValue(QStringLiteral("ren"));
    return bar;
}

void BM_BarPredicate(benchmark::State& state)
{
    const Data& data = dataOf(state.range(0));
    const std::unique_ptr<QBFiltersBar> bar = barWith(data, int(state.range(1)));
    // Taken after barWith has set every widget, and declared before the evaluator, so it outlives
    // it.
    const QBPredicate predicate = *bar->predicate();
    // Built once outside the timed loop, so its preparation is not part of the cost per object.
    const QBPredicate::Evaluator evaluator(predicate, &Row::staticClass());
    for (auto _ : state) {
        qint64 kept = 0;
        for (const QVariant& object : data.objects)
            kept += evaluator.evaluateWithObject(object) ? 1 : 0;
        benchmark::DoNotOptimize(kept);
    }
    // Objects of all iterations over the elapsed time: 100 passes over 100000 rows in 2 s give 5
    // million per second.
    state.counters["objects/s"] =
        benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PlainLoop(benchmark::State& state)
{
    const Data& data = dataOf(state.range(0));
    const int on = int(state.range(1));
    for (auto _ : state) {
        qint64 kept = 0;
        for (const auto& row : data.rows) {
            // Compares addresses and stops at the first match: with 50 chosen, a row of account 3
            // takes four comparisons and one of account 70 takes all 50.
            bool chosen = false;
            for (int i = 0; i < on && !chosen; ++i)
                chosen = row->account == data.accounts[i].get();
            // Ignores case but not accents, unlike CONTAINS[cd]; the generated names have no
            // accents, so both accept the same rows.
            kept += row->flagged && row->amount >= 100 && row->name.contains(QStringLiteral("ren"), Qt::CaseInsensitive)
                        && chosen
                        ? 1
                        : 0;
        }
        benchmark::DoNotOptimize(kept);
    }
    state.counters["objects/s"] =
        benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Four runs each: range(0) is the number of rows, range(1) the number of accounts chosen.
BENCHMARK(BM_BarPredicate)->ArgsProduct({{100'000, 1'000'000}, {1, 50}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->ArgsProduct({{100'000, 1'000'000}, {1, 50}})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin; the widgets then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the options it knows, so whatever is left is a mistyped argument and ends
    // the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
