/*
 * Exercises the lists of rules and taxes against a real library, including adding, removing,
 * undoing and, for rules, sorting and duplicating. Model edits are wrapped in steps, and a list
 * sees them once its observer is told to make its updates, so several tests call that before
 * reading rows. The rule tests share a screen holding one plain rule and one group with a rule
 * inside; the tax test builds its own sections controller. Row heights get separate attention: the
 * height itself is checked first, then how often rows are measured again.
 */
#include "shell/ZVRulesController.h"
#include "shell/ZVRulesDataSource.h"
#include "shell/ZVTaxesDataSource.h"

#include "ZVModelTestSupport.h"
#include "accounts/ZVTax.h"
#include "editors/QBActionsController.h"
#include "editors/QBConditionsController.h"
#include "platform/QBUndoManager.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBRule.h"
#include "rules/QBRulesGroup.h"
#include "window/QBOutlineView.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBStandardTableCellView.h"

#include <QCoreApplication>
#include <QHeaderView>

namespace {

// Builds a small tree: a top-level rule, then a group with one rule inside. The screen is made
// after the data, so it opens on a filled library.
class ZVRulesDataSourceTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        step([&] {
            first = addRule(QStringLiteral("Groceries"));
            group = QBDatabaseObject::create<QBRulesGroup>(manager.get());
            group->setName(QStringLiteral("Bills"));
            library->addRules({group});
            inner = addRule(QStringLiteral("Electricity"), group);
        });
        screen = std::make_unique<ZVRulesController>();
        screen->setDatabaseManager(manager.get());
        screen->view()->resize(800, 400);
        // The one column would otherwise follow the view's width only.
        screen->treeView()->header()->setStretchLastSection(false);
        // Brings the list up to date before a test starts, so the tests find rows for the objects
        // created above.
        rules()->observer()->makeUpdates();
    }
    void TearDown() override
    {
        // The screen works on the manager, so it goes before the base class tears its part down.
        screen.reset();
        ZVModelTest::TearDown();
    }
    // Without a holder the rule lands at the top level of the library; with one it becomes a child
    // of that group. It must run inside a step, as its callers do.
    QBRule* addRule(const QString& name, QBRulesGroup* holder = nullptr)
    {
        auto* rule = QBDatabaseObject::create<QBRule>(manager.get());
        rule->setName(name);
        if (holder)
            holder->addRules({rule});
        else
            library->addRules({rule});
        return rule;
    }
    ZVRulesDataSource* rules() const { return screen->rulesDataSource(); }
    void resizeName(int width) { screen->treeView()->header()->resizeSection(0, width); }
    // Delivers posted events and then handles what else is pending, so work put off to the event
    // loop is done on return.
    void turnLoop()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    QBRule* first = nullptr;
    QBRulesGroup* group = nullptr;
    QBRule* inner = nullptr;
    std::unique_ptr<ZVRulesController> screen;
};

TEST_F(ZVRulesDataSourceTest, TheEditorsShowTheFirstSelectedRuleAndAGroupOrNothingEmptiesThem)
{
    // In the mixed case the rule comes first in the selection and is the one shown; the group
    // after it does not empty the editors.
    const struct {
        const char* name;
        QList<QBRuntimeObject*> selection;
        QBRule* shown;
    } cases[] = {
        {"a rule", {first}, first},
        {"a rule then a group", {first, group}, first},
        {"a group", {group}, nullptr},
        {"nothing", {}, nullptr},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts from a shown rule. Without this, the group and empty cases could pass
        // just because nothing had been shown before.
        rules()->setSelectedObjects({first});
        rules()->setSelectedObjects(testCase.selection);
        EXPECT_EQ(rules()->actionsController()->rule(), testCase.shown);
        // A null expected rule also means a null root condition, and the test must not ask a null
        // rule for one.
        EXPECT_EQ(rules()->conditionsController()->rootCondition(), testCase.shown ? testCase.shown->condition() : nullptr);
    }
    EXPECT_EQ(rules()->conditionsController()->view()->parentWidget(), screen->conditionsSuperview());
    EXPECT_EQ(rules()->actionsController()->view()->parentWidget(), screen->actionsSuperview());
}

