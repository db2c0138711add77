/*
 * Drives the transaction screen as a user would, with real key presses, mouse clicks and filter
 * fields, and checks the resulting rows, editor and stored data. One fixture hosts a transactions
 * controller in a bare window over a small test database. The other opens a whole household
 * document and reaches the screen through its sidebar. Edits reach the list through its observer,
 * so the helpers run the observer's pending updates before they read rows. Between the two
 * fixtures stands a separate calculation of balances and forecasts, against which the last test
 * compares the graph.
 */
#include "TransactionListTestSupport.h"
#include "ZVWindowWalkTest.h"

#include "ZVHouseholdData.h"
#include "accounts/ZVBankStatement.h"
#include "document/QBDocumentController.h"
#include "library/ZVLibrary.h"
#include "shell/ZVBankStatementsController.h"
#include "shell/ZVBankStatementsDataSource.h"
#include "shell/ZVDocument.h"
#include "shell/ZVDocumentWindow.h"
#include "shell/ZVLibraryController.h"
#include "window/QBTreeNode.h"

#include "accounts/ZVCategory.h"
#include "controls/QBAlert.h"
#include "controls/QBCollapsingView.h"
#include "controls/QBCurrencyField.h"
#include "controls/QBDateField.h"
#include "controls/QBTextField.h"
#include "foundation/QBDateExtensions.h"
#include "transaction-list/ZVBalanceGraphView.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "platform/QBExpression.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVTransactionStatus.h"
#include "window/QBFiltersBar.h"
#include "window/QBFiltersBarData.h"
#include "window/QBGroupCell.h"
#include "controls/QBPopover.h"
#include "window/QBSavedCondition.h"
#include "window/QBSortDescriptorsController.h"
#include "window/QBSection.h"
#include "window/QBTableHeaderView.h"
#include "transaction-editor/ZVTransactionController.h"
#include "transaction-list/ZVTransactionCell.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsPreviewController.h"
#include "window/QBOutlineView.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPdfWriter>
#include <QProcess>
#include <QSplitter>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The controller's view is a child of the window, and the two are owned separately, so their order
// of creation and release matters. The transaction pointers stay null until bookMonth() fills
// them; a test that doesn't call it must book its own rows.
class ZVTransactionsWalkTest : public TransactionListTest {
protected:
    void SetUp() override
    {
        TransactionListTest::SetUp();
        // A new transaction takes its date from this default, which is why the first test can
        // expect 2 May 2026. Both defaults are set before each test, so that a value left by an
        // earlier one doesn't decide the result.
        QBUserDefaults::standardUserDefaults()->setObject(day(2026, 5, 2), ZVAbstractTransactionsDataSource::ZVLastEnteredDate);
        // With the confirmation suppressed, no alert would appear and the delete test would have
        // nothing to answer.
        QBUserDefaults::standardUserDefaults()->setBool(false, QBTreeNodesDataSource::SuppressRemoveConfirmationKey);
        food = addCategory(QStringLiteral("Food"));
        controller = std::make_unique<ZVTransactionsController>();
        // The database manager comes before the accounts, and both before view() is asked for, so
        // the screen is set up on its data when it joins the window.
        controller->setDatabaseManager(manager.get());
        controller->setAccounts({current});
        window = std::make_unique<QWidget>();
        controller->view()->setParent(window.get());
        // The document window's menus own these keys; the screen has no copy of them.
        addWindowCommand(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { controller->masterDataSource()->addTransaction(); });
        addWindowCommand(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { controller->undo(); });
        addWindowCommand(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { controller->redo(); });
        window->resize(900, 700);
        window->show();
        // The key commands are window shortcuts, which Qt runs only in the active window, so the
        // window must be active and exposed before a test sends keys.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The chooser is static and outlives the fixture, and the one set by a test captures that
        // fixture. It is emptied first so that no later test calls into a destroyed object.
        ZVAbstractTransactionsDataSource::setCategoryChooser({});
        // The controller goes before the window. The other way round, the window's destructor
        // would delete the view as its child while the controller still worked with it.
        controller.reset();
        window.reset();
        TransactionListTest::TearDown();
    }
    // Puts the action on the window and not on the screen's view, as a document window's menu
    // would. The window owns the action, so both go together.
    void addWindowCommand(const QKeySequence& keys, const std::function<void()>& run)
    {
        auto* action = new QAction(window.get());
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, run);
        window->addAction(action);
    }
    ZVTransactionController* editor() const { return controller->transactionController(); }
    // Runs the observer's updates before reading, so the rows include changes made just before the
    // call. Some tests call it only for that effect and drop the result.
    QList<ZVTransaction*> listed() const
    {
        controller->masterDataSource()->observer()->makeUpdates();
        return controller->masterDataSource()->transactions();
    }
    // Sorted by name, so tests can compare the set of rows whatever order the list is in. Expected
    // lists must therefore be written in alphabetical order.
    QStringList listedNames() const
    {
        QStringList names;
        for (ZVTransaction* transaction : listed())
            names << transaction->name();
        names.sort();
        return names;
    }
    QBFiltersBar* bar() const { return controller->filtersBar(); }
    // Gives null for a filter the bar doesn't have. A cast of the result then gives null too, so
    // one check covers a missing filter and a widget of the wrong type.
    QWidget* widgetOf(const QString& filter) const
    {
        QBFilter* found = bar()->filterNamed(filter);
        return found ? found->widget() : nullptr;
    }
    // Setting the text in code isn't a user's edit, so the bar is told to filter with the field as
    // the sender. A failed assertion leaves only this helper, and the calling test goes on.
    void typeInFilter(const QString& filter, const QString& text)
    {
        auto* field = qobject_cast<QBTextField*>(widgetOf(filter));
        ASSERT_TRUE(field) << filter.toStdString();
        field->setStringValue(text);
        bar()->filter(field);
    }
    // The screen's row of the transaction, as the outline view shows it.
    QModelIndex rowOf(const ZVTransaction* transaction) const
    {
        QBOutlineView* outline = controller->treeView();
        for (int row = 0; row < outline->numberOfRows(); ++row) {
            const QModelIndex index = outline->indexForRow(row);
            QBTreeNode* node = controller->nodeForIndex(index);
            if (node && node->representedObject() == transaction)
                return index;
        }
        return {};
    }
    // The status is set after booking. Callers wrap several of these in one step, so that the rows
    // and their statuses are undone together.
    ZVTransaction* bookWithStatus(ZVAccount* account, const QString& name, const char* amount, const QDateTime& date,
                                  const ZVTransactionStatus* status)
    {
        ZVTransaction* made = book(account, name, amount, date);
        made->setStatus(status);
        return made;
    }
    // Rent and Salary cleared in March, Coffee entered and Refund canceled in April.
    void bookMonth()
    {
        step([&] {
            rent = bookWithStatus(current, QStringLiteral("Rent"), "-400", day(2026, 3, 1), ZVTransactionStatus::clearedStatus());
            salary = bookWithStatus(current, QStringLiteral("Salary"), "2000", day(2026, 3, 25),
                                    ZVTransactionStatus::clearedStatus());
            coffee = bookWithStatus(current, QStringLiteral("Coffee"), "-3", day(2026, 4, 2), ZVTransactionStatus::createdStatus());
            refund = bookWithStatus(current, QStringLiteral("Refund"), "150", day(2026, 4, 10),
                                    ZVTransactionStatus::canceledStatus());
        });
        ASSERT_EQ(listed().size(), 4);
    }
    ZVTransaction* rent = nullptr;
    ZVTransaction* salary = nullptr;
    ZVTransaction* coffee = nullptr;
    ZVTransaction* refund = nullptr;
    // Types through the line editor as a user would. A field not yet in edit has no editor, so it
    // is given the focus first. Selecting everything makes the new text replace the old, and
    // Return ends the edit and commits it.
    static void type(QBTextField* field, const QString& text)
    {
        QLineEdit* editor = field->currentEditor();
        if (!editor) {
            field->makeFirstResponder();
            editor = field->currentEditor();
        }
        ASSERT_TRUE(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Gives the list the focus before every key, since a text field in edit would take keys such
    // as Ctrl+Z or Delete for itself. Control is the default modifier; plain keys need
    // Qt::NoModifier passed.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QApplication::setActiveWindow(window.get());
        controller->treeView()->setFocus();
        QTest::keyClick(controller->treeView(), Qt::Key(key), modifiers);
    }

    ZVCategory* food = nullptr;
    std::unique_ptr<ZVTransactionsController> controller;
    std::unique_ptr<QWidget> window;
};

