#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <sqlite3.h>

#include "StoreTestSupport.h"
#include "ZVTestEnvironment.h"
#include "platform/QBNotificationCenter.h"
#include "platform/QBNotificationQueue.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseConnection.h"
#include "store/QBDatabaseSchema.h"
#include "store/QBDeferredIndexes.h"

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder. The
// helpers share the default name doc.zdb, which is why makeDocument, exec, openTest and scalar
// called without a name all act on the same file.
class DatabaseManagerTest : public ::testing::Test {
protected:
    // The three settings are static members of TestManager and outlive a test. The failing upgrade
    // test, for instance, ends with customUpdateSucceeds at false, and without this reset a later
    // upgrade test would be refused.
    void SetUp() override
    {
        TestManager::updateFiles.clear();
        TestManager::customUpdateVersions.clear();
        TestManager::customUpdateSucceeds = true;
    }

    // Counts the manager's change notices from now on (the opening's are delivered first),
    // while the returned token lives.
    static auto countChangeNotices(QBDatabaseManager* manager, int& received)
    {
        QCoreApplication::processEvents();
        // The lambda holds received by reference, so the counter has to outlive the token. Callers
        // declare the counter first, which makes the token go first at the end of their scope.
        // Giving the manager as sender keeps notices of other managers out of the count.
        return QBNotificationCenter::defaultCenter().addObserver(QBDatabaseManagerObjectsDidChangeNotification, manager,
                                                                 [&received](const QBNotification&) { ++received; });
    }

    // Only joins the name to the folder; the file need not exist, and the tests also use it for
    // files they are about to write or expect to be absent.
    QString path(const QString& name = QStringLiteral("doc.zdb")) const { return folder.filePath(name); }
    QUrl url(const QString& name = QStringLiteral("doc.zdb")) const { return QUrl::fromLocalFile(path(name)); }

    // Gives null when the open fails, with the reason in error if one was passed. A file that does
    // not exist yet becomes a new document unless readOnly is set.
    std::unique_ptr<TestManager> openTest(bool readOnly = false, QBError* error = nullptr,
                                          const QString& name = QStringLiteral("doc.zdb"))
    {
        return QBDatabaseManager::open<TestManager>(url(name), nullptr, readOnly, false, error);
    }

    // Runs raw SQL on a file, outside any manager.
    void exec(const QString& sql, const QString& name = QStringLiteral("doc.zdb"))
    {
        auto connection = QBDatabaseConnection::create(url(name), false, false);
        // ASSERT macros return from the function they stand in, so a failure here ends the helper
        // and is recorded, but the calling test goes on. They also need a void function, which is
        // why the helpers that return a value do without them.
        ASSERT_TRUE(connection);
        QBError message;
        ASSERT_TRUE(connection->executeStatements(sql, &message)) << message.message().toStdString();
    }

    QString scalar(const QString& sql, const QString& name = QStringLiteral("doc.zdb"))
    {
        auto connection = QBDatabaseConnection::create(url(name), true, false);
        auto rows = connection ? connection->executeQuery(connection->prepareQuery(sql)) : nullptr;
        if (!rows || !rows->next())
            return QStringLiteral("<none>");
        sqlite3_stmt* statement = rows->query()->statement();
        // Asked before the text is read: SQLite returns a null pointer as the text of a NULL,
        // which would become an empty string and could not be told from a stored empty one.
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
            return QStringLiteral("<null>");
        // SQLite owns the text and keeps it only until the statement moves on or is finalized;
        // fromUtf8 copies it before rows goes out of scope.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }

    // A saved document with three items: A (child of B), B, C.
    void makeDocument()
    {
        // The manager is local and closes when the function returns, so callers start from the
        // file alone. If doc.zdb already exists it is opened and gets three more items; tests that
        // call this in a loop remove the file between rounds.
        auto manager = openTest();
        ASSERT_TRUE(manager);
        auto* a = QBDatabaseObject::create<TestItem>(manager.get());
        auto* b = QBDatabaseObject::create<TestItem>(manager.get());
        auto* c = QBDatabaseObject::create<TestItem>(manager.get());
        a->setName("A");
        b->setName("B");
        c->setName("C");
        a->setParent(b);
        a->setAmount(QBDecimal::fromString(u"-12.34"));
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    }

    TestItem* named(TestManager& manager, const QString& name)
    {
        // The first match in the order of items() wins, since names need not be unique. A name
        // that is not there gives null, which several tests check before using the result.
        for (TestItem* item : manager.items())
            if (item->name() == name)
                return item;
        return nullptr;
    }

    // The folder is deleted with the fixture. Managers are locals of the test bodies, so they are
    // closed by then.
    QTemporaryDir folder;
};

// Opening alone creates the tables and the metadata row with its version. The root object exists
// only in memory at first: the count of TestRoot goes from 0 to 1, and localParameters from NULL
// to {}, with the save.
TEST_F(DatabaseManagerTest, NewDocumentHoldsOnlyTheVersionUntilItsFirstSave)
{
    auto manager = openTest();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isLoaded());
    ASSERT_TRUE(manager->rootObject());
    EXPECT_EQ(manager->rootObject()->objectClass().name(), "TestRoot");
    // Read before any event is processed. The reload test below expects one call, and reads it
    // after processEvents.
    EXPECT_EQ(manager->dataDidLoadCalls, 0);
    EXPECT_EQ(scalar("SELECT version FROM QBMetadata"), "1.0.5");
    EXPECT_EQ(scalar("SELECT password FROM QBMetadata"), "<null>");
    EXPECT_EQ(scalar("SELECT localParameters FROM QBMetadata"), "<null>");
    EXPECT_EQ(scalar("SELECT count(*) FROM TestRoot"), "0");
    QBError error;
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM TestRoot"), "1");
    EXPECT_EQ(scalar("SELECT localParameters FROM QBMetadata"), "{}");
}

TEST_F(DatabaseManagerTest, SavedObjectsLoadBackWithTheirValuesAndReferences)
{
    {
        // The inner block closes the first manager, so the values compared after it have been
        // through the file.
        auto manager = openTest();
        ASSERT_TRUE(manager);
        // The child is written before its parent so the reference waits at load.
        auto* child = QBDatabaseObject::create<TestItem>(manager.get());
        auto* parent = QBDatabaseObject::create<TestItem>(manager.get());
        child->setName("child");
        child->setIndex(7);
        child->setAmount(QBDecimal::fromString(u"1234.56"));
        // 29 February covers a leap day. The day is a local midnight and the stamp a UTC time with
        // seconds, because the two columns have different binders, setDate and setDateTime.
        child->setDay(QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::LocalTime));
        child->setStamp(QDateTime(QDate(2024, 3, 1), QTime(12, 30, 5), Qt::UTC));
        child->setFlag(true);
        child->setColor(QColor(255, 0, 0));
        child->setInfo(QVariantMap{{"k", "v"}});
        child->setParent(parent);
        child->setEvery(QBDuration(QBDuration::Week, 2));
        parent->setName("parent");
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
        EXPECT_GT(child->sqlID(), 0);
        // Confirms the order the test depends on: the child was inserted first and so has the
        // lower row number, although it refers to the parent.
        EXPECT_GT(parent->sqlID(), child->sqlID());
    }
    auto manager = openTest();
    ASSERT_TRUE(manager);
    TestItem* child = named(*manager, "child");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->index(), 7);
    EXPECT_EQ(child->amount(), QBDecimal::fromString(u"1234.56"));
    EXPECT_EQ(child->day(), QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(child->stamp(), QDateTime(QDate(2024, 3, 1), QTime(12, 30, 5), Qt::UTC));
    EXPECT_TRUE(child->flag());
    EXPECT_EQ(child->color(), QColor(255, 0, 0));
    EXPECT_EQ(child->info(), QVariant(QVariantMap{{"k", "v"}}));
    ASSERT_TRUE(child->parent());
    EXPECT_EQ(child->parent()->name(), "parent");
    EXPECT_EQ(child->every(), QBDuration(QBDuration::Week, 2));
    // A duration that was not set must come back as no value, not as one of length zero.
    EXPECT_EQ(named(*manager, "parent")->every(), std::nullopt);
    // Loading counts nothing and records no undo.
    EXPECT_EQ(child->modificationsCount(), 0);
    EXPECT_FALSE(manager->undoManager()->canUndo());
    EXPECT_EQ(named(*manager, "parent")->amount(), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->dataDidLoadCalls, 1);
}

