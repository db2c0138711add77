// Costs of the object runtime beside plain member access: key paths over a
// million objects, and registering and notifying observers of 100k objects.
#include "platform/QBClass.h"
#include "platform/QBKeyValueCoding.h"
#include "platform/QBRuntimeObject.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times reads, writes and observers through the runtime's named properties, with direct getters as
// the yardstick. Two small classes register their properties by name, and Model links many
// transactions to a few shared accounts. The read benchmarks and UnobservedSetter work on one
// model of a million objects, built on first use and kept; the observer benchmarks build their own
// smaller models, so no observer is ever attached to the shared one. The read loops hand their
// sums to DoNotOptimize, as the compiler could otherwise remove the work.
class BenchAccount : public QBRuntimeObject {
    QB_RUNTIME_CLASS(BenchAccount)
public:
    const QString& name() const { return name_; }
    void setName(const QString& name) { setAndNotify(name_, name, u"name"); }

private:
    QString name_ = QStringLiteral("Checking");
};

// The setters pass setAndNotify the same key that is registered for the property below. The two
// spellings have to agree, or observers of the registered key would miss the change.
class BenchTransaction : public QBRuntimeObject {
    QB_RUNTIME_CLASS(BenchTransaction)
public:
    qint64 amount() const { return amount_; }
    void setAmount(qint64 amount) { setAndNotify(amount_, amount, u"amount"); }
    BenchAccount* account() const { return account_; }
    void setAccount(BenchAccount* account) { setAndNotify(account_, account, u"account"); }
    // Computed from the amount on each call, 42 giving "42". It has no field or setter of its own.
    QString title() const { return QString::number(amount_); }

private:
    qint64 amount_ = 0;
    // Not owned: the accounts vector in Model keeps the target alive.
    BenchAccount* account_ = nullptr;
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(BenchAccount, QBRuntimeObject, [](QBClassBuilder<BenchAccount>& c) {
    c.property("name", &BenchAccount::name, &BenchAccount::setName);
})

QB_DEFINE_RUNTIME_CLASS(BenchTransaction, QBRuntimeObject, [](QBClassBuilder<BenchTransaction>& c) {
    c.property("amount", &BenchTransaction::amount, &BenchTransaction::setAmount);
    c.property("account", &BenchTransaction::account, &BenchTransaction::setAccount);
    // No setter announces "title", so this dependency is what lets setAmount reach its observers.
    // NotifyObserved relies on it for half of its notices.
    c.property("title", &BenchTransaction::title).dependsOn({"amount"});
})

namespace {

// Transactions are declared after accounts and so destroyed first, which means that no transaction
// outlives the account it points to.
struct Model {
    std::vector<std::unique_ptr<BenchAccount>> accounts;
    std::vector<std::unique_ptr<BenchTransaction>> transactions;

