/*
 * Tests how plugin classes are registered by type, and how a database manager hands a saved
 * document to its synchronization handlers and stores their state. The handler tests share one
 * fixture: its handlers are registered with the shared plugins manager before a manager is opened,
 * and tests fetch them from the manager by name. Stored state is checked by closing the manager
 * and opening the same file again.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "foundation/QBFileManagerExtensions.h"
#include "store/QBDatabaseConnection.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "store/QBPluginsManager.h"

namespace {

// Three levels of inheritance, so that a direct subclass of the plugin type can be told from an
// indirect one.
class PluginType : public QBRuntimeObject {
    QB_RUNTIME_CLASS(PluginType)
};
class DirectPlugin : public PluginType {
    QB_RUNTIME_CLASS(DirectPlugin)
};
class GrandchildPlugin : public DirectPlugin {
    QB_RUNTIME_CLASS(GrandchildPlugin)
};

// Records what it was handed; refuses when told to.
class RecordingHandler : public QBDocumentSynchronizationHandler {
public:
    bool handleArchiveURL(const QUrl& archive, QBError* error) override
    {
        // Counted before the answer is chosen, so a refused call counts too.
        ++calls;
        // Read during the call, as the save is expected to leave no archive behind. An unreadable
        // comment gets a marker text, which keeps it apart from an empty one.
        comment = QBFileManager::commentOfZipFileAtPath(archive.toLocalFile(), QString()).value_or("<unreadable>");
        if (refuse)
            QBError::set(error, "TestDomain", 9, description() + " refused");
        return !refuse;
    }
    bool hasVersionsWaiting() const override { return versionsWaiting; }
    // These managers have no document: they stand for one here.
    bool canSynchronize() const override { return true; }

    int calls = 0;
    QString comment;
    bool refuse = false;
    bool versionsWaiting = false;
};

class FirstHandler : public RecordingHandler {
    QB_RUNTIME_CLASS(FirstHandler)
public:
    QString description() const override { return "First"; }
};
class SecondHandler : public RecordingHandler {
    QB_RUNTIME_CLASS(SecondHandler)
public:
    QString description() const override { return "Second"; }
};

} // namespace

// The handlers name QBDocumentSynchronizationHandler as their superclass although RecordingHandler
// lies between them in C++. RecordingHandler has no runtime class, and only direct subclasses are
// accepted as plugins.
QB_DEFINE_RUNTIME_CLASS(PluginType, QBRuntimeObject, [](QBClassBuilder<PluginType>&) {})
QB_DEFINE_RUNTIME_CLASS(DirectPlugin, PluginType, [](QBClassBuilder<DirectPlugin>&) {})
QB_DEFINE_RUNTIME_CLASS(GrandchildPlugin, DirectPlugin, [](QBClassBuilder<GrandchildPlugin>&) {})
QB_DEFINE_RUNTIME_CLASS(FirstHandler, QBDocumentSynchronizationHandler, [](QBClassBuilder<FirstHandler>& c) { c.creatable(); })
QB_DEFINE_RUNTIME_CLASS(SecondHandler, QBDocumentSynchronizationHandler, [](QBClassBuilder<SecondHandler>& c) { c.creatable(); })

namespace {

TEST(PluginsManager, RegistersOnlyDirectSubclassesFromCodeAndDeclarations)
{
    // The JSON below gives classes by name, so they have to be registered under their names first.
    for (const QBClass* cls : {&PluginType::staticClass(), &DirectPlugin::staticClass(), &GrandchildPlugin::staticClass()})
        QBClass::registerClass(*cls);
    QBPluginsManager plugins;
    // A type without plugins gives no value at all, not an empty list.
    EXPECT_EQ(plugins.pluginsOfType(PluginType::staticClass()), std::nullopt);
    EXPECT_FALSE(plugins.valueForKey("PluginType").isValid());

    // The superclass of GrandchildPlugin is DirectPlugin, so it is turned down, and the attempt
    // leaves no empty entry for the type.
    plugins.registerPluginClass(GrandchildPlugin::staticClass(), PluginType::staticClass());
    EXPECT_EQ(plugins.pluginsOfType(PluginType::staticClass()), std::nullopt);
    // Of the four names two remain: the unknown class and the grandchild are dropped, while
    // DirectPlugin, named twice, is kept twice. The unknown type adds no entry.
    plugins.loadPluginsFromJSON(R"({"PluginType": ["DirectPlugin", "NoSuchPlugin", "GrandchildPlugin", "DirectPlugin"],
                                    "NoSuchType": ["DirectPlugin"]})");
    const auto registered = plugins.pluginsOfType(PluginType::staticClass());
    ASSERT_TRUE(registered);
    EXPECT_EQ(*registered, (QList<const QBClass*>{&DirectPlugin::staticClass(), &DirectPlugin::staticClass()}));
    EXPECT_EQ(plugins.valueForKey("PluginType"), QVariant(QStringList{"DirectPlugin", "DirectPlugin"}));
    EXPECT_EQ(plugins.valueForKey("plugins").toMap().keys(), QStringList{"PluginType"});
    EXPECT_FALSE(plugins.valueForKey("NoSuchKey").isValid());
}

class HandlersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The shared manager lives as long as the process, and this function runs again when the
        // tests are repeated. Duplicates are kept, so registering again would list each handler
        // twice.
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        QBPluginsManager& shared = QBPluginsManager::sharedManager();
        shared.registerPluginClass(FirstHandler::staticClass(), QBDocumentSynchronizationHandler::staticClass());
        shared.registerPluginClass(SecondHandler::staticClass(), QBDocumentSynchronizationHandler::staticClass());
    }

    // Each call opens the same file, so a test sees what an earlier manager saved. A failure is
    // reported here but still returns null, which the caller has to check.
    std::unique_ptr<TestManager> open()
    {
        QBError error;
        auto manager = QBDatabaseManager::open<TestManager>(QUrl::fromLocalFile(folder.filePath("doc.zdb")), nullptr,
                                                            false, false, &error);
        EXPECT_TRUE(manager) << error.message().toStdString();
        return manager;
    }
    static RecordingHandler* handler(QBDatabaseManager& manager, const QString& name)
    {
        // Null when the manager has no handler of that name or when it is not a RecordingHandler.
        return dynamic_cast<RecordingHandler*>(manager.synchronizationHandler(name));
    }

    QTemporaryDir folder;
};

TEST_F(HandlersTest, FirstRefusingHandlerStopsTheHandOverButNotTheSave)
{
    auto manager = open();
    ASSERT_TRUE(manager);
    RecordingHandler* first = handler(*manager, "First");
    RecordingHandler* second = handler(*manager, "Second");
    ASSERT_TRUE(first && second);
    first->setActive(true);
    second->setActive(true);
    first->refuse = true;

    QBError error;
    // The save succeeds and still fills the error with the handler's refusal, so success is read
    // from the returned bytes and not from the error.
    const auto bytes = manager->saveChanges(manager->computeChanges(), true, "Family budget.zdb", &error);
    ASSERT_TRUE(bytes);
    QFile file(folder.filePath("doc.zdb"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(*bytes, file.readAll());
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(first->comment, "Family budget.zdb");
    // This relies on First being asked before Second, the order in which they were registered.
    EXPECT_EQ(second->calls, 0);
    EXPECT_EQ(error.message(), "First refused");
    // Even a handler that refuses gets a synchronization date.
    EXPECT_TRUE(first->lastSynchronizationDate().isValid());
    EXPECT_FALSE(QFile::exists(folder.filePath("doc.zdb.zip")));

    // Nothing is handed over unless asked.
    first->refuse = false;
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), false, "Family budget.zdb", &error));
    EXPECT_EQ(first->calls, 1);
}

TEST_F(HandlersTest, AFailedReadOfTheHandlerStateFailsTheOpen)
{
    {
        // The block closes this manager before the table is dropped through a connection of its
        // own.
        auto manager = open();
        ASSERT_TRUE(manager);
        ASSERT_TRUE(saveAll(*manager));
    }
    {
        auto connection = QBDatabaseConnection::create(QUrl::fromLocalFile(folder.filePath("doc.zdb")), false, false);
        ASSERT_TRUE(connection);
        QBError message;
        ASSERT_TRUE(connection->executeStatements("DROP TABLE QBSynchronizationHandler", &message))
            << message.message().toStdString();
    }
    QBError error;
    auto manager = QBDatabaseManager::open<TestManager>(QUrl::fromLocalFile(folder.filePath("doc.zdb")), nullptr, false,
                                                        false, &error);
    // A missing handler table must not pass for handlers in their default state: the open gives no
    // manager and sets the error.
    EXPECT_FALSE(manager);
    EXPECT_FALSE(error.isNull());
}

TEST_F(HandlersTest, HandlerWithVersionsWaitingGetsNoDateAndNoArchiveAndStateIsSaved)
{
    QDateTime firstDate;
    {
        auto manager = open();
        ASSERT_TRUE(manager);
        RecordingHandler* first = handler(*manager, "First");
        RecordingHandler* second = handler(*manager, "Second");
        first->setActive(true);
        second->setActive(true);
        // A plain member that is not stored, so the handler made by the next open starts with
        // false again.
        second->versionsWaiting = true;
        ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), true, "doc.zdb"));
        EXPECT_EQ(first->calls, 1);
        EXPECT_EQ(second->calls, 0);
        EXPECT_FALSE(second->lastSynchronizationDate().isValid());
        firstDate = first->lastSynchronizationDate();
        ASSERT_TRUE(firstDate.isValid());
    }
    auto manager = open();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(handler(*manager, "First")->isActive());
    // Compared for equality, so the stored date may lose no precision on its way through the file.
    EXPECT_EQ(handler(*manager, "First")->lastSynchronizationDate(), firstDate);
    EXPECT_TRUE(handler(*manager, "Second")->isActive());
    EXPECT_FALSE(handler(*manager, "Second")->lastSynchronizationDate().isValid());
}

// The handlers' table is rewritten only when a handler's state changed, when a save
// hands one the archive, or after a save that failed; what each save leaves is reopened.
TEST_F(HandlersTest, HandlerRowsAreWrittenOnlyWhenTheyChangedAndSurviveAFailedSave)
{
    auto manager = open();
    ASSERT_TRUE(manager);
    bool wroteRows = false;
    // Notes whether the computed changes hold handler rows, then saves them. This tells what was
    // to be written, even if the save fails. With fail set, a statement on a table that does not
    // exist comes last, after the real changes.
    const auto save = [&](bool process = false, bool fail = false) {
        QList<QBDatabaseChange> changes = manager->computeChanges();
        wroteRows = QBDatabaseManager::containsSynchronizationHandlerChanges(changes);
        if (fail)
            changes.append(QBDatabaseChange(QStringLiteral("INSERT INTO NoSuchTable VALUES (1)"), nullptr));
        QBError error;
        return manager->saveChanges(changes, process, QStringLiteral("doc.zdb"), &error).has_value();
    };
    const auto reopened = [&] {
        // Closed first, since assigning alone would open the file while the old manager still had
        // it. Handler pointers fetched earlier must not be used afterwards.
        manager.reset();
        manager = open();
        return manager ? handler(*manager, "First") : nullptr;
    };

    ASSERT_TRUE(save());
    EXPECT_TRUE(wroteRows) << "a new file gets its rows";
    QBDatabaseObject::create<TestItem>(manager.get())->setName(QStringLiteral("item"));
    ASSERT_TRUE(save());
    EXPECT_FALSE(wroteRows) << "objects alone leave the table be";

    handler(*manager, "First")->setActive(true);
    handler(*manager, "First")->versionsWaiting = true; // not handed the archive yet
    ASSERT_TRUE(save(true));
    EXPECT_TRUE(wroteRows);
    // With versions waiting the handler got neither archive nor date in the save before, so its
    // state is still the stored one.
    ASSERT_TRUE(save(true));
    EXPECT_FALSE(wroteRows) << "nothing changed";
    RecordingHandler* first = reopened();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isActive());

    first->setActive(false);
    // The changed state has to stay pending after this failure, or the next save would leave the
    // old row in the file.
    EXPECT_FALSE(save(false, true));
    ASSERT_TRUE(save());
    EXPECT_TRUE(wroteRows) << "the failed save wrote nothing";
    first = reopened();
    EXPECT_FALSE(first->isActive());

    // Handed the archive: the new date is stored though nothing else changed.
    first->setActive(true);
    // Stores the active state on its own first, which leaves the date as the only change of the
    // next save. The handler is handed the archive there because reopening cleared
    // versionsWaiting.
    ASSERT_TRUE(save());
    ASSERT_TRUE(save(true));
    ASSERT_EQ(first->calls, 1);
    const QDateTime handed = first->lastSynchronizationDate();
    ASSERT_TRUE(handed.isValid());
    EXPECT_EQ(reopened()->lastSynchronizationDate(), handed);
}

TEST_F(HandlersTest, SaveAndCopyWritesTheBytesAtTheDestination)
{
    auto manager = open();
    ASSERT_TRUE(manager);
    auto* item = QBDatabaseObject::create<TestItem>(manager.get());
    item->setName("copied");
    const QUrl destination = QUrl::fromLocalFile(folder.filePath("Copy.zdb"));
    QBError error;
    // The item was not saved before, so it reaches the copy only if the changes are written before
    // the bytes are copied.
    ASSERT_TRUE(manager->saveChangesAndCopyToURL(manager->computeChanges(), destination, false, &error))
        << error.message().toStdString();
    auto copy = QBDatabaseManager::open<TestManager>(destination, nullptr, true, false, &error);
    ASSERT_TRUE(copy) << error.message().toStdString();
    ASSERT_EQ(copy->items().size(), 1);
    EXPECT_EQ(copy->items().first()->name(), "copied");
}

} // namespace