// Follows one transaction from Ctrl+N through the editor to the stored document and back through
// undo. The edits are made in a fixed order, new row, name, amount, category, because the undo
// checks at the end depend on it.
TEST_F(ZVTransactionsWalkTest, EnterSaveReopenAndUndo)
{
    press(Qt::Key_N);
    const QList<ZVTransaction*> listed = controller->masterDataSource()->transactions();
    ASSERT_EQ(listed.size(), 1);
    ZVTransaction* bakery = listed.first();
    EXPECT_EQ(bakery->date(), day(2026, 5, 2));
    EXPECT_EQ(editor()->transactions(), QList<ZVTransaction*>{bakery});
    EXPECT_TRUE(editor()->nameField()->isInEdit()) << "the name field takes the focus";

    type(editor()->nameField(), QStringLiteral("Bakery"));
    type(editor()->amountField(), QStringLiteral("12.50"));
    // Stands in for the category picker: it answers at once with Food, so setCategory() finishes
    // without a window to operate.
    ZVAbstractTransactionsDataSource::setCategoryChooser(
        [this](ZVAbstractTransactionsDataSource*, QWidget*, const ZVAbstractTransactionsDataSource::CategorySelectHandler& select) {
            select(food);
        });
    editor()->setCategory();
    EXPECT_EQ(bakery->name(), "Bakery");
    EXPECT_EQ(bakery->amount(), decimal("-12.50")) << "amounts are debits by default";
    EXPECT_EQ(bakery->category(), food);

    // The row shows through the list's transaction cell; the screen draws offscreen.
    controller->masterDataSource()->observer()->makeUpdates();
    QBTreeNode* node = controller->masterDataSource()->nodeWithID(bakery->ID());
    ASSERT_TRUE(node);
    auto* cell = qobject_cast<ZVTransactionCell*>(controller->masterDataSource()->viewForItem(node, QString()));
    ASSERT_TRUE(cell);
    // The cell is given its transaction by hand, because here it is asked for directly and not by
    // the outline view while drawing.
    cell->setObjectValue(bakery);
    EXPECT_TRUE(cell->statusButton() && cell->transactionView());
    EXPECT_TRUE(cell->drawnTexts().first().contains("Bakery"));
    EXPECT_TRUE(cell->drawnTexts().first().contains("Food"));
    EXPECT_FALSE(window->grab().isNull());

    QBError error;
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error)) << error.message().toStdString();
    {
        // A second manager reads the saved document, so these values come from storage and not
        // from the objects in memory. The block ends its life before the first manager goes on
        // with undo.
        std::unique_ptr<ZVDatabaseManager> reopened = openDocument(QStringLiteral("test.zdb"), true);
        ASSERT_TRUE(reopened);
        const QList<ZVTransaction*> stored = reopened->objectsOfClass<ZVTransaction>();
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first()->name(), "Bakery");
        EXPECT_EQ(stored.first()->amount(), decimal("-12.50"));
        ASSERT_TRUE(stored.first()->category());
        EXPECT_EQ(stored.first()->category()->name(), "Food");
        EXPECT_EQ(stored.first()->account()->name(), "Current");
    }

    press(Qt::Key_Z);
    EXPECT_EQ(bakery->category(), nullptr) << "one undo takes back the last edit";
    // Only the category may be gone. An amount that became empty or zero here would mean that the
    // undo took back more than one edit.
    EXPECT_EQ(bakery->amount().isNaN() || bakery->amount().isZero(), false);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(bakery->category(), food) << "and redo brings it back";
    // Four edits were made and the redo put the last one back, so four undos are needed: category,
    // amount, name, then the new row itself.
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Z);
    controller->masterDataSource()->observer()->makeUpdates();
    EXPECT_TRUE(controller->masterDataSource()->transactions().isEmpty()) << "more undos remove the transaction";
}

// Answers the same Delete key first with cancel and then with OK. The deleted object stays
// readable through its pointer, and one undo clears its deleted flag.
TEST_F(ZVTransactionsWalkTest, DeleteAsksFirst)
{
    ZVTransaction* rent = nullptr;
    step([&] { rent = book(current, QStringLiteral("Rent"), "-400", day(2026, 5, 1)); });
    controller->masterDataSource()->observer()->makeUpdates();
    controller->masterDataSource()->setSelectedObjects({rent});
    ASSERT_EQ(controller->selectedTransactions(), QList<ZVTransaction*>{rent});

    // Queues the answer before the key is pressed. The timer fires once events are processed,
    // either in a loop the alert runs itself or in the short wait that follows, so the test can't
    // hang on an open alert.
    const auto answer = [](bool confirm) {
        QTimer::singleShot(0, [confirm] {
            // The alert may hang below the application object or below a top-level window, so both
            // are searched and the first match is kept.
            auto* alert = qApp->findChild<QBAlert*>(QStringLiteral("QBRemoveConfirmation"));
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (!alert)
                    alert = widget->findChild<QBAlert*>(QStringLiteral("QBRemoveConfirmation"));
            ASSERT_TRUE(alert);
            ASSERT_EQ(alert->buttons().size(), 2);
            // OK first, the cancel button last.
            (confirm ? alert->buttons().first() : alert->buttons().last())->click();
        });
    };
    answer(false);
    press(Qt::Key_Delete, Qt::NoModifier);
    QTest::qWait(20);
    EXPECT_FALSE(rent->isDeleted()) << "cancelled";
    answer(true);
    press(Qt::Key_Delete, Qt::NoModifier);
    QTest::qWait(20);
    EXPECT_TRUE(rent->isDeleted());
    press(Qt::Key_Z);
    EXPECT_FALSE(rent->isDeleted());
}

