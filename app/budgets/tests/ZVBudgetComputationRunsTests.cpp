/*
 * Checks when the budget and remaining-transaction computations run, what they leave behind, and
 * that runs over recorded changes give the same result as a full pass. The fixture wraps the
 * library's two computation bodies in counters and turns assignments and period balances into maps
 * of strings keyed by ID, so that two states, or a library and its copy, can be compared. Tests
 * build budgets, items and bookings, call settle() to let the requested runs happen, edit, settle
 * again and compare. Calling computeBudgets() directly skips that request step.
 */
#include <random>

#include "ZVBudgetComputationsTestSupport.h"

#include "accounts/ZVAccountsGroup.h"
#include "budgets/ZVBudgetChanges.h"
#include "budgets/ZVBudgetsComputation.h"
#include "budgets/ZVLibraryBudgets.h"
#include "store/QBDatabaseManagerCopy.h"

namespace {

// The computations as the library runs them, counted.
class ZVBudgetComputationRunsTest : public ZVBudgetComputationsTest {
protected:
    // The base SetUp has to come first, because the library whose bodies are replaced here already
    // has to exist. The wrappers forward their arguments unchanged, so results are those of the
    // default bodies and only the counters are added.
    void SetUp() override
    {
        ZVBudgetComputationsTest::SetUp();
        setDefault(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey, QDateTime(QDate(2026, 9, 1), QTime(0, 0), Qt::UTC));
        const ZVLibrary::ComputationBodies real = ZVLibrary::defaultComputationBodies();
        // Starting from a full copy keeps the default for anything in the struct that is not
        // wrapped below.
        ZVLibrary::ComputationBodies counted = real;
        // The lambda holds its own copy of the default bodies, since it is called long after this
        // function's local has gone. It also holds the fixture pointer, so it must not be called
        // once the fixture is destroyed.
        counted.budgets = [this, real](ZVLibrary& lib) {
            ++budgetRuns;
            real.budgets(lib);
        };
        counted.remainingTransactions = [this, real](ZVLibrary& lib, const QDateTime& horizon, bool propagate) {
            ++remainingRuns;
            real.remainingTransactions(lib, horizon, propagate);
        };
        library->setComputationBodies(counted);
    }

    // Every split of the library's accounts by ID, with its period's ID.
    static QMap<QString, QString> assignments(const ZVLibrary& of)
    {
        // IDs rather than pointers make the map comparable with one taken from a copied library,
        // whose objects live at other addresses.
        QMap<QString, QString> found;
        for (const ZVAbstractAccount* node : of.flatAccounts(false)) {
            for (const ZVTransaction* transaction : node->rawTransactions()) {
                for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
                    const auto* counted = dynamic_cast<const ZVTransactionSplit*>(split);
                    const auto* period = counted ? counted->budgetItemPeriod() : nullptr;
                    // A split without a period is entered with an empty string instead of being
                    // left out, so an unassigned split and a missing split compare as different.
                    // Splits that are not a ZVTransactionSplit get the same empty entry.
                    found.insert(split->ID(), period ? period->ID() : QString());
                }
            }
        }
        return found;
    }
    // Modifications counted on the objects the computations touch.
    qint64 modifications() const
    {
        // One sum over transactions, splits, items and periods. It is meant to be compared before
        // and after a run; accounts and budgets themselves are not counted, so a change to those
        // would not show here.
        qint64 count = 0;
        for (const ZVAbstractAccount* node : library->flatAccounts(false)) {
            for (const ZVTransaction* transaction : node->rawTransactions()) {
                count += transaction->modificationsCount();
                for (const ZVAbstractTransactionSplit* split : transaction->splits())
                    count += split->modificationsCount();
            }
        }
        for (ZVAbstractBudget* node : ZVLibraryBudgets::of(library).flatBudgets(false)) {
            for (const ZVBudgetItem* item : node->items()) {
                count += item->modificationsCount();
                for (const ZVBudgetItemPeriod* period : item->periods())
                    count += period->modificationsCount();
            }
        }
        return count;
    }
    // Call this only when nothing is pending, as the last check expects an empty queue. It
    // compares the assignments as well as the modification sum, so a failure tells whether splits
    // moved or objects were merely written to again.
    void expectSettledRunsChangeNothing()
    {
        const qint64 before = modifications();
        const QMap<QString, QString> assigned = assignments(*library);
        // Without this the record of changes could be empty and the runs would have nothing to
        // look at, which would make the comparison pass without proving anything.
        ZVLibraryBudgets::of(library).budgetChanges().noteEverything();
        library->computeBudgets();
        library->computeRemainingTransactions();
        EXPECT_EQ(modifications(), before);
        EXPECT_EQ(assignments(*library), assigned);
        EXPECT_EQ(QBNotificationQueue::defaultQueue().pendingCount(), 0) << "nothing requested";
    }

