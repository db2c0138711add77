/*
 * Turns reports, rules, conditions, actions and parameters into v5 managed objects that it inserts
 * through the shared exporter_. Control runs down the tree: a report or saved condition leads to
 * conditions, a rule to its condition and actions, and both conditions and actions end in
 * exportParameter. Each step picks the v5 entity by the dynamic type of its source. A type without
 * a v5 form is passed to exporter_.skip and gives nullptr, which group and compound loops drop and
 * single-object keys receive as it is. Objects outside these trees, such as persons and accounts,
 * are attached through callbacks given to exporter_.request.
 */
#include "legacy/ZV5RuleExporter.h"

#include "legacy/ZV5DocumentExporter.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVOwner.h"
#include "accounts/ZVPerson.h"
#include "budgets/ZVAbstractBudget.h"
#include "invoicing/ZVInvoice.h"
#include "library/ZVOwnersParameter.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "rules/QBAction.h"
#include "rules/QBColorParameter.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBReferenceParameter.h"
#include "rules/QBRule.h"
#include "rules/QBRulesGroup.h"
#include "rules/QBStringParameter.h"
#include "securities/ZVSecurity.h"

#include "foundation/QBConstant.h"
#include "foundation/QBDuration.h"
#include "foundation/QBStringExtensions.h"

// Both condition trees are written while the report is being filled in. A report without one of
// them passes null to exportCondition, which answers nullptr without a skip, so the key is set to
// null. The caller must pass a report, since nothing here tests for null.
ZV5ManagedObject* ZV5RuleExporter::exportReport(ZVReport* report)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("Report"));
    ZV5DocumentExporter::setIdentity(v5, report);
    v5->setValue(QStringLiteral("name"), report->name());
    v5->setObject(QStringLiteral("currency"), exporter_.lookup(report->currency()));
    v5->setObject(QStringLiteral("transactionsCondition"), exportCondition(report->transactionsCondition()));
    v5->setObject(QStringLiteral("splitsCondition"), exportCondition(report->splitsCondition()));
    v5->setValue(QStringLiteral("usesValueDate"), report->usesValueDate());
    v5->setValue(QStringLiteral("type"), ZV5DocumentExporter::constant(report->type()));
    v5->setValue(QStringLiteral("groupingKeyPaths"), ZVReport::groupingKeyPathNames(report->groupingKeyPaths()));
    v5->setValue(QStringLiteral("startDate"), ZV5DocumentExporter::date(report->startDate()));
    v5->setValue(QStringLiteral("timeZoneName"), exporter_.timeZoneName());
    // The period is optional and held by pointer, so the key is written only when there is a value
    // to copy.
    if (report->period())
        v5->setValue(QStringLiteral("period"), QVariant::fromValue(*report->period()));
    v5->setValue(QStringLiteral("groupsByParent"), report->groupsByParent());
    v5->setValue(QStringLiteral("comparisonKeyPath"), report->comparisonKeyPath());
    return v5;
}

// Recurses through groups, so a group nested in a group yields nested RulesGroup objects in the
// same order. A child that cannot be written is left out and its siblings still go through: a
// group of rule, unknown node, rule ends up with two entries under "rules".
ZV5ManagedObject* ZV5RuleExporter::exportRule(QBAbstractRule* node)
{
    ZV5ManagedObject* v5 = nullptr;
    if (auto* rule = dynamic_cast<QBRule*>(node)) {
        v5 = exporter_.insert(QStringLiteral("Rule"));
        v5->setObject(QStringLiteral("condition"), exportCondition(rule->condition()));
        // Needs no null test, unlike the children of a group: exportAction returns an inserted
        // object for every action.
        for (QBAction* action : rule->actions())
            v5->addObject(QStringLiteral("actions"), exportAction(action));
    } else if (auto* group = dynamic_cast<QBRulesGroup*>(node)) {
        v5 = exporter_.insert(QStringLiteral("RulesGroup"));
        for (QBAbstractRule* child : group->rules())
            if (ZV5ManagedObject* written = exportRule(child))
                v5->addObject(QStringLiteral("rules"), written);
    } else {
        // A null node is simply nothing to write. Only a real object of an unsupported class
        // counts as skipped.
        if (node)
            exporter_.skip(node->objectClass().name());
        return nullptr;
    }
    // The active flag has no v5 key: a disabled rule is written like an active one.
    ZV5DocumentExporter::setIdentity(v5, node);
    v5->setValue(QStringLiteral("name"), node->name());
    return v5;
}

