#pragma once

#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

#include "platform/QBUndoManager.h"
#include "rules/QBAbstractRuleParent.h"
#include "rules/QBCondition.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

// The document's root object: holds the first level of rules.
class RulesTestRoot : public QBDatabaseObject, public QBAbstractRuleParent {
    QB_RUNTIME_CLASS(RulesTestRoot)
public:
    QBDatabaseObject* ruleParentObject() override { return this; }

protected:
    void readColumns(QBDatabaseResultSet& row) override;
};

class RulesTestManager : public QBDatabaseManager {
public:
    QString version() const override { return QStringLiteral("1.0.5"); }
    QString createStatementsFile() const override;
    const QBClass& rootObjectClass() const override { return RulesTestRoot::staticClass(); }

    RulesTestRoot* root() const { return static_cast<RulesTestRoot*>(rootObject()); }
};

// A document in a temporary folder, reopened at will.
class RulesDocument {
public:
    RulesDocument();
    RulesTestManager* manager() const { return manager_.get(); }
    QBUndoManager* undo() const { return manager_->undoManager(); }
    // Saves, closes and opens the file again.
    void reopen();
    bool save();
    // Saves and closes the manager (reopen() brings it back).
    void close();
    const QUrl& url() const { return url_; }
    // Runs raw SQL on the file (the manager is closed first and reopened after).
    void execute(const QString& sql);
    // One undo step made of the block's changes.
    void step(const std::function<void()>& block);

private:
    QTemporaryDir folder_;
    QUrl url_;
    std::unique_ptr<RulesTestManager> manager_;
};

// A factory of comparison conditions for the predicate conversion: the keys it
// knows make a condition with a string parameter.
QBCondition::ConditionFactory stringTemplates(const QStringList& keys);
