/*
 * Checks what an import from a v4 document leaves in the library. Test data enters either as
 * archive bytes, which ZV4Manager reads first, or as a ZV4Manager filled in memory; both ways end
 * in importManager on an importer built over the fixture's manager. The assertions then walk the
 * library's accounts, transactions, schedules, budgets and rules. Initial data has to be in place
 * before the import, and the fixed clock is global state that SetUp sets and TearDown releases.
 */
#include "ZV4Fixtures.h"

#include "budgets/ZVLibraryBudgets.h"
#include "legacy/ZV4DocumentImporter.h"
#include "legacy/ZV4Manager.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "library/ZVInitialData.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include "legacy/ZV4PlatformCoders.h"
#include "rules/QBAction.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBReferenceParameter.h"
#include "rules/QBRule.h"
#include "platform/QBExpression.h"
#include "platform/QBPredicate.h"
#include "foundation/QBClock.h"
#include "platform/QBUndoManager.h"
#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Builds UTC times, so neither the dates written to an archive nor those expected back shift with
// the machine's zone. The default hour is midnight, the form in which imported dates are compared.
QDateTime day(int year, int month, int dayOfMonth, int hour = 0)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, 0), Qt::UTC);
}

// The ratio goes through ZV4FixtureFloat so that the archive holds it in single precision. The
// category is given by name or by a path such as "Food : Restaurant", not by ID.
QVariant typePart(const QString& id, const QString& category, float ratio = 1)
{
    return fixtureObject("TypePart", {{"uniqueID", id}, {"type", category}, {"ratio", QVariant::fromValue(ZV4FixtureFloat{ratio})}});
}

// Searches one account rather than the library, so a transaction that landed on another account
// counts as absent and gives nullptr.
ZVTransaction* transactionWithID(const ZVAbstractAccount* account, const QString& ID)
{
    for (ZVTransaction* transaction : account->transactions())
        if (transaction->ID() == ID)
            return transaction;
    return nullptr;
}

// Looks only at the library's top level, so an account inside a group is not found. The first node
// with the name decides: if it is not a T, the cast gives nullptr and later nodes of the same name
// are not tried.
template <class T>
T* nodeNamed(ZVLibrary* library, const QString& name)
{
    for (ZVAbstractAccount* node : library->accounts())
        if (node->name() == name)
            return dynamic_cast<T*>(node);
    return nullptr;
}

class ZV4DocumentImporterTests : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the initial data is added to manager.
        ZVModelTest::SetUp();
        ZVInitialData::addInitialData(*manager);
        // Code that asks QBClock for the time sees this one instant, so results that depend on
        // today are the same on each run. It lies more than a year after the operations of 2020.
        QBClock::setFixedNow(day(2021, 6, 15, 12));
    }
    void TearDown() override
    {
        // An empty value lifts the fixed time. The setting is static and would otherwise carry
        // over into later tests of the same process.
        QBClock::setFixedNow({});
        ZVModelTest::TearDown();
    }

    // Reading has to succeed here: a failure is recorded through EXPECT_TRUE, and the caller's
    // error is filled only by the import. A test that expects false is therefore a test of the
    // importer, not of the reader.
    bool convert(const QByteArray& bytes, QBError* error = nullptr)
    {
        QBError readError;
        root = ZV4Manager::managerWithData(bytes, QString(), &readError);
        EXPECT_TRUE(root) << readError.message().toStdString();
        if (!root)
            return false;
        return convert(*root, error);
    }
    // Each call gets a new importer, but the target manager stays the same, so a second call
    // within one test imports into the library the first one left behind.
    bool convert(const ZV4Manager& v4, QBError* error = nullptr)
    {
        importer = std::make_unique<ZV4DocumentImporter>(manager.get());
        return importer->importManager(v4, error);
    }

    // As a member it takes effect before SetUp and lasts until after TearDown.
    ZVTestEnvironment::ScopedTimeZone zone{QByteArray("UTC")};
    // Held by the fixture so that the document read from bytes outlives convert and is still there
    // while the test checks the result.
    std::unique_ptr<ZV4Manager> root;
    std::unique_ptr<ZV4DocumentImporter> importer;
};

