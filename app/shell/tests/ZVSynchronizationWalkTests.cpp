/*
 * Walks two copies of one document through a complete folder synchronization in the real user
 * interface. Document B edits and saves, which puts its copy in a shared folder; document A lists
 * that copy, opens it for review, picks a side for each change and merges. Undo and a second
 * reading of A's file then check the result. Much of the work is asynchronous, so waitUntil
 * separates the steps, and their order matters. The clock, defaults, shared controller and
 * environment are process-wide and are put back at the end.
 */
#include "shell/ZVDocument.h"
#include "shell/ZVDocumentWindow.h"
#include "shell/ZVLibraryController.h"
#include "shell/ZVPeerPresenter.h"
#include "shell/ZVSynchronizationController.h"
#include "shell/ZVSynchronizationFolderPanel.h"
#include "shell/ZVSynchronizationServicePanel.h"

#include "accounts/ZVAccount.h"
#include "document/QBDocumentController.h"
#include "document/QBDocumentSynchronizationHandlerController.h"
#include "document/QBSynchronizationChangeCell.h"
#include "document/QBSynchronizationChangesController.h"
#include "document/QBSynchronizationChangesDataSource.h"
#include "document/QBSynchronizationStatusCell.h"
#include "foundation/QBClock.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"
#include "sync/peer/QBPeerIdentity.h"
#include "transactions/ZVTransaction.h"
#include "window/QBOutlineView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include "ZVTestEnvironment.h"

namespace {

using ZVTestEnvironment::waitUntil;

class WalkDocument : public ZVDocument {
public:
    WalkDocument() { setAutosaveDelay(-1); }
    // An error makes the test fail with its message, where a dialog would wait for someone to
    // close it.
    void presentError(const QBError& error) override { ADD_FAILURE() << error.message().toStdString(); }

protected:
    // Does nothing, so opening a document here starts no check of bank connections.
    void checkBankConnections() override {}
};

// Turns the asynchronous save into a call that returns its result. An empty url saves in place;
// any other saves to that location.
QBError save(QBDocument& document, const QUrl& url = {})
{
    // The optional tells "not finished yet" from "finished without error", since success arrives
    // as a null QBError.
    std::optional<QBError> outcome;
    auto done = [&outcome](const QBError& error) { outcome = error; };
    if (url.isEmpty())
        document.saveDocument(done);
    else
        document.saveDocumentAs(url, done);
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(QBError());
}

QList<ZVTransaction*> transactionsOf(QBDocument& document)
{
    QList<ZVTransaction*> found;
    for (ZVTransaction* transaction : document.databaseManager()->objectsOfClass<ZVTransaction>())
        if (!transaction->isDeleted())
            found << transaction;
    return found;
}

ZVTransaction* transactionWithID(QBDocument& document, const QString& ID)
{
    for (ZVTransaction* transaction : transactionsOf(document))
        if (transaction->ID() == ID)
            return transaction;
    return nullptr;
}

ZVTransaction* book(ZVDocument& document, ZVAbstractAccount* account, const QString& name, const char* amount)
{
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(document.databaseManager());
    account->addTransactions({transaction});
    transaction->setName(name);
    // The amount is parsed from text, so it never passes through a binary floating-point value.
    transaction->setAmount(QBDecimal::fromString(QString::fromLatin1(amount)));
    return transaction;
}

// The change of the group titled so, whose title holds the text.
QModelIndex changeIndex(QBSynchronizationChangesDataSource* list, const QString& text)
{
    // The list has two levels: groups at the top, their changes below. The first change whose
    // title contains the text wins, whatever its case, and with no match the index returned is
    // invalid.
    for (int group = 0; group < list->rowCount(); ++group) {
        const QModelIndex parent = list->index(group, 0);
        for (int row = 0; row < list->rowCount(parent); ++row) {
            const QModelIndex index = list->index(row, 0, parent);
            if (list->changeForIndex(index)->title().contains(text, Qt::CaseInsensitive))
                return index;
        }
    }
    return {};
}

// Clicks a side's choice button of the change's row, as a user would.
void clickSide(QBSynchronizationChangesController* changes, const QModelIndex& index, bool other)
{
    QBOutlineView* outline = changes->outlineView();
    // The row has to be in view first, because visualRect gives viewport coordinates and the click
    // goes to the viewport.
    outline->scrollTo(index);
    const QRect rect = outline->visualRect(index);
    QBSynchronizationChangeCell* cell = changes->changeCell();
    // The cell is not a widget of this row, so it is laid out for the row's size before its
    // geometry is read. The button's centre is then an offset within the row: a row at (0, 40) and
    // a centre at (30, 10) give a click at (30, 50).
    cell->layoutForSize(rect.size());
    const QWidget* container = other ? cell->otherChoiceContainer() : cell->choiceContainer();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, rect.topLeft() + container->geometry().center());
}

