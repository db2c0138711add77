/*
 * Checks two things side by side: the lists that hold a library's export configurations, one per
 * plugin class, and the accounts through which an export reads its transactions. The list tests
 * reach a list through the library and a plugin class, change it, then save and reopen, undo,
 * synchronize or delete, and look at both directions of the link between list and plugin. The
 * account tests fill a ZVExportedAccount from positions in a source list and read it by iteration,
 * by index and as kept records, which must all agree on content and order.
 */
#include "ZVExportTestSupport.h"

#include "accounts/ZVAccount.h"
#include "export/ZVLibraryExport.h"
#include "library/ZVDatabaseManagerSynchronization.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseQuery.h"
#include "transactions/ZVTransaction.h"

namespace {

using ZVExportPluginsListTest = ZVExportTest;

TEST_F(ZVExportPluginsListTest, LoadingGivesEachListItsOwnConfigurations)
{
    ZVTestExportPlugin* a = listedPlugin("A");
    ZVTestExportPlugin* b = listedPlugin("B");
    auto* c = newPlugin<ZVChoiceTestExportPlugin>();
    ZVLibraryExport::of(library).exportPluginsList(ZVChoiceTestExportPlugin::staticClass())->addPlugins({c});
    // The IDs are copied out before the reopen because the configurations are looked up again by
    // ID afterwards; a, b and c are not touched after that point.
    const QStringList IDs{a->ID(), b->ID(), c->ID()};
    saveAndReopen();

    ZVExportPluginsList* tests = ZVLibraryExport::of(library).exportPluginsList(ZVTestExportPlugin::staticClass());
    ZVExportPluginsList* choices = ZVLibraryExport::of(library).exportPluginsList(ZVChoiceTestExportPlugin::staticClass());
    // Three configurations give two lists: A and B share the class ZVTestExportPlugin, while c has
    // a class of its own.
    EXPECT_EQ(ZVLibraryExport::of(library).exportPluginsLists().size(), 2);
    EXPECT_EQ(tests->plugins(), QSet<ZVExportPlugin*>({manager->objectWithID<ZVExportPlugin>(IDs[0]),
                                                        manager->objectWithID<ZVExportPlugin>(IDs[1])}));
    EXPECT_EQ(choices->plugins(), QSet<ZVExportPlugin*>({manager->objectWithID<ZVExportPlugin>(IDs[2])}));
    EXPECT_EQ(tests->plugin("B")->ID(), IDs[1]);
    EXPECT_EQ(tests->plugin("Z"), nullptr);
}

TEST_F(ZVExportPluginsListTest, MembershipChangesUndoAndRedo)
{
    ZVExportPluginsList* list = ZVLibraryExport::of(library).exportPluginsList(ZVTestExportPlugin::staticClass());
    ZVTestExportPlugin* first = newPlugin();
    ZVTestExportPlugin* second = newPlugin();
    // Both configurations enter in one step, so a single undo must empty the list and clear the
    // back pointer of each.
    step([&] { list->addPlugins({first, second}); });
    undo();
    EXPECT_TRUE(list->plugins().isEmpty());
    EXPECT_EQ(first->list(), nullptr);
    EXPECT_EQ(second->list(), nullptr);
    redo();
    EXPECT_EQ(list->plugins(), QSet<ZVExportPlugin*>({first, second}));
    EXPECT_EQ(second->list(), list);

    ZVTestExportPlugin* third = newPlugin();
    // setPlugins replaces the whole membership, so the step both removes first and second and adds
    // third. One undo has to reverse the two halves together.
    step([&] { list->setPlugins({third}); });
    EXPECT_EQ(first->list(), nullptr);
    EXPECT_EQ(third->list(), list);
    undo();
    EXPECT_EQ(list->plugins(), QSet<ZVExportPlugin*>({first, second}));
}

TEST_F(ZVExportPluginsListTest, ANewIDIsWrittenIntoEveryConfigurationAtTheNextSave)
{
    ZVTestExportPlugin* plugin = listedPlugin();
    ZVExportPluginsList* list = plugin->list();
    // The first save stores the configuration under the list's old ID. The second save then has
    // only the list's new ID to carry, although the configuration itself was not edited in
    // between.
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges()));
    list->setID(QStringLiteral("the-other-copys-list"));
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges()));
    // Reads the stored column directly, since the objects in memory would show the new ID even if
    // the row had kept the old one.
    auto rows = manager->executeQuery(manager->prepareQuery(
        QStringLiteral("SELECT list FROM ZVExportPlugin WHERE ID = '%1'").arg(plugin->ID())));
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->stringForColumn("list"), QStringLiteral("the-other-copys-list"));
}

