/*
 * Drives the budget editor sheet as a user would and compares the items and periods it leaves
 * behind. open() attaches the sheet to the fixture's window and returns its editor; a command then
 * raises an alert, which answer() finds by name and clicks. Both helpers run the event loop so
 * that the results are in place before the checks. Undo is called once after an answer to show
 * that the whole change was a single step.
 */
#include "budgets/tests/ZVBudgetComputationsTestSupport.h"

#include "budgets/screens/ZVAbstractBudgetController.h"
#include "budgets/screens/ZVBudgetController.h"
#include "controls/QBAlert.h"
#include "controls/QBDateField.h"
#include "platform/QBUndoManager.h"
#include "window/QBAttachedWindow.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ZVBudgetEditorTest : public ZVBudgetComputationsTest {
protected:
    void TearDown() override
    {
        // The pointer is null if the sheet has already been destroyed. One still open is cancelled
        // here, before the base class tears down the data it shows.
        if (sheet)
            sheet->cancelSheet();
        // Carries out pending deleteLater() calls now, while the test's data still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZVBudgetComputationsTest::TearDown();
    }
    // Returns null when there is no sheet or its root controller is of another type, so callers
    // assert on the result.
    ZVBudgetController* open(ZVBudget* budget)
    {
        window.show();
        sheet = ZVAbstractBudgetController::editNode(budget, &window);
        QCoreApplication::processEvents();
        return sheet ? dynamic_cast<ZVBudgetController*>(sheet->rootViewController()) : nullptr;
    }
    // The alert of that name, answered with its button of that index.
    void answer(const QString& name, qsizetype index)
    {
        auto* alert = window.findChild<QBAlert*>(name);
        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // goes on.
        ASSERT_TRUE(alert) << name.toStdString();
        ASSERT_LT(index, alert->buttons().size());
        QTest::mouseClick(alert->buttons()[index], Qt::LeftButton);
        QCoreApplication::processEvents();
        // An answered alert waiting for deletion goes now, so a later search for the same name
        // cannot find it in place of a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Null when no date alert is open.
    QBDateField* dateField() const
    {
        auto* alert = window.findChild<QBAlert*>(QStringLiteral("modifyDatesAlert"));
        return alert ? alert->findChild<QBDateField*>(QStringLiteral("date")) : nullptr;
    }

    QWidget window;
    QPointer<QBAttachedWindow> sheet;
};

