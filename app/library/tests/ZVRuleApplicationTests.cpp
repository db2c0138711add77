/*
 * Runs rules over transactions and checks which fields change, in what order, and what ends or
 * survives a run. Rules are added to the library and applied in that order, each seeing what the
 * earlier ones changed. Some tests swap the action template lookup to inject a template of their
 * own, and one sets a user default. Both are shared beyond a single test, so TearDown resets them.
 * The last tests cover rules made from transactions and categorising by earlier namesakes.
 */
#include "ZVRulesTestSupport.h"

#include <stdexcept>

#include "library/ZVRuleApplication.h"
#include "platform/QBUserDefaults.h"
#include "rules/QBRulesGroup.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

class ZVRuleApplicationTest : public ZVRulesTest {
protected:
    // Runs after failed tests too. A lookup left installed could still refer to a template that
    // was local to a finished test, and a default left on would let later runs change locked
    // transactions.
    void TearDown() override
    {
        ZVRuleApplication::setTemplateLookup({});
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(
            ZVRuleApplication::ApplyRulesToLockedTransactionsDefaultsKey);
        ZVRulesTest::TearDown();
    }

    // Hides the base fixture's helper of the same name, which makes account groups. Without a
    // parent the group goes to the top level of the library.
    QBRulesGroup* addGroup(const QString& name, bool active, QBAbstractRuleParent* parent = nullptr)
    {
        auto* group = QBDatabaseObject::create<QBRulesGroup>(manager.get());
        group->setName(name);
        group->setActive(active);
        (parent ? parent : library)->addRules({group});
        return group;
    }

    // Empty conditions and actions suffice here, since the tree test reads only names and active
    // flags.
    QBRule* namedRule(const QString& name, QBAbstractRuleParent* parent, bool active = true)
    {
        QBRule* rule = addRule({}, {}, parent);
        rule->setName(name);
        rule->setActive(active);
        return rule;
    }

    static QStringList names(const QList<QBRule*>& rules)
    {
        QStringList out;
        for (const QBRule* rule : rules)
            out << rule->name();
        return out;
    }
};

TEST_F(ZVRuleApplicationTest, ActiveRulesWalkTheTreeDepthFirstAndAnInactiveGroupHidesAllInside)
{
    namedRule("first", library);
    QBRulesGroup* outer = addGroup("outer", true);
    namedRule("outer 1", outer);
    QBRulesGroup* inner = addGroup("inner", true, outer);
    namedRule("inner 1", inner);
    namedRule("inner off", inner, false);
    QBRulesGroup* off = addGroup("off", false, outer);
    namedRule("hidden", off);
    namedRule("outer 2", outer);
    namedRule("last", library);

    // "inner off" is dropped by its own flag, "hidden" by its group's although it is active
    // itself. "outer 2" follows "inner 1", so rules and groups share one order within their
    // parent.
    EXPECT_EQ(names(library->activeRules()), (QStringList{"first", "outer 1", "inner 1", "outer 2", "last"}));
}

TEST_F(ZVRuleApplicationTest, ARuleChangesTheTransactionsItsConditionMatchesAndTheNextRuleSeesTheChange)
{
    ZVTransaction* bakery = addTransaction("Bakery");
    ZVTransaction* rent = addTransaction("Rent");
    addRule({condition("name", "=", "Bakery")}, {stringAction("comment", "bread")});
    // Depends on the rule above: Bakery has the comment "bread" only once that rule has run. In
    // the opposite order the payee would stay empty.
    addRule({condition("comment", "=", "bread")}, {stringAction("payee", "Baker")});
    addRule({}, {stringAction("type", "card")}); // an empty condition matches every transaction

    library->applyRulesToTransactions({bakery, rent}, false);

    EXPECT_EQ(bakery->comment(), "bread");
    EXPECT_EQ(bakery->payee(), "Baker");
    EXPECT_EQ(rent->comment(), "");
    EXPECT_EQ(rent->payee(), "");
    EXPECT_EQ(bakery->type(), "card");
    EXPECT_EQ(rent->type(), "card");
}