// A save packs each object's values in their stored forms when it computes its
// changes: the rows must hold exactly what the named binders store, type and
// value, for none, empty, ASCII, non-ASCII and long values alike. The save
// steps one statement for all rows of a class, so each filled row is followed
// by an empty one (its "other"), which must hold its own NULLs.
TEST_F(DatabaseManagerTest, SavedRowsHoldWhatTheNamedBindersStore)
{
    // Fixes the local zone, so that the day column below gives the same result on every machine.
    ZVTestEnvironment::ScopedTimeZone zone("Europe/Paris");
    auto manager = openTest();
    ASSERT_TRUE(manager);
    // Six characters but nine bytes in UTF-8: the accented letter takes two and the currency sign
    // three. A length counted in characters where bytes are meant would cut the text.
    const QString accented = QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac");
    // Each function fills the first of two new objects and may use the second as a target for
    // references. The first case sets nothing, so that a wholly empty row is compared too.
    const std::vector<std::function<void(TestItem&, TestItem&)>> cases = {
        [](TestItem&, TestItem&) {},
        [](TestItem& item, TestItem& other) {
            item.setName("");
            // One above the smallest 64-bit integer. The smallest itself cannot be written as a
            // plain literal, because the minus sign is applied to a positive number that no longer
            // fits.
            item.setIndex(-9223372036854775807LL);
            item.setAmount(QBDecimal::fromString(u"-0.5"));
            item.setParent(&other);
            item.setInfo(QVariantList{1, "two"});
        },
        [&](TestItem& item, TestItem&) {
            item.setName(accented);
            // 23:30 UTC on 31 December 2020 is already 00:30 on 1 January 2021 in Paris. A save
            // and a binder that convert the time differently would therefore store different days.
            item.setDay(QDateTime(QDate(2020, 12, 31), QTime(23, 30), Qt::UTC));
            item.setStamp(QDateTime(QDate(1999, 1, 2), QTime(3, 4, 5), Qt::UTC));
            item.setFlag(true);
            item.setColor(QColor(10, 20, 30, 40));
            item.setEvery(QBDuration(QBDuration::Week, 2));
        },
        [&](TestItem& item, TestItem& other) {
            // 300 letters plus the six accented characters make 306 characters and 309 bytes, well
            // past the length of the other names.
            item.setName(QString(300, 'x') + accented);
            item.setOwned(&other);
            // The whole part is above the 64-bit maximum of 9223372036854775807, and its 23 digits
            // are more than a double can hold. The amount survives only if it stays decimal all
            // the way.
            item.setAmount(QBDecimal::fromString(u"12345678901234567890.125"));
        },
    };
    QList<TestItem*> items;
    for (const auto& fill : cases) {
        auto* item = QBDatabaseObject::create<TestItem>(manager.get());
        auto* other = QBDatabaseObject::create<TestItem>(manager.get());
        fill(*item, *other);
        // The filled object and its partner follow each other in creation order, so four cases
        // give eight rows that alternate between filled and empty.
        items << item << other;
    }
    QBError error;
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();

    // WHERE 0 copies the columns and their affinities but no rows, so both tables convert bound
    // values alike. A temporary table belongs to its connection, which is why the comparison runs
    // on this manager and not through scalar.
    ASSERT_TRUE(manager->executeStatements("CREATE TEMP TABLE Expected AS SELECT * FROM TestItem WHERE 0", &error));
    for (TestItem* item : std::as_const(items)) {
        auto insert = manager->prepareQuery(
            "INSERT INTO Expected (ID, lastModificationDate, \"index\", name, amount, day, stamp, flag, color, info, every, "
            "everyUnit, parent, owned) VALUES (:ID, :lastModificationDate, :index, :name, :amount, :day, :stamp, :flag, "
            ":color, :info, :every, :everyUnit, :parent, :owned)");
        // The rows of Expected are bound column by column through the named setters, as the
        // reference for the packed values of the save.
        ASSERT_TRUE(insert);
        insert->setString(item->ID(), "ID");
        insert->setDateTime(item->lastModificationDate(), "lastModificationDate");
        insert->setInt64(item->index(), "index");
        insert->setString(item->name(), "name");
        insert->setDecimalNumber(item->amount(), "amount");
        insert->setDate(item->day(), "day");
        insert->setDateTime(item->stamp(), "stamp");
        insert->setBool(item->flag(), "flag");
        insert->setColor(item->color(), "color");
        insert->setJSONObject(item->info(), "info");
        // No call names :everyUnit. That column is compared below as well, so this one setter has
        // to fill both parts of the duration.
        insert->setDuration(item->every(), "every");
        // Without a target the ID is a null string. The save must store for an empty reference
        // exactly what the binder stores for such a string.
        insert->setString(item->parent() ? item->parent()->ID() : QString(), "parent");
        insert->setString(item->owned() ? item->owned()->ID() : QString(), "owned");
        ASSERT_TRUE(manager->executeUpdate(insert, &error)) << error.message().toStdString();
    }
    // Gives typeof and quote of each column, as in typeof(name), quote(name). EXCEPT on the bare
    // values would take the integer 1 and the real 1.0 as equal; their type names and quoted texts
    // differ.
    QString columns;
    for (const char* column : {"ID", "lastModificationDate", "\"index\"", "name", "amount", "day", "stamp", "flag", "color",
                               "info", "every", "everyUnit", "parent", "owned"})
        columns += QStringLiteral("%1typeof(%2), quote(%2)").arg(columns.isEmpty() ? "" : ", ", column);
    // Gives -1 when the query fails or has no row, so that a broken query cannot pass for an empty
    // difference. The value is read by name, hence the AS n in each query.
    const auto count = [&](const QString& sql) {
        auto rows = manager->executeQuery(manager->prepareQuery(sql));
        return rows && rows->next() ? rows->int64ForColumn("n") : -1;
    };
    const QString saved = QStringLiteral("SELECT %1 FROM TestItem WHERE ID IN (SELECT ID FROM Expected)").arg(columns);
    const QString expected = QStringLiteral("SELECT %1 FROM Expected").arg(columns);
    // The difference is taken in both directions, since one direction alone would miss rows that
    // only the other side holds.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) AS n FROM (%1 EXCEPT %2)").arg(saved, expected)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) AS n FROM (%1 EXCEPT %2)").arg(expected, saved)), 0);
    // Two empty sets would also show no difference, so the count proves that 2 * 4 = 8 rows were
    // really compared.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) AS n FROM Expected")), qint64(2 * cases.size()));
}

// A save prepares each statement once for all its rows and gives it back to the
// connection's cache; used again after the save, it holds none of the save's values.
TEST_F(DatabaseManagerTest, ASaveStepsEachStatementForAllItsRowsAndCachesItOnce)
{
    auto manager = openTest();
    ASSERT_TRUE(manager);
    // The statement functions take a stored class, which staticClass does not give by its declared
    // type, hence the cast.
    const auto& cls = static_cast<const QBStoredClass&>(TestItem::staticClass());
    QList<TestItem*> items;
    for (int i = 0; i < 6; ++i) {
        auto* item = QBDatabaseObject::create<TestItem>(manager.get());
        item->setName(QStringLiteral("item %1").arg(i));
        item->setIndex(i);
        items << item;
    }
    QBError error;
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    // Six rows were inserted, yet the cache holds one statement with this text. One prepared per
    // row would leave more entries or prepare the same text again and again.
    EXPECT_EQ(manager->cachedQueryCount(QBDatabaseObject::insertStatement(cls)), 1);
    // Items 0 to 2 are updated, 4 and 5 deleted, and 3 is left alone, so the final list of names
    // shows any statement that reached the wrong row.
    for (int i = 0; i < 3; ++i)
        items[i]->setName(QStringLiteral("changed %1").arg(i));
    items[4]->deleteObject();
    items[5]->deleteObject();
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    EXPECT_EQ(manager->cachedQueryCount(QBDatabaseObject::updateStatement(cls)), 1);
    EXPECT_EQ(manager->cachedQueryCount(QBDatabaseObject::deleteStatement(cls)), 1);

    // Bindings in SQLite survive a reset and stay until they are replaced or cleared. Only ID is
    // bound here, so a name or index left over from the save would land in the row and the count
    // below would be 0.
    auto insert = manager->prepareQuery(QBDatabaseObject::insertStatement(cls));
    ASSERT_TRUE(insert);
    insert->setString(QStringLiteral("by hand"), "ID");
    ASSERT_TRUE(manager->executeUpdate(insert, &error)) << error.message().toStdString();
    auto rows = manager->executeQuery(manager->prepareQuery(
        "SELECT count(*) AS n FROM TestItem WHERE ID = 'by hand' AND name IS NULL AND \"index\" IS NULL"));
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->intForColumn("n"), 1);
    // The row inserted by hand has a NULL name, which group_concat skips, so it does not show up
    // in the list.
    rows = manager->executeQuery(manager->prepareQuery("SELECT group_concat(name, '|') AS names FROM (SELECT name FROM TestItem ORDER BY \"index\")"));
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->stringForColumn("names"), "changed 0|changed 1|changed 2|item 3");
}

TEST_F(DatabaseManagerTest, ReferenceToAnObjectThatNeverAppearsStaysEmpty)
{
    makeDocument();
    // Writes an ID that belongs to no object. The load must still succeed and leave the reference
    // null, rather than refuse the document.
    exec("UPDATE TestItem SET parent = 'NO-SUCH-ID' WHERE name = 'A'");
    auto manager = openTest();
    ASSERT_TRUE(manager);
    ASSERT_TRUE(named(*manager, "A"));
    EXPECT_EQ(named(*manager, "A")->parent(), nullptr);
}

