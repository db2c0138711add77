/*
 * Exercises the account editor on a real model: which pane and amount fields it shows, how a
 * field's value reaches the account, and what closing it creates. Most tests call edit() to put a
 * controller on an account, change the model or a field inside step(), then read back widgets,
 * account or undo stack. Where a bound field is filled from code, the test pushes the value
 * through its property binder, or emits the signal a user's choice would send. The sheet tests get
 * their editor from editNode instead, so that ending the sheet is covered too.
 */
#include "shell/ZVAbstractAccountController.h"
#include "shell/ZVAccountController.h"
#include "shell/ZVOwnersView.h"

#include "ZVModelTestSupport.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCheckbook.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVFinancialInstitution.h"
#include "import/screens/ZVFactorySettingsSearchField.h"
#include "platform/QBUndoManager.h"
#include "accounts/ZVInterestRate.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "controls/QBCurrencyField.h"
#include "controls/QBDurationField.h"
#include "controls/QBMenu.h"
#include "controls/QBObserverPopUpButton.h"
#include "controls/QBTextField.h"
#include "foundation/QBPropertyBinder.h"
#include "foundation/QBObjectExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "window/QBAccessoryView.h"
#include "window/QBAttachedWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

namespace {

// Holds one account, a window for sheets to attach to, and the editor most recently made by
// edit().
class ZVAccountControllerTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        account = addAccount(QStringLiteral("Current"));
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }
    void TearDown() override
    {
        // The editor goes first because it refers to the account and the manager, which the base
        // class takes down last.
        controller.reset();
        window.reset();
        ZVModelTest::TearDown();
    }
    // Puts a new editor on the account and shows its view. The earlier editor is destroyed, so
    // pointers to it or to its fields must not be kept across a second call.
    ZVAccountController* edit(ZVAccount* edited)
    {
        controller = std::make_unique<ZVAccountController>();
        controller->setDatabaseManager(manager.get());
        controller->setAccount(edited);
        controller->view()->resize(480, 700);
        controller->view()->show();
        return controller.get();
    }
    ZVTransaction* addTransaction(ZVAccount* to, const QString& amount)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        // The amount is given to a split of the transaction, before the transaction is added to
        // its account.
        transaction->addSplit()->setAmount(decimal(amount));
        to->addTransactions({transaction});
        return transaction;
    }
    // Collects the objects a pop-up button offers, in menu order and with submenus included, so
    // that a test can ask whether an account is among them.
    static QList<QBRuntimeObject*> menuObjects(QBObserverPopUpButton* button)
    {
        QList<QBRuntimeObject*> objects;
        // A std::function, since the lambda has to call itself for submenus.
        std::function<void(const QMenu*)> walk = [&](const QMenu* menu) {
            for (QAction* item : menu->actions()) {
                // Items without an object, and items the menu does not count as content, are left
                // out.
                if (QBRuntimeObject* object = QBMenu::representedObject(item); object && QBMenu::isContent(item))
                    objects.append(object);
                if (item->menu())
                    walk(item->menu());
            }
        };
        walk(button->observerMenu());
        return objects;
    }

    ZVAccount* account = nullptr;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ZVAccountController> controller;
};

