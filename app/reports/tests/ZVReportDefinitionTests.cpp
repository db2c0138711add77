/*
 * Pins down what a report definition consists of and how it is kept: its constants, the defaults
 * its type brings, naming, grouping, sorting, deletion, storage and copying. The fixture's helpers
 * build reports and groups inside undoable steps, so tests can change the model in a further step
 * and take back just that one. Storage tests note IDs, save and reopen the document, and look the
 * objects up again, because pointers from the earlier opening no longer apply. Lists are compared
 * as names in order, which makes the sequence part of each expectation.
 */
#include <QStringList>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVInitialData.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "reports/ZVReportsGroup.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"
#include "rules/QBCompoundCondition.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transactions/ZVTransaction.h"

using K = ZVStatisticsGroupingKeyPath;

namespace {

// Keeps the order of the list, so a comparison checks the position of the nodes as well as their
// names; groups and reports are treated alike.
QStringList namesOf(const QList<ZVAbstractReport*>& nodes)
{
    QStringList names;
    for (const ZVAbstractReport* node : nodes)
        names.append(node->name());
    return names;
}

// Names make a failed comparison readable, where the constants themselves would print as
// addresses.
QStringList namesOf(const ZVReport::GroupingKeyPaths& keyPaths)
{
    QStringList names;
    for (const K* keyPath : keyPaths)
        names.append(keyPath->name());
    return names;
}

class ZVReportDefinitionTest : public ZVModelTest {
protected:
    // The currency is added once the base has its document, and before any report exists, because
    // a new report is expected to start with it.
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency("EUR");
    }

    // Gives back the report after its step has ended. The name it carries may differ from the one
    // asked for: a second "Food" beside the first becomes "Food 2". Without a parent the report
    // goes to the library's top level.
    ZVReport* addReport(const QString& name, ZVAbstractReportParent* parent = nullptr,
                        const ZVReportType* type = ZVReportType::splitsReport())
    {
        ZVReport* report = nullptr;
        // Creating, attaching and naming form one step, so a single undo would take back all
        // three. The name is set after attaching because it has to be unique among siblings, which
        // the report has none of until it is in a parent.
        step([&] {
            report = ZVReport::createDefaultReport(type, manager.get());
            (parent ? parent : &ZVLibraryReports::of(library))->addReports({report});
            report->setName(name);
        });
        return report;
    }

    // Follows the same order as for reports, create, attach, then name, but a group has no type
    // whose defaults would be applied.
    ZVReportsGroup* addReportsGroup(const QString& name, ZVAbstractReportParent* parent = nullptr)
    {
        ZVReportsGroup* group = nullptr;
        step([&] {
            group = QBDatabaseObject::create<ZVReportsGroup>(manager.get());
            (parent ? parent : &ZVLibraryReports::of(library))->addReports({group});
            group->setName(name);
        });
        return group;
    }

    ZVCurrency* euro = nullptr;
};