TEST_F(DatabaseManagerTest, StatementTextsAreExact)
{
    // The texts double as keys of the statement cache, as in the test above. The insert leaves out
    // sqlID because SQLite assigns it; update and delete use it to find the row.
    const auto& cls = static_cast<const QBStoredClass&>(TestRoot::staticClass());
    EXPECT_EQ(QBDatabaseObject::insertStatement(cls),
              "INSERT INTO TestRoot (\"ID\", \"lastModificationDate\", \"name\") VALUES (:ID, :lastModificationDate, :name)");
    EXPECT_EQ(QBDatabaseObject::updateStatement(cls),
              "UPDATE TestRoot SET \"ID\" = :ID, \"lastModificationDate\" = :lastModificationDate, \"name\" = :name "
              "WHERE \"sqlID\" = :sqlID");
    EXPECT_EQ(QBDatabaseObject::deleteStatement(cls), "DELETE FROM TestRoot WHERE \"sqlID\" = :sqlID");
}

TEST_F(DatabaseManagerTest, ChangeListFollowsTheRowStates)
{
    auto manager = openTest();
    ASSERT_TRUE(manager);
    // Keeps the first three words of each statement, such as "UPDATE TestItem SET", so that the
    // lists compare kinds of statement and not their column lists.
    auto sqlOf = [](const QList<QBDatabaseChange>& changes) {
        QStringList texts;
        for (const QBDatabaseChange& change : changes) {
            // Rows of whatever handlers other tests registered.
            if (!change.sql().startsWith("INSERT INTO QBSynchronizationHandler"))
                texts.append(change.sql().section(' ', 0, 2));
        }
        return texts;
    };
    auto* kept = QBDatabaseObject::create<TestItem>(manager.get());
    auto* dropped = QBDatabaseObject::create<TestItem>(manager.get());
    auto* neverSaved = QBDatabaseObject::create<TestItem>(manager.get());
    neverSaved->deleteObject();
    // Deleting an object that has no row still records its ID as deleted, although the save has
    // neither an insert nor a delete to make for it.
    EXPECT_TRUE(manager->isObjectDeleted(neverSaved->ID()));
    ASSERT_TRUE(saveAll(*manager));
    EXPECT_GT(kept->sqlID(), 0);
    EXPECT_EQ(neverSaved->sqlID(), 0);

    // Nothing changed: the framework rows only; the handlers' table is left as it is.
    EXPECT_EQ(sqlOf(manager->computeChanges()),
              (QStringList{"UPDATE QBMetadata SET", "DELETE FROM QBDeletedID", "INSERT INTO QBDeletedID"}));

    kept->setName("changed");
    dropped->deleteObject();
    auto* fresh = QBDatabaseObject::create<TestItem>(manager.get());
    // Object rows come after the framework's, so the last three entries are those of TestItem.
    // Within them the order is deletions, updates, insertions, which is not the order of the edits
    // above.
    const QStringList texts = sqlOf(manager->computeChanges());
    EXPECT_EQ(texts.mid(texts.size() - 3), (QStringList{"DELETE FROM TestItem", "UPDATE TestItem SET", "INSERT INTO TestItem"}));
    // computeChanges already moves the objects' states, though nothing has been written: the
    // deleted one goes to -1 and the changed one's count back to 0. A new object keeps 0 until its
    // insert gives it a row number.
    EXPECT_EQ(dropped->sqlID(), -1);
    EXPECT_EQ(kept->modificationsCount(), 0);
    EXPECT_EQ(fresh->sqlID(), 0);
}

// A save looks only at the objects changed since the one before: each round
// of edits on a loaded document must write exactly its rows, whatever route
// (setter, deletion, undo, a restored count) made them due.
TEST_F(DatabaseManagerTest, EachSaveWritesTheRowsChangedSinceTheLastOne)
{
    makeDocument();
    auto manager = openTest();
    ASSERT_TRUE(manager);
    QBUndoManager* undo = manager->undoManager();
    // Turns off grouping by event loop turn; the test opens and closes each group itself and no
    // event needs to run for an undo to work.
    undo->setGroupsByEvent(false);
    TestItem* a = named(*manager, "A");
    TestItem* b = named(*manager, "B");
    TestItem* c = named(*manager, "C");
    ASSERT_TRUE(a && b && c);
    TestItem* fresh = nullptr;
    // Does an edit in a group of its own and undoes it at once, so the save that follows sees both
    // the change and its reversal.
    auto undone = [&](const std::function<void()>& edit) {
        undo->beginUndoGrouping();
        edit();
        undo->endUndoGrouping();
        undo->undo();
    };
    struct Round {
        const char* what;
        std::function<void()> edit;
        QStringList written; // the object rows' statements, in order
    };
    // The rounds depend on their order, as they share one manager and each is saved before the
    // next. The undo of the deletion, for example, needs the round before it to have removed the
    // row from the file. The lambdas hold fresh by reference because it is set only when its round
    // runs.
    const QList<Round> rounds{
        {"nothing after the load", [] {}, {}},
        {"one loaded object", [&] { b->setName("B2"); }, {"UPDATE TestItem SET"}},
        {"the same again, nothing new", [] {}, {}},
        {"the same object once more", [&] { b->setName("B3"); }, {"UPDATE TestItem SET"}},
        {"an edit undone", [&] { undone([&] { c->setName("C2"); }); }, {}},
        {"a deletion", [&] {
             // The deletion gets a group of its own and stays on the undo stack through the save,
             // so that undo in the next round takes back just this step.
             undo->beginUndoGrouping();
             c->deleteObject();
             undo->endUndoGrouping();
         }, {"DELETE FROM TestItem"}},
        {"the deletion undone after its save: the row comes back", [&] { undo->undo(); }, {"INSERT INTO TestItem"}},
        {"a new object", [&] { fresh = QBDatabaseObject::create<TestItem>(manager.get()); }, {"INSERT INTO TestItem"}},
        {"the new object after its first save", [&] { fresh->setName("F"); }, {"UPDATE TestItem SET"}},
        {"a count given back by hand", [&] { a->setModificationsCount(1); }, {"UPDATE TestItem SET"}},
        {"a new object deleted before any save", [&] { QBDatabaseObject::create<TestItem>(manager.get())->deleteObject(); }, {}},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        round.edit();
        // Computes and saves in two steps instead of calling saveAll, to look at the list between
        // them. It still has to be saved in every round, since computing it has already reset the
        // objects' states.
        const QList<QBDatabaseChange> changes = manager->computeChanges();
        QStringList written;
        for (const QBDatabaseChange& change : changes) {
            // Leaves out the framework's own statements, which appear in every save.
            if (change.sql().contains("TestItem"))
                written.append(change.sql().section(' ', 0, 2));
        }
        EXPECT_EQ(written, round.written);
        QBError error;
        ASSERT_TRUE(manager->saveChanges(changes, &error)) << error.message().toStdString();
    }
    // C has its first name because C2 was undone, and its row is back after the deletion. The
    // object that was created and deleted within one round left no row.
    EXPECT_EQ(scalar("SELECT group_concat(name, '|') FROM (SELECT name FROM TestItem ORDER BY name)"), "A|B3|C|F");
}

TEST_F(DatabaseManagerTest, FailedStatementRollsTheWholeSaveBackAndTheNextSaveWritesEverything)
{
    makeDocument();
    // The bytes are taken before the manager opens, so the comparison below also covers anything
    // the open itself might write.
    const QByteArray before = fileBytes(path());
    auto manager = openTest();
    ASSERT_TRUE(manager);
    TestItem* a = named(*manager, "A");
    TestItem* b = named(*manager, "B");
    TestItem* c = named(*manager, "C");
    ASSERT_TRUE(a && b && c);
    const qint64 cRow = c->sqlID();
    const QString cID = c->ID();
    a->setName("A2");
    // The test schema has a trigger that rejects this name. The other edits are valid, so the save
    // holds an update, a deletion, an insertion and a password change that all have to be taken
    // back for one bad row.
    b->setName("refused");
    c->deleteObject();
    auto* fresh = QBDatabaseObject::create<TestItem>(manager.get());
    fresh->setName("new");
    manager->protectWithPassword("secret");

    QBError error;
    EXPECT_FALSE(saveAll(*manager, &error));
    EXPECT_EQ(error.domain(), QBDatabaseErrorDomain);
    EXPECT_EQ(error.code(), 4);
    EXPECT_TRUE(error.message().contains("refused by trigger")) << error.message().toStdString();
    EXPECT_FALSE(error.message().contains("refused\"")) << "bound values stay out of messages";
    // Compares the whole file and not just some rows, so leftovers in metadata, indexes or deleted
    // IDs would show as well.
    EXPECT_EQ(fileBytes(path()), before);
    // Every object keeps what makes the next save write it again.
    EXPECT_NE(a->modificationsCount(), 0);
    EXPECT_NE(b->modificationsCount(), 0);
    // Computing the changes marks a deleted row with -1. The failure has to put the row number
    // back, or the next save would not know which row to delete.
    EXPECT_EQ(c->sqlID(), cRow);
    EXPECT_EQ(fresh->sqlID(), 0);

    // Only b is touched between the two saves. A2, the new object, the deletion of C and the
    // password can reach the file only if the failed save left them pending.
    b->setName("B2");
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    EXPECT_GT(fresh->sqlID(), 0);
    manager.reset();
    auto reopened = openTest();
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(named(*reopened, "A2"));
    EXPECT_TRUE(named(*reopened, "B2"));
    EXPECT_TRUE(named(*reopened, "new"));
    EXPECT_FALSE(named(*reopened, "C"));
    EXPECT_TRUE(reopened->isObjectDeleted(cID));
    // An empty password no longer opens the document, which shows that the password set before the
    // failed save was written by the second.
    EXPECT_FALSE(reopened->checkPassword(QString()));
}

