/*
 * Opens v5 packages, v4 archives and one current file through ZVDocument and checks the resulting
 * database, the conversion alerts and the errors. A test builds its input with ZV5StoreBuilder or
 * the v4 fixtures, writes it to a temporary folder and opens it with readFromURL(), or with
 * openInBackground() to load it on a worker while the event loop runs. The later tests take an
 * older package through the open panel and the File Open command. The reader factory, shared
 * document controller, message handler and user defaults belong to the whole process, so whoever
 * changes them here puts them back or clears them.
 */
#include "legacy/screens/ZVLegacyDocumentReaders.h"

#include "shell/ZVDocument.h"
#include "shell/ZVDocumentOpenPanel.h"
#include "shell/ZVDocumentWindow.h"

#include "legacy/tests/ZV4Fixtures.h"
#include "legacy/tests/ZV5StoreBuilder.h"
#include "legacy/ZV5StoreMigration.h"
#include "transactions/ZVTransaction.h"
#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "document/QBDocumentController.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBUndoManager.h"

#include "platform/QBUserDefaults.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <optional>

#include <gtest/gtest.h>

namespace {

// Warnings that name a thread: an observer added, a timer started or an object
// used on the wrong one.
QStringList* threadWarnings = nullptr;
// The handler that was installed before the capture; messages are passed on to it.
QtMessageHandler previousHandler = nullptr;
// Qt takes a plain function as its message handler, without captured state, which is why the list
// and the previous handler are globals.
void captureThreadWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // In the numbering of QtMsgType information messages come after warnings, so they are caught
    // too if they mention a thread; only debug messages fall below the limit. A null list switches
    // the capture off.
    if (threadWarnings && type >= QtWarningMsg && message.contains(QStringLiteral("thread"), Qt::CaseInsensitive))
        threadWarnings->append(message);
    // Caught or not, the message goes on, so the test's log loses nothing.
    previousHandler(type, context, message);
}

// Records the conversion alert and the errors instead of showing them, and empties the work a
// document does at launch, so that the database holds what the conversion put there.
class ConvertingDocument : public ZVDocument {
public:
    ConvertingDocument() { setAutosaveDelay(-1); }
    QStringList conversionAlerts;
    QList<QBError> presentedErrors;
    void presentError(const QBError& error) override { presentedErrors << error; }

protected:
    void showConversionAlert(const QString& fileName) override { conversionAlerts << fileName; }
    void runLaunchBlocks() override {}
    void launchImportDataProviders() override {}
    void checkBankConnections() override {}
    void updatePlannedTransactionsStatus() override {}
};

// Each test gets a fresh builder and folder, while the reader registration is shared by the
// process and therefore set up and cleared around every test.
class ZVLegacyDocumentReadersTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes the folder synchronization known, which the synchronization test expects to find
        // named after a conversion.
        QBFolderDocumentSynchronizationHandler::registerPlugin();
        ZVLegacyDocumentReaders::registerReaders();
    }
    // Clears the factory, so SetUp() has to register the readers again for the next test.
    void TearDown() override { ZVLegacyDocumentFormats::setReaderFactory({}); }

    // Opens in the background, the progress window at once; runs the loop until the end.
    static QBError openInBackground(ZVDocument& document, const QUrl& url, bool* progressShown)
    {
        // Without a delay the progress window exists as soon as the call returns. With one, these
        // small files could be loaded before it ever showed.
        document.setLoadingProgressDelay(0);
        // The optional tells "not finished" from "finished without error", since success is
        // reported as a null error.
        std::optional<QBError> result;
        // The window is looked up right after this call and before the event loop runs, because it
        // is gone once loading has ended.
        document.readFromURLInBackground(url, [&](const QBError& error) { result = error; });
        *progressShown = document.loadingProgressWindow() != nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        // After a timeout this returns a blank error, which callers would read as success; the
        // failed EXPECT above still fails the test.
        return result.value_or(QBError());
    }

    // Returns the path of the written file. The file is closed on return, so a reader finds its
    // full content.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir folder;
    ZV5StoreBuilder builder;
};

