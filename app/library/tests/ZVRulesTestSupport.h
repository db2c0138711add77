/*
 * Builds the transactions, conditions, actions and rules that rule tests need, and records Qt's
 * log output. Actions and conditions are made from the transaction's own templates, then given a
 * value and put together by addRule, which attaches the rule to the library or a given parent.
 * Objects are created in the fixture's manager, so its SetUp must have run first. Applying the
 * rules is left to the tests.
 */
#pragma once

#include <QStringList>
#include <QtGlobal>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "platform/QBDecimal.h"
#include "rules/QBAction.h"
#include "rules/QBActionTemplate.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBComparisonConditionTemplate.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBReferenceParameter.h"
#include "rules/QBRule.h"
#include "rules/QBStringParameter.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

// The messages logged while it lives (main thread).
class ZVScopedLogCapture {
public:
    // Swaps the handler in before emptying the list, so a capture starts without the messages of
    // an earlier one. While it lives, messages go to the list and are not passed on to the
    // previous handler.
    ZVScopedLogCapture() : previous_(qInstallMessageHandler(capture)) { storage().clear(); }
    // Puts the previous handler back, so nested captures must end in reverse order. They share one
    // list, which an inner capture empties when it starts.
    ~ZVScopedLogCapture() { qInstallMessageHandler(previous_); }
    static const QStringList& messages() { return storage(); }

private:
    // A static list, because Qt takes a plain function as handler and that function has no object
    // to store into.
    static QStringList& storage()
    {
        static QStringList messages;
        return messages;
    }
    static void capture(QtMsgType, const QMessageLogContext&, const QString& message) { storage().append(message); }
    QtMessageHandler previous_;
};

// A document with a euro account "Current" and helpers to make transactions,
// rules and actions from the transaction's templates.
class ZVRulesTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR", "1");
        current = addAccount("Current");
        current->setCurrency(euro);
    }

    // Makes one split per amount: the default gives a single split of -10, and {"-2", "-3"} gives
    // two. Without an account the transaction goes to Current.
    ZVTransaction* addTransaction(const QString& name, const QList<const char*>& amounts = {"-10"},
                                  ZVAbstractAccount* account = nullptr)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        (account ? account : current)->addTransactions({transaction});
        transaction->setName(name);
        for (const char* amount : amounts)
            transaction->addSplit()->setAmount(decimal(QString::fromLatin1(amount)));
        return transaction;
    }

    ZVPerson* addPerson(const QString& name)
    {
        auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
        person->setName(name);
        library->addAccounts({person});
        return person;
    }

    static const QBActionTemplate* actionTemplate(const QString& name)
    {
        // Gives null for an unknown name and also for an entry of another type. action() reports
        // that as a test failure.
        return dynamic_cast<const QBActionTemplate*>(ZVTransaction::actionTemplates().objectForKey(name));
    }
    static const QBComparisonConditionTemplate* conditionTemplate(const QString& name)
    {
        return dynamic_cast<const QBComparisonConditionTemplate*>(
            ZVTransaction::conditionTemplatesForRules().objectForKey(name));
    }

    // A normalised action of the template.
    QBAction* action(const QString& name)
    {
        const QBActionTemplate* made = actionTemplate(name);
        // Records the failure without ending the test, hence the null check below.
        EXPECT_NE(made, nullptr) << name.toStdString();
        return made ? made->createActionInDatabaseManager(manager.get()) : nullptr;
    }
    // The action's value parameter (parameter2) set to the value.
    QBAction* action(const QString& name, const QVariant& value)
    {
        QBAction* made = action(name);
        // An action without a second parameter, or one that could not be made, is returned as it
        // is and the value is dropped.
        if (made && made->parameter2())
            made->parameter2()->setValue(value);
        return made;
    }

    // A condition of the template with the operator and value.
    QBComparisonCondition* condition(const QString& keyPath, const QString& conditionOperator, const QVariant& value)
    {
        const QBComparisonConditionTemplate* made = conditionTemplate(keyPath);
        EXPECT_NE(made, nullptr) << keyPath.toStdString();
        QBComparisonCondition* node = made->createConditionInDatabaseManager(manager.get());
        node->setOperator(conditionOperator);
        // A condition without a parameter ignores the value.
        if (node->parameter())
            node->parameter()->setValue(value);
        return node;
    }

    // An active top-level rule.
    QBRule* addRule(const QList<QBCondition*>& conditions, const QList<QBAction*>& actions, QBAbstractRuleParent* parent = nullptr)
    {
        auto* rule = QBDatabaseObject::create<QBRule>(manager.get());
        // A new rule already has a compound condition to add to. An empty list leaves it empty,
        // and such a rule matches every transaction.
        rule->condition()->addConditions(conditions);
        rule->addActions(actions);
        (parent ? parent : library)->addRules({rule});
        return rule;
    }

    QBAction* stringAction(const QString& name, const QString& text) { return action(name, text); }
    // Wraps a decimal, not the text, so that a condition compares numbers.
    static QVariant number(const char* text) { return QVariant::fromValue(decimal(QString::fromLatin1(text))); }

    ZVCurrency* euro = nullptr;
    ZVAccount* current = nullptr;
};