// A save lets go of the rows of a list handed over as it writes them; a list its caller
// keeps stays whole.
TEST_F(DatabaseManagerTest, AListKeptByItsCallerStaysWholeThroughTheSave)
{
    makeDocument();
    auto manager = openTest();
    ASSERT_TRUE(manager);
    named(*manager, "A")->setName("A2");
    QBDatabaseObject::create<TestItem>(manager.get())->setName("new");
    // Copies of a QList share their storage until one of them is changed. The caller holds this
    // list by name through the call, so a save that emptied rows in the shared storage would leave
    // kept with blank statements.
    const QList<QBDatabaseChange> kept = manager->computeChanges();
    ASSERT_FALSE(kept.isEmpty());
    QBError error;
    ASSERT_TRUE(manager->saveChanges(kept, &error)) << error.message().toStdString();
    for (const QBDatabaseChange& change : kept)
        EXPECT_FALSE(change.sql().isEmpty());
    manager.reset();
    auto reopened = openTest();
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(named(*reopened, "A2"));
    EXPECT_TRUE(named(*reopened, "new"));
}

// The document's schema, entry by entry, and whether its indexes hold every row.
QString schemaText(sqlite3* database)
{
    // One line per entry, sorted by name, so an index dropped and made again compares equal
    // wherever it now stands in the table. Automatic indexes have a NULL sql, and without ifnull
    // the NULL would swallow the whole line.
    QString text;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database,
                       "SELECT type || ' ' || name || ' ' || tbl_name || ' ' || ifnull(sql, '') FROM sqlite_master ORDER BY name",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        text += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + QLatin1Char('\n');
    sqlite3_finalize(statement);
    return text;
}

// Items that a save adds: every tenth one a child of the parent given.
void addItems(TestManager& manager, int count, TestItem* parent = nullptr)
{
    // Names count down while index counts up: with a count of 20 the first item is "item 20" with
    // index 0 and the last "item 1" with index 19. Entries of the name index therefore do not
    // arrive in key order.
    for (int i = 0; i < count; ++i) {
        auto* item = QBDatabaseObject::create<TestItem>(&manager);
        item->setName(QStringLiteral("item %1").arg(count - i));
        item->setIndex(i);
        // Takes i = 0, 10, 20 and so on, which gives (count + 9) / 10 children: 150 for 1500
        // items, 2 for 20. Without a parent argument the reference is set to null.
        if (i % 10 == 0)
            item->setParent(parent);
    }
}

TEST_F(DatabaseManagerTest, ASaveOfManyNewRowsKeepsTheSchemaWordForWordAndEveryIndexWhole)
{
    struct Case {
        int existing;
        int added;
    };
    // Indexes rebuilt after the rows (a table filled anew), kept up row by row
    // (more rows already there), and a save below the rebuild's size.
    const Case cases[] = {{0, 1500}, {2000, 1500}, {0, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        SCOPED_TRACE(c.added);
        // The cases share one folder, so each needs its own file name, such as many-2000-1500.zdb.
        const QString name = QStringLiteral("many-%1-%2.zdb").arg(c.existing).arg(c.added);
        auto manager = openTest(false, nullptr, name);
        ASSERT_TRUE(manager);
        auto* parent = QBDatabaseObject::create<TestItem>(manager.get());
        parent->setName("parent");
        addItems(*manager, c.existing, parent);
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
        // Taken after the first save and compared after the second, so dropping and remaking
        // indexes must give back each definition to the letter.
        const QString before = schemaText(manager->database());

        addItems(*manager, c.added, parent);
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
        EXPECT_EQ(schemaText(manager->database()), before);
        const QString parentID = parent->ID();
        manager.reset();
        // For a sound database the check returns the single row "ok"; it also reports rows that an
        // index lacks.
        EXPECT_EQ(scalar("PRAGMA integrity_check", name), "ok");
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM TestItem INDEXED BY TestItemParent WHERE parent = '%1'").arg(parentID),
                         name),
                  QString::number((c.existing + 9) / 10 + (c.added + 9) / 10));
        // The range from 'item' to 'j' takes in every "item N" and leaves out the row named
        // "parent", so the second case expects 3500.
        EXPECT_EQ(scalar("SELECT count(*) FROM TestItem INDEXED BY TestItemName WHERE name > 'item' AND name < 'j'", name),
                  QString::number(c.existing + c.added));
        // This index leaves out rows without a parent. SQLite can still use it here, because a
        // column equal to a value cannot be NULL.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM TestItem INDEXED BY TestItemParentGiven WHERE parent = '%1'").arg(parentID),
                         name),
                  QString::number((c.existing + 9) / 10 + (c.added + 9) / 10));
    }
}

TEST_F(DatabaseManagerTest, AFailedSaveOfManyNewRowsLeavesTheFileAndItsIndexesAsTheyWere)
{
    makeDocument();
    const QByteArray before = fileBytes(path());
    auto manager = openTest();
    ASSERT_TRUE(manager);
    addItems(*manager, 1500);
    // Created after the 1500 valid items, so one rejected row has to undo a save large enough to
    // touch the indexes.
    auto* refused = QBDatabaseObject::create<TestItem>(manager.get());
    refused->setName("refused");
    QBError error;
    EXPECT_FALSE(saveAll(*manager, &error));
    EXPECT_TRUE(error.message().contains("refused by trigger")) << error.message().toStdString();
    EXPECT_EQ(fileBytes(path()), before);

    refused->setName("accepted");
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    manager.reset();
    EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
    // Three items of the document, 1500 added and the renamed one make 1504, all of them found
    // through the name index.
    EXPECT_EQ(scalar("SELECT count(*) FROM TestItem INDEXED BY TestItemName WHERE name > ''"), "1504");
}

TEST_F(DatabaseManagerTest, ASaveGivesTheConnectionsCacheSettingBackSucceededOrFailed)
{
    makeDocument();
    auto manager = openTest();
    ASSERT_TRUE(manager);
    // The setting belongs to a connection, so it is read through the manager; scalar would open
    // another connection and show that one's value. A failed query gives 0.
    auto cacheSize = [&] {
        auto row = manager->executeQuery(manager->prepareQuery("PRAGMA cache_size"));
        return row && row->next() ? row->intForColumn("cache_size") : 0;
    };
    const qint32 initial = cacheSize();
    QBError error;
    addItems(*manager, 1500);
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    EXPECT_EQ(cacheSize(), initial);

    // The failure path has to restore the setting too, and needs its own check because the save
    // leaves by another route.
    auto* refused = QBDatabaseObject::create<TestItem>(manager.get());
    refused->setName("refused");
    EXPECT_FALSE(saveAll(*manager, &error));
    EXPECT_EQ(cacheSize(), initial);

    // A connection given more room than a save takes keeps its own setting.
    ASSERT_TRUE(manager->executeStatements("PRAGMA cache_size = -200000"));
    refused->setName("accepted");
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    // A negative cache_size counts KiB and a positive one pages, so this is about 195 MiB. The
    // sign must come back as well as the number.
    EXPECT_EQ(cacheSize(), -200000);
}

// Updated rows that keep their index keys are written without them, the others with
// them: either way the file holds each row as set, and each index finds it.
TEST_F(DatabaseManagerTest, UpdatedRowsKeepingOrChangingTheirIndexKeysAreFoundByEveryIndex)
{
    makeDocument();
    auto manager = openTest();
    ASSERT_TRUE(manager);
    TestItem* a = named(*manager, "A");
    TestItem* b = named(*manager, "B");
    TestItem* c = named(*manager, "C");
    ASSERT_TRUE(a && b && c);
    // Three rows of one save cover the combinations: A keeps all its index keys, B gains a parent
    // and C changes its name.
    a->setAmount(QBDecimal::fromString(u"5")); // keys kept: parent B, name A
    b->setParent(c);                            // key from none to C
    c->setName("D");                            // key changed, parent none kept
    QBError error;
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    a->setParent(nullptr); // key from B to none
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    // Taken while the manager is still open, for the queries made after it is closed.
    const QString bID = b->ID(), cID = c->ID();
    manager.reset();

    EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(scalar("SELECT amount FROM TestItem WHERE name = 'A'"), "5");
    // Each query goes through one named index, so an entry left under an old key or missing under
    // the new one changes the result, even where the table row is right.
    EXPECT_EQ(scalar("SELECT group_concat(name) FROM TestItem INDEXED BY TestItemParent WHERE parent IS NULL"), "A,D");
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM TestItem INDEXED BY TestItemParent WHERE parent = '%1'").arg(cID)), "B");
    // A was the only child of B, and the second save took its parent away, so nothing may remain
    // under that key.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM TestItem INDEXED BY TestItemParent WHERE parent = '%1'").arg(bID)), "0");
    EXPECT_EQ(scalar("SELECT group_concat(name) FROM TestItem INDEXED BY TestItemName WHERE name > ''"), "A,B,D");
}