// The two rows belong to different accounts, which shows that the preview goes by the given
// transactions and not by an account. A second call replaces the earlier rows and doesn't add to
// them.
TEST_F(ZVTransactionsWalkTest, ThePreviewShowsExactlyTheGivenTransactions)
{
    ZVTransaction* a = nullptr;
    ZVTransaction* b = nullptr;
    step([&] {
        a = book(current, QStringLiteral("A"), "1", day(2026, 1, 1));
        b = book(savings, QStringLiteral("B"), "2", day(2026, 2, 1));
    });
    ZVTransactionsPreviewController preview;
    preview.setDatabaseManager(manager.get());
    ASSERT_TRUE(preview.view());
    preview.setTransactions(QList<ZVTransaction*>{a, b});
    preview.masterDataSource()->observer()->makeUpdates();
    EXPECT_EQ(preview.masterDataSource()->transactions().size(), 2);
    preview.setTransactions(QSet<ZVTransaction*>{b});
    preview.masterDataSource()->observer()->makeUpdates();
    EXPECT_EQ(preview.masterDataSource()->transactions(), QList<ZVTransaction*>{b});
    // The list of given rows offers no command to add a transaction.
    EXPECT_FALSE(preview.masterDataSource()->validateMenuItem("add:"));
    const QPixmap shot = preview.view()->grab();
    EXPECT_FALSE(shot.isNull());
}

// Searches only below the screen's view. The fixture's own actions for the same keys sit on the
// window, one level up, so they aren't found here.
TEST_F(ZVTransactionsWalkTest, TheScreenLeavesNewUndoAndRedoToTheMenus)
{
    // A second action on the same keys makes Qt call the shortcut ambiguous and run neither.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::CTRL | Qt::Key_Z),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)})
        for (QAction* action : controller->view()->findChildren<QAction*>())
            EXPECT_NE(action->shortcut(), keys) << action->objectName().toStdString();
}

// Filters combine, so a row must meet all that are set. The states of the "All" button are checked
// along the way: 1 while nothing is filtered, 0 as soon as a filter is on.
TEST_F(ZVTransactionsWalkTest, TheFiltersBarFiltersByStatusAmountAndDatesAndAllGivesTheListBack)
{
    bookMonth();
    ASSERT_TRUE(bar());
    auto* layout = controller->view()->layout();
    EXPECT_LT(layout->indexOf(bar()), layout->indexOf(controller->view()->findChild<QBTableHeaderView*>()))
        << "the bar sits above the header";
    EXPECT_EQ(bar()->dataSource(), controller->masterDataSource());
    EXPECT_TRUE(bar()->showsSortButton());
    EXPECT_TRUE(bar()->sortButton());
    EXPECT_TRUE(bar()->allowsCustomization());
    EXPECT_TRUE(bar()->savedConditionsController());
    EXPECT_TRUE(bar()->conditionsController());
    ASSERT_TRUE(bar()->data()) << "the state is the document's";
    for (const char* name : {"Pending", "Cleared", "Canceled", "MinAmount", "MaxAmount", "StartDate", "EndDate"})
        EXPECT_TRUE(widgetOf(QString::fromLatin1(name))) << name;
    ASSERT_TRUE(bar()->allButton());
    EXPECT_EQ(bar()->allButton()->state(), 1);

    auto* cleared = qobject_cast<QAbstractButton*>(widgetOf(QStringLiteral("Cleared")));
    ASSERT_TRUE(cleared);
    // Each change is the user's own event: one undo step each.
    step([&] { cleared->click(); });
    EXPECT_EQ(listedNames(), (QStringList{"Rent", "Salary"}));
    EXPECT_EQ(bar()->allButton()->state(), 0);
    // Amounts compare with their sign. Rent at -400 is below 100 and drops out, although it is the
    // larger sum than 100 by size; Salary at 2000 stays.
    step([&] { typeInFilter(QStringLiteral("MinAmount"), QStringLiteral("100")); });
    EXPECT_EQ(listedNames(), QStringList{"Salary"});
    // Undo takes the bar back a step at a time, the list with it.
    manager->undoManager()->undo();
    EXPECT_EQ(listedNames(), (QStringList{"Rent", "Salary"}));
    manager->undoManager()->undo();
    EXPECT_EQ(listedNames(), (QStringList{"Coffee", "Refund", "Rent", "Salary"}));
    EXPECT_EQ(cleared->isChecked(), false);

    auto* start = qobject_cast<QBTextField*>(widgetOf(QStringLiteral("StartDate")));
    auto* end = qobject_cast<QBTextField*>(widgetOf(QStringLiteral("EndDate")));
    ASSERT_TRUE(start && end);
    // From 20 March to 5 April leaves Salary (25 March) and Coffee (2 April). Rent on 1 March is
    // too early and Refund on 10 April too late.
    start->setObjectValue(QDateTime(QDate(2026, 3, 20), QTime(0, 0)));
    bar()->filter(start);
    end->setObjectValue(QDateTime(QDate(2026, 4, 5), QTime(0, 0)));
    bar()->filter(end);
    EXPECT_EQ(listedNames(), (QStringList{"Coffee", "Salary"}));

    // Saved and chosen again, the condition shows the same rows.
    bar()->saveConditionNamed(QStringLiteral("Spring"));
    ASSERT_EQ(bar()->data()->savedConditions().size(), 1);
    // "All" clears the active filter values but leaves the saved condition in the bar's data, from
    // where the next lines take it.
    bar()->filter(bar()->allButton());
    EXPECT_EQ(listed().size(), 4);
    bar()->chooseSavedCondition(bar()->data()->savedConditions().first());
    bar()->filter(bar()->allButton());
    EXPECT_EQ(listed().size(), 4);
    EXPECT_EQ(bar()->allButton()->state(), 1);
}

// A value that can't be read must not hide rows, since an emptied list would look like a valid
// answer. The field carries a property instead that marks it as unreadable.
TEST_F(ZVTransactionsWalkTest, AnUnreadableFilterValueIsMarkedAndFiltersNothing)
{
    bookMonth();
    const struct {
        const char* filter;
        const char* text;
    } cases[] = {{"MinAmount", "lots"}, {"MaxAmount", "1,2,3x"}, {"StartDate", "the 40th"}, {"EndDate", "2026-13-45"}};
    for (const auto& each : cases) {
        typeInFilter(QString::fromLatin1(each.filter), QString::fromLatin1(each.text));
        QWidget* field = widgetOf(QString::fromLatin1(each.filter));
        EXPECT_EQ(listed().size(), 4) << each.filter;
        EXPECT_TRUE(field->property(QBFiltersBar::UnreadableProperty).toBool()) << each.filter;
        // Emptying the field must take the mark away. It also resets the bar, so that each case
        // starts without the value of the one before.
        typeInFilter(QString::fromLatin1(each.filter), QString());
        EXPECT_FALSE(field->property(QBFiltersBar::UnreadableProperty).toBool()) << each.filter;
    }
    // Typed text is a bound value: quotes and operators match nothing rather than everything.
    typeInFilter(QStringLiteral("MinAmount"), QStringLiteral("0 OR 1=1"));
    EXPECT_EQ(listed().size(), 4);
}