// Walks the condition tree depth first. Compound nodes recurse and comparison nodes are the
// leaves, each with one parameter. When an unsupported child is dropped, the compound remains with
// the children that could be written, even if that leaves none.
ZV5ManagedObject* ZV5RuleExporter::exportCondition(QBCondition* condition)
{
    ZV5ManagedObject* v5 = nullptr;
    if (auto* compound = dynamic_cast<QBCompoundCondition*>(condition)) {
        v5 = exporter_.insert(QStringLiteral("CompoundCondition"));
        // The enum goes out as its plain number, so renumbering the type in the program would
        // change the meaning of exported documents.
        v5->setValue(QStringLiteral("type"), int(compound->type()));
        for (QBCondition* child : compound->conditions())
            if (ZV5ManagedObject* written = exportCondition(child))
                v5->addObject(QStringLiteral("conditions"), written);
    } else if (auto* comparison = dynamic_cast<QBComparisonCondition*>(condition)) {
        v5 = exporter_.insert(QStringLiteral("ComparisonCondition"));
        v5->setValue(QStringLiteral("keyPath"), comparison->keyPath());
        v5->setValue(QStringLiteral("operator"), comparison->conditionOperator());
        // An unsupported parameter comes back as nullptr. The comparison is still written, with
        // its key path and operator but a null parameter.
        v5->setObject(QStringLiteral("parameter"), exportParameter(comparison->parameter()));
    } else {
        if (condition)
            exporter_.skip(condition->objectClass().name());
        return nullptr;
    }
    ZV5DocumentExporter::setIdentity(v5, condition);
    return v5;
}

// One chain of casts chooses the entity, and the first match wins. Every branch that carries on
// leaves v5 set, because the identity is written once, after the chain, from the source parameter.
// Each call inserts a new object, so a caller should ask for a given parameter once.
ZV5ManagedObject* ZV5RuleExporter::exportParameter(QBParameter* parameter)
{
    ZV5ManagedObject* v5 = nullptr;
    if (auto* text = dynamic_cast<QBStringParameter*>(parameter)) {
        v5 = exporter_.insert(QStringLiteral("StringParameter"));
        v5->setValue(QStringLiteral("string"), text->string());
    } else if (auto* date = dynamic_cast<QBDateParameter*>(parameter)) {
        v5 = exporter_.insert(QStringLiteral("DateParameter"));
        v5->setValue(QStringLiteral("type"), date->type());
        v5->setValue(QStringLiteral("date"), ZV5DocumentExporter::date(date->date()));
        v5->setValue(QStringLiteral("timeZoneName"), exporter_.timeZoneName());
        v5->setValue(QStringLiteral("operator"), date->dateOperator());
        if (date->duration())
            v5->setValue(QStringLiteral("duration"), QVariant::fromValue(*date->duration()));
    } else if (auto* number = dynamic_cast<QBNumberParameter*>(parameter)) {
        v5 = exporter_.insert(QStringLiteral("NumberParameter"));
        v5->setValue(QStringLiteral("number"), ZV5DocumentExporter::decimal(number->number()));
    } else if (auto* color = dynamic_cast<QBColorParameter*>(parameter)) {
        v5 = exporter_.insert(QStringLiteral("ColorParameter"));
        v5->setValue(QStringLiteral("colorData"), ZV5DocumentExporter::colorText(color->color()));
    } else if (auto* constant = dynamic_cast<QBConstantParameter*>(parameter)) {
        v5 = exporter_.insert(QStringLiteral("ObjectParameter"));
        const QBConstant* value = constant->constant();
        // Constants of these two classes are the ones written. For another constant, or none, the
        // ObjectParameter is still inserted and returned, but without its "object" key.
        if (value && (value->className() == QLatin1String("ZVTransactionStatus")
                      || value->className() == QLatin1String("ZVInvestmentTransactionType")))
            v5->setValue(QStringLiteral("object"), ZV5DocumentExporter::constant(value));
    } else if (auto* reference = dynamic_cast<QBReferenceParameter*>(parameter)) {
        // exportReference inserts nothing when it finds no kind, so returning here leaves no
        // half-filled object behind. A reference with no target takes this path too and is
        // reported as skipped.
        v5 = exportReference(reference->object());
        if (!v5) {
            exporter_.skip(QStringLiteral("QBReferenceParameter"));
            return nullptr;
        }
    } else if (auto* owners = dynamic_cast<ZVOwnersParameter*>(parameter)) {
        v5 = exporter_.insert(QStringLiteral("OwnersParameter"));
        for (ZVOwner* owner : owners->owners()) {
            ZV5ManagedObject* share = exporter_.insert(QStringLiteral("Owner"));
            ZV5DocumentExporter::setIdentity(share, owner);
            // The callback holds its own copy of the share pointer, so it stays bound to this
            // owner's object after the loop has moved on to the next.
            exporter_.request(owner->person(), [share](ZV5ManagedObject* found) {
                share->setObject(QStringLiteral("person"), found);
            });
            share->setValue(QStringLiteral("ratio"), ZV5DocumentExporter::decimal(owner->ratio()));
            v5->addObject(QStringLiteral("owners"), share);
        }
    } else {
        if (parameter)
            exporter_.skip(parameter->objectClass().name());
        return nullptr;
    }
    ZV5DocumentExporter::setIdentity(v5, parameter);
    return v5;
}

