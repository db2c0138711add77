/*
 * Checks the condition templates that the application offers for transaction rules, from three
 * sides: what a condition matches, what a new or altered condition is normalised to, and what its
 * pop-up lists. Conditions are turned into predicates and evaluated against transactions built in
 * the fixture's library. Templates are looked up by key path, and the same template both creates a
 * condition and later repairs it through updateObject.
 */
#include "ZVRulesTestSupport.h"

#include "accounts/ZVTransactionSplitOwner.h"
#include "rules/QBConstantParameter.h"
#include "transactions/ZVAbstractTransactionAdditions.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

class ZVConditionTemplatesTest : public ZVRulesTest {
protected:
    // Evaluates the condition in two steps: the node yields a predicate, which
    // predicateForTransactions adapts before it is run on the wrapped transaction with the
    // variable "import" bound to 0. A node without a predicate counts as not holding, but the
    // expectation above the return still reports it, so a case that expects false cannot pass by
    // that route.
    bool holds(QBComparisonCondition* node, const ZVAbstractTransaction* transaction)
    {
        const std::optional<QBPredicate> predicate = node->predicate();
        EXPECT_TRUE(predicate.has_value());
        return predicate && ZVAbstractTransactionAdditions::predicateForTransactions(*predicate)
                                .evaluateWithObject(qbWrap(transaction), {{"import", number("0")}});
    }

    // Adds one split of -1 for each list entry. A nullptr entry is allowed and gives a split whose
    // category is set to null.
    ZVTransaction* withCategories(const QList<ZVCategory*>& categories)
    {
        ZVTransaction* transaction = addTransaction("Any", {});
        for (ZVCategory* category : categories) {
            ZVAbstractTransactionSplit* split = transaction->addSplit();
            split->setAmount(decimal("-1"));
            split->setCategory(category);
        }
        return transaction;
    }

    // Gives the split a single owner with ratio 1 and switches it away from the owners of its
    // account, so that the person comes from the split itself.
    void share(ZVAbstractTransactionSplit* split, ZVPerson* person)
    {
        auto* owner = QBDatabaseObject::create<ZVTransactionSplitOwner>(manager.get());
        owner->setPerson(person);
        owner->setRatio(decimal("1"));
        split->setUsesAccountOwners(false);
        split->setOwners({owner});
    }
};

TEST_F(ZVConditionTemplatesTest, ComparisonsOfTheApplicationsTemplatesOnTransactions)
{
    ZVCategory* food = addCategory("Food");
    ZVCategory* restaurant = addCategory("Restaurant", food);
    ZVCategory* transport = addCategory("Transport");
    ZVPerson* ann = addPerson("Ann");
    ZVPerson* bob = addPerson("Bob");

    ZVTransaction* inRestaurant = withCategories({restaurant});
    ZVTransaction* inFood = withCategories({food});
    // One split has an unrelated category and the other has none, so a single transaction covers
    // both ways of not being under Food.
    ZVTransaction* elsewhere = withCategories({transport, nullptr});
    ZVTransaction* shared = addTransaction("Shared", {"-1", "-2"});
    // Only the second split gets Ann, so a match proves that ANY looks beyond the first split.
    share(shared->splits()[1], ann);

    struct Case {
        const char* name;
        QString keyPath;
        QString conditionOperator;
        QVariant value;
        ZVTransaction* transaction;
        bool expected;
    };
    const QString any = QStringLiteral("ANY splits.category");
    const QString descendant = QStringLiteral("isDescendantOfCategory:");
    const QString owners = QStringLiteral("ANY splits.owners.person");
    // The operators differ on a subcategory: for a transaction in Restaurant,
    // isDescendantOfCategory: with Food holds, "=" with Food does not, and "!=" does. An empty
    // value stands for a pop-up with nothing chosen; it must match nothing, not even the split of
    // "elsewhere" that has no category, so null against null is no match.
    const QList<Case> cases{
        {"a subcategory is a descendant", any, descendant, qbWrap(food), inRestaurant, true},
        {"the category itself counts", any, descendant, qbWrap(food), inFood, true},
        {"other categories and none do not", any, descendant, qbWrap(food), elsewhere, false},
        {"no category chosen never matches", any, descendant, {}, inFood, false},
        {"no category chosen, no category", any, descendant, {}, elsewhere, false},
        {"equal is exact", any, "=", qbWrap(food), inRestaurant, false},
        {"equal", any, "=", qbWrap(restaurant), inRestaurant, true},
        {"different", any, "!=", qbWrap(food), inRestaurant, true},
        {"an owner of the second split only", owners, "CONTAINS", qbWrap(ann), shared, true},
        {"not an owner", owners, "CONTAINS", qbWrap(bob), shared, false},
        {"no person chosen", owners, "CONTAINS", {}, shared, false},
        {"account", "account", "=", qbWrap(current), inFood, true},
        {"account differs", "account", "!=", qbWrap(current), inFood, false},
        {"status", "status", "=", QVariant::fromValue<const QBConstant*>(ZVTransactionStatus::createdStatus()), inFood,
         true},
    };
    for (const Case& c : cases) {
        QBComparisonCondition* node = condition(c.keyPath, c.conditionOperator, c.value);
        EXPECT_EQ(holds(node, c.transaction), c.expected) << c.name;
    }
}