TEST_F(ZV4DocumentImporterTests, aDocumentComesOverWithItsReferencesTransfersAndSchedules)
{
    // O1 is listed first but happens an hour after O3 on the same day, so the index checks below
    // can tell list order from time order.
    const QVariantList bankOperations{
        fixtureOperation("O1", {{"date", day(2020, 3, 1, 10)}, {"amount", -40.0}, {"types", QVariantList{typePart("T1", "Food : Restaurant")}},
                                {"linkedOperationID", QString("O2")}, {"status", QString("ReconciledStatus")}}),
        fixtureOperation("O3", {{"date", day(2020, 3, 1, 9)}, {"baseAmount", -10.0}, {"amount", -10.0},
                                {"eventTypeName", QString("MonthlyOperation")}}),
        // A repetition no table knows: a one-off transaction, not a failed conversion.
        fixtureOperation("O4", {{"date", day(2020, 3, 1)}, {"amount", 12.345}, {"eventTypeName", QString("FortnightlyOperation")}}),
    };
    // Written field by field because fixtureAccount has no owner or initial balance. The owner is
    // a plain name that must match an entry of the people section.
    QVariant bank = fixtureObject("Account", {{"uniqueID", QString("A")}, {"name", QString("Bank")}, {"currency", QString("EUR")},
                                              {"owner", QString("Anna")}, {"initialBalance", 12.345},
                                              {"operations", bankOperations}, {"accountType", QString("CheckingAccount")}});
    const QVariant savings = fixtureAccount("B", "Savings", {fixtureOperation("O2", {{"date", day(2020, 3, 1)}, {"amount", 40.0},
                                                                                      {"types", QVariantList{typePart("T2", "Food")}},
                                                                                      {"linkedOperationID", QString("O1")}})});
    const QByteArray bytes = fixtureDocument({
        {"version", QString("4.0")},
        {"currencies", QVariantList{fixtureObject("Currency", {{"uniqueID", QString("EURO")}, {"code", QString("EUR")}, {"changeRate", 1.0}}),
                                    fixtureObject("Currency", {{"uniqueID", QString("ODD")}, {"code", QString("XQZ")}, {"changeRate", 0.1234567891}})}},
        {"types", QVariantList{fixtureObject("OperationTypesGroup", {{"uniqueID", QString("F")}, {"name", QString("Food")},
                                                                     {"types", QVariantList{fixtureCategory("R", "Restaurant")}}})}},
        {"people", QVariantList{fixtureObject("Person", {{"uniqueID", QString("P")}, {"name", QString("Anna")}, {"currency", QString("EUR")}})}},
        {"accounts", QVariantList{bank, savings}},
    });
    QBError error;
    ASSERT_TRUE(convert(bytes, &error)) << error.message().toStdString();

    EXPECT_EQ(library->ID(), QStringLiteral("ROOT"));
    ASSERT_EQ(library->currencies().size(), 2);
    EXPECT_EQ(library->currencies()[0]->ID(), QStringLiteral("EURO"));
    // The fixture stores no symbol. EUR leads to its sign, while XQZ has none to offer and shows
    // its code.
    EXPECT_EQ(library->currencies()[0]->symbol(), QStringLiteral("€"));
    EXPECT_EQ(library->currencies()[1]->symbol(), QStringLiteral("XQZ"));
    // The stored rate 0.1234567891 has ten decimals and the expected one has nine.
    EXPECT_EQ(library->currencies()[1]->changeRate(), decimal("0.123456789"));
    ASSERT_EQ(library->categories().size(), 1);
    ASSERT_EQ(library->categories()[0]->categories().size(), 1);
    // The v4 group Food becomes a category itself with Restaurant below it, so the path "Food :
    // Restaurant" must lead to this object.
    ZVCategory* restaurant = library->categories()[0]->categories()[0];

    // Accounts first, in order, then the persons.
    QStringList order;
    for (ZVAbstractAccount* node : library->accounts())
        order << node->name();
    EXPECT_EQ(order, (QStringList{"Bank", "Savings", "Anna"}));
    auto* account = nodeNamed<ZVAccount>(library, "Bank");
    auto* other = nodeNamed<ZVAccount>(library, "Savings");
    auto* anna = nodeNamed<ZVPerson>(library, "Anna");
    ASSERT_TRUE(account && other && anna);
    EXPECT_EQ(account->currency(), library->currencies()[0]);
    ASSERT_EQ(account->owners().size(), 1);
    // The owner's name has to resolve to the very person node that stands in the library, not to a
    // second Anna.
    EXPECT_EQ(account->owners()[0]->person(), anna);

    ZVTransaction* spent = transactionWithID(account, "O1");
    ZVTransaction* received = transactionWithID(other, "O2");
    ASSERT_TRUE(spent && received);
    EXPECT_EQ(spent->amount(), decimal("-40"));
    // The operation was stored at 10:00; the transaction keeps the day and drops the time.
    EXPECT_EQ(spent->date(), day(2020, 3, 1));
    EXPECT_EQ(spent->status(), ZVTransactionStatus::clearedStatus());
    ASSERT_EQ(spent->splits().size(), 1);
    EXPECT_EQ(spent->splits()[0]->ID(), QStringLiteral("T1"));
    EXPECT_EQ(spent->splits()[0]->category(), restaurant);
    // The operations name each other, but the link is made between their splits. O1 is converted
    // before O2, as indexes 0 and 3 below show, so the link can only be completed once the second
    // side exists.
    EXPECT_EQ(spent->splits()[0]->linkedSplit(), received->splits().value(0));
    // One counter for the day, in order of conversion.
    EXPECT_EQ(spent->index(), 0);
    // O3 is at 9:00 and still comes after O1 at 10:00. The count also runs on from Bank into
    // Savings, which is why O2 gets 3 and not 0.
    EXPECT_EQ(transactionWithID(account, "O3")->index(), 1);
    EXPECT_EQ(transactionWithID(account, "O4")->index(), 2);
    EXPECT_EQ(received->index(), 3);
    EXPECT_EQ(transactionWithID(account, "O4")->amount(), decimal("12.35"));

    ASSERT_EQ(library->scheduledTransactions().size(), 1);
    auto* schedule = dynamic_cast<ZVScheduledTransaction*>(*library->scheduledTransactions().begin());
    ASSERT_NE(schedule, nullptr);
    // A repeating operation yields two objects: the transaction O3 checked above and this
    // schedule, whose ID is the operation's with an S added so that the two differ.
    EXPECT_EQ(schedule->ID(), QStringLiteral("O3S"));
    // The occurrence of 1 March is already the transaction O3, so the schedule starts one month
    // later. It is not moved up to the fixed clock's date in 2021.
    EXPECT_EQ(schedule->date(), day(2020, 4, 1));
    EXPECT_EQ(schedule->frequency(), QBDuration(QBDuration::Month, 1));
    EXPECT_EQ(schedule->account(), account);

    // The initial balance: a day before the earliest operation, rounded to cents.
    ZVTransaction* initial = nullptr;
    // Found by name because no operation of the fixture stands behind it; those are called "op"
    // plus their ID and cannot match.
    for (ZVTransaction* transaction : account->transactions())
        if (transaction->name() == QStringLiteral("Initial Balance"))
            initial = transaction;
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial->amount(), decimal("12.35"));
    // The earliest operation is on 1 March 2020, and 2020 is a leap year, so the day before is 29
    // February.
    EXPECT_EQ(initial->date(), day(2020, 2, 29));
    EXPECT_EQ(initial->status(), ZVTransactionStatus::clearedStatus());
    EXPECT_TRUE(manager->undoManager()->isUndoRegistrationEnabled());
}

