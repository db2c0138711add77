/*
 * Runs the report screens against a generated household database and checks what they show, draw,
 * export and preview. A test takes a report of the wanted type, sets its grouping, and shows the
 * screen in a window, because a screen computes only while it is visible. It then waits on the
 * event loop until the statistics arrive and compares the table, chart or pies with the statistics
 * items themselves. Some tests go through the reports data source, which picks the screen class,
 * and others build a screen directly. Expected values come from the computed items, so the tests
 * don't depend on particular amounts.
 */
#include "ZVHouseholdData.h"

#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUserDefaults.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportComputation.h"
#include "reports/ZVReportType.h"
#include "reports/ZVReportsGroup.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"
#include "reports/ZVStatisticsItem.h"
#include "accounts/ZVCategory.h"
#include "controls/QBPieView.h"
#include "reports/screens/ZVPieChartController.h"
#include "reports/screens/ZVPieChartStatisticsDataSource.h"
#include "reports/screens/ZVReportsDataSource.h"
#include "document/QBLibraryController.h"
#include "window/QBTreeNode.h"
#include "controls/QBColorExtensions.h"
#include "reports/screens/ZVBarChart.h"
#include "reports/screens/ZVBarChartController.h"
#include "reports/screens/ZVComparativeReportController.h"
#include "library/ZVApplicationResources.h"
#include "reports/screens/ZVInlineReportController.h"
#include "transactions/ZVTransaction.h"
#include "reports/screens/ZVPieChartController.h"
#include "reports/screens/ZVComparativeStatisticsController.h"
#include "reports/screens/ZVComparativeStatisticsDataSource.h"
#include "reports/screens/ZVSplitsReportController.h"
#include "reports/screens/ZVStatisticsController.h"
#include "reports/screens/ZVStatisticsDataSource.h"
#include "reports/screens/ZVTaxesReportController.h"
#include "sync/http/QBAnalytics.h"
#include "controls/QBPopover.h"
#include "transaction-list/ZVTransactionsPreviewController.h"

#include <QFont>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QLabel>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QHeaderView>
#include <QScrollBar>
#include <QScrollArea>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives each test its own database in a temporary folder, an analytics queue to read events from,
// and a reports data source connected to both.
class ZVReportScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QBError error;
        manager = ZVHouseholdData::create(folder.filePath(QStringLiteral("Household.zdb")), {1, 1}, &document, &error);
        // A fatal assertion here keeps the test body from running without a manager, which the
        // tests use unchecked.
        ASSERT_TRUE(manager) << error.message().toStdString();
        analytics = std::make_unique<QBAnalytics>(folder.filePath(QStringLiteral("Analytics.plist")), QString());
        reports.setAnalytics(analytics.get());
        reports.setDatabaseManager(manager.get());
    }
    void TearDown() override
    {
        // The screen goes first, while the database manager it was given still exists.
        reports.setGraphController(nullptr);
        manager.reset();
    }
    QList<ZVAbstractReport*> topLevel() const { return ZVLibraryReports::of(manager->library()).reports(); }
    // Looks at the top level only and passes over groups, for which the cast gives null. Without a
    // match the result is null, so the tests assert it before use.
    ZVReport* reportOfType(const ZVReportType* type) const
    {
        for (ZVAbstractReport* each : topLevel())
            if (auto* report = dynamic_cast<ZVReport*>(each); report && report->type() == type)
                return report;
        return nullptr;
    }
    // Names the screens reported so far, oldest first if the queue keeps its order. The event's
    // name is accepted under either of two keys, so the result doesn't depend on which one the
    // queue uses.
    QStringList viewEvents() const
    {
        QStringList names;
        for (const QVariantMap& event : analytics->queue())
            if (event.value(QStringLiteral("name")) == QLatin1String("View") ||
                event.value(QStringLiteral("event")) == QLatin1String("View"))
                names << event.value(QStringLiteral("properties")).toMap().value(QStringLiteral("name")).toString();
        return names;
    }
    // The screen shown in a window until its result is handed over.
    static bool computeShown(ZVReportGraphController* screen, QWidget& window)
    {
        // As a child of the window the view is shown along with it, and being shown is what starts
        // the computation. The wait runs the event loop, through which the result is delivered,
        // and gives up after 20 seconds.
        screen->view()->setParent(&window);
        window.show();
        return QTest::qWaitFor([screen] { return screen->statistics() != nullptr; }, 20000);
    }
    // The same, for a screen of this document showing the given report.
    bool computeShown(ZVReportGraphController* screen, ZVReport* report, QWidget& window)
    {
        // The manager and the report are both set before the window is shown, so the computation
        // finds them in place when it starts.
        screen->setDatabaseManager(manager.get());
        screen->setReport(report);
        return computeShown(screen, window);
    }

    // Declared first and therefore destroyed last, because the database and the analytics file lie
    // in this folder.
    QTemporaryDir folder;
    QBDatabaseManagerDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    std::unique_ptr<QBAnalytics> analytics;
    ZVReportsDataSource reports;
};