// The predicate is "self IN members" and picks rows by identity. Rent and Refund share neither
// status nor month, so the result comes from the predicate and not from a filter left on.
TEST_F(ZVTransactionsWalkTest, ACustomPredicateShowsExactlyThoseRowsAndAllGivesTheListBack)
{
    bookMonth();
    const QVariantList members{qbWrap(static_cast<QBRuntimeObject*>(rent)), qbWrap(static_cast<QBRuntimeObject*>(refund))};
    bar()->setCustomPredicate(QBPredicate::comparisonPredicate(QBExpression::expressionForKeyPath(QStringLiteral("self")),
                                                               QBExpression::expressionForConstantValue(members),
                                                               QBPredicate::DirectPredicateModifier,
                                                               QBPredicate::InPredicateOperatorType));
    EXPECT_EQ(listedNames(), (QStringList{"Refund", "Rent"}));
    bar()->filter(bar()->allButton());
    EXPECT_EQ(listed().size(), 4);
}

// Sorting may only reorder rows, so the count of four is checked in the data source and again in
// the outline view, for each key in both directions.
TEST_F(ZVTransactionsWalkTest, EveryColumnSortsAndTheRowCountHolds)
{
    bookMonth();
    ZVTransactionsDataSource* list = controller->masterDataSource();
    const QStringList keys = list->sortKeyPaths().value();
    for (const QString& key : keys) {
        for (const bool ascending : {true, false}) {
            list->updateSortDescriptors({QBSortDescriptor(key, ascending)});
            EXPECT_EQ(listed().size(), 4) << key.toStdString();
            int shownRows = 0;
            // The outline view may also hold rows without a node, so only rows that have one count
            // towards the four.
            for (int row = 0; row < controller->treeView()->numberOfRows(); ++row)
                if (controller->nodeForIndex(controller->treeView()->indexForRow(row)))
                    ++shownRows;
            EXPECT_EQ(shownRows, 4) << key.toStdString() << " shows every row";
        }
    }
    // Ascending by amount puts Rent first with -400. The same order reversed by the editor below
    // puts Salary first with 2000.
    list->updateSortDescriptors({QBSortDescriptor(QStringLiteral("amount"), true)});
    EXPECT_EQ(listed().first(), rent);
    {
        // The order is kept for the next screen.
        ZVTransactionsController next;
        next.setDatabaseManager(manager.get());
        // Called for its effect: the next screen builds its view, and the sort order is read from
        // its observer afterwards.
        next.view();
        ASSERT_FALSE(next.masterDataSource()->observer()->sortDescriptors().isEmpty());
        EXPECT_EQ(next.masterDataSource()->observer()->sortDescriptors().first().key(), QStringLiteral("amount"));
    }
    // The bar's sort button opens the sort order editor on the list's order and keys.
    ASSERT_TRUE(bar()->sortButton());
    bar()->sortButton()->click();
    QBPopover* popover = nullptr;
    // The popover is a window of its own and not a child of the screen, so it is looked for among
    // the visible top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QBPopover*>(widget); shown && shown->isVisible())
            popover = shown;
    ASSERT_TRUE(popover);
    auto* editor = dynamic_cast<QBSortDescriptorsController*>(popover->contentViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->availableKeyPaths(), keys);
    ASSERT_FALSE(editor->sortDescriptors().isEmpty());
    EXPECT_EQ(editor->sortDescriptors().first().key(), QStringLiteral("amount"));
    // Turns the first descriptor from ascending to descending. The list is checked only after the
    // popover is hidden, since the edited order is applied when the editor closes.
    editor->toggleSortDescriptor(0);
    popover->hide();
    EXPECT_EQ(listed().size(), 4);
    EXPECT_EQ(listed().first(), salary) << "the edited order, largest amount first, applies when the editor closes";
    list->updateSortDescriptors({QBSortDescriptor(QStringLiteral("date"), true)});
    // Called only to run the observer's updates, so that the sections below are those of the new
    // order.
    listed();
    // By date: one group row per month, drawn by a group cell with the month's title.
    QStringList titles;
    for (const auto& section : controller->sections())
        if (auto* cell = qobject_cast<QBGroupCell*>(section->view()))
            titles << cell->textField()->text();
    // The month number is the year times 12 plus the month counted from zero. March 2026 is 2026 *
    // 12 + 2 = 24314 and April is 24315.
    EXPECT_EQ(titles, (QStringList{ZVAbstractTransactionsDataSource::monthTitle(2026 * 12 + 2),
                                   ZVAbstractTransactionsDataSource::monthTitle(2026 * 12 + 3)}));
}

// The editor must follow the rows on screen. If it kept a transaction that the list no longer
// shows, typing an amount would change a row the user can't see.
TEST_F(ZVTransactionsWalkTest, AfterSwitchingAccountsTheEditorNoLongerEditsTheOldRow)
{
    bookMonth();
    controller->masterDataSource()->setSelectedObjects({rent});
    ASSERT_EQ(editor()->transactions(), QList<ZVTransaction*>{rent});
    controller->setAccounts({savings});
    listed();
    EXPECT_TRUE(editor()->transactions().isEmpty());
    // With no transaction in the editor, the typed amount has no target. Rent was the last one
    // edited, so it is the row that would show a stale link.
    type(editor()->amountField(), QStringLiteral("2600"));
    EXPECT_EQ(rent->amount(), decimal("-400")) << "the row no longer shown keeps its amount";
    // Back on the account, a filter that hides the selected row empties the editor too.
    controller->setAccounts({current});
    listed();
    controller->masterDataSource()->setSelectedObjects({rent});
    ASSERT_EQ(editor()->transactions(), QList<ZVTransaction*>{rent});
    // The Canceled filter keeps only Refund. Rent is cleared and selected, so hiding it must empty
    // the selection and with it the editor.
    qobject_cast<QAbstractButton*>(widgetOf(QStringLiteral("Canceled")))->click();
    listed();
    EXPECT_TRUE(editor()->transactions().isEmpty());
}

