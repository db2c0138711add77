/*
 * Exercises a QBTemplateCell with two templates and records made in a RulesDocument, checking
 * which controls the row shows, when it replaces them and what it writes to the record. A test
 * loads a record with setObjectValue, which builds the row at once, and then changes it through a
 * menu action, a field or setName. Rebuilds caused by such changes are queued, so checks on the
 * new row follow runQueuedRebuilds, while the record itself can be read straight away.
 */
#include "../../rules/tests/RulesTestSupport.h"

#include <gtest/gtest.h>

#include "controls/QBPopUpButton.h"
#include "controls/QBTextField.h"
#include "editors/QBTemplateCell.h"
#include "platform/QBUserDefaults.h"
#include "rules/QBAction.h"
#include "rules/QBSimpleActionTemplate.h"
#include "rules/QBStringActionTemplate.h"
#include "rules/QBStringParameter.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>

namespace {

class TemplateCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order of insertion gives the pop-up its indexes: Plain is item 0 and Memo item 1,
        // which the tests use as bare numbers.
        templates.addObject(&plain, plain.name());
        templates.addObject(&memo, memo.name());
        cell.setTemplates(templates);
        cell.resize(600, 26);
    }

    static void runQueuedRebuilds()
    {
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    }

    // An unset value and a parameter that is no QBStringParameter both read as empty text, so a
    // comparison with QString() cannot tell them apart.
    static QString textOf(QBAction* action, int number)
    {
        auto* parameter = dynamic_cast<QBStringParameter*>(action->parameter(number));
        return parameter ? parameter->valueForKey(QStringLiteral("value")).toString() : QString();
    }

    // Members are destroyed in reverse order, so the cell goes first, while the templates it
    // points to and the document with its records still exist. Keep the cell declared last.
    RulesDocument document;
    const QBSimpleActionTemplate plain{QStringLiteral("Plain"), QStringLiteral("memo")};
    const QBStringActionTemplate memo{QStringLiteral("Memo"), QStringLiteral("memo"), {"payee", "category"}};
    QBTemplateCell::TemplateMap templates;
    QBTemplateCell cell;
};

TEST_F(TemplateCellTest, ShowsThePopUpAndTheControlsOfTheRecordsTemplate)
{
    QBAction* action = memo.createActionInDatabaseManager(document.manager());
    cell.setObjectValue(action);
    EXPECT_EQ(cell.selectedTemplate(), &memo);
    EXPECT_EQ(cell.templatesButton()->indexOfSelectedItem(), 1);
    const QStringList keys = cell.widgets().keys();
    ASSERT_EQ(keys.size(), 2);
    EXPECT_TRUE(qobject_cast<QBPopUpButton*>(cell.controlForKey(keys.at(0))));
    auto* field = qobject_cast<QBTextField*>(cell.controlForKey(keys.at(1)));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isBezeled());
    // Three views: the templates pop-up, then the two keyed controls.
    EXPECT_EQ(cell.rowViews().size(), 3);
}

TEST_F(TemplateCellTest, AKindChoiceKeepsTheKindPopUpAndReplacesTheOtherControls)
{
    QBAction* action = memo.createActionInDatabaseManager(document.manager());
    cell.setObjectValue(action);
    const QStringList before = cell.widgets().keys();
    auto* kind = qobject_cast<QBPopUpButton*>(cell.controlForKey(before.at(0)));
    ASSERT_TRUE(kind);
    // Held in a QPointer because the rebuild may delete the field, and a raw pointer could not be
    // asked about that afterwards.
    QPointer<QWidget> oldField = cell.controlForKey(before.at(1));

    // Item 1 turns the second control from a text field into a pop-up, and the parameter then
    // holds that pop-up's text, "payee".
    kind->itemsMenu()->actions().at(1)->trigger();
    EXPECT_EQ(cell.widgets().keys(), before) << "the rebuild waits for the event loop";
    runQueuedRebuilds();

    const QStringList after = cell.widgets().keys();
    ASSERT_EQ(after.size(), 2);
    // An equal key keeps its widget, so the menu whose action started the rebuild survives it; the
    // second key changes, so its control is made anew.
    EXPECT_EQ(after.at(0), before.at(0));
    EXPECT_EQ(cell.controlForKey(after.at(0)), kind);
    EXPECT_NE(after.at(1), before.at(1));
    EXPECT_TRUE(qobject_cast<QBPopUpButton*>(cell.controlForKey(after.at(1))));
    runQueuedRebuilds();
    // Either state passes: a deferred delete is not bound to run within bare processEvents calls,
    // so the field may be hidden yet still exist.
    EXPECT_TRUE(oldField.isNull() || !oldField->isVisible());
    EXPECT_EQ(textOf(action, 2), QStringLiteral("payee"));
}

TEST_F(TemplateCellTest, ChoosingAnotherTemplateRenamesTheRecordAndRebuildsItsControls)
{
    QBAction* action = memo.createActionInDatabaseManager(document.manager());
    cell.setObjectValue(action);
    // Kept only as an address to compare with; after the rebuild it may no longer be dereferenced.
    QWidget* memoField = cell.controlForKey(cell.widgets().keys().at(1));
    cell.templatesButton()->itemsMenu()->actions().at(0)->trigger();
    // The record is renamed within the trigger itself; only the row waits for the event loop.
    EXPECT_EQ(action->name(), QStringLiteral("Plain"));
    runQueuedRebuilds();
    EXPECT_EQ(cell.selectedTemplate(), &plain);
    // The key naming no control ("widget") is skipped; the label stays plain.
    const QString label = QStringLiteral("Label:lib:SimpleAction.value");
    auto* labelField = qobject_cast<QBTextField*>(cell.controlForKey(label));
    ASSERT_TRUE(labelField);
    EXPECT_FALSE(labelField->isBezeled());
    EXPECT_EQ(cell.controlForKey(QStringLiteral("widget")), nullptr);
    for (QWidget* view : cell.rowViews())
        EXPECT_NE(view, memoField);
}

