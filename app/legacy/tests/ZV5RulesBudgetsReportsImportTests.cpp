/*
 * Builds v5 rules, budgets and reports in memory, converts them and checks the current model
 * objects that come out. Each test first hangs its objects on library5, then calls convert() once,
 * which saves the store as a package, opens it and imports it into the document behind manager.
 * Results are then looked up in manager by the ID given on insertion, or through the library's
 * reports. What is added to the builder after convert() is not in the package.
 */
#include "legacy/tests/ZV5StoreBuilder.h"

#include "accounts/ZVAccount.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "library/ZVInitialData.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "rules/QBAction.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBRule.h"
#include "rules/QBStringParameter.h"

#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include <QTimeZone>

using ZVTestEnvironment::ScopedTimeZone;

// Holds the v5 source (builder, library5) and the import's objects side by side. The context and
// the importer are members, so they outlive convert() and last until the test ends.
class ZV5RulesBudgetsReportsImportTests : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as manager is dereferenced right after it.
        ZVModelTest::SetUp();
        ZVInitialData::addInitialData(*manager);
        library5 = builder.libraryWithCurrency(&euro);
    }
    // Returns false when the store can't be opened or the import fails, so tests assert on it
    // before they look anything up. A failed save is reported by writePackage itself and doesn't
    // stop here.
    bool convert()
    {
        const QString package = builder.writePackage(packages);
        context = ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(package));
        importer = std::make_unique<ZV5DocumentImporter>(manager.get());
        return context && importer->importManagedObjectContext(*context);
    }
    // Inserts a rule parameter under a fresh ID: P1, P2 and so on, counted over the whole test.
    // Without a key no attribute is set, which is how the reference parameters (category, owners,
    // account) are made.
    ZV5ManagedObject* parameter(const QString& entity, const QString& key = QString(), const QVariant& value = QVariant())
    {
        ZV5ManagedObject* object = builder.insert(entity, QStringLiteral("P%1").arg(++parameters));
        if (!key.isEmpty())
            object->setValue(key, value);
        return object;
    }

    // Declared before the other members, so UTC is in force while they are built and until they
    // are destroyed. The dates below are midnights in UTC; in another zone they could fall on a
    // neighbouring day.
    ScopedTimeZone zone{QByteArray("UTC")};
    QTemporaryDir packages;
    ZV5StoreBuilder builder;
    ZV5ManagedObject* library5 = nullptr;
    ZV5ManagedObject* euro = nullptr;
    int parameters = 0;
    std::unique_ptr<ZV5ManagedObjectContext> context;
    std::unique_ptr<ZV5DocumentImporter> importer;
};

