/*
 * Provides the small document that the rule tests work on: a stored root class with a list of
 * rules, a manager that names its schema file, and a wrapper that keeps a database in a temporary
 * folder. The wrapper saves before it closes or reopens the database, and turns off undo grouping
 * by event each time it opens a manager, so step() decides what is undone together.
 */
#include "RulesTestSupport.h"

#include <gtest/gtest.h>

#include "rules/QBAbstractRule.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBStringParameter.h"
#include "store/QBDatabaseConnection.h"

const QBClass& RulesTestRoot::staticClass()
{
    // Built on the first call, which also builds the base class descriptor first, whatever order
    // the source files are initialised in.
    static const QBStoredClass descriptor = [] {
        QBStoredClass made(QStringLiteral("RulesTestRoot"), &QBDatabaseObject::staticClass(),
                           QStringLiteral("RulesTestRoot"), {});
        QBClass::fill<RulesTestRoot>(made, [](QBClassBuilder<RulesTestRoot>& c) {
            c.list(QStringLiteral("rules"), &RulesTestRoot::rules);
            c.creatable();
        });
        return made;
    }();
    return descriptor;
}

namespace {
// The variable exists to run this registration during static initialisation, before the tests
// start.
const bool registered = [] {
    QBStoredClass::registerStoredClass(static_cast<const QBStoredClass&>(RulesTestRoot::staticClass()));
    return true;
}();
} // namespace

void RulesTestRoot::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    // Comes after the base class call, so the object's own columns are already read when its rules
    // are loaded.
    loadRules();
}

QString RulesTestManager::createStatementsFile() const
{
    return QStringLiteral(ZV_TEST_DATA_DIR "/RulesTestSchema.sql");
}

RulesDocument::RulesDocument()
    : url_(QUrl::fromLocalFile(folder_.filePath(QStringLiteral("rules.zdb"))))
{
    QBError error;
    manager_ = QBDatabaseManager::open<RulesTestManager>(url_, nullptr, false, false, &error);
    // ASSERT macros return from the function and cannot be used in a constructor, so a failed open
    // is only recorded and the manager is checked again below.
    EXPECT_TRUE(manager_) << error.message().toStdString();
    if (manager_)
        manager_->undoManager()->setGroupsByEvent(false);
}

bool RulesDocument::save()
{
    QBError error;
    const bool saved = manager_->saveChanges(manager_->computeChanges(), &error);
    EXPECT_TRUE(saved) << error.message().toStdString();
    return saved;
}

void RulesDocument::reopen()
{
    save();
    // The old manager is released before the file is opened again. Objects obtained from it have
    // to be fetched anew from the new one.
    manager_.reset();
    QBError error;
    manager_ = QBDatabaseManager::open<RulesTestManager>(url_, nullptr, false, false, &error);
    ASSERT_TRUE(manager_) << error.message().toStdString();
    manager_->undoManager()->setGroupsByEvent(false);
}

void RulesDocument::close()
{
    save();
    manager_.reset();
}

void RulesDocument::execute(const QString& sql)
{
    save();
    manager_.reset();
    {
        // The connection lives in this block so that it is closed before the manager opens the
        // file again. If an assertion fails here, the function returns with manager_ empty.
        auto connection = QBDatabaseConnection::create(url_, false, false);
        ASSERT_TRUE(connection);
        QBError message;
        ASSERT_TRUE(connection->executeStatements(sql, &message)) << message.message().toStdString();
    }
    QBError error;
    manager_ = QBDatabaseManager::open<RulesTestManager>(url_, nullptr, false, false, &error);
    ASSERT_TRUE(manager_) << error.message().toStdString();
    manager_->undoManager()->setGroupsByEvent(false);
}

void RulesDocument::step(const std::function<void()>& block)
{
    // Everything the block changes forms one group and is undone by a single undo.
    undo()->beginUndoGrouping();
    block();
    undo()->endUndoGrouping();
}

QBCondition::ConditionFactory stringTemplates(const QStringList& keys)
{
    // The keys are captured by value, so the factory can outlive the list it was made from. A name
    // outside the list gives null; a listed one gives an "=" condition on that key path with a new
    // string parameter.
    return [keys](const QString& name, QBDatabaseManager* manager) -> QBComparisonCondition* {
        if (!keys.contains(name))
            return nullptr;
        auto* condition = QBDatabaseObject::create<QBComparisonCondition>(manager);
        condition->setKeyPath(name);
        condition->setOperator(QStringLiteral("="));
        condition->setParameter(QBDatabaseObject::create<QBStringParameter>(manager));
        return condition;
    };
}
