// Documents come from other copies, downloads and backups: these tests open
// damaged and hostile files and make saves fail the ways SQLite can.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "store/QBDatabaseConnection.h"

namespace {

// Fixture for one document file in a temporary folder that goes away with the test. The
// TestManager settings it changes are static, so they are shared by every manager opened in this
// program, not held per fixture.
class DamagedDocumentTest : public ::testing::Test {
protected:
    // The settings are statics, so values left by an earlier test would still apply. They are put
    // back before any document is opened.
    void SetUp() override
    {
        TestManager::updateFiles.clear();
        TestManager::customUpdateVersions.clear();
        TestManager::customUpdateSucceeds = true;
        TestManager::loadSucceeds = true;
        TestManager::extraLoadQuery.clear();
    }
    // A refused load or an endless query left set here would also reach tests of other suites
    // running later in the same program.
    void TearDown() override
    {
        TestManager::loadSucceeds = true;
        TestManager::extraLoadQuery.clear();
        TestManager::updateFiles.clear();
    }

    QString path() const { return folder.filePath(QStringLiteral("doc.zdb")); }
    QUrl url() const { return QUrl::fromLocalFile(path()); }

    // Returns null when the open fails; the reason goes to error only if the caller passes one.
    std::unique_ptr<TestManager> openTest(bool readOnly = false, QBError* error = nullptr)
    {
        return QBDatabaseManager::open<TestManager>(url(), nullptr, readOnly, false, error);
    }

    // Changes the file through a bare connection, so the manager's own checks on opening do not
    // get in the way of planting damage. The assertions return from this helper only: the calling
    // test goes on after a failure.
    void exec(const QString& sql)
    {
        auto connection = QBDatabaseConnection::create(url(), false, false);
        ASSERT_TRUE(connection);
        QBError message;
        ASSERT_TRUE(connection->executeStatements(sql, &message)) << message.message().toStdString();
    }

    QString scalar(const QString& sql)
    {
        auto connection = QBDatabaseConnection::create(url(), true, false);
        auto rows = connection ? connection->executeQuery(connection->prepareQuery(sql)) : nullptr;
        if (!rows || !rows->next())
            return QStringLiteral("<none>");
        return rows->stringForColumn(QStringLiteral("value"));
    }

    // Everything a save writes, as one text.
    QString contents()
    {
        // The text has the form rows#tombstone count#password and version. Without coalesce a NULL
        // name would make its whole row's text NULL, and group_concat would skip the row. An empty
        // TestItem table makes the entire value NULL, so comparisons need at least one row.
        return scalar("SELECT (SELECT group_concat(sqlID || ':' || ID || ':' || coalesce(name, ''), '|') "
                      "FROM (SELECT * FROM TestItem ORDER BY sqlID)) || '#' || "
                      "(SELECT count(*) FROM QBDeletedID) || '#' || "
                      "(SELECT coalesce(password, '') || version FROM QBMetadata) AS value");
    }

    // A saved document with three items: A (child of B), B, C.
    void makeDocument()
    {
        // The manager is local, so it is destroyed on return and callers continue with a saved
        // file that no manager from here still holds.
        auto manager = openTest();
        ASSERT_TRUE(manager);
        for (const char* name : {"A", "B", "C"})
            QBDatabaseObject::create<TestItem>(manager.get())->setName(name);
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    }

    // Gives the first match in the manager's order, or null. Callers that use the result unchecked
    // rely on the names makeDocument gave.
    static TestItem* named(TestManager& manager, const QString& name)
    {
        for (TestItem* item : manager.items())
            if (item->name() == name)
                return item;
        return nullptr;
    }

