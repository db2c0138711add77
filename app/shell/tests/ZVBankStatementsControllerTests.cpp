/*
 * Tests the reconciliation pane attached to a transactions screen: the user enters a starting and
 * an ending balance, ticks transactions in the list, and validates. The difference is the ending
 * balance minus the starting balance minus the sum of the ticked amounts. At zero a statement is
 * recorded at once; otherwise an alert asks first, and agreeing adds a transaction for the missing
 * amount. The pane and the list share the ticks, and both learn of model changes through
 * observers, which the tests flush with makeUpdates() before reading the lists.
 */
#include "shell/ZVBankStatementBalanceCell.h"
#include "shell/ZVBankStatementsController.h"
#include "shell/ZVBankStatementsDataSource.h"

#include "ZVModelTestSupport.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBAlert.h"
#include "controls/QBColorExtensions.h"
#include "document/QBAppDelegate.h"
#include "document/QBDocumentController.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"
#include "window/QBBottomPanel.h"
#include "window/QBBottomPanelLabel.h"
#include "window/QBFiltersBar.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The transactions screen of one account with its reconciliation pane.
class ZVBankStatementsControllerTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        step([&] {
            addCurrency(QStringLiteral("EUR"));
            current = addAccount(QStringLiteral("Current"));
            savings = addAccount(QStringLiteral("Savings"));
        });
        screen = std::make_unique<ZVTransactionsController>();
        screen->setDatabaseManager(manager.get());
        pane = ZVBankStatementsController::attach(screen.get());
        // The account is selected after the pane is attached, so each test starts with the pane on
        // this account.
        screen->setAccounts({current});
    }
    void TearDown() override
    {
        // The screen holds a raw pointer to the manager of the base fixture, so it has to go
        // before the base class tears down.
        screen.reset();
        ZVModelTest::TearDown();
    }

    // Books a transaction on the current account and returns it once the list has been brought up
    // to date. The amount is text, so that decimals such as -12.50 stay exact.
    ZVTransaction* book(const char* amount, const QString& name = QStringLiteral("Shop"))
    {
        ZVTransaction* transaction = nullptr;
        step([&] {
            transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            transaction->setName(name);
            transaction->setDate(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
            current->addTransactions({transaction});
            transaction->setAmount(decimal(QString::fromLatin1(amount)));
        });
        // Applies the pending model changes to the list now, so that the new row can be ticked
        // straight away.
        list()->observer()->makeUpdates();
        return transaction;
    }

    // Adds a statement to the current account without refreshing the pane's statement list; a test
    // that reads that list flushes its observer itself. Noon UTC keeps the calendar day the same
    // in nearly all time zones.
    ZVBankStatement* addStatement(const QDate& day, const char* starting, const char* ending)
    {
        ZVBankStatement* statement = nullptr;
        step([&] {
            statement = QBDatabaseObject::create<ZVBankStatement>(manager.get());
            statement->setDate(QDateTime(day, QTime(12, 0), Qt::UTC));
            statement->setStartingBalance(decimal(QString::fromLatin1(starting)));
            statement->setEndingBalance(decimal(QString::fromLatin1(ending)));
            current->addStatements({statement});
        });
        return statement;
    }

    // The balances are set after the start because starting resets them: the first to the newest
    // statement's ending balance, the second to zero.
    void reconcile(const char* starting, const char* ending)
    {
        pane->startReconciliation();
        pane->changeStartingBalance(decimal(QString::fromLatin1(starting)));
        pane->changeEndingBalance(decimal(QString::fromLatin1(ending)));
    }

    ZVTransactionsDataSource* list() const { return screen->masterDataSource(); }
    // Skips deleted transactions, so that one taken back by an undo is not counted if the account
    // still lists it.
    QList<ZVTransaction*> transactionsNamed(const QString& name) const
    {
        QList<ZVTransaction*> found;
        for (ZVTransaction* transaction : current->transactions())
            if (!transaction->isDeleted() && transaction->name() == name)
                found << transaction;
        return found;
    }

    ZVAccount* current = nullptr;
    ZVAccount* savings = nullptr;
    std::unique_ptr<ZVTransactionsController> screen;
    ZVBankStatementsController* pane = nullptr;
};

// A new controller reports a reconciliation until view() has been called. Code that asks
// isReconciling() has to make sure the view is loaded, or it gets true although nobody started
// one.
TEST_F(ZVBankStatementsControllerTest, ANewControllerReconcilesUntilItsViewLoads)
{
    ZVBankStatementsController fresh;
    EXPECT_TRUE(fresh.isReconciling());
    fresh.view();
    EXPECT_FALSE(fresh.isReconciling());
    // The attached pane has loaded its view: the sidebar's guard sees no reconciliation.
    EXPECT_FALSE(pane->isReconciling());
}