TEST_F(ZV4DocumentImporterTests, dataTheModelCannotHoldIsAnErrorAndUndoComesBackOn)
{
    // Each case lacks just one required value, while the ID is present, so the failure can only
    // come from the missing code or name.
    const struct {
        const char* name;
        QList<std::pair<QString, QVariant>> sections;
    } cases[] = {
        {"a currency without code", {{"currencies", QVariantList{fixtureObject("Currency", {{"uniqueID", QString("C")}})}}}},
        {"a category without name", {{"types", QVariantList{fixtureObject("OperationType", {{"uniqueID", QString("T")}})}}}},
        {"an account without name", {{"accounts", QVariantList{fixtureAccount("A", "")}}}},
    };
    // The cases share one manager, so each starts from what the failed imports before it have
    // left.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QList<std::pair<QString, QVariant>> sections{{"version", QString("4.0")}};
        sections += test.sections;
        QBError error;
        EXPECT_FALSE(convert(fixtureDocument(sections), &error));
        EXPECT_EQ(error.domain(), ZV4ErrorDomain);
        EXPECT_FALSE(error.message().isEmpty());
        // Failure has to restore registration just as success does; if it stayed off, later edits
        // could not be undone.
        EXPECT_TRUE(manager->undoManager()->isUndoRegistrationEnabled());
    }
}