TEST_F(ZVConditionTemplatesTest, NewConditionsTakeTheFirstOperatorAndValuesOfTheWrongKindGo)
{
    struct Case {
        const char* keyPath;
        QString conditionOperator;
        QString parameterClass;
    };
    // Each row gives the operator and the parameter class that a freshly created condition must
    // have for that key path. Category conditions start with "=", not with the descendant
    // operator, and only the owners' path starts with CONTAINS.
    const QList<Case> cases{
        {"account", "=", "QBReferenceParameter"},
        {"ANY splits.owners.person", "CONTAINS", "QBReferenceParameter"},
        {"ANY splits.category", "=", "QBReferenceParameter"},
        {"ANY splits.budgetItemPeriod.item.budget", "=", "QBReferenceParameter"},
        {"investmentTransactionInfo.security", "=", "QBReferenceParameter"},
        {"ANY splits.invoice", "=", "QBReferenceParameter"},
        {"investmentTransactionInfo.type", "=", "QBConstantParameter"},
        {"status", "=", "QBConstantParameter"},
        {"highlightColor", "isEqualToColor:", "QBColorParameter"},
    };
    ZVCategory* food = addCategory("Food");
    for (const Case& c : cases) {
        const QBComparisonConditionTemplate* made = conditionTemplate(c.keyPath);
        // The template is dereferenced next, so an unknown key path has to end the test here.
        ASSERT_NE(made, nullptr) << c.keyPath;
        QBComparisonCondition* node = made->createConditionInDatabaseManager(manager.get());
        EXPECT_EQ(node->conditionOperator(), c.conditionOperator) << c.keyPath;
        ASSERT_NE(node->parameter(), nullptr);
        EXPECT_EQ(node->parameter()->objectClass().name(), c.parameterClass) << c.keyPath;
        // The pointer is kept to compare identity: updateObject on a condition that is already
        // valid must leave its parameter in place, and replacing it by an equal one would fail
        // too.
        QBParameter* parameter = node->parameter();
        made->updateObject(node);
        EXPECT_EQ(node->parameter(), parameter) << "normalising again keeps the parameter: " << c.keyPath;
    }
    // A status condition does not start empty; it is created with the created status as its value.
    QBComparisonCondition* status = conditionTemplate("status")->createConditionInDatabaseManager(manager.get());
    EXPECT_EQ(status->parameter()->value().value<const QBConstant*>(), ZVTransactionStatus::createdStatus());

    // The reference has the right parameter class but points to a category, so normalising must
    // clear the value and leave the condition usable.
    QBComparisonCondition* account = condition("account", "=", qbWrap(food));
    conditionTemplate("account")->updateObject(account);
    EXPECT_FALSE(account->parameter()->value().isValid()) << "a category is no account";
    // CONTAINS is no operator of the account template, so updateObject falls back to "=".
    account->setOperator("CONTAINS");
    conditionTemplate("account")->updateObject(account);
    EXPECT_EQ(account->conditionOperator(), "=");
}

TEST_F(ZVConditionTemplatesTest, PopUpsListTheLibrarysTreesAndConstants)
{
    ZVCategory* food = addCategory("Food");
    addCategory("Restaurant", food);
    addPerson("Ann");
    struct Case {
        const char* keyPath;
        QStringList titles;
    };
    // Trees are listed flat with each child after its parent, as Restaurant after Food. The
    // category and account pop-ups begin with an empty title for no choice, the owners' pop-up
    // does not. A person also appears among the accounts, after Current.
    const QList<Case> cases{
        {"ANY splits.category", {"", "Food", "Restaurant"}},
        {"account", {"", "Current", "Ann"}},
        {"ANY splits.owners.person", {"Ann"}},
    };
    for (const Case& c : cases) {
        QBComparisonCondition* node = conditionTemplate(c.keyPath)->createConditionInDatabaseManager(manager.get());
        QBTemplateWidgetPointer popUp = conditionTemplate(c.keyPath)->widgetsForObject(node).objectForKey("widget");
        ASSERT_TRUE(popUp) << c.keyPath;
        EXPECT_EQ(popUp->titles(), c.titles) << c.keyPath;
    }
    QBComparisonCondition* status = conditionTemplate("status")->createConditionInDatabaseManager(manager.get());
    QBTemplateWidgetPointer statuses = conditionTemplate("status")->widgetsForObject(status).objectForKey("widget");
    ASSERT_TRUE(statuses);
    EXPECT_EQ(statuses->items().size(), 6);
    // The index is used to subscript the items below, so a pop-up without a selection must stop
    // the test first.
    ASSERT_GE(statuses->selectedIndex(), 0);
    EXPECT_EQ(statuses->items()[statuses->selectedIndex()].value<const QBConstant*>(),
              ZVTransactionStatus::createdStatus());
}

} // namespace