TEST_F(ZVRuleApplicationTest, StopLetsTheRulesOtherActionsRunAndEndsTheTransactionsRun)
{
    ZVTransaction* transaction = addTransaction("Bakery");
    // Stop is placed before the comment action on purpose. The comment is still set, so stop takes
    // effect at the end of its rule, and the payee rule is not reached.
    addRule({}, {action("stop"), stringAction("comment", "first")});
    addRule({}, {stringAction("payee", "second")});

    library->applyRulesToTransactions({transaction}, false);

    EXPECT_EQ(transaction->comment(), "first");
    EXPECT_EQ(transaction->payee(), "");
}

TEST_F(ZVRuleApplicationTest, TheImportConditionHoldsOnlyInRunsAfterAnImport)
{
    addRule({condition("$import", "=", number("1"))}, {stringAction("comment", "imported")});
    for (const bool afterImport : {false, true}) {
        // A new transaction for each pass, so that neither result can come from the other run.
        ZVTransaction* transaction = addTransaction("Bakery");
        library->applyRulesToTransactions({transaction}, afterImport);
        EXPECT_EQ(transaction->comment(), afterImport ? "imported" : "") << afterImport;
    }
}

TEST_F(ZVRuleApplicationTest, AStoredVariableOtherThanTheRegisteredOnesMatchesNothing)
{
    QBComparisonCondition* unknown = condition("name", "=", "x");
    // The value "x" equals the transaction's name. If the unknown variable fell back to the name,
    // the condition would match and the comment would change.
    unknown->setKeyPath("$secret");
    addRule({unknown}, {stringAction("comment", "changed")});
    ZVTransaction* transaction = addTransaction("x");
    // Starts just before the run, so the messages checked below come from applying the rules and
    // not from the set-up.
    ZVScopedLogCapture log;

    library->applyRulesToTransactions({transaction}, true);

    EXPECT_EQ(transaction->comment(), "");
    EXPECT_TRUE(log.messages().join('\n').contains("$secret"));
}

TEST_F(ZVRuleApplicationTest, LockedTransactionsChangeOnlyWhenTheDefaultAllowsIt)
{
    addRule({}, {stringAction("comment", "ruled")});
    struct Case {
        const ZVTransactionStatus* status;
        bool allowLocked;
        bool changed;
    };
    // Locked transactions change only in the row that allows it. Cleared and imported ones change
    // with the default off, so the default concerns the locked status alone.
    const QList<Case> cases{
        {ZVTransactionStatus::lockedStatus(), false, false},
        {ZVTransactionStatus::lockedStatus(), true, true},
        {ZVTransactionStatus::clearedStatus(), false, true},
        {ZVTransactionStatus::importedStatus(), false, true},
    };
    for (const Case& c : cases) {
        // Written on every pass, because the true of the second row would otherwise carry over
        // into the cleared and imported rows.
        QBUserDefaults::standardUserDefaults()->setBool(c.allowLocked,
                                                       ZVRuleApplication::ApplyRulesToLockedTransactionsDefaultsKey);
        ZVTransaction* transaction = addTransaction("Any");
        transaction->setStatus(c.status);
        library->applyRulesToTransactions({transaction}, false);
        EXPECT_EQ(transaction->comment(), c.changed ? "ruled" : "") << c.allowLocked;
    }
}

// An action template whose apply raises.
class RaisingActionTemplate : public QBActionTemplate {
public:
    using QBActionTemplate::QBActionTemplate;
    void applyAction(QBAction*, QBRuntimeObject*, QBRuleContext&) const override
    {
        throw std::runtime_error("broken rule");
    }
};