TEST_F(TemplateCellTest, AnUnknownTemplateNameShowsNoSelectionAndNoControls)
{
    QBAction* action = memo.createActionInDatabaseManager(document.manager());
    cell.setObjectValue(action);
    action->setName(QStringLiteral("Gone"));
    runQueuedRebuilds();
    EXPECT_EQ(cell.selectedTemplate(), nullptr);
    EXPECT_EQ(cell.templatesButton()->indexOfSelectedItem(), -1);
    // The one view left is the templates pop-up, which stays so that another template can be
    // chosen.
    EXPECT_EQ(cell.rowViews().size(), 1);
}

TEST_F(TemplateCellTest, AQueuedRebuildForAnotherRecordDoesNothing)
{
    QBAction* first = memo.createActionInDatabaseManager(document.manager());
    QBAction* second = memo.createActionInDatabaseManager(document.manager());
    cell.setObjectValue(first);
    // Queues a rebuild while the cell shows the first record. The cell then moves on to the second
    // before the loop runs, so acting on the stale request would select Plain instead of Memo.
    first->setName(QStringLiteral("Plain"));
    cell.setObjectValue(second);
    runQueuedRebuilds();
    EXPECT_EQ(cell.selectedTemplate(), &memo);
    EXPECT_EQ(cell.widgets().keys(), memo.activeKeysForObject(second));
}

TEST_F(TemplateCellTest, ACellGoneBeforeItsQueuedRebuildIsSafe)
{
    QBAction* action = memo.createActionInDatabaseManager(document.manager());
    {
        QBTemplateCell transient;
        transient.setTemplates(templates);
        transient.setObjectValue(action);
        // The rebuild queued here is still pending when the cell is destroyed at the closing
        // brace, so the event loop later runs without its receiver.
        action->setName(QStringLiteral("Plain"));
    }
    runQueuedRebuilds();
    // There is no value to compare; getting here without a crash is the result.
    SUCCEED();
}

TEST_F(TemplateCellTest, TypingCommitsToTheDescriptionOnly)
{
    QBAction* action = memo.createActionInDatabaseManager(document.manager());
    cell.setObjectValue(action);
    auto* field = qobject_cast<QBTextField*>(cell.controlForKey(cell.widgets().keys().at(1)));
    ASSERT_TRUE(field);
    // A refresh from the record never writes back.
    QBTemplateCell::refreshControl(field, *cell.widgets().objects().at(1));
    EXPECT_EQ(textOf(action, 2), QString());
    // The text is set from code, so the signal is emitted by hand in place of a user's commit. The
    // tags must arrive in the record as typed, not interpreted as rich text.
    field->setStringValue(QStringLiteral("<b>Rent</b>"));
    emit field->action(field);
    EXPECT_EQ(textOf(action, 2), QStringLiteral("<b>Rent</b>"));
}

TEST_F(TemplateCellTest, TheRowIsLaidOutWithMarginsAndMinimumWidths)
{
    QBAction* action = memo.createActionInDatabaseManager(document.manager());
    cell.setObjectValue(action);
    // Shown and given an event pass so that the views have their final geometry before it is
    // measured.
    cell.show();
    QCoreApplication::processEvents();
    const QImage image = cell.grab().toImage();
    // A grab is measured in device pixels: a 600 wide cell gives 1200 at a ratio of 2.
    EXPECT_EQ(image.width(), cell.width() * image.devicePixelRatio());
    const QList<QWidget*> views = cell.rowViews();
    ASSERT_EQ(views.size(), 3);
    for (QWidget* view : views)
        EXPECT_GE(view->width(), QBTemplateCell::MinimumControlWidth);
    // QRect::right() is x + width - 1, hence the extra 1: a view at x 10 with width 50 has right()
    // 59, and a neighbour at x 64 leaves a gap of 64 - 59 - 1 = 4.
    for (qsizetype index = 1; index < views.size(); ++index)
        EXPECT_EQ(views.at(index)->x() - views.at(index - 1)->geometry().right() - 1, QBTemplateCell::Margin);
    EXPECT_LE(views.last()->geometry().right() + 1, cell.width() - QBTemplateCell::Margin);
    EXPECT_EQ(views.at(1)->y() + views.at(1)->height() / 2, views.at(0)->y() + views.at(0)->height() / 2);
}

TEST_F(TemplateCellTest, TheFontSizeDefaultResizesEveryControlShown)
{
    QBAction* action = memo.createActionInDatabaseManager(document.manager());
    cell.setObjectValue(action);
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // No event pass follows, so the cell has to apply a changed font size synchronously.
    defaults->setDouble(13, QBTemplateCell::FontSizeKey);
    for (QWidget* view : cell.rowViews())
        EXPECT_DOUBLE_EQ(view->font().pointSizeF(), 13);
    defaults->setDouble(11, QBTemplateCell::FontSizeKey);
    for (QWidget* view : cell.rowViews())
        EXPECT_DOUBLE_EQ(view->font().pointSizeF(), 11);
    // The defaults are shared by the whole process; a value left here would change the fonts in
    // tests that run later.
    defaults->removeObjectForKey(QBTemplateCell::FontSizeKey);
}

} // namespace
