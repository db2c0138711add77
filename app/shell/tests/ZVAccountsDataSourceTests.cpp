/*
 * Tests the accounts list by driving its data source against a temporary library and comparing
 * what it shows, changes and prints. The first fixture talks to the data source alone and reads
 * rows back through its observer. The second hands the same data source to a sections controller
 * with an outline view, so drops, key presses and painting go through the tree model as in the
 * sidebar. That fixture also points it at a transactions file in a temporary folder and collects
 * its error messages in a list. Many results appear only after pending updates are flushed or
 * events processed, so that step has to come before the check.
 */
#include "shell/ZVAccountsDataSource.h"

#include "ZVModelTestSupport.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "foundation/QBAddressBookPerson.h"
#include "controls/QBBadgeView.h"
#include "foundation/QBImageExtensions.h"
#include "controls/QBContactsSource.h"
#include "controls/QBPeoplePickerController.h"
#include "controls/QBPopover.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVAccountCell.h"
#include "shell/ZVAccountsBalanceView.h"
#include "shell/ZVAllAccountsView.h"
#include "shell/ZVLTransactionCoder.h"
#include "shell/ZVSharedDataManager.h"
#include "shell/ZVUnclassifiedTransactionsController.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "window/QBFiltersBar.h"
#include "document/QBLibraryCell.h"
#include "window/QBGraphicsDrawing.h"
#include "window/QBViewController.h"
#include "window/QBOutlineView.h"
#include "window/QBSingleDataSourceSectionsController.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QMimeData>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Holds a data source with no view attached. Tests fill the library first and then call
// setDatabaseManager themselves, because SetUp leaves the data source unconnected.
class ZVAccountsDataSourceTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        dataSource = std::make_unique<ZVAccountsDataSource>(&defaults);
    }
    void TearDown() override
    {
        // Tear-down mirrors SetUp in reverse: the data source goes first, while what the base
        // fixture set up is still in place.
        dataSource.reset();
        ZVModelTest::TearDown();
    }

    // Flushes the observer's pending changes before reading, so a caller sees the effect of what
    // it just changed. The cast is unchecked and relies on the observed rows being accounts or
    // groups, which share ZVAbstractAccount.
    QStringList shownNames()
    {
        dataSource->observer()->makeUpdates();
        QStringList names;
        for (QBRuntimeObject* object : dataSource->observer()->objects())
            names.append(static_cast<ZVAbstractAccount*>(object)->name());
        return names;
    }

    // Declaration order matters here: the defaults file path comes from the folder, and the data
    // source keeps using the defaults it was given. Members are destroyed in reverse, so the
    // folder outlives both.
    QTemporaryDir defaultsFolder;
    QBUserDefaults defaults{defaultsFolder.filePath(QStringLiteral("defaults.ini"))};
    std::unique_ptr<ZVAccountsDataSource> dataSource;
};

} // namespace

TEST_F(ZVAccountsDataSourceTest, ShowsTheLibraryTreeWithItsConfiguration)
{
    ZVAccountsGroup* group = addGroup(QStringLiteral("Banks"));
    addAccount(QStringLiteral("Current"), group);
    addAccount(QStringLiteral("Cash"));
    dataSource->setDatabaseManager(manager.get());

    EXPECT_EQ(dataSource->name(), "Accounts");
    EXPECT_EQ(dataSource->objectsClass(), &ZVAccount::staticClass());
    EXPECT_EQ(dataSource->groupsClass(), &ZVAccountsGroup::staticClass());
    EXPECT_TRUE(dataSource->canSelectMultipleNodes());
    EXPECT_TRUE(dataSource->canEdit());
    EXPECT_TRUE(dataSource->deleteObjectsOnRemove());
    EXPECT_TRUE(dataSource->canBeOrdered());
    // Rows come depth first: the group, then the account inside it, then the account beside the
    // group.
    EXPECT_EQ(shownNames(), QStringList({"Banks", "Current", "Cash"}));
    EXPECT_FALSE(dataSource->observer()->isLeaf(group));
}