TEST_F(DatabaseManagerTest, AnIndexLeavingOutRowsWithoutAValueIsTakenInTheFormItsDocumentHolds)
{
    const QString partial = QStringLiteral("CREATE INDEX TestItemParentGiven ON TestItem (parent, \"index\") WHERE parent IS NOT NULL");
    const QString whole = QStringLiteral("CREATE INDEX TestItemParentGiven ON TestItem (parent, \"index\")");
    // Read from the same kind of statement files as a document's schema: the framework's own and
    // that of the tests.
    const auto schema = QBDatabaseSchema::fromStatementsFiles(
        {QBDatabaseManager::FrameworkSchemaResource, testDataPath(QStringLiteral("TestSchema.sql"))}, nullptr);
    ASSERT_TRUE(schema);
    QHash<QString, QBDatabaseSchema::Index> indexes;
    for (const QBDatabaseSchema::Index& index : schema->plainIndexesOf(QStringLiteral("TestItem")))
        indexes.insert(index.name, index);
    // An index with a WHERE clause carries two texts, its own and the same one without the clause.
    // One that already covers every row has an empty wholeSql, as TestItemParent shows.
    EXPECT_EQ(indexes.value("TestItemParentGiven").sql, partial);
    EXPECT_EQ(indexes.value("TestItemParentGiven").wholeSql, whole);
    EXPECT_EQ(indexes.value("TestItemParent").wholeSql, QString());

    // Has to ask the manager's own connection: the drop and the rebuild happen in an open
    // transaction, and another connection would still see the old index.
    const auto indexText = [](QBDatabaseManager& manager) {
        auto rows = manager.executeQuery(
            manager.prepareQuery(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'TestItemParentGiven'")));
        return rows && rows->next() ? rows->stringForColumn(QStringLiteral("sql")) : QStringLiteral("<none>");
    };
    // Ours, and the index over every row of a document made before it left rows out:
    // dropped for a large save and made again in that form.
    for (const QString& held : {partial, whole}) {
        SCOPED_TRACE(held.toStdString());
        // Otherwise makeDocument would open the file of the round before and add to it. The
        // manager of that round is already closed, as it is local to the loop body.
        QFile::remove(path());
        makeDocument();
        if (held == whole)
            exec(QStringLiteral("DROP INDEX TestItemParentGiven; ") + whole);
        auto manager = openTest();
        ASSERT_TRUE(manager);
        // The index is away only inside a transaction, so the rollback at the end of the round
        // returns the file to its earlier state.
        ASSERT_TRUE(manager->executeStatements(QStringLiteral("BEGIN TRANSACTION")));
        QBDeferredIndexes deferred(*manager, schema);
        // The smallest number of inserted rows for which the index is dropped; the next line
        // confirms that it is gone before the rebuild is tried.
        deferred.deferFor(QStringLiteral("TestItem"), QBDeferredIndexes::MinimumInsertedRows);
        EXPECT_EQ(indexText(*manager), QStringLiteral("<none>"));
        QBError error;
        EXPECT_TRUE(deferred.rebuild(&error)) << error.message().toStdString();
        EXPECT_EQ(indexText(*manager), held);
        ASSERT_TRUE(manager->executeStatements(QStringLiteral("ROLLBACK")));
    }
}

TEST_F(DatabaseManagerTest, AnIndexWordedOtherwiseOrInUseIsKeptUpRowByRow)
{
    makeDocument();
    // The document's own wording of an index of ours: its text is never run, nor replaced.
    exec("DROP INDEX TestItemParent; CREATE INDEX TestItemParent ON TestItem(parent)");
    auto manager = openTest();
    ASSERT_TRUE(manager);
    const QString before = schemaText(manager->database());
    // A statement reading the table on the connection: no index of it can be dropped meanwhile.
    auto reading = manager->executeQuery(manager->prepareQuery("SELECT name FROM TestItem"));
    // The statement has to be stepped, since a prepared one that has not started holds nothing.
    // While it is in the middle of its rows SQLite refuses to drop an index on the connection, and
    // the save must get by without doing so.
    ASSERT_TRUE(reading && reading->next());
    addItems(*manager, 1500);
    QBError error;
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    // Ends the open statement, which would otherwise still be on the connection when the manager
    // closes.
    reading.reset();
    EXPECT_EQ(schemaText(manager->database()), before);
    // Makes sure that the document's own wording, without a space before the bracket, was really
    // in place, so that the equality above says something about it.
    EXPECT_TRUE(before.contains("ON TestItem(parent)"));
    manager.reset();
    EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
}

TEST_F(DatabaseManagerTest, RepeatedPreparationFailuresAreListedOnceAndExecutionFailuresEachTime)
{
    auto manager = openTest();
    ASSERT_TRUE(manager);
    // Built by hand, with no block to bind values. The first pair fails when it is prepared, since
    // the table does not exist. The second pair prepares well and is rejected by the trigger each
    // time it runs.
    QList<QBDatabaseChange> changes{
        QBDatabaseChange("INSERT INTO Missing VALUES (1)", nullptr),
        QBDatabaseChange("INSERT INTO Missing VALUES (1)", nullptr),
        QBDatabaseChange("INSERT INTO TestItem (name) VALUES ('refused')", nullptr),
        QBDatabaseChange("INSERT INTO TestItem (name) VALUES ('refused')", nullptr),
    };
    QBError error;
    EXPECT_FALSE(manager->saveChanges(changes, &error));
    // The message has one line per failure, gathered over the whole list, so the save goes on to
    // the later statements after the first error. The repeated preparation error counts once, the
    // two refusals twice.
    const QStringList lines = error.message().split('\n');
    EXPECT_EQ(lines.filter("no such table: Missing").size(), 1) << error.message().toStdString();
    EXPECT_EQ(lines.filter("refused by trigger").size(), 2) << error.message().toStdString();
}

// Changes travel by value (a document's save hands its list to the saving thread):
// a copy that is marked later leaves the one it was made from as it was.
TEST_F(DatabaseManagerTest, CopiesOfAChangeAreSeparateValues)
{
    auto manager = openTest();
    ASSERT_TRUE(manager);
    auto* item = QBDatabaseObject::create<TestItem>(manager.get());
    bool bound = false;
    const QBDatabaseChange first("INSERT INTO TestItem (name) VALUES ('a')", [&bound](QBDatabaseQuery&) { bound = true; });
    QBDatabaseChange second = first;
    // Only the copy gets the object; the change it came from must still have none.
    second.setObject(item);
    EXPECT_EQ(first.object(), nullptr);
    EXPECT_EQ(second.object(), item);
    EXPECT_EQ(second.sql(), first.sql());
    // The list takes a copy of its own, so clearing the object on second afterwards must not reach
    // the entry in the list.
    QList<QBDatabaseChange> list{second};
    second.setObject(nullptr);
    EXPECT_EQ(list.first().object(), item);
    ASSERT_TRUE(list.first().prepareBlock());
    QBError error;
    ASSERT_TRUE(manager->saveChanges(list, &error)) << error.message().toStdString();
    EXPECT_TRUE(bound);
    // The insert hands its new row number to the object attached to the change, although this list
    // was not made by computeChanges.
    EXPECT_GT(item->sqlID(), 0);
}

TEST_F(DatabaseManagerTest, BadFilesFailToOpenAndAreNeverWritten)
{
    makeDocument();
    const QByteArray good = fileBytes(path());
    // Each damage function writes the file at the given path. Only the start of the message is
    // compared, because the URL and further detail can follow it.
    struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
        QString messageStart;
    };
    // The QFile is local and closes on return, which flushes the bytes before exec or the manager
    // opens the same file.
    auto write = [](const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    const Case cases[] = {
        {"text.zdb", [&](const QString& f) { write(f, "This is not a database, just some text.\n"); },
         "The database at URL : "},
        {"truncated.zdb", [&](const QString& f) { write(f, good.left(1500)); }, "The database at URL : "},
        {"garbled.zdb", [&](const QString& f) {
             // The first 4096 bytes stay whole, including the header that marks a SQLite database,
             // so the damage lies in the content behind it. Every seventh byte after that is
             // overwritten.
             QByteArray bytes = good;
             for (qsizetype i = 4096; i < bytes.size(); i += 7)
                 bytes[i] = char(0xA5);
             write(f, bytes);
         }, "The database at URL : "},
        {"empty.zdb", [&](const QString& f) { write(f, ""); }, "No metadata in database at URL : "},
        {"nometadata.zdb", [&](const QString& f) {
             write(f, good);
             // exec resolves names inside the test folder, so it is given the bare file name and
             // not the full path.
             exec("DELETE FROM QBMetadata", QFileInfo(f).fileName());
         }, "No metadata in database at URL : "},
        {"nullversion.zdb", [&](const QString& f) {
             write(f, good);
             exec("UPDATE QBMetadata SET version = NULL", QFileInfo(f).fileName());
         }, "No metadata in database at URL : "},
        {"newer.zdb", [&](const QString& f) {
             write(f, good);
             exec("UPDATE QBMetadata SET version = '1.0.5.1'", QFileInfo(f).fileName());
         }, "The version of the database (1.0.5.1) is newer than the one supported by the app (1.0.5)"},
        {"notombstones.zdb", [&](const QString& f) {
             write(f, good);
             exec("DROP TABLE QBDeletedID", QFileInfo(f).fileName());
         }, "The database at URL : "},
    };
    for (const Case& c : cases) {
        const QString file = path(c.name);
        c.damage(file);
        // Taken after the damage. SQLite opens an empty file as an empty database, so for
        // empty.zdb this also shows that the manager does not turn an existing empty file into a
        // new document.
        const QByteArray before = fileBytes(file);
        QBError error;
        // Opened for writing on purpose: a read-only open could not show that the manager itself
        // leaves the file alone.
        auto manager = openTest(false, &error, c.name);
        EXPECT_FALSE(manager) << c.name;
        EXPECT_EQ(error.domain(), QBDatabaseErrorDomain) << c.name;
        EXPECT_GE(error.code(), 1) << c.name;
        EXPECT_TRUE(error.message().startsWith(c.messageStart)) << c.name << ": " << error.message().toStdString();
        EXPECT_EQ(fileBytes(file), before) << c.name;
    }
}

TEST_F(DatabaseManagerTest, VersionChecks)
{
    makeDocument();
    exec("UPDATE QBMetadata SET version = '1.0.6'");
    QBError error;
    EXPECT_FALSE(openTest(false, &error));
    EXPECT_EQ(error.code(), 1);
    // The plain base class opens any version.
    EXPECT_TRUE(QBDatabaseManager::open(url(), nullptr, true, false, &error)) << error.message().toStdString();

    // Makes sure the file is absent. A read-only open must then fail, whereas opening for writing
    // would create a new document.
    QFile::remove(path("missing.zdb"));
    EXPECT_FALSE(openTest(true, &error, "missing.zdb"));
    EXPECT_EQ(error.message(), "Could not open database at URL : " + url("missing.zdb").toString());
}

TEST_F(DatabaseManagerTest, UpgradeRunsFilesHookAndVersionAndReadOnlyLeavesTheFileAlone)
{
    makeDocument();
    exec("UPDATE QBMetadata SET version = '1.0.2'");
    // The list of scripts is static, so it applies to both opens below, the read-only one
    // included.
    TestManager::updateFiles = {testDataPath("Update102.sql")};
    {
        // Closed by the end of the block, before the open that upgrades. An older document can be
        // read as it is, without scripts, without the hook and without a new version number.
        auto readOnly = openTest(true);
        ASSERT_TRUE(readOnly);
        EXPECT_TRUE(TestManager::customUpdateVersions.isEmpty());
    }
    EXPECT_EQ(scalar("SELECT version FROM QBMetadata"), "1.0.2");
    auto manager = openTest();
    ASSERT_TRUE(manager);
    // One entry means one call, and the hook is told the version the document had before the
    // upgrade.
    EXPECT_EQ(TestManager::customUpdateVersions, QStringList{"1.0.2"});
    EXPECT_EQ(scalar("SELECT version FROM QBMetadata"), "1.0.5");
    EXPECT_EQ(scalar("SELECT note FROM Upgraded"), "from 1.0.2");
}

TEST_F(DatabaseManagerTest, FailingUpgradeStepLeavesTheFileAsItWas)
{
    struct Case {
        QStringList files;
        bool hookSucceeds;
        QString message;
    };
    // Every case begins with a script that works, so the upgrade is already under way when it
    // fails: at a broken script, at a file that cannot be read, or at the hook.
    const Case cases[] = {
        {{testDataPath("Update102.sql"), testDataPath("UpdateBroken.sql")}, true,
         "Error while executing statements from UpdateBroken.sql : "},
        {{testDataPath("Update102.sql"), testDataPath("NoSuchFile.sql")}, true,
         "Couldn't read update statements at path : NoSuchFile.sql"},
        {{testDataPath("Update102.sql")}, false, "custom update refused"},
    };
    for (const Case& c : cases) {
        makeDocument();
        exec("UPDATE QBMetadata SET version = '1.0.2'");
        const QByteArray before = fileBytes(path());
        TestManager::updateFiles = c.files;
        TestManager::customUpdateSucceeds = c.hookSucceeds;
        QBError error;
        EXPECT_FALSE(openTest(false, &error));
        EXPECT_TRUE(error.message().startsWith(c.message)) << error.message().toStdString();
        EXPECT_EQ(fileBytes(path()), before);
        // The first script creates this table, so its absence shows that a step which had
        // succeeded was undone too.
        EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'Upgraded'"), "0");
        // Without this, makeDocument would in the next round open a document still marked 1.0.2
        // while the failing steps are set, and its open would be refused.
        QFile::remove(path());
    }
}

TEST_F(DatabaseManagerTest, PasswordsAreSaltedVerifiersAndOldDigestsStillOpen)
{
    auto manager = openTest();
    ASSERT_TRUE(manager);
    // A document without a password accepts an empty one.
    EXPECT_TRUE(manager->checkPassword(QString()));
    manager->protectWithPassword("correct horse");
    // password() gives the stored text, not what the user typed. It starts with the name of its
    // method, which sets it apart from the bare digests of older documents.
    const QString first = manager->password();
    EXPECT_TRUE(first.startsWith("pbkdf2-sha256$")) << first.toStdString();
    EXPECT_FALSE(first.contains(QCryptographicHash::hash("correct horse", QCryptographicHash::Sha1).toHex()));
    EXPECT_TRUE(manager->checkPassword("correct horse"));
    EXPECT_FALSE(manager->checkPassword("correct horsE"));
    EXPECT_FALSE(manager->checkPassword(QString()));
    manager->protectWithPassword("correct horse");
    EXPECT_NE(manager->password(), first) << "a fresh salt each time";
    ASSERT_TRUE(saveAll(*manager));
    manager.reset();

    manager = openTest();
    EXPECT_TRUE(manager->checkPassword("correct horse"));
    // An empty password takes the protection off again, and the next lines show that an empty
    // entry is accepted from then on.
    manager->protectWithPassword(QString());
    EXPECT_TRUE(manager->checkPassword(QString()));
    ASSERT_TRUE(saveAll(*manager));
    // The file is closed before raw SQL changes it, and the next open has to read the digest from
    // there.
    manager.reset();

    // An older document's unsalted SHA-1 digest.
    exec("UPDATE QBMetadata SET password = '" + QCryptographicHash::hash("old", QCryptographicHash::Sha1).toHex() + "'");
    manager = openTest();
    // The stored text is a bare hexadecimal SHA-1 digest without a method name in front, and
    // checkPassword must recognise it as such.
    EXPECT_TRUE(manager->checkPassword("old"));
    EXPECT_FALSE(manager->checkPassword("new"));
    EXPECT_FALSE(manager->checkPassword(QString()));
}

// With registration off an edit keeps no undo action, yet it still counts as a
// mutation: a copy or a change snapshot taken in slices must see it and start over.
TEST_F(DatabaseManagerTest, AnEditWithUndoRegistrationOffCountsButKeepsNoAction)
{
    makeDocument();
    auto manager = openTest();
    ASSERT_TRUE(manager);
    QBUndoManager* undo = manager->undoManager();
    undo->setGroupsByEvent(false);
    TestItem* a = named(*manager, "A");
    ASSERT_TRUE(a);

    const quint64 before = manager->mutationCount();
    manager->disableUndoRegistration();
    // The group is opened and closed around the unrecorded edit on purpose: an empty group must
    // not count as something to undo.
    undo->beginUndoGrouping();
    a->setName("unrecorded");
    undo->endUndoGrouping();
    manager->enableUndoRegistration();
    EXPECT_GT(manager->mutationCount(), before);
    EXPECT_FALSE(undo->canUndo());

    undo->beginUndoGrouping();
    a->setName("recorded");
    undo->endUndoGrouping();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    // The undo goes back to the value just before the recorded edit, not to "A", because the edit
    // in between left no action.
    EXPECT_EQ(a->name(), "unrecorded");
}

TEST_F(DatabaseManagerTest, UndoOfAChangeLeavesNothingToWriteAndRestoresTheDate)
{
    makeDocument();
    auto manager = openTest();
    ASSERT_TRUE(manager);
    QBUndoManager* undo = manager->undoManager();
    undo->setGroupsByEvent(false);
    TestItem* a = named(*manager, "A");
    // Kept to show that undo returns this very date, and does not stamp the object anew as an
    // ordinary change would.
    const QDateTime savedDate = a->lastModificationDate();

    undo->beginUndoGrouping();
    a->setName("renamed");
    undo->endUndoGrouping();
    EXPECT_EQ(a->modificationsCount(), 1);
    EXPECT_TRUE(a->lastModificationDate().isValid());
    EXPECT_NE(a->lastModificationDate(), savedDate);
    undo->undo();
    EXPECT_EQ(a->name(), "A");
    // At 0 the object is due for no update, so an edit that was undone costs nothing in the next
    // save.
    EXPECT_EQ(a->modificationsCount(), 0);
    EXPECT_EQ(a->lastModificationDate(), savedDate);

    // An object without a row gets no date.
    undo->beginUndoGrouping();
    // Creation and naming share one group, so the single undo below reverses both.
    auto* fresh = QBDatabaseObject::create<TestItem>(manager.get());
    fresh->setName("fresh");
    undo->endUndoGrouping();
    EXPECT_FALSE(fresh->lastModificationDate().isValid());
    // Undoing the creation deletes the object.
    undo->undo();
    EXPECT_TRUE(fresh->isDeleted());
    // The deleted object can still be asked for its ID, but the manager no longer finds it under
    // that ID.
    EXPECT_EQ(manager->objectWithID(fresh->ID()), nullptr);

    // Stamping can be suspended, nested.
    manager->performBlockWithoutModifyingLastModificationDates([&] {
        // The end of the inner call must not lift the suspension of the outer one, so the state
        // has to be counted or restored, not simply switched back on.
        manager->performBlockWithoutModifyingLastModificationDates([] {});
        EXPECT_FALSE(manager->shouldModifyLastModificationDates());
    });
    EXPECT_TRUE(manager->shouldModifyLastModificationDates());
}

TEST_F(DatabaseManagerTest, ManyChangesInOneEventGiveOneNotification)
{
    auto manager = openTest();
    ASSERT_TRUE(manager);
    int received = 0;
    auto token = countChangeNotices(manager.get(), received);
    auto* item = QBDatabaseObject::create<TestItem>(manager.get());
    for (int i = 0; i < 50; ++i)
        item->setIndex(i + 1);
    // Nothing may arrive during the edits themselves; the notice waits in the queue until events
    // are processed.
    EXPECT_EQ(received, 0);
    // Several turns instead of one, so that a second notice delivered later would be counted too.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(received, 1);
}

// A burst queues its notice once; once that notice has left the queue, posted or dropped,
// the next change must queue a new one.
TEST_F(DatabaseManagerTest, TheNextChangeNotifiesAgainOnceTheNoticeLeftTheQueue)
{
    auto manager = openTest();
    ASSERT_TRUE(manager);
    int received = 0;
    auto token = countChangeNotices(manager.get(), received);
    auto* item = QBDatabaseObject::create<TestItem>(manager.get());
    // Sets ten values in a row, 1 to 10 for burst(1) and 100 to 109 for burst(100), each different
    // from the one before.
    const auto burst = [&](int from) {
        for (int i = 0; i < 10; ++i)
            item->setIndex(from + i);
    };
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    burst(1);
    settle();
    EXPECT_EQ(received, 1);
    burst(100);
    settle();
    EXPECT_EQ(received, 2) << "a burst after a delivered notice";

    // Another sender's notice leaving the queue leaves this one waiting.
    QBNotificationQueue& queue = QBNotificationQueue::defaultQueue();
    const QString other = QStringLiteral("QBDatabaseManagerTestsOtherNotice");
    // A notice with another name and no sender. Taking it out of the queue must not make the
    // manager believe that its own has gone.
    queue.enqueue(QBNotification{other, nullptr, {}});
    burst(200);
    queue.dequeueNotificationsMatching(QBNotification{other, nullptr, {}}, QBNotificationQueue::CoalesceOnName);
    // The notice from the burst at 200 is still waiting, so this burst joins it and the count
    // rises by one only, from 2 to 3.
    burst(300);
    settle();
    EXPECT_EQ(received, 3);

    // Dropped before delivery: the next change queues it again.
    burst(400);
    // Matches name and sender, and so removes the manager's own waiting notice before delivery. If
    // the manager still took it as queued, the change to 500 would not be announced.
    queue.dequeueNotificationsMatching(QBNotification{QBDatabaseManagerObjectsDidChangeNotification, manager.get(), {}},
                                       QBNotificationQueue::CoalesceOnName | QBNotificationQueue::CoalesceOnSender);
    item->setIndex(500);
    settle();
    EXPECT_EQ(received, 4) << "a change after the waiting notice was dropped";
}

TEST_F(DatabaseManagerTest, RegistryRequestsAndDuplicateIDs)
{
    auto manager = openTest();
    ASSERT_TRUE(manager);
    QStringList calls;
    // A request for an unknown ID waits until an object takes that ID. Two requests for the same
    // ID are both kept and answered in the order they were made.
    manager->requestObjectWithID("LATER", [&](QBDatabaseObject* o) { calls.append(o ? "first:" + o->ID() : "first:none"); });
    manager->requestObjectWithID("LATER", [&](QBDatabaseObject* o) { calls.append(o ? "second:" + o->ID() : "second:none"); });
    // No object can appear under an empty ID, so this request is answered at once with null.
    manager->requestObjectWithID(QString(), [&](QBDatabaseObject* o) { calls.append(o ? "bad" : "empty:none"); });
    EXPECT_EQ(calls, QStringList{"empty:none"});
    auto* item = QBDatabaseObject::create<TestItem>(manager.get());
    // Changing the ID registers the object under the new one, and that is what answers the waiting
    // requests.
    item->setID("LATER");
    EXPECT_EQ(calls, (QStringList{"empty:none", "first:LATER", "second:LATER"}));
    EXPECT_FALSE(manager->objects().hasRequestsForKey("LATER"));

    auto* other = QBDatabaseObject::create<TestItem>(manager.get());
    // The newcomer takes the ID and the earlier holder gets another one. Both stay registered, so
    // neither object is lost when IDs collide.
    other->setID("LATER");
    EXPECT_EQ(manager->objectWithID("LATER"), other);
    EXPECT_NE(item->ID(), "LATER");
    EXPECT_EQ(manager->objectWithID(item->ID()), item);
    manager->unregisterObject(item); // registered under its own ID: removed
    EXPECT_EQ(manager->objectWithID(item->ID()), nullptr);
    manager->registerObject(item);

    manager->requestObjectWithID("NEVER", [&](QBDatabaseObject* o) { calls.append(o ? "bad" : "never:none"); });
    // Requests still waiting are answered with null and not silently dropped, so whoever waits
    // learns that nothing will come.
    manager->removeAllObjectRequests();
    EXPECT_EQ(calls.last(), "never:none");
}

TEST_F(DatabaseManagerTest, TombstonesOlderThanSixMonthsAreNotLoadedAndUndoRestoresARemovedOne)
{
    makeDocument();
    // Five and seven months leave a month on either side of the limit, so uneven month lengths
    // cannot tip the result.
    const QString recent = QBDatabaseQuery::dateTimeText(QDateTime::currentDateTimeUtc().addMonths(-5));
    const QString old = QBDatabaseQuery::dateTimeText(QDateTime::currentDateTimeUtc().addMonths(-7));
    // The values go in by position, ID first and date second; the schema test at the end holds the
    // table to that order.
    exec(QString("INSERT INTO QBDeletedID VALUES ('RECENT', '%1'); INSERT INTO QBDeletedID VALUES ('OLD', '%2');")
             .arg(recent, old));
    auto manager = openTest();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isObjectDeleted("RECENT"));
    EXPECT_FALSE(manager->isObjectDeleted("OLD"));
    // The undo below has to bring back this date, not the time of the undo, since the age decides
    // whether the record is loaded at all.
    const QDateTime date = manager->deletedIDs().value("RECENT");

    QBUndoManager* undo = manager->undoManager();
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    manager->removeDeletedID("RECENT");
    undo->endUndoGrouping();
    EXPECT_FALSE(manager->isObjectDeleted("RECENT"));
    undo->undo();
    EXPECT_EQ(manager->deletedIDs().value("RECENT"), date);
    ASSERT_TRUE(saveAll(*manager));
    // The old record was not loaded, and the save also removes it from the file.
    EXPECT_EQ(scalar("SELECT count(*) FROM QBDeletedID WHERE ID = 'OLD'"), "0");
}

TEST_F(DatabaseManagerTest, OwnershipCycleInADamagedDocumentDeletesOnce)
{
    makeDocument();
    // Makes A own B and B own A.
    exec("UPDATE TestItem SET owned = (SELECT ID FROM TestItem WHERE name = 'B') WHERE name = 'A';"
         "UPDATE TestItem SET owned = (SELECT ID FROM TestItem WHERE name = 'A') WHERE name = 'B';");
    auto manager = openTest();
    ASSERT_TRUE(manager);
    TestItem* a = named(*manager, "A");
    TestItem* b = named(*manager, "B");
    ASSERT_EQ(a->owned(), b);
    ASSERT_EQ(b->owned(), a);
    // Deleting an owner deletes what it owns, so the path runs from A to B and back to A. It ends
    // only if an object already being deleted is not entered again.
    a->deleteObject();
    EXPECT_TRUE(a->isDeleted());
    EXPECT_TRUE(b->isDeleted());
}

TEST_F(DatabaseManagerTest, ImportAndCopyKeepTheIdentity)
{
    makeDocument();
    auto source = openTest();
    auto target = openTest(false, nullptr, "other.zdb");
    ASSERT_TRUE(source && target);
    TestItem* a = named(*source, "A");
    auto* imported = static_cast<TestItem*>(a->importInDatabaseManager(target.get()));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->ID(), a->ID());
    // The identity is kept but the row is not: the object is new to the target file and gets its
    // row number with the save there.
    EXPECT_EQ(imported->sqlID(), 0);
    EXPECT_EQ(imported->amount(), a->amount());
    EXPECT_FALSE(imported->isBeingImported());
    EXPECT_EQ(imported->parent(), nullptr) << "B is not in the target yet";
    ASSERT_TRUE(saveAll(*target));
    EXPECT_GT(imported->sqlID(), 0);

    // The target already holds the imported object under the same ID, so this copy also runs into
    // the rule for duplicate IDs.
    auto* copy = static_cast<TestItem*>(a->copyInDatabaseManager(target.get()));
    EXPECT_EQ(copy->originalObject(), a);
    EXPECT_EQ(target->objectWithID(a->ID()), copy) << "the copy takes the ID; the earlier holder is renamed";
}