TEST_F(ZVLegacyDocumentReadersTests, aProtectedV5PackageOpensThroughTheDocumentWithItsPrintSettings)
{
    ZV5ManagedObject* library = builder.libraryWithCurrency();
    ZV5ManagedObject* food = builder.insert(QStringLiteral("Category"), QStringLiteral("FOOD"));
    food->setValue(QStringLiteral("name"), QStringLiteral("Food"));
    library->addObject(QStringLiteral("categories"), food);
    const QVariantMap invoices{{QStringLiteral("orientation"), QStringLiteral("landscape")}, {QStringLiteral("scale"), 0.5}};
    // The password is stored as a SHA-1 hash, not as text, and the print settings as a transformed
    // value keyed by the name of the printed item.
    builder.context.setMetadata({
        {QStringLiteral("password"), QB::SHA1(QStringLiteral("secret"))},
        {QStringLiteral("printInfos"), ZV5ValueTransformer::transformedValue(QVariantMap{{QStringLiteral("Invoices"), invoices}})},
    });
    const QUrl url = QUrl::fromLocalFile(builder.writePackage(folder, QStringLiteral("Household.zelvadb")));

    ConvertingDocument document;
    QBError error;
    // Reading succeeds without the password; the document then reports itself protected until
    // unlock() is given the right one.
    ASSERT_TRUE(document.readFromURL(url, &error)) << error.message().toStdString();
    EXPECT_TRUE(document.isProtected());
    // The hash of "Secret" differs from that of "secret", so the case of the password counts.
    EXPECT_FALSE(document.unlock(QStringLiteral("Secret")));
    ASSERT_TRUE(document.unlock(QStringLiteral("secret")));

    ZVLibrary* converted = ZVLibrary::libraryOf(document.databaseManager());
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->categories().size(), 1);
    EXPECT_EQ(converted->categories().first()->name(), QStringLiteral("Food"));
    // The converted database must know the password itself, because the package's metadata is not
    // consulted when the new file is opened later.
    EXPECT_TRUE(document.databaseManager()->checkPassword(QStringLiteral("secret")));
    // With registration off, the user's edits after the conversion could not be undone.
    EXPECT_TRUE(document.databaseManager()->undoManager()->isUndoRegistrationEnabled());
    const QBPrintInfo* printInfo = document.printInfos().printInfoForName(QStringLiteral("Invoices"));
    ASSERT_NE(printInfo, nullptr);
    EXPECT_DOUBLE_EQ(printInfo->scalingFactor(), 0.5);
    EXPECT_EQ(printInfo->orientation(), QBPrintInfo::Orientation::Landscape);
    // Gives the event loop a pass before the alert is checked.
    QCoreApplication::processEvents();
    // The alert gets the bare file name, not the full path.
    EXPECT_EQ(document.conversionAlerts, QStringList{QStringLiteral("Household.zelvadb")});
}

TEST_F(ZVLegacyDocumentReadersTests, aPackageWithoutLibraryOpensNothingAndNamesTheFile)
{
    // A category that no library object refers to: the store is readable but has no root to
    // convert.
    builder.insert(QStringLiteral("Category"), QStringLiteral("ALONE"));
    const QUrl url = QUrl::fromLocalFile(builder.writePackage(folder, QStringLiteral("Empty.zelvadb")));
    ConvertingDocument document;
    QBError error;
    EXPECT_FALSE(document.readFromURL(url, &error));
    EXPECT_TRUE(error.message().contains(QStringLiteral("Empty.zelvadb"))) << error.message().toStdString();
    // A failed conversion must not announce itself as a conversion.
    EXPECT_TRUE(document.conversionAlerts.isEmpty());
}