TEST_F(ZVAccountsDataSourceTest, FiltersByNameIgnoringCaseAndAccentsAndHidesHiddenRows)
{
    addAccount(QStringLiteral("Épargne"));
    addAccount(QStringLiteral("Current"));
    ZVAccount* old = addAccount(QStringLiteral("Old savings"));
    // Hidden after creation and before the database is connected, so the first check covers the
    // initial load and not a later update.
    old->setHidden(true);
    dataSource->setDatabaseManager(manager.get());
    EXPECT_EQ(shownNames(), QStringList({"Épargne", "Current"}));

    // Rows run in order on one data source, and the last steps return to an empty search to show
    // that a filter can be lifted again. "s" is tried with both settings because its single match
    // is the hidden account. The predicate-like text would match "Current" if it were parsed; as
    // plain text it matches no name, so the list is empty.
    const struct {
        const char* search;
        bool showsHidden;
        QStringList shown;
    } cases[]{
        {"EPAR", false, {"Épargne"}},
        {"ar", false, {"Épargne"}},
        {"s", false, {}},
        {"s", true, {"Old savings"}},
        {"", true, {"Épargne", "Current", "Old savings"}},
        {"", false, {"Épargne", "Current"}},
        // Predicate syntax in the search field is only text.
        {"name CONTAINS 'C'", true, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.search);
        // Both inputs are set for each row, so no case depends on the values left by the one
        // before. The flag is stored before the search string, so the filter is checked with both
        // in place.
        defaults.setBool(row.showsHidden, ZVAccountsDataSource::ShowsHiddenItemsKey);
        dataSource->setSearchString(QString::fromUtf8(row.search));
        EXPECT_EQ(shownNames(), row.shown);
    }
}

TEST_F(ZVAccountsDataSourceTest, TheTotalsStripBadgesFollowTheInterfaceSize)
{
    ZVAllAccountsView strip(&defaults);
    // Goes up and then down, so a badge that could only grow, or that read the size just once,
    // would fail on the second value.
    for (const int size : {15, 9}) {
        defaults.setInteger(size, QBLibraryCell::BadgeFontSizeKey);
        // The new size has to be stored before this is posted, since the notification carries no
        // size and whoever reacts to it must find the value in the defaults.
        QBNotificationCenter::defaultCenter().post(QBUserInterfaceSizeDidChangeNotification);
        EXPECT_EQ(strip.balanceView()->balanceView()->font().pointSize(), size);
        EXPECT_EQ(strip.balanceView()->clearedBalanceView()->font().pointSize(), size);
    }
}

namespace {

// The tree shown by a sections controller, as the sidebar shows it, with cards in an
// exchange file of the test's own.
class ZVAccountsTreeTest : public ZVAccountsDataSourceTest {
protected:
    void SetUp() override
    {
        ZVAccountsDataSourceTest::SetUp();
        group = addGroup(QStringLiteral("Banks"));
        current = addAccount(QStringLiteral("Current"), group);
        cash = addAccount(QStringLiteral("Cash"));
        // Ownership passes to the controller, and a plain pointer is kept for the tests. The
        // inherited dataSource is null from here on, so shownNames() must not be called in this
        // fixture.
        auto owned = std::move(dataSource);
        source = owned.get();
        source->setSharedDataManager(&file);
        // Collects messages in place of presenting them, which lets tests count failures without a
        // dialog waiting for an answer.
        source->setDropErrorPresenter([this](const QBError& error) { errors.append(error.message()); });
        controller.setDataSource(std::move(owned));
        controller.setTreeView(outline);
        controller.setDatabaseManager(manager.get());
        controller.loadSections();
        // "Current" sits inside the group, and its row must be open for the painting tests to find
        // a cell for it.
        outline->expandAll();
    }
    // Skips the parent fixture's TearDown on purpose, as the data source now belongs to the
    // controller and goes with it. The `controller` reference is dead after the reset. The file
    // and the error list, which the data source refers to, are still alive at this point.
    void TearDown() override
    {
        controllerOwner.reset();
        ZVModelTest::TearDown();
    }

