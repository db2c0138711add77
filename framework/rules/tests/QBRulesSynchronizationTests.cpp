/*
 * Imports one rule from a document into a second one, then checks which differences
 * compareWithObject lists and what applying them writes across. The fixture builds the rule with
 * two actions and a comparison condition and keeps pointers to both copies. Tests that look for
 * differences change one side, compare from the first document and apply the changes, which carry
 * its values into the second.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "RulesTestSupport.h"
#include "rules/QBAction.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBRule.h"
#include "rules/QBStringParameter.h"

namespace {

// Keeps the order of the changes, so the comparisons below check the order of the list as well as
// its content.
QStringList titles(const QBSynchronizationChangeList& changes)
{
    QStringList list;
    for (const QBSynchronizationChangePtr& change : changes)
        list.append(change->title());
    return list;
}

// The same rule in two copies of a document, changed on the other side.
class RulesSynchronizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rule = QBDatabaseObject::create<QBRule>(mine.manager());
        rule->setName(QStringLiteral("Rent"));
        mine.manager()->root()->addRules({rule});
        for (const char* name : {"first", "second"}) {
            auto* action = QBDatabaseObject::create<QBAction>(mine.manager());
            action->setName(QString::fromLatin1(name));
            rule->addActions({action});
        }
        leaf = QBDatabaseObject::create<QBComparisonCondition>(mine.manager());
        leaf->setKeyPath(QStringLiteral("name"));
        leaf->setOperator(QStringLiteral("="));
        auto* parameter = QBDatabaseObject::create<QBStringParameter>(mine.manager());
        parameter->setString(QStringLiteral("rent"));
        leaf->setParameter(parameter);
        rule->condition()->addConditions({leaf});

        // The roots share an ID before the import, and the first test expects the copy to hang
        // under the root of the other document.
        theirs.manager()->root()->setID(mine.manager()->root()->ID());
        otherRule = dynamic_cast<QBRule*>(rule->importInDatabaseManager(theirs.manager()));
        ASSERT_TRUE(otherRule);
        // value(0) gives null for an empty list, so a condition that was not imported fails the
        // assertion below instead of crashing. A fatal failure in SetUp also keeps the test body
        // from running with null pointers.
        otherLeaf = dynamic_cast<QBComparisonCondition*>(otherRule->condition()->conditions().value(0));
        ASSERT_TRUE(otherLeaf);
    }

    RulesDocument mine;
    RulesDocument theirs;
    QBRule* rule = nullptr;
    QBRule* otherRule = nullptr;
    QBComparisonCondition* leaf = nullptr;
    QBComparisonCondition* otherLeaf = nullptr;
};

TEST_F(RulesSynchronizationTest, AnImportedCopyHasNoDifferences)
{
    EXPECT_TRUE(rule->compareWithObject(otherRule).isEmpty());
    EXPECT_TRUE(leaf->compareWithObject(otherLeaf).isEmpty());
    EXPECT_EQ(otherRule->parent(), theirs.manager()->root());
}

TEST_F(RulesSynchronizationTest, DifferencesAreListedAndKeepingThisSideWritesIntoTheOther)
{
    otherRule->setName(QStringLiteral("Loyer"));
    otherRule->setActive(false);
    // The same two actions in swapped order must count as a difference.
    otherRule->setActions({otherRule->actions()[1], otherRule->actions()[0]});

    const QBSynchronizationChangeList changes = rule->compareWithObject(otherRule);
    EXPECT_EQ(titles(changes), (QStringList{"Name", "Active", "Actions"}));
    // No choice is made first, so the default applies: the values of this side go into the other.
    for (const QBSynchronizationChangePtr& change : changes)
        change->applyChoice();
    EXPECT_EQ(otherRule->name(), QStringLiteral("Rent"));
    EXPECT_TRUE(otherRule->isActive());
}

TEST_F(RulesSynchronizationTest, AParameterIsComparedUnderItsConditionsTitle)
{
    // The parameter is edited in place, so its own difference is listed, with the title of the
    // condition's property in brackets.
    dynamic_cast<QBStringParameter*>(otherLeaf->parameter())->setString(QStringLiteral("loyer"));
    otherLeaf->setOperator(QStringLiteral("CONTAINS[cd]"));

    const QBSynchronizationChangeList changes = leaf->compareWithObject(otherLeaf);
    EXPECT_EQ(titles(changes), (QStringList{"Comparison", "[Value] Text"}));
    for (const QBSynchronizationChangePtr& change : changes)
        change->applyChoice();
    EXPECT_EQ(otherLeaf->conditionOperator(), QStringLiteral("="));
    EXPECT_EQ(otherLeaf->parameter()->value(), QVariant(QStringLiteral("rent")));
}

TEST_F(RulesSynchronizationTest, AReplacedParameterIsImportedAcross)
{
    auto* replacement = QBDatabaseObject::create<QBStringParameter>(mine.manager());
    replacement->setString(QStringLiteral("new"));
    // The leaves now hold different parameter objects, so one "Value" change is expected instead
    // of "[Value] Text".
    leaf->setParameter(replacement);

    const QBSynchronizationChangeList changes = leaf->compareWithObject(otherLeaf);
    ASSERT_EQ(titles(changes), (QStringList{"Value"}));
    // Fetched before the change is applied, because otherLeaf returns the imported parameter
    // afterwards.
    QBParameter* old = otherLeaf->parameter();
    changes.first()->applyChoice();
    ASSERT_TRUE(otherLeaf->parameter());
    EXPECT_EQ(otherLeaf->parameter()->ID(), replacement->ID());
    EXPECT_EQ(otherLeaf->parameter()->value(), QVariant(QStringLiteral("new")));
    EXPECT_TRUE(old->isDeleted());
}

} // namespace