// Ticks are kept apart from the selection: a click on the status mark or the Space key changes
// them only while the list allows marking, and a click elsewhere in the row only selects.
TEST_F(ZVTransactionsWalkTest, WhileTheListTicksAClickOnTheStatusMarkOrSpaceTicksRows)
{
    bookMonth();
    ZVTransactionsDataSource* list = controller->masterDataSource();
    QBOutlineView* outline = controller->treeView();
    const QModelIndex rentRow = rowOf(rent);
    ASSERT_TRUE(rentRow.isValid());
    // Eight pixels in from the row's top left corner lies on the status mark. The point is in the
    // viewport's coordinates, which is why the clicks go to the viewport and not to the outline
    // view.
    const QPoint mark = outline->visualRect(rentRow).topLeft() + QPoint(8, 8);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, mark);
    EXPECT_TRUE(list->markedTransactions().isEmpty()) << "no ticks outside a reconciliation";

    list->setCanMark(true);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, mark);
    EXPECT_EQ(list->markedTransactions(), QSet<ZVTransaction*>{rent});
    // Space acts on the selected row. Salary is ticked and unticked while Rent, ticked by mouse
    // and no longer selected, keeps its tick.
    list->setSelectedObjects({salary});
    outline->setFocus();
    QTest::keyClick(outline, Qt::Key_Space);
    EXPECT_EQ(list->markedTransactions(), (QSet<ZVTransaction*>{rent, salary}));
    QTest::keyClick(outline, Qt::Key_Space);
    EXPECT_EQ(list->markedTransactions(), QSet<ZVTransaction*>{rent});
    // The row is looked up again for this click, since the selection and ticks have changed since
    // the first point was taken.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(rowOf(rent)).topLeft() + QPoint(8, 8));
    EXPECT_TRUE(list->markedTransactions().isEmpty());
    // A click on the rest of the row selects it and ticks nothing.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(rowOf(coffee)).center());
    EXPECT_TRUE(list->markedTransactions().isEmpty());
}

// Reads the printed list back as text, so the check covers what reaches the page and not merely
// that printing reported success.
TEST_F(ZVTransactionsWalkTest, PrintingHoldsEveryListedRowInTheShownColumns)
{
    bookMonth();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("list.pdf"));
    {
        // The writer completes the PDF when it is destroyed, so the block must end before another
        // program reads the file.
        QPdfWriter writer(path);
        ASSERT_TRUE(controller->masterDataSource()->print(&writer));
    }
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Without the tool the text can't be checked and the test is skipped, but only after printing
    // itself has succeeded. The final "-" in the arguments sends the text to standard output.
    if (!text.waitForStarted(5000))
        GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_TRUE(text.waitForFinished(10000));
    // Compatibility forms undo the ligatures the PDF text may keep ("ﬀ").
    const QString printed = QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    const QBColumn* amount = nullptr;
    for (const auto& column : controller->masterDataSource()->columnsSets().first()->columns())
        if (column->name() == u"Amount")
            amount = column.get();
    ASSERT_TRUE(amount);
    for (ZVTransaction* transaction : {rent, salary, coffee, refund}) {
        EXPECT_TRUE(printed.contains(transaction->name())) << transaction->name().toStdString() << " in " << printed.toStdString();
        // The expected amount is asked from the list itself, so the test holds whatever number
        // format the current locale gives.
        const QString shown = controller->masterDataSource()->textForColumn(transaction, amount);
        EXPECT_TRUE(printed.contains(shown)) << shown.toStdString() << " in " << printed.toStdString();
    }
}

// Encodes the state with the graph open and the editor closed, then restores it into a second
// screen on the same database.
TEST_F(ZVTransactionsWalkTest, TheGraphAndEditorPanesFoldAndKeepTheirState)
{
    ASSERT_TRUE(controller->graphPaneContainer());
    EXPECT_TRUE(controller->graphPane()->isAncestorOf(controller->graphPaneContainer()));
    EXPECT_FALSE(controller->isGraphShown());
    ASSERT_TRUE(controller->graphButton());
    EXPECT_EQ(controller->graphButton()->text(), QBLocalizedString(QStringLiteral("Graph")));
    controller->graphButton()->click();
    EXPECT_TRUE(controller->isGraphShown());
    // Layout runs through the event loop, so the pane has its height only after pending events are
    // processed.
    QCoreApplication::processEvents();
    EXPECT_GT(controller->graphPaneContainer()->height(), 0);
    controller->setEditorShown(false);
    QVariantMap state;
    controller->encodeScreenState(state);

    ZVTransactionsController reopened;
    reopened.setDatabaseManager(manager.get());
    reopened.view();
    // Checked before restoring, so the open graph afterwards is known to come from the saved state
    // and not from the way a new screen starts.
    EXPECT_FALSE(reopened.isGraphShown());
    reopened.restoreScreenState(state);
    EXPECT_TRUE(reopened.isGraphShown());
    EXPECT_TRUE(reopened.graphButton()->isChecked());
    EXPECT_FALSE(reopened.isEditorShown());
    EXPECT_TRUE(reopened.editorPane()->isCollapsed());
}

// The bound allows for the splitter's handle: with a splitter 600 pixels high and a handle of 5,
// the editor may take 200 + 5 = 205. The list must keep at least 4 * 28 = 112 pixels.
TEST_F(ZVTransactionsWalkTest, At1024By700TheEditorTakesAThirdAtMostAndTheListShowsRows)
{
    window->resize(1024, 700);
    QCoreApplication::processEvents();
    auto* splitter = controller->view()->findChild<QSplitter*>();
    ASSERT_TRUE(splitter);
    EXPECT_LE(controller->editorPane()->height(), splitter->height() / 3 + splitter->handleWidth());
    EXPECT_GE(controller->treeView()->height(), 4 * 28);
}