    // Writes one record per name to the file and returns them in the same order, so a test can
    // drag exactly those cards. The check inside is EXPECT because ASSERT macros need a function
    // returning void.
    QList<ZVLTransaction> note(const QStringList& names)
    {
        QList<ZVLTransaction> records;
        for (const QString& name : names) {
            ZVLTransaction record = ZVLTransactionCoder::newRecord();
            record.setName(name);
            record.setAmount(QBDecimal::fromString(u"-4.20"));
            EXPECT_TRUE(file.addUnclassifiedTransaction(record));
            records.append(record);
        }
        return records;
    }
    // Builds the same payload as a drag of cards: archived records under the type that the
    // unclassified transactions list uses.
    static std::unique_ptr<QMimeData> cardsData(const QList<ZVLTransaction>& records)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(ZVUnclassifiedTransactionsController::pasteboardType, ZVLTransactionCoder::archivedRecords(records));
        return data;
    }
    // The tree model works with nodes, not library objects, so the lookup goes from object to ID,
    // from ID to node and from node to index.
    QModelIndex indexOf(QBRuntimeObject* object)
    {
        return controller.indexForItem(source->nodeWithID(QBTreeNodesDataSource::IDOfObject(object)));
    }
    // Follows Qt's drop convention: row -1 means onto the parent item itself, while 0 or more
    // means between its children. An invalid parent stands for the top level.
    bool canDrop(const QMimeData* data, int row, const QModelIndex& parent)
    {
        return controller.model()->canDropMimeData(data, Qt::MoveAction, row, 0, parent);
    }
    // Runs the drop as one step, so that a single undo() takes back all it did. The result leaves
    // the callback through a captured local.
    bool drop(const QMimeData* data, int row, const QModelIndex& parent)
    {
        bool dropped = false;
        step([&] { dropped = controller.model()->dropMimeData(data, Qt::MoveAction, row, 0, parent); });
        return dropped;
    }
    QStringList namesInFile() { 
        // Drops the list held in memory, so the names below are read from the file and prove what
        // was written there.
        file.setUnclassifiedTransactions(std::nullopt);
        QStringList names;
        for (const ZVLTransaction& record : file.unclassifiedTransactions())
            names.append(record.name());
        return names;
    }
    // Leaves out deleted transactions, which matters after an undo, and sorts the names so that
    // comparisons don't depend on the order of a set.
    static QStringList transactionNames(const ZVAbstractAccount* account)
    {
        QStringList names;
        for (const ZVTransaction* transaction : account->transactions())
            if (!transaction->isDeleted())
                names.append(transaction->name());
        names.sort();
        return names;
    }

    QTemporaryDir fileFolder;
    // Nothing in this fixture creates the "group" subfolder, so making it is left to the manager.
    ZVSharedDataManager file{fileFolder.filePath(QStringLiteral("group/ZVUnclassifiedTransactions.plist"))};
    // Held by pointer so that TearDown can destroy the controller at a chosen moment, ahead of the
    // other members. It must stay declared before the reference that is bound to it.
    std::unique_ptr<QBSingleDataSourceSectionsController> controllerOwner =
        std::make_unique<QBSingleDataSourceSectionsController>();
    QBSingleDataSourceSectionsController& controller = *controllerOwner;
    QBOutlineView* outline = new QBOutlineView;
    ZVAccountsDataSource* source = nullptr;
    ZVAccountsGroup* group = nullptr;
    ZVAccount* current = nullptr;
    ZVAccount* cash = nullptr;
    QStringList errors;
};

} // namespace