TEST_F(ZVBankStatementsControllerTest, ThePaneIsABottomPanelWhoseTextsFollowEveryInterfaceSize)
{
    ASSERT_TRUE(qobject_cast<QBBottomPanel*>(pane->view()));
    auto* title = pane->titleView()->findChild<QBBottomPanelLabel*>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->stringValue(), QBLocalizedString(QStringLiteral("BankStatements")));
    auto* start = pane->titleView()->findChild<QPushButton*>(QStringLiteral("startReconciliation:"));
    ASSERT_TRUE(start);
    QBDocumentController documents;
    QBAppDelegate delegate(QBUserDefaults::standardUserDefaults(), &documents);
    // Each change, not only the first: the panel was made before any of them.
    for (const auto& [size, points] : {std::pair{3, 13.0}, {1, 11.0}, {2, 12.0}}) {
        delegate.setUserInterfaceSize(size);
        EXPECT_EQ(title->font().pointSizeF(), points) << size;
        EXPECT_EQ(start->font().pointSizeF(), points) << size;
        EXPECT_EQ(pane->startingBalanceField()->font().pointSizeF(), points) << size;
    }
    // The standard defaults are shared by the whole process, so the size is removed again to keep
    // it from reaching later tests.
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBAppDelegate::QBUserInterfaceSize);
}

// The pane has an account only when the selection is exactly one account. Two accounts, a group or
// an empty selection give null.
TEST_F(ZVBankStatementsControllerTest, ThePaneShowsOnlyASingleSelectedAccountAndLeavingOneEndsTheReconciliation)
{
    ZVAccountsGroup* group = nullptr;
    step([&] { group = addGroup(QStringLiteral("Group")); });
    const struct {
        const char* name;
        QList<ZVAbstractAccount*> selection;
        ZVAccount* shown;
    } cases[] = {
        {"one account", {current}, current},
        {"two accounts", {current, savings}, nullptr},
        {"a group", {group}, nullptr},
        {"nothing", {}, nullptr},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts from a running reconciliation on the other account, so that even moving
        // from one single account to another has to end it.
        screen->setAccounts({savings});
        pane->startReconciliation();
        screen->setAccounts(testCase.selection);
        EXPECT_EQ(pane->account(), testCase.shown);
        EXPECT_FALSE(pane->isReconciling());
        // Ending a reconciliation also takes back what it gave the list: the right to tick rows
        // and the delegate.
        EXPECT_FALSE(list()->canMark());
        EXPECT_EQ(list()->delegate(), nullptr);
    }
}

TEST_F(ZVBankStatementsControllerTest, EnteringAndLeavingStartFromTheNewestStatementsEndingBalance)
{
    pane->startReconciliation();
    EXPECT_EQ(pane->startingBalance(), decimal("0")) << "no statement yet";
    EXPECT_EQ(pane->endingBalance(), decimal("0"));
    pane->cancelReconciliation();

    // The statements are added out of date order. The newest by date is that of 31 March with
    // 320.10, while the last one added is that of February with 99, so taking the last added would
    // give the wrong starting balance.
    addStatement(QDate(2026, 1, 31), "0", "150.25");
    addStatement(QDate(2026, 3, 31), "150.25", "320.10");
    addStatement(QDate(2026, 2, 28), "320.10", "99");
    pane->startReconciliation();
    EXPECT_EQ(pane->startingBalance(), decimal("320.10"));
    // The typed 400 must not outlive the cancel: the ending balance returns to zero and the
    // starting balance to 320.10.
    pane->changeEndingBalance(decimal("400"));
    pane->cancelReconciliation();
    EXPECT_EQ(pane->startingBalance(), decimal("320.10"));
    EXPECT_EQ(pane->endingBalance(), decimal("0")) << "leaving resets the balances too";

    // The statement list is newest first.
    pane->statementsDataSource()->observer()->makeUpdates();
    const QList<ZVBankStatement*> listed = pane->statementsDataSource()->statements();
    ASSERT_EQ(listed.size(), 3);
    // March comes first with 320.10 and January last with 150.25, whatever order they were added
    // in.
    EXPECT_EQ(listed.first()->endingBalance(), decimal("320.10"));
    EXPECT_EQ(listed.last()->endingBalance(), decimal("150.25"));
}

