/*
 * Runs the card grid of unclassified transactions against a real store file in a temporary folder.
 * The fixture gives each test its own defaults file and manager; records come in through that
 * manager or through a second writer on the same path. The tests then look at the controller's
 * counts, selection and drag data and at the texts of a single card. The controller has to follow
 * the store on its own, so no test reloads it.
 */
#include "shell/ZVUnclassifiedTransactionsController.h"

#include "ZVExchangeFile.h"
#include "ZVTestEnvironment.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVLTransactionCoder.h"
#include "shell/ZVSharedDataManager.h"
#include "shell/ZVUnclassifiedTransactionCollectionViewItem.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZVTestEnvironment;

namespace {

class ZVUnclassifiedTransactionsControllerTest : public ::testing::Test {
protected:
    void add(const QString& name)
    {
        // The amount is the same for each record, so the tests tell records apart by name alone.
        ZVLTransaction record = ZVLTransactionCoder::newRecord();
        record.setName(name);
        record.setAmount(QBDecimal::fromString(u"-4.20"));
        // A fatal assertion in a helper leaves the helper only: the calling test runs on and fails
        // again at its own counts.
        ASSERT_TRUE(manager.addUnclassifiedTransaction(record));
    }
    void select(ZVUnclassifiedTransactionsController& controller, const QList<int>& rows)
    {
        // Select adds to the selection without clearing it, so {0, 2} ends with both rows selected
        // and row 1 not.
        for (int row : rows)
            controller.collectionView()->selectionModel()->select(controller.collectionView()->model()->index(row, 0),
                                                                  QItemSelectionModel::Select);
    }
    static QStringList names(const QList<ZVLTransaction>& records)
    {
        QStringList list;
        for (const ZVLTransaction& record : records)
            list.append(record.name());
        return list;
    }

    // Fixes the separators that the card test expects in "1,234.50", whatever the machine's
    // locale.
    ScopedLocale locale{"en_US"};
    // Must stay above defaults and manager: both build their paths from it, and members are
    // destroyed in reverse order, so the folder goes last.
    QTemporaryDir folder;
    QBUserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    ZVSharedDataManager manager{folder.filePath(QStringLiteral("group/ZVUnclassifiedTransactions.plist"))};
};

} // namespace

TEST_F(ZVUnclassifiedTransactionsControllerTest, OneSectionOfCardsThatDeleteFromTheFile)
{
    ZVUnclassifiedTransactionsController controller(&manager, &defaults);
    EXPECT_EQ(controller.numberOfSections(), 1);
    EXPECT_EQ(controller.numberOfItems(), 0);
    EXPECT_FALSE(controller.canDelete());

    for (const char* name : {"A", "B", "C"})
        add(QString::fromLatin1(name));
    EXPECT_EQ(controller.numberOfItems(), 3); // follows the manager
    select(controller, {0, 2});
    EXPECT_TRUE(controller.canDelete());
    EXPECT_TRUE(controller.deleteSelection());
    EXPECT_EQ(controller.numberOfItems(), 1);
    // A second manager reads the same path, so this checks what reached the file and not what the
    // first manager holds in memory.
    EXPECT_EQ(names(ZVSharedDataManager(manager.path()).unclassifiedTransactions()), QStringList{QStringLiteral("B")});

    // The grid's delete key does the same.
    select(controller, {0});
    QTest::keyClick(controller.collectionView(), Qt::Key_Delete);
    EXPECT_EQ(controller.numberOfItems(), 0);
}

TEST_F(ZVUnclassifiedTransactionsControllerTest, ADragCarriesOneArchiveInDragOrder)
{
    for (const char* name : {"A", "B", "C"})
        add(QString::fromLatin1(name));
    ZVUnclassifiedTransactionsController controller(&manager, &defaults);
    // Of the rows A, B, C, the request {2, 0} must give C, then A: the order asked for, not the
    // order of the grid.
    const std::unique_ptr<QMimeData> data = controller.mimeDataForRows({2, 0});
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("ZVUnclassifiedTransactions")});
    EXPECT_EQ(names(ZVUnclassifiedTransactionsController::recordsFromMimeData(data.get())),
              (QStringList{QStringLiteral("C"), QStringLiteral("A")}));
    EXPECT_EQ(controller.numberOfItems(), 3); // the records stay until the drop files them

    // The right format name with unreadable content must give an empty list.
    QMimeData hostile;
    hostile.setData(QStringLiteral("ZVUnclassifiedTransactions"), QByteArrayLiteral("bplist00 not an archive"));
    EXPECT_TRUE(ZVUnclassifiedTransactionsController::recordsFromMimeData(&hostile).isEmpty());
}

TEST_F(ZVUnclassifiedTransactionsControllerTest, ANoteOfTheQuickEntryProgramShowsWithoutUserAction)
{
    ZVUnclassifiedTransactionsController controller(&manager, &defaults);
    // Written past the manager, straight into its file, so that only the file's change can tell
    // the controller.
    ASSERT_TRUE(ZVExchangeFile(manager.path()).appendRawEntry({QDateTime::currentDateTimeUtc(), QStringLiteral("Taxi"),
                                                                QStringLiteral("15")}));
    // The notice needs the event loop, which qWaitFor keeps running; it returns as soon as the
    // card is there and gives up after 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.numberOfItems() == 1; }, 5000));
}

TEST_F(ZVUnclassifiedTransactionsControllerTest, TheCardShowsTheRecordAtTheSizesAmountFont)
{
    defaults.registerDefaults({{ZVUnclassifiedTransactionCollectionViewItem::amountFontSizeKey, 16}});
    ZVUnclassifiedTransactionCollectionViewItem card(&defaults);
    ZVLTransaction record = ZVLTransactionCoder::newRecord();
    record.setName(QStringLiteral("Bakery"));
    record.setAmount(QBDecimal::fromString(u"1234.5"));
    card.setRepresentedObject(record);
    EXPECT_EQ(card.amountText(), QStringLiteral("1,234.50"));
    EXPECT_EQ(card.amountFontSize(), 16);
    EXPECT_FALSE(card.dateText().isEmpty());
    // A card is used again for other records, so one without amount and date must clear the texts
    // left by the bakery.
    ZVLTransaction empty;
    card.setRepresentedObject(empty);
    EXPECT_TRUE(card.amountText().isEmpty());
    EXPECT_TRUE(card.dateText().isEmpty());
}
