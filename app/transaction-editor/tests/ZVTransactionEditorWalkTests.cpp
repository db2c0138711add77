/*
 * Walks one household document through its window: a purchase with two splits is selected by way
 * of the sidebar and the list, gets a linked file, has the divider between its splits dragged and
 * is wheeled over, then a new transaction is filled from an earlier one. The saved file is opened
 * by a second database manager while the live objects are still there to compare it with. The
 * closing section undoes the edits in reverse, so the order of the sections matters. Pending
 * events are processed after each edit, so that it closes its own undo step before the next one
 * starts.
 */
#include "ZVHouseholdData.h"
#include "ZVWindowWalkTest.h"
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "controls/QBComboBox.h"
#include "controls/QBCurrencyField.h"
#include "controls/QBPopUpButton.h"
#include "document/QBDocumentController.h"
#include "foundation/QBFileLink.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVDocument.h"
#include "shell/ZVDocumentWindow.h"
#include "shell/ZVLibraryController.h"
#include "transaction-editor/ZVCompletingField.h"
#include "transaction-editor/ZVTransactionController.h"
#include "transaction-editor/ZVTransactionLinksButton.h"
#include "transaction-editor/ZVTransactionSplitsView.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "window/QBTreeNodesDataSource.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {


// From the sidebar through the document's window to the editor of the household
// document, saved and read back, then every step undone.
class ZVTransactionEditorWalkTest : public ZVWindowWalkTest {
protected:
    void SetUp() override
    {
        ZVWindowWalkTest::SetUp();
        openWindow({1024, 700});
    }
    // The setting is shared by the whole process, so the true that the test stores is replaced by
    // an invalid variant and does not carry over to later tests.
    void TearDown() override
    {
        ZVWindowWalkTest::TearDown();
        QBUserDefaults::standardUserDefaults()->setObject(QVariant(), ZVAppDelegate::ZVPreviousTransactionsSameAccountOnly);
    }
    // Triggers a window command by its action name. A failed ASSERT leaves just this helper: the
    // failure is recorded and the test body goes on after the call.
    void choose(const QString& command)
    {
        QAction* action = document->window()->action(command);
        ASSERT_NE(action, nullptr) << command.toStdString();
        // Validation runs first, since the enabled state may still date from before the last
        // selection or edit.
        document->updateValidatedActions();
        ASSERT_TRUE(action->isEnabled()) << command.toStdString();
        action->trigger();
        QCoreApplication::processEvents();
    }
    // The event's changes end their undo step, as when control returns to the loop.
    static void endEvent() { QCoreApplication::processEvents(); }
    QBUndoManager* undoManager() const { return document->zvDatabaseManager()->undoManager(); }
    // Undoes up to and including the step of that name (a few unnamed ones may come first).
    void undoStep(const QString& key)
    {
        // With an unnamed step on top of "Links", the loop undoes that one, sees the wanted name
        // and stops, and the last line undoes "Links" itself. The limit of four keeps a missing
        // name from emptying the whole undo stack.
        for (int i = 0; i < 4 && undoManager()->undoActionName() != QBLocalizedString(key); ++i)
            choose(QStringLiteral("undo:"));
        ASSERT_EQ(undoManager()->undoActionName(), QBLocalizedString(key));
        choose(QStringLiteral("undo:"));
    }
    // One notch downwards. QApplication hands a wheel event that the widget ignores on to its
    // parents, which is how the surrounding pane can come to scroll.
    static void wheel(QWidget* widget)
    {
        const QPointF at = QRectF(widget->rect()).center();
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    }
    // A purchase of the account split between two expenses.
    static ZVTransaction* splitPurchase(const ZVAccount* account)
    {
        for (ZVTransaction* transaction : account->transactions()) {
            const QList<ZVAbstractTransactionSplit*> splits = transaction->splits();
            // Splits of -30 and -20 qualify, while -30 and +5 do not. A linked account would make
            // the split a transfer, and a read-only transaction could not take the edits of the
            // walk.
            if (splits.size() == 2 && splits.at(0)->amount().isNegative() && splits.at(1)->amount().isNegative() &&
                !splits.at(0)->linkedAccount() && !splits.at(1)->linkedAccount() && !transaction->isReadOnly())
                return transaction;
        }
        return nullptr;
    }
    // A name the account has used, which its first three letters complete to.
    QString completableName(const ZVAccount* account) const
    {
        const QList<QString>& names =
            document->zvDatabaseManager()->completionsSet(ZVAbstractTransaction::NameCompletionsKey)->sortedObjects();
        QSet<QString> used;
        for (const ZVTransaction* transaction : account->transactions())
            used.insert(transaction->name());
        for (const QString& name : names) {
            // A name of three letters or fewer would leave nothing to complete after the typed
            // prefix.
            if (name.size() < 4 || !used.contains(name))
                continue;
            const QString prefix = QBComboBox::foldedString(name.left(3));
            // The name has to be the first in sorted order with its prefix. Given "Marine Shop"
            // and "Market Hall", the prefix "mar" finds "Marine Shop" first, so "Market Hall" is
            // passed over.
            const auto first = std::find_if(names.cbegin(), names.cend(), [&](const QString& each) {
                return QBComboBox::foldedString(each).startsWith(prefix);
            });
            if (first != names.cend() && *first == name)
                return name;
        }
        return QString();
    }

};

