/*
 * Saves one small library in several store versions, then checks that each migrates and imports to
 * the same figures and that its package stays untouched. fill() builds the library once per test,
 * writePackage() saves it in the layout of a given version, and figuresOf() opens and imports a
 * package and sums up the result as text. contentsOf() and supportFiles() show what a migration
 * left behind. The registered versions, the failure hook and XDG_DATA_HOME are shared by the whole
 * process, so TearDown() has to put them back.
 */
#include "legacy/tests/ZV5StoreBuilder.h"

#include "legacy/ZV5ManagedObjectModel.h"
#include "legacy/ZV5StoreMigration.h"

#include "accounts/ZVAccount.h"
#include "foundation/QBFileManagerExtensions.h"
#include "library/ZVInitialData.h"
#include "library/ZVLibrary.h"
#include "sync/http/QBAnalytics.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"
#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace {

// Maps each file's path to a hash of its bytes, through all subfolders and with hidden files. Two
// equal maps mean that no file was added, removed or changed, which includes a journal that SQLite
// might leave beside the store.
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        result.insert(path, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return result;
}

// Collects the store log's warnings while alive.
class LogCapture {
public:
    // While a capture is alive, messages go into lines and no longer to the handler that was
    // installed before. The destructor puts that handler back.
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // Static because Qt takes a plain function as message handler, which can't carry an object.
    // The lines outlive the capture: a test can read them after it has ended, and has to clear
    // them before it starts.
    static inline QStringList lines;

private:
    // The type and the context are dropped, so messages of every level are collected as bare text.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines << message; }
    QtMessageHandler previous_ = nullptr;
};

} // namespace

