/*
 * Types into the category chooser, a popup with a search field over a table, and checks what it
 * lists, chooses and creates. The fixture builds a small category tree, opens a chooser with a
 * handler that counts calls and stores the choice, and sends key events to the search field. A
 * chooser deletes itself after closing, so the fixture holds it in a QPointer and takes a null
 * pointer as the sign that it has closed. Tests that need a second chooser must build and
 * configure it again.
 */
#include "shell/ZVCategoryChooser.h"

#include "ZVModelTestSupport.h"
#include "accounts/ZVCategory.h"
#include "platform/QBLocalizedString.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

namespace {

// Holds the tree Food, Leisure with its child Football, and Café, in that order. The expected rows
// in the tests depend on both the order and the nesting.
class ZVCategoryChooserTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        step([&] {
            food = addCategory(QStringLiteral("Food"));
            leisure = addCategory(QStringLiteral("Leisure"));
            football = addCategory(QStringLiteral("Football"), leisure);
            cafe = addCategory(QStringLiteral("Café"));
        });
        chooser = ZVCategoryChooser::chooser();
        chooser->setDatabaseManager(manager.get());
        chooser->setSelectHandler([this](ZVCategory* category) {
            ++calls;
            chosen = category;
        });
        chooser->showCentredOn(nullptr);
    }
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so this also fits tests in which the chooser has
        // already closed and deleted itself.
        delete chooser.data();
        ZVModelTest::TearDown();
    }
    void type(const QString& text)
    {
        // Key clicks insert into the existing text, so the field is emptied first. Sending keys
        // rather than setting the text takes the same route as a user's typing.
        chooser->searchField()->clear();
        QTest::keyClicks(chooser->searchField(), text);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(chooser->searchField(), key, modifiers);
    }
    int selectedRow() const
    {
        // Returns -1 when no row is selected, which lets one comparison cover both the empty list
        // and the preselected first row.
        const QModelIndexList rows = chooser->tableView()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    static QStringList namesOf(const QList<ZVCategory*>& categories)
    {
        QStringList names;
        for (const ZVCategory* category : categories)
            names.append(category->name());
        return names;
    }
    int rowCount() const { return chooser->tableView()->model()->rowCount(); }
    // Closing takes some time, so the pointer is polled for up to two seconds.
    bool waitUntilClosed() { return QTest::qWaitFor([this] { return !chooser; }, 2000); }

    ZVCategory* food = nullptr;
    ZVCategory* leisure = nullptr;
    ZVCategory* football = nullptr;
    ZVCategory* cafe = nullptr;
    QPointer<ZVCategoryChooser> chooser;
    int calls = 0;
    ZVCategory* chosen = nullptr;
};

TEST_F(ZVCategoryChooserTest, SearchListsMatchesInTreeOrderAndOffersTheCreateRowOnlyForNewNames)
{
    struct Case {
        QString text;
        QList<ZVCategory*> listed;
        bool createRow;
    };
    const QList<Case> cases = {
        {QStringLiteral("foo"), {food, football}, true},      // full name "Leisure : Football" counts
        {QStringLiteral("food"), {food}, false},              // names compare ignoring case
        {QStringLiteral("cafe"), {cafe}, false},              // ... and diacritics
        {QStringLiteral("LEIS"), {leisure, football}, true},  // a group and its child, depth first
        {QStringLiteral("ball"), {football}, true},           // only the short name blocks creation
        {QStringLiteral("football"), {football}, false},
        {QStringLiteral("zzz"), {}, true},
        {QStringLiteral("   "), {}, false},                   // spaces only name nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        type(c.text);
        EXPECT_EQ(namesOf(chooser->categories()), namesOf(c.listed));
        EXPECT_EQ(chooser->canCreateNewCategory(), c.createRow);
        // The create row comes on top of the matches: "foo" lists Food and Football and adds one,
        // giving 3 rows, while "food" gives 1.
        EXPECT_EQ(rowCount(), c.listed.size() + (c.createRow ? 1 : 0));
        EXPECT_EQ(selectedRow(), c.listed.isEmpty() ? -1 : 0);  // the create row is never preselected
    }
}

TEST_F(ZVCategoryChooserTest, TheCreateRowNamesTheTypedTextAndTheHeightFollowsTheRows)
{
    type(QStringLiteral("foo"));
    // Rows 0 and 1 are Food and Football, so the create row is at index 2.
    const QString createText = chooser->tableView()->model()->index(2, 0).data().toString();
    EXPECT_EQ(createText, QBLocalizedString(QStringLiteral("CreateCategory")).replace(QStringLiteral("%@"), QStringLiteral("foo")));
    const qreal rowHeight = chooser->tableView()->verticalHeader()->defaultSectionSize();
    EXPECT_DOUBLE_EQ(chooser->tableViewHeight(), 3 * rowHeight);

    chooser->searchField()->clear();
    EXPECT_TRUE(chooser->categories().isEmpty());
    EXPECT_FALSE(chooser->canCreateNewCategory());
    EXPECT_EQ(rowCount(), 0);
    // An empty table has a height of 1, not 0.
    EXPECT_DOUBLE_EQ(chooser->tableViewHeight(), 1);
    // The widget may reach the computed height later than the call that changes it, so it is
    // polled.
    EXPECT_TRUE(QTest::qWaitFor([this] { return chooser->tableView()->height() == 1; }, 2000));
}

TEST_F(ZVCategoryChooserTest, ArrowsMoveTheTableWhileTheCaretStaysInTheField)
{
    type(QStringLiteral("foo"));
    const int caret = chooser->searchField()->cursorPosition();
    press(Qt::Key_Down);
    EXPECT_EQ(selectedRow(), 1);
    // Row 2 is the create row: arrows can reach it although it is not preselected.
    press(Qt::Key_Down);
    EXPECT_EQ(selectedRow(), 2);
    press(Qt::Key_Up);
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(chooser->searchField()->cursorPosition(), caret);
    EXPECT_EQ(chooser->searchField()->text(), QStringLiteral("foo"));
}

