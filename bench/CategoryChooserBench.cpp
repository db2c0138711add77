// The category chooser and the situations list on generated documents:
// - one keystroke in the chooser with 5,000 and 50,000 categories (names folded
//   once per chooser), beside the floor: a plain loop of QString::contains over
//   the full names;
// - the situations list rebuilt for another selection with 200 persons and
//   50,000 transfers between them, beside the floor: a loop over the persons'
//   cached situation maps.
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "accounts/ZVCategory.h"
#include "accounts/ZVPerson.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "shell/ZVCategoryChooser.h"
#include "shell/ZVSituationsDataSource.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"

namespace {

class BenchDocument : public QBDatabaseManagerDocument {};

// A fresh document in its own temporary folder. Members are destroyed in reverse order, so the
// manager goes before the document object whose address it was given, and the folder goes last.
// Keep that order when adding members.
struct Document {
    Document()
    {
        QBError error;
        manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(folder.filePath("bench.zdb")),
                                                             &document, false, false, &error);
        library = manager->library();
        // The thousands of objects created below are setup, not edits to be undone, so nothing is
        // recorded for them.
        manager->undoManager()->disableUndoRegistration();
    }
    // Top-level groups of 20 categories each, names with accents now and then.
    void addCategories(int count)
    {
        ZVCategory* group = nullptr;
        for (int i = 0; i < count; ++i) {
            auto* category = QBDatabaseObject::create<ZVCategory>(manager.get());
            category->setName(QStringLiteral("%1 %2").arg(i % 7 == 0 ? QStringLiteral("Café") : QStringLiteral("Food")).arg(i));
            // Index 0 starts a group, so the group pointer is set before the first child needs it.
            // Categories 1 to 19 go under category 0, category 20 starts the next group, and 5,000
            // categories give 250 groups.
            if (i % 20 == 0) {
                library->addCategories({category});
                group = category;
            } else {
                group->addCategories({category});
            }
            categories.append(category);
        }
    }
    void addPersons(int persons, int transfers)
    {
        for (int i = 0; i < persons; ++i) {
            auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
            person->setName(QStringLiteral("Person %1").arg(i));
            library->addAccounts({person});
            people.append(person);
        }
        for (int i = 0; i < transfers; ++i) {
            ZVPerson* from = people.at(i % persons);
            // With 200 persons the partner depends only on the sender: person 0 pays person 1,
            // person 1 pays person 8, person 2 pays person 15. 50,000 transfers therefore make 200
            // distinct links of 250 transfers each.
            ZVPerson* to = people.at((i * 7 + 1) % persons);
            // Never true for 200 persons, but other counts reach it: with 5 persons, transfer 4
            // would go from person 4 to person 4. Such a transfer is dropped, so fewer than asked
            // for may be created.
            if (from == to)
                continue;
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            ZVAbstractTransactionSplit* split = transaction->addSplit();
            from->addTransactions({transaction});
            split->setLinkedAccount(to);
            split->setAmount(QBDecimal::fromString(QStringLiteral("-%1.50").arg(i % 89)), true);
        }
    }

    QTemporaryDir folder;
    BenchDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVLibrary* library = nullptr;
    QList<ZVCategory*> categories;
    QList<ZVPerson*> people;
};

void ChooserKeystroke(benchmark::State& state)
{
    Document document;
    document.addCategories(int(state.range(0)));
    ZVCategoryChooser chooser;
    chooser.setDatabaseManager(document.manager.get());
    chooser.searchField()->setText(QStringLiteral("caf"));  // folds the names once
    bool toggle = false;
    for (auto _ : state) {
        // The two texts alternate so that each iteration really changes the field; setting the
        // same text again would leave nothing to search. The first iteration goes from "caf" to
        // "cafe 12".
        chooser.searchField()->setText(toggle ? QStringLiteral("cafe 1") : QStringLiteral("cafe 12"));
        toggle = !toggle;
    }
    // The loop may end on either text, depending on the iteration count. Setting one of them here
    // keeps the reported match count comparable between runs.
    chooser.searchField()->setText(QStringLiteral("cafe 12"));
    state.counters["matches"] = double(chooser.categories().size());
    state.SetComplexityN(state.range(0));
}

void FloorPlainContains(benchmark::State& state)
{
    Document document;
    document.addCategories(int(state.range(0)));
    QStringList names;
    // The full names are collected before timing starts, so the loop measures the string search
    // alone.
    for (ZVCategory* category : document.categories)
        names.append(category->fullName());
    qsizetype found = 0;
    for (auto _ : state) {
        found = 0;
        for (const QString& name : names)
            found += name.contains(QStringLiteral("Café 12"), Qt::CaseInsensitive) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetComplexityN(state.range(0));
}

void SituationsRebuild(benchmark::State& state)
{
    Document document;
    document.addPersons(200, 50000);
    ZVSituationsDataSource dataSource;
    dataSource.setDatabaseManager(document.manager.get());
    // Two disjoint selections, persons 0 to 4 and 5 to 9, so that each iteration has a different
    // selection to rebuild for.
    const QList<ZVPerson*> first = document.people.mid(0, 5);
    const QList<ZVPerson*> second = document.people.mid(5, 5);
    dataSource.setSelectedPeople(first);  // computes the cached situations once
    bool toggle = false;
    for (auto _ : state) {
        dataSource.setSelectedPeople(toggle ? first : second);
        toggle = !toggle;
    }
    // The first iteration selects the second group, and the fixed 10 iterations end on the first
    // one, so this counts the nodes listed for persons 0 to 4.
    state.counters["listed"] = double(dataSource.nodes().size());
}

void FloorCachedSituations(benchmark::State& state)
{
    Document document;
    document.addPersons(200, 50000);
    const QList<ZVPerson*> selected = document.people.mid(5, 5);
    // Asks for every person's situations once before timing, so that the loop finds them already
    // computed.
    for (ZVPerson* person : document.people)
        benchmark::DoNotOptimize(person->situations());
    for (auto _ : state) {
        int listed = 0;
        for (ZVPerson* person : document.people) {
            if (selected.contains(person))
                continue;
            const ZVAbstractAccount::Situations situations = person->situations();
            for (ZVPerson* other : selected)
                if (situations.contains(other)) {
                    ++listed;
                    // One match is enough: a person linked to several of the selected ones is
                    // still counted once.
                    break;
                }
        }
        benchmark::DoNotOptimize(listed);
    }
}

} // namespace

// The complexity fit uses the N that each run sets with SetComplexityN, so the argument and that
// call must stay in step.
BENCHMARK(ChooserKeystroke)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(FloorPlainContains)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(SituationsRebuild)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(FloorCachedSituations)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication removes the arguments it knows from argv first; the benchmark library then
    // parses what remains.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
