/*
 * Runs the library's active rules over transactions, builds new rules from existing transactions,
 * and fills in missing categories from transactions of the same name. For a run, the rule tree is
 * flattened into PreparedRule objects, and each candidate transaction passes through them in
 * order. runActions may replace the transaction being worked on, and the following rules then test
 * and change the replacement. Creating rules and categorising are separate entry points that do
 * not run any rule.
 */
#include "library/ZVRuleApplication.h"

#include <QHash>

#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBPredicate.h"
#include "platform/QBUserDefaults.h"
#include "rules/QBAction.h"
#include "rules/QBActionTemplate.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBConditionSyntax.h"
#include "rules/QBReferenceParameter.h"
#include "rules/QBRule.h"
#include "rules/QBRulesGroup.h"
#include "rules/QBStringParameter.h"
#include "transactions/ZVAbstractTransactionAdditions.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// Rule conditions may compare "$import"; nothing else with a "$".
const bool importVariableRegistered = [] {
    // The constant exists to make this call during static initialisation, so nobody has to
    // register the variable by hand.
    QBConditionVariables::registerVariable(ZVRuleApplication::ImportVariable);
    return true;
}();

void appendActiveRules(const QBAbstractRuleParent& parent, QList<QBRule*>& out)
{
    for (QBAbstractRule* entry : parent.rules()) {
        // An inactive group hides everything below it, even active rules. From A, an inactive
        // group with B, an active group with C, and E, the result is A, C, E.
        if (!entry || !entry->isActive())
            continue;
        if (auto* rule = dynamic_cast<QBRule*>(entry))
            out.append(rule);
        else if (auto* group = dynamic_cast<QBRulesGroup*>(entry))
            appendActiveRules(*group, out);
    }
}

const ZVAbstractTransaction::TemplatesMap& actionTemplatesOf(const ZVAbstractTransaction* transaction)
{
    // The more specific class is tested first. Everything else, a null transaction included, gets
    // the general map.
    if (dynamic_cast<const ZVTransaction*>(transaction))
        return ZVTransaction::actionTemplates();
    return ZVAbstractTransaction::actionTemplates();
}

ZVRuleApplication::TemplateLookup& templateLookup()
{
    // A local static is built on first use, so a lookup can be set at any time, even during static
    // initialisation.
    static ZVRuleApplication::TemplateLookup lookup;
    return lookup;
}

const QBActionTemplate* actionTemplateNamed(const ZVAbstractTransaction* transaction, const QString& name)
{
    const ZVRuleApplication::TemplateLookup& lookup = templateLookup();
    // A lookup that is set replaces the built-in one completely: when it returns null, the
    // built-in templates are not tried.
    return lookup ? lookup(transaction, name) : ZVRuleApplication::actionTemplate(transaction, name);
}

// One active rule as the loop uses it: its predicate is derived once per call;
// the key paths are resolved once per class of the objects it meets.
class PreparedRule {
public:
    PreparedRule(QBRule* rule, const QVariantMap& variables) : rule_(rule), variables_(variables) {}

    QBRule* rule() const { return rule_; }

    bool matches(const ZVAbstractTransaction* transaction)
    {
        // Derived on the first test, so a rule that is never reached, because an earlier one
        // stops, costs nothing.
        if (!predicate_)
            predicate_ = derivePredicate();
        const QBClass* cls = &transaction->objectClass();
        auto found = evaluators_.find(cls);
        // Key paths are resolved against a class, so each class needs its own evaluator. Five
        // rules over a hundred transactions of one class build at most five evaluators.
        if (found == evaluators_.end())
            found = evaluators_.emplace(cls, std::make_unique<QBPredicate::Evaluator>(*predicate_, cls)).first;
        return found->second->evaluateWithObject(static_cast<const QBRuntimeObject*>(transaction));
    }

private:
    QBPredicate derivePredicate() const
    {
        // A rule whose stored condition is missing matches nothing.
        const QBCompoundCondition* condition = rule_->condition();
        const std::optional<QBPredicate> stored = condition ? condition->predicate() : std::nullopt;
        if (!stored)
            return QBPredicate::falsePredicate();
        // The stored predicate is adapted to transactions first, and then "$import" is replaced by
        // the value for this run.
        return ZVAbstractTransactionAdditions::predicateForTransactions(*stored).predicateWithSubstitutionVariables(
            variables_);
    }

    QBRule* rule_;
    QVariantMap variables_;
    std::optional<QBPredicate> predicate_;
    std::unordered_map<const QBClass*, std::unique_ptr<QBPredicate::Evaluator>> evaluators_;
};

bool isCandidate(const ZVAbstractTransaction* transaction, bool includesLocked)
{
    // Read-only transactions are left out even when locked ones are included.
    if (!transaction || transaction->isDeleted() || transaction->isReadOnly())
        return false;
    const auto* booked = dynamic_cast<const ZVTransaction*>(transaction);
    // Only a ZVTransaction is tested for the locked status, so other kinds of transaction pass
    // whatever the setting.
    return includesLocked || !booked || booked->status() != ZVTransactionStatus::lockedStatus();
}

