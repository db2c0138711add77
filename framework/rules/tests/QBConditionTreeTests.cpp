/*
 * Checks the life of a condition tree inside a document: editing with undo, deletion, saving and
 * loading, copying, importing and archiving. Small helpers build comparison leaves and compound
 * nodes, and two more reduce a node's children to key paths or index numbers so that order can be
 * compared in one line. Parents and children must agree throughout: a child knows its parent and
 * its index, and a change on either side has to keep both up to date. Several tests edit the
 * tables directly with SQL and then load by ID, to see how loading copes with rows that the
 * classes would not have written.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "RulesTestSupport.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBRulesSupport.h"
#include "rules/QBStringParameter.h"

namespace {

class ConditionTreeTest : public ::testing::Test {
protected:
    QBDatabaseManager* manager() const { return document.manager(); }

    // Gives each leaf its own string parameter, even when no text is passed, so tests that follow
    // ownership or deletion can count on one being there.
    QBComparisonCondition* comparison(const QString& keyPath, const QString& op = QStringLiteral("="),
                                      const QString& text = {})
    {
        auto* condition = QBDatabaseObject::create<QBComparisonCondition>(manager());
        condition->setKeyPath(keyPath);
        condition->setOperator(op);
        auto* parameter = QBDatabaseObject::create<QBStringParameter>(manager());
        parameter->setString(text);
        condition->setParameter(parameter);
        return condition;
    }
    QBCompoundCondition* compound(quint32 type, const QList<QBCondition*>& children = {})
    {
        auto* node = QBDatabaseObject::create<QBCompoundCondition>(manager());
        node->setType(type);
        node->setConditions(children);
        return node;
    }
    // A compound child has no key path and appears as its index in brackets: one with index 1
    // reads "(1)". That shows its stored index as well as its place in the list.
    static QStringList keyPaths(const QBCompoundCondition* node)
    {
        QStringList paths;
        for (const QBCondition* child : node->conditions()) {
            const auto* leaf = dynamic_cast<const QBComparisonCondition*>(child);
            paths.append(leaf ? leaf->keyPath() : QStringLiteral("(%1)").arg(child->index()));
        }
        return paths;
    }
    // Reads the index each child holds itself, so a mismatch with its list position becomes
    // visible.
    static QList<qint64> indexes(const QBCompoundCondition* node)
    {
        QList<qint64> list;
        for (const QBCondition* child : node->conditions())
            list.append(child->index());
        return list;
    }

    RulesDocument document;
};

TEST_F(ConditionTreeTest, TypeNamesAreTheThreeCompoundTypesOnly)
{
    auto* node = compound(QBCompoundCondition::And);
    EXPECT_EQ(node->typeName(), QStringLiteral("And"));
    node->setTypeName(QStringLiteral("Or"));
    EXPECT_EQ(node->type(), 2u);
    // An unknown name is ignored and the type stays Or, whereas setType() takes any number. A type
    // such as 7 then has no name, which gives an empty string.
    node->setTypeName(QStringLiteral("Xor"));
    EXPECT_EQ(node->type(), 2u);
    node->setType(7);
    EXPECT_EQ(node->typeName(), QString());
}

TEST_F(ConditionTreeTest, RemovingRenumbersAndUndoPutsTheNodeBack)
{
    QBCompoundCondition* root = nullptr;
    QBComparisonCondition* b = nullptr;
    // The tree is built in a step of its own, so that the single undo further down reverts the
    // removal and not the creation.
    document.step([&] {
        b = comparison(QStringLiteral("b"));
        root = compound(QBCompoundCondition::And, {comparison(QStringLiteral("a")), b, comparison(QStringLiteral("c"))});
    });
    EXPECT_EQ(indexes(root), (QList<qint64>{0, 1, 2}));

    document.step([&] { root->removeConditionsAtIndexes({1}); });
    // Taking out index 1 moves c from 2 to 1, which leaves no gap in the numbering. The removed
    // node loses its parent and gets index -1.
    EXPECT_EQ(keyPaths(root), (QStringList{"a", "c"}));
    EXPECT_EQ(indexes(root), (QList<qint64>{0, 1}));
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(b->index(), -1);

    document.undo()->undo();
    EXPECT_EQ(keyPaths(root), (QStringList{"a", "b", "c"}));
    // Undo puts the same object back at its old position, so the pointer taken before the removal
    // is valid again as a child of root.
    EXPECT_EQ(b->parent(), root);
    EXPECT_EQ(b->index(), 1);

    document.undo()->redo();
    EXPECT_EQ(keyPaths(root), (QStringList{"a", "c"}));
}

TEST_F(ConditionTreeTest, OperationsThatChangeNothingRegisterNoUndo)
{
    QBCompoundCondition* root = nullptr;
    document.step([&] { root = compound(QBCompoundCondition::And, {comparison(QStringLiteral("a"))}); });
    // The number of steps once root exists. The next step adds one, and undoing it must lead back
    // to this number.
    const qsizetype steps = document.undo()->undoCount();

    document.step([&] {
        root->removeConditions({comparison(QStringLiteral("stranger"))});
        // Passes the same children in the same order, as a separate list. Like removing a node
        // that is not a child, or setting the type it already has, this counts as no change.
        root->setConditions(QList<QBCondition*>(root->conditions()));
        root->setType(QBCompoundCondition::And);
    });
    // The stranger's own creation is one step; nothing else was recorded.
    document.undo()->undo();
    EXPECT_EQ(document.undo()->undoCount(), steps);
    EXPECT_EQ(root->conditions().size(), 1);
}

TEST_F(ConditionTreeTest, ANodeCannotBecomeItsOwnDescendant)
{
    auto* inner = compound(QBCompoundCondition::Or);
    auto* outer = compound(QBCompoundCondition::And, {inner});
    // outer already contains inner, so adding it below inner would close a circle. The next line
    // tries the shortest circle, a node inside itself. Both calls leave inner empty.
    inner->addConditions({outer});
    inner->addConditions({inner});
    EXPECT_TRUE(inner->conditions().isEmpty());
    // Building the predicate goes down through the children, so it would not finish if a circle
    // had been formed.
    EXPECT_TRUE(outer->predicate().has_value());
}

TEST_F(ConditionTreeTest, ReplacingAParameterDeletesTheOldOneWithItsTombstone)
{
    auto* condition = comparison(QStringLiteral("name"));
    QBParameter* old = condition->parameter();
    // Saving first gives the old parameter a stored row and provides a settled modification count
    // to measure from.
    document.save();
    const qint64 before = condition->modificationsCount();

    // The new parameter is of another class, as happens when a condition switches to another kind
    // of value.
    auto* replacement = QBDatabaseObject::create<QBNumberParameter>(manager());
    condition->setParameter(replacement);
    EXPECT_TRUE(old->isDeleted());
    EXPECT_TRUE(manager()->isObjectDeleted(old->ID()));
    // The replacement counts as exactly one modification of the condition, although one parameter
    // is deleted and another attached.
    EXPECT_EQ(condition->modificationsCount(), before + 1);
}

TEST_F(ConditionTreeTest, ChangingACompoundsIDCountsAModificationOnEachChild)
{
    auto* a = comparison(QStringLiteral("a"));
    auto* root = compound(QBCompoundCondition::And, {a});
    document.save();
    // Child rows store the ID of their parent. When that ID changes, each child's row is out of
    // date too, so the child has to count as modified in order to be written again.
    root->setID(QStringLiteral("NEW-ID"));
    EXPECT_EQ(a->modificationsCount(), 1);
}

TEST_F(ConditionTreeTest, DeletingACompoundDeletesTheSubtreeAndItsParameters)
{
    auto* leaf = comparison(QStringLiteral("a"));
    auto* inner = compound(QBCompoundCondition::Or, {leaf});
    auto* root = compound(QBCompoundCondition::And, {inner, comparison(QStringLiteral("b"))});
    // Fetched before the deletion, since the leaf need not hold on to it afterwards. The parameter
    // lies three levels below root, so the deletion has to pass through inner and leaf to reach
    // it.
    QBParameter* parameter = leaf->parameter();

    root->deleteObject();
    EXPECT_TRUE(inner->isDeleted());
    EXPECT_TRUE(leaf->isDeleted());
    EXPECT_TRUE(parameter->isDeleted());
    EXPECT_TRUE(manager()->isObjectDeleted(parameter->ID()));
}

TEST_F(ConditionTreeTest, ATreeSurvivesSavingAndLoadingInItsOrder)
{
    auto* root = compound(QBCompoundCondition::Or, {comparison(QStringLiteral("a"), QStringLiteral("CONTAINS[cd]"),
                                                                QStringLiteral("x")),
                                                     compound(QBCompoundCondition::Not, {comparison(QStringLiteral("b"))}),
                                                     comparison(QStringLiteral("c"))});
    // Only the ID is carried over the reopening; the tree is then looked up by it and the old
    // pointers are not used again.
    const QString rootID = root->ID();
    document.reopen();
    // Stored indexes out of order still load by index.
    document.execute(QStringLiteral("UPDATE QBCondition SET \"index\" = 5 WHERE keyPath = 'a';"));

    auto* loaded = dynamic_cast<QBCompoundCondition*>(QBCondition::loadConditionWithID(manager(), rootID));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->type(), 2u);
    // The Not group is now first in the list but still reports index 1. Loading sorts by the
    // stored index and does not renumber.
    EXPECT_EQ(keyPaths(loaded), (QStringList{"(1)", "c", "a"}));
    // This is the leaf for a, which was first when the tree was built and is last after the change
    // of index.
    const auto* first = dynamic_cast<const QBComparisonCondition*>(loaded->conditions().last());
    ASSERT_TRUE(first && first->parameter());
    EXPECT_EQ(first->conditionOperator(), QStringLiteral("CONTAINS[cd]"));
    EXPECT_EQ(first->parameter()->value(), QVariant(QStringLiteral("x")));
    EXPECT_EQ(loaded->conditions().first()->parent(), loaded);
    // Loading is not an edit and must leave nothing for the user to undo.
    EXPECT_FALSE(document.undo()->canUndo());
}

TEST_F(ConditionTreeTest, AComparisonWhoseParameterRowIsMissingLoadsWithoutParameter)
{
    auto* root = compound(QBCompoundCondition::And, {comparison(QStringLiteral("a"), QStringLiteral("<"))});
    const QString rootID = root->ID();
    // Removes the parameter rows and leaves the conditions in place, so the leaf refers to a
    // parameter that cannot be found.
    document.execute(QStringLiteral("DELETE FROM QBParameter;"));
    auto* loaded = dynamic_cast<QBCompoundCondition*>(QBCondition::loadConditionWithID(manager(), rootID));
    ASSERT_TRUE(loaded);
    // value(0) gives null for an empty list, so a lost leaf fails the assertion instead of reading
    // past the end.
    const auto* leaf = dynamic_cast<const QBComparisonCondition*>(loaded->conditions().value(0));
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->parameter(), nullptr);
    // Without a parameter the comparison can't be evaluated and gives false, which keeps the rest
    // of the tree usable.
    EXPECT_EQ(leaf->predicate(), QBPredicate::falsePredicate());
}

// A damaged or hostile document: rows that name themselves or an ancestor as
// their parent must not be followed for ever.
TEST_F(ConditionTreeTest, LoadingStopsAtRowsThatLoopBackToAnAncestor)
{
    auto* root = compound(QBCompoundCondition::And, {compound(QBCompoundCondition::Or, {comparison(QStringLiteral("a"))})});
    const QString rootID = root->ID();
    // Adds four rows: LOOP, which is its own parent; a second row with the root's ID, placed under
    // the root; another with the root's ID placed under the Or group, found by its type 2; and a
    // child of the root with an unknown class. arg() fills in the root's ID at every %1.
    document.execute(QStringLiteral(
        "INSERT INTO QBCondition (ID, class, parent, \"index\", type) VALUES ('LOOP', 'QBCompoundCondition', 'LOOP', 0, 1);"
        "INSERT INTO QBCondition (ID, class, parent, \"index\", type) VALUES ('%1', 'QBCompoundCondition', '%1', 9, 1);"
        "INSERT INTO QBCondition (ID, class, parent, \"index\", type) "
        "  SELECT '%1', 'QBCompoundCondition', ID, 3, 2 FROM QBCondition WHERE type = 2;"
        "INSERT INTO QBCondition (ID, class, parent, \"index\") VALUES ('ODD', 'QBNoSuchClass', '%1', 4);")
                         .arg(rootID));

    auto* loaded = dynamic_cast<QBCompoundCondition*>(QBCondition::loadConditionWithID(manager(), rootID));
    ASSERT_TRUE(loaded);
    // Of the three rows that name the root as parent, only the Or group is loaded. The row
    // repeating the root's ID and the one with the unknown class are skipped, and the rest of the
    // tree still loads.
    ASSERT_EQ(loaded->conditions().size(), 1);
    const auto* inner = dynamic_cast<const QBCompoundCondition*>(loaded->conditions().first());
    ASSERT_TRUE(inner);
    // The row that would have put the root below its own child is left out as well, so the Or
    // group holds just its leaf.
    EXPECT_EQ(keyPaths(inner), (QStringList{"a"}));

    auto* selfParent = dynamic_cast<QBCompoundCondition*>(QBCondition::loadConditionWithID(manager(), QStringLiteral("LOOP")));
    ASSERT_TRUE(selfParent);
    // The node itself loads once. Its own row, which also matches as a child, is not followed
    // again.
    EXPECT_TRUE(selfParent->conditions().isEmpty());
}

TEST_F(ConditionTreeTest, DescriptionsIndentNestedChildrenByOneTabPerLevel)
{
    auto* root = compound(QBCompoundCondition::And,
                          {comparison(QStringLiteral("name"), QStringLiteral("CONTAINS[cd]"), QStringLiteral("rent")),
                           compound(QBCompoundCondition::Or, {comparison(QStringLiteral("memo"))})});
    const QStringList lines = root->description().split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("All of the following are true"));
    // No strings are installed here, so each lookup returns its key. The kind text
    // "Condition.name.#" therefore ends up inside the operator's key, after "Condition.#", and the
    // operator appears without its [cd].
    EXPECT_EQ(lines[1], QStringLiteral("\tCondition.name Condition.#Condition.name.#.CONTAINS rent"));
    EXPECT_EQ(lines[2], QStringLiteral("\tAny of the following are true"));
    // memo lies two levels below root and gets two tabs: one from the Or group and one more when
    // root indents that group's lines.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("\t\tCondition.memo ")));
}

TEST_F(ConditionTreeTest, CopiesKeepIDsAndImportsJoinTheirParentInOrder)
{
    auto* root = compound(QBCompoundCondition::And, {comparison(QStringLiteral("a")), comparison(QStringLiteral("b"))});
    // The copy goes into a different document, where it can carry the same ID as the original.
    RulesDocument other;
    auto* copy = dynamic_cast<QBCompoundCondition*>(root->copyInDatabaseManager(other.manager()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->ID(), root->ID());
    EXPECT_EQ(keyPaths(copy), (QStringList{"a", "b"}));
    EXPECT_EQ(copy->conditions().first()->parent(), copy);
    EXPECT_EQ(copy->originalObject(), root);
    // The parameters are copied along with their conditions, so editing the copy does not reach
    // into the first document. The casts are not checked for null; the key paths compared above
    // show that these children are comparisons.
    EXPECT_NE(dynamic_cast<QBComparisonCondition*>(copy->conditions().first())->parameter(),
              dynamic_cast<QBComparisonCondition*>(root->conditions().first())->parameter());

    RulesDocument third;
    auto* imported = dynamic_cast<QBCompoundCondition*>(root->importInDatabaseManager(third.manager()));
    ASSERT_TRUE(imported);
    EXPECT_EQ(keyPaths(imported), (QStringList{"a", "b"}));
    // Importing adds the children under the new parent in their original order, with indexes that
    // run from 0.
    EXPECT_EQ(indexes(imported), (QList<qint64>{0, 1}));
    EXPECT_EQ(imported->sqlID(), 0);
}

TEST_F(ConditionTreeTest, ArchivedTreesDecodeAsNewConditionsWithNewParameters)
{
    // A relative date with a duration has more state than a single value, which makes it a
    // stricter test of the archive than a string.
    auto* date = QBDatabaseObject::create<QBDateParameter>(manager());
    date->setType(QStringLiteral("startOfYear"));
    date->setDuration(QBDuration::durationWithWeeks(2));
    auto* dated = QBDatabaseObject::create<QBComparisonCondition>(manager());
    dated->setKeyPath(QStringLiteral("date"));
    dated->setOperator(QStringLiteral(">="));
    dated->setParameter(date);
    auto* root = compound(QBCompoundCondition::Or,
                          {comparison(QStringLiteral("name"), QStringLiteral("CONTAINS[cd]"), QStringLiteral("rent")), dated});

    QBError error;
    const QByteArray data = manager()->archivedDataWithRootObject(root, &error);
    ASSERT_FALSE(data.isEmpty()) << error.message().toStdString();
    // Decoding is given a list of archive classes. The result lands in the same document as the
    // original, which is why it needs an ID of its own, unlike a copy made for another document.
    auto* pasted = dynamic_cast<QBCompoundCondition*>(
        manager()->unarchiveObjectWithData(data, QBRulesSupport::archiveClasses(), &error));
    ASSERT_TRUE(pasted) << error.message().toStdString();
    EXPECT_NE(pasted->ID(), root->ID());
    EXPECT_EQ(pasted->type(), 2u);
    EXPECT_EQ(keyPaths(pasted), (QStringList{"name", "date"}));
    EXPECT_EQ(pasted->conditions().first()->parent(), pasted);
    const auto* first = dynamic_cast<const QBComparisonCondition*>(pasted->conditions().first());
    ASSERT_TRUE(first && first->parameter());
    // A shared parameter would be changed or deleted through either tree, so the pasted leaf must
    // have its own, holding an equal value.
    EXPECT_NE(first->parameter(), dynamic_cast<QBComparisonCondition*>(root->conditions().first())->parameter());
    EXPECT_EQ(first->parameter()->value(), QVariant(QStringLiteral("rent")));
    const auto* second = dynamic_cast<const QBComparisonCondition*>(pasted->conditions().last());
    // If the second child is not a comparison, the null carries through to the assertion below and
    // is not dereferenced.
    const auto* pastedDate = second ? dynamic_cast<const QBDateParameter*>(second->parameter()) : nullptr;
    ASSERT_TRUE(pastedDate);
    EXPECT_EQ(pastedDate->type(), QStringLiteral("startOfYear"));
    EXPECT_EQ(pastedDate->duration(), std::optional<QBDuration>(QBDuration::durationWithWeeks(2)));
    // Comparing the predicate texts also covers what was not checked one by one, such as the
    // operators of both leaves.
    EXPECT_EQ(pasted->predicate()->predicateFormat(), root->predicate()->predicateFormat());
}

} // namespace