TEST_F(ZVRulesDataSourceTest, ALongNameWrapsIntoATallerRowThatNeverShrinksBelowTheBase)
{
    const QString longName = QStringLiteral("Everything paid at the corner shop on the way home from work on weekdays");
    const double base = 40;
    // The same name is measured at 150 and at 2000 with a base of 40, so only the wrapping can
    // make the results differ.
    const double narrow = ZVRulesDataSource::rowHeightForName(longName, 150, base);
    const double wide = ZVRulesDataSource::rowHeightForName(longName, 2000, base);
    EXPECT_GT(narrow, wide) << "a narrower column wraps onto more lines";
    EXPECT_EQ(ZVRulesDataSource::rowHeightForName(QStringLiteral("Gas"), 2000, base), base);
    EXPECT_EQ(ZVRulesDataSource::rowHeightForName(QStringLiteral("Gas"), 2000, 400), 400) << "never below the base";
    // The growth has a ceiling too: 200 copies of the name in a column of 60 may not pass the
    // maximum name height plus its margin.
    EXPECT_LE(ZVRulesDataSource::rowHeightForName(longName.repeated(200), 60, base),
              ZVRulesDataSource::MaxNameHeight + ZVRulesDataSource::NameMargin);

    step([&] { first->setName(longName); });
    resizeName(150);
    QBTreeNode* node = rules()->nodeWithID(QBTreeNodesDataSource::IDOfObject(first));
    ASSERT_NE(node, nullptr);
    const double tall = rules()->heightOfRowByItem(node);
    // No event loop turn is needed between the resize and the next call: the height is worked out
    // from the column width at that moment.
    resizeName(2000);
    EXPECT_LT(rules()->heightOfRowByItem(node), tall);
}

TEST_F(ZVRulesDataSourceTest, RowsAreMeasuredAgainOncePerPassOnlyForNameChangesAndNameColumnResizes)
{
    // Lets any measuring left over from the set-up finish first, so the count taken next is a
    // stable base.
    turnLoop();
    const int before = rules()->heightsNotedCount();
    // Two resizes and a rename happen before the loop turns. They have to be gathered into one
    // measure, so the counter rises by 1 and not by 3.
    resizeName(300);
    resizeName(320);
    step([&] { first->setName(QStringLiteral("Groceries and more")); });
    rules()->observer()->makeUpdates();
    turnLoop();
    EXPECT_EQ(rules()->heightsNotedCount(), before + 1) << "three causes in one pass, one measure";

    // The active flag is not part of the name, so this change goes through the same update path
    // and must leave the counter where it was.
    step([&] { first->setActive(!first->isActive()); });
    rules()->observer()->makeUpdates();
    turnLoop();
    EXPECT_EQ(rules()->heightsNotedCount(), before + 1) << "other keys do not re-measure";
}

TEST_F(ZVRulesDataSourceTest, AddingRemovingAndSortingGoThroughTheLibrarysRules)
{
    QBRule* added = nullptr;
    step([&] {
        added = static_cast<QBRule*>(rules()->newObject());
        added->setName(QStringLiteral("Alpha"));
        rules()->addObjects({added});
    });
    // A new rule is appended after the existing entries; sorting then brings Alpha ahead of Bills
    // and Groceries.
    EXPECT_EQ(library->rules().last(), added);
    step([&] { rules()->sortAlphabetically(); });
    EXPECT_EQ(library->rules().first(), added);
    // This rule sits inside the group and not at the top level, so removal has to find its real
    // holder. Undo must restore both the object and its membership.
    step([&] { rules()->removeObjects({inner}, false); });
    EXPECT_TRUE(inner->isDeleted());
    EXPECT_TRUE(group->rules().isEmpty());
    undo();
    EXPECT_FALSE(inner->isDeleted());
    EXPECT_EQ(group->rules(), QList<QBAbstractRule*>({inner}));
}

