/*
 * Runs a table of object builders through one shared check of duplicate(). For a case, the builder
 * makes an original in one undo step, the objects then in the document are recorded, and a second
 * step duplicates the original. The new live objects are counted by class against the expected
 * map, and the same counts show that the originals are untouched and that a single undo removes
 * the copy. The cases share one document, so the record of existing objects has to be taken after
 * the build and before the duplication.
 */
#include <QMap>
#include <QSet>

#include <functional>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCard.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCheckbook.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "platform/QBUndoManager.h"
#include "rules/QBAction.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBRule.h"
#include "rules/QBStringParameter.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"

// Duplicating a stored object copies it with everything it encodes (the tree
// it owns), every copy new, in one undo step.
namespace {

class ZVDuplicateTest : public ZVModelTest {
protected:
    // T has to be named by the caller, since an empty parameter list gives nothing to deduce it
    // from. The object is created straight in the fixture's manager, so liveClasses() will count
    // it.
    template <class T>
    T* make()
    {
        return QBDatabaseObject::create<T>(manager.get());
    }

    // Builds two objects, the condition and the number parameter it refers to, so an expected tree
    // holds one QBNumberParameter per comparison.
    QBComparisonCondition* comparison(const QString& keyPath, const char* amount)
    {
        auto* parameter = make<QBNumberParameter>();
        parameter->setNumber(decimal(QString::fromLatin1(amount)));
        auto* condition = make<QBComparisonCondition>();
        condition->setKeyPath(keyPath);
        condition->setOperator(QStringLiteral(">"));
        condition->setParameter(parameter);
        return condition;
    }

    // A saved condition as a filters bar keeps it: a comparison and a nested compound.
    QBCompoundCondition* compound()
    {
        // The second level is there so that a copy stopping at the direct children would be
        // noticed: with it the tree has two compounds, two comparisons and two number parameters.
        auto* inner = make<QBCompoundCondition>();
        inner->setType(QBCompoundCondition::Or);
        inner->addConditions({comparison(QStringLiteral("amount"), "5")});
        auto* top = make<QBCompoundCondition>();
        top->addConditions({comparison(QStringLiteral("amount"), "10"), inner});
        return top;
    }