// The documents are built in memory, which makes it simple to let a group hold a pointer to
// itself.
TEST_F(ZV4DocumentImporterTests, groupsThatContainThemselvesOrRepeatAMemberTakeEachOnce)
{
    ZV4Manager v4;
    auto* food = v4.create<ZV4OperationTypesGroup>();
    food->setName("Food");
    auto* bread = v4.create<ZV4OperationType>();
    bread->setName("Bread");
    // Food stands between two mentions of Bread. A conversion that followed members blindly would
    // never end here; the expected result is one child, with neither Food inside itself nor Bread
    // twice.
    food->setTypes({bread, food, bread});
    v4.setTypes({food});
    auto* group = v4.create<ZV4AccountsGroup>();
    group->setName("Banks");
    auto* bank = v4.create<ZV4Account>();
    bank->setName("Bank");
    // The same shape for accounts: of the three members only Bank remains, once.
    group->setAccounts({group, bank, bank});
    v4.setAccounts({group});
    QBError error;
    ASSERT_TRUE(convert(v4, &error)) << error.message().toStdString();
    ASSERT_EQ(library->categories().size(), 1);
    EXPECT_EQ(library->categories()[0]->categories().size(), 1);
    ASSERT_EQ(library->accounts().size(), 1);
    auto* banks = dynamic_cast<ZVAccountsGroup*>(library->accounts()[0]);
    ASSERT_NE(banks, nullptr);
    EXPECT_EQ(banks->accounts().size(), 1);
}

// Persons first: B's own operation and A's account net on one pair, reset once.
TEST_F(ZV4DocumentImporterTests, checkedParticipationsAreNettedIntoOneResetPerPair)
{
    ZV4Manager v4;
    auto* euro = v4.create<ZV4Currency>();
    euro->setCode("EUR");
    v4.setCurrencies({euro});
    auto* personA = v4.create<ZV4Person>();
    personA->setName("A");
    personA->setCurrency("EUR");
    auto* personB = v4.create<ZV4Person>();
    personB->setName("B");
    personB->setCurrency("EUR");
    // The part names its person by name, like an account's owner. With ratio 0.5 half of the
    // operation's amount falls on that person.
    auto participation = [&v4](const QString& person) {
        auto* part = v4.create<ZV4Part>();
        part->setPerson(person);
        part->setRatio(0.5f);
        part->setIsChecked(true);
        return part;
    };
    // B pays 40 and A takes part with half, so A owes B 20.
    auto* own = v4.create<ZV4Operation>();
    own->setDate(day(2020, 1, 1));
    own->setAmount(-40);
    own->setParts({participation("A")});
    personB->setOperations({own});
    v4.setPeople({personA, personB});
    auto* account = v4.create<ZV4Account>();
    account->setName("Bank");
    account->setCurrency("EUR");
    account->setOwner("A");
    // Paid from A's account: 100, half of it for B, so B owes A 50. Against the 20 above, 30
    // remain from B to A.
    auto* shared = v4.create<ZV4Operation>();
    shared->setDate(day(2020, 1, 2));
    shared->setAmount(-100);
    shared->setParts({participation("B")});
    account->setOperations({shared});
    v4.setAccounts({account});

    QBError error;
    ASSERT_TRUE(convert(v4, &error)) << error.message().toStdString();
    auto* a = nodeNamed<ZVPerson>(library, "A");
    auto* b = nodeNamed<ZVPerson>(library, "B");
    ASSERT_TRUE(a && b);
    QList<ZVTransaction*> resets;
    // Collects B's transactions whose name mentions A, leaving out the converted operation by its
    // ID. Two separate resets of 20 and 50 would both turn up here and fail the count.
    for (ZVTransaction* transaction : b->transactions())
        if (transaction->name().contains(QStringLiteral("A")) && transaction->ID() != own->uniqueID())
            resets << transaction;
    ASSERT_EQ(resets.size(), 1);
    // 20 - 50 = -30 on B's side; the linked transaction on A's side carries the opposite sign.
    EXPECT_EQ(resets[0]->amount(), decimal("-30"));
    EXPECT_EQ(resets[0]->status(), ZVTransactionStatus::clearedStatus());
    ASSERT_EQ(resets[0]->splits().size(), 1);
    // The two halves are joined through their splits, so the way to A's transaction goes from
    // split to linked split to its transaction.
    ZVAbstractTransactionSplit* counterpart = resets[0]->splits()[0]->linkedSplit();
    ASSERT_NE(counterpart, nullptr);
    auto* other = dynamic_cast<ZVTransaction*>(counterpart->transaction());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->account(), a);
    EXPECT_EQ(other->amount(), decimal("30"));
    EXPECT_TRUE(other->name().contains(QStringLiteral("B")));
}