// Two rules meet here. The type selects the pane and, for a loan, replaces the initial balance by
// the loan amount. A transaction of the account's own hides both amounts: a loan goes from
// (hidden, shown) to (hidden, hidden) when one is added.
TEST_F(ZVAccountControllerTest, TheTypeDecidesThePaneAndOwnTransactionsHideTheOpeningAmounts)
{
    struct Case {
        const ZVAccountType* type;
        bool withTransaction;
        bool initialBalanceHidden;
        bool loanAmountHidden;
        int pane;  // index into accessoryContentViews, -1 for none
    };
    // The pane index follows the order of accessoryContentViews: checking 0, credit card 1,
    // savings 2, loan 3. Cash, assets and investment accounts have no pane, so -1 expects a null
    // content view.
    const QList<Case> cases = {
        {ZVAccountType::checkingAccount(), false, false, false, 0},
        {ZVAccountType::checkingAccount(), true, true, true, 0},
        {ZVAccountType::creditCardAccount(), false, false, false, 1},
        {ZVAccountType::savingsAccount(), false, false, false, 2},
        {ZVAccountType::loanAccount(), false, true, false, 3},
        {ZVAccountType::loanAccount(), true, true, true, 3},
        {ZVAccountType::cashAccount(), false, false, false, -1},
        {ZVAccountType::assetsAccount(), true, true, true, -1},
        {ZVAccountType::investmentAccount(), false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->name().toStdString() + (c.withTransaction ? " with a transaction" : ""));
        ZVAccount* edited = addAccount(QStringLiteral("Edited"));
        step([&] { edited->setType(c.type); });
        if (c.withTransaction)
            step([&] { addTransaction(edited, "10"); });
        // The editor is made after the type and the transaction are in place, so this checks its
        // first display, not its reaction to changes.
        edit(edited);
        EXPECT_EQ(controller->initialBalanceHidden(), c.initialBalanceHidden);
        EXPECT_EQ(controller->loanAmountHidden(), c.loanAmountHidden);
        // isHidden reads the widget's own flag, so the answer does not depend on whether its
        // parents are on screen.
        EXPECT_EQ(controller->initialBalanceField()->isHidden(), c.initialBalanceHidden);
        EXPECT_EQ(controller->initialBalanceLabel()->isHidden(), c.initialBalanceHidden);
        EXPECT_EQ(controller->typeView()->contentView(),
                  c.pane < 0 ? nullptr : controller->accessoryContentViews().at(c.pane));
        EXPECT_EQ(controller->typeButton()->currentText(), QBLocalizedString(c.type->name()));
    }
}

// A transaction generated by the account's own transfer schedule must not count as a sign that the
// account has already been opened; otherwise the initial balance could no longer be entered.
TEST_F(ZVAccountControllerTest, TransactionsOfTheAccountsOwnSchedulesAreNotItsOwn)
{
    step([&] { account->setType(ZVAccountType::creditCardAccount()); });
    ZVCreditCardAccountInfo* card = account->creditCardAccountInfo();
    ASSERT_TRUE(card);
    step([&] {
        auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager.get());
        // The schedule becomes the card's transfer, and the generated transaction is then given to
        // both the account and that schedule. This double membership is what ownTransactions has
        // to recognize.
        card->setTransfer(schedule);
        ZVTransaction* generated = addTransaction(account, "-40");
        schedule->addTransactions({generated});
    });
    // The account does hold the transaction, so the empty result below comes from filtering and
    // not from an empty account.
    ASSERT_EQ(account->transactions().size(), 1);
    EXPECT_TRUE(ZVAccountController::ownTransactions(account).isEmpty());
    edit(account);
    EXPECT_FALSE(controller->initialBalanceHidden());
}

