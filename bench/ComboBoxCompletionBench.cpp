// One keystroke's matching in a completing combo box over 10k, 100k and 1M
// completions (the payees of a big document), beside the floor: a plain loop of
// prefix tests over texts folded beforehand. The keystroke matches nothing, so
// every completion is tested. Folding the completions, once per change of the
// set, is measured on its own.
#include "controls/QBComboBox.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

QVariantList payees(int count)
{
    QVariantList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(i % 3 == 0 ? QStringLiteral("Épicerie %1").arg(i) : QStringLiteral("Payee number %1").arg(i));
    return list;
}

void BM_PlainFoldedPrefixLoop(benchmark::State& state)
{
    QStringList folded;
    for (const QVariant& payee : payees(int(state.range(0))))
        folded.append(QBComboBox::foldedString(payee.toString()));
    const QString typed = QBComboBox::foldedString(QStringLiteral("Zq"));
    for (auto _ : state) {
        qsizetype matches = 0;
        for (const QString& text : std::as_const(folded))
            matches += text.startsWith(typed) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    state.SetComplexityN(state.range(0));
}

void BM_ComboBoxKeystroke(benchmark::State& state)
{
    QBComboBox box;
    box.setCompletions(payees(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(box.completedString(QStringLiteral("Zq")));
    state.SetComplexityN(state.range(0));
}

void BM_ComboBoxKeystrokeFirstMatchLate(benchmark::State& state)
{
    const int count = int(state.range(0));
    QBComboBox box;
    box.setCompletions(payees(count));
    const QString last = QStringLiteral("payee number %1").arg(count - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(box.completedString(last));
    state.SetComplexityN(state.range(0));
}

void BM_ComboBoxSetCompletions(benchmark::State& state)
{
    const QVariantList first = payees(int(state.range(0)));
    QVariantList second = first;
    second.append(QStringLiteral("One more"));
    QBComboBox box;
    bool flip = false;
    for (auto _ : state) {
        box.setCompletions((flip = !flip) ? first : second);
        benchmark::DoNotOptimize(box.completions().size());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_PlainFoldedPrefixLoop)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ComboBoxKeystroke)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ComboBoxKeystrokeFirstMatchLate)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ComboBoxSetCompletions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