TEST_F(ZVCategoryChooserTest, ReturnOrEnterChoosesTheSelectedCategoryOnceAndCloses)
{
    // Two rounds: Return without a modifier, then the keypad's Enter, which carries the keypad
    // modifier.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
        SCOPED_TRACE(int(modifiers));
        // The first round ends with the chooser gone, so the second one needs a new chooser with
        // the same setup.
        if (!chooser) {
            chooser = ZVCategoryChooser::chooser();
            chooser->setDatabaseManager(manager.get());
            chooser->setSelectHandler([this](ZVCategory* category) { ++calls, chosen = category; });
            chooser->showCentredOn(nullptr);
        }
        calls = 0;
        type(QStringLiteral("foo"));
        // Typing preselects row 0, Food; one step down selects row 1, Football.
        press(Qt::Key_Down);
        press(modifiers ? Qt::Key_Enter : Qt::Key_Return, modifiers);
        // The chooser still exists at this point because it closes gradually, and the handler must
        // not run twice for one choice.
        press(Qt::Key_Return);  // a second validation while fading calls nothing
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(chosen, football);
        EXPECT_TRUE(waitUntilClosed());
    }
}

TEST_F(ZVCategoryChooserTest, ReturnOnTheCreateRowAddsATrimmedTopLevelCategory)
{
    const qsizetype roots = library->categories().size();
    type(QStringLiteral("  Books "));
    ASSERT_TRUE(chooser->canCreateNewCategory());
    // Nothing matches, so the create row is the only row, at index 0. It has to be selected
    // explicitly because it is not preselected.
    chooser->tableView()->selectRow(0);
    step([&] { press(Qt::Key_Return); });
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name(), QStringLiteral("Books"));
    // The library itself is the parent of top-level categories.
    EXPECT_EQ(chosen->parent(), library);
    EXPECT_EQ(library->categories().size(), roots + 1);
    EXPECT_EQ(library->categories().last(), chosen);
}

TEST_F(ZVCategoryChooserTest, AClickedRowWinsOverTheSelection)
{
    type(QStringLiteral("foo"));
    // Row 0 is the selected one after typing, so passing row 1 shows that the argument takes
    // precedence.
    chooser->validate(1);
    EXPECT_EQ(chosen, football);
}

TEST_F(ZVCategoryChooserTest, AValidationWithoutARowKeepsTheChooserOpen)
{
    type(QStringLiteral("   "));
    press(Qt::Key_Return);
    type(QStringLiteral("zzz"));  // only the create row, not selected
    press(Qt::Key_Return);
    EXPECT_EQ(calls, 0);
    // Leaves time for a wrongly started closing to finish; without the wait the pointer would be
    // non-null in either case.
    QTest::qWait(300);
    EXPECT_TRUE(chooser);
    EXPECT_EQ(library->categories().size(), 3);  // Food, Leisure, Café: nothing created
}

TEST_F(ZVCategoryChooserTest, EscapeOrLosingTheFocusClosesWithoutTheHandler)
{
    type(QStringLiteral("foo"));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntilClosed());

    chooser = ZVCategoryChooser::chooser();
    chooser->setDatabaseManager(manager.get());
    chooser->setSelectHandler([this](ZVCategory*) { ++calls; });
    chooser->showCentredOn(nullptr);
    // The event is sent by hand, so this part does not depend on how the platform assigns focus.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(chooser, &deactivate);
    EXPECT_TRUE(waitUntilClosed());
    EXPECT_EQ(calls, 0);
}

TEST_F(ZVCategoryChooserTest, TheTransactionsScreensPickThroughTheChooser)
{
    // The fixture's own chooser is visible and would be found by the search below instead of the
    // presented one.
    delete chooser.data();
    ZVCategoryChooser::installAsTransactionsCategoryChooser();
    ZVAbstractTransactionsDataSource host(QStringLiteral("Host"));
    host.setDatabaseManager(manager.get());
    ZVCategory* picked = nullptr;
    ZVAbstractTransactionsDataSource::presentCategoryChooser(&host, nullptr, [&](ZVCategory* category) { picked = category; });
    // Presenting returns no chooser, so the visible one is looked up among the application's
    // top-level widgets.
    auto* shown = qobject_cast<ZVCategoryChooser*>(QApplication::topLevelWidgets().isEmpty() ? nullptr : [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<ZVCategoryChooser*>(widget); found && found->isVisible())
                return static_cast<QWidget*>(found);
        return static_cast<QWidget*>(nullptr);
    }());
    ASSERT_TRUE(shown);
    // Handing it to the fixture lets type(), press() and TearDown() work on it.
    chooser = shown;
    type(QStringLiteral("cafe"));
    press(Qt::Key_Return);
    EXPECT_EQ(picked, cafe);
    EXPECT_TRUE(waitUntilClosed());
    // The installed chooser is static state, so it is cleared for the tests that follow.
    ZVAbstractTransactionsDataSource::setCategoryChooser({});
}

TEST_F(ZVCategoryChooserTest, AnotherWindowTakingTheFocusClosesTheChooser)
{
    QWidget other;
    other.resize(200, 100);
    other.show();
    QApplication::setActiveWindow(chooser);
    // The chooser must really be active first, or there would be no activation to lose.
    ASSERT_TRUE(chooser->isActiveWindow());
    type(QStringLiteral("foo"));
    QApplication::setActiveWindow(&other);
    EXPECT_TRUE(waitUntilClosed());
    EXPECT_EQ(calls, 0);
}

} // namespace