TEST_F(ZVAccountControllerTest, TheWarningBalanceAndTheLoanRateKeepTheirDistances)
{
    edit(account);
    // Distance from the anchor's lower edge to the field's top, in window coordinates because the
    // two may have different parents. An anchor at y 100 with height 20 and a field at y 128 give
    // 8.
    auto gapBelow = [](const QWidget* anchor, const QWidget* field) {
        return field->mapTo(field->window(), QPoint()).y()
            - (anchor->mapTo(anchor->window(), QPoint()).y() + anchor->height());
    };
    // Pending layout work has to run before positions are read; the same holds after each later
    // change in this test.
    QApplication::processEvents();
    ASSERT_FALSE(controller->initialBalanceHidden());
    EXPECT_EQ(controller->warningBalanceFieldAnchor(), controller->initialBalanceField());
    // Measured while the initial balance is shown, and compared below with the gap under the
    // currency button once that field is hidden. The warning balance must move up without changing
    // its distance.
    const int shownGap = gapBelow(controller->initialBalanceField(), controller->warningBalanceField());

    // The account's first transaction hides the initial balance, so the warning balance needs
    // another anchor.
    step([&] { addTransaction(account, "5"); });
    controller->updateTypeView(false);
    QApplication::processEvents();
    ASSERT_TRUE(controller->initialBalanceHidden());
    EXPECT_EQ(controller->warningBalanceFieldAnchor(), static_cast<QWidget*>(controller->currencyButton()));
    EXPECT_EQ(gapBelow(controller->currencyButton(), controller->warningBalanceField()), shownGap);

    ZVAccount* loan = addAccount(QStringLiteral("Loan"));
    step([&] { loan->setType(ZVAccountType::loanAccount()); });
    edit(loan);
    QWidget* pane = controller->loanView();
    // The loan pane is sized and shown directly, so that its fields have real positions to
    // compare.
    pane->resize(480, 600);
    pane->show();
    QApplication::processEvents();
    ASSERT_FALSE(controller->loanAmountHidden());
    EXPECT_EQ(controller->loanAmountField()->y(), ZVAccountController::LoanRateTopWithoutAmount);
    // QRect::bottom() is y + height - 1, hence the added 1: a field at y 20 with height 22 has
    // bottom 41, and the distance counts from 42.
    EXPECT_EQ(controller->loanRateField()->y(), controller->loanAmountField()->geometry().bottom() + 1
                                                    + ZVAccountController::LoanRateBelowAmount);
    // With the amount hidden, the rate field takes the top position that the amount had, instead
    // of leaving a hole.
    controller->setLoanAmountHidden(true);
    QApplication::processEvents();
    EXPECT_TRUE(controller->loanAmountField()->isHidden());
    EXPECT_EQ(controller->loanRateField()->y(), ZVAccountController::LoanRateTopWithoutAmount);
}

// A field whose record is missing must be disabled, since an edit there would have nowhere to go.
// The type is then changed under the open editor to see the card fields come to life.
TEST_F(ZVAccountControllerTest, MissingInfosLeaveTheirFieldsEmptyAndDisabled)
{
    edit(account);  // a checking account: no card, savings or loan record
    EXPECT_TRUE(controller->numberField()->isEnabled());
    EXPECT_FALSE(controller->creditCardTransferFrequencyField()->isEnabled());
    EXPECT_FALSE(controller->creditCardLinkedTransactionNameField()->isEnabled());
    EXPECT_FALSE(controller->loanLinkedTransactionAmountField()->isEnabled());
    EXPECT_TRUE(controller->creditCardNumberField()->stringValue().isEmpty());

    step([&] { account->setType(ZVAccountType::creditCardAccount()); });
    // No new edit() call was made: the open editor follows the account's type by itself.
    EXPECT_EQ(controller->typeView()->contentView(), controller->creditCardView());
    ASSERT_TRUE(account->creditCardAccountInfo());
    step([&] { account->creditCardAccountInfo()->setNumber(QStringLiteral("4970 1234")); });
    EXPECT_EQ(controller->creditCardNumberField()->stringValue(), QStringLiteral("4970 1234"));
    // Without a transfer schedule its fields stay disabled.
    EXPECT_FALSE(controller->creditCardTransferFrequencyField()->isEnabled());
}