// Values of one class go from getter to setter in their own types; the copy
// must read the same through the columns as the original, none included.
TEST_F(DatabaseManagerTest, CopiesTakeEveryColumnsValue)
{
    auto source = openTest();
    auto target = openTest(false, nullptr, "other.zdb");
    ASSERT_TRUE(source && target);
    // Keeps every default, so that empty values are compared as well as filled ones.
    auto* bare = QBDatabaseObject::create<TestItem>(source.get());
    auto* full = QBDatabaseObject::create<TestItem>(source.get());
    full->setName(QString::fromUtf8("Caf\xc3\xa9"));
    full->setIndex(-3);
    full->setAmount(QBDecimal::fromString(u"-12.50"));
    full->setDay(QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::LocalTime));
    full->setStamp(QDateTime(QDate(2024, 3, 1), QTime(12, 30, 5), Qt::UTC));
    full->setFlag(true);
    full->setColor(QColor(1, 2, 3));
    full->setInfo(QVariantMap{{"k", QVariantList{1, "v"}}});
    full->setEvery(QBDuration(QBDuration::Week, 2));
    full->setParent(bare);
    // The parent has to be in the target first, because a reference to an object unknown there
    // stays empty, as the test above shows for B.
    ASSERT_TRUE(bare->importInDatabaseManager(target.get()));
    for (TestItem* original : {bare, full}) {
        auto* copy = static_cast<TestItem*>(original->importInDatabaseManager(target.get()));
        ASSERT_TRUE(copy);
        for (const QBStoredColumn& column : original->storedClass().storedColumns()) {
            QVariant expected = original->valueForKey(column.propertyName());
            QVariant copied = copy->valueForKey(column.propertyName());
            // The two parents belong to different managers and are different objects, so they are
            // compared by ID. No parent on either side gives an empty string.
            if (column.encoding == QBColumnEncoding::Reference) {
                const auto* expectedObject = static_cast<const QBDatabaseObject*>(qbUnwrap(expected));
                const auto* copiedObject = static_cast<const QBDatabaseObject*>(qbUnwrap(copied));
                expected = expectedObject ? expectedObject->ID() : QString();
                copied = copiedObject ? copiedObject->ID() : QString();
            }
            // Checked apart from the value, because QVariant can call numbers of different types
            // equal.
            EXPECT_EQ(copied.metaType(), expected.metaType()) << column.name.toStdString();
            EXPECT_EQ(copied, expected) << column.name.toStdString();
        }
    }
}

