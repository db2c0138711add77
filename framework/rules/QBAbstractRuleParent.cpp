/*
 * Supplies the rule-specific side of the generic ordered tree list: the texts and logging category
 * its upkeep uses, the recursive sort, and the loading of child rows from QBRule. Loading goes
 * down the tree through loadRuleFromRow, which brings a child's subtree with it, while a chain of
 * holder IDs stops rows that lead back to an ancestor.
 */
#include "rules/QBAbstractRuleParent.h"

#include "platform/QBLogging.h"
#include "rules/QBAbstractRule.h"
#include "rules/QBRulesGroup.h"
#include "rules/QBRulesSupport.h"
#include "store/QBTreeParentDefinitions.h"

template class QBTreeParent<QBAbstractRule>;

const QBAbstractRuleParent::Upkeep& QBAbstractRuleParent::treeUpkeep() const
{
    static const Upkeep upkeep{QStringLiteral("rules"), lcQBRules, "Refusing to put a rule into its own subtree:",
                               "Refusing to insert a rule that is already in this tree:", CycleInList::DropNode};
    return upkeep;
}

void QBAbstractRuleParent::sortRulesAlphabetically()
{
    sortTreeChildrenByName([](QBAbstractRule* rule) {
        if (auto* group = dynamic_cast<QBRulesGroup*>(rule))
            group->sortRulesAlphabetically();
    });
}

void QBAbstractRuleParent::loadRules()
{
    QBDatabaseObject* holder = ruleParentObject();
    QBDatabaseManager* manager = holder ? holder->databaseManager() : nullptr;
    if (!manager)
        return;
    // Has to live until the loop ends, since mayLoadChild checks row IDs against the holders still
    // being loaded.
    QBRulesSupport::LoadingChain chain(manager, holder->ID());
    QBRulesSupport::forEachRow(
        manager, QStringLiteral("SELECT * FROM QBRule WHERE \"parent\" = :parent ORDER BY \"index\""),
        QStringLiteral("parent"), holder->ID(), [&](QBDatabaseResultSet& row) {
            if (!QBRulesSupport::LoadingChain::mayLoadChild(manager, row.stringForColumn(QStringLiteral("ID")),
                                                            "QBRule"))
                return;
            // Appended without upkeep, so reading stored rows registers no undo step.
            if (QBAbstractRule* rule = QBAbstractRule::loadRuleFromRow(manager, row))
                storedRules().append(rule);
        });
}