TEST_F(ZVLegacyDocumentReadersTests, aV4ArchiveOpensConvertedThroughTheDocument)
{
    const QByteArray bytes = fixtureDocument({
        {"version", QString("4.0")},
        {"currencies", QVariantList{fixtureObject("Currency", {{"uniqueID", QString("EURO")}, {"code", QString("EUR")}, {"changeRate", 1.0}})}},
        {"accounts", QVariantList{fixtureAccount("A", "Bank")}},
    });
    const QString path = folder.filePath(QStringLiteral("Old Ledger.zelva"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed by hand because the file is still in scope when the document reads it; otherwise
    // buffered bytes could be missing from disk.
    file.close();

    ConvertingDocument document;
    QBError error;
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(path), &error)) << error.message().toStdString();
    EXPECT_FALSE(document.isProtected());
    // A single account and a single currency are enough to show that the archive's content reached
    // the current model.
    ZVLibrary* converted = ZVLibrary::libraryOf(document.databaseManager());
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->accounts().size(), 1);
    EXPECT_EQ(converted->accounts().first()->name(), QStringLiteral("Bank"));
    EXPECT_TRUE(document.databaseManager()->undoManager()->isUndoRegistrationEnabled());
}

TEST_F(ZVLegacyDocumentReadersTests, aV4ArchiveTheModelCannotHoldOpensNothingAndNamesTheFile)
{
    const QString path = folder.filePath(QStringLiteral("Nameless.zelva"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fixtureDocument({{"version", QString("4.0")}, {"accounts", QVariantList{fixtureAccount("A", "")}}}));
    file.close();
    ConvertingDocument document;
    QBError error;
    EXPECT_FALSE(document.readFromURL(QUrl::fromLocalFile(path), &error));
    EXPECT_TRUE(error.message().contains(QStringLiteral("Nameless.zelva"))) << error.message().toStdString();
}

TEST_F(ZVLegacyDocumentReadersTests, legacyFilesConvertInTheBackgroundWithTheProgressWindowOrFailNamingTheFile)
{
    // Two builders of its own, since one store needs a library object and the other must not have
    // one.
    ZV5StoreBuilder withLibrary;
    ZV5ManagedObject* library = withLibrary.libraryWithCurrency();
    ZV5ManagedObject* food = withLibrary.insert(QStringLiteral("Category"), QStringLiteral("FOOD"));
    food->setValue(QStringLiteral("name"), QStringLiteral("Food"));
    library->addObject(QStringLiteral("categories"), food);
    ZV5StoreBuilder withoutLibrary;
    withoutLibrary.insert(QStringLiteral("Category"), QStringLiteral("ALONE"));
    // The parent folders come first: QTemporaryDir creates only the last part of its template and
    // fails if the folder above is missing.
    QDir(folder.path()).mkdir(QStringLiteral("good"));
    QDir(folder.path()).mkdir(QStringLiteral("bad"));
    // writePackage() takes a QTemporaryDir, so each package gets one inside the fixture's folder;
    // the X characters are replaced by a unique name.
    QTemporaryDir good(folder.filePath(QStringLiteral("good/XXXXXX")));
    QTemporaryDir bad(folder.filePath(QStringLiteral("bad/XXXXXX")));
    // The four inputs are written while this array is initialized, so they are on disk before the
    // first one is opened.
    const struct {
        const char* label;
        QString path;
        bool converts;
    } cases[] = {
        {"v5 package", withLibrary.writePackage(good, QStringLiteral("Household.zelvadb")), true},
        {"v4 archive", writeFile(QStringLiteral("Old Ledger.zelva"),
                                 fixtureDocument({{"version", QString("4.0")},
                                                  {"currencies", QVariantList{fixtureObject("Currency", {{"uniqueID", QString("EURO")}, {"code", QString("EUR")}, {"changeRate", 1.0}})}},
                                                  {"accounts", QVariantList{fixtureAccount("A", "Bank")}}})),
         true},
        {"v5 package without library", withoutLibrary.writePackage(bad, QStringLiteral("Empty.zelvadb")), false},
        {"v4 archive the model cannot hold", writeFile(QStringLiteral("Nameless.zelva"),
                                                       fixtureDocument({{"version", QString("4.0")}, {"accounts", QVariantList{fixtureAccount("A", "")}}})),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString fileName = QFileInfo(c.path).fileName();
        ConvertingDocument document;
        bool progressShown = false;
        const QBError error = openInBackground(document, QUrl::fromLocalFile(c.path), &progressShown);
        EXPECT_TRUE(progressShown);
        // The window must be gone by the time the result is reported, whether the conversion
        // worked or failed.
        EXPECT_EQ(document.loadingProgressWindow(), nullptr);
        QCoreApplication::processEvents();
        // A failure has to name the file and raise no conversion alert. There is no library to
        // look at, so the remaining checks are skipped.
        if (!c.converts) {
            EXPECT_TRUE(error.message().contains(fileName)) << error.message().toStdString();
            EXPECT_TRUE(document.conversionAlerts.isEmpty());
            continue;
        }
        ASSERT_TRUE(error.isNull()) << error.message().toStdString();
        ZVLibrary* converted = ZVLibrary::libraryOf(document.databaseManager());
        ASSERT_NE(converted, nullptr);
        // One check serves both formats: the package brings one category and no account, the
        // archive one account and no category.
        EXPECT_EQ(converted->categories().size() + converted->accounts().size(), 1);
        EXPECT_TRUE(document.databaseManager()->undoManager()->isUndoRegistrationEnabled());
        EXPECT_EQ(document.conversionAlerts, QStringList{fileName});
        EXPECT_TRUE(document.oldURL().isEmpty());
    }
}

// Each account's name and the sum of its transactions.
QStringList balancesOf(QBDocument& document)
{
    QStringList balances;
    for (ZVAbstractAccount* node : ZVLibrary::libraryOf(document.databaseManager())->accounts()) {
        // The sum is decimal and not floating point, so it can be compared as text: 1500 and
        // -42.25 give "1457.75".
        QBDecimal sum = QBDecimal::zero();
        for (ZVTransaction* transaction : node->transactions())
            sum = sum + transaction->amount();
        balances << node->name() + QLatin1Char(' ') + sum.toString();
    }
    // Sorted so that the comparison does not depend on the order in which the library lists its
    // accounts.
    balances.sort();
    return balances;
}

// A 1.3.4 package of two accounts: "Current 1457.75" and "Savings 300".
QString writeOlderPackage(ZV5StoreBuilder& builder, const QTemporaryDir& folder)
{
    // Filled in by libraryWithCurrency(), so that both accounts refer to the same currency object.
    ZV5ManagedObject* euro = nullptr;
    ZV5ManagedObject* library = builder.libraryWithCurrency(&euro);
    // Runs on across both accounts: T1 and T2 belong to Current, T3 to Savings, so no two
    // transactions share an ID.
    int number = 0;
    // The first entry spells out std::pair to give the list its element type; the second is
    // converted to it.
    for (const auto& [name, amounts] : {std::pair{"Current", QStringList{"1500", "-42.25"}}, {"Savings", QStringList{"300"}}}) {
        ZV5ManagedObject* account = builder.insert(QStringLiteral("Account"), QString::fromLatin1(name));
        account->setValue(QStringLiteral("name"), QString::fromLatin1(name));
        account->setObject(QStringLiteral("currency"), euro);
        library->addObject(QStringLiteral("accounts"), account);
        for (const QString& amount : amounts) {
            ZV5ManagedObject* transaction = builder.insert(QStringLiteral("Transaction"), QStringLiteral("T%1").arg(++number));
            transaction->setValue(QStringLiteral("amount"), QVariant::fromValue(QBDecimal::fromString(amount)));
            // The number was already raised for the ID and now serves as the day: T1 falls on 1
            // January, T2 on the 2nd and T3 on the 3rd.
            transaction->setValue(QStringLiteral("date"), QDateTime(QDate(2025, 1, number), QTime(12, 0), Qt::UTC));
            account->addObject(QStringLiteral("transactions"), transaction);
        }
    }
    const QString package = folder.filePath(QStringLiteral("Household 1.3.4.zelvadb"));
    // The package's inner folder is made here because the store is saved directly through the
    // context, which lets the caller state the version.
    QDir().mkpath(package + QStringLiteral("/StoreContent"));
    // The version written here is what makes opening the package run a migration.
    EXPECT_TRUE(builder.context.save(builder.storePath(package), QStringLiteral("1.3.4")));
    return package;
}

TEST_F(ZVLegacyDocumentReadersTests, anOlderV5PackageIsMigratedOnTheOpeningThreadSavedAndReopened)
{
    const QString package = writeOlderPackage(builder, folder);
    QStringList steps;
    bool onMainThread = false;
    // Called for each migration step. It notes the step and its thread and returns no failure, so
    // the migration goes on.
    ZV5StoreMigration::setStepFailureForTesting([&](const QString& from, const QString& to) {
        steps << from + QStringLiteral(">") + to;
        // Stays true once any step has run on the main thread, whatever the later ones do.
        onMainThread = onMainThread || QThread::currentThread() == qApp->thread();
        return QString();
    });

    ConvertingDocument document;
    bool progressShown = false;
    const QBError error = openInBackground(document, QUrl::fromLocalFile(package), &progressShown);
    // Removed before the first ASSERT, because the hook refers to locals of this test and an early
    // return would leave it installed.
    ZV5StoreMigration::setStepFailureForTesting({});
    ASSERT_TRUE(error.isNull()) << error.message().toStdString();
    EXPECT_TRUE(progressShown);
    // A single step leads from the package's version to 2.0.
    EXPECT_EQ(steps, QStringList{QStringLiteral("1.3.4>2.0")});
    EXPECT_FALSE(onMainThread);
    const QStringList expected{QStringLiteral("Current 1457.75"), QStringLiteral("Savings 300")};
    EXPECT_EQ(balancesOf(document), expected);

    const QUrl saved = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Household.zdb")));
    std::optional<QBError> outcome;
    document.saveDocumentAs(saved, [&](const QBError& result) { outcome = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
    ASSERT_TRUE(outcome->isNull()) << outcome->message().toStdString();
    // A second document reads the saved file, so these balances come from disk and not from the
    // memory of the first one.
    ConvertingDocument reopened;
    QBError reopenError;
    ASSERT_TRUE(reopened.readFromURL(saved, &reopenError)) << reopenError.message().toStdString();
    EXPECT_EQ(balancesOf(reopened), expected);
}

// The open panel takes a package for a document, by its typed path or a double click,
// and opens any other folder as a folder.
TEST_F(ZVLegacyDocumentReadersTests, theOpenPanelChoosesAPackageAndEntersOtherFolders)
{
    const QString package = writeOlderPackage(builder, folder);
    const QString plainFolder = folder.filePath(QStringLiteral("Statements"));
    ASSERT_TRUE(QDir().mkpath(plainFolder));
    {
        // Each panel has its own block, so the first is destroyed before the second looks at the
        // same folder.
        ZVDocumentOpenPanel panel(nullptr, folder.path());
        panel.show();
        // Found by the object name that Qt's own file dialog gives its name field; a native dialog
        // has no such child widget.
        auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("Statements"));
        panel.accept();
        EXPECT_TRUE(panel.isVisible()) << "an ordinary folder is entered";
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(panel.directory()).canonicalPath(), QDir(plainFolder).canonicalPath());
        EXPECT_TRUE(panel.chosenPath().isEmpty());
        // The panel has moved into Statements, so it has to go back before the package's bare name
        // can be found.
        panel.setDirectory(folder.path());
        name->setText(QFileInfo(package).fileName());
        panel.accept();
        EXPECT_EQ(panel.result(), QDialog::Accepted);
        EXPECT_EQ(QFileInfo(panel.chosenPath()).canonicalFilePath(), QFileInfo(package).canonicalFilePath());
    }
    {
        ZVDocumentOpenPanel panel(nullptr, folder.path());
        panel.show();
        auto* list = panel.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        // The file model fills in the background, so the rows are awaited: the package and the
        // Statements folder make 2.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 2; }, 5000));
        // The row is found by its text, since the order of the two entries is not assumed.
        QModelIndex packageRow;
        for (int row = 0; row < 2; ++row)
            if (list->model()->index(row, 0, list->rootIndex()).data().toString() == QFileInfo(package).fileName())
                packageRow = list->model()->index(row, 0, list->rootIndex());
        ASSERT_TRUE(packageRow.isValid());
        // Sends the signal a double click or the Enter key gives, without simulating the mouse.
        emit list->activated(packageRow);
        EXPECT_EQ(panel.result(), QDialog::Accepted);
        EXPECT_EQ(QFileInfo(panel.chosenPath()).canonicalFilePath(), QFileInfo(package).canonicalFilePath());
    }
}

// File ▸ Open in the window: the panel's package opens, migrated, as a document of its own.
TEST_F(ZVLegacyDocumentReadersTests, fileOpenOpensAnOlderPackageChosenInThePanel)
{
    const QString package = writeOlderPackage(builder, folder);
    QBDocumentController controller;
    // Documents opened through this controller are ConvertingDocument objects, which the static
    // cast to read their alerts depends on.
    controller.setDocumentFactory([] { return std::make_unique<ConvertingDocument>(); });
    QBDocumentController* previous = QBDocumentController::sharedDocumentController();
    // The shared controller is replaced because the Open command finds its controller there; the
    // previous one comes back at the end.
    QBDocumentController::setSharedDocumentController(&controller);
    {
        ConvertingDocument opener;
        ASSERT_TRUE(opener.initializeUntitled(nullptr));
        opener.showWindows();
        bool answered = false;
        // Queued before the command is triggered, as the panel blocks in its own modal loop and
        // this can only run inside it.
        QTimer::singleShot(0, [&] {
            // Without a panel the answer stays false, and the check after the trigger reports it.
            auto* panel = dynamic_cast<ZVDocumentOpenPanel*>(QApplication::activeModalWidget());
            if (!panel)
                return;
            answered = true;
            panel->setDirectory(folder.path());
            panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(package).fileName());
            panel->accept();
        });
        QAction* open = opener.window()->action(QStringLiteral("openDocument:"));
        ASSERT_NE(open, nullptr);
        open->trigger();
        EXPECT_TRUE(answered);
        // Only the opened package counts: opener was created directly and is not one of the
        // controller's documents.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.documents().size() == 1; }, 20000));
        QBDocument* opened = controller.documents().first();
        // Being listed does not mean being loaded, so the library is awaited separately.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ZVLibrary::libraryOf(opened->databaseManager()) != nullptr; }, 20000));
        EXPECT_EQ(balancesOf(*opened), (QStringList{QStringLiteral("Current 1457.75"), QStringLiteral("Savings 300")}));
        // Told it was converted, once its window shows.
        const QStringList& alerts = static_cast<ConvertingDocument*>(opened)->conversionAlerts;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 5000));
        EXPECT_EQ(alerts, QStringList{QFileInfo(package).fileName()});
        opener.close();
    }
    for (QBDocument* document : controller.documents())
        document->close();
    // Delivers the deletions that closing may have deferred while the local controller still
    // exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Has to happen before this function returns, or the shared pointer would refer to a destroyed
    // controller.
    QBDocumentController::setSharedDocumentController(previous);
}