TEST_F(DatabaseManagerTest, DuplicateThroughAKeyedArchiveMakesANewObject)
{
    makeDocument();
    auto manager = openTest();
    auto other = openTest(false, nullptr, "other.zdb");
    ASSERT_TRUE(manager && other);
    TestItem* a = named(*manager, "A");
    // Changed but not saved, so the twin can have 42 only if it is made from the object in memory.
    a->setIndex(42);
    QBError error;
    auto* twin = static_cast<TestItem*>(a->duplicate(&error));
    ASSERT_TRUE(twin) << error.message().toStdString();
    EXPECT_NE(twin->ID(), a->ID());
    EXPECT_EQ(twin->sqlID(), 0);
    EXPECT_EQ(twin->name(), "A");
    EXPECT_EQ(twin->index(), 42);
    // Within one manager the twin refers to the same parent; the reference is resolved by lookup
    // and the parent is not duplicated with it.
    EXPECT_EQ(twin->parent(), a->parent());
    EXPECT_EQ(manager->objectWithID(twin->ID()), twin);

    // The parent is unknown in the other manager: the reference stays empty.
    auto* elsewhere = static_cast<TestItem*>(a->duplicateInDatabaseManager(other.get(), &error));
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->parent(), nullptr);
    EXPECT_EQ(elsewhere->databaseManager(), other.get());

    // A damaged archive gives an error and leaves nothing to save.
    const QByteArray archive = manager->archivedDataWithRootObject(a);
    // Marks where new objects would begin in the list, in order to pick out those that the failed
    // unarchiving made.
    const qsizetype before = other->allObjects().size();
    EXPECT_FALSE(other->unarchiveObjectWithData(archive.left(archive.size() / 2), {&TestItem::staticClass()}, &error));
    EXPECT_FALSE(error.isNull());
    // The loop does nothing if no object was made before the error. Those that were must be
    // deleted, or the next save would write them.
    for (QBDatabaseObject* object : other->allObjects().mid(before))
        EXPECT_TRUE(object->isDeleted());
    EXPECT_EQ(manager->completionsSet("transaction.name"), nullptr) << "no document";
}

