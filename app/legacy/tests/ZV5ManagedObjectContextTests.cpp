/*
 * Checks that a store written to an SQLite file comes back unchanged, and that damaged files still
 * load with only the bad parts absent. The fixture builds a small object graph, writes it as a
 * package, and reads it through a second context, so the values checked have gone through the
 * disk. The damage tests change the written file with raw SQL before reading, so the order is
 * always write, alter, read. The last test needs no fixture and compares the stored bytes directly
 * through SQLite.
 */
#include "legacy/tests/ZV5StoreBuilder.h"

#include "ZVTestEnvironment.h"

#include <QTimeZone>

using ZVTestEnvironment::ScopedTimeZone;

#include <sqlite3.h>

namespace {

// Runs one or more statements, separated by semicolons, against the store file. It has to stay
// void, because ASSERT_EQ leaves the function with a bare return.
void execute(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    // SQLite leaves message null on success, and streaming a null char pointer is undefined, hence
    // the fallback to an empty string.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// Fetches the single object of an entity. An empty result gives null, since value(0) on a list of
// pointers falls back to the default. EXPECT is used because ASSERT cannot appear in a function
// that returns a value.
ZV5ManagedObject* only(const ZV5ManagedObjectContext& context, const QString& entity)
{
    const QList<ZV5ManagedObject*> objects = context.fetch(entity);
    EXPECT_EQ(objects.size(), 1) << entity.toStdString();
    return objects.value(0);
}

} // namespace

// GoogleTest makes a new instance for each test, so every test has its own package and may alter
// that file freely.
class ZV5ManagedObjectContextTests : public ::testing::Test {
protected:
    // A small store touching every kind of storage: ordered to-manys through a
    // join table and through the inverse's order column, plain to-manys, to-ones
    // across sub-entities, and every value type.
    void SetUp() override
    {
        ZV5ManagedObject* euro = nullptr;
        library = builder.libraryWithCurrency(&euro);
        ZV5ManagedObject* dollar = builder.insert(QStringLiteral("Currency"), QStringLiteral("USD"));
        // Only USD is added here, yet the read test expects EUR followed by USD: the euro is
        // already in the library that the builder returns.
        library->addObject(QStringLiteral("currencies"), dollar);
        ZV5ManagedObject* food = builder.insert(QStringLiteral("Category"), QStringLiteral("FOOD"));
        ZV5ManagedObject* bread = builder.insert(QStringLiteral("Category"), QStringLiteral("BREAD"));
        // Bread goes under food alone and not into the library, which gives the read test a nested
        // level to follow.
        food->addObject(QStringLiteral("categories"), bread);
        library->addObject(QStringLiteral("categories"), food);
        ZV5ManagedObject* account = builder.insert(QStringLiteral("Account"), QStringLiteral("ACC"));
        account->setValue(QStringLiteral("name"), QStringLiteral("Checking"));
        account->setValue(QStringLiteral("webSite"), QStringLiteral("https://bank.example"));
        account->setValue(QStringLiteral("includedInTotal"), true);
        account->setObject(QStringLiteral("currency"), euro);
        library->addObject(QStringLiteral("accounts"), account);
        ZV5ManagedObject* transaction = builder.insert(QStringLiteral("Transaction"), QStringLiteral("T1"));
        // 12.35 has no exact binary form, so a reader that expanded the stored double in full
        // would not give this text back.
        transaction->setValue(QStringLiteral("amount"), ZV5StoreBuilder::decimal("12.35"));
        transaction->setValue(QStringLiteral("date"), QDateTime(QDate(2020, 3, 1), QTime(0, 0), Qt::UTC));
        transaction->setValue(QStringLiteral("timeZoneName"), QStringLiteral("UTC"));
        transaction->setValue(QStringLiteral("status"), ZV5StoreBuilder::status(QStringLiteral("ClearedStatus"), 2));
        // Only the to-many side is set. The read test also follows the transaction back to its
        // account, so the inverse has to survive as well.
        account->addObject(QStringLiteral("transactions"), transaction);
        // S2 is added before S1 on purpose: a reader that sorted by ID, or lost the stored order,
        // would return S1 first.
        for (const char* id : {"S2", "S1"}) {
            ZV5ManagedObject* split = builder.insert(QStringLiteral("TransactionSplit"), QString::fromLatin1(id));
            split->setObject(QStringLiteral("category"), bread);
            transaction->addObject(QStringLiteral("splits"), split);
        }
        ZV5ManagedObject* schedule = builder.insert(QStringLiteral("ScheduledTransaction"), QStringLiteral("SCH"));
        schedule->setValue(QStringLiteral("frequency"), ZV5StoreBuilder::monthly());
        library->addObject(QStringLiteral("scheduledTransactions"), schedule);
        builder.context.setMetadata({{QStringLiteral("password"), QStringLiteral("abc")}});
        package = builder.writePackage(folder);
    }