TEST_F(ZVLegacyDocumentReadersTests, aV5PackageWhoseSynchronizationWasOnNamesItAfterTheConversion)
{
    builder.libraryWithCurrency();
    // The old metadata says that a synchronization was active, under the name of the old handler.
    builder.context.setMetadata({
        {QStringLiteral("QBiCloudDocumentSynchronizationHandler"),
         ZV5ValueTransformer::transformedValue(QVariantMap{{QStringLiteral("active"), true}})},
    });
    const QUrl url = QUrl::fromLocalFile(builder.writePackage(folder, QStringLiteral("Synchronized.zelvadb")));
    ConvertingDocument document;
    bool progressShown = false;
    ASSERT_TRUE(openInBackground(document, url, &progressShown).isNull());
    // The conversion names the present handler's description, not the old key, so the user reads a
    // name that the application shows.
    EXPECT_EQ(document.synchronizationHandlersTurnedOff(), QStringList{QBFolderDocumentSynchronizationHandler::classDescription()});
    // The setting is reported but not carried over: no handler may be active in the converted
    // document.
    for (QBDocumentSynchronizationHandler* handler : document.databaseManager()->synchronizationHandlers())
        EXPECT_FALSE(handler->isActive());
    const QString notice = ZVDocument::inactiveHandlersNotice(document.synchronizationHandlersTurnedOff());
    EXPECT_TRUE(notice.contains(QBFolderDocumentSynchronizationHandler::classDescription())) << notice.toStdString();

    // A package without synchronizations has nothing to name.
    ZV5StoreBuilder plain;
    plain.libraryWithCurrency();
    QTemporaryDir other;
    ConvertingDocument second;
    // Here progressShown only receives the required result; the first half of the test does not
    // check it either.
    ASSERT_TRUE(openInBackground(second, QUrl::fromLocalFile(plain.writePackage(other, QStringLiteral("Plain.zelvadb"))),
                                 &progressShown)
                    .isNull());
    EXPECT_TRUE(second.synchronizationHandlersTurnedOff().isEmpty());
}