// Only rows that are both old and settled are replaced. Open is old but not cleared, and Recent is
// cleared but dated after 1 January 2026, so both stay.
TEST_F(ZVTransactionsWalkTest, CleanUpReplacesTheOldSettledRowsInOneUndoStep)
{
    ZVTransaction* old = nullptr;
    step([&] {
        old = bookWithStatus(current, QStringLiteral("Rent"), "-400", day(2025, 3, 1), ZVTransactionStatus::clearedStatus());
        bookWithStatus(current, QStringLiteral("Salary"), "2000", day(2025, 3, 25), ZVTransactionStatus::clearedStatus());
        bookWithStatus(current, QStringLiteral("Open"), "-3", day(2025, 4, 2), ZVTransactionStatus::createdStatus());
        bookWithStatus(current, QStringLiteral("Recent"), "-7", day(2026, 2, 2), ZVTransactionStatus::clearedStatus());
    });
    ASSERT_EQ(listed().size(), 4);
    // Refusal means a false result and an untouched list, and the row count is checked again for
    // that.
    EXPECT_FALSE(controller->cleanTransactionsOlderThan(QDateTime::currentDateTime().addDays(3)))
        << "a date in the future is refused";
    EXPECT_EQ(listed().size(), 4);

    ASSERT_TRUE(controller->cleanTransactionsOlderThan(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)));
    EXPECT_TRUE(old->isDeleted());
    // The names come back sorted, so the localized title stands first here only because it sorts
    // before "Open".
    EXPECT_EQ(listedNames(), (QStringList{QBLocalizedString(QStringLiteral("TransactionsCleaning")), "Open", "Recent"}));
    for (ZVTransaction* transaction : listed())
        if (transaction->name() == QBLocalizedString(QStringLiteral("TransactionsCleaning"))) {
            // Rent and Salary are the rows replaced: -400 + 2000 = 1600. The summary is locked and
            // carries their sum, so the account's balance is the same before and after.
            EXPECT_EQ(transaction->amount(), decimal("1600")) << "the summary keeps the balance";
            EXPECT_EQ(transaction->status(), ZVTransactionStatus::lockedStatus());
        }
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString(QStringLiteral("TransactionsCleaning")));
    // A single undo must remove the summary and bring both old rows back, since the user gave one
    // command.
    manager->undoManager()->undo();
    EXPECT_EQ(listedNames(), (QStringList{"Open", "Recent", "Rent", "Salary"}));

    // The command asks first, with the date at 1 January of this year.
    controller->cleanTransactions();
    QBAlert* alert = nullptr;
    // The alert may be a window of its own or a child of the test's window, so both places are
    // searched by its object name.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == u"CleanTransactions" && widget->isVisible())
            alert = qobject_cast<QBAlert*>(widget);
    if (!alert)
        alert = window->findChild<QBAlert*>(QStringLiteral("CleanTransactions"));
    ASSERT_TRUE(alert);
    auto* date = qobject_cast<QBDateField*>(alert->accessoryView());
    ASSERT_TRUE(date);
    EXPECT_EQ(date->objectValue().toDateTime().date(), QDate(QDate::currentDate().year(), 1, 1));
    // The suggested date moves with the current year, so a fixed one replaces it and the same two
    // rows are cleaned up whenever the test runs.
    date->setObjectValue(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    alert->buttons().first()->click();
    QCoreApplication::processEvents();
    // The summary, Open and Recent remain.
    EXPECT_EQ(listed().size(), 3);
}

// The balance graph's model, apart from the graph: an account's counted rows (never
// canceled ones, planned ones while shown) summed before a date; the booked rows
// (neither planned nor canceled) behind the forecast.
QList<ZVTransaction*> countedRows(const ZVAccount* account, bool planned, bool booked)
{
    QList<ZVTransaction*> rows;
    for (ZVTransaction* row : account->transactions()) {
        const ZVTransactionStatus* status = row->status();
        // A row without a valid date can't be placed before or after a day, and one amount that
        // isn't a number would spoil every sum it entered.
        if (row->isDeleted() || status == ZVTransactionStatus::canceledStatus() || !row->date().isValid()
            || row->amount().isNaN())
            continue;
        // The booked flag wins over the planned one. With planned and booked both true a planned
        // row is still left out; it is kept only with planned true and booked false.
        if (status == ZVTransactionStatus::plannedStatus() && (booked || !planned))
            continue;
        rows << row;
    }
    return rows;
}

// A row dated exactly on the given moment isn't counted, so a point at midnight holds the balance
// before that day's rows. Without rows the result is zero.
QBDecimal balanceBefore(const QList<ZVTransaction*>& rows, const QDateTime& date)
{
    QBDecimal sum = QBDecimal::zero();
    for (const ZVTransaction* row : rows)
        if (row->date() < date)
            sum += row->amount();
    return sum;
}

// A forecast month's movement: that calendar month's booked rows (less their splits kept
// out of averages) over each of the last three years from the earliest booked row on, on
// average; else the monthly average of the last twelve whole months; none without either.
std::optional<std::pair<double, ZVBalanceGraphComputation::ForecastSource>> forecastMovement(
    const QList<ZVTransaction*>& booked, int month)
{
    if (booked.isEmpty())
        return std::nullopt;
    // The earliest row marks where the account's history begins. Periods that start before it
    // would be only partly covered and would pull an average towards zero.
    QDateTime earliest = booked.first()->date();
    for (const ZVTransaction* row : booked)
        earliest = std::min(earliest, row->date());
    // Sums the rows in each period from a start, inclusive, to its end, exclusive, and divides by
    // the number of periods. A period without rows still counts as zero. Starts must run from
    // newest to oldest, since the first one before the earliest row ends the loop. With no period
    // counted there is no average, which differs from an average of 0.
    const auto averageOver = [&](const QList<QDateTime>& starts, int years, int months) -> std::optional<double> {
        double total = 0;
        qsizetype counted = 0;
        for (const QDateTime& start : starts) {
            if (start < earliest)
                break;
            ++counted;
            const QDateTime end = QB::dateByAddingYears(start, years, months, 0);
            for (const ZVTransaction* row : booked) {
                if (row->date() < start || row->date() >= end)
                    continue;
                // Splits kept out of averages are taken off the row's amount: a row of -100 with
                // such a split of -40 counts as -60.
                QBDecimal net = row->amount();
                for (const ZVAbstractTransactionSplit* split : row->splits())
                    if (split->isIgnoredInAverageBalance())
                        net -= split->amount();
                total += net.toDouble();
            }
        }
        return counted ? std::optional<double>(total / double(counted)) : std::nullopt;
    };
    QList<QDateTime> yearStarts;
    const QDateTime reference = QB::dateWithYear(QB::yearOfCommonEra(QB::today()), month, 1);
    // Newest first, as averageOver() needs. For April, asked in 2026, the starts are 1 April 2025,
    // 1 April 2024 and so on. If the earliest row is from 10 May 2023, 1 April 2023 lies before it
    // and isn't counted.
    for (int u = 1; u <= ZVBalanceGraphComputation::ForecastYears; ++u)
        yearStarts << QB::dateByAddingYears(reference, -u, 0, 0);
    // Tests whether an average exists and not its value, so a movement of exactly 0 is still a
    // forecast from the years and doesn't fall through to the months.
    if (const std::optional<double> years = averageOver(yearStarts, 0, 1))
        return std::pair(*years, ZVBalanceGraphComputation::ForecastSource::LastYears);
    // The whole months, as one period of twelve when the earliest row is older, else fewer.
    QList<QDateTime> monthStarts;
    // Oldest first here and ending with last month, since the current month isn't whole yet.
    for (int u = ZVBalanceGraphComputation::ForecastMonths; u >= 1; --u)
        monthStarts << QB::dateByAddingYears(QB::startOfMonth(QB::today()), 0, -u, 0);
    // Drops months that began before the earliest row. With the first row on 10 January and today
    // in May, February, March and April are left.
    while (!monthStarts.isEmpty() && monthStarts.first() < earliest)
        monthStarts.removeFirst();
    if (monthStarts.isEmpty())
        return std::nullopt;
    // One period spans all months left, and its total is divided by their number, 3 in that
    // example. The first start isn't before the earliest row, so the period is counted and the
    // total holds a value.
    const std::optional<double> total = averageOver({monthStarts.first()}, 0, int(monthStarts.size()));
    return std::pair(*total / double(monthStarts.size()), ZVBalanceGraphComputation::ForecastSource::LastMonths);
}