    // Fills readContext, which is separate from the builder's own context, so nothing is answered
    // from the objects still in memory.
    bool read(QBError* error = nullptr) { return readContext.read(builder.storePath(package), error); }

    // Members are constructed in order of declaration and destroyed in reverse, so the zone is set
    // up before the builder exists and outlives it.
    ScopedTimeZone zone{QByteArray("UTC")};
    QTemporaryDir folder;
    ZV5StoreBuilder builder;
    ZV5ManagedObject* library = nullptr;
    QString package;
    ZV5ManagedObjectContext readContext;
};

TEST_F(ZV5ManagedObjectContextTests, aWrittenStoreReadsBackWithItsValuesAndRelationships)
{
    QBError error;
    ASSERT_TRUE(read(&error)) << error.message().toStdString();
    const ZV5ManagedObject* readLibrary = only(readContext, QStringLiteral("Library"));
    ASSERT_TRUE(readLibrary);
    QStringList currencies;
    for (const ZV5ManagedObject* currency : readLibrary->objects(QStringLiteral("currencies")))
        currencies << currency->ID();
    EXPECT_EQ(currencies, QStringList({QStringLiteral("EUR"), QStringLiteral("USD")}));
    const ZV5ManagedObject* food = readLibrary->objects(QStringLiteral("categories")).value(0);
    ASSERT_TRUE(food);
    EXPECT_EQ(food->objects(QStringLiteral("categories")).value(0)->ID(), QStringLiteral("BREAD"));

    // Fetching by the parent entity must also find rows of its sub-entities, while the object
    // still reports its concrete one.
    const ZV5ManagedObject* account = only(readContext, QStringLiteral("AbstractAccount"));
    EXPECT_EQ(account->entityName(), QStringLiteral("Account"));
    EXPECT_EQ(account->text(QStringLiteral("webSite")), QStringLiteral("https://bank.example"));
    EXPECT_TRUE(account->boolean(QStringLiteral("includedInTotal")));
    EXPECT_EQ(account->object(QStringLiteral("currency"))->ID(), QStringLiteral("EUR"));

    const ZV5ManagedObject* transaction = account->objects(QStringLiteral("transactions")).value(0);
    ASSERT_TRUE(transaction);
    // Compares pointers, not IDs: a row reached from either end of a relationship must be the same
    // object.
    EXPECT_EQ(transaction->object(QStringLiteral("account")), account);
    // Stored as a double, read through its shortest text.
    EXPECT_EQ(transaction->decimal(QStringLiteral("amount"))->toString(), QStringLiteral("12.35"));
    EXPECT_EQ(transaction->date(QStringLiteral("date")), QDateTime(QDate(2020, 3, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(transaction->value(QStringLiteral("status")).value<ZV5Constant>().name, QStringLiteral("ClearedStatus"));
    QStringList splits;
    for (const ZV5ManagedObject* split : transaction->objects(QStringLiteral("splits")))
        splits << split->ID() + QLatin1Char(':') + split->object(QStringLiteral("category"))->ID();
    EXPECT_EQ(splits, QStringList({QStringLiteral("S2:BREAD"), QStringLiteral("S1:BREAD")}));

    const ZV5ManagedObject* schedule = only(readContext, QStringLiteral("ScheduledTransaction"));
    EXPECT_EQ(schedule->object(QStringLiteral("library")), readLibrary);
    EXPECT_EQ(schedule->value(QStringLiteral("frequency")).value<QBDuration>(), QBDuration(QBDuration::Month, 1));
    EXPECT_EQ(readContext.metadata().value(QStringLiteral("password")).toString(), QStringLiteral("abc"));
    // SetUp passes only the password entry, so this one has to be supplied elsewhere on the way to
    // the file.
    EXPECT_EQ(readContext.metadata().value(QStringLiteral("NSStoreModelVersionIdentifiers")).toList().value(0).toString(),
              QStringLiteral("2.0"));
    // An undamaged store logs nothing, so the warnings counted in the damage cases come from the
    // damage.
    EXPECT_TRUE(readContext.warnings().isEmpty()) << readContext.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ZV5ManagedObjectContextTests, aMissingColumnReadsAsAbsentAndAnUnknownOneIsIgnored)
{
    execute(builder.storePath(package), "ALTER TABLE ZLIBRARYOBJECT DROP COLUMN ZWEBSITE; "
                                        "ALTER TABLE ZLIBRARYOBJECT ADD COLUMN ZFUTURE VARCHAR; "
                                        "UPDATE ZLIBRARYOBJECT SET ZFUTURE = 'x'");
    ASSERT_TRUE(read());
    const ZV5ManagedObject* account = only(readContext, QStringLiteral("Account"));
    // SetUp stored a web site, so the value can be absent only because its column was dropped.
    EXPECT_FALSE(account->hasValue(QStringLiteral("webSite")));
    EXPECT_EQ(account->text(QStringLiteral("name")), QStringLiteral("Checking"));
}

// A bad value is absent, logged once for its column; the rest of the store reads.
TEST_F(ZV5ManagedObjectContextTests, badValuesAndReferencesReadAsAbsent)
{
    struct Case {
        const char* name;
        const char* sql;
        std::function<void(const ZV5ManagedObjectContext&)> check;
        // The exact number expected, 1 unless a case gives its own. Updates without a WHERE change
        // both the T1 and SCH rows, which share a table, and still expect a single warning.
        int warnings = 1;
    };
    const QList<Case> cases = {
        {"text where a date belongs", "UPDATE ZABSTRACTTRANSACTION SET ZDATE = 'yesterday'",
         [](const ZV5ManagedObjectContext& c) { EXPECT_FALSE(only(c, QStringLiteral("Transaction"))->hasValue(QStringLiteral("date"))); }},
        {"a date out of range", "UPDATE ZABSTRACTTRANSACTION SET ZDATE = 1e300",
         [](const ZV5ManagedObjectContext& c) { EXPECT_FALSE(only(c, QStringLiteral("Transaction"))->hasValue(QStringLiteral("date"))); }},
        {"text where a decimal belongs", "UPDATE ZABSTRACTTRANSACTION SET ZAMOUNT = 'much'",
         [](const ZV5ManagedObjectContext& c) { EXPECT_FALSE(only(c, QStringLiteral("Transaction"))->decimal(QStringLiteral("amount"))); }},
        {"an archive that is no archive", "UPDATE ZABSTRACTTRANSACTION SET ZSTATUS = x'00010203'",
         [](const ZV5ManagedObjectContext& c) { EXPECT_FALSE(only(c, QStringLiteral("Transaction"))->hasValue(QStringLiteral("status"))); }},
        {"a reference to a missing row", "UPDATE ZABSTRACTTRANSACTION SET ZACCOUNT = 999",
         [](const ZV5ManagedObjectContext& c) {
             EXPECT_FALSE(only(c, QStringLiteral("Transaction"))->object(QStringLiteral("account")));
             // The account row itself is untouched. Its list empties because the transaction's
             // reference no longer leads to it.
             EXPECT_TRUE(only(c, QStringLiteral("Account"))->objects(QStringLiteral("transactions")).isEmpty());
         }},
        {"a reference to a row of another entity", "UPDATE ZABSTRACTTRANSACTION SET ZSCHEDULEDTRANSACTION = Z_PK WHERE ZID = 'T1'",
         [](const ZV5ManagedObjectContext& c) {
             // T1 is made to point at its own key. That row exists but is a Transaction, so
             // finding the key is not enough: the entity must match too.
             EXPECT_FALSE(only(c, QStringLiteral("Transaction"))->object(QStringLiteral("scheduledTransaction")));
         }},
        // Its rows are skipped, and so are the references to them.
        {"an unknown entity", "UPDATE ZCURRENCY SET Z_ENT = 999 WHERE ZID = 'USD'",
         [](const ZV5ManagedObjectContext& c) { EXPECT_EQ(c.fetch(QStringLiteral("Currency")).size(), 1); }, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new folder for each case keeps damage from piling up, and QFile::copy refuses to
        // overwrite an existing file of the same name.
        QTemporaryDir copyFolder;
        const QString copy = copyFolder.filePath(QStringLiteral("store"));
        ASSERT_TRUE(QFile::copy(builder.storePath(package), copy));
        execute(copy, test.sql);
        // A new context starts without warnings, so the count below belongs to this case alone.
        ZV5ManagedObjectContext context;
        QBError error;
        ASSERT_TRUE(context.read(copy, &error)) << error.message().toStdString();
        test.check(context);
        EXPECT_EQ(context.warnings().size(), test.warnings) << context.warnings().join(QLatin1Char('\n')).toStdString();
    }
}

// Archives of repeated constants and durations are made once per save: each row
// still holds exactly the archive of its own value.
TEST(ZV5ManagedObjectContextWriteTests, everyArchivedValueIsWrittenAsItsOwnArchive)
{
    // Entries 0 and 2 are equal, as are 5 and 7, so repeats occur with other values between them.
    // Entries 5 and 6 differ only in unit, 5 and 8 only in count. The last, an invalid variant,
    // stands for no value.
    const QList<QVariant> values = {
        ZV5StoreBuilder::status(QStringLiteral("ClearedStatus"), 2),
        ZV5StoreBuilder::status(QStringLiteral("CreatedStatus"), 1),
        ZV5StoreBuilder::status(QStringLiteral("ClearedStatus"), 2),
        // Same name and value, another class; same class and name, another value.
        ZV5StoreBuilder::constant("ZVInvestmentTransactionType", QStringLiteral("ClearedStatus"), 2),
        ZV5StoreBuilder::status(QStringLiteral("ClearedStatus"), 3),
        QVariant::fromValue(QBDuration(QBDuration::Month, 1)),
        QVariant::fromValue(QBDuration(QBDuration::Year, 1)),
        QVariant::fromValue(QBDuration(QBDuration::Month, 1)),
        QVariant::fromValue(QBDuration(QBDuration::Month, 2)),
        QVariant(),
    };
    ZV5StoreBuilder builder;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const bool isDuration = values[i].typeId() == qMetaTypeId<QBDuration>();
        // The index becomes the ID, which later ties each row to its value whatever order the rows
        // come back in.
        ZV5ManagedObject* object = builder.insert(isDuration ? QStringLiteral("ScheduledTransaction") : QStringLiteral("Transaction"),
                                                  QString::number(i));
        object->setValue(isDuration ? QStringLiteral("frequency") : QStringLiteral("status"), values[i]);
    }
    QTemporaryDir folder;
    const QString store = builder.storePath(builder.writePackage(folder));
    sqlite3* db = nullptr;
    // Opening read-only makes a wrong path fail here, where a plain open would create an empty
    // database.
    ASSERT_EQ(sqlite3_open_v2(store.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ZID, ZSTATUS, ZFREQUENCY FROM ZABSTRACTTRANSACTION", -1, &s, nullptr), SQLITE_OK);
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int i = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))).toInt();
        // Result columns count from 0 after the ID: 1 is the status, 2 the frequency. The invalid
        // variant was set as a status, so it is looked up in column 1.
        const int column = values[i].typeId() == qMetaTypeId<QBDuration>() ? 2 : 1;
        // The bytes are copied at once, since SQLite's pointer is good only until the next step. A
        // NULL column gives a null pointer and length 0, hence an empty array.
        const QByteArray stored(static_cast<const char*>(sqlite3_column_blob(s, column)), sqlite3_column_bytes(s, column));
        // The expected archive is made afresh for each value, so a row given another value's
        // archive shows up as a difference.
        EXPECT_EQ(stored, values[i].isNull() ? QByteArray() : ZV5ValueTransformer::transformedValue(values[i])) << "row " << i;
        ++rows;
    }
    // Without this count, a query that returned no rows would pass without comparing anything.
    EXPECT_EQ(rows, values.size());
    // The statement has to be finalized first, because sqlite3_close refuses to close a connection
    // that still has one open.
    sqlite3_finalize(s);
    sqlite3_close(db);
}