// Ticking has two conditions: a reconciliation must be running, and the row must not belong to a
// statement yet.
TEST_F(ZVBankStatementsControllerTest, TicksMoveTheDifferenceAndOnlyRowsWithoutStatementTickWhileReconciling)
{
    ZVTransaction* shop = book("-12.50");
    ZVTransaction* attached = book("-4");
    ZVBankStatement* old = addStatement(QDate(2026, 1, 31), "0", "0");
    step([&] { attached->setStatement(old); });

    list()->markTransactions({shop});
    EXPECT_TRUE(list()->markedTransactions().isEmpty()) << "nothing ticks outside a reconciliation";

    // 87.50 - 100.00 leaves -12.50 to explain. Ticking the shop row of -12.50 brings the
    // difference to zero, and unticking it brings it back.
    reconcile("100.00", "87.50");
    EXPECT_EQ(pane->difference(), decimal("-12.50"));
    // Both rows are offered, but the second already has a statement and is passed over, so its -4
    // does not enter the difference.
    list()->markTransactions({shop, attached});
    EXPECT_EQ(list()->markedTransactions(), QSet<ZVTransaction*>({shop}));
    EXPECT_EQ(pane->difference(), decimal("0"));
    list()->unmarkTransactions({shop});
    EXPECT_EQ(pane->difference(), decimal("-12.50"));

    // An emptied or unreadable balance counts as zero.
    pane->changeEndingBalance(QBDecimal::notANumber());
    EXPECT_EQ(pane->endingBalance(), decimal("0"));
    EXPECT_EQ(pane->difference(), decimal("-100.00"));
}

// At first 487.50 - 1000 = -512.50 is met by -12.50 and -500. Then the rent goes to another
// statement and the shop changes to -10, which leaves -512.50 + 10 = -502.50. The pane must
// therefore sum the remaining ticks afresh and not keep a running total.
TEST_F(ZVBankStatementsControllerTest, AfterAListUpdateTickedRowsThatGotAStatementDropOutAndAmountsAreSummedAgain)
{
    ZVTransaction* shop = book("-12.50");
    ZVTransaction* rent = book("-500");
    reconcile("1000", "487.50");
    list()->markTransactions({shop, rent});
    EXPECT_EQ(pane->difference(), decimal("0"));

    ZVBankStatement* other = addStatement(QDate(2026, 1, 31), "0", "0");
    step([&] {
        rent->setStatement(other);
        shop->setAmount(decimal("-10"));
    });
    // The ticks are sorted out when the list updates, so the change shows in them and in the
    // difference after this call.
    list()->observer()->makeUpdates();
    EXPECT_EQ(list()->markedTransactions(), QSet<ZVTransaction*>({shop}));
    EXPECT_EQ(pane->difference(), decimal("-502.50"));
}

// 107.50 - 100.00 = 7.50 equals -12.50 + 20, so nothing is missing and no alert appears. Recording
// links both transactions to the new statement, locks them, ends the reconciliation and selects
// the statement in the list.
TEST_F(ZVBankStatementsControllerTest, AZeroDifferenceRecordsAtOnceAndOneUndoTakesTheWholeRecordingBack)
{
    ZVTransaction* shop = book("-12.50");
    ZVTransaction* salary = book("20");
    reconcile("100.00", "107.50");
    list()->markTransactions({shop, salary});
    pane->validateReconciliation();

    EXPECT_EQ(pane->differenceAlert(), nullptr);
    ZVBankStatement* statement = pane->recordedStatement();
    ASSERT_NE(statement, nullptr);
    EXPECT_TRUE(current->statements().contains(statement));
    EXPECT_EQ(statement->startingBalance(), decimal("100.00"));
    EXPECT_EQ(statement->endingBalance(), decimal("107.50"));
    EXPECT_TRUE(statement->isValid());
    for (ZVTransaction* transaction : {shop, salary}) {
        EXPECT_EQ(transaction->statement(), statement);
        EXPECT_EQ(transaction->status(), ZVTransactionStatus::lockedStatus());
    }
    // No correction may be booked when the difference is zero.
    EXPECT_TRUE(transactionsNamed(QBLocalizedString(QStringLiteral("ReconciliationDifference"))).isEmpty());
    EXPECT_FALSE(pane->isReconciling());
    EXPECT_EQ(pane->statementsDataSource()->selectedObjects(), QList<QBRuntimeObject*>({statement}));
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString(QStringLiteral("ReconcileAction")));

    // The statement, the links and the locks form a single undo step. If they were split, one undo
    // could leave transactions locked to a statement the account no longer has.
    undo();
    EXPECT_FALSE(current->statements().contains(statement));
    for (ZVTransaction* transaction : {shop, salary}) {
        EXPECT_EQ(transaction->statement(), nullptr);
        EXPECT_NE(transaction->status(), ZVTransactionStatus::lockedStatus());
    }
}

