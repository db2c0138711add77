/*
 * Drives the report editor through its own widgets, in place of a user, and checks the report
 * behind it. The fixture gives the editor one report and a manager; each test then changes a combo
 * box, button, menu or list and reads the result back from the report. Undo is checked in both
 * directions, since the report and the widget showing it must return to the same value. The last
 * test takes the report away and expects the editor to empty and disable itself.
 */
#include "shell/ZVReportController.h"

#include "ZVModelTestSupport.h"

#include "editors/QBConditionsController.h"
#include "platform/QBUndoManager.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"

#include <QAction>
#include <QFormLayout>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using K = ZVStatisticsGroupingKeyPath;

class ZVReportControllerTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the currencies and the report below are created with
        // its manager.
        ZVModelTest::SetUp();
        // The euro is added before the dollar, and the currency step of the first test counts on
        // that order when it picks index 1.
        euro = addCurrency(QStringLiteral("EUR"));
        dollar = addCurrency(QStringLiteral("USD"));
        report = ZVReport::createDefaultReport(ZVReportType::splitsReport(), manager.get());
        editor.setDatabaseManager(manager.get());
        editor.setReport(report);
        editor.view()->show();
    }
    void choose(QComboBox* button, int index)
    {
        button->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand to stand in for a click.
        emit button->activated(index);
    }
    QStringList levels() const
    {
        QStringList names;
        for (const ZVStatisticsGroupingKeyPath* keyPath : report->groupingKeyPaths())
            names << keyPath->name();
        return names;
    }

    ZVCurrency* euro = nullptr;
    ZVCurrency* dollar = nullptr;
    ZVReport* report = nullptr;
    ZVReportController editor;
};

TEST_F(ZVReportControllerTest, TheTypeShowsItsOptionsAndEachChangeIsOneStep)
{
    QBUndoManager* undo = manager->undoManager();
    // Pairs a report type with the option widgets that must show for it; a false entry means the
    // widget has to be hidden, not merely disabled.
    struct Case {
        const ZVReportType* type;
        bool comparison, periods, byParent;
    };
    const Case cases[] = {
        {ZVReportType::splitsReport(), false, true, false},     {ZVReportType::comparativeReport(), true, true, false},
        {ZVReportType::taxesReport(), false, false, false},     {ZVReportType::pieChart(), false, true, true},
        {ZVReportType::barChart(), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->name().toStdString());
        // The entry is found by the type name in its item data, so neither the order of the pop-up
        // nor its displayed text matters.
        choose(editor.typeButton(), editor.typeButton()->findData(c.type->name()));
        EXPECT_EQ(report->type(), c.type);
        // isVisibleTo asks whether the widget would show if the view did, so the result does not
        // depend on the state of the window.
        EXPECT_EQ(editor.comparisonKeyPathButton()->isVisibleTo(editor.view()), c.comparison);
        EXPECT_EQ(editor.addTotalPeriodButton()->isVisibleTo(editor.view()), c.periods);
        EXPECT_EQ(editor.addAveragePeriodButton()->isVisibleTo(editor.view()), c.periods);
        EXPECT_EQ(editor.groupsByParentButton()->isVisibleTo(editor.view()), c.byParent);
    }
    // Undo walks the types back, the pop-up following.
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit Report"));
    // The loop ended on the bar chart, so one step back must land on the pie chart, the case just
    // before it.
    undo->undo();
    EXPECT_EQ(report->type(), ZVReportType::pieChart());
    EXPECT_EQ(editor.typeButton()->currentData().toString(), QStringLiteral("PieChart"));

    choose(editor.currencyButton(), 1);
    EXPECT_EQ(report->currency(), dollar);
    // The starting value is read instead of assumed, so the checks hold whichever way a default
    // report begins.
    const bool total = report->addTotalPeriod();
    editor.addTotalPeriodButton()->click();
    EXPECT_EQ(report->addTotalPeriod(), !total);
    // Only the click is taken back. The dollar chosen just before it stays, which shows that the
    // two edits are separate steps.
    undo->undo();
    EXPECT_EQ(report->addTotalPeriod(), total);
    EXPECT_EQ(editor.addTotalPeriodButton()->isChecked(), total);
    EXPECT_EQ(report->currency(), dollar);
}

TEST_F(ZVReportControllerTest, LevelsAreAddedFromTheUnusedOnesReorderedAndRemoved)
{
    // Replaces the default levels with a single known one, so the unused levels can be counted
    // from here.
    report->setGroupingKeyPaths({K::periodKeyPath()});
    EXPECT_FALSE(editor.addableGroupingKeyPaths().contains(QStringLiteral("PeriodKeyPath")));
    const qsizetype unused = editor.addableGroupingKeyPaths().size();
    // The menu offers exactly the unused levels; choosing one appends it.
    QMenu* menu = editor.addGroupingKeyPathButton()->menu();
    ASSERT_EQ(menu->actions().size(), unused);
    // Choosing rebuilds the menu: its old actions are gone once one is triggered.
    for (QAction* item : menu->actions())
        if (item->data().toString() == QStringLiteral("CategoryKeyPath")) {
            item->trigger();
            break;
        }
    EXPECT_EQ(levels(), (QStringList{"PeriodKeyPath", "CategoryKeyPath"}));
    // The same menu object is read again: it is refilled in place, and the level just used has
    // left it.
    EXPECT_EQ(menu->actions().size(), unused - 1);
    editor.addGroupingKeyPath(QStringLiteral("OwnerKeyPath"));
    EXPECT_EQ(editor.groupingKeyPathsView()->count(), 3);

    // Moving a row in the list stores the new order.
    QListWidget* list = editor.groupingKeyPathsView();
    // Qt counts the target row before the move, so 3 means after the last of the three rows.
    // Period, Category, Owner becomes Category, Owner, Period.
    list->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3);
    EXPECT_EQ(levels(), (QStringList{"CategoryKeyPath", "OwnerKeyPath", "PeriodKeyPath"}));

    // Delete removes the selected level, which the menu offers again; undo brings it back.
    list->setFocus();
    // Row 1 is the Owner level after the move above.
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(levels(), (QStringList{"CategoryKeyPath", "PeriodKeyPath"}));
    EXPECT_TRUE(editor.addableGroupingKeyPaths().contains(QStringLiteral("OwnerKeyPath")));
    // One undo restores the deleted level at its old place in the middle and leaves the earlier
    // move alone.
    manager->undoManager()->undo();
    EXPECT_EQ(levels(), (QStringList{"CategoryKeyPath", "OwnerKeyPath", "PeriodKeyPath"}));
    EXPECT_EQ(list->count(), 3);
}

TEST_F(ZVReportControllerTest, TheConditionEditorsShowTheReportsConditionsAndNothingWithoutAReport)
{
    EXPECT_EQ(editor.transactionsConditionController()->rootCondition(), report->transactionsCondition());
    EXPECT_EQ(editor.splitsConditionController()->rootCondition(), report->splitsCondition());
    editor.setReport(nullptr);
    EXPECT_FALSE(editor.typeButton()->isEnabled());
    EXPECT_FALSE(editor.nameField()->isEnabled());
    EXPECT_EQ(editor.transactionsConditionController()->rootCondition(), nullptr);
}

} // namespace
