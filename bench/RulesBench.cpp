// A set of 200 stored rules, each a root condition of 3 to 5 comparisons, evaluated
// against 100k objects as the application applies rules: every active rule's predicate
// is built once for the pass, then evaluated against each object in turn.
#include "platform/QBDecimal.h"
#include "platform/QBClass.h"
#include "platform/QBPredicate.h"
#include "platform/QBRuntimeObject.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBRule.h"
#include "rules/QBRulesGroup.h"
#include "rules/QBStringParameter.h"
#include "store/QBDatabaseManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Times the building and evaluation of rule predicates against runtime objects that are held in
// memory and never enter the database. RuleSet creates the rules in a manager on a temporary
// folder, while Transactions fills a vector of BenchTransaction from the same word list. The two
// sides meet only through property names: a key path set in RuleSet::comparison has to be
// registered for BenchTransaction. BM_RulesOverTransactions times building and evaluation
// together, BM_RulesPredicates the building alone. Fixed seeds repeat the random choices, but
// dates depend on the current clock.
class BenchTransaction : public QBRuntimeObject {
    QB_RUNTIME_CLASS(BenchTransaction)
public:
    QString name;
    QString memo;
    QBDecimal amount;
    QDateTime date;
    bool cleared = false;

    QString nameValue() const { return name; }
    QString memoValue() const { return memo; }
    QBDecimal amountValue() const { return amount; }
    QDateTime dateValue() const { return date; }
    bool clearedValue() const { return cleared; }
};
// These strings are what the key paths of the conditions resolve to. Renaming one here means
// changing it in RuleSet::comparison too. No setters are given, so the values are filled in
// through the public fields.
QB_DEFINE_RUNTIME_CLASS(BenchTransaction, QBRuntimeObject, [](QBClassBuilder<BenchTransaction>& c) {
    c.property("name", &BenchTransaction::nameValue);
    c.property("memo", &BenchTransaction::memoValue);
    c.property("amount", &BenchTransaction::amountValue);
    c.property("date", &BenchTransaction::dateValue);
    c.property("cleared", &BenchTransaction::clearedValue);
})

const char* const words[] = {"Groceries", "rent", "Salary", "fuel", "Café", "gift", "Insurance", "books",
                             "Électricité", "phone", "water", "Restaurant", "train", "cinema", "doctor", "tax"};

// The folder is declared before the manager and so outlives it; the directory is removed only once
// the manager is gone. A null group after construction means that the manager could not be opened,
// and both benchmarks test for that.
struct RuleSet {
    QTemporaryDir folder;
    std::unique_ptr<QBDatabaseManager> manager;
    QBRulesGroup* group = nullptr;

    RuleSet(int rules)
    {
        manager = QBDatabaseManager::open(QUrl::fromLocalFile(folder.filePath(QStringLiteral("bench.zdb"))), nullptr,
                                          false, true);
        if (!manager)
            return;
        manager->disableUndoRegistration();
        group = QBDatabaseObject::create<QBRulesGroup>(manager.get());
        // The fixed seed gives both benchmarks the same rules. Every choice below draws from this
        // one sequence, so adding, removing or reordering a draw changes all the rules that
        // follow.
        QRandomGenerator random(7);
        QList<QBAbstractRule*> made;
        for (int r = 0; r < rules; ++r) {
            auto* rule = QBDatabaseObject::create<QBRule>(manager.get());
            rule->setName(QStringLiteral("Rule %1").arg(r));
            QList<QBCondition*> children;
            // bounded(3) yields 0, 1 or 2, hence three to five comparisons.
            const int count = 3 + int(random.bounded(3));
            for (int c = 0; c < count; ++c)
                children.append(comparison(random));
            // One value in four selects Or, so about a quarter of the rules match on any child and
            // the rest need all of them.
            rule->condition()->setType(random.bounded(4) == 0 ? QBCompoundCondition::Or : QBCompoundCondition::And);
            rule->condition()->setConditions(children);
            made.append(rule);
        }
        group->setRules(made);
        manager->enableUndoRegistration();
    }