// An item that was there before the sheet opened asks whether its past
// periods take the new amount; one added through the sheet takes it
// everywhere unasked; the stored amount asks nothing. Each answer is one step.
TEST_F(ZVBudgetEditorTest, AmountOfAnEarlierItemAsksWhetherPastPeriodsChange)
{
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* item = addItem(budget, food, QStringLiteral("-100"));
    // January lies before the current month and July after it, so the two show whether an answer
    // reaches past periods.
    ZVBudgetItemPeriod* january = periodOf(item, day(2026, 1, 5));
    ZVBudgetItemPeriod* july = periodOf(item, day(2026, 7, 5));
    ZVBudgetController* editor = open(budget);
    ASSERT_TRUE(editor);

    ASSERT_TRUE(editor->setItemAmount(item, QStringLiteral("150")));
    ASSERT_TRUE(editor->amountQuestion());
    // Asking alone writes nothing; the old amount stands until the alert is answered.
    EXPECT_EQ(item->amount(), decimal(QStringLiteral("-100")));
    // The first button spares the past: January keeps -100 while July takes -150. The amount was
    // typed as 150 and is stored negative because the item is an expense.
    answer(QStringLiteral("modifyItemAmountAlert"), 0);
    EXPECT_EQ(item->amount(), decimal(QStringLiteral("-150")));
    EXPECT_EQ(january->amount(), decimal(QStringLiteral("-100")));
    EXPECT_EQ(july->amount(), decimal(QStringLiteral("-150")));

    // The amount already stored is accepted without a question, whereas unreadable text is refused
    // with false.
    EXPECT_TRUE(editor->setItemAmount(item, QStringLiteral("150")));
    EXPECT_FALSE(editor->amountQuestion());
    EXPECT_FALSE(editor->setItemAmount(item, QStringLiteral("abc")));
    EXPECT_FALSE(editor->amountQuestion());

    ASSERT_TRUE(editor->setItemAmount(item, QStringLiteral("200")));
    // The second button changes the past as well, so January and July both become -200.
    answer(QStringLiteral("modifyItemAmountAlert"), 1);
    EXPECT_EQ(january->amount(), decimal(QStringLiteral("-200")));
    EXPECT_EQ(july->amount(), decimal(QStringLiteral("-200")));
    // One undo brings back two different amounts, -100 and -150, so each period returns to its own
    // earlier value.
    undo();
    EXPECT_EQ(january->amount(), decimal(QStringLiteral("-100")));
    EXPECT_EQ(july->amount(), decimal(QStringLiteral("-150")));

    ZVBudgetItem* added = editor->addItem(false);
    ASSERT_TRUE(added);
    // The period is fetched before the amount is set, so the check below shows an existing period
    // taking the new amount without a question.
    ZVBudgetItemPeriod* first = added->periodForDate(added->startDate(), true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(editor->setItemAmount(added, QStringLiteral("40")));
    EXPECT_FALSE(editor->amountQuestion());
    EXPECT_EQ(first->amount(), decimal(QStringLiteral("-40")));

    // Removed while asked: the answer writes nothing.
    ASSERT_TRUE(editor->setItemAmount(item, QStringLiteral("300")));
    // The alert stays open while its item is removed. The -150 expected after the answer is what
    // the undo above left.
    editor->removeItem(item);
    answer(QStringLiteral("modifyItemAmountAlert"), 1);
    EXPECT_EQ(item->amount(), decimal(QStringLiteral("-150")));
}

// The date commands work on the selected items only, each answer one step:
// an emptied start changes nothing, an emptied end lets the items run on.
TEST_F(ZVBudgetEditorTest, DateCommandsChangeTheSelectedItems)
{
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    ZVBudgetItem* groceries = addItem(budget, food, QStringLiteral("-100"));
    ZVBudgetItem* dining = addItem(budget, restaurant, QStringLiteral("-50"));
    // Never selected, so its dates must stay as they are through all the commands.
    ZVBudgetItem* spare = addItem(budget, nullptr, QStringLiteral("-10"));
    ZVBudgetController* editor = open(budget);
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->modifyStartDateButton()->isEnabled());
    EXPECT_FALSE(editor->modifyEndDateButton()->isEnabled());
    QTableWidget* table = editor->itemsTable();
    // Two cells of the first column are widened to whole rows by the Rows flag. The assertion that
    // follows confirms that these rows are groceries and dining.
    table->selectionModel()->select(QItemSelection(table->model()->index(0, 0), table->model()->index(1, 0)),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(editor->selectedItems(), (QList<ZVBudgetItem*>{groceries, dining}));
    ASSERT_TRUE(editor->modifyStartDateButton()->isEnabled());

    QTest::mouseClick(editor->modifyStartDateButton(), Qt::LeftButton);
    ASSERT_TRUE(dateField());
    // The items start on 1 January, so the proposed 1 June is not taken from them.
    EXPECT_EQ(dateField()->objectValue().toDateTime().date(), QDate(2026, 6, 1));
    dateField()->setObjectValue(day(2026, 3, 1));
    answer(QStringLiteral("modifyDatesAlert"), 0);
    EXPECT_EQ(groceries->startDate(), day(2026, 3, 1));
    EXPECT_EQ(dining->startDate(), day(2026, 3, 1));
    EXPECT_EQ(spare->startDate(), day(2026, 1, 1));
    // A single undo returns both items to 1 January.
    undo();
    EXPECT_EQ(groceries->startDate(), day(2026, 1, 1));
    EXPECT_EQ(dining->startDate(), day(2026, 1, 1));

    editor->modifyStartDate();
    dateField()->setText(QString());
    answer(QStringLiteral("modifyDatesAlert"), 0);
    EXPECT_EQ(groceries->startDate(), day(2026, 1, 1));

    editor->modifyEndDate();
    ASSERT_TRUE(dateField());
    EXPECT_EQ(dateField()->objectValue().toDateTime().date(), QDate(2026, 6, 30));
    // Confirmed untouched, the field applies the end it proposed, 30 June, to both selected items.
    answer(QStringLiteral("modifyDatesAlert"), 0);
    EXPECT_EQ(groceries->endDate().date(), QDate(2026, 6, 30));
    EXPECT_EQ(dining->endDate().date(), QDate(2026, 6, 30));
    editor->modifyEndDate();
    dateField()->setText(QString());
    // The second button cancels, so the emptied field is not applied and the end date stays.
    answer(QStringLiteral("modifyDatesAlert"), 1);
    EXPECT_TRUE(groceries->endDate().isValid()) << "cancelled";
    editor->modifyEndDate();
    dateField()->setText(QString());
    answer(QStringLiteral("modifyDatesAlert"), 0);
    // An invalid date stands for no end. The spare item never had one and still has none.
    EXPECT_FALSE(groceries->endDate().isValid());
    EXPECT_FALSE(dining->endDate().isValid());
    EXPECT_FALSE(spare->endDate().isValid());
}

// A budget deleted while its sheet is open: the sheet ends, writing nothing more.
TEST_F(ZVBudgetEditorTest, SheetEndsWhenItsBudgetIsDeleted)
{
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    // These locals hide the fixture's members of the same names, so TearDown() finds no sheet to
    // cancel here.
    QWidget window;
    window.show();
    QPointer<QBAttachedWindow> sheet = ZVAbstractBudgetController::editNode(budget, &window);
    ASSERT_TRUE(sheet);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dynamic_cast<ZVBudgetController*>(sheet->rootViewController()));
    EXPECT_TRUE(sheet->isVisible());
    budget->deleteObject(true);
    QCoreApplication::processEvents();
    // At this point the sheet may be either gone or merely hidden; only after the deferred
    // deletions below must it be destroyed.
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
}

} // namespace