// Needs no document, as the constants exist independently of one.
TEST(ZVStatisticsGroupingKeyPathTest, FifteenConstantsInRegistrationOrderWithTheirValuesAndKeyPaths)
{
    struct Row {
        const char* name;
        qint64 value;
        const char* keyPath;
    };
    // The order here is that of registration and differs from the values: CommentKeyPath stands
    // seventh with value 13, and TransactionNumberKeyPath tenth with 14. A position in the list
    // therefore cannot serve as the value.
    const Row rows[] = {
        {"PeriodKeyPath", 0, "transaction."},
        {"CategoryKeyPath", 1, "category"},
        {"OwnerKeyPath", 2, ""},
        {"TransactionNameKeyPath", 3, "transaction.name"},
        {"TransactionCommentKeyPath", 4, "transaction.comment"},
        {"TransactionPayeeKeyPath", 5, "transaction.payee"},
        {"CommentKeyPath", 13, "comment"},
        {"ProjectKeyPath", 6, "project"},
        {"TransactionTypeKeyPath", 7, "transaction.type"},
        {"TransactionNumberKeyPath", 14, "transaction.number"},
        {"TaxesCategoryKeyPath", 8, "taxesCategory"},
        {"TaxesRateKeyPath", 9, "taxesRate"},
        {"AccountKeyPath", 10, "transaction.account"},
        {"CurrencyKeyPath", 11, "transaction.account.currency"},
        {"TransactionKeyPath", 12, "transaction"},
    };
    const QList<const K*> constants = K::constants();
    // Has to hold before the loop, which uses the same index for the constants and the fifteen
    // rows.
    ASSERT_EQ(constants.size(), 15);
    for (qsizetype i = 0; i < constants.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(constants[i]->name(), QString::fromLatin1(rows[i].name));
        EXPECT_EQ(constants[i]->value(), rows[i].value);
        EXPECT_EQ(constants[i]->keyPath(), QString::fromLatin1(rows[i].keyPath));
        // Also settles a possible confusion: "CommentKeyPath" finds the constant with value 13 and
        // key path "comment", not the one for transaction.comment.
        EXPECT_EQ(K::constantWithName(constants[i]->name()), constants[i]);
    }
    // Shorter names without the "Transaction" prefix are accepted as well and lead to the same
    // constants.
    EXPECT_EQ(K::constantWithName("PayeeKeyPath"), K::transactionPayeeKeyPath());
    EXPECT_EQ(K::constantWithName("TypeKeyPath"), K::transactionTypeKeyPath());
    EXPECT_EQ(K::constantWithName("NameKeyPath"), K::transactionNameKeyPath());
    // An unknown name gives null, not some default constant.
    EXPECT_EQ(K::constantWithName("NoSuchKeyPath"), nullptr);
    EXPECT_EQ(K::periodKeyPath()->ID(), "ZVStatisticsGroupingKeyPath.PeriodKeyPath");
}

TEST(ZVReportTypeTest, FiveTypesStoredWithTheirClassName)
{
    const QList<const ZVReportType*> types = ZVReportType::constants();
    ASSERT_EQ(types.size(), 5);
    const QStringList names{"SplitsReport", "ComparativeReport", "TaxesReport", "PieChart", "BarChart"};
    for (qsizetype i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i]->name(), names[i]);
        // Here, unlike with the grouping key paths, the value does equal the position.
        EXPECT_EQ(types[i]->value(), i);
    }
    EXPECT_EQ(ZVReportType::pieChart()->ID(), "ZVReportType.PieChart");
    // The lookup goes through the base class: the part before the dot tells the constant's class,
    // the part after it the name.
    EXPECT_EQ(QBConstant::constantWithID("ZVReportType.BarChart"), ZVReportType::barChart());
}

// Uses the taxes type because its defaults are easy to tell from those of a comparative report:
// three grouping levels, no total or average, and no comparison.
TEST_F(ZVReportDefinitionTest, ANewReportHasItsTypesDefaultsAndOwnConditions)
{
    ZVReport* report = addReport("Taxes", nullptr, ZVReportType::taxesReport());
    EXPECT_EQ(namesOf(report->groupingKeyPaths()),
              QStringList({"PeriodKeyPath", "TaxesCategoryKeyPath", "TaxesRateKeyPath"}));
    EXPECT_FALSE(report->addTotalPeriod());
    EXPECT_FALSE(report->addAveragePeriod());
    EXPECT_TRUE(report->groupsByParent());
    EXPECT_TRUE(report->comparisonKeyPath().isEmpty());
    // The fixture's euro is the sole currency the test adds, and the report was not given one
    // explicitly.
    EXPECT_EQ(report->currency(), euro);
    ASSERT_TRUE(report->period());
    EXPECT_EQ(report->period()->unit(), QBDuration::Month);
    EXPECT_EQ(report->period()->numberOfUnits(), 1);
    ASSERT_TRUE(report->transactionsCondition());
    ASSERT_TRUE(report->splitsCondition());
    // The two conditions must be separate objects, or editing the filter for transactions would
    // change the one for splits too.
    EXPECT_NE(report->transactionsCondition(), report->splitsCondition());
    EXPECT_EQ(report->transactionsCondition()->owner(), report);
    EXPECT_EQ(report->splitsCondition()->owner(), report);
}