TEST_F(ZVReportScreensTest, TheScreenFollowsTheFirstSelectedObjectAndEachTypeChange)
{
    ZVReport* pie = reportOfType(ZVReportType::pieChart());
    ASSERT_NE(pie, nullptr);
    ZVReportsGroup* group = QBDatabaseObject::create<ZVReportsGroup>(manager.get());
    ZVLibraryReports::of(manager->library()).addReports({group});
    // Lets pending change notices reach the data source, so that it knows the new group before the
    // group is selected.
    QCoreApplication::processEvents();

    // With the group in first place there is no screen, although a report is selected too. The
    // next selection has the same two objects the other way round, so order alone makes the
    // difference.
    reports.setSelectedObjects({group, pie});
    EXPECT_EQ(reports.graphController(), nullptr);
    EXPECT_TRUE(viewEvents().isEmpty());

    reports.setSelectedObjects({pie, group});
    ZVReportGraphController* first = reports.graphController();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->report(), pie);
    EXPECT_EQ(first->databaseManager(), manager.get());
    EXPECT_EQ(viewEvents(), QStringList{QStringLiteral("PieChart")});

    // The same selection again still makes a fresh screen.
    reports.setSelectedObjects({pie});
    // The event count is what proves a new screen. Comparing pointers would not do, since a new
    // screen may be allocated at the address of the old one.
    EXPECT_NE(reports.graphController(), nullptr);
    EXPECT_EQ(viewEvents().size(), 2);

    // A type change of the listed report replaces the screen by one of the new type's class.
    pie->setType(ZVReportType::taxesReport());
    // The change of type reaches the data source through the event loop, so the replaced screen
    // can be checked only after this call.
    QCoreApplication::processEvents();
    EXPECT_NE(dynamic_cast<ZVTaxesReportController*>(reports.graphController()), nullptr);
    EXPECT_EQ(viewEvents().last(), QStringLiteral("TaxesReport"));

    // A report without a type keeps the screen shown and sends no event.
    ZVReportGraphController* shown = reports.graphController();
    // Counted before the type is removed, so that a single extra event would show.
    const qsizetype events = viewEvents().size();
    pie->setType(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.graphController(), shown);
    EXPECT_EQ(shown->report(), pie);
    EXPECT_EQ(viewEvents().size(), events);

    reports.setSelectedObjects({});
    EXPECT_EQ(reports.graphController(), nullptr);
}

TEST_F(ZVReportScreensTest, TheInlineReportIsNotListed)
{
    ZVReport* inlineReport = ZVLibraryReports::of(manager->library()).inlineReport();
    ASSERT_NE(inlineReport, nullptr);
    // Checked in two ways: no node has the report's identifier, and the number of nodes matches
    // the top-level reports, so an entry under some other identifier would show as well.
    EXPECT_EQ(reports.nodeWithID(QBTreeNodesDataSource::IDOfObject(inlineReport)), nullptr);
    EXPECT_EQ(reports.nodes().size(), topLevel().size());
    // The listed ones draw with the sidebar's item cell, as its other rows do.
    for (QBTreeNode* node : reports.nodes())
        EXPECT_EQ(node->viewIdentifier(), QBLibraryController::ItemViewIdentifier);
}

TEST_F(ZVReportScreensTest, AScreenComputesOnlyWhileShownAndDropsItsTableWhenHidden)
{
    ZVReport* report = reportOfType(ZVReportType::splitsReport());
    ASSERT_NE(report, nullptr);
    reports.setSelectedObjects({report});
    auto* screen = dynamic_cast<ZVSplitsReportController*>(reports.graphController());
    ASSERT_NE(screen, nullptr);
    // Gives a computation that was started too early the chance to show itself before the screen
    // is checked to be idle.
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->computation()->isComputing());
    EXPECT_EQ(screen->statistics(), nullptr);

    // The bar's indicator runs exactly while computing.
    QWidget* bar = screen->barView();
    // isHidden reads the indicator's own state. isVisible would also be false just because no
    // ancestor is on screen yet.
    ASSERT_TRUE(screen->activityIndicator()->isHidden());
    QWidget window;
    screen->view()->setParent(&window);
    window.show();
    // Waiting first for the computing state catches the indicator while it runs. Waiting only for
    // the result would miss that phase.
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->computation()->isComputing(); }, 5000));
    EXPECT_FALSE(screen->activityIndicator()->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->statistics() != nullptr; }, 20000));
    EXPECT_TRUE(screen->activityIndicator()->isHidden());
    EXPECT_EQ(screen->barView(), bar);
    ZVStatisticsDataSource* table = screen->statisticsController()->dataSource();
    EXPECT_GT(table->rowCount(), 0);

    // The checks that follow don't run the event loop, so hiding the window has to drop the
    // statistics, empty the table and stop the computation at once.
    window.hide();
    EXPECT_EQ(screen->statistics(), nullptr);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(screen->computation()->isComputing());
    // Showing the window again must compute afresh, since the earlier result was dropped.
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->statistics() != nullptr; }, 20000));
}

