/*
 * Exercises the condition tree editor through its data source: adding, removing, copying, pasting
 * and dragging conditions, and the cells and pasteboard types it offers. The fixture creates a
 * root compound and two templates in a real document, but leaves it to each test to hand the root
 * to the controller, because the state without a root is tested too. Nodes are found by object ID,
 * so a test must set the root before it asks for one. Results are checked on the condition objects
 * themselves, not just on the rows.
 */
#include "../../rules/tests/RulesTestSupport.h"

#include <gtest/gtest.h>

#include "editors/QBConditionsController.h"
#include "editors/QBConditionsDataSource.h"
#include "controls/QBPopUpButton.h"
#include "editors/QBTemplateCell.h"
#include "foundation/QBStringExtensions.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBNumberConditionTemplate.h"
#include "rules/QBStringConditionTemplate.h"
#include "window/QBOutlineView.h"
#include "window/QBPasteboardType.h"
#include "window/QBTreeNode.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// The controller's cells refer to the template objects of this fixture by address. Those members
// are declared before the controller, so they are destroyed after it.
class ConditionsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clipboard is shared by the whole process, so content copied by an earlier test must
        // not reach a paste here.
        QGuiApplication::clipboard()->clear();
        // The order counts: add() uses the first template, and the names in this order go into the
        // pasteboard type.
        templates.addObject(&amount, amount.name());
        templates.addObject(&name, name.name());
        controller.setDatabaseManager(document.manager());
        controller.setConditionTemplates(templates);
        root = QBDatabaseObject::create<QBCompoundCondition>(document.manager());
        root->setType(QBCompoundCondition::And);
    }

    QBConditionsDataSource* dataSource() const { return controller.conditionsDataSource(); }

    // The template creates the condition in the document's database, and it is then appended as
    // the last child of the parent.
    QBComparisonCondition* addComparison(QBCompoundCondition* parent, const QBComparisonConditionTemplate& kind)
    {
        QBComparisonCondition* condition = kind.createConditionInDatabaseManager(document.manager());
        parent->addConditions({condition});
        return condition;
    }

    // Looks the node up afresh by the object's ID, so it gives a useful result once the object is
    // part of the tree under the controller's root.
    QBTreeNode* nodeOf(QBRuntimeObject* object) const
    {
        return dataSource()->nodeWithID(QBTreeNodesDataSource::IDOfObject(object));
    }

    // Builds a drag that starts and ends in the same tree view. The drag keeps a bare pointer to
    // the mime data, so the caller owns the data through the second argument and must keep it
    // alive as long as the drag. A dragged full ID is split, and its second part is the ID that
    // the data source knows.
    QBDraggingInfo dragOf(const QList<QBTreeNode*>& nodes, std::unique_ptr<QMimeData>& data)
    {
        data = dataSource()->mimeDataForItems(nodes);
        QBDraggingInfo drag;
        drag.data = data.get();
        drag.sourceView = controller.treeView();
        drag.destinationView = controller.treeView();
        drag.resolveFullID = [this](const QString& fullID) -> QBTreeNode* {
            return dataSource()->nodeWithID(QBTreeNode::splitFullID(fullID).second);
        };
        return drag;
    }

    RulesDocument document;
    const QBNumberConditionTemplate amount{QStringLiteral("amount")};
    const QBStringConditionTemplate name{QStringLiteral("name")};
    QBConditionsController::TemplateMap templates;
    QBConditionsController controller;
    QBCompoundCondition* root = nullptr;
};

TEST_F(ConditionsControllerTest, NothingIsAddedWithoutARoot)
{
    EXPECT_FALSE(dataSource()->canAdd());
    // Both calls are made although canAdd() is false: they must do nothing, and above all not
    // create a root.
    dataSource()->add();
    dataSource()->addGroup();
    EXPECT_EQ(controller.rootCondition(), nullptr);
}

TEST_F(ConditionsControllerTest, AddAppendsAComparisonOfTheFirstTemplateToTheRoot)
{
    // A "name" condition is already there, so getting "amount" below proves that the new one comes
    // from the first template and not from its sibling.
    addComparison(root, name);
    controller.setRootCondition(root);
    EXPECT_EQ(controller.rootCondition(), root);
    EXPECT_TRUE(dataSource()->canAdd());
    dataSource()->add();
    ASSERT_EQ(root->conditions().size(), 2);
    auto* added = dynamic_cast<QBComparisonCondition*>(root->conditions().last());
    ASSERT_TRUE(added);
    EXPECT_EQ(added->keyPath(), QStringLiteral("amount"));
    EXPECT_EQ(added->conditionOperator(), amount.operators().first());
    EXPECT_TRUE(added->parameter());
    // The new condition becomes the selection, replacing whatever was selected before.
    EXPECT_EQ(dataSource()->selectedObjects(), QList<QBRuntimeObject*>{added});

    dataSource()->addGroup();
    ASSERT_EQ(root->conditions().size(), 3);
    auto* group = dynamic_cast<QBCompoundCondition*>(root->conditions().last());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->type(), QBCompoundCondition::And);
    EXPECT_TRUE(group->conditions().isEmpty());
}

