#include "TransactionListTestSupport.h"

#include "accounts/ZVCategory.h"
#include "controls/QBCurrencyField.h"
#include "controls/QBTextField.h"
#include "platform/QBUndoManager.h"
#include "transaction-editor/ZVTransactionController.h"
#include "transaction-list/ZVTransactionCell.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsPreviewController.h"
#include "window/QBOutlineView.h"

#include <QApplication>
#include <QLineEdit>
#include "controls/QBAlert.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class ZVTransactionsWalkTest : public TransactionListTest {
protected:
    void SetUp() override
    {
        TransactionListTest::SetUp();
        QBUserDefaults::standardUserDefaults()->setObject(day(2026, 5, 2), ZVAbstractTransactionsDataSource::ZVLastEnteredDate);
        QBUserDefaults::standardUserDefaults()->setBool(false, QBTreeNodesDataSource::SuppressRemoveConfirmationKey);
        food = addCategory(QStringLiteral("Food"));
        controller = std::make_unique<ZVTransactionsController>();
        controller->setDatabaseManager(manager.get());
        controller->setAccounts({current});
        window = std::make_unique<QWidget>();
        controller->view()->setParent(window.get());
        window->resize(900, 700);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        ZVAbstractTransactionsDataSource::setCategoryChooser({});
        controller.reset();
        window.reset();
        TransactionListTest::TearDown();
    }
    ZVTransactionController* editor() const { return controller->transactionController(); }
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
    cell->setObjectValue(bakery);
    EXPECT_TRUE(cell->statusButton() && cell->transactionView());
    EXPECT_TRUE(cell->drawnTexts().first().contains("Bakery"));
    EXPECT_TRUE(cell->drawnTexts().first().contains("Food"));
    EXPECT_FALSE(window->grab().isNull());

    QBError error;
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error)) << error.message().toStdString();
    {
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
    EXPECT_EQ(bakery->amount().isNaN() || bakery->amount().isZero(), false);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(bakery->category(), food) << "and redo brings it back";
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Z);
    controller->masterDataSource()->observer()->makeUpdates();
    EXPECT_TRUE(controller->masterDataSource()->transactions().isEmpty()) << "more undos remove the transaction";
}

TEST_F(ZVTransactionsWalkTest, DeleteAsksFirst)
{
    ZVTransaction* rent = nullptr;
    step([&] { rent = book(current, QStringLiteral("Rent"), "-400", day(2026, 5, 1)); });
    controller->masterDataSource()->observer()->makeUpdates();
    controller->masterDataSource()->setSelectedObjects({rent});
    ASSERT_EQ(controller->selectedTransactions(), QList<ZVTransaction*>{rent});

    const auto answer = [](bool confirm) {
        QTimer::singleShot(0, [confirm] {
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
    EXPECT_FALSE(preview.masterDataSource()->validateMenuItem("add:"));
    const QPixmap shot = preview.view()->grab();
    EXPECT_FALSE(shot.isNull());
}

} // namespace