    explicit Model(size_t count)
    {
        // Sixteen accounts are dealt out in turn: transaction 17 gets account 1. All bear the
        // default name "Checking".
        for (int i = 0; i < 16; ++i)
            accounts.push_back(std::make_unique<BenchAccount>());
        transactions.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            auto transaction = std::make_unique<BenchTransaction>();
            transaction->setAmount(qint64(i));
            transaction->setAccount(accounts[i % accounts.size()].get());
            transactions.push_back(std::move(transaction));
        }
    }
};

// The static is built at the first call, which the benchmarks make before their timed loop, so
// construction is not measured. Changes persist for later callers: UnobservedSetter leaves its own
// amounts behind.
Model& millionModel()
{
    static Model model(1'000'000);
    return model;
}

// The yardstick for the benchmarks below. Each pass sums the amounts and the name lengths; with
// the eight letters of "Checking" the latter come to 8,000,000.
void PlainMemberAccess(benchmark::State& state)
{
    Model& model = millionModel();
    for (auto _ : state) {
        qint64 total = 0;
        qsizetype nameLengths = 0;
        for (const auto& transaction : model.transactions) {
            total += transaction->amount();
            nameLengths += transaction->account()->name().size();
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(nameLengths);
    }
    state.SetItemsProcessed(state.iterations() * qint64(model.transactions.size()));
}
BENCHMARK(PlainMemberAccess)->Unit(benchmark::kMillisecond);

void ValueForKey(benchmark::State& state)
{
    Model& model = millionModel();
    // The key string is made once, outside the loop, so the time covers the lookup by name and the
    // conversion back to a number, but not the making of the string.
    const QString key = QStringLiteral("amount");
    for (auto _ : state) {
        qint64 total = 0;
        for (const auto& transaction : model.transactions)
            total += transaction->valueForKey(key).toLongLong();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * qint64(model.transactions.size()));
}
BENCHMARK(ValueForKey)->Unit(benchmark::kMillisecond);

void ValueForKeyPathPrepared(benchmark::State& state)
{
    Model& model = millionModel();
    // The path object is built once and reused for every transaction. ValueForKeyPathText follows
    // the same path to the same names but passes it as text on each call, so the gap between the
    // two is the price of handing in text.
    const QBKeyPath path(QStringLiteral("account.name"));
    for (auto _ : state) {
        qsizetype nameLengths = 0;
        for (const auto& transaction : model.transactions)
            nameLengths += qbValueForKeyPath(transaction.get(), path).toString().size();
        benchmark::DoNotOptimize(nameLengths);
    }
    state.SetItemsProcessed(state.iterations() * qint64(model.transactions.size()));
}
BENCHMARK(ValueForKeyPathPrepared)->Unit(benchmark::kMillisecond);

void ValueForKeyPathText(benchmark::State& state)
{
    Model& model = millionModel();
    const QString path = QStringLiteral("account.name");
    for (auto _ : state) {
        qsizetype nameLengths = 0;
        for (const auto& transaction : model.transactions)
            nameLengths += transaction->valueForKeyPath(path).toString().size();
        benchmark::DoNotOptimize(nameLengths);
    }
    state.SetItemsProcessed(state.iterations() * qint64(model.transactions.size()));
}
BENCHMARK(ValueForKeyPathText)->Unit(benchmark::kMillisecond);

// Setters of unobserved objects: the cost every model change pays.
void UnobservedSetter(benchmark::State& state)
{
    Model& model = millionModel();
    qint64 round = 0;
    for (auto _ : state) {
        // Each pass writes a number that the pass before did not, 1, then 2 and so on. With a
        // constant, later passes would only store a value already there.
        ++round;
        for (const auto& transaction : model.transactions)
            transaction->setAmount(round);
    }
    state.SetItemsProcessed(state.iterations() * qint64(model.transactions.size()));
}
BENCHMARK(UnobservedSetter)->Unit(benchmark::kMillisecond);

constexpr size_t observedCount = 100'000;

// The tokens are destroyed at the end of each loop body, still inside the timing, so the figure
// covers registering and releasing. No setter runs while they live.
void ObserveAndRelease(benchmark::State& state)
{
    Model model(observedCount);
    int heard = 0;
    for (auto _ : state) {
        std::vector<QBObservation> tokens;
        // Reserving up front keeps the vector from growing and moving tokens in the middle of the
        // measurement.
        tokens.reserve(observedCount);
        for (const auto& transaction : model.transactions)
            tokens.push_back(transaction->observe(QStringLiteral("amount"),
                                                  [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                      ++heard;
                                                  }));
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(observedCount));
}
BENCHMARK(ObserveAndRelease)->Unit(benchmark::kMillisecond);

// A chained path with a dependent key: three registrations per object.
void ObserveChainedPathAndRelease(benchmark::State& state)
{
    Model model(observedCount);
    for (auto _ : state) {
        // As in ObserveAndRelease, the tokens live for one iteration, so the next one starts with
        // no registrations left over.
        std::vector<QBObservation> tokens;
        tokens.reserve(observedCount);
        for (const auto& transaction : model.transactions)
            tokens.push_back(transaction->observe(QStringLiteral("account.name"),
                                                  [](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {}));
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(observedCount));
}
BENCHMARK(ObserveChainedPathAndRelease)->Unit(benchmark::kMillisecond);

void NotifyObserved(benchmark::State& state)
{
    Model model(observedCount);
    qint64 heard = 0;
    // Registered before the loop and kept until the function returns, so only the notifying is
    // timed. Declared after model and heard, the tokens are released before the objects and the
    // counter they refer to.
    std::vector<QBObservation> tokens;
    for (const auto& transaction : model.transactions) {
        tokens.push_back(transaction->observe(
            QStringLiteral("amount"), [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++heard; }));
        // Each object now has two observers, on "amount" and on the dependent "title", so one
        // setAmount concerns both: 2 * 100,000 = 200,000 notices for a pass in which every amount
        // changes.
        tokens.push_back(transaction->observe(
            QStringLiteral("title"), [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++heard; }));
    }
    qint64 round = 0;
    for (auto _ : state) {
        ++round;
        for (const auto& transaction : model.transactions)
            transaction->setAmount(round);
    }
    benchmark::DoNotOptimize(heard);
    state.SetItemsProcessed(state.iterations() * qint64(observedCount));
    // Divided by the iterations to give notices per pass, a figure that shows whether both
    // observers were reached.
    state.counters["notices"] = double(heard) / double(state.iterations());
}
BENCHMARK(NotifyObserved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