// An edit reaches the account at once, without waiting for the sheet to end, and each step below
// is taken back by one undo.
TEST_F(ZVAccountControllerTest, EditsAreLiveAndEachIsOneUndoStep)
{
    edit(account);
    step([&] {
        controller->numberField()->setStringValue(QStringLiteral("FR76 1234"));
        // Writes the field's text into the account, as finishing an edit would.
        QB::propertyBinder(controller->numberField(), QStringLiteral("stringValue"))->updateObservedObject();
    });
    EXPECT_EQ(account->number(), QStringLiteral("FR76 1234"));
    step([&] {
        // QComboBox does not emit activated when the index is set from code, so the signal is sent
        // by hand. Index 2 is the savings type.
        controller->typeButton()->setCurrentIndex(2);
        emit controller->typeButton()->activated(2);
    });
    EXPECT_EQ(account->type(), ZVAccountType::savingsAccount());
    EXPECT_EQ(controller->typeView()->contentView(), controller->savingsView());
    // Undo runs newest first: this one takes back the type and leaves the number, the second takes
    // back the number. The pane has to follow the type back as well.
    undo();
    EXPECT_EQ(account->type(), ZVAccountType::checkingAccount());
    EXPECT_EQ(controller->typeView()->contentView(), controller->checkingView());
    EXPECT_EQ(account->number(), QStringLiteral("FR76 1234"));
    undo();
    EXPECT_TRUE(account->number().isEmpty());
}

// The card and the loan ask for different main accounts, so the same three accounts are checked
// against both menus.
TEST_F(ZVAccountControllerTest, TheMainAccountMenusListTheAllowedAccounts)
{
    ZVAccount* savings = addAccount(QStringLiteral("Savings"));
    ZVAccount* cash = addAccount(QStringLiteral("Cash"));
    step([&] {
        savings->setType(ZVAccountType::savingsAccount());
        cash->setType(ZVAccountType::cashAccount());
    });
    edit(account);
    // The menus are filled by their observers; updating them directly avoids having to open the
    // menus.
    controller->creditCardMainAccountButton()->observer()->makeUpdates();
    controller->loanMainAccountButton()->observer()->makeUpdates();
    const QList<QBRuntimeObject*> card = menuObjects(controller->creditCardMainAccountButton());
    // The results are opposite for two of the accounts: the card's menu omits the edited account
    // and offers cash, while the loan's menu offers the edited account and omits cash. Savings is
    // in both.
    EXPECT_FALSE(card.contains(account));
    EXPECT_TRUE(card.contains(savings));
    EXPECT_TRUE(card.contains(cash));
    const QList<QBRuntimeObject*> loan = menuObjects(controller->loanMainAccountButton());
    EXPECT_TRUE(loan.contains(account));
    EXPECT_TRUE(loan.contains(savings));
    EXPECT_FALSE(loan.contains(cash));
}

// Closing turns the amount still shown in the editor into one opening transaction, whose name and
// source field depend on the type.
TEST_F(ZVAccountControllerTest, ClosingOpensTheAccountWithTheShownAmount)
{
    struct Case {
        const ZVAccountType* type;
        QVariant initialBalance;
        QVariant loanAmount;
        QString expectedName;  // empty: nothing created
        QString expectedAmount;
    };
    const QVariant none;
    auto amount = [](const char* text) { return QVariant::fromValue(QBDecimal::fromString(QString::fromLatin1(text))); };
    // Zero, an empty field and unreadable text create nothing. The loan row fills both fields: its
    // initial balance of 99 is ignored because that field is hidden for loans, and the opening
    // amount is -5000.
    const QList<Case> cases = {
        {ZVAccountType::checkingAccount(), amount("150"), none, QStringLiteral("InitialBalance"), "150"},
        {ZVAccountType::checkingAccount(), amount("0"), none, {}, {}},
        {ZVAccountType::checkingAccount(), none, none, {}, {}},
        {ZVAccountType::checkingAccount(), QVariant(QStringLiteral("abc")), none, {}, {}},
        {ZVAccountType::loanAccount(), amount("99"), amount("-5000"), QStringLiteral("Loan"), "-5000"},
        {ZVAccountType::loanAccount(), none, none, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->name().toStdString() + " " + c.expectedName.toStdString());
        ZVAccount* edited = addAccount(QStringLiteral("Edited"));
        step([&] { edited->setType(c.type); });
        edit(edited);
        // Both fields are filled whatever the type, so that the editor has to pick the right one.
        controller->initialBalanceField()->setObjectValue(c.initialBalance);
        controller->loanAmountField()->setObjectValue(c.loanAmount);
        // The close notification is called directly, since this editor's view is not in a sheet.
        step([&] { controller->windowWillClose(); });
        const QSet<ZVTransaction*> transactions = edited->transactions();
        if (c.expectedName.isEmpty()) {
            EXPECT_TRUE(transactions.isEmpty());
            continue;
        }
        ASSERT_EQ(transactions.size(), 1);
        ZVTransaction* opening = *transactions.begin();
        // The stored name is the localized text, not the key.
        EXPECT_EQ(opening->name(), QBLocalizedString(c.expectedName));
        ASSERT_EQ(opening->splits().size(), 1);
        ZVAbstractTransactionSplit* split = opening->splits().first();
        EXPECT_EQ(split->amount(), decimal(c.expectedAmount));
        // An opening amount is not income or spending, so its split must stay out of budgets,
        // reports and the average balance.
        EXPECT_TRUE(split->isIgnoredInBudgets());
        EXPECT_TRUE(split->isIgnoredInReports());
        EXPECT_TRUE(split->isIgnoredInAverageBalance());
    }
}

