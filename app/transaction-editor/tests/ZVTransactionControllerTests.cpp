#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "controls/QBCurrencyField.h"
#include "controls/QBTextField.h"
#include "foundation/QBMasterObject.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "transaction-editor/ZVTransactionController.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include "controls/QBDateField.h"
#include <QTest>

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
        controller->view()->setParent(window.get());
        window->resize(500, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        controller.reset();
        window.reset();
        ZVModelTest::TearDown();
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
        ASSERT_TRUE(editor);
        editor->selectAll();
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

    const qint64 before = first->modificationsCount() + second->modificationsCount();
    type(controller->nameField(), QString(), Qt::Key_Tab);
    type(controller->payeeField(), QString(), Qt::Key_Tab);
    EXPECT_EQ(first->modificationsCount() + second->modificationsCount(), before) << "tabbing through writes nothing";
    EXPECT_EQ(first->name(), "Bakery");

    type(controller->nameField(), "Groceries");
    EXPECT_EQ(first->name(), "Groceries");
    EXPECT_EQ(second->name(), "Groceries");
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("ChangeName"));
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
    type(controller->amountField(), "20");
    EXPECT_EQ(first->amount(), decimal("-20")) << "a debit field keeps the sign";
    EXPECT_FALSE(ZVTransactionController::isMarkedInvalid(controller->amountField()));
}

TEST_F(ZVTransactionControllerTest, ARefusedAmountEditRecordsNoUndoStep)
{
    // Two splits make the first one's amount: it refuses a new one.
    step([&] { first->addSplit()->setAmount(decimal("-3")); });
    QBUndoManager* undoManager = manager->undoManager();
    undoManager->setActionName(QStringLiteral("Earlier"));
    undoManager->setGroupsByEvent(true); // as in the application: an event's changes form a step

    controller->setTransactions({first});
    EXPECT_FALSE(controller->setAmount(decimal("-20")));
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
    EXPECT_EQ(second->amount(), decimal("-20"));
    EXPECT_EQ(first->amount(), decimal("-15.50"));
    EXPECT_EQ(undoManager->undoActionName(), QBLocalizedString("ChangeAmount"));
}

TEST_F(ZVTransactionControllerTest, AddingASplitToSeveralTransactionsGivesEachItsOwn)
{
    // Stored objects are model objects to the proxy, whatever their class.
    ZVCategory* food = addCategory("Food");
    auto* model = dynamic_cast<QBObject*>(static_cast<QBRuntimeObject*>(food));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->objectID(), food->ID());

    step([&] {
        first->setSplits({});
        second->setSplits({});
    });
    controller->setTransactions({first, second});
    controller->addSplit();
    ASSERT_EQ(first->splits().size(), 1);
    ASSERT_EQ(second->splits().size(), 1);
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
    controller->setSplitLinkedAccount(0, savings);
    ZVAbstractTransactionSplit* split = first->splits().first();
    ASSERT_TRUE(split->linkedSplit());
    EXPECT_EQ(split->linkedAccount(), savings);
    EXPECT_EQ(split->linkedSplit()->amount(), decimal("12.50"));
    controller->setSplitAmount(0, decimal("-20"));
    EXPECT_EQ(split->linkedSplit()->amount(), decimal("20")) << "the other side follows";
    EXPECT_EQ(controller->splitsTable()->rowCount(), 1);
    undo();
    EXPECT_EQ(split->linkedSplit()->amount(), decimal("12.50"));
}

TEST_F(ZVTransactionControllerTest, AnUnreadableDateKeepsTheOldDate)
{
    controller->setTransactions({first});
    const QDateTime before = first->date();
    type(controller->dateField(), "not a date");
    EXPECT_EQ(first->date(), before);
    EXPECT_TRUE(ZVTransactionController::isMarkedInvalid(controller->dateField()));
}

} // namespace