TEST_F(ZVReportScreensTest, RatioCellsOfTotalAndAverageAreEmptyAndTopRowsBoldOnlyWithNestedLevels)
{
    ZVReport* report = reportOfType(ZVReportType::splitsReport());
    ASSERT_NE(report, nullptr);
    // Pairs the grouping levels with the weight expected of the top rows: two levels make them
    // bold, a single level leaves them plain.
    struct Case {
        ZVReport::GroupingKeyPaths levels;
        bool bold;
    };
    const Case cases[] = {
        {{ZVStatisticsGroupingKeyPath::periodKeyPath(), ZVStatisticsGroupingKeyPath::categoryKeyPath()}, true},
        {{ZVStatisticsGroupingKeyPath::categoryKeyPath()}, false},
    };
    for (const Case& each : cases) {
        report->setGroupingKeyPaths(each.levels);
        report->setAddTotalPeriod(true);
        report->setAddAveragePeriod(true);
        ZVSplitsReportController screen;
        QWidget window;
        ASSERT_TRUE(computeShown(&screen, report, window));
        ZVStatisticsDataSource* table = screen.statisticsController()->dataSource();
        const ZVStatistics& statistics = *screen.statistics();
        // Found by name so that the test survives a new order of the columns. In the splits report
        // it is column 2, after title and expense.
        const int ratio = int(table->columns().indexOf(QStringLiteral("expenseRatio")));
        ASSERT_GE(ratio, 0);
        int emptied = 0;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QModelIndex title = table->index(row, 0);
            const ZVStatisticsItem* item = table->itemAtIndex(title);
            const bool summary = item == statistics.totalItem() || item == statistics.averageItem();
            const QString text = table->index(row, ratio).data().toString();
            // Works in both directions: the summary rows must be empty, and each other top row
            // must show a percentage, even if that is zero.
            EXPECT_EQ(text.isEmpty(), summary) << item->title().toStdString();
            // Adds 1 for each summary row met, so the count at the end shows that Total and
            // Average really were in the table.
            emptied += summary;
            EXPECT_EQ(title.data(Qt::FontRole).value<QFont>().bold(), each.bold) << item->title().toStdString();
            // The first child stands for the nested rows. It must stay plain in the bold case too,
            // since the weight marks the top level only.
            if (table->rowCount(title) > 0)
                EXPECT_FALSE(table->index(0, 0, title).data(Qt::FontRole).value<QFont>().bold()) << item->title().toStdString();
        }
        // The count is checked only for the grouping that starts with the period. Without it, the
        // checks on empty cells could pass with no summary row present.
        if (each.levels.size() > 1)
            EXPECT_EQ(emptied, 2);
    }
}

TEST_F(ZVReportScreensTest, TheComparativeTableLaysTheMonthsOutAsColumnsWhoseSumIsTheTotal)
{
    ZVReport* report = reportOfType(ZVReportType::comparativeReport());
    ASSERT_NE(report, nullptr);
    // The period comes last, after the category: the table turns that level into columns and keeps
    // the categories as rows.
    report->setGroupingKeyPaths({ZVStatisticsGroupingKeyPath::categoryKeyPath(), ZVStatisticsGroupingKeyPath::periodKeyPath()});
    report->setAddTotalPeriod(true);
    reports.setSelectedObjects({report});
    auto* screen = dynamic_cast<ZVComparativeReportController*>(reports.graphController());
    ASSERT_NE(screen, nullptr) << "a comparative report gets its own screen";
    QWidget window;
    window.resize(700, 400);
    ASSERT_TRUE(computeShown(screen, window));
    ZVComparativeStatisticsDataSource* table = screen->comparativeController()->comparativeDataSource();
    const QList<ZVComparativeStatisticsDataSource::GroupColumn>& groups = table->groupColumns();
    ASSERT_GE(groups.size(), 2);
    // With twelve months there are 14 columns: the title at 0, the months at 1 to 12 and the total
    // at 13.
    ASSERT_EQ(table->columnCount(), groups.size() + 2); // title, the months, total
    // Oldest first, each headed by its start only.
    EXPECT_LT(groups.first().key.date(), groups.last().key.date());
    EXPECT_FALSE(table->headerData(1, Qt::Horizontal).toString().contains(QLatin1String(" - ")));
    EXPECT_EQ(table->headerData(table->columnCount() - 1, Qt::Horizontal).toString(), QStringLiteral("Total"));

    const int total = table->columnCount() - 1;
    // Counts the rows whose sum was compared, so that a table with hardly any rows can't pass the
    // loop unnoticed.
    int checked = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        const ZVStatisticsItem* item = table->itemAtIndex(table->index(row, 0));
        for (int child = 0; child < table->rowCount(table->index(row, 0)); ++child)
            EXPECT_NE(table->itemAtIndex(table->index(child, 0, table->index(row, 0)))->groupingKeyPath(),
                      ZVStatisticsGroupingKeyPath::periodKeyPath())
                << "the months are columns, not rows";
        // The average row is left out, as its cells are not held to adding up to its last column.
        if (item == screen->statistics()->averageItem())
            continue;
        // The sum covers the columns from 1 up to, but not including, the total. QBDecimal values
        // are compared for equality, with no tolerance for rounding.
        QBDecimal sum = QBDecimal::zero();
        for (int column = 1; column < total; ++column)
            sum = sum + table->valueOfItem(item, column);
        EXPECT_EQ(sum, table->valueOfItem(item, total)) << item->title().toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 2);

    // Scrolled sideways, the title column comes to the visible edge; printing puts it first.
    ZVComparativeStatisticsController* controller = screen->comparativeController();
    QScrollBar* bar = controller->treeView()->horizontalScrollBar();
    // Needs the columns to be wider than the window, which is why the window was made just 700
    // wide. With no scroll range the title column would have nowhere to move.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // Called directly, so the check doesn't depend on when the scroll bar's signal is handled.
    controller->moveTitleColumn();
    EXPECT_GT(controller->titleColumnPosition(), 0);
    controller->restoreTitleColumn();
    EXPECT_EQ(controller->titleColumnPosition(), 0);
}

