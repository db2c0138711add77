// Writing and reading v4 documents of generated operations: the cost must grow
// linearly with the number of operations (run by hand: build/bench/LegacyV4Bench).
#include "legacy/ZV4Manager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

std::unique_ptr<ZV4Manager> generatedDocument(int operations)
{
    auto root = std::make_unique<ZV4Manager>();
    auto* food = root->create<ZV4OperationType>();
    food->setName("Food");
    root->setTypes({food});
    QList<ZV4Account*> accounts;
    for (int a = 0; a < 10; ++a) {
        auto* account = root->create<ZV4Account>();
        account->setName(QStringLiteral("Account %1").arg(a));
        account->setCurrency("EUR");
        QList<ZV4Operation*> list;
        list.reserve(operations / 10);
        for (int i = 0; i < operations / 10; ++i) {
            auto* operation = root->create<ZV4Operation>();
            operation->setName(QStringLiteral("Operation %1").arg(i % 500));
            operation->setDate(QDateTime::fromSecsSinceEpoch(1500000000 + i * 3600, Qt::UTC));
            operation->setAmount(-(i % 1000) / 10.0);
            auto* share = root->create<ZV4TypePart>();
            share->setType("Food");
            operation->setTypes({share});
            list.append(operation);
        }
        account->setOperations(list);
        accounts.append(account);
    }
    root->setAccounts(accounts);
    return root;
}

void BM_WriteV4(benchmark::State& state)
{
    auto root = generatedDocument(int(state.range(0)));
    for (auto _ : state) {
        QByteArray bytes = root->data();
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes.size());
    }
    state.SetComplexityN(state.range(0));
}

void BM_ReadV4(benchmark::State& state)
{
    const QByteArray bytes = generatedDocument(int(state.range(0)))->data();
    for (auto _ : state) {
        QBError error;
        auto root = ZV4Manager::managerWithData(bytes, {}, &error);
        if (!root)
            state.SkipWithError(error.message().toUtf8().constData());
        benchmark::DoNotOptimize(root);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_WriteV4)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadV4)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