TEST_F(ZVExportPluginsListTest, BeforeASynchronizationTheListsOfAClassShareTheOtherCopysID)
{
    ZVExportPluginsList* own = ZVLibraryExport::of(library).exportPluginsList(ZVTestExportPlugin::staticClass());
    std::unique_ptr<ZVDatabaseManager> other = openDocument("other.zdb");
    ZVExportPluginsList* theirs = ZVLibraryExport::of(other->library()).exportPluginsList(ZVTestExportPlugin::staticClass());
    // Each document starts with its own ID for the list of this class. Without that difference the
    // equality after the preparation would prove nothing.
    ASSERT_NE(own->ID(), theirs->ID());
    ZVDatabaseManagerSynchronization synchronization(*manager, nullptr);
    synchronization.prepareSynchronization(1, *other);
    EXPECT_EQ(own->ID(), theirs->ID());
    EXPECT_FALSE(own->shouldCreateIfMissing());
    EXPECT_FALSE(own->shouldSynchronizeProperties());
}

TEST_F(ZVExportPluginsListTest, TheLastSelectedConfigurationIsRememberedByName)
{
    ZVTestExportPlugin* a = listedPlugin("A");
    ZVTestExportPlugin* b = listedPlugin("B");
    ZVExportPluginsList* list = a->list();
    // The key ends in the plugin class name, which keeps the selections of different classes
    // apart.
    EXPECT_EQ(list->lastSelectedPluginDefaultsKey(), QStringLiteral("ZVLastExportPlugin ZVTestExportPlugin"));
    list->setLastSelectedPlugin(b);
    EXPECT_EQ(list->lastSelectedPlugin(), b);
    // The name is what was stored, so after the rename the remembered "B" matches no configuration
    // and the lookup gives null, not some other member.
    b->setName("Renamed");
    EXPECT_EQ(list->lastSelectedPlugin(), nullptr);
    // Selecting null removes the stored entry instead of writing an empty name.
    list->setLastSelectedPlugin(nullptr);
    EXPECT_FALSE(QBUserDefaults::standardUserDefaults()->objectForKey(list->lastSelectedPluginDefaultsKey()).isValid());
}

TEST_F(ZVExportPluginsListTest, DeletingAListDeletesItsConfigurations)
{
    ZVTestExportPlugin* a = listedPlugin("A");
    ZVExportPluginsList* list = a->list();
    // Both pointers are read after the step, so the test relies on deletion marking the objects
    // rather than freeing them at once.
    step([&] { list->deleteObject(); });
    EXPECT_TRUE(a->isDeleted());
    EXPECT_TRUE(list->isDeleted());
}

TEST_F(ZVExportPluginsListTest, AnExportedAccountIsTheBackReferenceOfItsTransactions)
{
    ZVExportedAccount account;
    auto transaction = std::make_shared<ZVExportedTransaction>();
    account.addTransaction(transaction);
    EXPECT_EQ(transaction->account(), &account);
    EXPECT_EQ(account.transactions().size(), 1);
}