// Three v5 action forms become the current templates' forms.
TEST_F(ZV5RulesBudgetsReportsImportTests, actionsAreRenamedToTheCurrentForms)
{
    // One v5 action, with its parameters in slot order, and the text that the imported action must
    // be described by.
    struct Case {
        const char* name;
        QList<std::pair<const char*, QVariant>> parameters; // entity, value
        QString expected;                                  // name: parameters
    };
    const QString text = QStringLiteral("StringParameter");
    // The number decides between the two "ratio" forms: with 1 the action stays "category" and its
    // parameters change places, with 0.5 it becomes "extractCategory" and keeps the ratio.
    // "participant" gains a 1 and "linkedAccount" a number parameter without a number, shown as
    // "none".
    const QList<Case> cases = {
        {"category", {{"CategoryParameter", {}}, {"StringParameter", QStringLiteral("amount")}, {"NumberParameter", ZV5StoreBuilder::decimal("5")}},
         QStringLiteral("extractCategory: reference, value, 5")},
        {"category", {{"CategoryParameter", {}}, {"StringParameter", QStringLiteral("ratio")}, {"NumberParameter", ZV5StoreBuilder::decimal("1")}},
         QStringLiteral("category: value, reference")},
        {"category", {{"CategoryParameter", {}}, {"StringParameter", QStringLiteral("ratio")}, {"NumberParameter", ZV5StoreBuilder::decimal("0.5")}},
         QStringLiteral("extractCategory: reference, ratio, 0.5")},
        {"category", {{"CategoryParameter", {}}}, QStringLiteral("category: ")},
        {"participant", {{"OwnersParameter", {}}}, QStringLiteral("participant: owners, 1")},
        {"linkedAccount", {{"AccountParameter", {}}, {"StringParameter", QStringLiteral("x")}}, QStringLiteral("linkedAccount: reference, x, none")},
    };
    ZV5ManagedObject* rule = builder.insert(QStringLiteral("Rule"), QStringLiteral("RULE"));
    library5->addObject(QStringLiteral("rules"), rule);
    for (const Case& test : cases) {
        ZV5ManagedObject* action = builder.insert(QStringLiteral("Action"));
        action->setValue(QStringLiteral("name"), QString::fromLatin1(test.name));
        for (int i = 0; i < test.parameters.size(); ++i) {
            const QString entity = QString::fromLatin1(test.parameters[i].first);
            // The attribute that holds the value depends on the entity: "string", "number", or
            // none for a reference.
            const QString key = entity == text ? QStringLiteral("string") : entity == QLatin1String("NumberParameter") ? QStringLiteral("number") : QString();
            // Slots are named from 1, so the parameter at index 0 goes to "parameter1".
            action->setObject(QStringLiteral("parameter%1").arg(i + 1), parameter(entity, key, test.parameters[i].second));
        }
        // Actions are added in the order of the cases; the checks below pair them by index.
        rule->addObject(QStringLiteral("actions"), action);
    }
    ASSERT_TRUE(convert());
    auto* imported = manager->objectWithID<QBRule>(QStringLiteral("RULE"));
    ASSERT_TRUE(imported);
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(imported->actions().size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const QBAction* action = imported->actions()[i];
        QStringList described;
        // Describes the parameters up to the first empty slot, five at most. An action whose first
        // slot is empty gives just its name and a colon, as in "category: ".
        for (int n = 1; n <= 5 && action->parameter(n); ++n) {
            const QBParameter* p = action->parameter(n);
            // Strings and numbers are shown by value. Other parameters are told apart only by
            // whether their class name contains "Owners", so a category and an account both read
            // "reference".
            if (auto* s = dynamic_cast<const QBStringParameter*>(p))
                described << s->string();
            else if (auto* number = dynamic_cast<const QBNumberParameter*>(p))
                described << (number->number() ? number->number()->toString() : QStringLiteral("none"));
            else
                described << (p->objectClass().name().contains(QLatin1String("Owners")) ? QStringLiteral("owners") : QStringLiteral("reference"));
        }
        // The case's index is printed because a failed expectation doesn't end the loop.
        EXPECT_EQ(action->name() + QStringLiteral(": ") + described.join(QStringLiteral(", ")), cases[i].expected) << i;
    }
}