TEST_F(ConditionsControllerTest, AnEmptyTemplateMapAddsNothing)
{
    // With no first template to create from, add() must leave the root unchanged even though a
    // root is set.
    controller.setConditionTemplates({});
    controller.setRootCondition(root);
    dataSource()->add();
    EXPECT_TRUE(root->conditions().isEmpty());
}

TEST_F(ConditionsControllerTest, TheRootRowIsNeverRemovable)
{
    QBComparisonCondition* child = addComparison(root, name);
    controller.setRootCondition(root);
    dataSource()->setSelectedNodes({nodeOf(root)});
    EXPECT_FALSE(dataSource()->canRemove());
    // A root in the selection blocks removal as a whole; the child beside it is not removed on its
    // own.
    dataSource()->setSelectedNodes({nodeOf(root), nodeOf(child)});
    EXPECT_FALSE(dataSource()->canRemove());
    dataSource()->setSelectedNodes({nodeOf(child)});
    EXPECT_TRUE(dataSource()->canRemove());
    dataSource()->remove();
    EXPECT_TRUE(root->conditions().isEmpty()) << "removed without asking";
}

TEST_F(ConditionsControllerTest, RowsAreTemplateCellsWithoutDisclosureAndAllExpanded)
{
    // Nesting a comparison inside a group gives a row at a third level, which appears in rows()
    // only if the group is expanded.
    QBCompoundCondition* group = QBDatabaseObject::create<QBCompoundCondition>(document.manager());
    root->addConditions({group});
    QBComparisonCondition* nested = addComparison(group, amount);
    controller.setRootCondition(root);
    EXPECT_FALSE(dataSource()->shouldShowOutlineCellForItem(nodeOf(root)));
    auto* rootCell = qobject_cast<QBTemplateCell*>(dataSource()->viewForItem(nodeOf(root), QString()));
    ASSERT_TRUE(rootCell);
    EXPECT_EQ(rootCell->templates().keys(), (QStringList{"Not", "And", "Or"}));
    // Index 1 is "And" in the list Not, And, Or, matching the type that SetUp gave the root.
    EXPECT_EQ(rootCell->templatesButton()->indexOfSelectedItem(), 1);
    auto* leafCell = qobject_cast<QBTemplateCell*>(dataSource()->viewForItem(nodeOf(nested), QString()));
    ASSERT_TRUE(leafCell);
    // Compared by address: the cell must pick the fixture's own template, the one that fits the
    // condition's key path.
    EXPECT_EQ(leafCell->selectedTemplate(), &amount);
    // Root, group and nested comparison make three, although the test expanded nothing itself.
    EXPECT_EQ(dataSource()->rows().size(), 3);
}

TEST_F(ConditionsControllerTest, ThePasteboardTypeFollowsTheTemplateNames)
{
    // The type ends in a hash of the template names joined by a bar. Swapping the two templates
    // hashes "name|amount" instead of "amount|name", so editors with different templates use
    // different types and do not take each other's conditions.
    const QString expected = QBPasteboardType::mimeTypeForType(
        QBPasteboardType::applicationIdentifier() + QStringLiteral(".Condition.") + QB::MD5(QStringLiteral("amount|name")));
    EXPECT_EQ(dataSource()->objectsPasteboardType(), expected);
    QBConditionsController::TemplateMap reordered;
    reordered.addObject(&name, name.name());
    reordered.addObject(&amount, amount.name());
    controller.setConditionTemplates(reordered);
    EXPECT_NE(dataSource()->objectsPasteboardType(), expected);
    EXPECT_EQ(dataSource()->dragPasteboardTypes(), QStringList{dataSource()->objectsPasteboardType()});
}

TEST_F(ConditionsControllerTest, NewTemplatesRegisterTheDragTypesAgainAndCanAddIsAnnounced)
{
    // Loading the view registers the drag types. The template change below then has to replace a
    // registration that already exists.
    controller.view();
    EXPECT_EQ(controller.registeredDraggedTypes(), QStringList{dataSource()->objectsPasteboardType()});
    QBConditionsController::TemplateMap other;
    other.addObject(&name, name.name());
    controller.setConditionTemplates(other);
    EXPECT_EQ(controller.registeredDraggedTypes(), QStringList{dataSource()->objectsPasteboardType()});
    // Compared with the old type as well, because the check above would also pass if neither side
    // had changed.
    EXPECT_NE(controller.registeredDraggedTypes().value(0),
              QBPasteboardType::mimeTypeForType(QBPasteboardType::applicationIdentifier() + QStringLiteral(".Condition.")
                                                + QB::MD5(QStringLiteral("amount|name"))));

    int announced = 0;
    const QBObservation observation = dataSource()->observe(
        QStringLiteral("canAdd"), [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++announced; });
    controller.setRootCondition(root);
    // At least one announcement is required, not an exact number, so repeated notices are allowed.
    EXPECT_GE(announced, 1);
    EXPECT_TRUE(dataSource()->canAdd());
    // Taking the root away must empty the rows and turn adding off again.
    controller.setRootCondition(nullptr);
    EXPECT_FALSE(dataSource()->canAdd());
    EXPECT_TRUE(dataSource()->rows().isEmpty());
}

