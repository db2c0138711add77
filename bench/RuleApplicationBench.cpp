// The library's rule loop: 200 rules of 3 to 5 conditions and 1 to 3 actions
// over 10k and 100k transactions of two splits each (predicates derived once
// per call, key paths resolved once per class), and auto-categorisation over
// 100k and 1M transactions (one name map per call). Transactions per second
// are reported as items; RulesBench's evaluation of 200 rules is the floor.
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "rules/QBAction.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBRule.h"
#include "rules/QBStringParameter.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

namespace {

// Builds a library in a temporary folder and times two bulk library calls on it. makeDocument
// opens the database, turns undo registration off and fills in currency, categories, accounts and
// transactions; addRules then adds the rules where they are needed. Building stays outside the
// timed loops, so that only applyRulesToTransactions or categorizeTransactions is measured. The
// random generators have fixed seeds, which gives repeated runs the same amounts and rule bounds.
// A failed open travels up as a null document, and the benchmark is skipped with an error.
class BenchDocument : public QBDatabaseManagerDocument {};

// Members are destroyed in reverse order, so the manager goes before the document it was opened
// with and before the folder that holds its file. Keep that order when adding members. The raw
// pointers refer to objects made through the manager and must not be used after it.
struct Document {
    QTemporaryDir folder;
    BenchDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVLibrary* library = nullptr;
    QList<ZVAbstractTransaction*> transactions;
    QList<ZVCategory*> categories;
};

// Goes through text with two decimals, so the double quotient is rounded to whole cents before it
// becomes a decimal: -12345 gives "-123.45".
QBDecimal decimal(qint64 cents)
{
    return QBDecimal::fromString(QString::number(double(cents) / 100.0, 'f', 2));
}

// Names repeat after 997 indexes: 0 and 997 are both "Payee 0". In 10,000 transactions each name
// therefore occurs ten or eleven times.
QString nameOf(int index)
{
    return QStringLiteral("Payee %1").arg(index % 997);
}

// Returns null when the database cannot be opened, so callers must test the result before using
// it.
std::unique_ptr<Document> makeDocument(qint64 count, bool categorised)
{
    auto made = std::make_unique<Document>();
    QBError error;
    made->manager = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(made->folder.filePath(QStringLiteral("bench.zdb"))), &made->document, false, false, &error);
    if (!made->manager)
        return nullptr;
    // Registration stays off for the document's whole life, so neither the setup nor the timed
    // calls pile up undo steps.
    made->manager->undoManager()->disableUndoRegistration();
    made->library = made->manager->library();
    auto* euro = QBDatabaseObject::create<ZVCurrency>(made->manager.get());
    euro->setCode(QStringLiteral("EUR"));
    made->library->addCurrencies({euro});
    for (int i = 0; i < 50; ++i) {
        auto* category = QBDatabaseObject::create<ZVCategory>(made->manager.get());
        category->setName(QStringLiteral("Category %1").arg(i));
        made->categories << category;
    }
    made->library->addCategories(made->categories);
    QList<ZVAccount*> accounts;
    for (int i = 0; i < 20; ++i) {
        auto* account = QBDatabaseObject::create<ZVAccount>(made->manager.get());
        account->setCurrency(euro);
        accounts << account;
    }
    made->library->addAccounts(QList<ZVAbstractAccount*>(accounts.cbegin(), accounts.cend()));
    QRandomGenerator random(7);
    // Transactions are first grouped by account, so each account gets a single addTransactions
    // call. Transaction i goes to account i % 20, which makes 500 per account at 10,000.
    QList<QSet<ZVTransaction*>> perAccount(accounts.size());
    for (qint64 i = 0; i < count; ++i) {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(made->manager.get());
        transaction->setName(nameOf(int(i)));
        transaction->setDate(QDateTime(QDate(2020, 1, 1).addDays(i % 2000), QTime(12, 0), Qt::UTC));
        for (int s = 0; s < 2; ++s) {
            ZVAbstractTransactionSplit* split = transaction->addSplit();
            // bounded(100000) yields 0 to 99999, so a split lies between -999.99 and 0.00.
            split->setAmount(decimal(-qint64(random.bounded(100000))));
            // Only even indexes get a category. As 997 is odd, names still cross over: transaction
            // 1 has none, while 998 has the same name "Payee 1" and Category 48 (998 % 50), so
            // uncategorised transactions have categorised namesakes.
            if (categorised && i % 2 == 0)
                split->setCategory(made->categories[int(i % made->categories.size())]);
        }
        perAccount[int(i % accounts.size())].insert(transaction);
        made->transactions << transaction;
    }
    for (qsizetype a = 0; a < accounts.size(); ++a)
        accounts[a]->addTransactions(perAccount[a]);
    return made;
}