// Two copies of one saved document, both on a shared folder: B changes a transaction and
// adds one, A reviews B's copy in its sheet, takes B's amount and keeps its own name.
TEST(ZVSynchronizationWalkTest, ACopySavedElsewhereIsReviewedFlippedAndMergedAsOneUndoStep)
{
    QTemporaryDir folder;
    QTemporaryDir shared;
    QTemporaryDir dataHome;
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    QBDocument::registerSynchronizationSessionController();
    QBFolderDocumentSynchronizationHandler::registerPlugin();
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // Background work is turned off because the steps below expect B's copy to wait in A's list
    // until it is opened by hand.
    defaults->setBool(false, QBDocumentSynchronizationHandler::SynchronizeInBackgroundKey);
    // Kept so that it can be put back, since the shared controller set below is a local object.
    QBDocumentController* previous = QBDocumentController::sharedDocumentController();
    QBDocumentController controller;
    controller.setDocumentFactory([] { return std::make_unique<WalkDocument>(); });
    QBDocumentController::setSharedDocumentController(&controller);
    // Going through whole seconds drops the milliseconds. The clock then stands still until the
    // test moves it.
    QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    QBClock::setFixedNow(now);

    const QUrl urlA = QUrl::fromLocalFile(folder.filePath("A.zdb"));
    const QUrl urlB = QUrl::fromLocalFile(folder.filePath("B.zdb"));
    QString changedID;
    {
        // The maker is closed and destroyed before its file is copied and opened again.
        WalkDocument maker;
        ASSERT_TRUE(maker.initializeUntitled(nullptr));
        auto* account = QBDatabaseObject::create<ZVAccount>(maker.databaseManager());
        account->setName(QStringLiteral("Checking"));
        maker.zvDatabaseManager()->library()->addAccounts({account});
        // The ID is kept rather than the pointer: the object dies with the maker, while the ID
        // finds the same transaction in A, in B and in the file read back.
        changedID = book(maker, account, QStringLiteral("Groceries"), "-10")->ID();
        ASSERT_TRUE(save(maker, urlA).isNull());
        maker.close();
    }
    // A plain file copy gives both documents the same objects with the same IDs, so their later
    // differences can be matched.
    ASSERT_TRUE(QFile::copy(urlA.toLocalFile(), urlB.toLocalFile()));

    controller.openDocumentWithContentsOfURL(urlA, true, {});
    controller.openDocumentWithContentsOfURL(urlB, false, {});
    // Opening is asynchronous. The documents are then looked up by URL, so it does not matter
    // which arrives first.
    ASSERT_TRUE(waitUntil([&] { return controller.documents().size() == 2; }));
    auto* a = static_cast<ZVDocument*>(controller.documentForURL(urlA));
    auto* b = static_cast<ZVDocument*>(controller.documentForURL(urlB));
    // A is opened for display and B is not, so a window is required of A alone.
    ASSERT_TRUE(a && b && a->window());
    // Both choose the shared folder (the folder panel's choice turns on every open document's handler).
    QString reason;
    ASSERT_TRUE(ZVSynchronizationFolderPanel::useFolder(shared.path(), &reason)) << reason.toStdString();
    QBDocumentSynchronizationHandler* handlerA = a->databaseManager()->synchronizationHandler("Folder");
    ASSERT_TRUE(handlerA->isActive());

    // B: another amount and name, and a new transaction; then B saves its copy into the folder.
    now = now.addSecs(60);
    // B's edits happen one minute after the common state, so they carry a later time.
    QBClock::setFixedNow(now);
    ZVTransaction* inB = transactionWithID(*b, changedID);
    ASSERT_NE(inB, nullptr);
    inB->setAmount(QBDecimal::fromString(QStringLiteral("-25")));
    inB->setName(QStringLiteral("Market"));
    const QString addedID = book(*b, inB->account(), QStringLiteral("Cinema"), "-12")->ID();
    ASSERT_TRUE(save(*b).isNull());

    // A: the sidebar badge and the folder panel show B's copy.
    ZVLibraryController* library = a->libraryController();
    ASSERT_NE(library->synchronizationStatusCell(), nullptr);
    // Asks for a listing now; the badge changes later, when the queued work is done.
    static_cast<QBFolderDocumentSynchronizationHandler*>(handlerA)->queueListing();
    ASSERT_TRUE(waitUntil([&] { return library->synchronizationStatusCell()->waitingCount() == 1; }));
    // Settings > "Synchronization" in the sidebar shows the pane. The keychain, a recording
    // stand-in that refuses, is asked only at the first conversation.
    ZVSynchronizationController* pane = library->synchronizationController();
    int keychainCalls = 0;
    // Installed before the pane is shown, so the count covers the showing as well as the click.
    pane->setPeerIdentityProvider([&keychainCalls](QBError* error) {
        ++keychainCalls;
        *error = QBError(QStringLiteral("QBKeychain"), 1, QStringLiteral("Prompt dismissed: /org/freedesktop/secrets/prompt/u7"));
        return std::shared_ptr<const QBPeerIdentity>();
    });
    library->setSelectedDataSource(library->dataSourceNamed(QStringLiteral("Synchronization")));
    ASSERT_TRUE(waitUntil([&] { return pane->view()->isVisible(); }));
    ZVPeerPresenter* peers = pane->peerPresenter();
    ASSERT_NE(peers, nullptr);
    EXPECT_EQ(keychainCalls, 0) << "showing the pane asks nothing of the keychain";
    EXPECT_EQ(peers->portField()->text().trimmed(), QString());
    QTest::keyClicks(peers->hostField(), QStringLiteral("127.0.0.1"));
    peers->portField()->setValue(9);
    QTest::mouseClick(peers->connectButton(), Qt::LeftButton);
    EXPECT_EQ(keychainCalls, 1);
    const auto labels = peers->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->isVisible() && label->text() == QBLocalizedString(QStringLiteral("PeerIdentityUnavailable"));
    }));
    EXPECT_TRUE(std::none_of(labels.begin(), labels.end(), [](QLabel* label) { return label->text().contains("/org/"); }));
    auto* panel = pane->view()->findChild<ZVSynchronizationServicePanel*>(QStringLiteral("folderPanel"));
    ASSERT_NE(panel, nullptr);
    QBDocumentSynchronizationHandlerController* versions = panel->handlerController();
    ASSERT_EQ(versions->synchronizationHandler(), handlerA);
    // The handler and the panel's list are filled separately, so the badge's count does not prove
    // that the row is there yet.
    ASSERT_TRUE(waitUntil([&] { return versions->versions().size() == 1; }));

    // Double-clicking B's copy opens the review sheet with the changed and the new transaction.
    QTreeWidget* list = versions->versionsToSynchronizeView();
    ASSERT_TRUE(list->isVisible());
    // The copy is taken from row 1 although versions() holds one entry, so the view has another
    // row ahead of it.
    QTreeWidgetItem* item = list->topLevelItem(1);
    ASSERT_NE(item, nullptr);
    list->scrollToItem(item);
    // visualItemRect is in viewport coordinates, so the item is scrolled into view first and both
    // clicks go to the viewport.
    const QPoint itemCenter = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemCenter);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, itemCenter);
    QBOutlineView* outline = nullptr;
    // The sheet must be visible and its model filled; looking for changes any earlier would find
    // none. The lambda sets outline by reference, so it is valid after the wait.
    ASSERT_TRUE(waitUntil([&] {
        outline = a->window()->findChild<QBOutlineView*>(QStringLiteral("Changes"));
        return outline && outline->isVisible() && outline->model()->rowCount() > 0;
    }));
    // The controller is reached through the outline's delegate. The dynamic cast gives null if the
    // delegate is of another type, which the next line catches.
    auto* changes = dynamic_cast<QBSynchronizationChangesController*>(outline->outlineDelegate());
    ASSERT_NE(changes, nullptr);
    auto* changesList = static_cast<QBSynchronizationChangesDataSource*>(outline->model());
    const QModelIndex amount = changeIndex(changesList, QStringLiteral("amount"));
    const QModelIndex name = changeIndex(changesList, QStringLiteral("name"));
    ASSERT_TRUE(amount.isValid() && name.isValid());
    ASSERT_GE(changesList->rowCount(), 2) << "the changed and the new transaction";
    // The change objects are held so that their choice can be read after the clicks without going
    // back through an index.
    const QBSynchronizationChangePtr amountChange = changesList->changeForIndex(amount);
    const QBSynchronizationChangePtr nameChange = changesList->changeForIndex(name);
    // B's amount, A's own name.
    clickSide(changes, amount, true);
    clickSide(changes, name, false);
    EXPECT_TRUE(amountChange->keepOther());
    EXPECT_FALSE(nameChange->keepOther());
    QPushButton* validate = nullptr;
    // The button is found by its localized text, and hidden buttons with the same text are passed
    // over.
    for (QPushButton* button : outline->window()->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == QBFrameworkLocalizedString(QStringLiteral("Validate")))
            validate = button;
    ASSERT_NE(validate, nullptr);
    validate->click();

    // Fetched before the merge has been seen to finish. The later checks read this same pointer,
    // so the merge has to update the object in place. The arrival of B's new transaction is the
    // sign that it is done.
    ZVTransaction* inA = transactionWithID(*a, changedID);
    ASSERT_TRUE(waitUntil([&] { return transactionWithID(*a, addedID) != nullptr; }));
    // From -10 in A and -25 in B the merge takes B's amount, while "Groceries" stays and B's
    // "Market" is dropped.
    EXPECT_EQ(inA->amount(), QBDecimal::fromString(QStringLiteral("-25")));
    EXPECT_EQ(inA->name(), QStringLiteral("Groceries"));
    ASSERT_TRUE(waitUntil([&] { return library->synchronizationStatusCell()->waitingCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return a->synchronization()->pendingSynchronizationsCount() == 0; }));

    // One undo step takes the whole merge back.
    QBUndoManager* undo = a->databaseManager()->undoManager();
    EXPECT_EQ(undo->undoActionName(), QBFrameworkLocalizedString(QStringLiteral("Synchronization")));
    // Saving here puts the merged state on disk, so the undo and redo that follow change memory
    // alone and the file can be checked afterwards.
    ASSERT_TRUE(save(*a).isNull());
    undo->undo();
    // A single undo must remove the added transaction and also return the amount from -25 to -10.
    EXPECT_EQ(transactionWithID(*a, addedID), nullptr);
    EXPECT_EQ(transactionWithID(*a, changedID)->amount(), QBDecimal::fromString(QStringLiteral("-10")));
    // Returns A to the merged state that it saved.
    undo->redo();

    // What A saved reads back.
    {
        WalkDocument reopened;
        QBError error;
        // Reads the file into a separate document, so the checks see what was stored and not what
        // A holds in memory.
        ASSERT_TRUE(reopened.readFromURL(urlA, &error)) << error.message().toStdString();
        ZVTransaction* read = transactionWithID(reopened, changedID);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->amount(), QBDecimal::fromString(QStringLiteral("-25")));
        EXPECT_EQ(read->name(), QStringLiteral("Groceries"));
        EXPECT_NE(transactionWithID(reopened, addedID), nullptr);
        // The save handed the folder its copy: the date of that hand-over was stored with it.
        ASSERT_TRUE(handlerA->lastSynchronizationDate().isValid());
        EXPECT_EQ(reopened.databaseManager()->synchronizationHandler("Folder")->lastSynchronizationDate(),
                  handlerA->lastSynchronizationDate());
    }

    // Both handlers are turned off before their documents close.
    handlerA->setActive(false);
    b->databaseManager()->synchronizationHandler("Folder")->setActive(false);
    for (QBDocument* document : controller.documents())
        document->close();
    // Delivers pending deleteLater() requests while the local controller and the temporary folders
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QBDocumentController::setSharedDocumentController(previous);
    QBClock::setFixedNow(QDateTime());
    defaults->removeObjectForKey(QBFolderDocumentSynchronizationHandler::FolderPathDefaultsKey);
    defaults->removeObjectForKey(QBDocumentSynchronizationHandler::SynchronizeInBackgroundKey);
    qputenv("XDG_DATA_HOME", previousDataHome);
}

} // namespace