    // Opening fails in the given modes with a message containing the text,
    // and the file keeps every byte.
    void expectRefused(const char* label, const QString& text, bool readOnlyToo)
    {
        // Read once before both opens and compared once after them, so a write by either mode
        // shows, including a read-only open that is expected to succeed.
        const QByteArray before = fileBytes(path());
        for (const bool readOnly : {false, true}) {
            QBError error;
            auto manager = openTest(readOnly, &error);
            // With readOnlyToo false the read-only open has to succeed, and the error checks below
            // are passed over for that mode.
            if (readOnly && !readOnlyToo) {
                EXPECT_TRUE(manager) << label << ": " << error.message().toStdString();
                continue;
            }
            EXPECT_FALSE(manager) << label << (readOnly ? " (read-only)" : "");
            // Failed opens report code 1, while the failed saves tested below report code 4.
            EXPECT_EQ(error.domain(), QBDatabaseErrorDomain) << label;
            EXPECT_EQ(error.code(), 1) << label;
            EXPECT_TRUE(error.message().startsWith("The database at URL : " + url().toString())) << label;
            EXPECT_TRUE(error.message().contains(text)) << label << ": " << error.message().toStdString();
        }
        EXPECT_EQ(fileBytes(path()), before) << label;
    }

    QTemporaryDir folder;
};

// RAISE(ROLLBACK) ends the whole transaction inside SQLite, not just the failing statement, so the
// save finds its transaction already gone. The test checks that nothing was written, then saves
// again with the same manager, which must still know what is unsaved.
TEST_F(DamagedDocumentTest, SaveThatSQLiteEndsItselfLeavesTheFileAndTheNextSaveWritesOnce)
{
    struct Case {
        const char* label;
        QString trigger;
        QString failingName; // given to B so that its update fails
    };
    // The first trigger stops the save at its update of QBMetadata. The second lets updates of
    // TestItem through until one carries the name 'stop'.
    const Case cases[] = {
        {"first statement", "CREATE TRIGGER Stop BEFORE UPDATE ON QBMetadata BEGIN SELECT RAISE(ROLLBACK, 'stopped'); END",
         {}},
        {"middle statement",
         "CREATE TRIGGER Stop BEFORE UPDATE ON TestItem WHEN NEW.name = 'stop' "
         "BEGIN SELECT RAISE(ROLLBACK, 'stopped'); END",
         "stop"},
    };
    for (const Case& c : cases) {
        QFile::remove(path());
        makeDocument();
        auto manager = openTest();
        ASSERT_TRUE(manager);
        QBError message;
        // The trigger is added through the manager that is already open, because a document
        // holding a foreign trigger is refused for editing when opened.
        ASSERT_TRUE(manager->executeStatements(c.trigger, &message)) << message.message().toStdString();
        const QString before = contents();
        TestItem* b = named(*manager, "B");
        // The edits cover an update, a deletion, an insertion and the password. Each would alter
        // the text from contents(), so a partly kept save cannot go unnoticed.
        named(*manager, "A")->setName("A2");
        named(*manager, "C")->deleteObject();
        if (!c.failingName.isEmpty())
            b->setName(c.failingName);
        QBDatabaseObject::create<TestItem>(manager.get())->setName("new");
        manager->protectWithPassword("secret");

        QBError error;
        EXPECT_FALSE(saveAll(*manager, &error)) << c.label;
        EXPECT_EQ(error.code(), 4) << c.label;
        EXPECT_TRUE(error.message().contains("stopped")) << c.label << ": " << error.message().toStdString();
        EXPECT_EQ(contents(), before) << c.label;

        // Once the trigger is gone the same manager saves without the edits being made again,
        // apart from B's new name.
        ASSERT_TRUE(manager->executeStatements("DROP TRIGGER Stop", &message)) << message.message().toStdString();
        if (!c.failingName.isEmpty())
            b->setName("B2");
        ASSERT_TRUE(saveAll(*manager, &error)) << c.label << ": " << error.message().toStdString();
        manager.reset();
        // Exactly one "new" row shows that the insertion was neither lost with the failed save nor
        // carried out twice. The total is A, B and C, less C, plus the new item: 3.
        EXPECT_EQ(scalar("SELECT count(*) AS value FROM TestItem WHERE name = 'new'"), "1") << c.label;
        EXPECT_EQ(scalar("SELECT count(*) AS value FROM TestItem"), "3") << c.label;
        auto reopened = openTest();
        ASSERT_TRUE(reopened) << c.label;
        EXPECT_TRUE(named(*reopened, "A2")) << c.label;
        EXPECT_FALSE(named(*reopened, "C")) << c.label;
        // An empty password being turned down shows that the password reached the file with the
        // second save.
        EXPECT_FALSE(reopened->checkPassword(QString())) << c.label;
    }
}

// The version is set back so that the open has an upgrade to run before the load, and then the
// load is made to fail. The upgrade must be undone together with it, down to the file's bytes.
TEST_F(DamagedDocumentTest, UpgradeIsNotKeptWhenTheLoadFails)
{
    makeDocument();
    exec("UPDATE QBMetadata SET version = '1.0.2'");
    const QByteArray before = fileBytes(path());
    TestManager::updateFiles = {testDataPath("Update102.sql")};
    TestManager::loadSucceeds = false;
    QBError error;
    EXPECT_FALSE(openTest(false, &error));
    EXPECT_EQ(error.message(), "loading refused");
    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_EQ(scalar("SELECT version AS value FROM QBMetadata"), "1.0.2");
    EXPECT_EQ(scalar("SELECT count(*) AS value FROM sqlite_master WHERE name = 'Upgraded'"), "0");

    // The same file with the load allowed: it still counts as version 1.0.2, so the upgrade runs
    // from the beginning and reaches 1.0.5.
    TestManager::loadSucceeds = true;
    ASSERT_TRUE(openTest(false, &error)) << error.message().toStdString();
    EXPECT_EQ(scalar("SELECT version AS value FROM QBMetadata"), "1.0.5");
}

// SQLite accepts 0 and negative numbers as row ids, so such rows can exist. A manager that took
// them for objects never saved would insert them a second time.
TEST_F(DamagedDocumentTest, RowsWithoutAPositiveRowIDAreNotInsertedAgain)
{
    makeDocument();
    exec("UPDATE TestItem SET sqlID = 0 WHERE name = 'A'; UPDATE TestItem SET sqlID = -7 WHERE name = 'B'");
    // Sorted by ID, because the row ids are expected to change and would otherwise change the
    // order of the text too.
    const QString IDs = scalar("SELECT group_concat(ID) AS value FROM (SELECT ID FROM TestItem ORDER BY ID)");
    {
        // Reading alone changes nothing.
        const QByteArray before = fileBytes(path());
        ASSERT_TRUE(openTest(true));
        EXPECT_EQ(fileBytes(path()), before);
    }
    // The second session opens what the first one saved, so a duplicate made by either shows in
    // the count. A gets index 1, then 2, and the final 2 proves that the later update found its
    // row.
    for (int session = 0; session < 2; ++session) {
        auto manager = openTest();
        ASSERT_TRUE(manager);
        named(*manager, "A")->setIndex(session + 1);
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    }
    EXPECT_EQ(scalar("SELECT count(*) AS value FROM TestItem"), "3");
    EXPECT_EQ(scalar("SELECT group_concat(ID) AS value FROM (SELECT ID FROM TestItem ORDER BY ID)"), IDs);
    EXPECT_EQ(scalar("SELECT min(sqlID) > 0 AS value FROM TestItem"), "1");
    EXPECT_EQ(scalar("SELECT \"index\" AS value FROM TestItem WHERE name = 'A'"), "2");
}

// Triggers fire on writes only and an extra view is not read by the load, so these documents still
// open read-only with their three items.
TEST_F(DamagedDocumentTest, TriggersAndViewsOfTheDocumentsOwnRefuseEditing)
{
    struct Case {
        const char* label;
        QString sql;
        QString name;
    };
    // The fourth case reuses the name of a trigger the document already has, as its DROP without
    // IF EXISTS requires. Knowing a trigger by name alone would let the changed body pass.
    const Case cases[] = {
        {"wipes a table", "CREATE TRIGGER Wipe AFTER UPDATE ON TestItem BEGIN DELETE FROM TestItem; END", "Wipe"},
        {"drops updates", "CREATE TRIGGER DropsUpdates BEFORE UPDATE ON TestItem BEGIN SELECT RAISE(IGNORE); END", "DropsUpdates"},
        {"raises the version",
         "CREATE TRIGGER Bump AFTER UPDATE ON TestItem BEGIN UPDATE QBMetadata SET version = '99.0'; END", "Bump"},
        {"takes one of our names",
         "DROP TRIGGER TestItemRefusesUpdate; CREATE TRIGGER TestItemRefusesUpdate BEFORE UPDATE ON TestItem "
         "BEGIN DELETE FROM TestRoot; END",
         "TestItemRefusesUpdate"},
        {"adds a view", "CREATE VIEW Extra AS SELECT 1", "Extra"},
    };
    for (const Case& c : cases) {
        QFile::remove(path());
        makeDocument();
        exec(c.sql);
        expectRefused(c.label, "cannot be opened for editing: it holds the", false);
        // expectRefused checks the shared part of the message; this further open checks that the
        // message names the object found.
        QBError error;
        openTest(false, &error);
        EXPECT_TRUE(error.message().contains(c.name)) << c.label << ": " << error.message().toStdString();
        auto reader = openTest(true);
        ASSERT_TRUE(reader) << c.label;
        EXPECT_EQ(reader->items().size(), 3) << c.label;
    }
}

// The version is lowered before the trigger is created, so the trigger does not fire during the
// setup. It empties TestItem when the upgrade updates QBMetadata, and the refusal has to bring the
// three rows back.
TEST_F(DamagedDocumentTest, ForeignTriggerInAnOlderFileIsRefusedAfterTheUpgradeAndNothingIsKept)
{
    makeDocument();
    // The trigger fires during the upgrade's own statements.
    exec("UPDATE QBMetadata SET version = '1.0.2';"
         "CREATE TRIGGER Wipe AFTER UPDATE ON QBMetadata BEGIN DELETE FROM TestItem; END");
    const QByteArray before = fileBytes(path());
    TestManager::updateFiles = {testDataPath("Update102.sql")};
    QBError error;
    EXPECT_FALSE(openTest(false, &error));
    EXPECT_TRUE(error.message().contains("it holds the trigger “Wipe”")) << error.message().toStdString();
    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_EQ(scalar("SELECT count(*) AS value FROM TestItem"), "3");
}

// Here reading itself is affected, so both modes must refuse, unlike the documents that are only
// unfit for editing.
TEST_F(DamagedDocumentTest, ViewsInPlaceOfTablesAndEndlessReadsFailEveryOpen)
{
    struct Case {
        const char* label;
        QString sql;
        QString loaderQuery;
        QString message;
    };
    // The first view ends after 300000 rows, the second never does. Both must be reported as
    // views, not as endless reads. The last case leaves the file alone and runs its query during
    // the load; count(*) would give its first row only after the recursion ended.
    const Case cases[] = {
        {"tombstones made up by a view",
         "DROP TABLE QBDeletedID; CREATE VIEW QBDeletedID AS WITH RECURSIVE n(i) AS "
         "(SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 300000) SELECT 'X' || i AS ID, '2999-01-01 00:00:00' AS date FROM n",
         {}, "is damaged: QBDeletedID is a view, not a table"},
        {"recursive view in place of a stored table",
         "DROP TABLE TestItem; CREATE VIEW TestItem AS WITH RECURSIVE n(i) AS "
         "(SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i AS sqlID, 'ID' || i AS ID FROM n",
         {}, "is damaged: TestItem is a view, not a table"},
        {"metadata made up by a view",
         "DROP TABLE QBMetadata; CREATE VIEW QBMetadata AS SELECT '1.0.5' AS version, NULL AS password, "
         "NULL AS localParameters",
         {}, "is damaged: QBMetadata is a view, not a table"},
        {"a read that never ends", {},
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n",
         "is damaged: reading it does not come to an end"},
    };
    for (const Case& c : cases) {
        QFile::remove(path());
        makeDocument();
        if (!c.sql.isEmpty())
            exec(c.sql);
        TestManager::extraLoadQuery = c.loaderQuery;
        expectRefused(c.label, c.message, true);
        // Cleared before the next round, whose makeDocument opens a manager that would run the
        // query as well.
        TestManager::extraLoadQuery.clear();
    }
}

// These files can be read but lack something a save relies on, so editing is refused at the open
// instead of failing at the first save.
TEST_F(DamagedDocumentTest, DocumentsThatCouldNotBeSavedDoNotOpenForEditing)
{
    struct Case {
        const char* label;
        QString sql;
        QString message;
    };
    // The swapped columns keep their names, so only a check of their order notices them. In the
    // last case sqlID is INTEGER without PRIMARY KEY, which SQLite treats as an ordinary column
    // and not as the row id.
    const Case cases[] = {
        {"handler table dropped", "DROP TABLE QBSynchronizationHandler", "the table QBSynchronizationHandler is missing"},
        {"column renamed", "ALTER TABLE TestItem RENAME COLUMN color TO colour", "the table TestItem has no column color"},
        {"column dropped", "ALTER TABLE TestItem DROP COLUMN flag", "the table TestItem has no column flag"},
        {"positional columns swapped", "DROP TABLE QBDeletedID; CREATE TABLE QBDeletedID (date TEXT, ID TEXT)",
         "the columns of the table QBDeletedID are not those of this app"},
        {"row id lost",
         "DROP TABLE TestRoot; CREATE TABLE TestRoot (sqlID INTEGER, ID TEXT, lastModificationDate TEXT, name TEXT)",
         "the column sqlID of the table TestRoot is not its row id"},
    };
    for (const Case& c : cases) {
        QFile::remove(path());
        makeDocument();
        exec(c.sql);
        expectRefused(c.label, "cannot be opened for editing: " + c.message, false);
    }
}

} // namespace