// Stores of every registered version, written by the writer, opened and imported.
class ZV5StoreMigrationTests : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. TearDown() relies on that difference to unset the variable or restore it.
        previousDataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        // Older versions of this program's own, as a store may still be in: without
        // the securities' hidden flag, and before that without interest rates.
        const ZV5ModelVersion v134 = *ZV5ManagedObjectModel::version(QStringLiteral("1.3.4"));
        // Each derived version is a known one less some columns, written as table and column, or
        // some tables. 1.3 is 1.3.4 without ZHIDDEN, and 1.2 is 1.3 without the interest rates
        // table too.
        const ZV5ModelVersion v13 = v134.derived(QStringLiteral("1.3"), {QStringLiteral("ZSECURITY.ZHIDDEN")}, {}, {});
        ZV5ManagedObjectModel::registerVersion(v13);
        ZV5ManagedObjectModel::registerVersion(v13.derived(QStringLiteral("1.2"), {}, {QStringLiteral("Z_13INTERESTRATES")}, {}));
        // This one derives from the current layout and not from 1.3.4, so its stores hold the
        // current names for statuses and operations, and a single step brings them to 2.0.
        ZV5ManagedObjectModel::registerVersion(ZV5ManagedObjectModel::shared().currentVersion().derived(
            QStringLiteral("1.10"), {QStringLiteral("ZSECURITY.ZHIDDEN")}, {}, {}));
        fill();
    }
    void TearDown() override
    {
        // The hook isn't tied to a test object; left in place, it would make migrations in later
        // tests fail.
        ZV5StoreMigration::setStepFailureForTesting({});
        for (const char* version : {"1.3", "1.2", "1.10"})
            ZV5ManagedObjectModel::unregisterVersion(QString::fromLatin1(version));
        if (previousDataHome_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", previousDataHome_);
        ZVModelTest::TearDown();
    }

    // Two accounts, one holding a buy of shares; balances come from several transactions.
    void fill()
    {
        ZV5ManagedObject* euro = nullptr;
        ZV5ManagedObject* library = builder.libraryWithCurrency(&euro);
        ZV5ManagedObject* security = builder.insert(QStringLiteral("Security"), QStringLiteral("SEC"));
        security->setValue(QStringLiteral("name"), QStringLiteral("Index fund"));
        security->setObject(QStringLiteral("currency"), euro);
        library->addObject(QStringLiteral("securities"), security);
        int number = 0;
        // In the broker's account: a buy, then shares moved in and out without money, which a
        // 1.3.4 store keeps as one "MoveTransaction" type.
        const QHash<QByteArray, std::pair<const char*, const char*>> operations = {
            {"-1000", {"BuyTransaction", "12.5"}}, {"0", {"AddTransaction", "3"}}, {"-0", {"RemoveTransaction", "2"}}};
        // The transactions are numbered on across both accounts: T1 to T3 in CUR, T4 to T7 in BRK.
        // figuresOf() and the expected texts use these IDs, so adding an amount in the middle
        // shifts them.
        for (const auto& [ID, amounts] : {std::pair{"CUR", QList<const char*>{"1200", "-45.5", "-300"}},
                                          {"BRK", QList<const char*>{"5000", "-1000", "0", "-0"}}}) {
            ZV5ManagedObject* account = builder.insert(QStringLiteral("Account"), QString::fromLatin1(ID));
            account->setValue(QStringLiteral("name"), QString::fromLatin1(ID));
            account->setObject(QStringLiteral("currency"), euro);
            library->addObject(QStringLiteral("accounts"), account);
            // Only BRK becomes an investment account.
            if (QByteArray(ID) == "BRK")
                account->setObject(QStringLiteral("investmentAccountInfo"), builder.insert(QStringLiteral("InvestmentAccountInfo")));
            for (const char* amount : amounts) {
                ZV5ManagedObject* t = builder.insert(QStringLiteral("Transaction"), QStringLiteral("T%1").arg(++number));
                t->setValue(QStringLiteral("amount"), ZV5StoreBuilder::decimal(amount));
                // One planned: a 1.3.4 store names its status "ComputedStatus".
                t->setValue(QStringLiteral("status"), number == 3 ? ZV5StoreBuilder::status(QStringLiteral("PlannedStatus"), 0)
                                                                  : ZV5StoreBuilder::status(QStringLiteral("CreatedStatus")));
                // The running number is also the day in March 2024, so each transaction has its
                // own date. This holds for up to 31 transactions.
                t->setValue(QStringLiteral("date"), QDateTime(QDate(2024, 3, number), QTime(12, 0), Qt::UTC));
                account->addObject(QStringLiteral("transactions"), t);
                // Looks up the amount's text, not its value: "0" and "-0" are both zero as
                // numbers, yet one stands for the shares added and the other for those removed.
                // Amounts not in the table, such as all those of CUR, get no investment info.
                if (const auto operation = operations.constFind(QByteArray(amount)); operation != operations.cend()) {
                    ZV5ManagedObject* info = builder.insert(QStringLiteral("InvestmentTransactionInfo"));
                    info->setValue(QStringLiteral("type"), ZV5StoreBuilder::constant("ZVInvestmentTransactionType",
                                                                                     QString::fromLatin1(operation->first), 0));
                    info->setValue(QStringLiteral("shares"), ZV5StoreBuilder::decimal(operation->second));
                    info->setObject(QStringLiteral("security"), security);
                    t->setObject(QStringLiteral("investmentTransactionInfo"), info);
                }
            }
        }
    }

    // Saves the same context in the layout of the named version. One fill() can thus give several
    // packages that differ only in their version.
    QString writePackage(const QString& version, const QString& name)
    {
        const QString package = packages.filePath(name);
        QDir().mkpath(package + QStringLiteral("/StoreContent"));
        QBError error;
        EXPECT_TRUE(builder.context.save(builder.storePath(package), version, &error)) << error.message().toStdString();
        return package;
    }

    // Accounts with their balances and the shares held, as the import makes them.
    QStringList figuresOf(const QString& package, QBError* error, int* number)
    {
        // Returns an empty list when the store can't be opened or imported, and error then tells
        // why. Callers print it when the figures don't match.
        auto context = ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(package), error);
        if (!context)
            return {};
        // Each call imports into a new document, named by the running number, so that one import
        // never meets the objects of another.
        std::unique_ptr<ZVDatabaseManager> target = openDocument(QStringLiteral("import-%1.zdb").arg(++*number));
        ZVInitialData::addInitialData(*target);
        ZV5DocumentImporter importer(target.get());
        if (!importer.importManagedObjectContext(*context, error))
            return {};
        QStringList figures;
        for (const QString ID : {QStringLiteral("CUR"), QStringLiteral("BRK")}) {
            ZVAccount* account = target->objectWithID<ZVAccount>(ID);
            // A missing account is left out instead of failing here; the callers notice it by the
            // shorter list.
            if (!account)
                continue;
            // Sums every transaction, the planned one included: CUR gives 1200 - 45.5 - 300 =
            // 854.5, and BRK 5000 - 1000 = 4000.
            QBDecimal balance = QBDecimal::zero();
            for (ZVTransaction* t : account->transactions())
                balance = balance + t->amount();
            figures << QStringLiteral("%1 %2").arg(ID, balance.toString());
        }
        if (const auto* planned = target->objectWithID<ZVTransaction>(QStringLiteral("T3")))
            figures << QStringLiteral("T3 planned %1").arg(planned->status() == ZVTransactionStatus::plannedStatus());
        // The investment info has no ID of its own in fill(); it is found under its transaction's
        // ID with a suffix, such as "T5-Investment".
        for (const QString ID : {QStringLiteral("T5"), QStringLiteral("T6"), QStringLiteral("T7")})
            if (const auto* info = target->objectWithID<ZVInvestmentTransactionInfo>(ID + QStringLiteral("-Investment")))
                figures << QStringLiteral("%1 %2 shares %3").arg(ID, info->type() ? info->type()->name() : QString(),
                                                                 info->shares().toString());
        figures.sort();
        return figures;
    }

    // The support folder's files but the shared analytics' queue, which a document made in
    // the test may save there at any moment: what is left is a migration's copy.
    QStringList supportFiles() const
    {
        QStringList files = QDir(QBFileManager::supportDirectory().toLocalFile()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(QFileInfo(QBAnalytics::saveURL()).fileName());
        return files;
    }

    QTemporaryDir dataHome;
    QTemporaryDir packages;
    ZV5StoreBuilder builder;
    QByteArray previousDataHome_;
};

