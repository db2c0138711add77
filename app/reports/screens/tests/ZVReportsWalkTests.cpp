/*
 * Walks a document window through its reports: menu commands create them, the sidebar selects
 * them, and the screen that appears is compared with the model. The expected figures come from
 * feeding the report's matching splits to a statistics object on the calling thread, so the
 * screen's result is checked against a second computation. Both tests are long walks in which a
 * stage starts from the document and selection the previous one left. User actions are followed by
 * a turn of the event loop, and computations by a timed wait, before their effects are read.
 */
#include "ZVHouseholdData.h"
#include "ZVWindowWalkTest.h"

#include "accounts/ZVAbstractAccount.h"
#include "document/QBDocumentController.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportComputation.h"
#include "reports/ZVReportType.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsItem.h"
#include "reports/screens/ZVReportsDataSource.h"
#include "reports/screens/ZVSplitsReportController.h"
#include "reports/screens/ZVStatisticsController.h"
#include "reports/screens/ZVStatisticsDataSource.h"
#include "reports/screens/ZVTaxesReportController.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVDocument.h"
#include "shell/ZVDocumentWindow.h"
#include "shell/ZVLibraryController.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "window/QBFiltersBar.h"
#include "window/QBMainViewController.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBOutlineView.h"
#include "store/QBDatabaseOperation.h"
#include "window/QBTreeNode.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {


// The household document in its window: reports made from the menus, their
// tables against the statistics computed directly, saved, read back and undone.
class ZVReportsWalkTest : public ZVWindowWalkTest {
protected:
    // The base fixture is prepared before the window opens on it, so a test body can use
    // `document` from its first line.
    void SetUp() override
    {
        ZVWindowWalkTest::SetUp();
        openWindow();
    }
    // Runs a menu command the way a user would, refusing a disabled one. A failed ASSERT here
    // returns from this helper alone: the failure is recorded, but the calling test goes on to its
    // next line.
    void choose(const QString& command)
    {
        QAction* action = document->window()->action(command);
        ASSERT_NE(action, nullptr) << command.toStdString();
        // The enabled state may date from before the previous step, so it is refreshed before it
        // is read.
        document->updateValidatedActions();
        ASSERT_TRUE(action->isEnabled()) << command.toStdString();
        action->trigger();
        // Lets work that the command posted to the event loop run before the caller looks at the
        // window.
        QCoreApplication::processEvents();
    }
    ZVLibraryController* library() const { return document->libraryController(); }
    // The cast is unchecked and rests on the library controller handing out a ZVReportsDataSource
    // here.
    ZVReportsDataSource* reports() const { return static_cast<ZVReportsDataSource*>(library()->reportsDataSource()); }
    // Null in two cases: value(0) gives null for an empty selection, and the cast gives null when
    // the first selected object is a group rather than a report.
    ZVReport* selectedReport() const { return dynamic_cast<ZVReport*>(reports()->selectedObjects().value(0)); }
    // Holds the top level alone, groups included; reports inside a group are reached through that
    // group.
    QList<ZVAbstractReport*> listedReports() const
    {
        return ZVLibraryReports::of(document->zvDatabaseManager()->library()).reports();
    }
    // The shown screen, once its computation handed a result over.
    ZVSplitsReportController* computedScreen() const
    {
        auto* screen = dynamic_cast<ZVSplitsReportController*>(reports()->graphController());
        if (!screen)
            return nullptr;
        // qWaitFor keeps processing events while it polls, so a result delivered through the event
        // loop can arrive. After 20 seconds without one the caller gets null, the same answer as
        // for a screen of another kind.
        if (!QTest::qWaitFor([screen] { return screen->statistics() != nullptr; }, 20000))
            return nullptr;
        return screen;
    }
    // Builds the reference result without the screen or its background computation. Whether
    // planned transactions count is read from the standard user defaults at the moment of the
    // call, so a test that changed them between the screen's run and this one would compare two
    // different reports.
    static std::unique_ptr<ZVStatistics> computeDirectly(ZVReport* report)
    {
        auto statistics = std::make_unique<ZVStatistics>(report);
        report->enumerateMatchingSplits([&](const ZVReportSplit& split, bool&) { statistics->analyseSplit(split); },
                                        ZVReportPlannedTransactions::fromDefaults(QBUserDefaults::standardUserDefaults()));
        // Belongs after the last split: the items the tests compare are read from finalized
        // statistics.
        statistics->finalize();
        return statistics;
    }
    // Every row of the table, depth first, as its cells' texts, against the items computed directly.
    static void expectTableShows(const ZVStatisticsDataSource& table, const ZVStatistics& expected)
    {
        // Counts rows over all depths, for the check at the end that something was compared.
        int rows = 0;
        // A std::function rather than a plain lambda because the walk calls itself for the
        // children. A failed ASSERT inside leaves the current level alone, and the levels above
        // continue.
        std::function<void(const QModelIndex&, const ZVStatisticsItem*)> walk = [&](const QModelIndex& parent,
                                                                                      const ZVStatisticsItem* item) {
            // Must hold before the loop, which uses the table's row number as an index into the
            // item's children.
            ASSERT_EQ(table.rowCount(parent), item->items().size()) << item->title().toStdString();
            for (int row = 0; row < table.rowCount(parent); ++row) {
                const ZVStatisticsItem* child = item->items().at(row);
                ++rows;
                for (int column = 0; column < table.columnCount(); ++column) {
                    const QString& key = table.columns().at(column);
                    // Stays empty for a ratio column on the total and average items, so those
                    // cells are expected to be blank; the other cells get the title or the
                    // formatted value.
                    QString text;
                    if (key == ZVStatisticsDataSource::TitleColumn)
                        text = child->title();
                    else if (!ZVStatisticsDataSource::isRatioColumn(key) || (child != expected.totalItem() && child != expected.averageItem()))
                        text = table.textOfItem(child, key);
                    EXPECT_EQ(table.index(row, column, parent).data().toString(), text)
                        << child->title().toStdString() << " " << key.toStdString();
                }
                // The outline reaches each row back through its parent.
                EXPECT_EQ(table.parent(table.index(row, 0, parent)), parent) << child->title().toStdString();
                // A child without items ends the recursion: its row count and its item count are
                // both 0, and the loop does not run.
                walk(table.index(row, 0, parent), child);
            }
        };
        // The invalid index stands for the table's root, which pairs with the root item; the root
        // itself has no row.
        walk({}, expected.rootItem());
        // An empty table would match empty statistics without a single comparison, so at least
        // four rows must have been visited.
        EXPECT_GT(rows, 3);
    }

};

