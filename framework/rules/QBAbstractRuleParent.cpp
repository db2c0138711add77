#include "rules/QBAbstractRuleParent.h"

#include <QCollator>

#include <algorithm>

#include "foundation/QBArrayExtensions.h"
#include "rules/QBAbstractRule.h"
#include "store/QBOrderedChildren.h"
#include "rules/QBRulesGroup.h"
#include "rules/QBRulesSupport.h"

namespace {

QBOrderedChildren<QBAbstractRule> childrenOf(QBDatabaseObject* holder, QList<QBAbstractRule*>& list)
{
    return QBOrderedChildren<QBAbstractRule>(holder, list, QStringLiteral("rules"),
                                             [holder](QBAbstractRule* child, bool attached, qint64 index) {
                                                 QBDatabaseObject* parent = attached ? holder : nullptr;
                                                 if (child->parent() != parent)
                                                     child->setParent(parent);
                                                 child->setIndex(index);
                                             });
}

// Whether adopting the rule would make a group hold itself.
bool isSelfOrAncestor(const QBAbstractRule* rule, QBDatabaseObject* holder)
{
    for (QBDatabaseObject* at = holder; at;) {
        if (at == rule)
            return true;
        const auto* group = dynamic_cast<const QBAbstractRule*>(at);
        at = group ? group->parent() : nullptr;
    }
    return false;
}

} // namespace

QBAbstractRuleParent::~QBAbstractRuleParent() = default;

void QBAbstractRuleParent::setRules(const QList<QBAbstractRule*>& rules)
{
    QBDatabaseObject* holder = ruleParentObject();
    QList<QBAbstractRule*> kept;
    for (QBAbstractRule* rule : rules) {
        if (rule && !isSelfOrAncestor(rule, holder) && !kept.contains(rule))
            kept.append(rule);
        else if (rule)
            qCWarning(lcQBRules) << "Refusing to put a rule into its own subtree:" << rule->ID();
    }
    childrenOf(holder, rules_).set(kept, [this](const QList<QBAbstractRule*>& old) { setRules(old); });
}

void QBAbstractRuleParent::insertRules(const QList<QBAbstractRule*>& rules, const QList<qsizetype>& indexes)
{
    if (rules.size() != indexes.size())
        return;
    QBDatabaseObject* holder = ruleParentObject();
    QList<QBAbstractRule*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        QBAbstractRule* rule = rules[i];
        if (rule && !isSelfOrAncestor(rule, holder) && !rules_.contains(rule) && !kept.contains(rule)) {
            kept.append(rule);
            keptIndexes.append(indexes[i]);
        } else if (rule) {
            qCWarning(lcQBRules) << "Refusing to insert a rule that is already in this tree:" << rule->ID();
        }
    }
    childrenOf(holder, rules_).insert(kept, keptIndexes,
                                      [this](const QList<qsizetype>& placed) { removeRulesAtIndexes(placed); });
}

void QBAbstractRuleParent::removeRulesAtIndexes(const QList<qsizetype>& indexes)
{
    childrenOf(ruleParentObject(), rules_)
        .removeAt(indexes, [this](const QList<QBAbstractRule*>& removed, const QList<qsizetype>& at) {
            insertRules(removed, at);
        });
}

void QBAbstractRuleParent::addRules(const QList<QBAbstractRule*>& rules)
{
    insertRules(rules, childrenOf(ruleParentObject(), rules_).appendIndexes(rules.size()));
}

void QBAbstractRuleParent::removeRules(const QList<QBAbstractRule*>& rules)
{
    const QList<qsizetype> indexes = childrenOf(ruleParentObject(), rules_).indexesOf(rules);
    if (!indexes.isEmpty())
        removeRulesAtIndexes(indexes);
}

void QBAbstractRuleParent::insertRuleKeepingOrder(QBAbstractRule* rule, const QStringList& referenceIDs)
{
    if (!rule)
        return;
    const qsizetype at = QB::indexToInsertObject<QBAbstractRule*>(rules_, rule, referenceIDs,
                                                             [](QBAbstractRule* const& item) { return item->ID(); });
    insertRules({rule}, {at});
}

void QBAbstractRuleParent::sortRulesAlphabetically()
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<QBAbstractRule*> sorted = rules_;
    std::stable_sort(sorted.begin(), sorted.end(), [&collator](const QBAbstractRule* a, const QBAbstractRule* b) {
        return collator.compare(a->name(), b->name()) < 0;
    });
    setRules(sorted);
    for (QBAbstractRule* rule : std::as_const(rules_)) {
        if (auto* group = dynamic_cast<QBRulesGroup*>(rule))
            group->sortRulesAlphabetically();
    }
}

void QBAbstractRuleParent::loadRules()
{
    QBDatabaseObject* holder = ruleParentObject();
    QBDatabaseManager* manager = holder ? holder->databaseManager() : nullptr;
    if (!manager)
        return;
    QBRulesSupport::LoadingChain chain(manager, holder->ID());
    QBRulesSupport::forEachRow(
        manager, QStringLiteral("SELECT * FROM QBRule WHERE \"parent\" = :parent ORDER BY \"index\""),
        QStringLiteral("parent"), holder->ID(), [&](QBDatabaseResultSet& row) {
            if (!QBRulesSupport::LoadingChain::mayLoadChild(manager, row.stringForColumn(QStringLiteral("ID")),
                                                            "QBRule"))
                return;
            if (QBAbstractRule* rule = QBAbstractRule::loadRuleFromRow(manager, row))
                rules_.append(rule);
        });
}