TEST_F(ZVReportScreensTest, TheBarChartDrawsEachPeriodsPairWhereItsHitTestFindsIt)
{
    ZVReport* report = reportOfType(ZVReportType::barChart());
    ASSERT_NE(report, nullptr);
    report->setGroupingKeyPaths({ZVStatisticsGroupingKeyPath::periodKeyPath()});
    reports.setSelectedObjects({report});
    auto* screen = dynamic_cast<ZVBarChartController*>(reports.graphController());
    ASSERT_NE(screen, nullptr) << "a bar chart gets its own screen";
    QWidget window;
    window.resize(900, 500);
    ASSERT_TRUE(computeShown(screen, window));
    // Filled by the callback below, which stands in for the sidebar that would receive the
    // transactions.
    QSet<ZVTransaction*> shown;
    screen->setShowTransactions([&](const QSet<ZVTransaction*>& transactions) { shown = transactions; });
    ZVBarChart* chart = screen->barChart();
    screen->view()->resize(window.size());
    QCoreApplication::processEvents();
    // Lays the chart out at its final size now. The frames and the hit tests below are read
    // straight after it.
    chart->updateFrame();
    EXPECT_TRUE(screen->titleLabel()->text().contains(QLatin1String(" - ")));

    // Each period's pair: the hit test at its middle finds it, the income above the zero
    // line is drawn in the credit colour, and a double click below it hands on its expenses.
    QImage image(chart->size(), QImage::Format_ARGB32);
    // A fresh QImage holds undefined pixels, so it is filled before the chart is drawn over it.
    image.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read, since an image should not be read
        // while a painter is still active on it.
        QPainter painter(&image);
        chart->drawPass(&painter);
    }
    int pairs = 0;
    for (ZVStatisticsItem* item : screen->statistics()->rootItem()->items()) {
        if (item == screen->statistics()->totalItem() || item == screen->statistics()->averageItem())
            continue;
        const QRectF frame = chart->frameForItem(item);
        ASSERT_FALSE(frame.isEmpty()) << item->title().toStdString();
        EXPECT_EQ(chart->itemAtPoint(frame.center()), item);
        // Graph heights count upward from the bottom edge while widget coordinates count downward,
        // hence the subtraction.
        const double zero = chart->graphBounds().bottom() - chart->yToGraph(QBDecimal::zero());
        // The sample is taken 3 pixels below the top of the frame. A bar of more than 6 pixels
        // leaves room for that point to be well inside it, away from the zero line.
        if (item->income() > QBDecimal::zero() && zero - frame.top() > 6) {
            const QColor drawn = image.pixelColor(QPoint(int(frame.center().x()), int(frame.top() + 3)));
            const QColor credit = QB::libraryColorNamed(QStringLiteral("Credit"), chart);
            // Only the hue is compared, within 10 degrees, so that a bar drawn lighter, darker or
            // with a gradient still matches.
            EXPECT_LT(std::abs(drawn.hue() - credit.hue()), 10) << item->title().toStdString();
        }
        // Checked on the first pair only, and only if it has expenses. The point 2 pixels above
        // the bottom of the frame lies in the part below the zero line.
        if (item->expense() > QBDecimal::zero() && pairs == 0) {
            chart->graphDoubleClickedAtPoint(QPointF(frame.center().x(), frame.bottom() - 2));
            EXPECT_EQ(shown, item->expenseTransactions());
        }
        ++pairs;
    }
    // Makes sure that the loop really met several periods, as an empty chart would pass it without
    // a single check.
    EXPECT_GT(pairs, 2);
    EXPECT_EQ(chart->itemAtPoint(QPointF(chart->graphBounds().left() + 2, 100)), nullptr) << "between pairs";
    EXPECT_TRUE(ZVBarChart::selectionText(screen->statistics()->rootItem()->items().last()).contains(QStringLiteral("Income")));

    // By period then category: one pair per category in each period, each found where it is drawn.
    const ZVStatistics* before = screen->statistics().get();
    report->setGroupingKeyPaths({ZVStatisticsGroupingKeyPath::periodKeyPath(), ZVStatisticsGroupingKeyPath::categoryKeyPath()});
    // Asked for again instead of reusing the earlier pointer, because a change to the report may
    // have put another screen in its place.
    auto* regrouped = dynamic_cast<ZVBarChartController*>(reports.graphController());
    ASSERT_NE(regrouped, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return regrouped->statistics() && regrouped->statistics().get() != before; }, 20000));
    ZVBarChart* split = regrouped->barChart();
    EXPECT_GT(split->slotCount(), 2);
    const ZVStatisticsItem* period = nullptr;
    // Takes the first item keyed by a date that has at least two children, since a single child
    // could not show that neighbours are told apart.
    for (ZVStatisticsItem* item : regrouped->statistics()->rootItem()->items())
        if (!period && item->key().kind() == ZVStatisticsGroupKey::Kind::Date && item->items().size() > 1)
            period = item;
    ASSERT_NE(period, nullptr);
    for (ZVStatisticsItem* child : period->items()) {
        const QRectF frame = split->frameForItem(child);
        // Only x comes from the child's frame. At y = 10, near the top of the chart, the child
        // must be found even if its bars don't reach that high.
        EXPECT_EQ(split->itemAtPoint(QPointF(frame.center().x(), 10)), child) << child->title().toStdString();
    }
}