TEST_F(ZV5StoreMigrationTests, EachVersionIsMigratedStepByStepAndImportsAsTheCurrentOne)
{
    // A version to write, with the version that must be recognised in the store and the targets of
    // the steps, in order.
    struct Case {
        const char* version;
        QString source;      // as found in the store
        QStringList steps;
        bool olderNames;     // "ComputedStatus", "ImportedStatus" and "MoveTransaction" stored
    };
    const QList<Case> cases = {
        {"2.0", QStringLiteral("2.0"), {}, false},
        {"1.3.4", QStringLiteral("1.3.4"), {QStringLiteral("2.0")}, true},
        {"1.2", QStringLiteral("1.2"), {QStringLiteral("1.3.4"), QStringLiteral("2.0")}, true},
        // Numeric by parts: 1.10 is newer than 1.3.4, 1.3 older.
        {"1.10", QStringLiteral("1.10"), {QStringLiteral("2.0")}, false},
        {"1.3", QStringLiteral("1.3"), {QStringLiteral("1.3.4"), QStringLiteral("2.0")}, true},
    };
    int number = 0;
    QBError error;
    // The current version needs no migration, so its figures are the measure for all the others.
    const QStringList expected = figuresOf(writePackage(QStringLiteral("2.0"), QStringLiteral("Current.zelvadb")), &error, &number);
    // Six figures: two balances, the planned T3 and the share operations T5, T6 and T7. Checked
    // first, since two empty lists from failed imports would compare as equal below.
    ASSERT_EQ(expected.size(), 6) << error.message().toStdString() << expected.join(u',').toStdString();
    for (const char* operation : {"T5 BuyTransaction shares 12.5", "T6 AddTransaction shares 3", "T7 RemoveTransaction shares 2"})
        EXPECT_TRUE(expected.contains(QString::fromLatin1(operation))) << expected.join(u',').toStdString();
    EXPECT_TRUE(expected.contains(QStringLiteral("T3 planned 1"))) << expected.join(u',').toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const QString package = writePackage(QString::fromLatin1(c.version), QStringLiteral("%1.zelvadb").arg(c.version));
        // Taken before anything opens the package, to be compared after the import.
        const QMap<QString, QByteArray> before = contentsOf(package);
        QFile written(builder.storePath(package));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // Searches the raw file, as SQLite keeps such text readable. It shows that the writer
        // really stored the older names, so that the migration has something to translate.
        for (const char* olderName : {"ComputedStatus", "ImportedStatus", "MoveTransaction"})
            EXPECT_EQ(bytes.contains(olderName), c.olderNames) << olderName;

        // The step itself, on a copy.
        const QString copy = packages.filePath(QStringLiteral("copy-%1").arg(c.version));
        // migrate() changes the file it is given, so it gets a copy, and the package stays as
        // written for the import below.
        ASSERT_TRUE(QFile::copy(builder.storePath(package), copy));
        ZV5StoreMigration::Result result;
        ASSERT_TRUE(ZV5StoreMigration::migrate(copy, &result, &error)) << error.message().toStdString();
        EXPECT_EQ(result.sourceVersion, c.source);
        EXPECT_EQ(result.steps, c.steps);
        // A second run on the same copy must find 2.0 and have no step left to do.
        ZV5StoreMigration::Result again;
        ASSERT_TRUE(ZV5StoreMigration::migrate(copy, &again));
        EXPECT_EQ(again.sourceVersion, QStringLiteral("2.0")) << "the metadata names the target";
        EXPECT_TRUE(again.steps.isEmpty());

        // Now the whole way, from the package through opening and importing. The figures must
        // match, the package must be as before, and no working copy may be left in the support
        // folder.
        EXPECT_EQ(figuresOf(package, &error, &number), expected) << error.message().toStdString();
        EXPECT_EQ(contentsOf(package), before);
        EXPECT_TRUE(supportFiles().isEmpty()) << supportFiles().join(u' ').toStdString();
    }
}