// A group gets the plain editor and an account the fuller one, each with its own key for the saved
// window frame, so that resizing one sheet does not affect the other.
TEST_F(ZVAccountControllerTest, TheSidebarOpensTheEditorOfTheNodesKind)
{
    ZVAccountsGroup* group = addGroup(QStringLiteral("Banks"));
    QBAttachedWindow* groupSheet = ZVAbstractAccountController::editNode(group, window.get());
    ASSERT_TRUE(groupSheet);
    EXPECT_EQ(groupSheet->frameAutosaveName(), ZVAbstractAccountController::AbstractAccountFrameAutosaveName);
    auto* groupEditor = dynamic_cast<ZVAbstractAccountController*>(groupSheet->rootViewController());
    ASSERT_TRUE(groupEditor);
    // The first cast proves only the base class; this one rules out the account editor.
    EXPECT_FALSE(dynamic_cast<ZVAccountController*>(groupEditor));
    EXPECT_EQ(groupEditor->account(), group);
    EXPECT_EQ(groupEditor->nameField()->stringValue(), QStringLiteral("Banks"));
    // Ends the first sheet before another is opened on the same window.
    groupSheet->cancelSheet();

    QBAttachedWindow* sheet = ZVAbstractAccountController::editNode(account, window.get());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->frameAutosaveName(), ZVAbstractAccountController::AccountFrameAutosaveName);
    auto* editor = dynamic_cast<ZVAccountController*>(sheet->rootViewController());
    ASSERT_TRUE(editor);
    // Focus may be on the name field or on a widget inside it. Having no focus widget is accepted
    // too, because that depends on whether the platform activated the window.
    EXPECT_TRUE(editor->nameField()->hasFocus() || QApplication::focusWidget() == nullptr
                || editor->nameField()->isAncestorOf(QApplication::focusWidget()));
    sheet->cancelSheet();
}

// Edits are already in the account when the sheet ends, so cancelling does not drop them, and the
// opening transaction is created as well. Going back is the work of undo.
TEST_F(ZVAccountControllerTest, CancellingStillOpensTheAccountAndUndoTakesItAllBack)
{
    QBAttachedWindow* sheet = ZVAbstractAccountController::editNode(account, window.get());
    auto* editor = dynamic_cast<ZVAccountController*>(sheet->rootViewController());
    ASSERT_TRUE(editor);
    step([&] {
        editor->commentField()->setStringValue(QStringLiteral("Joint account"));
        QB::propertyBinder(editor->commentField(), QStringLiteral("stringValue"))->updateObservedObject();
    });
    // This amount is not pushed through a binder: it waits in the field until the sheet ends.
    editor->initialBalanceField()->setObjectValue(QVariant::fromValue(decimal("250")));
    step([&] { sheet->cancelSheet(); });
    EXPECT_EQ(account->comment(), QStringLiteral("Joint account"));
    ASSERT_EQ(account->transactions().size(), 1);
    EXPECT_EQ((*account->transactions().begin())->amount(), decimal("250"));

    // The opening transaction was the last step, so the first undo removes it and the second
    // clears the comment.
    undo();
    EXPECT_TRUE(account->transactions().isEmpty());
    undo();
    EXPECT_TRUE(account->comment().isEmpty());
}