TEST_F(ZVReportScreensTest, TheInlineReportChartsTheGivenTransactionsThroughTheScreenOfItsType)
{
    ZVInlineReportController pane;
    pane.setDatabaseManager(manager.get());
    ZVReport* inlineReport = ZVLibraryReports::of(manager->library()).inlineReport();
    ASSERT_EQ(pane.report(), inlineReport);
    ASSERT_TRUE(inlineReport->type());
    EXPECT_EQ(pane.titleLabel()->text(), inlineReport->type()->description());
    ASSERT_TRUE(pane.graphController());
    EXPECT_EQ(pane.graphController()->view()->parentWidget()->objectName(), QStringLiteral("graphSuperview"));

    // Three transactions are enough to tell a chart of the given ones from a chart of the whole
    // library.
    const QList<ZVTransaction*> some = manager->objectsOfClass<ZVTransaction>().mid(0, 3);
    pane.setTransactions(some);
    // Tested before it is dereferenced, as a report can also have no list of its own.
    ASSERT_TRUE(inlineReport->transactions());
    EXPECT_EQ(*inlineReport->transactions(), some);

    // Another type: another screen and title, the same transactions.
    inlineReport->setType(ZVReportType::pieChart());
    EXPECT_NE(dynamic_cast<ZVPieChartController*>(pane.graphController()), nullptr);
    EXPECT_EQ(pane.title(), ZVReportType::pieChart()->description());
    EXPECT_EQ(pane.titleLabel()->text(), pane.title());
    EXPECT_EQ(*inlineReport->transactions(), some);

    QWidget window;
    pane.view()->setParent(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.graphController()->statistics() != nullptr; }, 20000));
    QSet<ZVTransaction*> charted;
    // Total and Average are skipped, so the set is gathered from the real groups alone.
    for (const ZVStatisticsItem* item : pane.graphController()->statistics()->rootItem()->items())
        if (item != pane.graphController()->statistics()->totalItem() && item != pane.graphController()->statistics()->averageItem())
            charted += item->transactions();
    // Needed beside the next check, because an empty set is contained in any other and would pass
    // it. Containment is used instead of equality, so the report may leave some of the given
    // transactions out.
    EXPECT_FALSE(charted.isEmpty());
    EXPECT_TRUE(QSet<ZVTransaction*>(some.begin(), some.end()).contains(charted)) << "only the given transactions are charted";

    // Each type has its image and the pane button's "Off" and "On" forms.
    for (const ZVReportType* type : ZVReportType::constants()) {
        EXPECT_FALSE(type->icon().isNull()) << type->name().toStdString();
        // The image name is the type's name with the form added, so each type has to supply both.
        for (const char* form : {"Off", "On"})
            EXPECT_FALSE(ZVApplicationImageNamed(type->name() + QLatin1String(form)).isNull()) << form;
    }
    EXPECT_FALSE(pane.icon(true).isNull());

    QList<ZVReport*> edited;
    pane.setEditHandler([&](ZVReport* report, QWidget*) { edited << report; });
    pane.editButton()->click();
    // Comparing the whole list checks two things together: the handler ran exactly once, and it
    // was given the inline report.
    EXPECT_EQ(edited, QList<ZVReport*>{inlineReport});
}

TEST_F(ZVReportScreensTest, RowsExportAsCSVNamedAfterTheReportAndCopyAsTabText)
{
    ZVReport* report = reportOfType(ZVReportType::splitsReport());
    ASSERT_NE(report, nullptr);
    // The slash is there on purpose: a file name can't contain it, so the export has to replace
    // it.
    report->setName(QStringLiteral("Spending/2026"));
    ZVSplitsReportController screen;
    QWidget window;
    ASSERT_TRUE(computeShown(&screen, report, window));
    ZVStatisticsDataSource* table = screen.statisticsController()->dataSource();
    // The text ends with a line break, which would give an empty last part, so empty parts are
    // skipped. What remains is the line of titles and one line per row.
    const QStringList lines = table->CSVData({}, QStringLiteral(";")).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), table->allRows().size() + 1);
    EXPECT_EQ(lines.first().split(u';').first(), QStringLiteral("Title"));
    EXPECT_EQ(lines.at(1).split(u';').size(), table->columnCount());

    // Two rows dragged out: a file named after the report ("/" made safe) and tab text.
    const QModelIndexList two{table->index(0, 0), table->index(1, 0)};
    // mimeData returns a new object that belongs to the caller, so a unique_ptr takes it over.
    std::unique_ptr<QMimeData> dragged(table->mimeData(two));
    ASSERT_EQ(dragged->urls().size(), 1);
    const QString path = dragged->urls().first().toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Spending:2026.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Three lines are the titles and the two dragged rows. The tab-separated text below must have
    // the same three.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts).size(), 3);
    // The data source leaves the folder in place for the drop target, so the test has to remove it
    // itself.
    QDir(QFileInfo(path).path()).removeRecursively();
    EXPECT_EQ(dragged->text().split(u'\n', Qt::SkipEmptyParts).size(), 3);
    EXPECT_TRUE(dragged->text().contains(u'\t'));

    // Nothing was selected in this test, so the copy has to have as many lines as the full export
    // above.
    screen.statisticsController()->copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts).size(), lines.size())
        << "no selection copies every row";
}

