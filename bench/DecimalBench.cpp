// Typed amounts read into decimals, and decimals added, next to the same loops on double.
#include "platform/QBDecimal.h"
#include "foundation/QBNumberFormatter.h"

#include <benchmark/benchmark.h>

#include <QLocale>
#include <QString>

#include <charconv>
#include <random>
#include <vector>

namespace {

// Both the length of the generated lists and the items counted per iteration, so the rates are per
// amount.
constexpr int kCount = 1000000;

// Amounts as users type them: grouping, either separator, signs, a few expressions.
const std::vector<QString>& typedAmounts()
{
    // Built once, at the first call, which the benchmarks make before their timing loops. The
    // lambda lets the list be filled in steps and still be const.
    static const std::vector<QString> texts = [] {
        std::mt19937_64 random(42);
        // Both ends are included, so the amounts run from -50,000.00 to 500,000.00.
        std::uniform_int_distribution<int> cents(-5000000, 50000000);
        std::vector<QString> out;
        out.reserve(kCount);
        QLocale english(QStringLiteral("en_US"));
        for (int i = 0; i < kCount; ++i) {
            const int value = cents(random);
            // QString::number ignores the locale and writes a point: -1234567 becomes -12345.67.
            // The variants below are made from this form or from the same value.
            const QString plain = QString::number(value / 100.0, 'f', 2);
            // Cases 0 to 2 get 125,000 texts each and the plain form the other 625,000. An amount
            // of 1234.56 becomes "1234.56 + 3.10" in case 2.
            switch (i % 8) {
            case 0: out.push_back(english.toString(value / 100.0, 'f', 2)); break; // 1,234.56
            case 1: out.push_back(QString(plain).replace(u'.', u',')); break;      // 1234,56
            case 2: out.push_back(plain + QStringLiteral(" + 3.10")); break;
            default: out.push_back(plain); break;
            }
        }
        return out;
    }();
    return texts;
}

// The same amounts in the plain "en_US" form, for readers that take only that.
const std::vector<QString>& plainAmounts()
{
    static const std::vector<QString> texts = [] {
        // The seed and the range must stay equal to those in typedAmounts: that is what makes
        // entry i the same amount in both lists.
        std::mt19937_64 random(42);
        std::uniform_int_distribution<int> cents(-5000000, 50000000);
        std::vector<QString> out;
        out.reserve(kCount);
        for (int i = 0; i < kCount; ++i)
            out.push_back(QString::number(cents(random) / 100.0, 'f', 2));
        return out;
    }();
    return texts;
}

void BM_ParseTypedAmountsDecimal(benchmark::State& state)
{
    // Sets the default for the whole process and is not put back, so what QLocale() returns here
    // does not depend on the machine's settings. The other benchmarks name their locale or use
    // conversions that ignore it.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const auto& texts = typedAmounts();
    for (auto _ : state) {
        int parsed = 0;
        // A text that does not parse adds 0 to the count but is still one of the items processed.
        for (const QString& text : texts)
            parsed += QBNumberFormatter::parseString(text).has_value() ? 1 : 0;
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ParseTypedAmountsDecimal)->Unit(benchmark::kMillisecond);

void BM_ParsePlainAmountsDecimal(benchmark::State& state)
{
    const auto& texts = plainAmounts();
    for (auto _ : state) {
        QBDecimal sum;
        for (const QString& text : texts)
            benchmark::DoNotOptimize(QBDecimal::fromString(text));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ParsePlainAmountsDecimal)->Unit(benchmark::kMillisecond);

void BM_ParsePlainAmountsDoubleQLocale(benchmark::State& state)
{
    // Made once outside the loop, so that only the conversions are timed and not the look-up of
    // the locale.
    const QLocale english(QStringLiteral("en_US"));
    const auto& texts = plainAmounts();
    for (auto _ : state) {
        double sum = 0;
        for (const QString& text : texts)
            sum += english.toDouble(text);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ParsePlainAmountsDoubleQLocale)->Unit(benchmark::kMillisecond);

void BM_ParsePlainAmountsDoubleFromChars(benchmark::State& state)
{
    const auto& texts = plainAmounts();
    // from_chars reads char ranges, not UTF-16, so the texts are converted beforehand and the
    // conversion stays out of the time. Latin-1 loses nothing, as they hold only digits, a point
    // and perhaps a minus sign.
    std::vector<QByteArray> bytes;
    bytes.reserve(texts.size());
    for (const QString& text : texts)
        bytes.push_back(text.toLatin1());
    for (auto _ : state) {
        double sum = 0;
        for (const QByteArray& text : bytes) {
            // from_chars leaves its target alone when it fails, so starting from zero makes such a
            // text add nothing.
            double value = 0;
            std::from_chars(text.constData(), text.constData() + text.size(), value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ParsePlainAmountsDoubleFromChars)->Unit(benchmark::kMillisecond);

void BM_AddDecimals(benchmark::State& state)
{
    // Parsed before the timing loop, so that additions alone are measured.
    std::vector<QBDecimal> values;
    values.reserve(kCount);
    for (const QString& text : plainAmounts())
        values.push_back(QBDecimal::fromString(text));
    for (auto _ : state) {
        QBDecimal sum;
        // Each addition needs the sum before it, so the loop measures a chain of dependent
        // additions, not independent ones that could overlap.
        for (const QBDecimal& value : values)
            sum = sum + value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_AddDecimals)->Unit(benchmark::kMillisecond);

void BM_AddDecimalsInACurrency(benchmark::State& state)
{
    std::vector<QBDecimal> values;
    values.reserve(kCount);
    for (const QString& text : plainAmounts())
        values.push_back(QBDecimal::fromString(text));
    // Built once ahead of the loop and passed to each addition; the difference from BM_AddDecimals
    // is the cost of adding under a behavior.
    const QBDecimalBehavior cents = QBDecimalBehavior::plain(2);
    for (auto _ : state) {
        QBDecimal sum;
        for (const QBDecimal& value : values)
            sum = sum.decimalNumberByAdding(value, cents);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_AddDecimalsInACurrency)->Unit(benchmark::kMillisecond);

void BM_AddDoubles(benchmark::State& state)
{
    std::vector<double> values;
    values.reserve(kCount);
    for (const QString& text : plainAmounts())
        values.push_back(text.toDouble());
    for (auto _ : state) {
        double sum = 0;
        for (const double value : values) {
            sum += value;
            benchmark::ClobberMemory(); // keep the loop scalar, as the decimal one is
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_AddDoubles)->Unit(benchmark::kMillisecond);

void BM_MultiplyAndDivideDecimals(benchmark::State& state)
{
    std::vector<QBDecimal> values;
    values.reserve(kCount);
    for (const QString& text : plainAmounts())
        values.push_back(QBDecimal::fromString(text));
    // Four decimals times an amount's two give products of up to six, and dividing by three seldom
    // comes out even: 100.00 * 1.0825 = 108.25, and a third of that is 36.08333 without end. The
    // division therefore needs a behavior to limit its digits.
    const QBDecimal rate = QBDecimal::fromString(u"1.0825");
    const QBDecimal three(3);
    for (auto _ : state) {
        QBDecimal last;
        for (const QBDecimal& value : values)
            last = (value * rate).decimalNumberByDividingBy(three, QBDecimalBehavior::plain(2));
        benchmark::DoNotOptimize(last);
    }
    // One multiplication and one division together count as a single item.
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MultiplyAndDivideDecimals)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