// One report is followed through its whole life, in an order that matters: the double click leaves
// the reports list, so the report is selected again before the taxes report is added, and the undo
// counts rely on both additions.
TEST_F(ZVReportsWalkTest, NewReportFromTheMenuShowsItsStatisticsSavedReopenedAndUndone)
{
    // The household document may list reports already, so later counts are relative to this one.
    const qsizetype before = listedReports().size();
    choose(QStringLiteral("addSplitsReport:"));
    ASSERT_EQ(listedReports().size(), before + 1);
    ZVReport* report = selectedReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->type(), ZVReportType::splitsReport());
    EXPECT_EQ(library()->selectedDataSource(), reports());

    // The report's screen and bar are in the window; its table is the statistics computed directly.
    ZVSplitsReportController* screen = computedScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(document->mainViewControllerObject()->contentView(), screen->view());
    EXPECT_EQ(document->mainViewControllerObject()->contentBarView(), screen->barView());
    EXPECT_TRUE(screen->view()->isVisible());
    EXPECT_FALSE(screen->activityIndicator()->isVisible());
    // Computed from the same report object the screen shows, once the screen has its result.
    const std::unique_ptr<ZVStatistics> direct = computeDirectly(report);
    expectTableShows(*screen->statisticsController()->dataSource(), *direct);
    EXPECT_EQ(screen->statisticsController()->dataSource()->fileNameForExporting(), report->name());
    // File > Print goes to the report's table.
    const QString pdf = folder.filePath(QStringLiteral("Report.pdf"));
    QBError printError;
    ASSERT_TRUE(document->printToPDF(pdf, &printError)) << printError.message().toStdString();
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // The first bytes are enough to tell that a PDF was written, without parsing its contents.
    EXPECT_TRUE(printed.read(5).startsWith("%PDF"));

    // A double click on a row: the transactions screen shows its transactions' accounts.
    {
        ZVStatisticsDataSource* table = screen->statisticsController()->dataSource();
        QTreeView* tree = screen->statisticsController()->treeView();
        const QModelIndex first = table->index(0, 0);
        // Prefers a nested row: the first child of the first row if there is one, otherwise the
        // first row itself.
        const QModelIndex row = table->rowCount(first) > 0 ? table->index(0, 0, first) : first;
        // Copied before the double click, which switches to another screen.
        const QSet<ZVTransaction*> expected = table->itemAtIndex(row)->transactions();
        // With an empty set the comparisons below could succeed although the click had led
        // nowhere.
        ASSERT_FALSE(expected.isEmpty());
        // visualRect gives viewport coordinates, so the row has to be brought into view, its
        // parents expanded, before its centre can be clicked.
        tree->scrollTo(row);
        const QPoint at = tree->visualRect(row).center();
        // The single click comes first because an item view accepts a double click on the item it
        // last saw pressed.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        EXPECT_EQ(library()->selectedDataSource(), library()->accountsDataSource());
        ZVTransactionsDataSource* listed = library()->transactionsController()->masterDataSource();
        ASSERT_NE(listed, nullptr);
        // The list filters on them once the transactions screen has its filters bar.
        if (QBFiltersBar* bar = listed->filtersBar()) {
            const QList<ZVTransaction*> shown = listed->transactions();
            EXPECT_TRUE(bar->customPredicate().has_value());
            EXPECT_EQ(QSet<ZVTransaction*>(shown.cbegin(), shown.cend()), expected);
        }
        // A set, since several transactions can share one account while the sidebar selects that
        // account once.
        QSet<QBRuntimeObject*> accounts;
        for (ZVTransaction* transaction : expected)
            accounts.insert(static_cast<QBRuntimeObject*>(transaction->account()));
        const QList<QBRuntimeObject*> selectedAccounts = library()->accountsDataSource()->selectedObjects();
        EXPECT_EQ(QSet<QBRuntimeObject*>(selectedAccounts.cbegin(), selectedAccounts.cend()), accounts);
        // Back to the report.
        QBTreeNode* node = reports()->nodeWithID(QBTreeNodesDataSource::IDOfObject(report));
        ASSERT_NE(node, nullptr);
        // Accounts and reports share this sidebar. ClearAndSelect drops the accounts picked by the
        // double click, so the report becomes the first selected object.
        library()->treeView()->selectionModel()->select(library()->indexForItem(node),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
        ASSERT_EQ(selectedReport(), report);
    }

    // Another selection replaces the screen; a taxes report gets the taxes table.
    const QString reportID = report->ID();
    // The selection moves to the new report, so `screen` is not used again until it has been
    // fetched anew after the reopening.
    choose(QStringLiteral("addTaxesReport:"));
    ASSERT_NE(dynamic_cast<ZVTaxesReportController*>(reports()->graphController()), nullptr);
    EXPECT_EQ(document->mainViewControllerObject()->contentView(), reports()->graphController()->view());
    EXPECT_EQ(document->mainViewControllerObject()->contentBarView(), reports()->graphController()->barView());
    // Compared through the same localized lookup, so the check does not depend on the language the
    // tests run in.
    EXPECT_EQ(QBLocalizedString(QStringLiteral("NewTaxesReport")), document->zvDatabaseManager()->undoManager()->undoActionName());

    // Undo takes the taxes report back in one step; redo brings it again.
    choose(QStringLiteral("undo:"));
    // The splits report remains: with no reports at the start, the count goes 2, 1 after undo, and
    // 2 again after redo.
    EXPECT_EQ(listedReports().size(), before + 1);
    choose(QStringLiteral("redo:"));
    EXPECT_EQ(listedReports().size(), before + 2);

    // Saved, closed and opened again: the report is listed; selected, it computes the same table.
    choose(QStringLiteral("saveDocument:"));
    // The file must be completely written before the window closes and the document is read back.
    document->waitForSaving();
    QCoreApplication::processEvents();
    // Ends the life of the first opening's objects: `report` and `screen` must not be used below,
    // and the saved ID finds the report again.
    closeAll();
    openWindow();
    ASSERT_EQ(listedReports().size(), before + 2);
    auto* reopened = dynamic_cast<ZVReport*>(document->zvDatabaseManager()->objectWithID(reportID));
    ASSERT_NE(reopened, nullptr);
    QBTreeNode* row = reports()->nodeWithID(QBTreeNodesDataSource::IDOfObject(reopened));
    ASSERT_NE(row, nullptr);
    library()->treeView()->selectionModel()->select(library()->indexForItem(row),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
    EXPECT_EQ(library()->selectedDataSource(), reports());
    screen = computedScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(document->mainViewControllerObject()->contentView(), screen->view());
    // The temporary statistics live until the end of this statement, long enough for the reference
    // passed to the comparison.
    expectTableShows(*screen->statisticsController()->dataSource(), *computeDirectly(reopened));
}

// Makes five reports first because the later stages need a list to move through: the arrow keys
// step over it, and the search picks one name out of it.
TEST_F(ZVReportsWalkTest, TheReportsMenuMakesEachTypeAndAGroupAndTheSearchKeepsMatchingNames)
{
    struct Case {
        const char* command;
        const ZVReportType* type;
    };
    // Types are shared constants, so the loop below can compare them by pointer.
    const Case cases[] = {{"addSplitsReport:", ZVReportType::splitsReport()},
                          {"addComparativeReport:", ZVReportType::comparativeReport()},
                          {"addTaxesReport:", ZVReportType::taxesReport()},
                          {"addPieChart:", ZVReportType::pieChart()},
                          {"addBarChart:", ZVReportType::barChart()}};
    for (const Case& each : cases) {
        choose(QString::fromLatin1(each.command));
        ZVReport* report = selectedReport();
        ASSERT_NE(report, nullptr) << each.command;
        EXPECT_EQ(report->type(), each.type) << each.command;
        // Checks that there is a screen, not of which class, as the charts need not use the splits
        // report's controller.
        EXPECT_NE(reports()->graphController(), nullptr) << each.command;
    }

    // The down arrow held over the list: a fresh screen per row, yet while the document's
    // queue is held only the first of them adds a computation; once free, the row reached shows.
    {
        // Starts at zero, so the operation's acquire blocks until the release below. The operation
        // keeps a reference to it, which is why the release has to come before this block ends.
        QSemaphore held;
        QBDatabaseOperation::addOperationWithBlock(*document->zvDatabaseManager(),
                                                   [&held](QBDatabaseOperation&, QBDatabaseManager&) { held.acquire(); });
        QBOutlineView* sidebar = library()->treeView();
        QBTreeNode* top = reports()->nodeWithID(QBTreeNodesDataSource::IDOfObject(listedReports().first()));
        ASSERT_NE(top, nullptr);
        sidebar->setFocus();
        // Starts from the top row, so that the number of key presses needed to reach the last one
        // is known.
        sidebar->setCurrentIndex(library()->indexForItem(top));
        QCoreApplication::processEvents();
        // Read after the top row was selected, whose own computation may or may not be counted
        // yet. That is why the loop allows at most one more instead of exactly one.
        const qint64 added = ZVReportComputation::addedOperationCount();
        // Begins at 1 because one row is already selected: five reports take four presses.
        for (qsizetype press = 1; press < listedReports().size(); ++press) {
            QTest::keyClick(sidebar, Qt::Key_Down);
            QCoreApplication::processEvents();
            EXPECT_LE(ZVReportComputation::addedOperationCount(), added + 1) << press;
        }
        EXPECT_EQ(selectedReport(), listedReports().last()) << "each press went one row down";
        held.release();
        // Fetched after the last press, since the screens of the rows passed on the way have been
        // replaced.
        ZVReportGraphController* shown = reports()->graphController();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([shown] { return shown->statistics() != nullptr; }, 20000));
        EXPECT_EQ(shown->report(), listedReports().last());
    }
    const qsizetype before = listedReports().size();
    choose(QStringLiteral("addReportsGroup:"));
    ASSERT_EQ(listedReports().size(), before + 1);
    EXPECT_EQ(document->zvDatabaseManager()->undoManager()->undoActionName(), QBLocalizedString(QStringLiteral("NewReportsGroup")));
    // A group first in the selection shows no screen.
    EXPECT_EQ(reports()->graphController(), nullptr);

    // The search keeps the names holding the text, in any case and accents.
    const qsizetype rows = reports()->registeredNodes().size();
    // Accented and in mixed case, while the search text has neither, so both kinds of folding are
    // needed for a match.
    listedReports().last()->setName(QStringLiteral("Vacánces"));
    QCoreApplication::processEvents();
    reports()->setSearchString(QStringLiteral("VACANCES"));
    QCoreApplication::processEvents();
    QStringList shown;
    // Rows that do not stand for a report or a group are left out of the names.
    for (QBTreeNode* node : reports()->registeredNodes())
        if (auto* listed = dynamic_cast<ZVAbstractReport*>(reports()->objectForItem(node)))
            shown << listed->name();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Vacánces")});
    reports()->setSearchString(QString());
    QCoreApplication::processEvents();
    // Clearing the search brings back as many rows as were registered before the renaming.
    EXPECT_EQ(reports()->registeredNodes().size(), rows);
}

} // namespace