    // Class name -> count of the live objects of the document that are (or,
    // with inside false, are not) among the objects.
    QMap<QString, int> liveClasses(const QSet<QBDatabaseObject*>& objects, bool inside) const
    {
        QMap<QString, int> classes;
        for (QBDatabaseObject* object : manager->allObjects()) {
            // Skipping deleted objects keeps a copy taken away by an undo out of the counts. A
            // class without a match gets no entry, so an empty map means that no live object
            // matched; ++ on a name not yet present starts from zero.
            if (!object->isDeleted() && objects.contains(object) == inside)
                ++classes[object->objectClass().name()];
        }
        return classes;
    }
};

TEST_F(ZVDuplicateTest, EveryStoredClassWithChildrenComesWithItsWholeTree)
{
    // The builders are stored as functions because they must run later, inside step(), and not
    // while the table is being filled.
    const struct {
        const char* name;
        std::function<QBDatabaseObject*()> build;
        QMap<QString, int> tree; // the classes the duplicate adds
    } cases[]{
        {"rule with conditions and actions",
         [&]() -> QBDatabaseObject* {
             auto* rule = make<QBRule>();
             rule->setName(QStringLiteral("Big"));
             // The rule brings its own root condition: nothing here creates one, yet the expected
             // tree counts one QBCompoundCondition.
             rule->condition()->addConditions({comparison(QStringLiteral("amount"), "100")});
             auto* action = make<QBAction>();
             action->setName(QStringLiteral("setMemo"));
             auto* memo = make<QBStringParameter>();
             memo->setString(QStringLiteral("Large"));
             action->setParameter1(memo);
             rule->addActions({action});
             return rule;
         },
         {{"QBRule", 1},
          {"QBCompoundCondition", 1},
          {"QBComparisonCondition", 1},
          {"QBNumberParameter", 1},
          {"QBAction", 1},
          {"QBStringParameter", 1}}},
        {"saved compound condition",
         [&]() -> QBDatabaseObject* { return compound(); },
         {{"QBCompoundCondition", 2}, {"QBComparisonCondition", 2}, {"QBNumberParameter", 2}}},
        {"account with checkbooks and cards",
         [&]() -> QBDatabaseObject* {
             ZVAccount* account = addAccount(QStringLiteral("Current"));
             // Setting the type comes before checkingAccountInfo() is used. The builder never
             // creates that info object by hand, but it belongs to the tree and is counted.
             account->setType(ZVAccountType::checkingAccount());
             auto* checkbook = make<ZVCheckbook>();
             checkbook->setName(QStringLiteral("Book 1"));
             auto* card = make<ZVCard>();
             card->setName(QStringLiteral("Visa"));
             account->checkingAccountInfo()->addCheckbooks({checkbook});
             account->checkingAccountInfo()->addCards({card});
             return account;
         },
         {{"ZVAccount", 1}, {"ZVCheckingAccountInfo", 1}, {"ZVCheckbook", 1}, {"ZVCard", 1}}},
        {"security with quotes",
         [&]() -> QBDatabaseObject* {
             auto* security = make<ZVSecurity>();
             security->setName(QStringLiteral("Fund"));
             // Two quotes on different days, so that the expected count of 2 shows the list is
             // copied beyond its first entry.
             for (int day : {1, 2}) {
                 auto* quote = make<ZVQuote>();
                 quote->setDate(QDateTime(QDate(2024, 3, day), QTime(0, 0)));
                 quote->setValue(decimal(QStringLiteral("10")));
                 security->addQuotes({quote});
             }
             return security;
         },
         {{"ZVSecurity", 1}, {"ZVQuote", 2}}},
        {"category with a subcategory",
         [&]() -> QBDatabaseObject* {
             ZVCategory* food = addCategory(QStringLiteral("Food"));
             // Food is passed as the parent, which puts Restaurants into its tree; duplicating
             // Food alone must therefore add two categories.
             addCategory(QStringLiteral("Restaurants"), food);
             return food;
         },
         {{"ZVCategory", 2}}},
        {"budget with items",
         [&]() -> QBDatabaseObject* {
             auto* budget = make<ZVBudget>();
             budget->setName(QStringLiteral("Home"));
             budget->addItems({make<ZVBudgetItem>(), make<ZVBudgetItem>()});
             return budget;
         },
         {{"ZVBudget", 1}, {"ZVBudgetItem", 2}}},
        {"invoice with items",
         [&]() -> QBDatabaseObject* {
             auto* invoice = make<ZVInvoice>();
             invoice->addItems({make<ZVInvoiceItem>()});
             return invoice;
         },
         {{"ZVInvoice", 1}, {"ZVInvoiceItem", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBDatabaseObject* original = nullptr;
        // Building is a step of its own, so the undo at the end reverts the duplication and leaves
        // the original in place.
        step([&] { original = c.build(); });
        ASSERT_TRUE(original);
        const QList<QBDatabaseObject*> before = manager->allObjects();
        // Objects are told apart by pointer, because a copy shares its class with its source and
        // cannot be recognised by that.
        const QSet<QBDatabaseObject*> existing(before.begin(), before.end());
        const QMap<QString, int> live = liveClasses(existing, true);
        QBDatabaseObject* copy = nullptr;
        QBError error;
        step([&] { copy = original->duplicate(&error); });
        ASSERT_TRUE(copy) << error.message().toStdString();
        EXPECT_EQ(&copy->objectClass(), &original->objectClass());
        // The maps are compared whole, so an extra class fails just as a missing one does. For the
        // budget exactly one ZVBudget and two ZVBudgetItem must appear.
        EXPECT_EQ(liveClasses(existing, false), c.tree);
        // The originals stay, and every copy is new.
        EXPECT_EQ(liveClasses(existing, true), live);
        for (QBDatabaseObject* object : manager->allObjects()) {
            if (!existing.contains(object) && !object->isDeleted()) {
                // A copy must not take over the row number of its source. The lookup below does
                // the same for the ID: if source and copy shared one, it could not lead to both.
                EXPECT_EQ(object->sqlID(), 0) << object->objectClass().name().toStdString();
                EXPECT_EQ(manager->objectWithID(object->ID()), object) << object->objectClass().name().toStdString();
            }
        }
        // One undo step takes the whole copy away.
        undo();
        EXPECT_TRUE(liveClasses(existing, false).isEmpty());
        EXPECT_EQ(liveClasses(existing, true), live);
    }
}

} // namespace