// The library's "budgets" relationship holds a group here, and the group holds the two budgets.
TEST_F(ZV5RulesBudgetsReportsImportTests, budgetsGetTheirAccountsPeriodsAndNoAbsurdSpans)
{
    ZV5ManagedObject* account = builder.insert(QStringLiteral("Account"), QStringLiteral("ACC"));
    library5->addObject(QStringLiteral("accounts"), account);
    ZV5ManagedObject* group = builder.insert(QStringLiteral("BudgetsGroup"), QStringLiteral("GROUP"));
    library5->addObject(QStringLiteral("budgets"), group);
    // The two budgets share one account and differ only in this flag, so a difference in their
    // remaining transactions accounts comes from it. B1 has the flag set and is added first.
    for (bool remaining : {true, false}) {
        ZV5ManagedObject* budget = builder.insert(QStringLiteral("Budget"), remaining ? QStringLiteral("B1") : QStringLiteral("B2"));
        budget->setValue(QStringLiteral("createsRemainingTransactions"), remaining);
        budget->addObject(QStringLiteral("accounts"), account);
        group->addObject(QStringLiteral("budgets"), budget);
    }
    ZV5ManagedObject* item = builder.insert(QStringLiteral("BudgetItem"), QStringLiteral("ITEM"));
    item->setValue(QStringLiteral("startDate"), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    item->setValue(QStringLiteral("duration"), ZV5StoreBuilder::monthly());
    item->setValue(QStringLiteral("amount"), ZV5StoreBuilder::decimal("100"));
    // Three periods, and one a million years away that must not make a million periods.
    for (const QDate& start : {QDate(2024, 1, 1), QDate(2024, 2, 1), QDate(2024, 3, 1), QDate(999999, 1, 1)}) {
        ZV5ManagedObject* period = builder.insert(QStringLiteral("BudgetItemPeriod"));
        period->setValue(QStringLiteral("startDate"), QDateTime(start, QTime(0, 0), Qt::UTC));
        item->addObject(QStringLiteral("periods"), period);
    }
    // Goes from the library to its first group and to that group's first budget, which is B1. The
    // item must therefore turn up under withRemaining.
    library5->objects(QStringLiteral("budgets")).first()->objects(QStringLiteral("budgets")).first()->addObject(QStringLiteral("items"), item);
    ASSERT_TRUE(convert());
    auto* withRemaining = manager->objectWithID<ZVBudget>(QStringLiteral("B1"));
    auto* withoutRemaining = manager->objectWithID<ZVBudget>(QStringLiteral("B2"));
    ASSERT_TRUE(withRemaining && withoutRemaining);
    auto* importedAccount = manager->objectWithID<ZVAbstractAccount>(QStringLiteral("ACC"));
    EXPECT_TRUE(withRemaining->accounts().contains(importedAccount));
    EXPECT_TRUE(withRemaining->remainingTransactionsAccounts().contains(importedAccount));
    EXPECT_TRUE(withoutRemaining->accounts().contains(importedAccount));
    EXPECT_TRUE(withoutRemaining->remainingTransactionsAccounts().isEmpty());
    ASSERT_EQ(withRemaining->items().size(), 1);
    const QList<ZVBudgetItemPeriod*>& periods = withRemaining->items().first()->periods();
    // The exact count is left open; the three near periods set the lower bound. One period for
    // each month from 2024 to the year 999999 would be about 12 million, far over the upper bound.
    EXPECT_GE(periods.size(), 3);
    EXPECT_LT(periods.size(), 100);
}

TEST_F(ZV5RulesBudgetsReportsImportTests, reportsKeepTheirTwoConditionTreesAndTheirPeriod)
{
    ZV5ManagedObject* report = builder.insert(QStringLiteral("Report"), QStringLiteral("REPORT"));
    report->setValue(QStringLiteral("name"), QStringLiteral("Spending"));
    report->setValue(QStringLiteral("period"), ZV5StoreBuilder::monthly());
    // The key serves both as the compound's ID and as the relationship it is set on. Both trees
    // get the same type and the same two comparisons, so their content alone can't tell them
    // apart.
    for (const char* key : {"transactionsCondition", "splitsCondition"}) {
        ZV5ManagedObject* compound = builder.insert(QStringLiteral("CompoundCondition"), QString::fromLatin1(key));
        compound->setValue(QStringLiteral("type"), 2);
        for (const char* keyPath : {"name", "comment"}) {
            ZV5ManagedObject* comparison = builder.insert(QStringLiteral("ComparisonCondition"));
            comparison->setValue(QStringLiteral("keyPath"), QString::fromLatin1(keyPath));
            comparison->setValue(QStringLiteral("operator"), QStringLiteral("=="));
            comparison->setObject(QStringLiteral("parameter"), parameter(QStringLiteral("StringParameter"), QStringLiteral("string"), QStringLiteral("x")));
            compound->addObject(QStringLiteral("conditions"), comparison);
        }
        report->setObject(QString::fromLatin1(key), compound);
    }
    library5->addObject(QStringLiteral("reports"), report);
    ASSERT_TRUE(convert());
    ASSERT_EQ(ZVLibraryReports::of(library).reports().size(), 1);
    // The cast gives null for a report of another class, which the next line turns into a failure
    // before anything is read from it.
    auto* imported = dynamic_cast<ZVReport*>(ZVLibraryReports::of(library).reports().first());
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->name(), QStringLiteral("Spending"));
    ASSERT_TRUE(imported->transactionsCondition() && imported->splitsCondition());
    // As the trees have equal content, only the pointers show that the import made two compounds
    // and didn't use one for both sides.
    EXPECT_NE(imported->transactionsCondition(), imported->splitsCondition());
    EXPECT_EQ(imported->transactionsCondition()->type(), 2u);
    EXPECT_EQ(imported->splitsCondition()->conditions().size(), 2);
    // The period is optional, so this fails for a missing one as well as for a length other than
    // one month.
    EXPECT_EQ(imported->period(), std::optional<QBDuration>(QBDuration(QBDuration::Month, 1)));
}
