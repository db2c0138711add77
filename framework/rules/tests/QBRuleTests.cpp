/*
 * Tests rules, groups and actions as a tree: naming, ordering, deletion, undo, storage, and
 * copying into other documents. The fixture's helpers build records and attach them under the root
 * or a given holder, and the tests then compare names, indexes and object pointers. Wrapping a
 * change in document.step makes it one undo step, so the undo count shows whether a change was
 * recorded. The last test works without the fixture, as it needs a new document for each table it
 * drops.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "RulesTestSupport.h"
#include "rules/QBAction.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBRule.h"
#include "rules/QBRulesGroup.h"
#include "rules/QBRulesSupport.h"
#include "rules/QBStringParameter.h"
#include "store/QBDatabaseConnection.h"

namespace {

class RuleTest : public ::testing::Test {
protected:
    QBDatabaseManager* manager() const { return document.manager(); }
    RulesTestRoot* root() const { return document.manager()->root(); }

    // Without a holder the rule goes under the root. It is named while it has no parent, so a
    // clash with a sibling is settled when it is added: the returned rule's name can differ from
    // the one asked for, as when a second "Rent" becomes "Rent 2".
    QBRule* rule(const QString& name, QBAbstractRuleParent* holder = nullptr)
    {
        auto* made = QBDatabaseObject::create<QBRule>(manager());
        made->setName(name);
        (holder ? holder : root())->addRules({made});
        return made;
    }
    QBRulesGroup* group(const QString& name, QBAbstractRuleParent* holder = nullptr)
    {
        auto* made = QBDatabaseObject::create<QBRulesGroup>(manager());
        made->setName(name);
        (holder ? holder : root())->addRules({made});
        return made;
    }
    // The action gets a string parameter made from its own name, so "first" holds "first value";
    // the loading test uses this to tell which parameter came back with which action.
    QBAction* action(const QString& name, QBRule* owner)
    {
        auto* made = QBDatabaseObject::create<QBAction>(manager());
        made->setName(name);
        auto* parameter = QBDatabaseObject::create<QBStringParameter>(manager());
        parameter->setString(name + QStringLiteral(" value"));
        made->setParameter1(parameter);
        owner->addActions({made});
        return made;
    }
    static QStringList names(const QBAbstractRuleParent* holder)
    {
        QStringList list;
        for (const QBAbstractRule* item : holder->rules())
            list.append(item->name());
        return list;
    }

    RulesDocument document;
};

TEST_F(RuleTest, NewRecordsHaveDefaultNamesAnActiveFlagAndARootCondition)
{
    auto* made = QBDatabaseObject::create<QBRule>(manager());
    EXPECT_EQ(made->name(), QStringLiteral("New Rule"));
    EXPECT_TRUE(made->isActive());
    ASSERT_TRUE(made->condition());
    // The link goes both ways: the root condition made with the rule also knows the rule as its
    // owner.
    EXPECT_EQ(made->condition()->owner(), made);
    EXPECT_EQ(QBDatabaseObject::create<QBRulesGroup>(manager())->name(), QStringLiteral("New Group"));
}

TEST_F(RuleTest, NamesLoseColonsAndAreUniqueAmongSiblings)
{
    // The colon is kept out of names because full names use " : " to join the groups.
    EXPECT_EQ(rule(QStringLiteral("Bank: fees"))->name(), QStringLiteral("Bank/ fees"));
    rule(QStringLiteral("Rent"));
    EXPECT_EQ(rule(QStringLiteral("Rent"))->name(), QStringLiteral("Rent 2"));
    EXPECT_EQ(rule(QStringLiteral("Rent"))->name(), QStringLiteral("Rent 3"));

    // Moving into a group that holds the same name renames the moved rule.
    auto* folder = group(QStringLiteral("Folder"));
    rule(QStringLiteral("Rent"), folder);
    // The root now holds "Bank/ fees", "Rent", "Rent 2", "Rent 3" and "Folder", so index 1 is the
    // first "Rent". In the folder that name is taken, and it becomes "Rent 2" there.
    QBAbstractRule* moved = root()->rules()[1];
    root()->removeRules({moved});
    folder->addRules({moved});
    EXPECT_EQ(names(folder), (QStringList{"Rent", "Rent 2"}));
}

TEST_F(RuleTest, RenamingToTheSameNameRecordsNothing)
{
    QBRule* made = rule(QStringLiteral("Salary"));
    document.save();
    // The count is taken after the setup, so it covers just the renaming below. A step in which
    // nothing changes must not leave an empty entry for the user to undo.
    const qsizetype steps = document.undo()->undoCount();
    document.step([&] { made->setName(QStringLiteral("Salary")); });
    EXPECT_EQ(made->modificationsCount(), 0);
    EXPECT_EQ(document.undo()->undoCount(), steps);
}

TEST_F(RuleTest, FullNamesJoinTheGroupsWithASeparator)
{
    auto* outer = group(QStringLiteral("Home"));
    auto* inner = group(QStringLiteral("Energy"), outer);
    // The name is put together from the outermost group inwards, and the root adds nothing: a rule
    // directly below it has its plain name as full name.
    EXPECT_EQ(rule(QStringLiteral("Gas"), inner)->fullName(), QStringLiteral("Home : Energy : Gas"));
    EXPECT_EQ(rule(QStringLiteral("Top"))->fullName(), QStringLiteral("Top"));
}

TEST_F(RuleTest, RemovingRulesRenumbersAndUndoRestoresTheSameObjects)
{
    QList<QBRule*> made;
    document.step([&] {
        for (const char* name : {"a", "b", "c", "d"})
            made.append(rule(QString::fromLatin1(name)));
    });
    // Both indexes refer to the list as it was before the call, so a and c go. Removing index 0
    // first and then index 2 of the shortened list would take d and leave b and c.
    document.step([&] { root()->removeRulesAtIndexes({0, 2}); });
    EXPECT_EQ(names(root()), (QStringList{"b", "d"}));
    EXPECT_EQ(made[1]->index(), 0);
    EXPECT_EQ(made[3]->index(), 1);
    // A removed rule has no parent and the index -1, so it cannot be mistaken for one that still
    // has a place in the list.
    EXPECT_EQ(made[0]->parent(), nullptr);
    EXPECT_EQ(made[2]->index(), -1);

    document.undo()->undo();
    // Compares pointers and not names: undo must put the same objects back, since other code may
    // still hold them. Index and parent are restored with them.
    EXPECT_EQ(root()->rules(), (QList<QBAbstractRule*>{made[0], made[1], made[2], made[3]}));
    EXPECT_EQ(made[2]->index(), 2);
    EXPECT_EQ(made[2]->parent(), root());
}

TEST_F(RuleTest, SettingAnEqualActionListDoesNothing)
{
    QBRule* owner = rule(QStringLiteral("r"));
    action(QStringLiteral("a"), owner);
    const qsizetype steps = document.undo()->undoCount();
    // A separate list with the same actions in the same order is passed, so the setter has to
    // compare the contents to see that nothing changes.
    document.step([&] { owner->setActions(QList<QBAction*>(owner->actions())); });
    EXPECT_EQ(document.undo()->undoCount(), steps);
}

TEST_F(RuleTest, SortingOrdersNestedGroupsWithNumbersByValue)
{
    auto* folder = group(QStringLiteral("b folder"));
    for (const char* name : {"Item 10", "item 2", "Item 1"})
        rule(QString::fromLatin1(name), folder);
    rule(QStringLiteral("C"));
    rule(QStringLiteral("a"));
    // Sorting the root also sorts the groups below it. Letter case is ignored, or "C" would come
    // before "a", and digits are compared as numbers, or "Item 10" would come before "item 2".
    document.step([&] { root()->sortRulesAlphabetically(); });
    EXPECT_EQ(names(root()), (QStringList{"a", "b folder", "C"}));
    EXPECT_EQ(names(folder), (QStringList{"Item 1", "item 2", "Item 10"}));
}

TEST_F(RuleTest, DeletingAGroupDeletesEverythingBelowIt)
{
    auto* outer = group(QStringLiteral("outer"));
    auto* inner = group(QStringLiteral("inner"), outer);
    QBRule* leaf = rule(QStringLiteral("leaf"), inner);
    QBAction* step = action(QStringLiteral("a"), leaf);
    // Neither this condition nor the parameter is in a list of rules; they are reached through the
    // leaf rule and its action. They are fetched before the deletion, which may cut those links.
    QBCompoundCondition* condition = leaf->condition();
    QBParameter* parameter = step->parameter1();

    outer->deleteObject();
    // Deleted objects can still be asked for their state: deletion marks them and does not free
    // them at once, which undo depends on.
    for (QBDatabaseObject* object : QList<QBDatabaseObject*>{outer, inner, leaf, step, condition, parameter})
        EXPECT_TRUE(object->isDeleted()) << object->objectClass().name().toStdString();
    EXPECT_TRUE(root()->rules().isEmpty());
    // The manager knows the deletion by ID too, not just the object itself.
    EXPECT_TRUE(manager()->isObjectDeleted(parameter->ID()));
}

TEST_F(RuleTest, ActionParametersAreReplacedWithUndo)
{
    QBRule* owner = rule(QStringLiteral("r"));
    QBAction* step = action(QStringLiteral("a"), owner);
    QBParameter* old = step->parameter1();
    // Setting the parameter it already has must do nothing. Handled as a replacement, it would
    // delete the old parameter, which is also the new one.
    step->setParameter1(old);
    EXPECT_FALSE(old->isDeleted());

    auto* replacement = QBDatabaseObject::create<QBStringParameter>(manager());
    // The replacement is made before the step, so the step covers just the exchange. An action
    // owns its parameter, so the one replaced is deleted, and undo brings that same object back to
    // life.
    document.step([&] { step->setParameter1(replacement); });
    EXPECT_TRUE(old->isDeleted());
    document.undo()->undo();
    EXPECT_EQ(step->parameter1(), old);
    EXPECT_FALSE(old->isDeleted());
}

TEST_F(RuleTest, DeletingAnActionRenumbersTheOthers)
{
    QBRule* owner = rule(QStringLiteral("r"));
    QBAction* first = action(QStringLiteral("a"), owner);
    action(QStringLiteral("b"), owner);
    QBAction* third = action(QStringLiteral("c"), owner);
    // The position counted from 1, then the rule's own description.
    EXPECT_EQ(QBRulesSupport::fillFormat(QStringLiteral("Action %ld of %@"), {QStringLiteral("3"), QStringLiteral("r")}),
              QStringLiteral("Action 3 of r"));
    QBParameter* parameter = first->parameter1();
    first->deleteObject();
    EXPECT_TRUE(parameter->isDeleted());
    EXPECT_EQ(owner->actions().size(), 2);
    // The third action moves from index 2 to 1, so the positions stay without gaps. The deleted
    // action also lets go of its rule.
    EXPECT_EQ(third->index(), 1);
    EXPECT_EQ(first->rule(), nullptr);
}

TEST_F(RuleTest, ATreeOfRulesSurvivesSavingAndLoading)
{
    auto* folder = group(QStringLiteral("Folder"));
    QBRule* inner = rule(QStringLiteral("Inner"), folder);
    inner->setActive(false);
    action(QStringLiteral("first"), inner);
    action(QStringLiteral("second"), inner);
    auto* leaf = QBDatabaseObject::create<QBComparisonCondition>(manager());
    leaf->setKeyPath(QStringLiteral("name"));
    inner->condition()->addConditions({leaf});
    rule(QStringLiteral("Top"));
    // From here on objects are fetched again through root(), as the pointers above belong to the
    // document before it was reopened.
    document.reopen();

    EXPECT_EQ(names(root()), (QStringList{"Folder", "Top"}));
    auto* loadedFolder = dynamic_cast<QBRulesGroup*>(root()->rules().first());
    ASSERT_TRUE(loadedFolder);
    ASSERT_EQ(loadedFolder->rules().size(), 1);
    auto* loaded = dynamic_cast<QBRule*>(loadedFolder->rules().first());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->isActive());
    EXPECT_EQ(loaded->fullName(), QStringLiteral("Folder : Inner"));
    ASSERT_EQ(loaded->actions().size(), 2);
    EXPECT_EQ(loaded->actions()[1]->name(), QStringLiteral("second"));
    EXPECT_EQ(loaded->actions()[1]->rule(), loaded);
    EXPECT_EQ(loaded->actions()[0]->parameter1()->value(), QVariant(QStringLiteral("first value")));
    // An action without a second parameter loads with null there, not with an empty parameter.
    EXPECT_EQ(loaded->actions()[0]->parameter2(), nullptr);
    ASSERT_TRUE(loaded->condition());
    EXPECT_EQ(loaded->condition()->owner(), loaded);
    EXPECT_EQ(loaded->condition()->conditions().size(), 1);
    // Loading fills in fields, parents and indexes, but none of that may count as an edit, or a
    // document just opened would look changed.
    for (QBDatabaseObject* object : manager()->allObjects())
        EXPECT_EQ(object->modificationsCount(), 0) << object->objectClass().name().toStdString();
}

// A damaged or hostile document: a group row that names itself as parent, and
// two groups that name each other, must not be followed for ever.
TEST_F(RuleTest, LoadingStopsAtGroupsThatLoopBackToAnAncestor)
{
    auto* folder = group(QStringLiteral("Folder"));
    rule(QStringLiteral("Inner"), folder);
    const QString folderID = folder->ID();
    // Four rows, in order: the folder inside itself, a group X inside the folder, the folder again
    // inside X, and a row Y of a class that does not exist. One arg call fills each %1 with the
    // folder's ID, and "index" is quoted because it is an SQL keyword.
    document.execute(
        QStringLiteral("INSERT INTO QBRule (ID, class, parent, \"index\", name, active) "
                       "  VALUES ('%1', 'QBRulesGroup', '%1', 5, 'Again', 1);"
                       "INSERT INTO QBRule (ID, class, parent, \"index\", name, active) "
                       "  VALUES ('X', 'QBRulesGroup', '%1', 6, 'X', 1);"
                       "INSERT INTO QBRule (ID, class, parent, \"index\", name, active) "
                       "  VALUES ('%1', 'QBRulesGroup', 'X', 0, 'Back', 1);"
                       "INSERT INTO QBRule (ID, class, parent, \"index\", name, active) "
                       "  VALUES ('Y', 'NoSuchClass', '%1', 7, 'Odd', 1);")
            .arg(folderID));
    ASSERT_EQ(root()->rules().size(), 1);
    auto* loaded = dynamic_cast<QBRulesGroup*>(root()->rules().first());
    ASSERT_TRUE(loaded);
    // "Again" is dropped because it is the folder itself, and "Odd" because its class is unknown.
    // X is a valid child and stays.
    EXPECT_EQ(names(loaded), (QStringList{"Inner", "X"}));
    auto* x = dynamic_cast<QBRulesGroup*>(loaded->rules().last());
    ASSERT_TRUE(x);
    // The single row below X leads back to the folder, an ancestor of X, so X loads without
    // children.
    EXPECT_TRUE(x->rules().isEmpty());
}

TEST_F(RuleTest, CopiesKeepIDsAndImportsNumberActionsInOrder)
{
    auto* folder = group(QStringLiteral("Folder"));
    QBRule* source = rule(QStringLiteral("Source"), folder);
    for (const char* name : {"a", "b", "c"})
        action(QString::fromLatin1(name), source);
    auto* leaf = QBDatabaseObject::create<QBComparisonCondition>(manager());
    leaf->setKeyPath(QStringLiteral("name"));
    source->condition()->addConditions({leaf});

    RulesDocument other;
    root()->ID(); // the other document has its own root
    // Copying the group takes the rule, its actions and its condition along. IDs stay the same in
    // the other document, while parents and owners must point at the copies and not at the source
    // objects.
    auto* otherFolder = dynamic_cast<QBRulesGroup*>(folder->copyInDatabaseManager(other.manager()));
    ASSERT_TRUE(otherFolder);
    ASSERT_EQ(otherFolder->rules().size(), 1);
    auto* copied = dynamic_cast<QBRule*>(otherFolder->rules().first());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->ID(), source->ID());
    EXPECT_EQ(copied->parent(), otherFolder);
    EXPECT_EQ(copied->actions().size(), 3);
    EXPECT_EQ(copied->condition()->owner(), copied);

    // Importing a rule whose group exists in the receiving copy.
    RulesDocument third;
    auto* target = QBDatabaseObject::create<QBRulesGroup>(third.manager());
    // The group in the receiving document gets the source folder's ID before the import, because
    // that ID is how the imported rule finds its parent there.
    target->setID(folder->ID());
    third.manager()->root()->addRules({target});
    auto* imported = dynamic_cast<QBRule*>(source->importInDatabaseManager(third.manager()));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->parent(), target);
    QList<qint64> indexes;
    QStringList actionNames;
    for (const QBAction* step : imported->actions()) {
        indexes.append(step->index());
        actionNames.append(step->name());
    }
    // The actions must arrive in the source's order with indexes from 0 and no gaps, so both the
    // numbers and the names are compared.
    EXPECT_EQ(indexes, (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(actionNames, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(imported->condition()->conditions().size(), 1);

    // Without its group the imported rule deletes itself.
    RulesDocument fourth;
    // This document has no group with the folder's ID. The rule is looked at after the outstanding
    // object requests are dropped, when its parent can no longer turn up.
    QBDatabaseObject* orphan = source->importInDatabaseManager(fourth.manager());
    fourth.manager()->removeAllObjectRequests();
    EXPECT_TRUE(orphan->isDeleted());
}

} // namespace

namespace {

// A rules table that cannot be read must fail the open, in every mode: a
// document without its rules must not look like one that has none.
TEST(RulesLoadingTest, UnreadableRulesTablesFailTheOpen)
{
    // One document is built for each table, with a rule, an action, a parameter and a condition in
    // it, so the table that is dropped had been in use.
    const char* tables[] = {"QBRule", "QBCondition", "QBParameter", "QBAction"};
    for (const char* table : tables) {
        RulesDocument document;
        QBDatabaseManager* manager = document.manager();
        auto* made = QBDatabaseObject::create<QBRule>(manager);
        made->setName(QStringLiteral("Rule"));
        auto* action = QBDatabaseObject::create<QBAction>(manager);
        auto* parameter = QBDatabaseObject::create<QBStringParameter>(manager);
        parameter->setString(QStringLiteral("value"));
        action->setParameter1(parameter);
        made->addActions({action});
        auto* leaf = QBDatabaseObject::create<QBComparisonCondition>(manager);
        leaf->setKeyPath(QStringLiteral("name"));
        made->condition()->addConditions({leaf});
        document.manager()->root()->addRules({made});
        // The document is closed before another connection changes its file.
        document.close();
        {
            // The inner block ends this connection, so the file is free again before the opens
            // below.
            auto connection = QBDatabaseConnection::create(document.url(), false, false);
            ASSERT_TRUE(connection);
            QBError message;
            ASSERT_TRUE(connection->executeStatements(QStringLiteral("DROP TABLE %1").arg(table), &message))
                << message.message().toStdString();
        }
        // Read-only comes first, so that this open sees the file just as the drop left it, before
        // one that is allowed to write. Both have to fail.
        for (const bool readOnly : {true, false}) {
            QBError error;
            EXPECT_FALSE(QBDatabaseManager::open<RulesTestManager>(document.url(), nullptr, readOnly, false, &error))
                << table << (readOnly ? " read-only" : "");
            EXPECT_EQ(error.domain(), QBDatabaseErrorDomain) << table;
            // The message has to name the dropped table, which shows that the open failed for this
            // reason and not for some other.
            EXPECT_TRUE(error.message().contains(table)) << table << ": " << error.message().toStdString();
        }
    }
}

} // namespace
