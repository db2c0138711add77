/*
 * Gives each model test a fresh, empty document on disk, with short helpers to fill it, save it
 * and step through undo. SetUp() first moves the process to settings of its own, then turns
 * downloads and usage reports off, and only then opens the document, so that the document sees
 * those settings from the start. The helpers work on the current manager and library, both of
 * which saveAndReopen() replaces.
 */
#include "ZVModelTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <cstdlib>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTax.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManagerCopy.h"

namespace {

// ctest runs test cases side by side, and settings files are shared by name:
// each test process keeps its own, and takes it away when it ends.
void useOwnSettings()
{
    // The static initialiser runs once per process, so later SetUp() calls pass straight through.
    static const bool done = [] {
        // QSettings derives its file from the organization name, so this must come before the
        // first QSettings. Process 4711 gets a name ending in -4711, which no test running beside
        // it shares.
        QCoreApplication::setOrganizationName(
            QStringLiteral("ZelvanoTests-%1").arg(QCoreApplication::applicationPid()));
        // Static, so that the exit handler can use it without a capture. It is built before the
        // handler is registered, so it is destroyed only after the handler has run.
        static const QString folder = QFileInfo(QSettings().fileName()).absolutePath();
        std::atexit([] { QDir(folder).removeRecursively(); });
        return true;
    }();
    Q_UNUSED(done);
}

// The fixture's documents start empty: each test adds what it needs.
class ZVBlankDatabaseManager : public ZVDatabaseManager {
public:
    // Registered on construction, and so before a copy of this document can be asked for.
    ZVBlankDatabaseManager() { QB::registerDatabaseManagerClassForCopies<ZVBlankDatabaseManager>(); }
    void addInitialData() override {}
};

} // namespace

void ZVModelTest::SetUp()
{
    useOwnSettings();
    // No test reaches a real service: downloads need an address set by the test.
    QBUserDefaults::standardUserDefaults()->setObject(QVariant(), ZVCurrency::ChangeRateServiceURLDefaultsKey);
    QBUserDefaults::standardUserDefaults()->setBool(false, ZVCurrency::UpdateChangeRatesDefaultsKey);
    // Nor the analytics queue of the user's data folder.
    ZVDatabaseManager::setUsageReporter([](const QString&, const QVariantMap&, const QVariant&) {});
    manager = openDocument(QStringLiteral("test.zdb"));
    ASSERT_TRUE(manager);
    library = manager->library();
    ASSERT_TRUE(library);
}

void ZVModelTest::TearDown()
{
    // The document closes before the settings are put back, so it does not see them change.
    manager.reset();
    QBUserDefaults::standardUserDefaults()->setObject(QVariant(), ZVCurrency::ChangeRateServiceURLDefaultsKey);
    QBUserDefaults::standardUserDefaults()->setObject(QVariant(), ZVCurrency::UpdateChangeRatesDefaultsKey);
}

std::unique_ptr<ZVDatabaseManager> ZVModelTest::openDocument(const QString& fileName, bool readOnly)
{
    QBError error;
    // The manager is given the fixture's document. That member is declared before manager and
    // therefore outlives it.
    std::unique_ptr<ZVDatabaseManager> opened = QBDatabaseManager::open<ZVBlankDatabaseManager>(QUrl::fromLocalFile(folder.filePath(fileName)), &document,
                                                             readOnly, false, &error);
    EXPECT_TRUE(opened) << error.message().toStdString();
    // With grouping by event off, the groups are the ones that step() opens and closes.
    if (opened && opened->undoManager())
        opened->undoManager()->setGroupsByEvent(false);
    return opened;
}

void ZVModelTest::saveAndReopen()
{
    QBError error;
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error)) << error.message().toStdString();
    // Read before the reset, because the URL goes with the manager.
    const QString fileName = QFileInfo(manager->URL().toLocalFile()).fileName();
    // Closed first: a plain assignment would open the file a second time while the old manager
    // still had it.
    manager.reset();
    manager = openDocument(fileName);
    ASSERT_TRUE(manager);
    // The old library belonged to the closed manager. Objects a test got from the add helpers
    // before this call must be looked up again too.
    library = manager->library();
}

// All that the block changes forms one group, which a single undo() takes back.
void ZVModelTest::step(const std::function<void()>& block)
{
    QBUndoManager* undoManager = manager->undoManager();
    undoManager->beginUndoGrouping();
    block();
    undoManager->endUndoGrouping();
}

void ZVModelTest::undo()
{
    manager->undoManager()->undo();
}

void ZVModelTest::redo()
{
    manager->undoManager()->redo();
}

ZVCurrency* ZVModelTest::addCurrency(const QString& code, const QString& rate)
{
    auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
    currency->setCode(code);
    currency->setSymbol(code);
    currency->setChangeRate(decimal(rate));
    library->addCurrencies({currency});
    return currency;
}

// Without a parent the account goes to the top level of the library; addGroup() and addCategory()
// do the same.
ZVAccount* ZVModelTest::addAccount(const QString& name, ZVAbstractAccountParent* parent)
{
    auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
    account->setName(name);
    (parent ? parent : library)->addAccounts({account});
    return account;
}

ZVAccountsGroup* ZVModelTest::addGroup(const QString& name, ZVAbstractAccountParent* parent)
{
    auto* group = QBDatabaseObject::create<ZVAccountsGroup>(manager.get());
    group->setName(name);
    (parent ? parent : library)->addAccounts({group});
    return group;
}

ZVCategory* ZVModelTest::addCategory(const QString& name, ZVCategoryParent* parent)
{
    auto* category = QBDatabaseObject::create<ZVCategory>(manager.get());
    category->setName(name);
    (parent ? parent : library)->addCategories({category});
    return category;
}

ZVTax* ZVModelTest::addTax(const QString& name, const QString& rate)
{
    auto* tax = QBDatabaseObject::create<ZVTax>(manager.get());
    tax->setName(name);
    tax->setRate(decimal(rate));
    library->addTaxes({tax});
    return tax;
}