// Positions in a shared list read back in order, whether they follow each other or not, also
// once they become kept records and a record is added after them.
TEST_F(ZVExportPluginsListTest, AnExportedAccountReadsItsPositionsInOrder)
{
    QList<ZVAbstractTransaction*> source;
    for (int i = 0; i < 5; ++i)
        source.append(book(current, QString::number(i), "1"));
    // Positions index into source, so {0, 1, 4} must read back as source[0], source[1], source[4].
    // The kept record always wraps source[0], which neither of the two cases using it lists, so
    // {2, 3} must give 2, 3, 0.
    const struct {
        const char* name;
        QList<qsizetype> positions;
        bool addsKeptRecord;
    } cases[] = {
        {"a run", {1, 2, 3}, false},
        {"a run then a gap", {0, 1, 4}, false},
        {"out of turn", {3, 0, 2}, false},
        {"a run then a kept record", {2, 3}, true},
        {"a gap then a kept record", {4, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZVExportedAccount account;
        QList<ZVAbstractTransaction*> expected;
        for (const qsizetype position : c.positions) {
            account.addTransactionAt(source, position);
            expected.append(source[position]);
        }
        // Position 5 is one past the end of the five transactions. It must be ignored, which is
        // why expected does not grow here.
        account.addTransactionAt(source, source.size());
        if (c.addsKeptRecord) {
            auto record = std::make_shared<ZVExportedTransaction>();
            record->setTransaction(source[0]);
            account.addTransaction(record);
            expected.append(source[0]);
        }
        QList<ZVAbstractTransaction*> read;
        QList<ZVAbstractTransaction*> readAlone;
        for (const auto& record : account.transactions()) {
            read.append(record->transaction());
            EXPECT_EQ(record->account(), &account);
        }
        for (qsizetype i = 0; i < account.transactionsCount(); ++i)
            readAlone.append(account.transactionAt(i));
        EXPECT_EQ(read, expected);
        EXPECT_EQ(readAlone, expected);
        // An index just past the end or below zero gives null.
        EXPECT_EQ(account.transactionAt(expected.size()), nullptr);
        EXPECT_EQ(account.transactionAt(-1), nullptr);
        EXPECT_EQ(account.transactions().size(), expected.size());
        // Asking for the kept records comes after the plain reads on purpose: it turns the
        // positions into records, and the loop that follows repeats the reads by index in that
        // state.
        EXPECT_EQ(account.keptTransactions().size(), expected.size());
        readAlone.clear();
        for (qsizetype i = 0; i < account.transactionsCount(); ++i)
            readAlone.append(account.transactionAt(i));
        EXPECT_EQ(readAlone, expected) << "kept records";
        // Once records are kept, iterating hands out those same objects instead of making new
        // ones.
        EXPECT_EQ(account.transactions()[0].get(), account.keptTransactions()[0].get()) << "kept records stay";
    }
}

// Records made as they are read take the room of one let go; one still held (a writer keeping
// the last record) is never handed out again, and a record taken again starts empty.
TEST_F(ZVExportPluginsListTest, ARecordLetGoIsTakenAgainEmptyAndOneHeldIsNot)
{
    QList<ZVAbstractTransaction*> source;
    for (int i = 0; i < 4; ++i)
        source.append(book(current, QString::number(i), "1"));
    ZVExportedAccount account;
    for (qsizetype i = 0; i < source.size(); ++i)
        account.addTransactionAt(source, i);

    std::shared_ptr<ZVExportedTransaction> held = account.transactions()[0];
    // Gives the held record contents of its own, so that reading the next position would visibly
    // overwrite them if it reused the same object.
    held->values().append(QStringLiteral("name"), QStringLiteral("kept"));
    held->splits().resize(2);
    std::shared_ptr<ZVExportedTransaction> next = account.transactions()[1];
    EXPECT_NE(next.get(), held.get());
    EXPECT_EQ(held->transaction(), source[0]);
    EXPECT_EQ(held->values().value(QStringLiteral("name")).toString(), QStringLiteral("kept"));
    EXPECT_EQ(next->transaction(), source[1]);

    // The address is kept for comparison only and is not dereferenced after the reset.
    ZVExportedTransaction* room = held.get();
    held.reset();
    // Leaves values and a split behind in the record about to be let go; the checks at the end
    // fail if either survives into its next use.
    next->values().append(QStringLiteral("name"), QStringLiteral("stale"));
    next->splits().resize(1);
    const ZVExportedTransaction* nextRoom = next.get();
    next.reset();
    // Both earlier records have been let go by now, yet only the most recently made one is taken
    // again, so the address must be nextRoom and not room.
    const std::shared_ptr<ZVExportedTransaction> again = account.transactions()[2];
    EXPECT_EQ(again.get(), nextRoom) << "the last one made, let go, is taken again";
    EXPECT_NE(again.get(), room);
    EXPECT_EQ(again->transaction(), source[2]);
    EXPECT_EQ(again->account(), &account);
    EXPECT_TRUE(again->values().isEmpty());
    EXPECT_TRUE(again->splits().isEmpty());
}

} // namespace