TEST_F(ZVAccountsTreeTest, CardsDroppedOnAnAccountBecomeItsImportedTransactions)
{
    const QList<ZVLTransaction> records = note({"Bakery", "Fuel", "Books"});
    // A note that is not part of the drag. It has to survive the drop, showing that just the
    // dropped records leave the file.
    note({"Unrelated"});
    const auto data = cardsData(records);

    EXPECT_FALSE(canDrop(data.get(), -1, indexOf(group))) << "onto a group";
    EXPECT_FALSE(canDrop(data.get(), 1, indexOf(group))) << "between rows";
    // The drop itself is tried as well as the query, since a refusal from canDropMimeData alone
    // would not show that dropMimeData also declines.
    EXPECT_FALSE(drop(data.get(), -1, indexOf(group)));
    EXPECT_FALSE(drop(data.get(), 0, QModelIndex()));
    EXPECT_TRUE(transactionNames(current).isEmpty());
    ASSERT_TRUE(canDrop(data.get(), -1, indexOf(cash)));
    // The list puts its predicate for the new transactions in this bar. The bar is local and ends
    // before the list does, so it is detached again further down.
    QBFiltersBar bar;
    ZVTransactionsDataSource* list = source->transactionsController()->masterDataSource();
    list->setFiltersBar(&bar);
    // Created outside the drop's step. It serves as the control: it keeps its status, falls
    // outside the predicate and stays when the drop is undone.
    auto* earlier = QBDatabaseObject::create<ZVTransaction>(manager.get());
    earlier->setName(QStringLiteral("Earlier"));
    cash->addTransactions({earlier});

    ASSERT_TRUE(drop(data.get(), -1, indexOf(cash)));
    EXPECT_EQ(transactionNames(cash), QStringList({"Bakery", "Books", "Earlier", "Fuel"}));
    for (const ZVTransaction* transaction : cash->transactions()) {
        if (transaction != earlier) {
            EXPECT_EQ(transaction->status(), ZVTransactionStatus::importedStatus());
        }
    }
    EXPECT_EQ(source->selectedObjects(), QList<QBRuntimeObject*>({cash}));
    EXPECT_EQ(source->transactionsController()->accounts(), QList<ZVAbstractAccount*>({cash}));
    // The list shows just the new transactions.
    ASSERT_TRUE(bar.customPredicate());
    // Of the four transactions in the account, the predicate must accept the three from the cards.
    // Counting catches a predicate that accepts too few, and the check after it one that accepts
    // too many.
    int shown = 0;
    for (const ZVTransaction* transaction : cash->transactions())
        shown += bar.customPredicate()->evaluateWithObject(transaction) ? 1 : 0;
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(bar.customPredicate()->evaluateWithObject(earlier));
    list->setFiltersBar(nullptr);
    EXPECT_EQ(namesInFile(), QStringList({"Unrelated"}));
    EXPECT_TRUE(errors.isEmpty());

    // Undo takes the transactions away and puts the notes back; redo files them again.
    undo();
    EXPECT_EQ(transactionNames(cash), QStringList({"Earlier"}));
    // Restored notes go to the end of the file. It began as Bakery, Fuel, Books, Unrelated, and
    // after the undo "Unrelated" comes first.
    EXPECT_EQ(namesInFile(), QStringList({"Unrelated", "Bakery", "Fuel", "Books"}));
    redo();
    EXPECT_EQ(transactionNames(cash), QStringList({"Bakery", "Books", "Earlier", "Fuel"}));
    EXPECT_EQ(namesInFile(), QStringList({"Unrelated"}));
}