// Goes through the real button rather than the sheet's method, so the connection between the two
// is covered.
TEST_F(ZVAccountControllerTest, TheSheetsOKButtonEndsItAndOpensTheAccount)
{
    QBAttachedWindow* sheet = ZVAbstractAccountController::editNode(account, window.get());
    auto* editor = dynamic_cast<ZVAccountController*>(sheet->rootViewController());
    ASSERT_TRUE(editor);
    editor->initialBalanceField()->setObjectValue(QVariant::fromValue(decimal("80")));
    // The buttons are found by object name, which therefore has to stay the same.
    auto* ok = editor->view()->findChild<QPushButton*>(QStringLiteral("validateSheet:"));
    ASSERT_TRUE(ok) << "a sheet the mouse can close";
    ASSERT_TRUE(editor->view()->findChild<QPushButton*>(QStringLiteral("cancelSheet:")));
    step([&] { ok->click(); });
    ASSERT_EQ(account->transactions().size(), 1);
    EXPECT_EQ((*account->transactions().begin())->amount(), decimal("80"));
}

// The suggested instalment is a display value computed from the typed loan amount. It must not be
// stored, and it must give way to an instalment the user has set.
TEST_F(ZVAccountControllerTest, TheLoanAmountSuggestsAnInstalmentWithoutStoringIt)
{
    ZVAccount* loan = addAccount(QStringLiteral("Mortgage"));
    ZVLoanAccountInfo* info = nullptr;
    // A suggestion needs the terms of the loan first: a rate, the linked account and the number of
    // occurrences. Here these are 0.12 and 24.
    step([&] {
        loan->setType(ZVAccountType::loanAccount());
        info = loan->loanAccountInfo();
        info->setRate(decimal("0.12"));
        info->setLinkedAccount(account);
        info->transfer()->setNumberOfOccurrences(24);
    });
    ASSERT_TRUE(info && info->transfer());
    edit(loan);
    ASSERT_FALSE(controller->loanAmountHidden());
    controller->loanAmountField()->setObjectValue(QVariant::fromValue(decimal("-10000")));
    controller->updateLoanLinkedTransactionAmount();
    // The expected value comes from the model for the same balance, so this checks that the field
    // shows that result, not the arithmetic behind it.
    const QBDecimal suggested = info->linkedTransactionAmountForBalance(decimal("-10000"));
    ASSERT_FALSE(suggested.isZero());
    EXPECT_EQ(controller->loanLinkedTransactionAmountField()->objectValue().value<QBDecimal>(), suggested);
    // Not-a-number stands for "no instalment stored", as opposed to an instalment of zero.
    EXPECT_TRUE(info->rawLinkedTransactionAmount().isNaN());  // shown only

    // A stored instalment is left as it is.
    step([&] { info->setLinkedTransactionAmount(decimal("-600")); });
    // Lets pending updates run, so that the stored instalment is in the field before the loan
    // amount changes.
    QTest::qWait(10);
    controller->loanAmountField()->setObjectValue(QVariant::fromValue(decimal("-20000")));
    controller->updateLoanLinkedTransactionAmount();
    EXPECT_EQ(controller->loanLinkedTransactionAmountField()->objectValue().value<QBDecimal>(), decimal("-600"));
}