TEST_F(ZV4DocumentImporterTests, budgetItemsTakeTheirDurationAndBudgetsTheAccountsTheyName)
{
    // Months win over days: 3 months and 10 days become 3 months, and the days count only when the
    // months are zero, as with 0 and 14.
    const struct {
        qint64 months;
        qint64 days;
        std::optional<QBDuration> duration;
    } durations[] = {
        {0, 14, QBDuration(QBDuration::Day, 14)},
        {3, 10, QBDuration(QBDuration::Month, 3)},
        // No duration: the item takes the model's default of one month.
        {0, 0, QBDuration(QBDuration::Month, 1)},
    };
    ZV4Manager v4;
    auto* food = v4.create<ZV4OperationType>();
    food->setName("Food");
    v4.setTypes({food});
    auto* group = v4.create<ZV4AccountsGroup>();
    group->setName("Banks");
    auto* bank = v4.create<ZV4Account>();
    bank->setName("Bank");
    group->setAccounts({bank});
    auto* cash = v4.create<ZV4Account>();
    cash->setName("Cash");
    v4.setAccounts({group, cash});
    auto* anna = v4.create<ZV4Person>();
    anna->setName("Anna");
    v4.setPeople({anna});
    QList<ZV4Budget*> budgets;
    for (const auto& c : durations) {
        auto* budget = v4.create<ZV4Budget>();
        budget->setName("B");
        budget->setMonthsDuration(c.months);
        budget->setDaysDuration(c.days);
        auto* part = v4.create<ZV4BudgetPart>();
        part->setType("Food");
        part->setAmount(-12.345);
        budget->setTypes({part});
        budgets << budget;
    }
    // Four ways to name an account: a path through its group, a person, a bare name, and a name
    // that matches nothing. The last is left out without failing the import, so three accounts are
    // expected.
    budgets[0]->setAccounts({"Account Banks : Bank", "Person Anna", "Cash", "Account Nowhere"});
    v4.setBudgets(budgets);

    QBError error;
    ASSERT_TRUE(convert(v4, &error)) << error.message().toStdString();
    ASSERT_EQ(ZVLibraryBudgets::of(library).budgets().size(), 3);
    // The three budgets share the name "B", so they are matched to the table by position, which
    // also requires the import to keep their order.
    for (int i = 0; i < 3; ++i) {
        auto* budget = dynamic_cast<ZVBudget*>(ZVLibraryBudgets::of(library).budgets()[i]);
        ASSERT_NE(budget, nullptr);
        ASSERT_EQ(budget->items().size(), 1);
        EXPECT_EQ(budget->items()[0]->duration(), durations[i].duration) << i;
        EXPECT_EQ(budget->items()[0]->amount(), decimal("-12.35"));
        EXPECT_EQ(budget->items()[0]->category(), library->categories().value(0));
    }
    // Sorted before comparing, so the test does not depend on the order in which a budget returns
    // its accounts.
    QStringList names;
    for (ZVAbstractAccount* account : dynamic_cast<ZVBudget*>(ZVLibraryBudgets::of(library).budgets()[0])->accounts())
        names << account->name();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Anna", "Bank", "Cash"}));
}