TEST_F(ZVAccountsTreeTest, CardsThatStayInAnUnwritableFileAreNotFiledTwice)
{
    const QList<ZVLTransaction> records = note({"Bakery", "Fuel"});
    // Another program left the file unreadable: removing the notes fails.
    QFile damaged(file.path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a property list");
    damaged.close();
    // Must follow the damage: with the old list still in memory, the drop would not have to face
    // the unreadable file.
    file.setUnclassifiedTransactions(std::nullopt);

    const auto data = cardsData(records);
    // A failed removal does not fail the drop. The transactions are created, the drop reports
    // success and one error is presented.
    ASSERT_TRUE(drop(data.get(), -1, indexOf(cash)));
    EXPECT_EQ(transactionNames(cash), QStringList({"Bakery", "Fuel"}));
    ASSERT_EQ(errors.size(), 1);
    // Attached only now, so the predicate checked below can come from nothing but the second drop.
    QBFiltersBar bar;
    ZVTransactionsDataSource* list = source->transactionsController()->masterDataSource();
    list->setFiltersBar(&bar);
    // The same cards again, as they are still on offer while the file can't be updated. The drop
    // is accepted and its removal fails a second time, but the account keeps two transactions
    // because the records are already filed there.
    ASSERT_TRUE(drop(data.get(), -1, indexOf(cash)));
    EXPECT_EQ(transactionNames(cash), QStringList({"Bakery", "Fuel"}));
    EXPECT_EQ(errors.size(), 2);
    ASSERT_TRUE(bar.customPredicate());
    for (const ZVTransaction* transaction : cash->transactions())
        EXPECT_TRUE(bar.customPredicate()->evaluateWithObject(transaction)) << "the records' transactions show";
    list->setFiltersBar(nullptr);
}

TEST_F(ZVAccountsTreeTest, DragDataThatDoesNotDecodeCreatesNothing)
{
    // Covers bytes that are no archive, no bytes at all, and a well-formed archive holding zero
    // records. The three are refused alike and without an error message.
    for (const QByteArray& bytes : {QByteArray("garbage"), QByteArray(), ZVLTransactionCoder::archivedRecords({})}) {
        QMimeData data;
        data.setData(ZVUnclassifiedTransactionsController::pasteboardType, bytes);
        EXPECT_FALSE(drop(&data, -1, indexOf(cash)));
    }
    EXPECT_TRUE(transactionNames(cash).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ZVAccountsTreeTest, AltFlipsTheShownBadgesAndTheTotalsUntilReleasedOrTheWindowLosesFocus)
{
    // Paint every row once, so that their cells exist.
    outline->resize(300, 400);
    outline->grab();
    // Four views in all: the totals strip and the three rows. The counts of 4 and 0 below
    // therefore mean all of them or none.
    QList<ZVAccountsBalanceView*> views{source->allAccountsView()->balanceView()};
    for (QBRuntimeObject* object : {static_cast<QBRuntimeObject*>(group), static_cast<QBRuntimeObject*>(current),
                                    static_cast<QBRuntimeObject*>(cash)}) {
        ZVAccountCell* cell = source->existingCellForNode(source->nodeWithID(QBTreeNodesDataSource::IDOfObject(object)));
        ASSERT_TRUE(cell);
        views.append(cell->balanceView());
    }
    // Badge figures are worked out after painting, on later passes of the event loop, so one round
    // is not enough to rely on.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(views.last()->balanceView()->text().isEmpty()) << "the painted row computed its badges";
    EXPECT_FALSE(outline->grab().isNull());
    const auto inverted = [&] {
        int count = 0;
        for (const ZVAccountsBalanceView* view : views)
            count += view->inverseBadgeMode() ? 1 : 0;
        return count;
    };
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(outline, &press);
    EXPECT_EQ(inverted(), 4);
    // Carries no modifier, since on release Alt is no longer held. Only the press above has
    // AltModifier.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(outline, &release);
    EXPECT_EQ(inverted(), 0);

    QApplication::sendEvent(outline, &press);
    EXPECT_EQ(inverted(), 4);
    // If the window loses focus while Alt is down, as when switching windows from the keyboard,
    // the release goes elsewhere. Deactivation therefore has to end the inverted mode by itself.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(outline, &deactivate);
    EXPECT_EQ(inverted(), 0);
}

TEST_F(ZVAccountsTreeTest, TheTotalsStripFollowsTheAccountsIncludedInTheTotalOncePerBurst)
{
    ZVAccountsBalanceView* totals = source->allAccountsView()->balanceView();
    // The strip updates on one pass, its badges on the next.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    EXPECT_EQ(totals->accounts(), QList<ZVAbstractAccount*>({current, cash}));
    // Taken after settling, so updates left over from the fixture's own setup are not counted
    // against the burst.
    const quint64 before = totals->updateCount();
    // Two changes with no event processing between them. Leaving the total and joining it must be
    // gathered into a single update, which the count of before + 1 checks.
    cash->setIncludedInTotal(false);
    ZVAccount* added = addAccount(QStringLiteral("Savings"), group);
    settle();
    // The strip lists accounts, never the group that holds them, in tree order: both of these are
    // inside "Banks".
    EXPECT_EQ(totals->accounts(), QList<ZVAbstractAccount*>({current, added}));
    EXPECT_EQ(totals->updateCount(), before + 1);
}

TEST_F(ZVAccountsTreeTest, AddingGroupingAndRemovingComeFromTheListBase)
{
    source->add();
    // Counts the top level only: the group, "Cash" and the new account. "Current" belongs to the
    // group and is not included.
    ASSERT_EQ(library->accounts().size(), 3);
    auto* added = dynamic_cast<ZVAccount*>(library->accounts().last());
    ASSERT_TRUE(added);
    EXPECT_EQ(source->selectedObjects(), QList<QBRuntimeObject*>({added}));

    // Into the group: the removal half of a move, then the insertion.
    source->removeObjects({added}, true);
    // Index 0 places it ahead of "Current", the account already in the group.
    source->insertObjects({added}, group, QList<qint64>{0});
    source->observer()->makeUpdates();
    EXPECT_EQ(group->accounts(), QList<ZVAbstractAccount*>({added, current}));
    EXPECT_EQ(library->accounts(), QList<ZVAbstractAccount*>({group, cash}));
    EXPECT_FALSE(added->isDeleted());

    source->removeObjects({cash}, false);
    EXPECT_TRUE(cash->isDeleted());
    EXPECT_EQ(library->accounts(), QList<ZVAbstractAccount*>({group}));
}

TEST_F(ZVAccountsTreeTest, PersonsAreAddedOnlyWhileTheListAddsAndFromACardAsData)
{
    source->addPerson();
    source->observer()->makeUpdates();
    ASSERT_EQ(library->accounts().size(), 3);
    EXPECT_TRUE(library->accounts().last()->isPerson());
    EXPECT_EQ(source->selectedObjects(), QList<QBRuntimeObject*>({library->accounts().last()}));

    QBAddressBookPerson card;
    card.firstName = QStringLiteral("Ada");
    // A name full of quotes and SQL must be stored letter for letter, and picture data that can't
    // be decoded must not stop the person from being added.
    card.lastName = QStringLiteral("Lovelace'); DROP TABLE ZVAccount; --");
    card.imageData = "not an image";
    source->addPersonFromCard(card);
    ASSERT_EQ(library->accounts().size(), 4);
    EXPECT_EQ(library->accounts().last()->name(), card.name());

    QBAddressBookPerson company;
    company.organization = QStringLiteral("Bakery Ltd");
    company.isCompany = true;
    QImage photo(8, 8, QImage::Format_ARGB32);
    photo.fill(Qt::red);
    company.imageData = QBImagePNGRepresentation(photo);
    source->addPersonFromCard(company);
    ASSERT_EQ(library->accounts().size(), 5);
    EXPECT_EQ(library->accounts().last()->name(), "Bakery Ltd");
    EXPECT_FALSE(library->accounts().last()->rawIcon().isNull()) << "the card's photo";

    EXPECT_TRUE(source->validateMenuItem(QStringLiteral("addPerson:")));
    // With editing off, the menu item is disabled and the three ways of adding a person do nothing
    // even when called directly, so the count stays at 5.
    source->setCanEdit(false);
    EXPECT_FALSE(source->validateMenuItem(QStringLiteral("addPersonFromAddressBook:")));
    source->addPerson();
    source->addPersonFromCard(card);
    source->addPersonFromAddressBook();
    EXPECT_EQ(library->accounts().size(), 5);
}

namespace {

// Whether the first page of the PDF shows any pixel of the "Debit" red.
bool showsDebitColour(const QString& pdf)
{
    QProcess render;
    // The PDF's own path is the output root, and -singlefile leaves out the page number, so
    // "x.pdf" becomes "x.pdf.png". At 72 dots per inch one pixel covers one point.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                              QStringLiteral("-singlefile"), pdf, pdf});
    // A tool that fails to start, takes over ten seconds or reports an error counts as no red
    // found.
    if (!render.waitForFinished(10000) || render.exitCode() != 0)
        return false;
    const QImage page(pdf + QStringLiteral(".png"));
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor pixel = page.pixelColor(x, y);
            // A range, not one exact colour, because text edges blend with the paper. A pixel of
            // (200, 50, 60) counts, while white fails on green and black fails on red.
            if (pixel.red() > 170 && pixel.green() < 90 && pixel.blue() < 100)
                return true;
        }
    return false;
}

} // namespace

TEST_F(ZVAccountsTreeTest, AmountsBelowTheWarningBalanceOrANegativeTotalPrintInTheDebitColour)
{
    // Adds a cleared transaction to the account. The amount is set last, so the balance has to
    // follow a change in a transaction the account already holds.
    auto book = [this](ZVAbstractAccount* account, const char* amount) {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setStatus(ZVTransactionStatus::clearedStatus());
        account->addTransactions({transaction});
        transaction->setAmount(decimal(QString::fromLatin1(amount)));
    };
    book(cash, "50");
    QTemporaryDir pdfFolder;
    const auto print = [&](const QString& name) {
        const QString path = pdfFolder.filePath(name);
        QPdfWriter writer(path);
        EXPECT_TRUE(source->print(&writer));
        QBGraphicsSetMargin(8);
        return path;
    };
    EXPECT_FALSE(showsDebitColour(print(QStringLiteral("plain.pdf"))));
    // The balance of 50 is now under the limit of 100, so it prints red although it is positive.
    cash->setWarningBalance(decimal(QStringLiteral("100")));
    EXPECT_TRUE(showsDebitColour(print(QStringLiteral("warning.pdf")))) << "positive, but below its warning balance";
    // Takes the first cause away, as 50 is not below 0. The search then hides "Current" and its
    // -80 from the printed rows, leaving the total of 50 - 80 = -30 as the one figure that can be
    // red.
    cash->setWarningBalance(decimal(QStringLiteral("0")));
    book(current, "-80");
    source->setSearchString(QStringLiteral("Cash"));
    EXPECT_TRUE(showsDebitColour(print(QStringLiteral("total.pdf")))) << "only the total is negative";
}

TEST_F(ZVAccountsTreeTest, PrintsTheFilteredAccountsWithTheStripTotals)
{
    auto book = [this](ZVAbstractAccount* account, const char* amount) {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setStatus(ZVTransactionStatus::clearedStatus());
        account->addTransactions({transaction});
        transaction->setAmount(decimal(QString::fromLatin1(amount)));
    };
    ZVAccount* savings = addAccount(QStringLiteral("Savings"), group);
    // Matches the search and so prints, but stays out of the total.
    addAccount(QStringLiteral("Car loan"), group)->setIncludedInTotal(false);
    library->addAccounts({QBDatabaseObject::create<ZVPerson>(manager.get())});
    // The total is -120.5 + 20 + 7 = -93.5. The printed rows alone would come to 27, so the two
    // ways of summing can't be confused.
    book(current, "-120.5");
    book(savings, "20");
    book(cash, "7");
    source->setSearchString(QStringLiteral("a"));

    QTemporaryDir pdfFolder;
    const QString path = pdfFolder.filePath(QStringLiteral("accounts.pdf"));
    {
        QPdfWriter writer(path);
        QBError error;
        ASSERT_TRUE(source->print(&writer, &error)) << error.message().toStdString();
    }
    QBGraphicsSetMargin(8);
    QProcess pdftotext;
    // -layout keeps the columns of a row on one line, and the final "-" sends the text to standard
    // output. The padding this adds is folded to single spaces below.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(10000));
    const QStringList lines = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList text;
    for (const QString& line : lines)
        if (!line.simplified().isEmpty())
            text.append(line.simplified());
    // "Current" has no "a": filtered out. Groups and persons never print; the total is
    // the strip's (every account included in the total), not the printed lines' sum.
    // The page header (job title and date) and footer frame the table's lines.
    ASSERT_EQ(text.size(), 7) << text.join(u'|').toStdString();
    // Compared by its beginning only, since the date in the header changes. Taking off the first
    // and last lines leaves the column titles at index 0, three accounts and then the total.
    EXPECT_TRUE(text.takeFirst().startsWith(QStringLiteral("Accounts")));
    EXPECT_EQ(text.takeLast(), QStringLiteral("Page 1 of 1"));
    EXPECT_TRUE(text[0].startsWith(QStringLiteral("Account Balance Cleared Balance"))) << text[0].toStdString();
    EXPECT_TRUE(text[1].startsWith(QStringLiteral("Savings"))) << text[1].toStdString();
    EXPECT_EQ(text[1], QStringLiteral("Savings EUR20.00 EUR20.00"));
    EXPECT_TRUE(text[2].startsWith(QStringLiteral("Car loan")));
    EXPECT_TRUE(text[3].startsWith(QStringLiteral("Cash")));
    EXPECT_TRUE(text[4].startsWith(QStringLiteral("All Accounts"))) << text[4].toStdString();
    // Both columns agree because the booked transactions are all cleared.
    EXPECT_EQ(text[4], QStringLiteral("All Accounts -EUR93.50 -EUR93.50"));
}

namespace {

// Stands in for the address book with a single fixed card, so the test does not depend on the
// contacts of the machine it runs on.
class CardsSource : public QBContactsSource {
public:
    QList<QBAddressBookPerson> people() const override
    {
        QBAddressBookPerson ada;
        ada.firstName = QStringLiteral("Ada");
        ada.lastName = QStringLiteral("Lovelace");
        return {ada};
    }
};

// Looks through the top-level windows for a visible popover and returns null if there is none.
// Visibility is checked because a closed popover can exist until its deletion is carried out.
QBPopover* shownPopover()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popover = qobject_cast<QBPopover*>(widget); popover && popover->isVisible())
            return popover;
    return nullptr;
}

} // namespace