TEST_F(ZVReportDefinitionTest, ChangingTheTypeAppliesItsDefaultsAndOneUndoRestoresThem)
{
    ZVReport* report = addReport("Taxes", nullptr, ZVReportType::taxesReport());
    // Setting the type rewrites the dependent settings in the same step: three grouping levels
    // become two, total and average are switched on, and the comparison becomes "expense".
    step([&] { report->setType(ZVReportType::comparativeReport()); });
    EXPECT_EQ(namesOf(report->groupingKeyPaths()), QStringList({"CategoryKeyPath", "PeriodKeyPath"}));
    EXPECT_TRUE(report->addTotalPeriod());
    EXPECT_TRUE(report->addAveragePeriod());
    EXPECT_EQ(report->comparisonKeyPath(), "expense");
    // Takes back that one step. The report itself stays, since it was added in an earlier one.
    undo();
    EXPECT_EQ(report->type(), ZVReportType::taxesReport());
    EXPECT_EQ(namesOf(report->groupingKeyPaths()),
              QStringList({"PeriodKeyPath", "TaxesCategoryKeyPath", "TaxesRateKeyPath"}));
    EXPECT_FALSE(report->addTotalPeriod());
    EXPECT_TRUE(report->comparisonKeyPath().isEmpty());
}

// Observers hear of the assignment although the value stays the same, while the modification count
// shows that the report was not changed by it.
TEST_F(ZVReportDefinitionTest, TheSameTypeChangesNothingButIsStillAnnounced)
{
    ZVReport* report = addReport("Report");
    // Read after the report was created, whose own changes would otherwise be counted.
    const qint64 before = report->modificationsCount();
    int announced = 0;
    QBObservation observation = report->observe(
        "type", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++announced; });
    step([&] { report->setType(ZVReportType::splitsReport()); });
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(report->modificationsCount(), before);
}

// Uniqueness is judged within one parent, so the same name may occur at the top level and again
// inside a group.
TEST_F(ZVReportDefinitionTest, NamesReplaceColonsAndStayUniqueAmongSiblings)
{
    ZVReportsGroup* savings = addReportsGroup("Savings");
    ZVReportsGroup* home = addReportsGroup("Home", savings);
    ZVReport* rent = addReport("Rent", home);
    // Levels are joined with " : ", so a colon inside a name would look like another level; the
    // next line shows it replaced by a slash.
    EXPECT_EQ(rent->fullName(), "Savings : Home : Rent");
    EXPECT_EQ(addReport("Food: monthly")->name(), "Food/ monthly");
    // Keeps its name, because "Food/ monthly" is a different one.
    ZVReport* topFood = addReport("Food");
    EXPECT_EQ(addReport("Food")->name(), "Food 2");
    EXPECT_EQ(addReport("Food")->name(), "Food 3");
    // A trailing number is not extended to "Food 2 2": the search goes on from "Food", finds 2 and
    // 3 taken, and settles on "Food 4".
    EXPECT_EQ(addReport("Food 2")->name(), "Food 4");
    EXPECT_EQ(addReport("Plain")->fullName(), "Plain");
    // Moving into a group with a namesake renames; undoing the move gives the name back.
    ZVReport* homeFood = addReport("Food", home);
    // Noted before the move, to check that undo restores the place in the list too.
    const qint64 topIndex = topFood->index();
    // Removing and adding share one step, so the single undo below reverses the move together with
    // the renaming it caused.
    step([&] {
        ZVLibraryReports::of(library).removeReports({topFood});
        home->addReports({topFood});
    });
    EXPECT_EQ(topFood->name(), "Food 2");
    undo();
    EXPECT_EQ(topFood->name(), "Food");
    EXPECT_EQ(topFood->parent(), library);
    EXPECT_EQ(topFood->index(), topIndex);
    // The report that was already in the group keeps its name; the one moving in had to give way.
    EXPECT_EQ(homeFood->name(), "Food");
}