TEST_F(ZVReportScreensTest, ThePieChartTableHidesTheLastLevelAndItsPiesSplitTheSelectedRow)
{
    ZVReport* report = reportOfType(ZVReportType::pieChart());
    ASSERT_NE(report, nullptr);
    // The last level, the category, is the one the table leaves out and the pies show.
    report->setGroupingKeyPaths({ZVStatisticsGroupingKeyPath::periodKeyPath(), ZVStatisticsGroupingKeyPath::categoryKeyPath()});
    report->setAddTotalPeriod(true);
    reports.setSelectedObjects({report});
    auto* screen = dynamic_cast<ZVPieChartController*>(reports.graphController());
    ASSERT_NE(screen, nullptr);
    ZVPieChartStatisticsDataSource* pies = screen->pieDataSource();
    QWidget window;
    window.resize(900, 600);
    ASSERT_TRUE(computeShown(screen, window));
    QCoreApplication::processEvents();

    // The table lists the periods only, the first one (Total) selected.
    ASSERT_GT(pies->rowCount(), 1);
    for (int row = 0; row < pies->rowCount(); ++row) {
        EXPECT_NE(pies->itemAtIndex(pies->index(row, 0))->groupingKeyPath(), ZVStatisticsGroupingKeyPath::categoryKeyPath());
        // A period does have categories below it, but the model must report no rows, or the tree
        // would offer to expand them.
        EXPECT_EQ(pies->rowCount(pies->index(row, 0)), 0);
    }
    const QModelIndexList selected = screen->statisticsController()->treeView()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 0);

    // Each pie: the row's categories with transactions of its side, shares of the positive
    // values adding up to the whole, the category's colour, the caption with the row's amount.
    bool sizesDiffered = false;
    for (int row = 0; row < pies->rowCount(); ++row) {
        ZVStatisticsItem* period = pies->itemAtIndex(pies->index(row, 0));
        // Selects the row through the data source instead of the tree, so each row's pies can be
        // checked without going through a click.
        pies->setSelectedItem(period);
        for (QBPieView* pie : {screen->expensePieView(), screen->incomePieView()}) {
            const bool expense = pie == screen->expensePieView();
            const QList<ZVStatisticsItem*>& items = expense ? pies->expenseItems() : pies->incomeItems();
            qsizetype expected = 0;
            // Adds 1 for each category that has transactions on this pie's side. A category with
            // income alone counts for the income pie and not for the expense pie.
            for (const ZVStatisticsItem* child : period->items())
                expected += !(expense ? child->expenseTransactions() : child->incomeTransactions()).isEmpty();
            ASSERT_EQ(items.size(), expected);
            ASSERT_EQ(pies->numberOfItemsInPieView(pie), std::uint64_t(items.size()));
            double sum = 0;
            for (std::uint64_t index = 0; index < std::uint64_t(items.size()); ++index) {
                const double share = pies->percentageForItem(pie, index);
                EXPECT_GE(share, 0);
                EXPECT_LE(share, 1);
                sum += share;
                // An item may stand for something other than a category, and a category may have
                // no colour. The colour is compared only when there is one.
                if (auto* category = dynamic_cast<ZVCategory*>(qbUnwrap(items.at(qsizetype(index))->representedObject())))
                    if (category->color().isValid())
                        EXPECT_EQ(pies->colorForItem(pie, index), category->color());
                EXPECT_TRUE(pies->titleForItem(pie, index).startsWith(items.at(qsizetype(index))->title() + QStringLiteral(" : ")));
            }
            // With no positive value on this side all shares are 0, and there is no whole to add
            // up to.
            if (!items.isEmpty() && sum > 0)
                EXPECT_NEAR(sum, 1, 1e-9);
            EXPECT_TRUE(pies->captionForTag(expense ? ZVPieChartStatisticsDataSource::ExpenseTag
                                                    : ZVPieChartStatisticsDataSource::IncomeTag)
                            .contains(QStringLiteral(" : ")));
        }
    }
    // The two legends share one size, the smaller one either pie would pick alone,
    // also where the many expense captions must shrink to fit and the income ones need not.
    pies->setSelectedItem(pies->itemAtIndex(pies->index(0, 0)));
    // Two heights, because the room for captions depends on the size of the view. The difference
    // between the two natural sizes has to appear at only one of them.
    for (const int height : {600, 900}) {
        screen->view()->resize(900, height);
        QCoreApplication::processEvents();
        const QBPieView* expensePie = screen->expensePieView();
        const QBPieView* incomePie = screen->incomePieView();
        EXPECT_EQ(expensePie->captionFont().pointSizeF(), incomePie->captionFont().pointSizeF()) << height;
        EXPECT_EQ(expensePie->captionFont().pointSizeF(),
                  std::min(expensePie->naturalCaptionPointSize(), incomePie->naturalCaptionPointSize()));
        sizesDiffered = sizesDiffered || expensePie->naturalCaptionPointSize() != incomePie->naturalCaptionPointSize();
    }
    // Without this check the test on the smaller size would prove little: if both pies picked the
    // same size, sharing it would take no effort.
    EXPECT_TRUE(sizesDiffered) << "the pies would pick different sizes alone";
    // With no row selected the pies are empty, and the caption is the bare word without an amount.
    pies->setSelectedItem(nullptr);
    EXPECT_EQ(pies->numberOfItemsInPieView(screen->expensePieView()), 0u);
    EXPECT_EQ(pies->captionForTag(ZVPieChartStatisticsDataSource::ExpenseTag), QStringLiteral("Expense"));
    EXPECT_EQ(ZVPieChartStatisticsDataSource::palette().size(), 8);
}