TEST_F(ZVTransactionEditorWalkTest, AttachCompleteDragScrollSaveReopenAndUndo)
{
    // The sidebar: the account whose purchases are split.
    ZVLibraryController* library = document->libraryController();
    ZVAccount* account = nullptr;
    ZVTransaction* purchase = nullptr;
    // Keeps the first account that has a suitable purchase. The second call of splitPurchase gives
    // the same transaction, as nothing changes in between.
    for (ZVAbstractAccount* candidate : document->zvDatabaseManager()->objectsOfClass<ZVAccount>())
        if (auto* plain = dynamic_cast<ZVAccount*>(candidate); plain && !account && splitPurchase(plain)) {
            account = plain;
            purchase = splitPurchase(plain);
        }
    ASSERT_TRUE(account && purchase);
    QBTreeNode* row = library->accountsDataSource()->nodeWithID(QBTreeNodesDataSource::IDOfObject(account));
    ASSERT_TRUE(row);
    library->treeView()->selectionModel()->select(library->indexForItem(row),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    endEvent();
    ZVTransactionsController* transactions = library->transactionsController();
    ASSERT_EQ(transactions->accounts(), QList<ZVAbstractAccount*>{account});
    // The editor follows the selection of the list, which the comparison with its transactions
    // checks before anything is edited.
    transactions->masterDataSource()->setSelectedObjects({purchase});
    endEvent();
    ZVTransactionController* editor = transactions->transactionController();
    ASSERT_EQ(editor->transactions(), QList<ZVTransaction*>{purchase});
    QTableWidget* table = editor->splitsTable();
    EXPECT_GE(table->viewport()->height(), ZVTransactionController::VisibleSplitRows * table->rowHeight(0))
        << "four split rows at 1024 x 700";

    // Attach a file: the links button's confirmed open panel.
    QFile receipt(folder.filePath(QStringLiteral("receipt.txt")));
    ASSERT_TRUE(receipt.open(QIODevice::WriteOnly));
    receipt.write("paid in cash");
    receipt.close();
    editor->linksButton()->addFileURLs({QUrl::fromLocalFile(receipt.fileName())});
    endEvent();
    EXPECT_EQ(purchase->linksDescription(), "receipt.txt");
    EXPECT_EQ(undoManager()->undoActionName(), QBLocalizedString("Links"));
    // Emitting the signal stands in for opening the menu, so its entries can be read without a
    // popup on the screen.
    emit editor->linksButton()->itemsMenu()->aboutToShow();
    EXPECT_EQ(editor->linksButton()->itemsMenu()->actions().first()->text(), "receipt.txt");

    // Drag the divider between the two splits a quarter of the bar to the right.
    ZVAbstractTransactionSplit* left = purchase->splits().at(0);
    ZVAbstractTransactionSplit* right = purchase->splits().at(1);
    // Copies of the amounts from before the drag, used right after it and again when the drag is
    // undone.
    const QBDecimal leftBefore = left->amount();
    const QBDecimal rightBefore = right->amount();
    const QBDecimal total = purchase->amount();
    ZVTransactionSplitsView* bar = editor->splitsView();
    ASSERT_TRUE(bar->isVisible());
    const QList<QBPartsView::Segment> segments = bar->layout().segments;
    ASSERT_GE(segments.size(), 2);
    const int from = int(std::round(segments.at(0).rect.right()));
    // In a bar 400 wide, a divider at 150 is dragged to 250, and one at 380 would stop at 399
    // instead of leaving the bar.
    const int to = std::clamp(from + bar->width() / 4, 1, bar->width() - 1);
    // Makes sure the press will take hold of the divider between the first two parts.
    ASSERT_EQ(bar->dividerNear(from), 0);
    const int y = bar->height() / 2;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(from, y));
    QTest::mouseMove(bar, QPoint(to, y));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(to, y));
    endEvent();
    EXPECT_NE(left->amount(), leftBefore);
    // Dragging only shifts value between the neighbours: -30 and -20 may become -40 and -10, but
    // the sum stays -50.
    EXPECT_EQ(left->amount() + right->amount(), leftBefore + rightBefore);
    EXPECT_EQ(purchase->amount(), total) << "the purchase's amount is kept";
    EXPECT_EQ(undoManager()->undoActionName(), QBLocalizedString("MoveSplitAmount"));
    const QBDecimal leftMoved = left->amount();

    // A wheel over the unfocused Transfer cell scrolls; the purchase stays a purchase.
    editor->amountField()->makeFirstResponder();
    QBPopUpButton* transfer = editor->splitPopUp(0, 2);
    ASSERT_TRUE(transfer);
    const qint64 modifications = purchase->modificationsCount();
    QScrollArea* pane = nullptr;
    // Climbs to the nearest scroll area around the editor. Without one the loop ends at the top
    // with null, which the assertion reports.
    for (QWidget* parent = editor->view()->parentWidget(); parent && !pane; parent = parent->parentWidget())
        pane = qobject_cast<QScrollArea*>(parent);
    ASSERT_TRUE(pane) << "the editor scrolls inside its pane";
    pane->verticalScrollBar()->setValue(0);
    wheel(transfer);
    wheel(editor->statusPopUp());
    endEvent();
    EXPECT_EQ(left->linkedAccount(), nullptr);
    EXPECT_EQ(purchase->modificationsCount(), modifications) << "nothing changed";
    // A maximum of 0 means the editor fits its pane and there is nothing to scroll.
    if (pane->verticalScrollBar()->maximum() > 0)
        EXPECT_GT(pane->verticalScrollBar()->value(), 0) << "the pane scrolled instead";

    // A new transaction: its name completes, and an earlier one of that name is copied.
    QBUserDefaults::standardUserDefaults()->setBool(true, ZVAppDelegate::ZVPreviousTransactionsSameAccountOnly);
    const QString name = completableName(account);
    ASSERT_FALSE(name.isEmpty());
    choose(QStringLiteral("addTransaction:"));
    ASSERT_EQ(editor->transactions().size(), 1);
    ZVTransaction* fresh = editor->transactions().first();
    // One edited transaction is not proof enough: the editor could still show the purchase.
    ASSERT_NE(fresh, purchase);
    // The reopened database builds objects of its own, so the ID is what finds this transaction
    // there.
    const QString freshID = fresh->ID();
    ZVCompletingField* nameField = editor->nameField();
    if (!nameField->currentEditor())
        nameField->makeFirstResponder();
    QLineEdit* line = nameField->currentEditor();
    ASSERT_TRUE(line);
    // Whatever the field holds is replaced by the typed letters.
    line->selectAll();
    QTest::keyClicks(line, name.left(3));
    EXPECT_EQ(line->text().toLower(), name.toLower()) << "the first letters complete the name";
    QTest::keyClick(line, Qt::Key_Return);
    endEvent();
    EXPECT_EQ(fresh->name().toLower(), name.toLower());
    QMenu* offer = editor->previousTransactionsMenu();
    ASSERT_TRUE(offer) << "the name offers the earlier transactions of that name";
    ASSERT_GE(offer->actions().size(), 2);
    const QList<ZVTransaction*> earlier = editor->previousTransactions(fresh->name());
    ASSERT_FALSE(earlier.isEmpty());
    // Taken before the menu entry is triggered. The comparisons below expect the entry at index 1
    // to stand for this first earlier transaction.
    ZVTransaction* model = earlier.first();
    offer->actions().at(1)->trigger();
    endEvent();
    EXPECT_EQ(undoManager()->undoActionName(), QBLocalizedString("CopyPreviousTransaction"));
    EXPECT_EQ(fresh->payee(), model->payee());
    EXPECT_EQ(fresh->amount(), model->amount());
    EXPECT_EQ(fresh->splits().size(), model->splits().size());
    EXPECT_EQ(fresh->category(), model->category());

    // Save, then read the file back.
    choose(QStringLiteral("saveDocument:"));
    // The edited flag and the file are looked at only once the save has finished and the events it
    // posted are delivered.
    document->waitForSaving();
    QCoreApplication::processEvents();
    EXPECT_FALSE(document->isDocumentEdited());
    {
        // Declared before the manager that is given its address, so it is destroyed after it.
        ZVTestDocument reader;
        QBError error;
        std::unique_ptr<ZVDatabaseManager> reopened =
            QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &reader, true, false, &error);
        ASSERT_TRUE(reopened) << error.message().toStdString();
        auto* storedPurchase = reopened->objectWithID<ZVTransaction>(purchase->ID());
        ASSERT_TRUE(storedPurchase);
        EXPECT_EQ(storedPurchase->linksDescription(), "receipt.txt");
        ASSERT_EQ(storedPurchase->splits().size(), 2);
        // The file has to hold the amount from after the drag, not the one the purchase started
        // with.
        EXPECT_EQ(storedPurchase->splits().at(0)->amount(), leftMoved);
        EXPECT_EQ(storedPurchase->amount(), total);
        auto* storedFresh = reopened->objectWithID<ZVTransaction>(freshID);
        ASSERT_TRUE(storedFresh);
        EXPECT_EQ(storedFresh->name(), fresh->name());
        EXPECT_EQ(storedFresh->payee(), model->payee());
        EXPECT_EQ(storedFresh->amount(), model->amount());
        ASSERT_TRUE(storedFresh->account());
        EXPECT_EQ(storedFresh->account()->ID(), account->ID());
    }

    // Every step undone, last first.
    undoStep(QStringLiteral("CopyPreviousTransaction"));
    // Holds as soon as either the payee or the amount differs from the model again.
    EXPECT_NE(fresh->payee() == model->payee() && fresh->amount() == model->amount(), true);
    undoStep(QStringLiteral("ChangeName"));
    EXPECT_NE(fresh->name().toLower(), name.toLower());
    // The transaction was added between the drag and the change of name, so undoing that comes
    // first, within the four extra steps undoStep allows. The new transaction is not touched after
    // this.
    undoStep(QStringLiteral("MoveSplitAmount"));
    EXPECT_EQ(left->amount(), leftBefore);
    EXPECT_EQ(right->amount(), rightBefore);
    undoStep(QStringLiteral("Links"));
    EXPECT_FALSE(purchase->hasLinks());
}

} // namespace