TEST_F(ZVReportDefinitionTest, GroupingKeyPathIsTheSecondOfExactlyTwo)
{
    ZVReport* report = addReport("Report");
    // A new splits report has two grouping levels, the second of which is the category.
    EXPECT_EQ(report->groupingKeyPath(), K::categoryKeyPath());
    // With three levels there is no single second one to name, so the getter gives null even
    // though the category is still in the list.
    step([&] { report->setGroupingKeyPaths({K::periodKeyPath(), K::categoryKeyPath(), K::ownerKeyPath()}); });
    EXPECT_EQ(report->groupingKeyPath(), nullptr);
    // Setting null keeps the first level and drops the rest: period, category and owner become
    // period alone.
    step([&] { report->setGroupingKeyPath(nullptr); });
    EXPECT_EQ(namesOf(report->groupingKeyPaths()), QStringList({"PeriodKeyPath"}));
}

// Compared as plain text, "Report 10" would come before "Report 2"; the expected order takes the
// digits as numbers. A group is sorted among the reports by its name, not placed before or after
// them.
TEST_F(ZVReportDefinitionTest, SortingOrdersDigitsByValueAndNestedGroupsToo)
{
    ZVReportsGroup* group = addReportsGroup("Group");
    addReport("Report 10", group);
    addReport("Report 2", group);
    addReport("Zeta");
    addReport("Alpha");
    step([&] { ZVLibraryReports::of(library).sortReportsAlphabetically(); });
    EXPECT_EQ(namesOf(ZVLibraryReports::of(library).reports()), QStringList({"Alpha", "Group", "Zeta"}));
    EXPECT_EQ(namesOf(group->reports()), QStringList({"Report 2", "Report 10"}));
    // The stored index follows the new order, so "Report 2" moves from 1 to 0.
    EXPECT_EQ(group->reports()[0]->index(), 0);
}

TEST_F(ZVReportDefinitionTest, DeletingAGroupDeletesItsReportsAndTheirConditionsWithTombstones)
{
    ZVReportsGroup* group = addReportsGroup("Group");
    ZVReport* a = addReport("A", group);
    ZVReport* b = addReport("B", group);
    // Collected while the reports still have their conditions, since the check needs the IDs after
    // the deletion.
    const QStringList conditionIDs{a->transactionsCondition()->ID(), a->splitsCondition()->ID(),
                                   b->transactionsCondition()->ID(), b->splitsCondition()->ID()};
    step([&] { group->deleteObject(); });
    EXPECT_TRUE(ZVLibraryReports::of(library).reports().isEmpty());
    // Seven IDs in all: four conditions, two reports and the group. Deleting the group is the one
    // call made, so the other six must have been reached through it.
    for (const QString& ID : conditionIDs + QStringList{a->ID(), b->ID(), group->ID()})
        EXPECT_TRUE(manager->isObjectDeleted(ID)) << ID.toStdString();
    undo();
    EXPECT_EQ(namesOf(ZVLibraryReports::of(library).reports()), QStringList({"Group"}));
    // The pointer from before the deletion is valid again after undo: the same object comes back,
    // with its condition.
    EXPECT_FALSE(a->transactionsCondition()->isDeleted());
}