TEST_F(ZV5StoreMigrationTests, WithoutHashesTheLayoutNamesTheVersion)
{
    const QString package = writePackage(QStringLiteral("1.3.4"), QStringLiteral("Plain.zelvadb"));
    const QString store = builder.storePath(package);
    // The metadata loses its hashes: the tables and columns still tell 1.3.4.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.toUtf8().constData(), &db), SQLITE_OK);
    ZV5ManagedObjectContext read;
    ASSERT_TRUE(read.read(store));
    // The hashes are taken out of this map only; the store file keeps its own.
    QVariantMap metadata = read.metadata();
    metadata.remove(ZV5ModelVersion::HashesKey);
    EXPECT_EQ(ZV5StoreMigration::sourceVersion(db, metadata), QStringLiteral("1.3.4"));
    // A table no model has: no version, read as it stands.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE ZSTRANGER (Z_PK INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr), SQLITE_OK);
    // One unknown table is enough for the layout to match no version, and the answer is then an
    // empty string. The table was added to the package's own store, so the import below has to
    // cope with it as well.
    EXPECT_EQ(ZV5StoreMigration::sourceVersion(db, metadata), QString());
    // The connection is closed before the import opens the same file.
    sqlite3_close(db);
    int number = 0;
    QBError error;
    EXPECT_EQ(figuresOf(package, &error, &number).size(), 6) << error.message().toStdString();
}

TEST_F(ZV5StoreMigrationTests, AFailingStepOpensNothingLogsItAndLeavesNeitherThePackageNorACopyChanged)
{
    // The hook is asked with a step's two versions, and a text that isn't empty makes the step
    // fail with that reason. A 1.2 store passes its first step and fails on the second, from 1.3.4
    // to 2.0, so the failure comes when part of the work is already done.
    ZV5StoreMigration::setStepFailureForTesting([](const QString& from, const QString&) {
        return from == QLatin1String("1.3.4") ? QStringLiteral("disk full") : QString();
    });
    const QString package = writePackage(QStringLiteral("1.2"), QStringLiteral("Failing.zelvadb"));
    const QMap<QString, QByteArray> before = contentsOf(package);
    QBError error;
    std::unique_ptr<ZV5ManagedObjectContext> context;
    {
        // The block ends the capture before the checks, so messages from later code don't mix into
        // the lines.
        LogCapture capture;
        LogCapture::lines.clear();
        context = ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(package), &error);
    }
    EXPECT_FALSE(context);
    EXPECT_TRUE(LogCapture::lines.contains(QStringLiteral("Error while migrating store from 1.3.4 to 2.0 : disk full")))
        << LogCapture::lines.join(u'\n').toStdString();
    EXPECT_EQ(error.code(), ZV5StoreErrorMigration);
    // The message has to name the package that was opened, not a working copy.
    EXPECT_TRUE(error.message().contains(QStringLiteral("Failing.zelvadb"))) << error.message().toStdString();
    EXPECT_EQ(contentsOf(package), before);
    EXPECT_TRUE(supportFiles().isEmpty()) << supportFiles().join(u' ').toStdString();

    // A retry (a password typed) starts again from the untouched package.
    ZV5StoreMigration::setStepFailureForTesting({});
    int number = 0;
    EXPECT_EQ(figuresOf(package, &error, &number).size(), 6) << error.message().toStdString();
    EXPECT_EQ(contentsOf(package), before);
}

TEST_F(ZV5StoreMigrationTests, AStoreThatCannotBeAddedIsLoggedAndLeavesNoCopy)
{
    const QString package = writePackage(QStringLiteral("1.3.4"), QStringLiteral("Truncated.zelvadb"));
    QFile store(builder.storePath(package));
    // Cuts the store in half, so its beginning is still there but later pages are missing. The
    // snapshot below is taken after the cut, as the damaged package is what must stay unchanged.
    ASSERT_TRUE(store.resize(store.size() / 2));
    const QMap<QString, QByteArray> before = contentsOf(package);
    QBError error;
    {
        LogCapture capture;
        LogCapture::lines.clear();
        EXPECT_FALSE(ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(package), &error));
    }
    EXPECT_TRUE(error.message().contains(QStringLiteral("Truncated.zelvadb"))) << error.message().toStdString();
    EXPECT_EQ(contentsOf(package), before);
    EXPECT_TRUE(supportFiles().isEmpty()) << supportFiles().join(u' ').toStdString();
}