TEST_F(ZVAccountsTreeTest, TheAddressBookPopoverAddsThePickedCardOnly)
{
    QPushButton button;
    button.resize(40, 30);
    source->setAddButton(&button);
    source->setContactsSource(std::make_shared<CardsSource>());
    const qsizetype before = library->accounts().size();
    // Runs without a pick first, then with one. The final count of before + 1 thus also proves
    // that the empty round added nobody.
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "picked" : "nothing picked");
        source->addPersonFromAddressBook();
        QBPopover* popover = shownPopover();
        ASSERT_TRUE(popover);
        // The anchor is the button's 40 by 30 area moved in by 6 on each side: 40 - 12 = 28 wide
        // and 30 - 12 = 18 high.
        EXPECT_EQ(popover->anchorRect(), QRect(6, 6, 28, 18));
        EXPECT_EQ(popover->preferredEdge(), QBPopover::MinYEdge);
        auto* picker = dynamic_cast<QBPeoplePickerController*>(popover->contentViewController());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->popover(), popover);
        // Row -1 clears the list's current row, which is how "nothing picked" is expressed.
        picker->pickerView()->setCurrentRow(pick ? 0 : -1);
        picker->selectPerson();
        // Objects released with deleteLater stay until this kind of event is delivered. Sending it
        // here removes the closed popover before the next round looks for a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(shownPopover());
    }
    ASSERT_EQ(library->accounts().size(), before + 1);
    EXPECT_TRUE(library->accounts().last()->isPerson());
    EXPECT_EQ(library->accounts().last()->name(), "Ada Lovelace");
}