    // Every period's balance, planned balance and total by ID, swept afresh
    // when asked (a copy's periods have no cached balances to keep).
    static QMap<QString, QString> periodBalances(const ZVLibrary& of, bool sweep)
    {
        QMap<QString, QString> found;
        // The const_cast is there because the budgets are reached through a non-const library.
        // With sweep set the call does alter the periods, by dropping their cached balances.
        for (ZVAbstractBudget* node : ZVLibraryBudgets::of(const_cast<ZVLibrary&>(of)).flatBudgets(false)) {
            for (const ZVBudgetItem* item : node->items()) {
                for (ZVBudgetItemPeriod* period : item->periods()) {
                    if (sweep)
                        period->invalidateBalances();
                    found.insert(period->ID(), period->balance().toString() + u' ' + period->plannedBalance().toString()
                                                   + u' ' + period->totalBalance().toString());
                }
            }
        }
        return found;
    }

    // Raised on every call of the wrapped body, including those made while a test sets up its
    // data, so a test sets both counters to zero just before the part it measures.
    int budgetRuns = 0;
    int remainingRuns = 0;
};

// Two budgets' items compete for the same splits: each placement reads
// whether the first is exceeded, which the splits placed before decide.
// The balances follow the placements without a sweep per split, and agree
// with a sweep afterwards.
TEST_F(ZVBudgetComputationRunsTest, APassSweepsAPeriodOnceWhateverItsSplits)
{
    ZVBudget* first = addBudget(QStringLiteral("Home"), {account});
    ZVBudget* second = addBudget(QStringLiteral("Reserve"), {account});
    ZVBudgetItem* firstFood = addItem(first, food, QStringLiteral("-100"));
    ZVBudgetItem* secondFood = addItem(second, food, QStringLiteral("-1000"));
    // Computes the still empty budgets first, so that their sweeps fall before the count taken
    // below.
    settle();
    for (int dayOfMonth = 1; dayOfMonth <= 20; ++dayOfMonth)
        book(day(2026, 6, dayOfMonth), QStringLiteral("-20"), dayOfMonth % 3 ? food : restaurant, nullptr,
             dayOfMonth % 4 ? nullptr : ZVTransactionStatus::plannedStatus());
    // The counter is static and shared by all periods, so only the difference across the run means
    // anything.
    const quint64 sweepsBefore = ZVBudgetItemPeriod::balanceSweepCount();
    settle();
    EXPECT_LE(ZVBudgetItemPeriod::balanceSweepCount() - sweepsBefore, 4u);
    const ZVBudgetItemPeriod* firstJune = periodOf(firstFood, day(2026, 6, 1));
    const ZVBudgetItemPeriod* secondJune = periodOf(secondFood, day(2026, 6, 1));
    // -100 is not exceeded yet: the sixth split still goes to the first budget.
    EXPECT_EQ(firstJune->splits().size(), 6);
    // All 20 bookings are placed: 14 in food and 6, on the days divisible by 3, in restaurant,
    // which the food items take as well. Six go to the first budget and the other 14 to the
    // second.
    EXPECT_EQ(secondJune->splits().size(), 14);
    // Five splits of -20 reach exactly -100, which does not yet count as exceeded; the sixth makes
    // -120, and from there on the second budget takes over.
    EXPECT_EQ(firstJune->totalBalance(), decimal(QStringLiteral("-120")));
    // The kept balances must be read in a statement of their own before the sweep, which discards
    // the caches they come from. Inside one comparison the order of the two calls would not be
    // fixed.
    const QMap<QString, QString> kept = periodBalances(*library, false);
    EXPECT_EQ(kept, periodBalances(*library, true));
}

// Twenty setter calls on ten splits must lead to a single run of each computation, with the
// remaining transactions calculated from the new assignments and not from the old ones.
TEST_F(ZVBudgetComputationRunsTest, ABurstOfEditsRunsEachOnceAndTheChainSettles)
{
    ZVBudget* home = addBudget(QStringLiteral("Home"), {account});
    home->setRemainingTransactionsAccounts({account});
    ZVBudgetItem* foodItem = addItem(home, food, QStringLiteral("-300"));
    addItem(home, nullptr, QStringLiteral("-100"));
    QList<ZVTransactionSplit*> splits;
    for (int dayOfMonth = 1; dayOfMonth <= 10; ++dayOfMonth)
        splits.append(book(day(2026, 6, dayOfMonth), QStringLiteral("-20"), dayOfMonth % 2 ? food : nullptr));
    settle();
    ASSERT_NE(splits[0]->budgetItemPeriod(), nullptr);
    // The runs of the first settle() were counted too and would spoil the expected values of 1.
    budgetRuns = remainingRuns = 0;
    for (ZVTransactionSplit* split : splits) {
        split->setAmount(decimal(QStringLiteral("-25")));
        split->setCategory(restaurant);
    }
    settle();
    EXPECT_EQ(budgetRuns, 1);
    EXPECT_EQ(remainingRuns, 1);
    const ZVBudgetItemPeriod* june = periodOf(foodItem, day(2026, 6, 1));
    // The five splits that had no category at first now belong here too, since all ten were moved
    // to restaurant.
    EXPECT_EQ(june->splits().size(), 10);
    ASSERT_EQ(june->remainingTransactions().size(), 1);
    // Ten splits of -25 use up -250 of the planned -300, which leaves -50 as the one remaining
    // transaction. The size is asserted first because dereferencing cbegin() of an empty container
    // is undefined.
    EXPECT_EQ((*june->remainingTransactions().cbegin())->amount(), decimal(QStringLiteral("-50")));

    budgetRuns = remainingRuns = 0;
    expectSettledRunsChangeNothing();
}