TEST_F(ZVRuleApplicationTest, ARaisingActionIsLoggedAndTheNextRuleStillRuns)
{
    // Static, so the lambda can use it without a capture and it outlives the installed lookup.
    static const RaisingActionTemplate raising(QStringLiteral("raise"));
    ZVRuleApplication::setTemplateLookup([](const ZVAbstractTransaction* transaction, const QString& name) {
        // Other names go on to the regular lookup. Without that, the comment, payee, type and stop
        // actions of this test would not be found.
        return name == u"raise" ? &raising : ZVRuleApplication::actionTemplate(transaction, name);
    });
    QBAction* raise = QBDatabaseObject::create<QBAction>(manager.get());
    raise->setName("raise");
    // The raising action sits in the middle. The comment set before it stays, the payee after it
    // is skipped, and the stop is not reached, so the second rule still runs.
    addRule({}, {stringAction("comment", "before"), raise, stringAction("payee", "after"), action("stop")});
    addRule({}, {stringAction("type", "next rule")});
    ZVTransaction* transaction = addTransaction("Secret name");
    ZVScopedLogCapture log;

    library->applyRulesToTransactions({transaction}, false);

    EXPECT_EQ(transaction->comment(), "before");
    EXPECT_EQ(transaction->payee(), "");
    EXPECT_EQ(transaction->type(), "next rule") << "the failed rule's stop is not honoured";
    const QStringList failures = log.messages().filter("Error while applying rules");
    // Comparing the whole list also demands a single entry. A logged "Secret name" in that message
    // would break the equality.
    EXPECT_EQ(failures, QStringList{"Error while applying rules : broken rule"}) << "the message only, never the fields";
}

// An action template that hands the run over to another transaction, as a created
// transfer does.
class HandingOverActionTemplate : public QBActionTemplate {
public:
    // Keeps a plain pointer and takes no ownership, so the receiver must live as long as the
    // template is in use.
    HandingOverActionTemplate(const QString& name, ZVAbstractTransaction* receiver)
        : QBActionTemplate(name), receiver_(receiver)
    {
    }
    void applyAction(QBAction*, QBRuntimeObject*, QBRuleContext& context) const override
    {
        // Replaces the run's current transaction in the context. The actions and rules that follow
        // read it from this key.
        context.insert(ZVRuleApplication::TransactionContextKey, qbWrap(receiver_));
    }

private:
    ZVAbstractTransaction* receiver_;
};

TEST_F(ZVRuleApplicationTest, TheRulesAfterAHandOverMatchAndChangeTheHandedOverTransaction)
{
    ZVTransaction* bakery = addTransaction("Bakery");
    ZVTransaction* rent = addTransaction("Rent");
    // Local to the test and captured by reference below, so the lookup must be cleared before any
    // later run. TearDown does that.
    const HandingOverActionTemplate toRent(QStringLiteral("handOver"), rent);
    ZVRuleApplication::setTemplateLookup([&toRent](const ZVAbstractTransaction* transaction, const QString& name) {
        return name == u"handOver" ? &toRent : ZVRuleApplication::actionTemplate(transaction, name);
    });
    QBAction* handOver = QBDatabaseObject::create<QBAction>(manager.get());
    handOver->setName("handOver");
    // The first rule matches Bakery and hands over to Rent. The second then matches Rent although
    // only Bakery was passed in, and the third finds no Bakery any more.
    addRule({condition("name", "=", "Bakery")}, {stringAction("comment", "seen"), handOver});
    addRule({condition("name", "=", "Rent")}, {stringAction("payee", "after the hand-over")});
    addRule({condition("name", "=", "Bakery")}, {stringAction("type", "never")});

    library->applyRulesToTransactions({bakery}, false);

    EXPECT_EQ(bakery->comment(), "seen");
    EXPECT_EQ(bakery->payee(), "");
    EXPECT_EQ(bakery->type(), "") << "the rules after the hand-over look at the handed-over transaction";
    EXPECT_EQ(rent->payee(), "after the hand-over");
    EXPECT_EQ(rent->comment(), "");
}

TEST_F(ZVRuleApplicationTest, UnknownActionsAndRulesWithoutAConditionDoNothing)
{
    QBAction* unknown = QBDatabaseObject::create<QBAction>(manager.get());
    unknown->setName("noSuchTemplate");
    // An action without a template is passed over and the next one still runs, unlike a raising
    // action, which ends its rule.
    addRule({}, {unknown, stringAction("comment", "still runs")});
    QBRule* conditionless = addRule({}, {stringAction("payee", "never")});
    // addRule leaves an empty condition, which matches everything, so it has to be removed
    // afterwards. A null condition matches nothing.
    conditionless->setCondition(nullptr);
    ZVTransaction* transaction = addTransaction("Any");

    library->applyRulesToTransactions({transaction}, false);

    EXPECT_EQ(transaction->comment(), "still runs");
    EXPECT_EQ(transaction->payee(), "");
}