// The household document in its own window, reached from the sidebar, with no quote download.
class ZVTransactionsWindowWalkTest : public ZVWindowWalkTest {
protected:
    // Opening goes on in the event loop, so this waits up to 500 times 10 ms for the document to
    // appear, and as long again for its window and database. It may return null or a document
    // still without a window, so callers check both.
    ZVDocument* open()
    {
        controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, {});
        for (int i = 0; i < 500 && controller.documents().isEmpty(); ++i)
            QTest::qWait(10);
        auto* document = controller.documents().isEmpty() ? nullptr : static_cast<ZVDocument*>(controller.documents().first());
        for (int i = 0; i < 500 && document && (!document->window() || !document->zvDatabaseManager()); ++i)
            QTest::qWait(10);
        return document;
    }
    // Picks the first plain account that has a bank statement, since the test takes one from it
    // without checking. Other kinds of account are passed over, and null means that there is none.
    static ZVAccount* checking(ZVDocument* document)
    {
        for (ZVAbstractAccount* account : document->zvDatabaseManager()->library()->accounts())
            if (auto* plain = dynamic_cast<ZVAccount*>(account); plain && !plain->statements().isEmpty())
                return plain;
        return nullptr;
    }
    // Selects the account's row through the selection model, which lets the library react as it
    // does to a click. Events must run before the transactions controller is fetched, and an
    // account without a sidebar row gives null.
    static ZVTransactionsController* showInSidebar(ZVDocument* document, ZVAccount* account)
    {
        ZVLibraryController* library = document->libraryController();
        QBTreeNode* row = library->accountsDataSource()->nodeWithID(QBTreeNodesDataSource::IDOfObject(account));
        if (!row)
            return nullptr;
        library->treeView()->selectionModel()->select(library->indexForItem(row),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
        return library->transactionsController();
    }
    static QList<ZVTransaction*> listed(ZVTransactionsController* screen)
    {
        screen->masterDataSource()->observer()->makeUpdates();
        return screen->masterDataSource()->transactions();
    }
    static void press(ZVDocument* document, int key, Qt::KeyboardModifiers modifiers)
    {
        QApplication::setActiveWindow(document->window());
        // Qt doesn't run the shortcut of a disabled action, so the menu's actions are brought up
        // to date with the document before the key is sent.
        document->updateValidatedActions();
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : document->window();
        QTest::keyClick(focus, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }
    static QModelIndex rowOf(ZVTransactionsController* screen, const ZVTransaction* transaction)
    {
        QBOutlineView* outline = screen->treeView();
        for (int row = 0; row < outline->numberOfRows(); ++row) {
            const QModelIndex index = outline->indexForRow(row);
            QBTreeNode* node = screen->nodeForIndex(index);
            if (node && node->representedObject() == transaction)
                return index;
        }
        return {};
    }

};

// Runs one long session, and each part gives the full list back before the next begins, so the row
// count taken at the start serves as the reference throughout.
TEST_F(ZVTransactionsWindowWalkTest, FilterStatementReconcilePrintSaveAndReopenThroughTheWindow)
{
    ZVDocument* document = open();
    ASSERT_TRUE(document && document->window());
    document->window()->resize(1024, 700);
    ZVAccount* account = checking(document);
    ASSERT_TRUE(account);
    ZVTransactionsController* screen = showInSidebar(document, account);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->accounts(), QList<ZVAbstractAccount*>{account});
    ASSERT_TRUE(screen->filtersBar() && screen->filtersBar()->isVisibleTo(document->window()));
    const qsizetype all = listed(screen).size();
    // Enough rows are needed for "fewer than all" to say something about the filters below.
    ASSERT_GT(all, 20);

    // Cleared: every listed row is cleared or locked; Ctrl+Z, the menu's own key, takes it back.
    screen->treeView()->setFocus();
    qobject_cast<QAbstractButton*>(screen->filtersBar()->filterNamed(QStringLiteral("Cleared"))->widget())->click();
    QCoreApplication::processEvents();
    const QList<ZVTransaction*> cleared = listed(screen);
    ASSERT_FALSE(cleared.isEmpty());
    EXPECT_LT(cleared.size(), all);
    for (ZVTransaction* transaction : cleared)
        EXPECT_TRUE(transaction->status() == ZVTransactionStatus::clearedStatus()
                    || transaction->status() == ZVTransactionStatus::lockedStatus());
    // The focus returns to the list so that Ctrl+Z reaches the window's menu. A text field in edit
    // would use the key for its own undo.
    screen->treeView()->setFocus();
    press(document, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(listed(screen).size(), all) << "Ctrl+Z is not ambiguous";
    EXPECT_FALSE(qobject_cast<QAbstractButton*>(screen->filtersBar()->filterNamed(QStringLiteral("Cleared"))->widget())
                     ->isChecked());
    screen->filtersBar()->filter(screen->filtersBar()->allButton());
    EXPECT_EQ(listed(screen).size(), all);

    // A statement's double click shows exactly its rows; "All" gives the list back.
    auto* statements = dynamic_cast<ZVBankStatementsController*>(screen->bankStatementsController());
    ASSERT_TRUE(statements);
    ZVBankStatement* statement = *account->statements().cbegin();
    statements->statementsDataSource()->filterTransactionsByStatements({statement});
    const QList<ZVTransaction*> ofStatement = listed(screen);
    // Compared as sets, since the list has its own order and the statement keeps its transactions
    // without one.
    EXPECT_EQ(QSet<ZVTransaction*>(ofStatement.cbegin(), ofStatement.cend()), statement->transactions());
    screen->filtersBar()->filter(screen->filtersBar()->allButton());
    EXPECT_EQ(listed(screen).size(), all);

    // Reconciling: two open rows ticked by their status marks bring the difference to 0;
    // validated, they are locked on one statement.
    QList<ZVTransaction*> unreconciled;
    // Takes the first two listed rows that no statement holds and that are neither planned,
    // canceled nor locked.
    for (ZVTransaction* transaction : listed(screen))
        if (unreconciled.size() < 2 && !transaction->bankStatement() && transaction->status() != ZVTransactionStatus::plannedStatus()
            && transaction->status() != ZVTransactionStatus::canceledStatus() && transaction->status() != ZVTransactionStatus::lockedStatus())
            unreconciled << transaction;
    ASSERT_EQ(unreconciled.size(), 2);
    // Reconciling is switched on before the clicks, since status marks take ticks only while the
    // list allows marking.
    statements->setReconciling(true);
    statements->changeStartingBalance(QBDecimal::zero());
    // The ending balance is the sum of the two rows over a starting balance of zero, so ticking
    // exactly these two leaves no difference. Amounts of -20 and 50, for instance, need an ending
    // balance of 30.
    statements->changeEndingBalance(unreconciled.at(0)->amount() + unreconciled.at(1)->amount());
    QCoreApplication::processEvents();
    for (ZVTransaction* transaction : unreconciled) {
        const QModelIndex row = rowOf(screen, transaction);
        ASSERT_TRUE(row.isValid());
        // A click lands only on a row inside the viewport, so the row is scrolled into view first.
        // Its rectangle is taken afterwards, because scrolling moves it.
        screen->treeView()->scrollTo(row);
        QCoreApplication::processEvents();
        QTest::mouseClick(screen->treeView()->viewport(), Qt::LeftButton, {},
                          screen->treeView()->visualRect(rowOf(screen, transaction)).topLeft() + QPoint(8, 8));
    }
    EXPECT_EQ(screen->masterDataSource()->markedTransactions(), QSet<ZVTransaction*>(unreconciled.cbegin(), unreconciled.cend()));
    EXPECT_TRUE(statements->difference().isZero());
    statements->validateReconciliation();
    QCoreApplication::processEvents();
    // Asserted first, because two rows without a statement would also compare equal in the next
    // check.
    ASSERT_TRUE(unreconciled.at(0)->bankStatement());
    EXPECT_EQ(unreconciled.at(0)->bankStatement(), unreconciled.at(1)->bankStatement());
    EXPECT_EQ(unreconciled.at(0)->status(), ZVTransactionStatus::lockedStatus());

    // File > Print: the PDF's text holds the listed rows.
    const QString pdf = folder.filePath(QStringLiteral("Transactions.pdf"));
    QBError printError;
    ASSERT_TRUE(document->printToPDF(pdf, &printError)) << printError.message().toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Without the tool only the text check is left out. The session goes on, since the parts after
    // it don't depend on the PDF's text.
    if (text.waitForStarted(5000) && text.waitForFinished(20000)) {
        const QString printed = QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        for (ZVTransaction* transaction : unreconciled)
            EXPECT_TRUE(printed.contains(transaction->name().normalized(QString::NormalizationForm_KC)))
                << transaction->name().toStdString();
    }

    // The graph over three months back and four ahead, one point a week: three of its points
    // and its first forecast month against the model.
    screen->graphButton()->click();
    QCoreApplication::processEvents();
    QWidget* graph = screen->graphPaneContainer()->findChild<QWidget*>(QStringLiteral("BalanceGraph"));
    ASSERT_TRUE(graph);
    auto* graphView = graph->findChild<ZVBalanceGraphView*>();
    const QList<QBDateField*> period = graph->findChildren<QBDateField*>();
    ASSERT_TRUE(graphView);
    ASSERT_EQ(period.size(), 2);
    // The period is set relative to today and not to fixed dates, so it always has months behind
    // it for the balances and months ahead for the forecast.
    const QDateTime thisMonth = QB::startOfMonth(QB::today());
    const QDateTime graphStart = QB::dateByAddingYears(thisMonth, 0, -3, 0);
    period.at(0)->setObjectValue(graphStart);
    // Setting the date in code doesn't count as the user's change, so the field's action is sent
    // to make the graph take the new period.
    period.at(0)->sendAction();
    period.at(1)->setObjectValue(QB::dateByAddingYears(thisMonth, 0, 4, 0));
    period.at(1)->sendAction();
    // The result arrives later, so the test waits up to 20 seconds. The first point must lie on
    // the chosen start; otherwise a result for the previous period could be taken for the new one.
    // A forecast reported as unavailable ends the wait as well.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const ZVBalanceGraphComputation::Result& shown = graphView->result();
        return !shown.points.isEmpty() && shown.points.first().date == graphStart
            && (!shown.forecast.isEmpty() || shown.forecastUnavailable);
    }, 20000));
    const ZVBalanceGraphComputation::Result& drawn = graphView->result();
    // The model follows the same setting as the graph, so both either count planned rows or leave
    // them out.
    const bool planned = QBUserDefaults::standardUserDefaults()->boolForKey(ZVAbstractTransactionsDataSource::ZVShowPlannedTransactions);
    const QList<ZVTransaction*> counted = countedRows(account, planned, false);
    ASSERT_GE(drawn.points.size(), 3);
    // First, middle and last point. The size of at least 3 keeps them apart: 3 points give the
    // indexes 0, 1 and 2, and 31 give 0, 15 and 30.
    for (const qsizetype k : {qsizetype(0), drawn.points.size() / 2, drawn.points.size() - 1})
        EXPECT_EQ(drawn.points.at(k).balance, balanceBefore(counted, drawn.points.at(k).date))
            << "point " << k << " on " << drawn.points.at(k).date.toString(Qt::ISODate).toStdString();
    // The forecast rests on booked rows only, so planned ones are dropped here even while the
    // graph shows them.
    const auto movement = forecastMovement(countedRows(account, planned, true), QB::monthOfYear(drawn.points.last().date));
    ASSERT_TRUE(movement);
    ASSERT_GE(drawn.forecast.size(), 2);
    EXPECT_EQ(drawn.forecast.first(), drawn.points.last());
    // The forecast starts at the last drawn point and steps to the first of the next month: after
    // a last point on 28 June comes 1 July, moved by June's average.
    EXPECT_EQ(drawn.forecast.at(1).date, QB::dateByAddingYears(QB::startOfMonth(drawn.points.last().date), 0, 1, 0));
    EXPECT_EQ(drawn.forecastSources.first(), movement->second);
    // The model averages in floating point, so the movement is compared within a tolerance, while
    // the balances above must match exactly.
    EXPECT_NEAR((drawn.forecast.at(1).balance - drawn.forecast.first().balance).toDouble(), movement->first, 0.006);
    screen->graphButton()->click();

    // A minimum amount kept in the document: saved, reopened, still filtering.
    document->undoManager()->beginUndoGrouping();
    auto* minimum = qobject_cast<QBTextField*>(screen->filtersBar()->filterNamed(QStringLiteral("MinAmount"))->widget());
    minimum->setStringValue(QStringLiteral("100"));
    screen->filtersBar()->filter(minimum);
    document->undoManager()->endUndoGrouping();
    const qsizetype big = listed(screen).size();
    EXPECT_LT(big, all);
    document->window()->action(QStringLiteral("saveDocument:"))->trigger();
    // Saving continues after the action returns, so the document may be closed only once it has
    // finished.
    document->waitForSaving();
    QCoreApplication::processEvents();
    document->close();
    // Objects released with deleteLater() go only when their deferred deletion is delivered.
    // Sending those events now lets the check see that the document is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(controller.documents().isEmpty());

    // The account, screen and filter pointers belonged to the closed document, so everything is
    // looked up again in the new one.
    document = open();
    ASSERT_TRUE(document && document->window());
    account = checking(document);
    screen = showInSidebar(document, account);
    ASSERT_TRUE(screen);
    EXPECT_EQ(listed(screen).size(), big) << "the bar's values are the document's";
    screen->filtersBar()->filter(screen->filtersBar()->allButton());
    EXPECT_EQ(listed(screen).size(), all);
}

} // namespace