TEST_F(ZVRulesDataSourceTest, RowsShowTheRuleAndGroupImages)
{
    EXPECT_FALSE(ZVRulesDataSource::imageForObject(first).isNull());
    EXPECT_FALSE(ZVRulesDataSource::imageForObject(group).isNull());
    EXPECT_NE(ZVRulesDataSource::imageForObject(first), ZVRulesDataSource::imageForObject(group));
}

// Needs nothing beyond the base set-up, but a type of its own keeps the tax test in a separate
// suite.
class ZVTaxesDataSourceTest : public ZVModelTest {};

TEST_F(ZVTaxesDataSourceTest, TheStandardListOfTheLibrarysTaxes)
{
    ZVTax* low = nullptr;
    ZVTax* high = nullptr;
    step([&] {
        low = addTax(QStringLiteral("Reduced"), QStringLiteral("0.055"));
        high = addTax(QStringLiteral("Standard"), QStringLiteral("0.2"));
    });
    QBSingleDataSourceSectionsController screen;
    // Ownership of the data source passes to the controller here; the raw pointer taken next is
    // valid only while the controller keeps that source.
    screen.setDataSource(std::make_unique<ZVTaxesDataSource>());
    auto* taxes = static_cast<ZVTaxesDataSource*>(screen.dataSource());
    screen.setDatabaseManager(manager.get());
    screen.view();
    taxes->observer()->makeUpdates();
    EXPECT_EQ(taxes->name(), QStringLiteral("Taxes"));
    EXPECT_TRUE(taxes->canSelectMultipleNodes());
    EXPECT_TRUE(taxes->canBeOrdered());
    EXPECT_EQ(taxes->observer()->objects(), QList<QBRuntimeObject*>({low, high}));

    ZVTax* added = nullptr;
    step([&] {
        added = static_cast<ZVTax*>(taxes->newObject());
        taxes->addObjects({added});
    });
    EXPECT_EQ(library->taxes(), QList<ZVTax*>({low, high, added}));
    // Removes the first tax, so the undo below has to put it back at the front; appending it again
    // would fail the ordered comparison.
    step([&] { taxes->removeObjects({low}, false); });
    EXPECT_TRUE(low->isDeleted());
    EXPECT_EQ(library->taxes(), QList<ZVTax*>({high, added}));
    undo();
    EXPECT_EQ(library->taxes(), QList<ZVTax*>({low, high, added}));
}

} // namespace

// Names in an unnamed namespace stay usable for the rest of the source file, so this test can use
// the fixture from outside it.
TEST_F(ZVRulesDataSourceTest, EditDuplicateCopiesARuleWithItsConditionsInOneStep)
{
    // Gives the rule the condition amount > 100, built from the inside out: number parameter,
    // comparison, then the rule's compound condition.
    step([&] {
        auto* parameter = QBDatabaseObject::create<QBNumberParameter>(manager.get());
        parameter->setNumber(decimal(QStringLiteral("100")));
        auto* condition = QBDatabaseObject::create<QBComparisonCondition>(manager.get());
        condition->setKeyPath(QStringLiteral("amount"));
        condition->setOperator(QStringLiteral(">"));
        condition->setParameter(parameter);
        first->condition()->addConditions({condition});
    });
    const int rulesBefore = int(library->rules().size());
    rules()->setSelectedObjects({first});
    rules()->duplicateSelectedObjects();
    ASSERT_EQ(int(library->rules().size()), rulesBefore + 1);
    // Duplicating leaves the copy selected. If the selection were empty, value(0) would give null,
    // the cast would stay null and the assertion below would end the test.
    auto* copy = dynamic_cast<QBRule*>(rules()->selectedObjects().value(0));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, first);
    ASSERT_EQ(copy->condition()->conditions().size(), 1);
    // The copy must own a condition of its own. If both rules shared one object, editing the copy
    // would change the source rule.
    EXPECT_NE(copy->condition()->conditions().first(), first->condition()->conditions().first());
    manager->undoManager()->undo();
    EXPECT_EQ(int(library->rules().size()), rulesBefore);
}