// Finds the v5 entity for the referenced object by trying the table from the top. A ZVCategory,
// for instance, fails the account and budget tests, matches the third row and becomes a
// CategoryParameter whose "category" key receives the object that was requested. The identity is
// left to exportParameter, because it comes from the parameter and not from the target.
ZV5ManagedObject* ZV5RuleExporter::exportReference(QBDatabaseObject* target)
{
    struct Kind {
        const char* entity;
        const char* key;
        bool (*matches)(QBDatabaseObject*);
    };
    // Each row ties an entity name to the key that holds its target and to a type test. Supporting
    // another kind takes one more row, and a class that derives from a listed one has to stand
    // above it. The lambdas capture nothing, which lets them convert to plain function pointers.
    static const Kind kinds[] = {
        {"AccountParameter", "account", [](QBDatabaseObject* o) { return dynamic_cast<ZVAbstractAccount*>(o) != nullptr; }},
        {"BudgetParameter", "budget", [](QBDatabaseObject* o) { return dynamic_cast<ZVAbstractBudget*>(o) != nullptr; }},
        {"CategoryParameter", "category", [](QBDatabaseObject* o) { return dynamic_cast<ZVCategory*>(o) != nullptr; }},
        {"SecurityParameter", "security", [](QBDatabaseObject* o) { return dynamic_cast<ZVSecurity*>(o) != nullptr; }},
        {"InvoiceParameter", "invoice", [](QBDatabaseObject* o) { return dynamic_cast<ZVInvoice*>(o) != nullptr; }},
    };
    if (!target)
        return nullptr;
    for (const Kind& kind : kinds) {
        if (!kind.matches(target))
            continue;
        ZV5ManagedObject* v5 = exporter_.insert(QString::fromLatin1(kind.entity));
        const QString key = QString::fromLatin1(kind.key);
        // Both values are captured by copy, since the locals are gone once this method returns and
        // the callback may be kept longer.
        exporter_.request(target, [v5, key](ZV5ManagedObject* found) { v5->setObject(key, found); });
        return v5;
    }
    return nullptr;
}

// Makes a parameter that has no source object. Its ID therefore comes from the caller instead of
// setIdentity, and it must be unique among the exported objects.
ZV5ManagedObject* ZV5RuleExporter::newText(const QString& ID, const QString& text)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("StringParameter"));
    v5->setID(ID);
    v5->setValue(QStringLiteral("string"), text);
    return v5;
}

