/*
 * Drives a transaction controller in a shown window, through its widgets and its own methods, and
 * checks what reaches the stored transactions and the undo manager. Each test starts from two
 * transactions in one account, "Bakery" at -12.50 and "Rent" at -400, and passes those it edits to
 * setTransactions(). Typing, menu choices and wheel turns go through the fixture's helpers, which
 * send key events, trigger menu actions or send a wheel event. An undo() after an edit shows how
 * much one step covered, and the step's name is compared in its localized form.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "controls/QBComboBox.h"
#include "controls/QBCurrencyField.h"
#include "controls/QBPopUpButton.h"
#include "controls/QBTextField.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBFileLink.h"
#include "platform/QBUserDefaults.h"
#include "transaction-editor/ZVCompletingField.h"
#include "transaction-editor/ZVTransactionLinksButton.h"
#include "transaction-editor/ZVTransactionSplitsView.h"
#include "foundation/QBMasterObject.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "transaction-editor/ZVTransactionController.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include "controls/QBDateField.h"
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

class ZVTransactionControllerTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        account = addAccount(QStringLiteral("Current"));
        step([&] {
            first = book("Bakery", "-12.50");
            second = book("Rent", "-400");
        });
        controller = std::make_unique<ZVTransactionController>();
        controller->setDatabaseManager(manager.get());
        window = std::make_unique<QWidget>();
        // The window becomes the Qt parent of the controller's view, which matters for the order
        // in TearDown().
        controller->view()->setParent(window.get());
        window->resize(500, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        // Focus and key events need a window that is really on screen. A failed assertion here
        // makes the test body be skipped.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // A widget deletes its children, so with the window gone first the view would be deleted
        // while the controller still exists. Both go before the base fixture is torn down.
        controller.reset();
        window.reset();
        // The defaults are shared by the whole process, so a switch set by one test would still
        // hold in the next one.
        for (const char* key : {"ZVPreviousTransactionsSameAccountOnly", "ZVFilterSimilarPreviousTransactions"})
            QBUserDefaults::standardUserDefaults()->setObject(QVariant(), QString::fromLatin1(key));
        ZVModelTest::TearDown();
    }
    // The item of the pop-up's menu (or of its submenus) with that text, the menu built as it opens.
    static QAction* menuItem(QBPopUpButton* popUp, const QString& text)
    {
        // The menu isn't really opened, so the signal that has it filled is sent by hand. It goes
        // to the top menu alone; submenus are searched as they stand after that.
        emit popUp->itemsMenu()->aboutToShow();
        QList<QMenu*> menus{popUp->itemsMenu()};
        while (!menus.isEmpty()) {
            // Taking from the front and appending submenus at the back searches level by level, so
            // an item of the top menu is found before one with the same text deeper down.
            QMenu* menu = menus.takeFirst();
            for (QAction* item : menu->actions()) {
                if (item->text() == text)
                    return item;
                if (item->menu())
                    menus.append(item->menu());
            }
        }
        // A missing item is a normal answer, which a test uses to show that a choice isn't
        // offered. Callers that trigger the result need the item to exist.
        return nullptr;
    }
    static QStringList menuTitles(QBPopUpButton* popUp)
    {
        emit popUp->itemsMenu()->aboutToShow();
        QStringList titles;
        // Top level only: a submenu adds its own title, not its items. Separators keep their place
        // as "-", so the first and last titles are those of the menu's real ends.
        for (QAction* item : popUp->itemsMenu()->actions())
            titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return titles;
    }
    // A wheel turn over the widget's middle, sent as the window system would.
    static void wheel(QWidget* widget)
    {
        const QPointF at = QRectF(widget->rect()).center();
        // The angle is in eighths of a degree: -120 is 15 degrees, one notch of a common wheel,
        // turned towards the user.
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent() delivers before it returns, so the caller can check the effect at once.
        QApplication::sendEvent(widget, &event);
    }
    // Adds to the split that a booked transaction already has, so the total grows: "Bakery" at
    // -12.50 with a further -37.50 comes to -50.
    ZVAbstractTransactionSplit* split(ZVTransaction* transaction, const char* amount)
    {
        auto* made = QBDatabaseObject::create<ZVTransactionSplit>(manager.get());
        transaction->addSplits({made});
        made->setAmount(decimal(QString::fromLatin1(amount)));
        return made;
    }
    ZVTransaction* book(const char* name, const char* amount)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setName(QString::fromLatin1(name));
        account->addTransactions({transaction});
        transaction->setAmount(decimal(QString::fromLatin1(amount)));
        return transaction;
    }
    // Types into the field and ends the edit with the key.
    static void type(QBTextField* field, const QString& text, Qt::Key end = Qt::Key_Return)
    {
        field->makeFirstResponder();
        QLineEdit* editor = field->currentEditor();
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(editor);
        // With the old text selected, the first key typed replaces it.
        editor->selectAll();
        // A null text sends the end key alone, which with Tab is a user passing through the field.
        if (!text.isNull())
            QTest::keyClicks(editor, text);
        QTest::keyClick(editor, end);
    }

    ZVAccount* account = nullptr;
    ZVTransaction* first = nullptr;
    ZVTransaction* second = nullptr;
    std::unique_ptr<ZVTransactionController> controller;
    std::unique_ptr<QWidget> window;
};

TEST_F(ZVTransactionControllerTest, SeveralTransactionsShareOneEditAndPassingThroughChangesNothing)
{
    controller->setTransactions({first, second});
    EXPECT_FALSE(controller->proxy()->valueForKey("name").isValid()) << "differing names merge to none";
    EXPECT_FALSE(controller->nameField()->property("zvPlaceholder").toString().isEmpty());

    // Summed over both transactions, so that a write to either one shows.
    const qint64 before = first->modificationsCount() + second->modificationsCount();
    // The field shows no common name here. Leaving it must not store that emptiness over "Bakery"
    // and "Rent".
    type(controller->nameField(), QString(), Qt::Key_Tab);
    type(controller->payeeField(), QString(), Qt::Key_Tab);
    EXPECT_EQ(first->modificationsCount() + second->modificationsCount(), before) << "tabbing through writes nothing";
    EXPECT_EQ(first->name(), "Bakery");

    type(controller->nameField(), "Groceries");
    EXPECT_EQ(first->name(), "Groceries");
    EXPECT_EQ(second->name(), "Groceries");
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("ChangeName"));
    // One undo gives each transaction its own old name back, so the shared edit was a single step.
    undo();
    EXPECT_EQ(first->name(), "Bakery");
    EXPECT_EQ(second->name(), "Rent");
}

TEST_F(ZVTransactionControllerTest, AnUnreadableAmountKeepsTheOldValueAndMarksTheField)
{
    controller->setTransactions({first});
    type(controller->amountField(), "twelve");
    EXPECT_EQ(first->amount(), decimal("-12.50"));
    EXPECT_TRUE(ZVTransactionController::isMarkedInvalid(controller->amountField()));
    // No sign is typed. The old amount was negative, so 20 is stored as -20, and the readable
    // value also clears the mark left by "twelve".
    type(controller->amountField(), "20");
    EXPECT_EQ(first->amount(), decimal("-20")) << "a debit field keeps the sign";
    EXPECT_FALSE(ZVTransactionController::isMarkedInvalid(controller->amountField()));
}

TEST_F(ZVTransactionControllerTest, ARefusedAmountEditRecordsNoUndoStep)
{
    // Two splits make the first one's amount: it refuses a new one.
    step([&] { first->addSplit()->setAmount(decimal("-3")); });
    QBUndoManager* undoManager = manager->undoManager();
    // Names the step on top of the undo stack, so that a step left by the refused edit would show
    // as a different name.
    undoManager->setActionName(QStringLiteral("Earlier"));
    undoManager->setGroupsByEvent(true); // as in the application: an event's changes form a step

    controller->setTransactions({first});
    EXPECT_FALSE(controller->setAmount(decimal("-20")));
    // The sum of the two splits: -12.50 and the added -3.
    EXPECT_EQ(first->amount(), decimal("-15.50"));
    EXPECT_EQ(undoManager->undoActionName(), "Earlier");
    first->setComment(QStringLiteral("noted")); // a later change of the same event is not named for the refused edit
    EXPECT_NE(undoManager->undoActionName(), QBLocalizedString("ChangeAmount"));
    QCoreApplication::processEvents(); // the event's group closes
    undo();
    EXPECT_EQ(first->comment(), QString());
    EXPECT_EQ(undoManager->undoActionName(), "Earlier") << "the refused edit left no step between them";

    controller->setTransactions({first, second});
    EXPECT_TRUE(controller->setAmount(decimal("-20"))) << "one transaction that takes it is an edit";
    // The two outcomes differ within one call: the second transaction goes from -400 to -20, while
    // the first still stands at the sum of its splits.
    EXPECT_EQ(second->amount(), decimal("-20"));
    EXPECT_EQ(first->amount(), decimal("-15.50"));
    EXPECT_EQ(undoManager->undoActionName(), QBLocalizedString("ChangeAmount"));
}

TEST_F(ZVTransactionControllerTest, AddingASplitToSeveralTransactionsGivesEachItsOwn)
{
    // Stored objects are model objects to the proxy, whatever their class.
    ZVCategory* food = addCategory("Food");
    // Starting from QBRuntimeObject makes this a cast decided at run time from the object itself,
    // not one that the compiler could settle from ZVCategory.
    auto* model = dynamic_cast<QBObject*>(static_cast<QBRuntimeObject*>(food));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->objectID(), food->ID());

    // Both transactions start without splits, so that the one found in each afterwards comes from
    // addSplit().
    step([&] {
        first->setSplits({});
        second->setSplits({});
    });
    controller->setTransactions({first, second});
    controller->addSplit();
    ASSERT_EQ(first->splits().size(), 1);
    ASSERT_EQ(second->splits().size(), 1);
    // Equal lists must not end up sharing one object, as a split names a single transaction as its
    // own.
    EXPECT_NE(first->splits().first(), second->splits().first());
    EXPECT_EQ(first->splits().first()->transaction(), first);
    EXPECT_EQ(second->splits().first()->transaction(), second);
    EXPECT_FALSE(first->splits().first()->isDeleted());

    // Split lists that differ keep their splits: each transaction gets one more of its own.
    ZVAbstractTransactionSplit* kept = first->splits().first();
    first->splits().first()->setRawAmount(decimal("-3"));
    controller->addSplit();
    ASSERT_EQ(first->splits().size(), 2);
    ASSERT_EQ(second->splits().size(), 2);
    // The old split is still in first place, so the new one was appended and didn't replace it.
    EXPECT_EQ(first->splits().first(), kept);
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_NE(first->splits().last(), second->splits().last());

    controller->setTransactions({first});
    controller->applyCategory(food);
    EXPECT_EQ(first->category(), food);
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("SetCategory"));
}

TEST_F(ZVTransactionControllerTest, SplitsTransferAndCarryTheirAmountAcross)
{
    ZVAccount* savings = addAccount(QStringLiteral("Savings"));
    controller->setTransactions({first});
    ASSERT_EQ(first->splits().size(), 1);
    // Linking split 0 to an account makes a second split on the other side with the opposite sign:
    // -12.50 here, 12.50 in Savings.
    controller->setSplitLinkedAccount(0, savings);
    ZVAbstractTransactionSplit* split = first->splits().first();
    ASSERT_TRUE(split->linkedSplit());
    EXPECT_EQ(split->linkedAccount(), savings);
    EXPECT_EQ(split->linkedSplit()->amount(), decimal("12.50"));
    controller->setSplitAmount(0, decimal("-20"));
    EXPECT_EQ(split->linkedSplit()->amount(), decimal("20")) << "the other side follows";
    // The other side belongs to the Savings account's transaction, so it adds no row to this
    // table.
    EXPECT_EQ(controller->splitsTable()->rowCount(), 1);
    // Takes back the amount edit on both sides and leaves the link, which was set in an earlier
    // step.
    undo();
    EXPECT_EQ(split->linkedSplit()->amount(), decimal("12.50"));
}

TEST_F(ZVTransactionControllerTest, SplitAmountsShowAndTakeTheAccountsCurrency)
{
    ASSERT_TRUE(account->currency());
    // Row 0 is the booked split of -12.50 and row 1 this one, which is why index 1 is used below.
    step([&] { split(first, "-2.25"); });
    controller->setTransactions({first});
    ASSERT_EQ(controller->splitsTable()->rowCount(), 2);
    QBCurrencyField* field = controller->splitAmountField(1);
    ASSERT_TRUE(field);
    // The sign is the field's debit state, as in the transaction's own amount.
    EXPECT_EQ(field->objectValue().value<QBDecimal>(), decimal("-2.25"));
    EXPECT_EQ(field->stringValue(), QBCurrencyFormatter::formatValue(decimal("2.25"), account->currency()));
    // The comparison above would also hold if the formatter gave the bare number, so this check
    // rules that out.
    EXPECT_NE(field->stringValue(), "2.25") << "not a plain decimal";

    type(field, "-3");
    EXPECT_EQ(first->splits().at(1)->amount(), decimal("-3"));
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("ChangeAmount"));
    // The field is asked for again after an edit instead of being kept, so the check doesn't rely
    // on the row's widgets outliving it.
    EXPECT_EQ(controller->splitAmountField(1)->stringValue(),
              QBCurrencyFormatter::formatValue(decimal("3"), account->currency()));
    const qint64 before = first->splits().at(1)->modificationsCount();
    type(controller->splitAmountField(1), "three");
    EXPECT_EQ(first->splits().at(1)->amount(), decimal("-3")) << "an unreadable amount changes nothing";
    EXPECT_EQ(first->splits().at(1)->modificationsCount(), before);
    // One undo goes straight from -3 to -2.25. Had "three" recorded a step, this undo would have
    // taken that one back and left -3.
    undo();
    EXPECT_EQ(first->splits().at(1)->amount(), decimal("-2.25"));
}

TEST_F(ZVTransactionControllerTest, AnUnreadableDateKeepsTheOldDate)
{
    controller->setTransactions({first});
    const QDateTime before = first->date();
    // Return ends the edit, so the text is really submitted and refused, not just left standing in
    // the editor.
    type(controller->dateField(), "not a date");
    EXPECT_EQ(first->date(), before);
    EXPECT_TRUE(ZVTransactionController::isMarkedInvalid(controller->dateField()));
}

TEST_F(ZVTransactionControllerTest, TypingCompletesFromTheDocumentsTextsAndAListChoiceCommits)
{
    // The second transaction is edited, so "Bakery" has to come from the other one in the
    // document; its own name is "Rent".
    controller->setTransactions({second});
    ZVCompletingField* name = controller->nameField();
    name->makeFirstResponder();
    QLineEdit* editor = name->currentEditor();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "Ba");
    EXPECT_EQ(editor->text(), "Bakery");
    EXPECT_EQ(editor->selectedText(), "kery") << "the completed rest is selected, so that typing on replaces it";
    // The selection is "kery", so Backspace removes just that and leaves the two typed letters.
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(editor->text(), "Ba") << "deleting the rest does not complete it again";
    QTest::keyClicks(editor, "x");
    EXPECT_EQ(editor->text(), "Bax") << "nothing matches: the typing stays";
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(second->name(), "Bax");

    QBComboBox* list = controller->payeeField()->comboBox();
    // Gives the payee list an entry that comes from another transaction than the edited one.
    step([&] { first->setPayee(QStringLiteral("Baker")); });
    QCoreApplication::processEvents(); // the set's changes reach the list after the event
    ASSERT_TRUE(list->completions().contains(QVariant(QStringLiteral("Baker"))));
    // The signal a choice from the list would send. No Return or Tab follows, so the choice itself
    // has to commit the payee.
    emit list->activated(int(list->indexOfItemWithStringValue(QStringLiteral("Baker"))));
    EXPECT_EQ(second->payee(), "Baker");
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("ChangePayee"));
}

TEST_F(ZVTransactionControllerTest, ANameGivenToANewTransactionOffersTheEarlierOnesAndCopiesOneInOneStep)
{
    ZVAccount* savings = addAccount(QStringLiteral("Savings"));
    ZVCategory* food = addCategory("Food");
    const auto on = [](int year, int month, int dayOfMonth) { return QDate(year, month, dayOfMonth).startOfDay(QTimeZone::utc()); };
    ZVTransaction* latest = nullptr;
    ZVTransaction* alike = nullptr;
    ZVTransaction* elsewhere = nullptr;
    ZVTransaction* fresh = nullptr;
    step([&] {
        // Booked at -30 and then divided into -25 and -5, so the total stays the same. This is the
        // transaction that the copy at the end is compared with.
        latest = book("Groceries", "-30");
        latest->setDate(on(2026, 3, 10));
        latest->setPayee(QStringLiteral("Market"));
        latest->setType(QStringLiteral("Card"));
        latest->setComment(QStringLiteral("weekly"));
        latest->splits().first()->setCategory(food);
        latest->splits().first()->setAmount(decimal("-25"));
        split(latest, "-5");
        // The same as the one above in everything set here but the date, a month earlier, so the
        // similarity filter leaves it out.
        alike = book("Groceries", "-30");
        alike->setDate(on(2026, 2, 10));
        alike->setPayee(QStringLiteral("Market"));
        alike->setType(QStringLiteral("Card"));
        alike->setComment(QStringLiteral("weekly"));
        alike->splits().first()->setCategory(food);
        alike->splits().first()->setAmount(decimal("-25"));
        split(alike, "-5");
        // Lies in the other account and has no payee, type or comment, so the account switch drops
        // it but the similarity filter doesn't.
        elsewhere = QBDatabaseObject::create<ZVTransaction>(manager.get());
        elsewhere->setName(QStringLiteral("Groceries"));
        savings->addTransactions({elsewhere});
        elsewhere->setDate(on(2026, 1, 10));
        // Made without book(), which would name it: the offer of earlier transactions depends on
        // the name being new.
        fresh = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({fresh});
        // Has the right name and account and the latest date, so it would head the lists if
        // planned transactions were offered. It is in none of the expected ones.
        ZVTransaction* planned = book("Groceries", "-99");
        planned->setDate(on(2026, 4, 10));
        planned->setStatus(ZVTransactionStatus::plannedStatus());
    });
    controller->setTransactions({fresh});

    struct Case {
        bool sameAccountOnly, filterSimilar;
        QList<ZVTransaction*> offered;
    };
    // The expected lists run from the newest date to the oldest. With both switches on, the
    // account rule drops the January one and the filter the February one, leaving March; with both
    // off, all three remain.
    for (const Case& c : {Case{true, true, {latest}}, Case{true, false, {latest, alike}},
                          Case{false, true, {latest, elsewhere}}, Case{false, false, {latest, alike, elsewhere}}}) {
        // The controller isn't told of the switches: previousTransactions() has to follow the
        // defaults as they stand at each call.
        QBUserDefaults::standardUserDefaults()->setBool(c.sameAccountOnly, QStringLiteral("ZVPreviousTransactionsSameAccountOnly"));
        QBUserDefaults::standardUserDefaults()->setBool(c.filterSimilar, QStringLiteral("ZVFilterSimilarPreviousTransactions"));
        EXPECT_EQ(controller->previousTransactions(QStringLiteral("Groceries")), c.offered)
            << "same account only " << c.sameAccountOnly << ", similar filtered " << c.filterSimilar;
    }

    QBUserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("ZVPreviousTransactionsSameAccountOnly"));
    QBUserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("ZVFilterSimilarPreviousTransactions"));
    // A transfer: its other side in the savings account bears the name too, and is not offered.
    step([&] { latest->splits().at(1)->setLinkedAccount(savings); });
    EXPECT_EQ(controller->previousTransactions(QStringLiteral("Groceries")), QList<ZVTransaction*>{latest});
    // Kept for the check after the undo, which has to bring back this count, whatever a new
    // transaction starts with.
    const qsizetype splitsBefore = fresh->splits().size();
    type(controller->nameField(), "Groceries");
    ASSERT_EQ(fresh->name(), "Groceries");
    QMenu* offer = controller->previousTransactionsMenu();
    ASSERT_TRUE(offer) << "a new transaction's name offers the earlier ones";
    ASSERT_EQ(offer->actions().size(), 2); // the title, then the one distinct earlier transaction
    EXPECT_TRUE(offer->actions().at(1)->text().contains("Market"));
    offer->actions().at(1)->trigger();

    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("CopyPreviousTransaction"));
    EXPECT_EQ(fresh->payee(), "Market");
    EXPECT_EQ(fresh->type(), "Card");
    EXPECT_EQ(fresh->comment(), "weekly");
    // The total of the two copied splits, -25 and -5.
    EXPECT_EQ(fresh->amount(), decimal("-30"));
    ASSERT_EQ(fresh->splits().size(), 2);
    EXPECT_EQ(fresh->splits().at(0)->category(), food);
    EXPECT_EQ(fresh->splits().at(1)->linkedAccount(), savings);
    ASSERT_TRUE(fresh->splits().at(1)->linkedSplit());
    EXPECT_EQ(fresh->splits().at(1)->linkedSplit()->amount(), decimal("5")) << "the copy has its own other side";
    EXPECT_EQ(latest->splits().size(), 2) << "the earlier transaction is untouched";

    // Committing the name came before the offer, so it is a step of its own below the copy, and a
    // single undo doesn't reach it.
    undo();
    EXPECT_EQ(fresh->payee(), QString());
    EXPECT_EQ(fresh->splits().size(), splitsBefore);
    EXPECT_EQ(fresh->name(), "Groceries") << "one step: the name stays";

    // An edit of a transaction that already has a name offers nothing.
    type(controller->nameField(), "Groceries again");
    EXPECT_EQ(fresh->name(), "Groceries again");
    EXPECT_FALSE(controller->previousTransactionsMenu());
}

TEST_F(ZVTransactionControllerTest, LinksAreAddedAndRemovedInOneNamedStepForEveryEditedTransaction)
{
    // The folder and the file in it are removed when this object goes at the end of the test.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("receipt.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("paid");
    file.close();

    controller->setTransactions({first, second});
    ZVTransactionLinksButton* button = controller->linksButton();
    button->addFileURLs({QUrl::fromLocalFile(file.fileName())});
    EXPECT_EQ(first->linksDescription(), "receipt.txt");
    EXPECT_EQ(second->linksDescription(), "receipt.txt");
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("Links"));
    ASSERT_TRUE(button->links());
    // Both transactions hold the link, yet the button counts it once.
    EXPECT_EQ(button->links()->size(), 1);

    // Narrows the same button to one transaction, so the removal below must not touch the other
    // one's link.
    controller->setTransactions({first});
    button->cleanLinks();
    EXPECT_FALSE(first->hasLinks());
    EXPECT_TRUE(second->hasLinks());
    undo();
    EXPECT_TRUE(first->hasLinks()) << "undo brings the removed links back";
    EXPECT_EQ(button->links()->size(), 1) << "and the button follows";
    // The second undo reaches the addition, made while both transactions were being edited, and so
    // clears the second one too, although it isn't the one shown now.
    undo();
    EXPECT_FALSE(first->hasLinks());
    EXPECT_FALSE(second->hasLinks()) << "the addition was one step for both";
}

TEST_F(ZVTransactionControllerTest, DraggingASplitDividerMovesAmountBetweenNeighboursKeepingTheTotal)
{
    ZVAbstractTransactionSplit* rest = nullptr;
    step([&] { rest = split(first, "-37.50"); });
    controller->setTransactions({first});
    ZVAbstractTransactionSplit* head = first->splits().first();
    ASSERT_EQ(first->amount(), decimal("-50"));
    ZVTransactionSplitsView* view = controller->splitsView();
    ASSERT_TRUE(view->isVisible());
    ASSERT_EQ(view->parts().size(), 2);
    const double width = view->width();
    const int y = view->height() / 2;
    // Mouse events here take whole pixels, so the quarter is rounded. The slip is at most half a
    // pixel, well within the grab distance.
    const std::optional<int> divider = view->dividerNear(std::round(width / 4));
    ASSERT_EQ(divider, 0) << "the divider sits at a quarter: 12.50 of 50";

    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(int(std::round(width / 4)), y));
    // The move shifts the guide line only; the amounts are written at the release.
    QTest::mouseMove(view, QPoint(int(width / 2), y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(int(width / 2), y));
    // One pixel is worth 50 / width, and a cent is added for rounding. At a width of 400 that
    // allows 0.125 + 0.01 = 0.135 either way.
    EXPECT_NEAR(head->amount().toDouble(), -25, 50 / width + 0.01) << "to the point released, to the cent";
    EXPECT_EQ(head->amount() + rest->amount(), decimal("-50"));
    EXPECT_EQ(first->amount(), decimal("-50")) << "the total is kept";
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("MoveSplitAmount"));
    undo();
    // Called directly with a fractional x, the middle is exact: a share of 0.5 makes -25 and -25,
    // with no pixel tolerance.
    ASSERT_TRUE(view->moveDivider(0, width / 2));
    EXPECT_EQ(head->amount(), decimal("-25"));
    EXPECT_EQ(rest->amount(), decimal("-25"));
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("MoveSplitAmount"));
    undo();
    EXPECT_EQ(head->amount(), decimal("-12.50"));
    EXPECT_EQ(rest->amount(), decimal("-37.50"));

    // A share of 1 gives -50 to the left and leaves zero on the right, not a split removed.
    EXPECT_TRUE(view->moveDivider(0, width)) << "all the way: the left split takes the whole pair";
    EXPECT_EQ(head->amount(), decimal("-50"));
    EXPECT_TRUE(rest->amount().isZero());
    undo();

    // -12.50 beside 10: the signs differ, so moveDivider() returns before it writes or opens an
    // undo group.
    step([&] { rest->setAmount(decimal("10")); });
    EXPECT_FALSE(view->moveDivider(0, width / 2)) << "a debit and a credit do not share";
    EXPECT_EQ(head->amount(), decimal("-12.50"));
    EXPECT_EQ(rest->amount(), decimal("10"));
}

TEST_F(ZVTransactionControllerTest, AWheelOverAnUnfocusedPopUpChangesNothing)
{
    // Gives the transfer pop-up an account to turn to. Without one, the check that the wheel chose
    // nothing would prove little.
    ZVAccount* savings = addAccount(QStringLiteral("Savings"));
    controller->setTransactions({first});
    const ZVTransactionStatus* status = first->status();
    QComboBox* statusPopUp = controller->statusPopUp();
    // Puts the focus elsewhere, so that neither pop-up has it when the wheel turns.
    controller->amountField()->makeFirstResponder();
    wheel(statusPopUp);
    EXPECT_EQ(first->status(), status) << "the wheel scrolls past an unfocused pop-up";
    QBPopUpButton* transfer = controller->splitPopUp(0, 2);
    ASSERT_TRUE(transfer);
    wheel(transfer);
    EXPECT_EQ(first->splits().first()->linkedAccount(), nullptr) << "a purchase never becomes a transfer";
    EXPECT_TRUE(savings->transactions().isEmpty());

    statusPopUp->setFocus();
    ASSERT_TRUE(statusPopUp->hasFocus());
    // The same wheel event as before, now with an effect, which shows that the earlier one was
    // held back by the missing focus and not by a fault in the event.
    wheel(statusPopUp);
    EXPECT_NE(first->status(), status) << "with the focus, the wheel is the pop-up's";
}

TEST_F(ZVTransactionControllerTest, ChoicesComeFromTheLibrarysMenusEachOneStep)
{
    ZVAccount* savings = addAccount(QStringLiteral("Savings"));
    ZVCategory* food = addCategory("Food");
    controller->setTransactions({first});

    const QStringList categories = menuTitles(controller->categoryPopUp());
    ASSERT_FALSE(categories.isEmpty());
    EXPECT_EQ(categories.first(), QBLocalizedString("NoCategory"));
    EXPECT_EQ(categories.last(), QBLocalizedString("NewCategory"));
    // Triggering the action does what a click on it would, without opening the menu on screen.
    menuItem(controller->categoryPopUp(), "Food")->trigger();
    EXPECT_EQ(first->category(), food);
    EXPECT_EQ(controller->categoryPopUp()->title(), "Food");
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("SetCategory"));
    undo();
    QCoreApplication::processEvents(); // the proxy's notices come once per event
    EXPECT_EQ(controller->categoryPopUp()->title(), QBLocalizedString("NoCategory")) << "the pop-up follows the undo";
    // Brings the category back, so that the account change below is a new step on top of it.
    redo();

    menuItem(controller->accountPopUp(), "Savings")->trigger();
    EXPECT_EQ(first->account(), savings);
    EXPECT_TRUE(savings->transactions().contains(first));
    EXPECT_FALSE(account->transactions().contains(first));
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("ChangeAccount"));
    // The move has two ends, the transaction's account and the two accounts' lists. One undo has
    // to restore them together.
    undo();
    EXPECT_EQ(first->account(), account);
    EXPECT_TRUE(account->transactions().contains(first));
    EXPECT_FALSE(savings->transactions().contains(first));

    // The first pop-up of a split's row offers accounts and categories together: "Savings" and
    // "Food" are both chosen from it below.
    EXPECT_FALSE(menuItem(controller->splitPopUp(0, 0), "Current")) << "no transfer to the transaction's own account";
    menuItem(controller->splitPopUp(0, 0), "Savings")->trigger();
    EXPECT_EQ(first->splits().first()->linkedAccount(), savings);
    EXPECT_EQ(controller->splitPopUp(0, 2)->title(), "Savings");
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("ChangeTransfer"));
    // The pop-up is fetched anew for each choice, since an edit may have replaced those of the
    // row.
    menuItem(controller->splitPopUp(0, 2), QBLocalizedString("NoTransfer"))->trigger();
    EXPECT_EQ(first->splits().first()->linkedAccount(), nullptr);
    menuItem(controller->splitPopUp(0, 0), "Food")->trigger();
    EXPECT_EQ(first->splits().first()->category(), food);
    // No event loop runs in the test, so deferred deletions are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the replaced pop-ups go
}

TEST_F(ZVTransactionControllerTest, TheSplitsTableShowsFourRowsInALowPane)
{
    // With the split that the transaction already has, these four make five rows, one more than
    // has to be visible.
    step([&] {
        for (const char* amount : {"-1", "-2", "-3", "-4"})
            split(first, amount);
    });
    // Half the height that SetUp() gives the window, so the table has to hold its rows against a
    // lack of space.
    window->resize(1024, 300);
    controller->setTransactions({first});
    // Lets the pending layout work finish before heights are read.
    QCoreApplication::processEvents();
    QTableWidget* table = controller->splitsTable();
    ASSERT_EQ(table->rowCount(), 5);
    // The viewport is the area of the rows alone, without the header, so the table's own height
    // would not prove that the rows fit.
    EXPECT_GE(table->viewport()->height(), ZVTransactionController::VisibleSplitRows * table->rowHeight(0));
}

} // namespace