TEST_F(ZVRuleApplicationTest, PresetRulesAreOnePerNameWithATypeActionOnlyForATypedTransaction)
{
    ZVCategory* housing = addCategory("Housing");
    ZVTransaction* rent = addTransaction("Rent");
    rent->setCategory(housing);
    rent->setType("Wire");
    ZVTransaction* salary = addTransaction("Salary");
    // Has the name of the first transaction but no category or type. The rule for Rent still gets
    // both actions, so the first namesake decides.
    ZVTransaction* again = addTransaction("Rent");

    const QList<QBRule*> rules = library->createRulesFromTransactions({rent, salary, again});

    ASSERT_EQ(rules.size(), 2);
    // The new rules are added to the library as well as returned, which is why the run below can
    // use them.
    EXPECT_EQ(library->rules().size(), 2);
    EXPECT_EQ(rules[0]->name(), "Preset Rent");
    EXPECT_EQ(rules[1]->name(), "Preset Salary");
    ASSERT_EQ(rules[0]->actions().size(), 2);
    EXPECT_EQ(rules[0]->actions()[0]->name(), "category");
    EXPECT_EQ(rules[0]->actions()[1]->name(), "type");
    ASSERT_EQ(rules[1]->actions().size(), 1);

    // The rules do what they say: an uncategorised Rent takes Housing and Wire.
    ZVTransaction* next = addTransaction("Rent");
    library->applyRulesToTransactions({next}, false);
    EXPECT_EQ(next->category(), housing);
    EXPECT_EQ(next->type(), "Wire");

    EXPECT_EQ(library->createRulesFromTransactions({rent}).size(), 1) << "earlier rules are not consulted";
    EXPECT_TRUE(library->createRulesFromTransactions({}).isEmpty());
}

TEST_F(ZVRuleApplicationTest, APresetTextWithoutPlaceholderStillNamesEachRuleAfterItsTransaction)
{
    EXPECT_EQ(ZVRuleApplication::presetRuleName("Rent"), "Preset Rent");
    // The name holds a Cocoa-style %@ and a Qt-style %1. Both must come out unchanged, so the name
    // may not pass through a formatting step of its own.
    EXPECT_EQ(ZVRuleApplication::presetRuleName("50%@ off %1"), "Preset 50%@ off %1") << "names are not formats";
}

TEST_F(ZVRuleApplicationTest, CategorisingTakesTheLatestNamesakeAndMarksRefunds)
{
    ZVCategory* food = addCategory("Food");
    ZVCategory* gifts = addCategory("Gifts");
    // Makes Gifts an income category, so that a negative amount in it counts as a refund.
    gifts->setIncome(true);
    gifts->setExpense(false);
    const QDateTime day = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    ZVTransaction* early = addTransaction("Bakery");
    early->setDate(day);
    early->setCategory(food);
    early->setIndex(4);
    ZVTransaction* late = addTransaction("Bakery");
    late->setDate(day);
    late->setCategory(gifts);
    // Both candidates have the same date, so the index decides: 7 beats 4 and Gifts wins over
    // Food.
    late->setIndex(7);

    ZVTransaction* debit = addTransaction("Bakery", {"-5"});
    ZVTransaction* credit = addTransaction("Bakery", {"5"});
    ZVTransaction* split = addTransaction("Bakery", {"-2", "-3"});
    ZVTransaction* categorised = addTransaction("Bakery");
    categorised->setCategory(food);
    // Dated a day earlier, so it does not displace the later Bakery as the source of the category.
    categorised->setDate(day.addDays(-1));
    ZVTransaction* stranger = addTransaction("Unknown");

    // Debit (-5) and credit (5) both take Gifts, and only the debit becomes a refund. The
    // transaction with two splits stays uncategorised, the one in Food keeps its category, and
    // Unknown has no namesake to copy from.
    library->categorizeTransactions({debit, credit, split, categorised, stranger});

    EXPECT_EQ(debit->category(), gifts);
    EXPECT_TRUE(debit->isRefund()) << "a debit in an income category";
    EXPECT_EQ(credit->category(), gifts);
    EXPECT_FALSE(credit->isRefund());
    EXPECT_EQ(split->splits()[0]->category(), nullptr);
    EXPECT_EQ(categorised->category(), food);
    EXPECT_EQ(stranger->category(), nullptr);
}

} // namespace