// The ledger's own edits reach the record of what the next runs look at again.
TEST_F(ZVBudgetComputationRunsTest, LedgerEditsAreNotedForTheNextRuns)
{
    addBudget(QStringLiteral("Home"), {account});
    ZVTransactionSplit* split = book(day(2026, 6, 3), QStringLiteral("-20"), food);
    ZVAbstractTransaction* transaction = split->transaction();
    settle();
    // The three flags are the full expectation for an edit: whether it marks all assignments, this
    // one transaction, or all remaining transactions for another look.
    struct Case {
        const char* edit;
        std::function<void()> apply;
        bool everythingAssigned;
        bool transactionAssigned;
        bool everythingRemaining;
    };
    // The cases share one split and run in this order, each on what the previous ones left. The
    // sign case, for example, takes the amount from -20 to 20.
    const Case cases[] = {
        {"a split's category", [&] { split->setCategory(restaurant); }, false, true, false},
        {"a split's amount sign", [&] { split->setAmount(decimal(QStringLiteral("20"))); }, false, true, false},
        {"a new split", [&] { transaction->addSplit(); }, false, true, false},
        {"a transaction's date", [&] { transaction->setDate(day(2026, 6, 4), false); }, false, true, false},
        {"a new category", [&] { addCategory(QStringLiteral("Car"), food); }, true, false, true},
        {"a category's name", [&] { food->setName(QStringLiteral("Groceries")); }, false, false, true},
    };
    ZVBudgetChanges& changes = ZVLibraryBudgets::of(library).budgetChanges();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // Taking empties the record, so each case sees only its own edit. The last case depends on
        // it: the new category before it marks all assignments, while a renamed category must not.
        changes.takeAssignments();
        changes.takeRemainingTransactions();
        c.apply();
        EXPECT_EQ(changes.assignments().everything, c.everythingAssigned);
        EXPECT_EQ(changes.assignments().transactions.contains(transaction), c.transactionAssigned);
        EXPECT_EQ(changes.remainingTransactions().everything, c.everythingRemaining);
    }
}

