#pragma once

#include <QString>

class QBAbstractRule;
class QBAction;
class QBCondition;
class QBDatabaseObject;
class QBParameter;
class ZV5DocumentExporter;
class ZV5ManagedObject;
class ZVReport;

// The v5 export of reports, rules, the condition trees of reports, rules and
// filters bars, and the parameters of conditions and actions. Three action
// names of the current rules are rewritten into the forms the v5 format knows
// (which the v5 import reads back).
class ZV5RuleExporter {
public:
    explicit ZV5RuleExporter(ZV5DocumentExporter& exporter) : exporter_(exporter) {}

    ZV5ManagedObject* exportReport(ZVReport* report);
    ZV5ManagedObject* exportRule(QBAbstractRule* rule);
    ZV5ManagedObject* exportCondition(QBCondition* condition);
    ZV5ManagedObject* exportParameter(QBParameter* parameter);
    ZV5ManagedObject* exportAction(QBAction* action);
    // A saved condition of the filters bars (reached through its properties).
    ZV5ManagedObject* exportSavedCondition(QBDatabaseObject* savedCondition);

private:
    ZV5ManagedObject* exportReference(QBDatabaseObject* target);
    ZV5ManagedObject* newText(const QString& ID, const QString& text);
    ZV5ManagedObject* newNumberOne(const QString& ID);

    ZV5DocumentExporter& exporter_;
};