TEST_F(ConditionsControllerTest, CopyAndPasteAppendANewCompoundWithNewComparisons)
{
    QBCompoundCondition* group = QBDatabaseObject::create<QBCompoundCondition>(document.manager());
    root->addConditions({group});
    QBComparisonCondition* first = addComparison(group, amount);
    QBComparisonCondition* second = addComparison(group, name);
    controller.setRootCondition(root);
    // The group is copied with its contents, and the paste lands as the last child of the root.
    dataSource()->copyObjectsToPasteboard({group});
    dataSource()->pasteObjectsFromPasteboard();
    ASSERT_EQ(root->conditions().size(), 2);
    auto* pasted = dynamic_cast<QBCompoundCondition*>(root->conditions().last());
    ASSERT_TRUE(pasted);
    ASSERT_NE(pasted, group);
    ASSERT_EQ(pasted->conditions().size(), 2);
    auto* pastedFirst = dynamic_cast<QBComparisonCondition*>(pasted->conditions().at(0));
    ASSERT_TRUE(pastedFirst);
    // The paste must build new objects at each level: the compound, its comparisons and their
    // parameters. A shared parameter would let an edit of the pasted condition change the
    // original.
    EXPECT_NE(pastedFirst, first);
    EXPECT_NE(pasted->conditions().at(1), second);
    EXPECT_EQ(pastedFirst->keyPath(), QStringLiteral("amount"));
    ASSERT_TRUE(pastedFirst->parameter());
    EXPECT_NE(pastedFirst->parameter(), first->parameter());
}

TEST_F(ConditionsControllerTest, ADamagedPasteAddsNothing)
{
    controller.setRootCondition(root);
    // The clipboard takes ownership in setMimeData, so the test does not delete this object.
    auto* data = new QMimeData;
    // The length is given because the data begins with a zero byte; without it the array would end
    // there and be empty. The type is the right one, so the paste gets as far as decoding and must
    // fail there.
    data->setData(dataSource()->objectsPasteboardType(), QByteArray("\x00\x01garbage", 9));
    QGuiApplication::clipboard()->setMimeData(data);
    dataSource()->pasteObjectsFromPasteboard();
    EXPECT_TRUE(root->conditions().isEmpty());
}

TEST_F(ConditionsControllerTest, DropsOutsideTheRootOrIntoTheirOwnSubtreeAreRefused)
{
    QBCompoundCondition* group = QBDatabaseObject::create<QBCompoundCondition>(document.manager());
    root->addConditions({group});
    QBComparisonCondition* nested = addComparison(group, amount);
    controller.setRootCondition(root);
    std::unique_ptr<QMimeData> data;
    const QBDraggingInfo groupDrag = dragOf({nodeOf(group)}, data);
    // A null target means the top level, beside the root, where no condition may go.
    EXPECT_EQ(dataSource()->validateDrop(groupDrag, nullptr, 0), Qt::IgnoreAction);
    EXPECT_EQ(dataSource()->validateDrop(groupDrag, nodeOf(group), 0), Qt::IgnoreAction);
    // acceptDrop must refuse by itself too, even when it is called despite a refused validation.
    // Accepting would put the group inside itself.
    EXPECT_FALSE(dataSource()->acceptDrop(groupDrag, nodeOf(group), 0));
    EXPECT_EQ(group->conditions(), QList<QBCondition*>{nested});
}

TEST_F(ConditionsControllerTest, ADropMovesRowsBetweenCompoundsAsOneUndoStep)
{
    QBCompoundCondition* group = QBDatabaseObject::create<QBCompoundCondition>(document.manager());
    // Added before the group, so the root's order is moved, group. The undo check at the end
    // expects exactly that order.
    QBComparisonCondition* moved = addComparison(root, name);
    root->addConditions({group});
    controller.setRootCondition(root);
    document.save();
    std::unique_ptr<QMimeData> data;
    const QBDraggingInfo drag = dragOf({nodeOf(moved)}, data);
    ASSERT_NE(dataSource()->validateDrop(drag, nodeOf(group), 0), Qt::IgnoreAction);
    // Moving takes a removal from the root and an insertion into the group. Both happen inside one
    // step, so the single undo below must reverse them together.
    document.step([&] { EXPECT_TRUE(dataSource()->acceptDrop(drag, nodeOf(group), 0)); });
    // Lets the observer work through its pending updates before the lists are compared, here and
    // again after the undo.
    dataSource()->observer()->makeUpdates();
    EXPECT_EQ(group->conditions(), QList<QBCondition*>{moved});
    EXPECT_EQ(root->conditions(), QList<QBCondition*>{group});
    document.undo()->undo();
    dataSource()->observer()->makeUpdates();
    EXPECT_EQ(root->conditions(), (QList<QBCondition*>{moved, group}));
    EXPECT_TRUE(group->conditions().isEmpty());
}

} // namespace