TEST_F(ZVReportScreensTest, ManyHiddenLevelRowsAndExpenseOnlyChartsStillShow)
{
    ZVReport* report = reportOfType(ZVReportType::pieChart());
    ASSERT_NE(report, nullptr);
    // Computes the statistics at once on this thread, with no screen or waiting: each matching
    // split is analysed, then finalize completes the result.
    const auto direct = [&] {
        auto statistics = std::make_shared<ZVStatistics>(report);
        report->enumerateMatchingSplits([&](const ZVReportSplit& split, bool&) { statistics->analyseSplit(split); },
                                        ZVReportPlannedTransactions::fromDefaults(QBUserDefaults::standardUserDefaults()));
        statistics->finalize();
        return statistics;
    };

    // Months by category by transaction, the transactions hidden: more rows than the
    // table's first index holds, each listing exactly its shown children.
    report->setGroupingKeyPaths({ZVStatisticsGroupingKeyPath::periodKeyPath(), ZVStatisticsGroupingKeyPath::categoryKeyPath(),
                                 ZVStatisticsGroupingKeyPath::transactionKeyPath()});
    // A data source on its own, without view or screen, since only its rows are tested.
    ZVPieChartStatisticsDataSource table;
    table.setStatistics(direct());
    int rows = 0;
    // Compares the model with the items themselves, row by row and in the same order, and then
    // goes down into each row. A fatal assertion in here leaves only the current call, not the
    // whole test.
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const ZVStatisticsItem* item = parent.isValid() ? table.itemAtIndex(parent) : table.statistics()->rootItem();
        QList<const ZVStatisticsItem*> shown;
        for (const ZVStatisticsItem* child : item->items())
            if (child->groupingKeyPath() != ZVStatisticsGroupingKeyPath::transactionKeyPath())
                shown << child;
        ASSERT_EQ(table.rowCount(parent), shown.size()) << item->title().toStdString();
        for (int row = 0; row < table.rowCount(parent); ++row) {
            ++rows;
            EXPECT_EQ(table.itemAtIndex(table.index(row, 0, parent)), shown.at(row));
            walk(table.index(row, 0, parent));
        }
    };
    walk({});
    // More than 100 rows make the hash behind the shown children grow while it is being filled,
    // the case in which a list held by reference would be lost.
    EXPECT_GT(rows, 100);

    // A bar chart of expenses alone still draws its pairs under the zero line.
    QList<ZVTransaction*> expenses;
    // Picks transactions with a negative amount and a valid date, as the chart groups them by
    // period.
    for (ZVTransaction* transaction : manager->objectsOfClass<ZVTransaction>())
        if (transaction->amount().isNegative() && transaction->date().isValid())
            expenses << transaction;
    ASSERT_GT(expenses.size(), 2);
    report->setType(ZVReportType::barChart());
    report->setGroupingKeyPaths({ZVStatisticsGroupingKeyPath::periodKeyPath()});
    // Limits the report to the expenses. The lambda above holds the report by reference, so its
    // next call sees the new type, grouping and transactions.
    report->setTransactions(expenses);
    const std::shared_ptr<ZVStatistics> statistics = direct();
    QScrollArea area;
    area.resize(800, 400);
    auto* chart = new ZVBarChart;
    // The scroll area takes ownership of the chart, so the test doesn't delete it.
    area.setWidget(chart);
    chart->setScrollView(&area);
    area.show();
    QCoreApplication::processEvents();
    chart->setStatistics(statistics);
    chart->updateFrame();
    ASSERT_FALSE(chart->size().isEmpty());
    // value gives null instead of reading past the end when there are fewer than three items, so
    // the assertion below can report it.
    const ZVStatisticsItem* period = statistics->rootItem()->items().value(2);
    ASSERT_NE(period, nullptr);
    ASSERT_GT(period->expense(), QBDecimal::zero());
    EXPECT_FALSE(chart->frameForItem(period).isEmpty());
    // The frame must lead back to the same item, although the chart has no income to draw above
    // the zero line.
    EXPECT_EQ(chart->itemAtPoint(chart->frameForItem(period).center()), period);
}

} // namespace

