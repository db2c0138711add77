/*
 * Opens the advanced filter editor from a filters bar and follows one editing session from start
 * to end. A clicked button filter is turned into a condition that the editor receives as its root.
 * Ending the sheet must detach the editor from the condition while the filter itself stays in
 * force.
 */
#include "editors/QBConditionsController.h"
#include "platform/QBUndoManager.h"
#include "rules/QBCompoundCondition.h"
#include "store/QBDatabaseManager.h"
#include "window/QBAttachedWindow.h"
#include "window/QBFiltersBar.h"
#include "window/QBFiltersBarData.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(QBFiltersBarAdvancedFilterTest, EditingStartsFromTheCurrentFilterInASheetThatEndsClean)
{
    QTemporaryDir folder;
    QBError error;
    // Declared before the window, so the database is still open while the window and its bar are
    // destroyed.
    auto manager = QBDatabaseManager::open<QBDatabaseManager>(QUrl::fromLocalFile(folder.filePath("bar.zdb")), nullptr,
                                                              false, false, &error);
    ASSERT_TRUE(manager) << error.message().toStdString();

    QWidget window;
    window.resize(800, 100);
    // The window owns the bar as its child, so the test does not delete it.
    auto* bar = new QBFiltersBar(&window);
    bar->resize(800, 25);
    bar->setAutosaveName(QStringLiteral("Transactions"));
    bar->loadConditionsController();
    ASSERT_TRUE(qobject_cast<QBConditionsController*>(bar->conditionsController()));
    auto flagged = std::make_shared<QBFilter>(QStringLiteral("Flagged"), QBFilterTypeButton,
                                              *QBPredicate::comparisonPredicate("flagged", "=", true));
    bar->setFilters({flagged});
    bar->setDatabaseManager(manager.get());
    window.show();
    ASSERT_TRUE(bar->editButton());
    EXPECT_TRUE(bar->editButton()->isVisibleTo(bar));

    // Makes the flagged filter current, so edit() has something to convert. Afterwards the bar's
    // values must be null, or the filter would apply twice.
    QTest::mouseClick(flagged->widget(), Qt::LeftButton);
    bar->edit();
    QBCompoundCondition* condition = bar->data()->condition();
    ASSERT_TRUE(condition);
    EXPECT_TRUE(bar->data()->values().isNull()) << "the filter became the condition";
    auto* editor = qobject_cast<QBConditionsController*>(bar->conditionsController());
    EXPECT_EQ(editor->rootCondition(), condition);
    auto* sheet = window.findChild<QBAttachedWindow*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->frameAutosaveName(), QStringLiteral("Advanced Filter"));

    sheet->endSheet();
    EXPECT_EQ(editor->rootCondition(), nullptr);
    EXPECT_EQ(bar->editButton()->state(), 1) << "a condition is in force";
    EXPECT_TRUE(editor->isViewLoaded());
    EXPECT_EQ(editor->view()->parentWidget(), nullptr) << "the editor's view is handed back";
}

} // namespace
