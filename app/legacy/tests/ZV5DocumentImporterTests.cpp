/*
 * Builds small v5 stores in memory, writes them as packages into temporary folders and checks what
 * the importer and the reader make of them. The fixture starts with a current document holding
 * initial data and a v5 library with one currency. A conversion test adds objects to the builder,
 * calls convert() and then looks for the results in library and manager. The order matters,
 * because convert() writes the package from whatever the builder holds at that moment. Tests of
 * opening, damaged files, passwords and a missing library go around convert() and call the
 * importer directly.
 */
#include "legacy/tests/ZV5StoreBuilder.h"

#include "invoicing/ZVLibraryInvoicing.h"
#include "legacy/ZV5DocumentReader.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "invoicing/ZVCompany.h"
#include "library/ZVInitialData.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include "foundation/QBStringExtensions.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"
#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include <QTimeZone>

using ZVTestEnvironment::ScopedTimeZone;

#include <QCryptographicHash>
#include <QDirIterator>

#include <sqlite3.h>

namespace {

// Changes a written store through SQLite itself, past the builder, so a test can produce schemas
// the builder would not write. One call may carry several statements separated by semicolons. It
// returns void because ASSERT_EQ can only leave a void function; a failed open therefore ends this
// helper, not the calling test.
void execute(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    // SQLite allocates the message only on an error, and the caller must release it with
    // sqlite3_free, which accepts null. The null check is needed because streaming a null char
    // pointer is undefined.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// Every file of the package with a digest of its bytes.
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    // The map is keyed by path, so comparing two results shows added, removed and renamed files as
    // well as changed bytes, whatever order the iterator visits them in.
    QMap<QString, QByteArray> result;
    // Without the Hidden flag a leftover dot file would go unnoticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        result.insert(path, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return result;
}

} // namespace

// Shared fixture for v5 conversions. It holds both sides: the v5 objects to be written, and
// through the base class the current document that receives them.
class ZV5DocumentImporterTests : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The initial data goes in before the import so that a test can prove it was replaced
        // rather than merged with the document's own objects.
        ZVModelTest::SetUp();
        ZVInitialData::addInitialData(*manager);
        // The call returns the v5 library and hands back its currency through the pointer
        // argument, so both members are set by this one line.
        library5 = builder.libraryWithCurrency(&euro);
    }

    // Gives the account the euro currency and lists it in the v5 library, so the import can reach
    // it and the transactions later added to the returned object.
    ZV5ManagedObject* addAccount(const QString& ID)
    {
        ZV5ManagedObject* account = builder.insert(QStringLiteral("Account"), ID);
        account->setObject(QStringLiteral("currency"), euro);
        library5->addObject(QStringLiteral("accounts"), account);
        return account;
    }

    // Writes, opens and imports the store; false when the import fails.
    bool convert(QBError* error = nullptr)
    {
        // Objects added to the builder after this point are not in the package.
        const QString package = builder.writePackage(packages);
        context = ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(package), error);
        // Opening has already filled in the error, and importer stays unset on this path, so a
        // test must check the result before it uses the importer.
        if (!context)
            return false;
        importer = std::make_unique<ZV5DocumentImporter>(manager.get());
        return importer->importManagedObjectContext(*context, error);
    }

    // Some tests build a QDateTime without a time specification, which means local time. Fixing
    // the zone gives them the same instant on every machine. As the first member declared here, it
    // is also the last of them to be destroyed.
    ScopedTimeZone zone{QByteArray("UTC")};
    // Deletes its folder with all packages when the fixture goes away.
    QTemporaryDir packages;
    ZV5StoreBuilder builder;
    ZV5ManagedObject* library5 = nullptr;
    ZV5ManagedObject* euro = nullptr;
    // Declared before importer and so destroyed after it: the importer does not outlive the
    // context it was given.
    std::unique_ptr<ZV5ManagedObjectContext> context;
    std::unique_ptr<ZV5DocumentImporter> importer;
};