// Runs the rule's actions on the current object; answers whether the rule
// asked to stop. The current object becomes the transaction an action hands
// over in the context.
bool runActions(const QBRule& rule, ZVAbstractTransaction*& current)
{
    // Lives for one rule only. The next rule learns of a hand-over through the current
    // transaction, not through this context.
    QBRuleContext context;
    bool stop = false;
    for (QBAction* action : rule.actions()) {
        if (!action)
            continue;
        // Looked up per action with the current transaction, so after a hand-over the new
        // transaction's class decides the template. An action without a template changes nothing.
        if (const QBActionTemplate* actionTemplate = actionTemplateNamed(current, action->name()))
            actionTemplate->applyAction(action, current, context);
        // Recognised by name, with or without a template. The remaining actions of the rule still
        // run, as the answer is returned only after the loop.
        if (action->name() == u"stop") {
            stop = true;
        } else if (auto* handedOver = qbUnwrap<ZVAbstractTransaction>(context.value(ZVRuleApplication::TransactionContextKey))) {
            current = handedOver;
        }
    }
    return stop;
}

void logFailure(const QString& message)
{
    qCWarning(lcZVModel).noquote() << ZVRuleApplication::ErrorLogFormat.arg(message);
}

} // namespace

const QBActionTemplate* ZVRuleApplication::actionTemplate(const ZVAbstractTransaction* transaction, const QString& name)
{
    // An entry that is not an action template gives null, which runActions takes as nothing to
    // apply.
    return dynamic_cast<const QBActionTemplate*>(actionTemplatesOf(transaction).objectForKey(name));
}

void ZVRuleApplication::setTemplateLookup(TemplateLookup lookup)
{
    // Applies to all later runs in the process. An empty function brings the built-in lookup back.
    templateLookup() = std::move(lookup);
}

QList<QBRule*> ZVRuleApplication::activeRules(const QBAbstractRuleParent& root)
{
    QList<QBRule*> rules;
    appendActiveRules(root, rules);
    return rules;
}

void ZVRuleApplication::applyRulesToTransactions(ZVLibrary& library, const QList<ZVAbstractTransaction*>& transactions,
                                                 bool afterImport)
{
    // Conditions on "$import" see the number 1 after an import and 0 otherwise.
    const QVariantMap variables{{ImportVariable, QVariant::fromValue(QBDecimal(afterImport ? 1 : 0))}};
    // Prepared once per call and shared by all transactions, so predicates and evaluators are not
    // rebuilt for each one.
    std::vector<PreparedRule> rules;
    for (QBRule* rule : activeRules(library))
        rules.emplace_back(rule, variables);
    if (rules.empty())
        return;
    const bool includesLocked
        = QBUserDefaults::standardUserDefaults()->boolForKey(ApplyRulesToLockedTransactionsDefaultsKey);

    for (ZVAbstractTransaction* transaction : transactions) {
        // Tests only the transaction the run starts with. One handed over by an action is not
        // checked again.
        if (!isCandidate(transaction, includesLocked))
            continue;
        ZVAbstractTransaction* current = transaction;
        for (PreparedRule& rule : rules) {
            // runActions changes this through a reference. If an action throws after a hand-over,
            // the handlers copy the new transaction into current, and the following rules go on
            // with it.
            ZVAbstractTransaction* working = current;
            try {
                if (!rule.matches(working))
                    continue;
                const bool stop = runActions(*rule.rule(), working);
                current = working;
                // Ends the rules for this transaction only; the next one starts again with the
                // first rule.
                if (stop)
                    break;
            } catch (const std::exception& exception) {
                // The current object stays what it was when the rule began
                // switching; the earlier actions' changes stay.
                current = working;
                // A failure ends this rule alone, and the loop goes on with the next rule.
                logFailure(QString::fromUtf8(exception.what()));
            } catch (...) {
                current = working;
                logFailure(QStringLiteral("unknown exception"));
            }
        }
    }
}

QString ZVRuleApplication::presetRuleName(const QString& transactionName)
{
    // A localised format without a placeholder is replaced by the bare name, so the transaction's
    // name is never lost.
    QString format = QBLocalizedString(QStringLiteral("Preset"));
    if (!format.contains(QStringLiteral("%@")))
        format = QStringLiteral("%@");
    // One placeholder, filled literally: a name holding "%1" or "%@" stays as it is.
    const qsizetype at = format.indexOf(QStringLiteral("%@"));
    // The 2 is the length of "%@". With the format "Rule %@" and the name "Rent", at is 5, left
    // gives "Rule ", mid(7) is empty, and the result is "Rule Rent".
    return format.left(at) + transactionName + format.mid(at + 2);
}