// An instalment smaller than the interest leaves the debt growing, so no number of occurrences can
// repay it. The editor then shows a note and keeps the count it had.
TEST_F(ZVAccountControllerTest, AnInstalmentThatNeverRepaysTheLoanIsToldBesideTheCount)
{
    ZVAccount* loan = addAccount(QStringLiteral("Mortgage"));
    ZVLoanAccountInfo* info = nullptr;
    step([&] {
        loan->setType(ZVAccountType::loanAccount());
        info = loan->loanAccountInfo();
        info->setRate(decimal("0.12"));
        info->setLinkedAccount(account);
        info->transfer()->setNumberOfOccurrences(24);
        // The loan is opened in the model, so the calculation rests on a real balance of -10000
        // rather than on an amount typed in the editor.
        loan->createInitialBalanceTransactionWithAmount(decimal("-10000"));
    });
    edit(loan);
    // The field's binder is kept so that each typed value can be committed explicitly.
    QBPropertyBinder* binder = QB::propertyBinder(controller->loanLinkedTransactionAmountField(), QStringLiteral("objectValue"));
    ASSERT_TRUE(binder);
    EXPECT_TRUE(controller->loanOccurrencesNote()->isHidden());
    struct Case {
        QVariant typed;
        bool noteShown;
        qint64 remaining;
    };
    // At 0.12 a year, one month's interest on 10000 is 10000 × 0.12 / 12 = 100. An instalment of
    // 50 does not cover it; one of 1000 does, and needs fewer than 24 payments. A remaining value
    // of -1 asks for that weaker check.
    const QList<Case> cases = {
        {QVariant::fromValue(QBDecimal::fromString(QStringLiteral("-50"))), true, 24},   // below one month's interest
        {QVariant(QStringLiteral("not an amount")), true, 24},                           // unreadable: nothing changes
        {QVariant::fromValue(QBDecimal::fromString(QStringLiteral("-1000"))), false, -1},
    };
    // The rows build on one another: the loan is not reset, so the unreadable text finds the note
    // from the first row and must leave it shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toString().toStdString());
        step([&] {
            controller->loanLinkedTransactionAmountField()->setObjectValue(c.typed);
            binder->updateObservedObject();
        });
        EXPECT_EQ(!controller->loanOccurrencesNote()->isHidden(), c.noteShown);
        if (c.remaining >= 0)
            EXPECT_EQ(info->transfer()->numberOfOccurrencesRemaining(), c.remaining);
        else
            EXPECT_LT(info->transfer()->numberOfOccurrencesRemaining().value_or(0), 24);
    }
}