TEST_F(ZV5DocumentImporterTests, openingReadsAPrivateCopyAndNeverWritesThePackage)
{
    const QString package = builder.writePackage(packages);
    // A sidecar that a crashed writer may leave: copied with the store, never touched.
    QFile wal(builder.storePath(package) + QStringLiteral("-wal"));
    // Opening for writing creates the file, and closing it at once leaves it empty. It only has to
    // exist beside the store.
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
    wal.close();
    // Taken after the sidecar exists, so the later comparison covers that file too.
    const QMap<QString, QByteArray> before = contentsOf(package);
    QBError error;
    const auto opened = ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(package), &error);
    ASSERT_TRUE(opened) << error.message().toStdString();
    // Fetching while the context is alive proves the store was really read before the digests are
    // taken again. SQLite could otherwise create or remove sidecar files without the test seeing
    // it.
    EXPECT_EQ(opened->fetch(QStringLiteral("Library")).size(), 1);
    EXPECT_EQ(contentsOf(package), before);
}

TEST_F(ZV5DocumentImporterTests, thePasswordMatchesOnlyItsDigest)
{
    // An absent stored value means the metadata has no password key. An absent given value means
    // no password was supplied, which is a different input from the empty string.
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> given;
        bool opens;
    };
    // The metadata holds a SHA-1 digest, not the password. A store without one opens with any
    // input; a store with one needs the exact text, so "sésame" fails against "Sésame" although
    // only the first letter's case differs.
    const QList<Case> cases = {
        {"no digest, no password", std::nullopt, std::nullopt, true},
        {"no digest, any password", std::nullopt, QStringLiteral("anything"), true},
        {"the right password", QB::SHA1(QStringLiteral("Sésame")), QStringLiteral("Sésame"), true},
        {"another letter case", QB::SHA1(QStringLiteral("Sésame")), QStringLiteral("sésame"), false},
        {"no password against a digest", QB::SHA1(QStringLiteral("Sésame")), std::nullopt, false},
        {"an empty password against a digest", QB::SHA1(QStringLiteral("Sésame")), QString(), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new context for each case, hiding the fixture's member of the same name, keeps one
        // case's digest out of the next.
        ZV5ManagedObjectContext context;
        if (test.stored)
            context.setMetadata({{QStringLiteral("password"), *test.stored}});
        EXPECT_EQ(ZV5DocumentImporter::checkPassword(test.given, context), test.opens);
    }
}