QList<QBRule*> ZVRuleApplication::createRulesFromTransactions(ZVLibrary& library,
                                                              const QList<ZVAbstractTransaction*>& transactions)
{
    QBDatabaseManager* manager = library.databaseManager();
    QList<QBRule*> made;
    QSet<QString> names;
    for (const ZVAbstractTransaction* transaction : transactions) {
        if (!transaction)
            continue;
        const QString name = presetRuleName(transaction->name());
        // The first transaction of a name decides the rule. Only names from this call are
        // compared, so a rule of that name already in the library does not prevent a new one.
        if (names.contains(name))
            continue;
        auto* rule = QBDatabaseObject::create<QBRule>(manager);
        if (!rule || !rule->condition())
            continue;
        // Recorded only once the rule is usable, so after a failed creation a later transaction of
        // the same name gets another try.
        names.insert(name);
        rule->setName(name);

        auto* condition = QBDatabaseObject::create<QBComparisonCondition>(manager);
        condition->setKeyPath(QStringLiteral("name"));
        condition->setOperator(QStringLiteral("="));
        auto* compared = QBDatabaseObject::create<QBStringParameter>(manager);
        // Compares with the plain transaction name, not with the preset name given to the rule.
        compared->setString(transaction->name());
        condition->setParameter(compared);
        rule->condition()->addConditions({condition});

        QList<QBAction*> actions;
        auto* category = QBDatabaseObject::create<QBAction>(manager);
        category->setName(QStringLiteral("category"));
        auto* kind = QBDatabaseObject::create<QBStringParameter>(manager);
        kind->setString(QStringLiteral("value"));
        category->setParameter1(kind);
        auto* target = QBDatabaseObject::create<QBReferenceParameter>(manager);
        // The category action is added even when the transaction has no category, and its target
        // is then null.
        target->setObject(transaction->category());
        category->setParameter2(target);
        actions.append(category);

        // Unlike the category, an empty type adds no action, so the rule leaves types alone.
        if (!transaction->type().isEmpty()) {
            auto* type = QBDatabaseObject::create<QBAction>(manager);
            type->setName(QStringLiteral("type"));
            auto* typeKind = QBDatabaseObject::create<QBStringParameter>(manager);
            typeKind->setString(QStringLiteral("value"));
            type->setParameter1(typeKind);
            auto* text = QBDatabaseObject::create<QBStringParameter>(manager);
            text->setString(transaction->type());
            type->setParameter2(text);
            actions.append(type);
        }
        rule->addActions(actions);
        made.append(rule);
    }
    // The library receives all rules in one call, after their conditions and actions are complete.
    // The returned rules are already part of it.
    if (!made.isEmpty()) {
        QList<QBAbstractRule*> added(made.cbegin(), made.cend());
        library.addRules(added);
    }
    return made;
}

namespace {

// The latest categorised transaction of each name in the library's accounts.
QHash<QString, const ZVAbstractTransaction*> latestCategorisedByName(const ZVLibrary& library)
{
    QHash<QString, const ZVAbstractTransaction*> latest;
    for (const ZVAbstractAccount* account : library.flatAccounts(false)) {
        for (const ZVTransaction* transaction : account->transactions()) {
            if (!transaction || transaction->isDeleted() || transaction->name().isEmpty() || !transaction->category())
                continue;
            // For a new name the hash inserts a null pointer, which the test below takes as no
            // entry yet. The reference lets the assignment update the hash directly.
            const ZVAbstractTransaction*& entry = latest[transaction->name()];
            // The later date wins, and on equal dates the higher index does: of index 2 and 5 on
            // one day, 5 is kept. If both are equal, the one found first stays.
            if (!entry || transaction->date() > entry->date()
                || (transaction->date() == entry->date() && transaction->index() > entry->index()))
                entry = transaction;
        }
    }
    return latest;
}

void markRefundIfNeeded(ZVAbstractTransaction* transaction)
{
    const ZVCategory* category = transaction->category();
    // The sign can only contradict a category that is exactly one of income and expense. One that
    // is both or neither is left out.
    if (!category || category->isIncome() == category->isExpense())
        return;
    // An amount of -20 in an income category or 20 in an expense category is marked as a refund.
    // Zero has sign 0 and matches neither case, and an existing mark is never taken back.
    const int sign = transaction->amount().sign();
    if ((sign < 0 && category->isIncome()) || (sign > 0 && category->isExpense()))
        transaction->setRefund(true);
}

} // namespace

void ZVRuleApplication::categorizeTransactions(ZVLibrary& library, const QList<ZVAbstractTransaction*>& transactions)
{
    // Collected before the loop, so categories assigned during this call do not serve as a model
    // for other transactions in it.
    const QHash<QString, const ZVAbstractTransaction*> latest = latestCategorisedByName(library);
    for (ZVAbstractTransaction* transaction : transactions) {
        // Transactions with two or more splits or with a category are skipped altogether, so their
        // refund mark is not touched either.
        if (!transaction || transaction->splits().size() >= 2 || transaction->category())
            continue;
        const ZVAbstractTransaction* namesake
            = transaction->name().isEmpty() ? nullptr : latest.value(transaction->name());
        // No namesake: the category stays none.
        if (namesake)
            transaction->setCategory(namesake->category());
        // Must follow setCategory, since it judges the new category. Without a namesake it finds
        // no category and returns at once.
        markRefundIfNeeded(transaction);
    }
}