TEST_F(ZVBankStatementsControllerTest, ValidationCommitsTheTypedBalancesAndUnreadableTextCountsAsZero)
{
    ZVTransaction* shop = book("-12.50");
    reconcile("100.00", "0");
    list()->markTransactions({shop});
    // Typed but not yet sent by the field.
    pane->endingBalanceField()->setObjectValue(QVariant::fromValue(decimal("87.50")));
    pane->validateReconciliation();
    EXPECT_EQ(pane->differenceAlert(), nullptr);
    ASSERT_NE(pane->recordedStatement(), nullptr);
    EXPECT_EQ(pane->recordedStatement()->endingBalance(), decimal("87.50"));

    reconcile("5", "0");
    pane->startingBalanceField()->setStringValue(QStringLiteral("five"));
    // Text that is no number arrives as not-a-number and becomes zero, so the difference is 0 - 0
    // and not itself not-a-number.
    pane->changeStartingBalance(QBDecimal::notANumber());
    EXPECT_EQ(pane->startingBalance(), decimal("0"));
    EXPECT_EQ(pane->difference(), decimal("0"));
}

// 90.50 - 100.00 = -9.50, and the ticked -12.50 leaves 3.00 to explain. Only the first button
// records; cancelling and closing the sheet both leave the reconciliation as it was.
TEST_F(ZVBankStatementsControllerTest, ADifferenceIsRecordedOnlyWhenTheAlertIsAnsweredOK)
{
    const struct {
        const char* name;
        int button; // -1: the sheet is dismissed (its window closed)
        bool records;
    } cases[] = {{"OK", 0, true}, {"Cancel", 1, false}, {"dismissed", -1, false}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The cases share one account, so the count is taken anew in each of them.
        const qsizetype statementsBefore = current->statements().size();
        ZVTransaction* shop = book("-12.50");
        reconcile("100.00", "90.50");
        list()->markTransactions({shop});
        ASSERT_EQ(pane->difference(), decimal("3.00"));
        pane->validateReconciliation();
        QBAlert* alert = pane->differenceAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("3.00"))
                    || alert->messageText().contains(QStringLiteral("3.00")));
        if (testCase.button < 0)
            alert->dismiss();
        else
            alert->buttons()[testCase.button]->click();
        // Lets any events posted by the answer run before the result is read.
        QCoreApplication::processEvents();

        if (!testCase.records) {
            EXPECT_TRUE(pane->isReconciling());
            EXPECT_EQ(current->statements().size(), statementsBefore);
            EXPECT_EQ(shop->statement(), nullptr);
            // Refusing leaves the reconciliation running with its ticks, so it is ended here
            // before the next case starts its own.
            pane->cancelReconciliation();
            continue;
        }
        ZVBankStatement* statement = pane->recordedStatement();
        ASSERT_NE(statement, nullptr);
        const QList<ZVTransaction*> corrections =
            transactionsNamed(QBLocalizedString(QStringLiteral("ReconciliationDifference")));
        ASSERT_EQ(corrections.size(), 1);
        // The correction carries the difference with its sign: -12.50 + 3.00 = -9.50, which is
        // just the step from 100.00 to 90.50, so the statement below is valid.
        EXPECT_EQ(corrections.first()->amount(), decimal("3.00"));
        EXPECT_EQ(corrections.first()->status(), ZVTransactionStatus::lockedStatus());
        EXPECT_EQ(corrections.first()->statement(), statement);
        EXPECT_EQ(shop->statement(), statement);
        EXPECT_TRUE(statement->isValid());
        // Undo never leaves a stray difference transaction behind.
        undo();
        // An undone creation may show as a deleted object or as one without its account; either
        // way it no longer counts in the balance.
        EXPECT_TRUE(corrections.first()->isDeleted() || corrections.first()->account() != current);
        EXPECT_EQ(shop->statement(), nullptr);
    }
}

// Removing a statement clears the link on its transactions but not their locked status. Ticking
// depends on the link alone, so the locked row can be reconciled again.
TEST_F(ZVBankStatementsControllerTest, RemovingAStatementFreesItsTransactionsForALaterReconciliation)
{
    ZVTransaction* shop = book("-12.50");
    reconcile("100.00", "87.50");
    list()->markTransactions({shop});
    pane->validateReconciliation();
    ZVBankStatement* statement = pane->recordedStatement();
    ASSERT_NE(statement, nullptr);

    step([&] { pane->statementsDataSource()->removeObjects({statement}, false); });
    EXPECT_TRUE(statement->isDeleted());
    EXPECT_EQ(shop->statement(), nullptr);
    EXPECT_EQ(shop->status(), ZVTransactionStatus::lockedStatus()) << "the lock stays";
    pane->startReconciliation();
    list()->markTransactions({shop});
    EXPECT_TRUE(list()->markedTransactions().contains(shop));
}