TEST_F(ZV4DocumentImporterTests, rulesComeOverWithTheirConditionsAndActionsMapped)
{
    ZV4Manager v4;
    auto* food = v4.create<ZV4OperationType>();
    food->setName("Food");
    v4.setTypes({food});
    // Puts the key path on the left and the constant on the right, the sides on which the checks
    // below look for them.
    auto comparison = [](const QString& keyPath, const QVariant& value, QBPredicate::PredicateOperatorType type) {
        return QBPredicate::comparisonPredicate(QBExpression::expressionForKeyPath(keyPath), QBExpression::expressionForConstantValue(value),
                                                QBPredicate::DirectPredicateModifier, type);
    };
    auto* byCategory = v4.create<ZV4Rule>();
    byCategory->setName("Groceries");
    // fromValue stores a pointer under its static type, so the casts to QBRuntimeObject and
    // QBConstant decide under which type the constants are found again.
    byCategory->setPredicate(QVariant::fromValue(QBPredicate::andPredicate(
        {comparison("types.type", QVariant::fromValue(static_cast<QBRuntimeObject*>(food)), QBPredicate::ContainsPredicateOperatorType),
         comparison("status", QVariant::fromValue(static_cast<const QBConstant*>(ZV4OperationStatus::reconciledStatus())),
                    QBPredicate::EqualToPredicateOperatorType)})));
    auto* whole = v4.create<ZV4AddTypeAction>();
    whole->setType("Food");
    // Not quite 1, but near enough to count as the whole: the action becomes "category", while 0.5
    // below becomes "extractCategory" with a ratio.
    whole->setRatio(0.9999995f);
    // Has no counterpart among the expected actions, so four v4 actions give three.
    auto* event = v4.create<ZV4SetEventTypeAction>();
    auto* half = v4.create<ZV4AddTypeAction>();
    half->setType("Food");
    half->setRatio(0.5f);
    auto* byAmount = v4.create<ZV4AddPartAction>();
    byAmount->setUseAmount(true);
    byAmount->setAmount(12);
    auto wrap = [](ZV4Object* object) { return QVariant::fromValue(static_cast<QBRuntimeObject*>(object)); };
    byCategory->setActions({wrap(whole), wrap(event), wrap(half), wrap(byAmount)});
    // A condition the reader could not read: the rule must not match everything.
    auto* unreadable = v4.create<ZV4Rule>();
    unreadable->setName("Odd");
    unreadable->setPredicate(QVariant::fromValue(ZV4UnsupportedCondition{QStringLiteral("operator 55")}));
    v4.setRules({byCategory, unreadable});

    QBError error;
    ASSERT_TRUE(convert(v4, &error)) << error.message().toStdString();
    ASSERT_EQ(library->rules().size(), 2);
    auto* rule = dynamic_cast<QBRule*>(library->rules()[0]);
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(rule->isActive());
    EXPECT_EQ(rule->name(), QStringLiteral("Groceries"));
    ASSERT_NE(rule->condition(), nullptr);
    const std::optional<QBPredicate> predicate = rule->condition()->predicate();
    ASSERT_TRUE(predicate && predicate->isCompound());
    ASSERT_EQ(predicate->subpredicates().size(), 2);
    const QBPredicate& category = predicate->subpredicates()[0];
    // "types.type contains Food" turns into "any splits.category equals Food": the key path is
    // renamed, and the contains operator is split into an any modifier and an equality.
    EXPECT_EQ(category.leftExpression().keyPath(), QStringLiteral("splits.category"));
    EXPECT_EQ(category.comparisonPredicateModifier(), QBPredicate::AnyPredicateModifier);
    EXPECT_EQ(category.predicateOperatorType(), QBPredicate::EqualToPredicateOperatorType);
    // The constant must be the converted category, not the v4 object the rule was built with.
    EXPECT_EQ(category.rightExpression().constantValue().value<QBRuntimeObject*>(), library->categories().value(0));
    EXPECT_EQ(predicate->subpredicates()[1].rightExpression().constantValue().value<const QBConstant*>(),
              ZVTransactionStatus::clearedStatus());

    QStringList names;
    for (QBAction* action : rule->actions())
        names << action->name();
    EXPECT_EQ(names, (QStringList{"category", "extractCategory", "participant"}));
    // Index 1 is the half action, because the event action before it was dropped and the later
    // ones moved up.
    auto* ratio = dynamic_cast<QBNumberParameter*>(rule->actions()[1]->parameter(3));
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(ratio->number(), decimal("0.5"));
    auto* share = dynamic_cast<QBNumberParameter*>(rule->actions()[2]->parameter(2));
    ASSERT_NE(share, nullptr);
    // The action was given by amount, 12, and that amount does not end up as the share, which is
    // one.
    EXPECT_EQ(share->number(), QBDecimal::one());

    auto* odd = library->rules()[1];
    // The rule is kept, but inactive, and its name is extended after "Odd ", so the user still
    // finds it without it acting on transactions.
    EXPECT_FALSE(odd->isActive());
    EXPECT_TRUE(odd->name().startsWith(QStringLiteral("Odd "))) << odd->name().toStdString();
}

} // namespace