TEST_F(ZV5DocumentImporterTests, anUnreadableStoreIsAnErrorNamingTheFile)
{
    // Each case damages a valid store in one way, working on the store file inside the package,
    // and names the error code that opening should give.
    struct Case {
        const char* name;
        std::function<void(const QString& store)> damage;
        int code;
    };
    // ReadWrite keeps the existing bytes, while WriteOnly alone would truncate the file. The
    // damage therefore replaces only the given range, and the file is closed when the lambda ends.
    auto overwrite = [](const QString& path, qint64 offset, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(offset);
        file.write(bytes);
    };
    // The cases go from file to schema to content. Overwriting the first 64 bytes destroys the
    // SQLite header, while writing from byte 4096 leaves the header readable and breaks what
    // follows. The SQL cases keep a sound database that lacks something a v5 store needs.
    const QList<Case> cases = {
        {"no store in the package", [](const QString& store) { QFile::remove(store); }, ZV5StoreErrorCannotOpen},
        {"not SQLite", [&](const QString& store) { overwrite(store, 0, QByteArray(64, 'x')); }, ZV5StoreErrorCannotOpen},
        {"damaged pages", [&](const QString& store) { overwrite(store, 4096, QByteArray(8192, '\xff')); }, ZV5StoreErrorCannotOpen},
        {"no Z_PRIMARYKEY", [](const QString& store) { execute(store, "DROP TABLE Z_PRIMARYKEY"); }, ZV5StoreErrorNotAStore},
        {"no Z_METADATA", [](const QString& store) { execute(store, "DROP TABLE Z_METADATA"); }, ZV5StoreErrorNotAStore},
        {"metadata not a property list", [](const QString& store) { execute(store, "UPDATE Z_METADATA SET Z_PLIST = x'626164'"); },
         ZV5StoreErrorMetadata},
        {"a Z object that is no table", [](const QString& store) {
             // A table and a view cannot share a name, so the table goes first. The view still
             // answers a SELECT on ZCURRENCY with both key columns, so a check that merely queries
             // the name would accept it.
             execute(store, "DROP TABLE ZCURRENCY; CREATE VIEW ZCURRENCY AS SELECT 1 AS Z_PK, 1 AS Z_ENT");
         }, ZV5StoreErrorNotAStore},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh folder and package for each case, so damage does not add up.
        QTemporaryDir folder;
        const QString package = builder.writePackage(folder, QStringLiteral("Broken.zelvadb"));
        test.damage(builder.storePath(package));
        QBError error;
        EXPECT_FALSE(ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(package), &error));
        EXPECT_EQ(error.domain(), ZV5StoreErrorDomain);
        // SQLite reads lazily: a bad file may pass sqlite3_open and fail only at the first query.
        // The cases that expect CannotOpen therefore also accept NotAStore. It does not work the
        // other way round: schema and metadata cases must give exactly their own code.
        EXPECT_TRUE(error.code() == test.code || (test.code == ZV5StoreErrorCannotOpen && error.code() == ZV5StoreErrorNotAStore))
            << error.code() << " " << error.message().toStdString();
        // The message must carry the package name, not just a general text, so that a user can
        // tell which document failed.
        EXPECT_TRUE(error.message().contains(QStringLiteral("Broken.zelvadb"))) << error.message().toStdString();
    }
}

TEST_F(ZV5DocumentImporterTests, aStoreWithoutLibraryIsAnError)
{
    // A builder of its own is needed, because SetUp has already put a library into the fixture's
    // one.
    ZV5StoreBuilder empty;
    empty.insert(QStringLiteral("Currency"), QStringLiteral("EUR"));
    const QString package = empty.writePackage(packages, QStringLiteral("Empty.zelvadb"));
    // The store itself is valid, so opening succeeds; the absent library is only reported by the
    // import step below.
    const auto opened = ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(package));
    ASSERT_TRUE(opened);
    ZV5DocumentImporter importer(manager.get());
    QBError error;
    EXPECT_FALSE(importer.importManagedObjectContext(*opened, &error));
    EXPECT_EQ(error.code(), ZV5StoreErrorNotAStore);
}