TEST_F(ZVReportDefinitionTest, ReportsRoundTripThroughTheFile)
{
    ZVReportsGroup* group = addReportsGroup("Group");
    ZVReport* report = addReport("Monthly", group, ZVReportType::barChart());
    // Sets fields of different kinds, a flag, a date, a duration, a list of constants and a
    // string, so each way of storing a value is exercised.
    step([&] {
        report->setUsesValueDate(true);
        report->setStartDate(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        report->setPeriod(QBDuration::durationWithWeeks(2));
        report->setGroupingKeyPaths({K::periodKeyPath(), K::transactionPayeeKeyPath()});
        report->setComparisonKeyPath("income");
    });
    // Strings outlive the reopening, which replaces the document and with it the objects behind
    // `report` and `group`.
    const QString reportID = report->ID();
    const QString inlineID = ZVLibraryReports::of(library).inlineReport()->ID();
    const QString conditionID = report->splitsCondition()->ID();
    saveAndReopen();
    // The inline report does not count here; it is reached through its own accessor and has no
    // parent.
    ASSERT_EQ(ZVLibraryReports::of(library).reports().size(), 1);
    auto* loadedGroup = dynamic_cast<ZVReportsGroup*>(ZVLibraryReports::of(library).reports()[0]);
    ASSERT_TRUE(loadedGroup);
    ASSERT_EQ(loadedGroup->reports().size(), 1);
    auto* loaded = dynamic_cast<ZVReport*>(loadedGroup->reports()[0]);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->ID(), reportID);
    EXPECT_EQ(loaded->parent(), loadedGroup);
    EXPECT_EQ(loaded->type(), ZVReportType::barChart());
    EXPECT_TRUE(loaded->usesValueDate());
    // Not set by the test but derived from the value-date flag.
    EXPECT_EQ(loaded->dateKeyPath(), "valueDate");
    EXPECT_EQ(loaded->startDate().date(), QDate(2024, 3, 1));
    ASSERT_TRUE(loaded->period());
    EXPECT_EQ(loaded->period()->unit(), QBDuration::Week);
    EXPECT_EQ(loaded->period()->numberOfUnits(), 2);
    EXPECT_EQ(namesOf(loaded->groupingKeyPaths()), QStringList({"PeriodKeyPath", "TransactionPayeeKeyPath"}));
    EXPECT_EQ(loaded->comparisonKeyPath(), "income");
    EXPECT_EQ(loaded->comparisonValueKeyPath(), "income");
    // Taken from the reopened library, as `euro` belongs to the document that was closed.
    EXPECT_EQ(loaded->currency(), library->firstCurrency());
    ASSERT_TRUE(loaded->splitsCondition());
    EXPECT_EQ(loaded->splitsCondition()->ID(), conditionID);
    EXPECT_EQ(loaded->splitsCondition()->owner(), loaded);
    ASSERT_TRUE(ZVLibraryReports::of(library).inlineReport());
    EXPECT_EQ(ZVLibraryReports::of(library).inlineReport()->ID(), inlineID);
    EXPECT_EQ(ZVLibraryReports::of(library).inlineReport()->parent(), nullptr);
}

// Rows are damaged directly in the database to show what loading makes of them: unusable parts are
// dropped or left null, and the rest of the report still loads.
TEST_F(ZVReportDefinitionTest, DamagedRowsLoadAsThePartSays)
{
    ZVReport* report = addReport("Report");
    ZVReport* other = addReport("Other");
    const QString reportID = report->ID();
    const QString otherID = other->ID();
    const QString sharedCondition = report->transactionsCondition()->ID();
    // The rows must exist in the file before the statements below can change them.
    saveAndReopen();
    // The placeholders stand, in order, for the first report, its transactions condition, the
    // second report and the library. The second report is thus pointed at the first one's
    // condition.
    ASSERT_TRUE(manager->executeStatements(
        QStringLiteral("UPDATE ZVReport SET groupingKeyPaths = '[\"PeriodKeyPath\",\"Nonsense\",7,\"CategoryKeyPath\"]', "
                       "type = 'ZVReportType.Nonsense', splitsCondition = 'missing', comparisonKeyPath = 'x' "
                       "WHERE ID = '%1'; "
                       "UPDATE ZVReport SET groupingKeyPaths = NULL, type = 'QBBoolean.Yes', "
                       "transactionsCondition = '%2' WHERE ID = '%3'; "
                       "INSERT INTO ZVReport (ID, class, name, parent, \"index\") VALUES "
                       "('odd', 'QBRule', 'Odd', '%4', 9)")
            .arg(reportID, sharedCondition, otherID, library->ID()),
        nullptr));
    // The old manager goes first, so the damaged rows are read from the file instead of from
    // objects in memory. `library` has to be fetched again because it pointed into the old
    // manager.
    manager.reset();
    manager = openDocument("test.zdb");
    library = manager->library();
    auto* loaded = manager->objectWithID<ZVReport>(reportID);
    auto* loadedOther = manager->objectWithID<ZVReport>(otherID);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loadedOther);
    // The unknown name and the number 7 are skipped, and the valid entries around them keep their
    // order.
    EXPECT_EQ(namesOf(loaded->groupingKeyPaths()), QStringList({"PeriodKeyPath", "CategoryKeyPath"}));
    // An unknown type loads as null; no default type takes its place.
    EXPECT_EQ(loaded->type(), nullptr);
    EXPECT_EQ(loaded->splitsCondition(), nullptr);
    // The stored "x" is not a usable comparison, so the value compared falls back to "expense".
    EXPECT_EQ(loaded->comparisonValueKeyPath(), "expense");
    EXPECT_TRUE(loadedOther->groupingKeyPaths().isEmpty());
    // The stored ID belongs to a constant of another class, which is not accepted as a report
    // type.
    EXPECT_EQ(loadedOther->type(), nullptr);
    // The second report naming the same condition row gets one of its own.
    ASSERT_TRUE(loadedOther->transactionsCondition());
    EXPECT_NE(loadedOther->transactionsCondition(), loaded->transactionsCondition());
    EXPECT_EQ(loaded->transactionsCondition()->ID(), sharedCondition);
    // A row whose class is not a kind of report gives no object.
    EXPECT_EQ(manager->objectWithID("odd"), nullptr);
    // A report without its splits condition deletes without it.
    step([&] { loaded->deleteObject(); });
    EXPECT_TRUE(loaded->isDeleted());
}