QBComparisonCondition* comparison(QBDatabaseManager* manager, const QString& keyPath, const QString& op,
                                  QBParameter* parameter)
{
    auto* condition = QBDatabaseObject::create<QBComparisonCondition>(manager);
    condition->setKeyPath(keyPath);
    condition->setOperator(op);
    condition->setParameter(parameter);
    return condition;
}

QBParameter* text(QBDatabaseManager* manager, const QString& value)
{
    auto* parameter = QBDatabaseObject::create<QBStringParameter>(manager);
    parameter->setString(value);
    return parameter;
}

QBParameter* number(QBDatabaseManager* manager, qint64 cents)
{
    auto* parameter = QBDatabaseObject::create<QBNumberParameter>(manager);
    parameter->setNumber(decimal(cents));
    return parameter;
}

// The first parameter is the fixed text "value"; the text to be used goes into the second.
QBAction* stringAction(QBDatabaseManager* manager, const QString& name, const QString& value)
{
    auto* action = QBDatabaseObject::create<QBAction>(manager);
    action->setName(name);
    action->setParameter1(text(manager, QStringLiteral("value")));
    action->setParameter2(text(manager, value));
    return action;
}

void addRules(Document& document)
{
    QBDatabaseManager* manager = document.manager.get();
    QRandomGenerator random(11);
    QList<QBAbstractRule*> rules;
    for (int r = 0; r < 200; ++r) {
        auto* rule = QBDatabaseObject::create<QBRule>(manager);
        // The largest name index is 199 * 5 = 995, below 997, so the 200 prefixes differ. A prefix
        // can still fit several names: "Payee 10" also begins "Payee 100" to "Payee 109". The
        // amount bound lies between 0.00 and -899.99.
        QList<QBCondition*> conditions{
            comparison(manager, QStringLiteral("name"), QStringLiteral("BEGINSWITH[c]"), text(manager, nameOf(r * 5))),
            comparison(manager, QStringLiteral("amount"), QStringLiteral("<"), number(manager, -int(random.bounded(90000)))),
            comparison(manager, QStringLiteral("ANY splits.amount"), QStringLiteral("<"), number(manager, 0))};
        // r % 3 sets both the extra conditions and the extra actions: rule 0 has three conditions
        // and one action, rule 2 has five and three.
        for (int extra = 0; extra < r % 3; ++extra)
            conditions << comparison(manager, QStringLiteral("comment"), QStringLiteral("!="), text(manager, QStringLiteral("x")));
        rule->condition()->addConditions(conditions);
        QList<QBAction*> actions{stringAction(manager, QStringLiteral("comment"), QStringLiteral("rule %1").arg(r))};
        for (int extra = 0; extra < r % 3; ++extra)
            actions << stringAction(manager, QStringLiteral("payee"), QStringLiteral("payee %1").arg(r));
        rule->addActions(actions);
        rules << rule;
    }
    document.library->addRules(rules);
}

void BM_ApplyRules(benchmark::State& state)
{
    std::unique_ptr<Document> document = makeDocument(state.range(0), false);
    if (!document) {
        state.SkipWithError("no document");
        return;
    }
    addRules(*document);
    for (auto _ : state)
        document->library->applyRulesToTransactions(document->transactions, true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// One fixed iteration keeps the library from repeating the call to reach its minimum time, so the
// figure belongs to a freshly built document.
BENCHMARK(BM_ApplyRules)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CategorizeTransactions(benchmark::State& state)
{
    std::unique_ptr<Document> document = makeDocument(state.range(0), true);
    if (!document) {
        state.SkipWithError("no document");
        return;
    }
    // The list is picked before the loop, so the filtering is not timed.
    QList<ZVAbstractTransaction*> uncategorised;
    for (ZVAbstractTransaction* transaction : document->transactions)
        if (!transaction->category())
            uncategorised << transaction;
    for (auto _ : state)
        document->library->categorizeTransactions(uncategorised);
    // Items count the whole document, of which the list passed in is only a part.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CategorizeTransactions)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