TEST_F(ZV5DocumentImporterTests, theImportReplacesTheInitialDataAndCarriesTheDocumentData)
{
    // In v5 this number belongs to the library. The import moves it to the company, where the last
    // check of this test finds it.
    library5->setValue(QStringLiteral("nextInvoiceNumber"), QStringLiteral("F-42"));
    library5->setValue(QStringLiteral("lastModificationDate"), QDateTime(QDate(2019, 5, 1), QTime(8, 0), Qt::UTC));
    ZV5ManagedObject* food = builder.insert(QStringLiteral("Category"), QStringLiteral("FOOD"));
    food->setValue(QStringLiteral("name"), QStringLiteral("Food"));
    food->setValue(QStringLiteral("lastModificationDate"), QDateTime(QDate(2018, 1, 2), QTime(3, 4), Qt::UTC));
    ZV5ManagedObject* bread = builder.insert(QStringLiteral("Category"), QStringLiteral("BREAD"));
    ZV5ManagedObject* rye = builder.insert(QStringLiteral("Category"), QStringLiteral("RYE"));
    // Builds the chain FOOD, BREAD, RYE. Three levels show that the import descends through the
    // tree and does not stop at the direct children.
    bread->addObject(QStringLiteral("categories"), rye);
    food->addObject(QStringLiteral("categories"), bread);
    library5->addObject(QStringLiteral("categories"), food);
    // A v5 deletion record is an object with an ID and a date. It comes over as an entry in the
    // manager's deletedIDs, not as a model object.
    ZV5ManagedObject* deleted = builder.insert(QStringLiteral("DeletedObject"), QStringLiteral("GONE"));
    deleted->setValue(QStringLiteral("date"), QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC));
    ZV5ManagedObject* account = addAccount(QStringLiteral("ACC"));
    // No account type is set on the v5 side: the presence of this info is what the credit card
    // type is checked against. The imported info does not keep the ID "CC" but gets one made from
    // the account's, "ACC-CreditCardAccount".
    account->setObject(QStringLiteral("creditCardAccountInfo"), builder.insert(QStringLiteral("CreditCardAccountInfo"), QStringLiteral("CC")));

    ASSERT_FALSE(library->currencies().isEmpty());
    // Remembered before the import, so that this very object can be asked afterwards whether it
    // was deleted.
    ZVCurrency* initialCurrency = library->currencies().first();
    QBError error;
    ASSERT_TRUE(convert(&error)) << error.message().toStdString();
    EXPECT_TRUE(initialCurrency->isDeleted());
    // Exactly one currency is left: the initial ones are gone and only the document's euro
    // remains.
    ASSERT_EQ(library->currencies().size(), 1);
    EXPECT_EQ(library->currencies().first()->ID(), QStringLiteral("EUR"));
    ASSERT_EQ(library->categories().size(), 1);
    ZVCategory* importedFood = library->categories().first();
    EXPECT_EQ(importedFood->name(), QStringLiteral("Food"));
    ASSERT_EQ(importedFood->categories().size(), 1);
    EXPECT_EQ(importedFood->categories().first()->categories().value(0)->ID(), QStringLiteral("RYE"));
    // The setters stamp their own date; the store's dates win at the end.
    EXPECT_EQ(importedFood->lastModificationDate(), QDateTime(QDate(2018, 1, 2), QTime(3, 4), Qt::UTC));
    EXPECT_EQ(library->lastModificationDate(), QDateTime(QDate(2019, 5, 1), QTime(8, 0), Qt::UTC));
    // The library object is kept and filled, not replaced: the same pointer now answers with the
    // v5 library's ID.
    EXPECT_EQ(library->ID(), QStringLiteral("LIB"));
    ASSERT_EQ(library->accounts().size(), 1);
    auto* importedAccount = dynamic_cast<ZVAccount*>(library->accounts().first());
    ASSERT_TRUE(importedAccount);
    EXPECT_EQ(importedAccount->type(), ZVAccountType::creditCardAccount());
    EXPECT_EQ(importedAccount->creditCardAccountInfo()->ID(), QStringLiteral("ACC-CreditCardAccount"));
    EXPECT_EQ(importedAccount->currency()->ID(), QStringLiteral("EUR"));
    EXPECT_EQ(manager->deletedIDs().value(QStringLiteral("GONE")), QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC));
    ASSERT_FALSE(ZVLibraryInvoicing::of(library).companies().isEmpty());
    // No currency of its own: the library's first, the imported one.
    EXPECT_EQ(ZVLibraryInvoicing::of(library).companies().first()->currency(), library->firstCurrency());
    EXPECT_EQ(ZVLibraryInvoicing::of(library).companies().first()->nextInvoiceNumber(), QStringLiteral("F-42"));
}