// Random edits of every kind that moves an assignment; after each round the
// library's runs (taking only what changed) must agree with a whole pass
// over a copy of the document made before them.
TEST_F(ZVBudgetComputationRunsTest, RunsAfterEditsAgreeWithAWholePass)
{
    // The fixed seed makes a failure repeatable with the same build. Another standard library or
    // compiler may give other edits, as neither the distribution's algorithm nor the evaluation
    // order of function arguments is fixed.
    std::mt19937 random(20261227);
    // Gives 0 to n - 1, so n must be at least 1.
    const auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    ZVAccountsGroup* group = addGroup(QStringLiteral("Group"));
    QList<ZVAccount*> accounts{account, addAccount(QStringLiteral("Savings")),
                               addAccount(QStringLiteral("Card"), group)};
    ZVCategory* salary = addCategory(QStringLiteral("Salary"));
    ZVCategory* car = addCategory(QStringLiteral("Car"));
    const QList<ZVCategory*> categories{nullptr, food, restaurant, salary, car};
    // The third account belongs to both budgets, so their items can compete for its splits.
    QList<ZVBudget*> budgets{addBudget(QStringLiteral("Home"), {accounts[0], accounts[2]}),
                             addBudget(QStringLiteral("Work"), {accounts[1], accounts[2]})};
    QList<ZVBudgetItem*> items;
    const char* amounts[] = {"-100", "-40", "200", "-60"};
    for (ZVBudget* budget : budgets) {
        for (int i = 0; i < 4; ++i)
            items.append(addItem(budget, categories[pick(5)], QString::fromLatin1(amounts[i])));
    }
    // Days stop at 28 so that the date is valid in every month, and months stop at August, ahead
    // of the September date set in SetUp.
    const auto randomDate = [&] { return day(2026, 1 + pick(8), 1 + pick(28)); };
    // Gives whole amounts from -80 to 40, so both signs and zero occur.
    const auto randomAmount = [&] { return QString::number(pick(121) - 80); };
    QList<ZVTransactionSplit*> splits;
    const auto addTransaction = [&] {
        ZVTransactionSplit* split = book(randomDate(), randomAmount(), categories[pick(5)], accounts[pick(3)]);
        splits.append(split);
        // About one transaction in four gets a second split with its own amount and category, so
        // the splits of one transaction can belong to different items.
        if (pick(4) == 0) {
            auto* second = dynamic_cast<ZVTransactionSplit*>(split->transaction()->addSplit());
            second->setAmount(decimal(randomAmount()));
            second->setCategory(categories[pick(5)]);
            splits.append(second);
        }
    };
    for (int i = 0; i < 80; ++i)
        addTransaction();
    settle();

    // The edits pick from the lists at the time they run, so splits and items added in earlier
    // rounds are edited too.
    const std::function<void()> edits[] = {
        [&] { splits[pick(splits.size())]->setAmount(decimal(randomAmount())); },
        [&] { splits[pick(splits.size())]->setCategory(categories[pick(5)]); },
        [&] {
            ZVTransactionSplit* split = splits[pick(splits.size())];
            split->setRefund(!split->isRefund());
        },
        [&] {
            ZVTransactionSplit* split = splits[pick(splits.size())];
            split->setIgnoredInBudgets(!split->isIgnoredInBudgets());
        },
        [&] { splits[pick(splits.size())]->transaction()->setDate(randomDate(), false); },
        [&] {
            auto* transaction = dynamic_cast<ZVTransaction*>(splits[pick(splits.size())]->transaction());
            ZVAccount* target = accounts[pick(3)];
            // Moves only to a different account, taking the transaction out of the old one before
            // adding it to the new one.
            if (transaction->account() != target) {
                transaction->account()->removeTransactions({transaction});
                target->addTransactions({transaction});
            }
        },
        [&] { addTransaction(); },
        [&] {
            ZVTransactionSplit* split = splits[pick(splits.size())];
            // A deleted transaction's splits stay in the list and can be picked again, hence the
            // check before deleting.
            if (!split->transaction()->isDeleted())
                split->transaction()->deleteObject(true);
        },
        [&] {
            // A hand-picked period, of any item.
            ZVBudgetItem* item = items[pick(items.size())];
            ZVTransactionSplit* split = splits[pick(splits.size())];
            split->setBudgetItemPeriod(item->periodForDate(split->transaction()->date(), true));
        },
        [&] { items[pick(items.size())]->setCategory(categories[pick(5)]); },
        [&] {
            ZVBudgetItem* item = items[pick(items.size())];
            item->setIncome(!item->isIncome());
        },
        [&] {
            ZVBudget* budget = budgets[pick(2)];
            ZVAccount* changed = accounts[pick(3)];
            // Toggles membership, so a budget may gain an account it never had or lose its last
            // one.
            if (budget->accounts().contains(changed))
                budget->removeAccounts({changed});
            else
                budget->addAccounts({changed});
        },
        [&] { items.append(addItem(budgets[pick(2)], categories[pick(5)], randomAmount())); },
        [&] { items[pick(items.size())]->setStartDate(day(2026, 1 + pick(4), 1)); },
    };
    for (int round = 0; round < 40; ++round) {
        // The start value is drawn once, giving one to three edits per round that the next run has
        // to handle together.
        for (int k = 1 + pick(3); k > 0; --k)
            edits[pick(std::size(edits))]();
        // Copied before settle(), so the full pass starts from the same edited but not yet
        // computed state as the library's own runs. The copy's manager has to live until the
        // comparison below is done.
        std::unique_ptr<ZVDatabaseManager> copy = QB::copyDatabaseManager(*manager);
        ZVLibrary* copied = ZVLibrary::libraryOf(copy.get());
        ASSERT_TRUE(copied);
        ZVBudgetsComputation(*copied).runFullPass();
        // Some edits only note their change: the next requested run takes it.
        settle();
        library->computeBudgets();
        // An assert rather than an expectation, because later rounds build on this state and would
        // only repeat the first difference.
        ASSERT_EQ(assignments(*library), assignments(*copied)) << "round " << round;
        // The balances the runs kept up to date, against a sweep of every period.
        const QMap<QString, QString> kept = periodBalances(*library, false);
        ASSERT_EQ(kept, periodBalances(*library, true)) << "round " << round;
        // Leaves nothing pending for the next round, or for the empty queue expected after the
        // last one.
        settle();
    }
    expectSettledRunsChangeNothing();
}

} // namespace