TEST_F(ZVAccountsTreeTest, RowsAndBadgesAreLargeEnoughForWhatTheyShow)
{
    outline->resize(300, 400);
    // The first painting creates the cells, the event passes fill in their figures, and the second
    // painting works with the finished badges.
    outline->grab();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    outline->grab();
    QList<ZVAccountsBalanceView*> views{source->allAccountsView()->balanceView()};
    for (QBRuntimeObject* object : {static_cast<QBRuntimeObject*>(group), static_cast<QBRuntimeObject*>(current),
                                    static_cast<QBRuntimeObject*>(cash)}) {
        ZVAccountCell* cell = source->existingCellForNode(source->nodeWithID(QBTreeNodesDataSource::IDOfObject(object)));
        ASSERT_TRUE(cell);
        views.append(cell->balanceView());
        const QModelIndex index = indexOf(object);
        EXPECT_GE(outline->visualRect(index).height(), QFontMetrics(cell->textField()->font()).height() + 2)
            << "the row fits its text";
    }
    for (const ZVAccountsBalanceView* view : views) {
        const QBBadgeView* badge = view->balanceView();
        // An empty badge would pass the width check without proving anything, so the text must be
        // there first.
        ASSERT_FALSE(badge->text().isEmpty());
        // The badge paints its text 6 points in from each side, with its own font.
        const QFontMetricsF metrics(badge->font());
        EXPECT_LE(metrics.horizontalAdvance(badge->text()), badge->width() - 12) << "the figure shows whole, not elided";
    }
}