TEST_F(ZV5DocumentImporterTests, aLoopingTreeStopsWhereItMeetsItself)
{
    // A contains B and B contains A. The import must end with A holding B and B holding nothing,
    // instead of recursing without end.
    ZV5ManagedObject* a = builder.insert(QStringLiteral("Category"), QStringLiteral("A"));
    ZV5ManagedObject* b = builder.insert(QStringLiteral("Category"), QStringLiteral("B"));
    a->addObject(QStringLiteral("categories"), b);
    b->addObject(QStringLiteral("categories"), a);
    library5->addObject(QStringLiteral("categories"), a);
    ASSERT_TRUE(convert());
    ASSERT_EQ(library->categories().size(), 1);
    EXPECT_EQ(library->categories().first()->categories().size(), 1);
    EXPECT_TRUE(library->categories().first()->categories().first()->categories().isEmpty());
}

// The splits take the stored amounts; extra splits make up the difference to the totals.
TEST_F(ZV5DocumentImporterTests, missingSplitsBalanceTheTransactionsTotals)
{
    // Amounts are written as text so that they become exact decimals. A null pointer leaves the
    // attribute out of the store, which differs from storing 0.
    struct SplitValues {
        const char* amount;
        const char* withoutTaxes;
        const char* rate;
    };
    struct Case {
        const char* name;
        SplitValues total;
        QList<SplitValues> splits;
        // The suffix is the part of an extra split's ID after the transaction's ID, so
        // "T1/Missing" is listed as "/Missing". A dash stands for a value that is not set.
        QStringList extras; // "<suffix> <amount> <withoutTaxes or -> <rate or ->"
    };
    // With 60 of 100 covered, one split of 40 is added. For 120 with 100 before taxes, a split of
    // 120 without its own untaxed amount counts as 120 untaxed, which is 20 too much. The pair 20
    // (untaxed 0) and -20 (untaxed -20) corrects that and adds nothing to the amount. For -5 with
    // 5 untaxed, a split of 5 first needs -10, which brings both sums to -5; then the pair -10
    // (untaxed 0) and 10 (untaxed 10) lifts the untaxed sum to 5.
    const QList<Case> cases = {
        {"splits that cover the total", {"100", nullptr, nullptr}, {{"60", nullptr, nullptr}, {"40", nullptr, nullptr}}, {}},
        {"one split short", {"100", nullptr, nullptr}, {{"60", nullptr, nullptr}}, {QStringLiteral("/Missing 40 - -")}},
        {"no split", {"50", nullptr, nullptr}, {}, {QStringLiteral("/Missing 50 - -")}},
        {"nothing at all", {"0", nullptr, nullptr}, {}, {}},
        {"a shared taxes rate", {"120", nullptr, "0.2"}, {{"100", nullptr, "0.2"}}, {QStringLiteral("/Missing 20 - 0.2")}},
        {"taxes left uncovered", {"120", "100", nullptr}, {{"120", nullptr, nullptr}},
         {QStringLiteral("/MissingTaxes 20 0 -"), QStringLiteral("/MissingTaxes2 -20 - -")}},
        {"different signs", {"-5", "5", nullptr}, {{"5", nullptr, nullptr}},
         {QStringLiteral("/Missing -10 - -"), QStringLiteral("/MissingTaxes -10 0 -"), QStringLiteral("/MissingTaxes2 10 - -")}},
    };
    auto set = [](ZV5ManagedObject* object, const SplitValues& values) {
        if (values.amount)
            object->setValue(QStringLiteral("amount"), ZV5StoreBuilder::decimal(values.amount));
        if (values.withoutTaxes)
            object->setValue(QStringLiteral("amountWithoutTaxes"), ZV5StoreBuilder::decimal(values.withoutTaxes));
        if (values.rate)
            object->setValue(QStringLiteral("taxesRate"), ZV5StoreBuilder::decimal(values.rate));
    };
    ZV5ManagedObject* account = addAccount(QStringLiteral("ACC"));
    // All cases share one store and one import. The index in the ID, T0 for the first case, links
    // each transaction to its case again after the conversion.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        ZV5ManagedObject* transaction = builder.insert(QStringLiteral("Transaction"), QStringLiteral("T%1").arg(i));
        set(transaction, cases[i].total);
        for (const SplitValues& values : cases[i].splits) {
            ZV5ManagedObject* split = builder.insert(QStringLiteral("TransactionSplit"));
            set(split, values);
            transaction->addObject(QStringLiteral("splits"), split);
        }
        account->addObject(QStringLiteral("transactions"), transaction);
    }
    ASSERT_TRUE(convert());
    // The raw getters return NaN for a value that is not set, which keeps it apart from the 0
    // expected in the "/MissingTaxes" rows.
    auto text = [](const QBDecimal& d) { return d.isNaN() ? QStringLiteral("-") : d.toString(); };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto* transaction = manager->objectWithID<ZVTransaction>(QStringLiteral("T%1").arg(i));
        ASSERT_TRUE(transaction);
        QStringList extras;
        // Only added splits have an ID starting with the transaction's ID and a slash; the stored
        // ones are left out here.
        for (const ZVAbstractTransactionSplit* split : transaction->splits())
            if (split->ID().startsWith(transaction->ID() + QLatin1Char('/')))
                extras << QStringLiteral("%1 %2 %3 %4").arg(split->ID().mid(transaction->ID().size()), text(split->rawAmount()),
                                                            text(split->rawAmountWithoutTaxes()), text(split->rawTaxesRate()));
        // Compares lists, so the order of the added splits counts as well as their values.
        EXPECT_EQ(extras, cases[i].extras);
        // Stored splits must all arrive beside the added ones; none may be merged or dropped.
        EXPECT_EQ(transaction->splits().size(), cases[i].splits.size() + cases[i].extras.size());
    }
}