// The double click turns the selected statements into a custom predicate on the filters bar, which
// lets through the transactions linked to them.
TEST_F(ZVBankStatementsControllerTest, ADoubleClickFiltersTheListToTheSelectedStatementsAndAddingDoesNot)
{
    QBFiltersBar bar;
    // The list must know the bar before the double click, since the predicate is read back from
    // it.
    list()->setFiltersBar(&bar);
    ZVTransaction* shop = book("-12.50");
    ZVTransaction* rent = book("-500");
    ZVBankStatement* march = addStatement(QDate(2026, 3, 31), "0", "-12.50");
    step([&] { shop->setStatement(march); });

    ZVBankStatementsDataSource* statements = pane->statementsDataSource();
    // Adding a statement must not run the double-click handler, or each new one would filter the
    // list at once.
    EXPECT_FALSE(statements->callDoubleClickHandlerOnAddNewObject());
    statements->observer()->makeUpdates();
    // The filter is built from the selection, so the statement is selected before the handler is
    // called.
    statements->setSelectedObjects({march});
    statements->doubleClickHandler()(statements, statements->selectedNodes().value(0), march);
    const std::optional<QBPredicate> predicate = bar.customPredicate();
    ASSERT_TRUE(predicate);
    EXPECT_TRUE(predicate->evaluateWithObject(shop));
    EXPECT_FALSE(predicate->evaluateWithObject(rent));
}

TEST_F(ZVBankStatementsControllerTest, TheFieldsFollowTheAccountsCurrencyAndTheLibrarysCurrencies)
{
    ZVCurrency* dollar = nullptr;
    // The currency is added after the pane and its fields were made, so they have to pick it up
    // from the library by themselves.
    step([&] { dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("1.1")); });
    for (QBCurrencyField* field : {pane->startingBalanceField(), pane->endingBalanceField(), pane->differenceField()}) {
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->currencies().contains(dollar));
    }
    // One change to the account has to reach the starting, ending and difference fields without
    // selecting the account again.
    step([&] { current->setCurrency(dollar); });
    for (QBCurrencyField* field : {pane->startingBalanceField(), pane->endingBalanceField(), pane->differenceField()})
        EXPECT_EQ(field->currency(), dollar);
}

TEST_F(ZVBankStatementsControllerTest, TheStatementsOfAnAccountDeletedMeanwhileEmpty)
{
    addStatement(QDate(2026, 1, 31), "0", "10");
    pane->statementsDataSource()->observer()->makeUpdates();
    ASSERT_EQ(pane->statementsDataSource()->statements().size(), 1);
    step([&] { current->deleteObject(); });
    // The deleted account is selected again on purpose: the pane must treat it as no account and
    // not list its old statements.
    screen->setAccounts({current});
    pane->statementsDataSource()->observer()->makeUpdates();
    EXPECT_EQ(pane->account(), nullptr);
    EXPECT_TRUE(pane->statementsDataSource()->statements().isEmpty());
}

// A statement is valid when its starting balance plus its transactions gives its ending balance.
// With no transaction 100 is not 87.50, so the colour is "Debit"; once the -12.50 is linked, 100 -
// 12.50 = 87.50 and it becomes "Text".
TEST_F(ZVBankStatementsControllerTest, TheBalanceCellFollowsTheStatementsValidity)
{
    ZVTransaction* shop = book("-12.50");
    ZVBankStatement* statement = addStatement(QDate(2026, 3, 31), "100", "87.50");
    ZVBankStatementBalanceCell cell;
    cell.setObjectValue(statement);
    EXPECT_EQ(ZVBankStatementBalanceCell::colorNameForStatement(statement), QStringLiteral("Debit"));
    step([&] { shop->setStatement(statement); });
    EXPECT_EQ(ZVBankStatementBalanceCell::colorNameForStatement(statement), QStringLiteral("Text"));
    // The cell was given its statement before the link was made and is not set again, so it has to
    // watch the statement to show the new colour.
    EXPECT_EQ(cell.textField()->palette().color(QPalette::Text), QB::libraryColorNamed(QStringLiteral("Text"), &cell));
}

} // namespace
