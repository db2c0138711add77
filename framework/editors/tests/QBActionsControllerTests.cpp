/*
 * Tests adding, removing, reordering by drag and clearing actions through the editor's data
 * source, against a rules document. The fixture gives the controller the document's database
 * manager and makes a new rule; a test then sets the templates, if it wants them, and the rule
 * before it acts on the data source, and checks the result on the rule or the rows.
 */
#include "../../rules/tests/RulesTestSupport.h"

#include <gtest/gtest.h>

#include "editors/QBActionsController.h"
#include "editors/QBActionsDataSource.h"
#include "editors/QBTemplateCell.h"
#include "rules/QBAction.h"
#include "rules/QBRule.h"
#include "rules/QBSimpleActionTemplate.h"
#include "rules/QBStringActionTemplate.h"
#include "window/QBTreeNode.h"

#include <QMimeData>

namespace {

class ActionsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // memo goes in first, which makes it the template new actions follow; a test below expects
        // the name Memo.
        templates.addObject(&memo, memo.name());
        templates.addObject(&plain, plain.name());
        controller.setDatabaseManager(document.manager());
        rule = QBDatabaseObject::create<QBRule>(document.manager());
    }

    QBActionsDataSource* dataSource() const { return controller.actionsDataSource(); }
    QBTreeNode* nodeOf(QBRuntimeObject* object) const
    {
        return dataSource()->nodeWithID(QBTreeNodesDataSource::IDOfObject(object));
    }

    // Members are destroyed in reverse order, so the controller goes before the templates it was
    // given and the document it works on.
    RulesDocument document;
    const QBSimpleActionTemplate plain{QStringLiteral("Plain"), QStringLiteral("memo")};
    const QBStringActionTemplate memo{QStringLiteral("Memo"), QStringLiteral("memo"), {"payee"}};
    QBActionsController::TemplateMap templates;
    QBActionsController controller;
    QBRule* rule = nullptr;
};

TEST_F(ActionsControllerTest, AddingWithoutTemplatesDoesNothing)
{
    controller.setRule(rule);
    dataSource()->add();
    EXPECT_TRUE(rule->actions().isEmpty());
}

TEST_F(ActionsControllerTest, AddAppendsAnActionOfTheFirstTemplateAndSelectsIt)
{
    controller.setActionTemplates(templates);
    controller.setRule(rule);
    dataSource()->add();
    dataSource()->add();
    ASSERT_EQ(rule->actions().size(), 2);
    EXPECT_EQ(rule->actions().last()->name(), QStringLiteral("Memo"));
    // Two actions were added, so this also shows that the selection moved on to the later one.
    EXPECT_EQ(dataSource()->selectedObjects(), QList<QBRuntimeObject*>{rule->actions().last()});
    QBTreeNode* node = nodeOf(rule->actions().last());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->viewIdentifier(), QBActionsDataSource::ActionViewIdentifier);
    auto* cell = qobject_cast<QBTemplateCell*>(dataSource()->viewForItem(node, QString()));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->selectedTemplate(), &memo);
}

TEST_F(ActionsControllerTest, RemoveDeletesWithoutAsking)
{
    controller.setActionTemplates(templates);
    controller.setRule(rule);
    dataSource()->add();
    dataSource()->remove();
    dataSource()->observer()->makeUpdates();
    EXPECT_TRUE(rule->actions().isEmpty());
}

TEST_F(ActionsControllerTest, ReorderingByDragIsUndoable)
{
    controller.setActionTemplates(templates);
    controller.setRule(rule);
    dataSource()->add();
    dataSource()->add();
    const QList<QBAction*> before = rule->actions();
    document.save();
    auto data = dataSource()->mimeDataForItems({nodeOf(before.last())});
    QBDraggingInfo drag;
    drag.data = data.get();
    drag.sourceView = controller.treeView();
    drag.destinationView = controller.treeView();
    // Full IDs are split here, and the second part is the ID by which the data source looks up its
    // nodes.
    drag.resolveFullID = [this](const QString& fullID) -> QBTreeNode* {
        return dataSource()->nodeWithID(QBTreeNode::splitFullID(fullID).second);
    };
    ASSERT_NE(dataSource()->validateDrop(drag, nullptr, 0), Qt::IgnoreAction);
    // The whole drop is one step, so the single undo below has to bring the old order back.
    document.step([&] { EXPECT_TRUE(dataSource()->acceptDrop(drag, nullptr, 0)); });
    dataSource()->observer()->makeUpdates();
    EXPECT_EQ(rule->actions(), (QList<QBAction*>{before.last(), before.first()}));
    document.undo()->undo();
    EXPECT_EQ(rule->actions(), before);
}

TEST_F(ActionsControllerTest, NoRuleShowsAnEmptyList)
{
    controller.setActionTemplates(templates);
    controller.setRule(rule);
    // One action is added first, so the empty row list later shows that clearing the rule removed
    // its row.
    dataSource()->add();
    controller.setRule(nullptr);
    EXPECT_TRUE(dataSource()->rows().isEmpty());
    EXPECT_FALSE(dataSource()->canAdd());
}

} // namespace