// A current document loaded on the worker: its library hears the settings and its
// computation requests on the main thread, and its undo groups close.
TEST_F(ZVLegacyDocumentReadersTests, aCurrentDocumentLoadedInTheBackgroundWorksOnTheMainThread)
{
    const QUrl file = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Ledger.zdb")));
    {
        // The block ends the first document before its file is loaded again, so nothing it holds
        // can help the second one.
        ConvertingDocument saved;
        ASSERT_TRUE(saved.initializeUntitled(nullptr));
        std::optional<QBError> outcome;
        saved.saveDocumentAs(file, [&](const QBError& error) { outcome = error; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
        ASSERT_TRUE(outcome->isNull()) << outcome->message().toStdString();
    }
    ConvertingDocument document;
    bool progressShown = false;
    QStringList warnings;
    // The list is set before the handler is installed and cleared only after it is removed, so the
    // handler does not write to a list that has gone.
    threadWarnings = &warnings;
    previousHandler = qInstallMessageHandler(captureThreadWarning);
    const QBError error = openInBackground(document, file, &progressShown);
    // Still under the capture, so warnings from work that loading queued for the main thread count
    // as well.
    QCoreApplication::processEvents();
    qInstallMessageHandler(previousHandler);
    threadWarnings = nullptr;
    // Checked only after the handler is restored, because a failed ASSERT returns and would leave
    // the capture pointing at a local list.
    ASSERT_TRUE(error.isNull()) << error.message().toStdString();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    ZVLibrary* library = ZVLibrary::libraryOf(document.databaseManager());
    ASSERT_NE(library, nullptr);
    QCoreApplication::processEvents();

    int computations = 0;
    // Starts from the default bodies and replaces one, so the other computations keep working.
    ZVLibrary::ComputationBodies bodies = ZVLibrary::defaultComputationBodies();
    bodies.scheduledTransactions = [&computations](ZVLibrary&, const QDateTime&) { ++computations; };
    library->setComputationBodies(bodies);
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // A changed setting has to reach the library and make it ask for a computation. That request
    // needs the main thread's event loop, so it arrives only if the library's observers and timers
    // live there.
    defaults->setObject(QDateTime(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC), ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    EXPECT_TRUE(QTest::qWaitFor([&] { return computations > 0; }, 5000));
    // The defaults are shared by the process, so the date is removed before other tests can see
    // it.
    defaults->removeObjectForKey(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);

    ASSERT_FALSE(library->currencies().isEmpty());
    // An ordinary edit opens an undo group, level 1, and the next pass of the event loop closes
    // it, level 0. A group left open would take later edits into the same undo step.
    library->currencies().first()->setSymbol(QStringLiteral("R$"));
    EXPECT_EQ(document.undoManager()->groupingLevel(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(document.undoManager()->groupingLevel(), 0);
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_TRUE(document.undoManager()->canUndo());
}

} // namespace