TEST_F(ZV5DocumentImporterTests, occurrencesOfASchedulesNeverImportedAreGone)
{
    ZV5ManagedObject* account = addAccount(QStringLiteral("ACC"));
    // This schedule is in the store but not in the library's list, so the import does not bring it
    // over.
    ZV5ManagedObject* orphanSchedule = builder.insert(QStringLiteral("ScheduledTransaction"), QStringLiteral("LOST"));
    ZV5ManagedObject* schedule = builder.insert(QStringLiteral("ScheduledTransaction"), QStringLiteral("KEPT"));
    schedule->setObject(QStringLiteral("account"), account);
    library5->addObject(QStringLiteral("scheduledTransactions"), schedule);
    // Both occurrences are also listed in the account, so both can be reached from there. What
    // separates them is whether their schedule is imported.
    for (ZV5ManagedObject* owner : {orphanSchedule, schedule}) {
        ZV5ManagedObject* occurrence = builder.insert(QStringLiteral("Transaction"), owner->ID() + QStringLiteral("-0"));
        occurrence->setValue(QStringLiteral("occurrence"), 0);
        occurrence->setValue(QStringLiteral("status"), ZV5StoreBuilder::status(QStringLiteral("ImportedStatus")));
        occurrence->setValue(QStringLiteral("amount"), ZV5StoreBuilder::decimal("1"));
        owner->addObject(QStringLiteral("transactions"), occurrence);
        account->addObject(QStringLiteral("transactions"), occurrence);
    }
    ASSERT_TRUE(convert());
    auto* lost = manager->objectWithID<ZVTransaction>(QStringLiteral("LOST-0"));
    // Either outcome is accepted: the occurrence was not created, or it was created and then
    // deleted.
    EXPECT_TRUE(!lost || lost->isDeleted());
    auto* kept = manager->objectWithID<ZVTransaction>(QStringLiteral("KEPT-0"));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_EQ(kept->scheduledTransaction(), manager->objectWithID(QStringLiteral("KEPT")));
    // The older "ImportedStatus" reads as Created.
    EXPECT_EQ(kept->status(), ZVTransactionStatus::createdStatus());
}

