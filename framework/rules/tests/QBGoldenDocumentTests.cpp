/*
 * Guards the stored form of the rules classes. A small document and a text dump of its objects are
 * kept on disk; the test opens a copy of the document, dumps what was loaded and compares the two
 * texts. fill builds the object graph, and runs just when ZV_WRITE_GOLDEN is set, before both kept
 * files are written. The comparison also runs after such a rewrite, so what was saved has to load
 * back to the same dump.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#include "RulesTestSupport.h"
#include "StoredFieldText.h"
#include "foundation/QBBoolean.h"
#include "foundation/QBDuration.h"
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

// A small document written once and committed with the dump of its objects:
// a change of a stored class that would misread documents already written
// fails here. Regenerate both only for a deliberate format change, with
// ZV_WRITE_GOLDEN=1 set while running this test.
namespace {

const QString goldenFolder = QStringLiteral(ZV_TEST_DATA_DIR "/golden");

// Sorting by class name and then by ID makes the text independent of the order in which allObjects
// lists the objects. Deleted objects are left out, as the list can still hold them. A newline also
// ends the last line, so the number of newlines equals the number of lines, which the test relies
// on when it counts them.
QString dumpOf(const QBDatabaseManager& manager)
{
    QList<QBDatabaseObject*> objects = manager.allObjects();
    std::sort(objects.begin(), objects.end(), [](const QBDatabaseObject* a, const QBDatabaseObject* b) {
        return std::pair(a->objectClass().name(), a->ID()) < std::pair(b->objectClass().name(), b->ID());
    });
    QStringList lines;
    for (const QBDatabaseObject* object : objects) {
        if (!object->isDeleted())
            lines += storedObjectDump(*object);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

template <class T>
T* make(QBDatabaseManager* manager)
{
    return QBDatabaseObject::create<T>(manager);
}

QBComparisonCondition* comparison(QBDatabaseManager* manager, const QString& keyPath, const QString& op,
                                  QBParameter* parameter)
{
    auto* condition = make<QBComparisonCondition>(manager);
    condition->setKeyPath(keyPath);
    condition->setOperator(op);
    condition->setParameter(parameter);
    return condition;
}

// Every rules class and every kind of parameter, each with a value.
void fill(RulesTestManager* manager)
{
    auto* group = make<QBRulesGroup>(manager);
    group->setName(QStringLiteral("Household"));
    auto* rule = make<QBRule>(manager);
    // A colon in a rule name is replaced by a slash, so the rule ends up named "Groceries/
    // weekly".
    rule->setName(QStringLiteral("Groceries: weekly"));
    rule->setActive(true);
    group->addRules({rule});
    manager->root()->addRules({group});

    auto* text = make<QBStringParameter>(manager);
    text->setString(QStringLiteral("Market"));
    auto* amount = make<QBNumberParameter>(manager);
    amount->setNumber(QBDecimal::fromString(u"12.50"));
    auto* color = make<QBColorParameter>(manager);
    color->setColor(QColor(10, 120, 200));
    auto* flag = make<QBConstantParameter>(manager);
    flag->setConstant(QBBoolean::trueBoolean());
    auto* date = make<QBDateParameter>(manager);
    // Type, operator and duration together make a relative date: two weeks before the start of the
    // current month, worked out when it is read. fixedDate below holds one given day instead, so
    // both forms are in the document.
    date->setType(QStringLiteral("startOfMonth"));
    date->setOperator(QStringLiteral("minus"));
    date->setDuration(QBDuration(QBDuration::Week, 2));
    auto* fixedDate = make<QBDateParameter>(manager);
    fixedDate->setDate(QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime));
    auto* reference = make<QBReferenceParameter>(manager);
    // The parameter points at a group made earlier in the same document, so loading has to find
    // that group again from the stored link.
    reference->setObject(group);

    auto* inner = make<QBCompoundCondition>(manager);
    inner->setType(QBCompoundCondition::Or);
    inner->addConditions({comparison(manager, QStringLiteral("color"), QStringLiteral("isEqualToColor:"), color),
                          comparison(manager, QStringLiteral("cleared"), QStringLiteral("="), flag)});
    // A new rule already comes with a root condition, which is reused here. Another one is made
    // just when the rule has none.
    auto* top = rule->condition() ? rule->condition() : make<QBCompoundCondition>(manager);
    top->setType(QBCompoundCondition::And);
    top->addConditions({comparison(manager, QStringLiteral("payee.name"), QStringLiteral("="), text),
                        comparison(manager, QStringLiteral("amount"), QStringLiteral(">"), amount),
                        comparison(manager, QStringLiteral("date"), QStringLiteral(">="), date),
                        comparison(manager, QStringLiteral("date"), QStringLiteral("<"), fixedDate), inner});
    rule->setCondition(top);

    auto* action = make<QBAction>(manager);
    action->setName(QStringLiteral("setCategory"));
    action->setParameter1(reference);
    auto* second = make<QBAction>(manager);
    second->setName(QStringLiteral("setMemo"));
    auto* memo = make<QBStringParameter>(manager);
    memo->setString(QStringLiteral("Weekly shop"));
    second->setParameter1(memo);
    rule->addActions({action, second});
}

TEST(GoldenDocument, OpensAndDumpsAsWhenItWasWritten)
{
    if (qEnvironmentVariableIsSet("ZV_WRITE_GOLDEN")) {
        QDir().mkpath(goldenFolder);
        // The old document has to go first: opening it again would add a second set of records to
        // those it already holds.
        QFile::remove(goldenFolder + QStringLiteral("/Golden.zdb"));
        QBError error;
        auto written = QBDatabaseManager::open<RulesTestManager>(
            QUrl::fromLocalFile(goldenFolder + QStringLiteral("/Golden.zdb")), nullptr, false, false, &error);
        ASSERT_TRUE(written) << error.message().toStdString();
        fill(written.get());
        ASSERT_TRUE(written->saveChanges(written->computeChanges(), &error)) << error.message().toStdString();
        // This file object ends with the block, which closes it and flushes the text before the
        // same path is read back below.
        QFile dump(goldenFolder + QStringLiteral("/Golden.dump"));
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dump.write(dumpOf(*written).toUtf8());
    }
    // Opened from a copy: opening may upgrade the file in place.
    QTemporaryDir folder;
    // opened is declared after folder and so is destroyed before it: the document is let go before
    // its directory is removed.
    const QString path = folder.filePath(QStringLiteral("Golden.zdb"));
    ASSERT_TRUE(QFile::copy(goldenFolder + QStringLiteral("/Golden.zdb"), path));
    // QFile::copy carries the permissions over, so a copy from a read-only source tree could not
    // be opened for writing without this.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QBError error;
    auto opened = QBDatabaseManager::open<RulesTestManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
    ASSERT_TRUE(opened) << error.message().toStdString();
    QFile expected(goldenFolder + QStringLiteral("/Golden.dump"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QString dump = dumpOf(*opened);
    EXPECT_EQ(dump, QString::fromUtf8(expected.readAll()));
    // Keeps an empty or nearly empty pair of files from passing just because both sides agree.
    // fill makes 20 objects, so 61 lines or more means about three lines for each.
    EXPECT_GT(dump.count(QLatin1Char('\n')), 60) << "every kind of rule record is in the document";
}

} // namespace