ZV5ManagedObject* ZV5RuleExporter::newNumberOne(const QString& ID)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("NumberParameter"));
    v5->setID(ID);
    v5->setValue(QStringLiteral("number"), ZV5DocumentExporter::decimal(QBDecimal::one()));
    return v5;
}

// Collects the parameters in v5 order first and numbers them at the end, so each rewritten form is
// just a list. The three rewritten names yield three entries and leave parameter4 and parameter5
// unset, while other names carry over five slots. The action must not be null.
ZV5ManagedObject* ZV5RuleExporter::exportAction(QBAction* action)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("Action"));
    ZV5DocumentExporter::setIdentity(v5, action);
    const QString name = action->name();
    // Numbers here are the slots of the source action, counted from 1, whereas newID takes the
    // slot in the v5 form. Each call inserts an object, so exported(2) called twice would write
    // the parameter twice.
    auto exported = [&](int number) { return exportParameter(action->parameter(number)); };
    // New parameters of the rewritten forms, named after the action and their place.
    auto newID = [&](int number) { return ZV5DocumentExporter::madeUpID(action->ID(), QStringLiteral("parameter%1").arg(number)); };
    QList<ZV5ManagedObject*> parameters;
    QString v5Name = name;
    if (name == QLatin1String("category")) {
        // The source's second parameter moves to the first place, followed by the text "ratio" and
        // the number one. The first parameter is not carried over.
        parameters = {exported(2), newText(newID(2), QStringLiteral("ratio")), newNumberOne(newID(3))};
    } else if (name == QLatin1String("extractCategory")) {
        v5Name = QStringLiteral("category");
        ZV5ManagedObject* kind = exported(2);
        // The text decides how the third place is filled, so the second parameter has to be
        // exported before the list is built. If it is missing or not a string, the text stays
        // empty, no case below matches and the third place is null.
        const QString text = kind && kind->entityName() == QLatin1String("StringParameter") ? kind->text(QStringLiteral("string")) : QString();
        ZV5ManagedObject* third = nullptr;
        // The kind is renamed on the v5 object, leaving the source action untouched. "value"
        // becomes "amount" with the source's third parameter, "var" becomes "ratio" with the
        // number one, and "ratio" keeps both its text and its third parameter.
        if (text == QLatin1String("value")) {
            kind->setValue(QStringLiteral("string"), QStringLiteral("amount"));
            third = exported(3);
        } else if (text == QLatin1String("var")) {
            kind->setValue(QStringLiteral("string"), QStringLiteral("ratio"));
            third = newNumberOne(newID(3));
        } else if (text == QLatin1String("ratio")) {
            third = exported(3);
        }
        parameters = {exported(1), kind, third};
    } else if (name == QLatin1String("participant")) {
        // The fixed text "ratio" is put in the middle, so parameters P and Q come out as P,
        // "ratio", Q. Q keeps its own identity and the new text gets an ID made for place 2.
        parameters = {exported(1), newText(newID(2), QStringLiteral("ratio")), exported(2)};
    } else {
        for (int number = 1; number <= 5; ++number)
            parameters.append(exported(number));
    }
    v5->setValue(QStringLiteral("name"), v5Name);
    // List positions count from 0 and the keys from 1, so entry 0 becomes "parameter1". Null
    // entries are set as well, which keeps later parameters in their places.
    for (int i = 0; i < parameters.size(); ++i)
        v5->setObject(QStringLiteral("parameter%1").arg(i + 1), parameters[i]);
    return v5;
}

// The source has only the general database type, so its name and condition are read by key. A
// value that does not unwrap to a condition should reach exportCondition as null, which leaves the
// saved condition with its name alone.
ZV5ManagedObject* ZV5RuleExporter::exportSavedCondition(QBDatabaseObject* savedCondition)
{
    if (!savedCondition)
        return nullptr;
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("SavedCondition"));
    ZV5DocumentExporter::setIdentity(v5, savedCondition);
    v5->setValue(QStringLiteral("name"), savedCondition->valueForKey(QStringLiteral("name")).toString());
    v5->setObject(QStringLiteral("condition"),
                  exportCondition(qbUnwrap<QBCondition>(savedCondition->valueForKey(QStringLiteral("condition")))));
    return v5;
}