// The lists must follow a sort order, not the order of insertion, and their add and remove must
// change the account's own records.
TEST_F(ZVAccountControllerTest, ThePanesListsShowTheAccountsCheckbooksAndRatesInOrder)
{
    // Reads one property from the object behind each node, in the list's order.
    auto titles = [](QBSingleDataSourceSectionsController* list, const QString& key) {
        QStringList values;
        for (QBTreeNode* node : list->dataSource()->nodes())
            values.append(qbValueForKeyPath(node->representedObject(), key).toString());
        return values;
    };
    step([&] {
        // Added with 10 before 9, so insertion order and plain text order would both put 10 first.
        // Only a comparison that reads the digits as numbers gives the expected 9, 10.
        for (const char* name : {"Checkbook 10", "Checkbook 9"}) {
            auto* checkbook = QBDatabaseObject::create<ZVCheckbook>(manager.get());
            checkbook->setName(QString::fromLatin1(name));
            account->checkingAccountInfo()->addCheckbooks({checkbook});
        }
    });
    edit(account);
    EXPECT_EQ(titles(controller->checkbooksController(), QStringLiteral("name")),
              (QStringList{QStringLiteral("Checkbook 9"), QStringLiteral("Checkbook 10")}));  // localized standard order
    EXPECT_TRUE(controller->cardsController()->dataSource()->nodes().isEmpty());

    // Adding through the list creates a checkbook in the account itself, from two to three.
    step([&] { controller->checkbooksController()->dataSource()->add(); });
    EXPECT_EQ(account->checkingAccountInfo()->checkbooks().size(), 3);
    // Which of the three is taken does not matter; the pointer is kept to examine the object after
    // its removal.
    ZVCheckbook* first = *account->checkingAccountInfo()->checkbooks().begin();
    step([&] { controller->checkbooksController()->dataSource()->removeObjects({first}, false); });
    EXPECT_EQ(account->checkingAccountInfo()->checkbooks().size(), 2);
    // Removal marks the checkbook deleted as well as taking it off the account.
    EXPECT_TRUE(first->isDeleted());
    undo();
    EXPECT_EQ(account->checkingAccountInfo()->checkbooks().size(), 3);

    ZVAccount* savings = addAccount(QStringLiteral("Savings"));
    step([&] { savings->setType(ZVAccountType::savingsAccount()); });
    step([&] {
        // June is added before January, so the expected 1, 6 can only come from sorting by date.
        for (int month : {6, 1}) {
            auto* rate = QBDatabaseObject::create<ZVInterestRate>(manager.get());
            // Noon keeps the calendar day the same if the time is converted to a zone less than
            // twelve hours away.
            rate->setDate(QDateTime(QDate(2026, month, 1), QTime(12, 0), QTimeZone::utc()));
            savings->savingsAccountInfo()->addInterestRates({rate});
        }
    });
    edit(savings);
    QStringList months;
    for (QBTreeNode* node : controller->interestRatesController()->dataSource()->nodes())
        months.append(QString::number(static_cast<ZVInterestRate*>(node->representedObject())->date().date().month()));
    EXPECT_EQ(months, (QStringList{QStringLiteral("1"), QStringLiteral("6")}));
}

// Choosing a bank copies its web address and icon to the account, and the open editor shows the
// new address at once.
TEST_F(ZVAccountControllerTest, AChosenBankGivesTheAccountItsIconAndWebSite)
{
    edit(account);
    ZVFinancialInstitution bank;
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    bank.setIcon(icon);
    // The web address is read from the bank's properties under this key.
    bank.setProperties({{QStringLiteral("webURL"), QStringLiteral("https://bank.example")}});
    step([&] { controller->financialInstitutionChosen(&bank); });
    EXPECT_EQ(account->webSite(), QStringLiteral("https://bank.example"));
    EXPECT_EQ(controller->webSiteField()->stringValue(), QStringLiteral("https://bank.example"));
    EXPECT_FALSE(account->rawIcon().isNull());
    step([&] { controller->financialInstitutionChosen(nullptr); });  // nothing chosen: nothing changes
    EXPECT_EQ(account->webSite(), QStringLiteral("https://bank.example"));
}

// A choice made through the search field itself has to form a single undo step with its own name.
TEST_F(ZVAccountControllerTest, TheBankSearchShowsAndAChoiceIsOneNamedStep)
{
    edit(account);
    auto* search = qobject_cast<ZVFactorySettingsSearchField*>(controller->searchField());
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->isHidden());
    EXPECT_TRUE(search->factorySettingsConnectionParameters().isEmpty()) << "every institution, OFX or not";
    ZVFinancialInstitution bank({{QStringLiteral("name"), QStringLiteral("Bank")},
                                 {QStringLiteral("webURL"), QStringLiteral("https://bank.example")}});
    // In this test the pointer hides the fixture's undo(), so undoing goes through the manager.
    QBUndoManager* undo = manager->undoManager();
    const qsizetype before = undo->undoCount();
    // Called outside step(), so the one step counted below is made by the choice itself, although
    // it may set several properties.
    search->choose(&bank);
    EXPECT_EQ(account->webSite(), QStringLiteral("https://bank.example"));
    EXPECT_EQ(undo->undoCount(), before + 1);
    EXPECT_EQ(undo->undoActionName(), QBLocalizedString(QStringLiteral("ChooseBank")));
    undo->undo();
    EXPECT_NE(account->webSite(), QStringLiteral("https://bank.example"));
}

} // namespace