TEST_F(DamagedDocumentTest, FilesCutShortFailAsDamagedWhereverTheCutFalls)
{
    // Rows over many pages, some long enough for overflow pages.
    {
        auto manager = openTest();
        ASSERT_TRUE(manager);
        // Names are 6000 characters long when i is a multiple of 50, which is 8 of the 400 rows,
        // and 200 characters otherwise.
        for (int i = 0; i < 400; ++i)
            QBDatabaseObject::create<TestItem>(manager.get())->setName(QString(i % 50 ? 200 : 6000, QChar(u'a' + i % 26)));
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    }
    const QByteArray good = fileBytes(path());
    // The SQLite header keeps the page size in bytes 16 and 17, high byte first: 0x10 0x00 gives
    // 4096.
    const qsizetype pageSize = (uchar(good.at(16)) << 8) | uchar(good.at(17));
    ASSERT_GT(pageSize, 0);
    // Evaluated left to right in whole numbers, this rounds three fifths of the file down to a
    // page boundary. With 49 pages of 4096 bytes, 200704 * 3 / 5 is 120422, which holds 29 whole
    // pages, so the cut is at 118784.
    const qsizetype cut = good.size() * 3 / 5 / pageSize * pageSize;
    // Writes the header's page count, four bytes from offset 28, high byte first: 29 pages become
    // 00 00 00 1D. The array is taken by value, so the good bytes stay as they are for the other
    // cases.
    auto withPageCount = [](QByteArray bytes, quint32 pages) {
        for (int i = 0; i < 4; ++i)
            bytes[28 + i] = char(pages >> (24 - 8 * i));
        return bytes;
    };
    struct Case {
        const char* label;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"cut at a page's start, header counting the lost pages", good.left(cut)},
        {"cut inside a page", good.left(cut + pageSize / 3)},
        // Only the rows' pages say what is missing: the failure comes while they load.
        {"cut, header counting only what is left", withPageCount(good.left(cut), quint32(cut / pageSize))},
    };
    for (const Case& c : cases) {
        {
            // The block closes the file before the opens below, so that the written bytes are no
            // longer waiting in a buffer.
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
        }
        expectRefused(c.label, "is damaged: database disk image is malformed", true);
    }
}