namespace {

// Gives an empty set when there is no controller or it is of another class. Compared with a set
// known to have members, a missing preview fails the check and doesn't crash.
QSet<ZVTransaction*> previewed(const std::unique_ptr<QBViewController>& controller)
{
    const auto* preview = dynamic_cast<const ZVTransactionsPreviewController*>(controller.get());
    return preview ? preview->transactions() : QSet<ZVTransaction*>();
}

TEST_F(ZVReportScreensTest, PreviewsListTheTransactionsBehindRowsSlicesAndPairs)
{
    // The table: Space shows the selected rows' transactions together, as wide as the table.
    ZVReport* report = reportOfType(ZVReportType::splitsReport());
    ASSERT_NE(report, nullptr);
    report->setGroupingKeyPaths({ZVStatisticsGroupingKeyPath::categoryKeyPath()});
    ZVSplitsReportController screen;
    QWidget window;
    window.resize(800, 500);
    ASSERT_TRUE(computeShown(&screen, report, window));
    ZVStatisticsController* table = screen.statisticsController();
    ZVStatisticsDataSource* rows = table->dataSource();
    QTreeView* tree = table->treeView();
    QList<const ZVStatisticsItem*> picked;
    QSet<ZVTransaction*> expected;
    // Picks the first two rows that are real groups with transactions, and stops as soon as it has
    // them.
    for (int row = 0; row < rows->rowCount() && picked.size() < 2; ++row) {
        const ZVStatisticsItem* item = rows->itemAtIndex(rows->index(row, 0));
        if (item == screen.statistics()->totalItem() || item == screen.statistics()->averageItem() || item->transactions().isEmpty())
            continue;
        // Select adds to what is selected already, and Rows covers all the columns, which a row
        // needs in order to be listed by selectedRows.
        tree->selectionModel()->select(rows->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        picked << item;
        expected |= item->transactions();
    }
    ASSERT_EQ(picked.size(), 2);
    // The second row must add something to the first. Otherwise a popover showing the first row
    // alone would pass the comparison of the union.
    ASSERT_FALSE(picked[0]->transactions().contains(picked[1]->transactions()));
    tree->setFocus();
    // The key is sent to the tree itself, so it passes through the controller's event filter just
    // as a typed one does.
    QTest::keyClick(tree, Qt::Key_Space);
    ASSERT_NE(table->previewPopover(), nullptr);
    const auto* shown = dynamic_cast<ZVTransactionsPreviewController*>(table->previewPopover()->contentViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->transactions(), expected);
    EXPECT_EQ(shown->databaseManager(), manager.get());
    EXPECT_GE(table->previewPopover()->contentViewController()->view()->width(), tree->width());
    EXPECT_EQ(tree->selectionModel()->selectedRows().size(), 2) << "Space leaves the selection alone";
    QTest::keyClick(tree, Qt::Key_Space);
    // The same key closes the popover, and the pointer must be null at once, without waiting for
    // the event loop.
    EXPECT_EQ(table->previewPopover(), nullptr);
    // Nothing selected: nothing to show.
    tree->selectionModel()->clearSelection();
    // Called directly this time: with an empty selection no preview is made, so no popover may
    // appear.
    table->togglePreviewPopover();
    EXPECT_EQ(table->previewPopover(), nullptr);

    // A pie slice: that category's transactions of the pie's side.
    ZVReport* pieReport = reportOfType(ZVReportType::pieChart());
    ASSERT_NE(pieReport, nullptr);
    pieReport->setGroupingKeyPaths({ZVStatisticsGroupingKeyPath::periodKeyPath(), ZVStatisticsGroupingKeyPath::categoryKeyPath()});
    pieReport->setAddTotalPeriod(true);
    ZVPieChartController pie;
    QWidget pieWindow;
    pieWindow.resize(900, 600);
    ASSERT_TRUE(computeShown(&pie, pieReport, pieWindow));
    ZVPieChartStatisticsDataSource* pies = pie.pieDataSource();
    // Selects the first row, and the assertions below then make sure that both pies have a slice 0
    // to preview.
    pies->setSelectedItem(pies->itemAtIndex(pies->index(0, 0)));
    ASSERT_FALSE(pies->expenseItems().isEmpty());
    ASSERT_FALSE(pies->incomeItems().isEmpty());
    EXPECT_EQ(previewed(pies->previewViewControllerForItem(pie.expensePieView(), 0)), pies->expenseItems()[0]->expenseTransactions());
    EXPECT_EQ(previewed(pies->previewViewControllerForItem(pie.incomePieView(), 0)), pies->incomeItems()[0]->incomeTransactions());
    // The number of items is the first index past the end, which must give no preview.
    EXPECT_EQ(pies->previewViewControllerForItem(pie.expensePieView(), std::uint64_t(pies->expenseItems().size())), nullptr);

    // A bar pair: its expense and income transactions, from the pair's frame.
    ZVReport* barReport = reportOfType(ZVReportType::barChart());
    ASSERT_NE(barReport, nullptr);
    barReport->setGroupingKeyPaths({ZVStatisticsGroupingKeyPath::periodKeyPath()});
    ZVBarChartController bars;
    QWidget barWindow;
    barWindow.resize(900, 500);
    ASSERT_TRUE(computeShown(&bars, barReport, barWindow));
    bars.view()->resize(barWindow.size());
    QCoreApplication::processEvents();
    ZVBarChart* chart = bars.barChart();
    chart->updateFrame();
    const ZVStatisticsItem* period = nullptr;
    // Takes the first period that has transactions, since an empty one could not tell a right
    // preview from a missing one.
    for (const ZVStatisticsItem* item : bars.statistics()->rootItem()->items())
        if (!period && item->key().kind() == ZVStatisticsGroupKey::Kind::Date && !item->transactions().isEmpty())
            period = item;
    ASSERT_NE(period, nullptr);
    const QRectF frame = chart->frameForItem(period);
    // Receives the frame from which the preview opens, which must be the whole pair and not just
    // the point asked for.
    QRectF source;
    EXPECT_EQ(previewed(chart->previewViewControllerForPoint(frame.center(), &source)), period->transactions());
    EXPECT_EQ(source, frame);
    // Arbitrary values that no pair's frame is likely to have, so any write to the rectangle would
    // show.
    source = QRectF(1, 2, 3, 4);
    EXPECT_EQ(chart->previewViewControllerForPoint(QPointF(chart->graphBounds().left() + 2, 100), &source), nullptr);
    EXPECT_EQ(source, QRectF(1, 2, 3, 4)) << "no pair leaves the source alone";
}

} // namespace