// The normal load clears a frequency unit no calendar knows; the v5 import does
// the same, so the schedule makes its first occurrence and stops.
TEST_F(ZV5DocumentImporterTests, aScheduleFrequencyOfAnUnknownUnitComesOverAsNone)
{
    ZV5ManagedObject* account = addAccount(QStringLiteral("ACC"));
    ZV5ManagedObject* schedule = builder.insert(QStringLiteral("ScheduledTransaction"), QStringLiteral("ODD"));
    schedule->setObject(QStringLiteral("account"), account);
    schedule->setValue(QStringLiteral("frequency"), QVariant::fromValue(QBDuration(9, 1)));
    schedule->setValue(QStringLiteral("date"), QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    library5->addObject(QStringLiteral("scheduledTransactions"), schedule);
    ASSERT_TRUE(convert());
    auto* imported = manager->objectWithID<ZVScheduledTransaction>(QStringLiteral("ODD"));
    ASSERT_TRUE(imported);
    // The frequency must be absent, not present with a unit that cannot be used.
    EXPECT_FALSE(imported->rawFrequency().has_value());
    // The limit lies ten years after the schedule's date, so a frequency that still worked would
    // have time to make more occurrences. A next index of 1 shows that only occurrence 0 was made.
    imported->createTransactions(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    EXPECT_EQ(imported->nextOccurrence(), 1);
}

// Reuses the importer fixture, with its builder and temporary folder, for tests that go through
// ZV5DocumentReader.
class ZV5DocumentReaderTests : public ZV5DocumentImporterTests {
protected:
    // Runs once, before the suite's first test, so the handler plugin is registered by the time an
    // import has to create a handler.
    static void SetUpTestSuite() { QBFolderDocumentSynchronizationHandler::registerPlugin(); }
};

// A received file must not start uploading: the handler comes over inactive, its date kept.
TEST_F(ZV5DocumentReaderTests, aLockedStoreImportsNothingAndHandlersComeOverInactive)
{
    const QDateTime synchronized(QDate(2020, 2, 2), QTime(2, 2), Qt::UTC);
    // Password and synchronization settings are both store metadata, not objects, so they are set
    // directly on the builder's context. The handler's values go through the transformer to get
    // the form a v5 store keeps them in.
    builder.context.setMetadata({
        {QStringLiteral("password"), QB::SHA1(QStringLiteral("right"))},
        {QStringLiteral("QBiCloudDocumentSynchronizationHandler"),
         ZV5ValueTransformer::transformedValue(QVariantMap{{QStringLiteral("active"), true},
                                                           {QStringLiteral("lastSynchronizationDate"), synchronized}})},
    });
    const QUrl url = QUrl::fromLocalFile(builder.writePackage(packages));
    ZV5DocumentReader wrong;
    // Opening succeeds even with the wrong password, here wrong only in its first letter's case.
    // The reader is then locked, and it is importInto that refuses.
    ASSERT_TRUE(wrong.open(url, QStringLiteral("Right")));
    EXPECT_TRUE(wrong.isLocked());
    QBError error;
    EXPECT_FALSE(wrong.importInto(*manager, &error));

    ZV5DocumentReader right;
    ASSERT_TRUE(right.open(url, QStringLiteral("right")));
    EXPECT_FALSE(right.isLocked());
    ASSERT_TRUE(right.importInto(*manager, &error)) << error.message().toStdString();
    ASSERT_EQ(manager->synchronizationHandlers().size(), 1);
    const QBDocumentSynchronizationHandler* handler = manager->synchronizationHandlers().first();
    EXPECT_FALSE(handler->isActive());
    EXPECT_EQ(handler->lastSynchronizationDate(), synchronized);
    // The reader still reports the handler that was active in the v5 store, although its imported
    // counterpart is inactive. A caller can thus tell that synchronization was on before.
    EXPECT_EQ(right.activeSynchronizationHandlers().size(), 1);
}