// Uses the base fixture as it is, without the euro added for the other tests, so the currency has
// to come from the initial data.
class ZVReportInitialDataTest : public ZVModelTest {};

TEST_F(ZVReportInitialDataTest, ANewDocumentHasFourReportsAndAnInlineReportInItsCurrency)
{
    ZVInitialData::addInitialData(*manager);
    QStringList types;
    for (const ZVAbstractReport* node : ZVLibraryReports::of(library).reports()) {
        const auto* report = dynamic_cast<const ZVReport*>(node);
        // Rules out a group and a report without a type before the type's name is read.
        ASSERT_TRUE(report && report->type());
        types.append(report->type()->name());
    }
    // No taxes report is among them, although the type exists.
    EXPECT_EQ(types, QStringList({"SplitsReport", "ComparativeReport", "PieChart", "BarChart"}));
    EXPECT_EQ(namesOf(ZVLibraryReports::of(library).reports()), QStringList({"Report", "Comparative Report", "Pie Chart", "Bar Chart"}));
    ASSERT_TRUE(ZVLibraryReports::of(library).inlineReport());
    EXPECT_EQ(ZVLibraryReports::of(library).inlineReport()->currency(), library->firstCurrency());
    EXPECT_EQ(ZVLibraryReports::of(library).inlineReport()->type(), ZVReportType::splitsReport());
}

TEST_F(ZVReportDefinitionTest, ACopyTakesTheTransactionsByIDAndItsOwnConditions)
{
    ZVAccount* account = addAccount("Current");
    ZVTransaction* transaction = nullptr;
    step([&] {
        transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({transaction});
    });
    // The inline report is at hand without being created here, even though this document had no
    // initial data added.
    ZVReport* report = ZVLibraryReports::of(library).inlineReport();
    ASSERT_TRUE(report);
    report->setTransactions(QList<ZVTransaction*>{transaction});
    // The copy is a second manager with objects of its own; `copy` has to stay alive as long as
    // they are used.
    auto copy = QB::copyDatabaseManager(*manager);
    ZVLibrary* copiedLibrary = ZVLibrary::libraryOf(copy.get());
    ASSERT_TRUE(copiedLibrary && ZVLibraryReports::of(copiedLibrary).inlineReport());
    ZVReport* copied = ZVLibraryReports::of(copiedLibrary).inlineReport();
    EXPECT_EQ(copied->ID(), report->ID());
    ASSERT_TRUE(copied->transactions());
    ASSERT_EQ(copied->transactions()->size(), 1);
    EXPECT_EQ(copied->transactions()->first()->ID(), transaction->ID());
    // Same ID, different object: the transaction is found again in the copy, so the copied report
    // does not point back into the source document.
    EXPECT_NE(copied->transactions()->first(), transaction);
    ASSERT_TRUE(copied->transactionsCondition());
    // The condition is likewise the copy's own, with the copied report as its owner, so changing
    // one document's filter leaves the other's alone.
    EXPECT_NE(copied->transactionsCondition(), report->transactionsCondition());
    EXPECT_EQ(copied->transactionsCondition()->owner(), copied);
}

} // namespace