    // Picks one of four kinds of comparison with equal chance. The generator is passed by
    // reference so that each call continues the sequence; a copy would give every condition of a
    // rule the same draws.
    QBComparisonCondition* comparison(QRandomGenerator& random)
    {
        auto* condition = QBDatabaseObject::create<QBComparisonCondition>(manager.get());
        switch (random.bounded(4)) {
        case 0: {
            condition->setKeyPath(random.bounded(2) ? QStringLiteral("name") : QStringLiteral("memo"));
            condition->setOperator(random.bounded(2) ? QStringLiteral("CONTAINS[cd]") : QStringLiteral("BEGINSWITH[cd]"));
            auto* parameter = QBDatabaseObject::create<QBStringParameter>(manager.get());
            // The cut comes after decoding, so it counts characters and not UTF-8 bytes:
            // "Électricité" becomes "Élec", and "tax" stays whole. The bound 16 is the length of
            // words and must change with it.
            parameter->setString(QString::fromUtf8(words[random.bounded(16)]).left(4));
            condition->setParameter(parameter);
            break;
        }
        case 1: {
            condition->setKeyPath(QStringLiteral("amount"));
            condition->setOperator(random.bounded(2) ? QStringLiteral(">") : QStringLiteral("<="));
            auto* parameter = QBDatabaseObject::create<QBNumberParameter>(manager.get());
            // Bounds run from -1000 to 999, inside the -2000 to 1999 of the transaction amounts,
            // so each bound has amounts on both sides of its range.
            parameter->setNumber(QBDecimal::decimalNumberWithInteger(qint64(random.bounded(2000)) - 1000));
            condition->setParameter(parameter);
            break;
        }
        case 2: {
            condition->setKeyPath(QStringLiteral("date"));
            condition->setOperator(QStringLiteral(">="));
            auto* parameter = QBDatabaseObject::create<QBDateParameter>(manager.get());
            parameter->setType(QStringLiteral("startOfMonth"));
            parameter->setOperator(QStringLiteral("minus"));
            // Zero to eleven months are taken off, while transaction dates reach back up to 699
            // days, so the oldest of them can lie before every bound.
            parameter->setDuration(QBDuration::durationWithMonths(qint64(random.bounded(12))));
            condition->setParameter(parameter);
            break;
        }
        default: {
            condition->setKeyPath(QStringLiteral("name"));
            condition->setOperator(QStringLiteral("="));
            auto* parameter = QBDatabaseObject::create<QBStringParameter>(manager.get());
            parameter->setString(QString::fromUtf8(words[random.bounded(16)]));
            condition->setParameter(parameter);
            break;
        }
        }
        return condition;
    }
};

struct Transactions {
    std::vector<std::unique_ptr<BenchTransaction>> items;

    explicit Transactions(int n)
    {
        QRandomGenerator random(42);
        // Read once, so all dates are offsets from the same instant.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        items.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            auto item = std::make_unique<BenchTransaction>();
            // The suffix runs from 0 to 96, giving names such as "rent 12", which begin with a
            // listed word but are longer than it.
            item->name = QString::fromUtf8(words[random.bounded(16)]) + QStringLiteral(" %1").arg(i % 97);
            item->memo = QString::fromUtf8(words[random.bounded(16)]);
            item->amount = QBDecimal::decimalNumberWithInteger(qint64(random.bounded(4000)) - 2000);
            item->date = now.addDays(-qint64(random.bounded(700)));
            item->cleared = random.bounded(2);
            items.push_back(std::move(item));
        }
    }
};

void BM_RulesOverTransactions(benchmark::State& state)
{
    const int objects = int(state.range(0));
    RuleSet rules(200);
    Transactions transactions(objects);
    if (!rules.group) {
        state.SkipWithError("no manager");
        return;
    }
    // Summed over all iterations and handed to DoNotOptimize below, so the compiler cannot drop
    // the evaluations as unused.
    qint64 matches = 0;
    for (auto _ : state) {
        // One pass of the application: predicates built once, then every object.
        QList<QBPredicate> predicates;
        for (const QBAbstractRule* item : rules.group->rules()) {
            // The cast is unchecked. It holds because RuleSet puts nothing but QBRule objects into
            // the group.
            const auto* rule = static_cast<const QBRule*>(item);
            if (rule->isActive() && rule->condition())
                predicates.append(*rule->condition()->predicate());
        }
        // There is no early exit: with all 200 rules active, 100,000 objects mean 20 million
        // evaluations per iteration.
        for (const auto& transaction : transactions.items) {
            for (const QBPredicate& predicate : predicates)
                matches += predicate.evaluateWithObject(transaction.get()) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(matches);
    state.SetItemsProcessed(state.iterations() * objects);
    // kIsRate divides the total by the elapsed time. Like the items above, it counts objects, not
    // evaluations.
    state.counters["objects/s"] = benchmark::Counter(double(state.iterations() * objects), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RulesOverTransactions)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Building the 200 predicates alone (relative dates read the clock each time).
void BM_RulesPredicates(benchmark::State& state)
{
    RuleSet rules(200);
    if (!rules.group) {
        state.SkipWithError("no manager");
        return;
    }
    for (auto _ : state) {
        for (const QBAbstractRule* item : rules.group->rules())
            benchmark::DoNotOptimize(static_cast<const QBRule*>(item)->condition()->predicate());
    }
    // The 200 repeats the size passed to RuleSet, so the two must change together.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_RulesPredicates)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so anything left is a mistyped or foreign
    // argument and ends the run before a benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