TEST(SchemaTest, EveryStoredClassMatchesItsTableAndEveryStoredTableHasARowID)
{
    QTemporaryDir folder;
    auto manager = QBDatabaseManager::open<TestManager>(QUrl::fromLocalFile(folder.filePath("schema.zdb")), nullptr,
                                                        false, false);
    ASSERT_TRUE(manager);
    // Maps each table to the columns its classes declare. Classes that store into the same table
    // add to one set.
    QHash<QString, QSet<QString>> declared;
    for (const QBStoredClass* cls : QBStoredClass::registeredStoredClasses()) {
        // A class without a table has no columns in the schema to compare with.
        if (cls->table().isEmpty())
            continue;
        for (const QString& column : cls->columns())
            declared[cls->table()].insert(column);
        for (const QBStoredColumn& column : cls->storedColumns()) {
            // A duration takes a second column for its unit and an image one for its scale; every,
            // for example, comes with everyUnit. They have to be added here for the sets to match.
            if (column.encoding == QBColumnEncoding::Duration)
                declared[cls->table()].insert(column.name + "Unit");
            if (column.encoding == QBColumnEncoding::Image)
                declared[cls->table()].insert(column.name + "Scale");
        }
    }
    // Without any registered class the loop below would run zero times and pass, so a known table
    // is asked for first.
    ASSERT_TRUE(declared.contains("TestItem"));
    for (auto it = declared.cbegin(); it != declared.cend(); ++it) {
        auto rows = manager->executeQuery(manager->prepareQuery(QString("PRAGMA table_info(\"%1\")").arg(it.key())));
        ASSERT_TRUE(rows);
        QSet<QString> actual;
        bool rowID = false;
        while (rows->next()) {
            const QString name = rows->stringForColumn("name");
            // SQLite makes a column an alias of the row number only if its type is exactly INTEGER
            // and it is the primary key; pk gives the position in the key, counted from 1. The
            // column is kept out of the comparison, as the classes do not declare it.
            if (name == "sqlID")
                rowID = rows->stringForColumn("type") == "INTEGER" && rows->intForColumn("pk") == 1;
            else
                actual.insert(name);
        }
        EXPECT_TRUE(rowID) << it.key().toStdString();
        QStringList actualNames(actual.begin(), actual.end());
        QStringList declaredNames(it.value().begin(), it.value().end());
        actualNames.sort();
        declaredNames.sort();
        // Sorted, so that a mismatch prints both column lists readably.
        EXPECT_EQ(actualNames.join(","), declaredNames.join(",")) << it.key().toStdString();
        EXPECT_EQ(actual, it.value()) << it.key().toStdString();
    }
    // Every table holds the rows of a declared class, but the manager's own
    // bookkeeping and the filters bar's, whose classes the window layer declares.
    const QSet<QString> classless{"QBMetadata", "QBDeletedID", "QBSynchronizationHandler", "QBFiltersBarData",
                                  "QBSavedCondition"};
    // Leaves out the tables that SQLite keeps for itself, whose names begin with sqlite_.
    auto tables = manager->executeQuery(
        manager->prepareQuery("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    ASSERT_TRUE(tables);
    int checked = 0;
    while (tables->next()) {
        const QString table = tables->stringForColumn("name");
        if (classless.contains(table))
            continue;
        ++checked;
        EXPECT_TRUE(declared.contains(table)) << "no registered class stores its rows in " << table.toStdString();
    }
    // Guards against a query that finds few tables or none, which would let the loop pass without
    // having checked much.
    EXPECT_GE(checked, 6);
    // Tables filled by positional INSERTs keep their column order.
    for (const auto& [table, columns] : {std::pair<QString, QStringList>{"QBDeletedID", {"ID", "date"}},
                                         {"QBSynchronizationHandler", {"description", "identifier", "active", "lastSynchronizationDate"}},
                                         {"QBMetadata", {"version", "password", "localParameters"}}}) {
        // table_info lists the columns in their declared order, so a list is compared here and not
        // a set. A table that does not exist gives no rows and fails the comparison.
        auto rows = manager->executeQuery(manager->prepareQuery(QString("PRAGMA table_info(%1)").arg(table)));
        QStringList actual;
        while (rows->next())
            actual.append(rows->stringForColumn("name"));
        EXPECT_EQ(actual, columns) << table.toStdString();
    }
}

} // namespace
