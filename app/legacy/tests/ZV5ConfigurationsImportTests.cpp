#include "legacy/tests/ZV5StoreBuilder.h"

#include "accounts/ZVAccountType.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoImportDataProvider.h"
#include "accounts/ZVSecretStore.h"
#include "export/ZVExportPluginsList.h"
#include "export/ZVLibraryExport.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/providers/ZVOFXDirectConnectImportDataProvider.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "library/ZVInitialData.h"
#include "library/ZVLibrary.h"
#include "rules/QBCompoundCondition.h"

#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBStringEncoding.h"
#include "platform/QBKeyedArchiver.h"
#include "window/QBFiltersBarData.h"
#include "window/QBSavedCondition.h"

#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include <QHash>
#include <QTimeZone>

using ZVTestEnvironment::ScopedTimeZone;

namespace {

// The keychain of these tests: items in memory.
class MemorySecretStore : public ZVSecretStore {
public:
    QString password(const QString& service, const QString& account, QBError* = nullptr) override
    {
        return items.value(service + u'\n' + account);
    }
    bool setPassword(const QString& password, const QString& service, const QString& account, QBError* = nullptr) override
    {
        if (password.isEmpty())
            items.remove(service + u'\n' + account);
        else
            items.insert(service + u'\n' + account, password);
        return true;
    }
    QHash<QString, QString> items;
};

QVariant separator(const QBCharacterSeparator* separator)
{
    return ZV5StoreBuilder::constant("QBCharacterSeparator", separator->name(), separator->value());
}

} // namespace

class ZV5ConfigurationsImportTests : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        ZVInitialData::addInitialData(*manager);
        library5 = builder.libraryWithCurrency();
        ZVImportDataProvider::setSecretStore(&secrets);
    }
    void TearDown() override
    {
        ZVImportDataProvider::setSecretStore(nullptr);
        ZVModelTest::TearDown();
    }
    bool convert()
    {
        const QString package = builder.writePackage(packages);
        context = ZV5DocumentImporter::managedObjectContextAtURL(QUrl::fromLocalFile(package));
        importer = std::make_unique<ZV5DocumentImporter>(manager.get());
        return context && importer->importManagedObjectContext(*context);
    }
    ZV5ManagedObject* addList(const char* relationship, const QString& ID, const QString& className)
    {
        return builder.pluginsList(library5, QString::fromLatin1(relationship), ID, className);
    }
    ZV5ManagedObject* addProvider(const QString& entity, const QString& ID, ZV5ManagedObject* plugin = nullptr)
    {
        return builder.dataProvider(library5, entity, ID, plugin);
    }
    template <class T>
    T* importedProvider(const QString& ID) const
    {
        auto* found = manager->objectWithID<T>(ID);
        EXPECT_TRUE(found && ZVLibraryImport::of(library).importDataProviders().contains(found)) << ID.toStdString();
        return found;
    }

    ScopedTimeZone zone{QByteArray("UTC")};
    MemorySecretStore secrets;
    QTemporaryDir packages;
    ZV5StoreBuilder builder;
    ZV5ManagedObject* library5 = nullptr;
    std::unique_ptr<ZV5ManagedObjectContext> context;
    std::unique_ptr<ZV5DocumentImporter> importer;
};

TEST_F(ZV5ConfigurationsImportTests, importConfigurationsKeepTheirFormatAndSharedSettingsInTheirList)
{
    ZV5ManagedObject* list = addList("importPluginsLists", QStringLiteral("CSV-LIST"), QStringLiteral("ZVCSVImportPlugin"));
    ZV5ManagedObject* csv = builder.insert(QStringLiteral("CSVImportPlugin"), QStringLiteral("CSV1"));
    csv->setValue(QStringLiteral("separator"), separator(QBCharacterSeparator::semicolonSeparator()));
    csv->setValue(QStringLiteral("firstLine"), 3);
    csv->setValue(QStringLiteral("hasHeader"), true);
    csv->setValue(QStringLiteral("name"), QStringLiteral("Bank CSV"));
    csv->setValue(QStringLiteral("encoding"), ZV5StoreBuilder::constant("QBStringEncoding", QBStringEncoding::ISOLatin1StringEncoding()->name()));
    csv->setValue(QStringLiteral("dateFormat"), QStringLiteral("dd/MM/yyyy"));
    csv->setValue(QStringLiteral("decimalSeparator"), separator(QBCharacterSeparator::commaSeparator()));
    csv->setValue(QStringLiteral("groupingSeparator"), separator(QBCharacterSeparator::spaceSeparator()));
    csv->setValue(QStringLiteral("transactionsMapping"), QVariantMap{{QStringLiteral("date"), QStringLiteral("Date")}});
    csv->setValue(QStringLiteral("mappedValues"), QVariantMap{{QStringLiteral("ZVCategory.Food"), QStringLiteral("FOOD")}});
    csv->setValue(QStringLiteral("applyRules"), false);
    csv->setValue(QStringLiteral("reconcileUsingName"), true);
    csv->setValue(QStringLiteral("numberOfDays"), 9);
    csv->setValue(QStringLiteral("lastModificationDate"), QDateTime(QDate(2017, 6, 5), QTime(4, 3), Qt::UTC));
    list->addObject(QStringLiteral("plugins"), csv);
    ASSERT_TRUE(convert());

    auto* plugin = manager->objectWithID<ZVCSVImportPlugin>(QStringLiteral("CSV1"));
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->list());
    EXPECT_EQ(plugin->list()->ID(), QStringLiteral("CSV-LIST"));
    EXPECT_EQ(plugin->list(), ZVLibraryImport::of(library).importPluginsList(ZVCSVImportPlugin::staticClass()));
    EXPECT_EQ(plugin->separator(), QBCharacterSeparator::semicolonSeparator());
    EXPECT_EQ(plugin->firstLine(), 3);
    EXPECT_TRUE(plugin->hasHeader());
    EXPECT_EQ(plugin->name(), QStringLiteral("Bank CSV"));
    EXPECT_EQ(plugin->encoding(), QBStringEncoding::ISOLatin1StringEncoding());
    EXPECT_EQ(plugin->dateFormat(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(plugin->decimalSeparator(), QBCharacterSeparator::commaSeparator());
    EXPECT_EQ(plugin->groupingSeparator(), QBCharacterSeparator::spaceSeparator());
    EXPECT_EQ(plugin->transactionsField(QStringLiteral("date")), QStringLiteral("Date"));
    EXPECT_EQ(plugin->mappedValueForKey(QStringLiteral("ZVCategory.Food")), QStringLiteral("FOOD"));
    EXPECT_FALSE(plugin->applyRules());
    EXPECT_TRUE(plugin->reconcileUsingName());
    EXPECT_EQ(plugin->numberOfDays(), 9);
    // What the store does not hold keeps the configuration's default.
    EXPECT_TRUE(plugin->reconcile());
    EXPECT_EQ(plugin->lastModificationDate(), QDateTime(QDate(2017, 6, 5), QTime(4, 3), Qt::UTC));
}

TEST_F(ZV5ConfigurationsImportTests, exportConfigurationsKeepTheirPathsAndFieldsInOrder)
{
    ZV5ManagedObject* xmlList = addList("exportPluginsLists", QStringLiteral("XML-LIST"), QStringLiteral("ZVXMLExportPlugin"));
    ZV5ManagedObject* xml = builder.insert(QStringLiteral("XMLExportPlugin"), QStringLiteral("XML1"));
    const QStringList paths = {QStringLiteral("bank/account"), QStringLiteral("@name"), QStringLiteral("@number"),
                               QStringLiteral("operation"), QStringLiteral("part")};
    const QStringList keys = {QStringLiteral("accountsPath"), QStringLiteral("accountNamePath"), QStringLiteral("accountNumberPath"),
                              QStringLiteral("transactionsPath"), QStringLiteral("splitsPath")};
    for (int i = 0; i < keys.size(); ++i)
        xml->setValue(keys[i], paths[i]);
    const QStringList fields = {QStringLiteral("when"), QStringLiteral("amount"), QStringLiteral("label")};
    xml->setValue(QStringLiteral("transactionsFields"), fields);
    xml->setValue(QStringLiteral("transactionsMapping"), QVariantMap{{QStringLiteral("when"), QStringLiteral("date")}});
    xml->setValue(QStringLiteral("showMapping"), false);
    xmlList->addObject(QStringLiteral("plugins"), xml);
    ZV5ManagedObject* csvList = addList("exportPluginsLists", QStringLiteral("CSV-OUT"), QStringLiteral("ZVCSVExportPlugin"));
    ZV5ManagedObject* csv = builder.insert(QStringLiteral("CSVExportPlugin"), QStringLiteral("CSV-OUT-1"));
    csv->setValue(QStringLiteral("separator"), separator(QBCharacterSeparator::tabSeparator()));
    csvList->addObject(QStringLiteral("plugins"), csv);
    ASSERT_TRUE(convert());

    auto* plugin = manager->objectWithID<ZVXMLExportPlugin>(QStringLiteral("XML1"));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->list(), ZVLibraryExport::of(library).exportPluginsList(ZVXMLExportPlugin::staticClass()));
    EXPECT_EQ(plugin->list()->ID(), QStringLiteral("XML-LIST"));
    EXPECT_EQ((QStringList{plugin->accountsPath(), plugin->accountNamePath(), plugin->accountNumberPath(),
                           plugin->transactionsPath(), plugin->splitsPath()}),
              paths);
    EXPECT_EQ(plugin->transactionsFields(), fields);
    EXPECT_EQ(plugin->transactionsMapping().value(QStringLiteral("when")).toString(), QStringLiteral("date"));
    EXPECT_FALSE(plugin->showMapping());
    auto* tabs = manager->objectWithID<ZVCSVExportPlugin>(QStringLiteral("CSV-OUT-1"));
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->separator(), QBCharacterSeparator::tabSeparator());
}

// No secret enters the document: a password in a download address goes to the keychain.
TEST_F(ZV5ConfigurationsImportTests, dataProvidersKeepTheirSourceAndPluginAndNoSecretReachesTheDocument)
{
    ZV5ManagedObject* list = addList("importPluginsLists", QStringLiteral("OFX-LIST"), QStringLiteral("ZVOFXImportPlugin"));
    ZV5ManagedObject* ofxPlugin = builder.insert(QStringLiteral("OFXImportPlugin"), QStringLiteral("OFX1"));
    list->addObject(QStringLiteral("plugins"), ofxPlugin);

    ZV5ManagedObject* url = addProvider(QStringLiteral("URLImportDataProvider"), QStringLiteral("URL"), ofxPlugin);
    url->setValue(QStringLiteral("dataURL"), QUrl(QStringLiteral("https://me:s3cr3t-Pa55@bank.example/statement.ofx")));
    url->setValue(QStringLiteral("pluginClassName"), QStringLiteral("ZVOFXImportPlugin"));
    url->setValue(QStringLiteral("lastImportDate"), QDateTime(QDate(2021, 4, 4), QTime(10, 0), Qt::UTC));

    ZV5ManagedObject* ofx = addProvider(QStringLiteral("OFXDirectConnectImportDataProvider"), QStringLiteral("DIRECT"), ofxPlugin);
    ofx->setValue(QStringLiteral("serverURL"), QStringLiteral("https://ofx.bank.example"));
    ofx->setValue(QStringLiteral("login"), QStringLiteral("me"));
    ofx->setValue(QStringLiteral("organization"), QStringLiteral("BANK"));
    ofx->setValue(QStringLiteral("institutionID"), QStringLiteral("1234"));
    ofx->setValue(QStringLiteral("appID"), QStringLiteral("OLDAPP"));
    ofx->setValue(QStringLiteral("accountType"),
                  ZV5StoreBuilder::constant("ZVAccountType", ZVAccountType::savingsAccount()->name(), ZVAccountType::savingsAccount()->value()));
    ofx->setValue(QStringLiteral("bankID"), QStringLiteral("30004"));
    ofx->setValue(QStringLiteral("accountID"), QStringLiteral("000123"));

    ZV5ManagedObject* linxo = addProvider(QStringLiteral("LinxoImportDataProvider"), QStringLiteral("LINXO"));
    linxo->setValue(QStringLiteral("mail"), QStringLiteral("me@example.org"));
    ZVLinxoAccountInfo first(QVariantMap{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Main")}});
    ZVLinxoAccountInfo second(QVariantMap{{QStringLiteral("id"), 8}, {QStringLiteral("name"), QStringLiteral("Savings")}});
    linxo->setValue(QStringLiteral("accountInfos"), QBKeyedArchiver::archivedData(QVariantList{qbWrap(&first), qbWrap(&second)}));
    ASSERT_TRUE(convert());

    auto* imported = importedProvider<ZVURLImportDataProvider>(QStringLiteral("URL"));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->dataURL(), QUrl(QStringLiteral("https://me@bank.example/statement.ofx")));
    EXPECT_EQ(imported->password(), QStringLiteral("s3cr3t-Pa55"));
    EXPECT_EQ(imported->plugin(), manager->objectWithID(QStringLiteral("OFX1")));
    EXPECT_EQ(imported->pluginClass(), &ZVOFXImportPlugin::staticClass());
    EXPECT_EQ(imported->lastImportDate(), QDateTime(QDate(2021, 4, 4), QTime(10, 0), Qt::UTC));

    auto* direct = importedProvider<ZVOFXDirectConnectImportDataProvider>(QStringLiteral("DIRECT"));
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->serverURL(), QStringLiteral("https://ofx.bank.example"));
    EXPECT_EQ(direct->login(), QStringLiteral("me"));
    EXPECT_EQ(direct->organization(), QStringLiteral("BANK"));
    EXPECT_EQ(direct->institutionID(), QStringLiteral("1234"));
    EXPECT_EQ(direct->accountType(), ZVAccountType::savingsAccount());
    EXPECT_EQ(direct->bankID(), QStringLiteral("30004"));
    EXPECT_EQ(direct->accountID(), QStringLiteral("000123"));
    EXPECT_TRUE(direct->brokerID().isEmpty());
    EXPECT_EQ(direct->plugin(), manager->objectWithID(QStringLiteral("OFX1")));

    auto* aggregation = importedProvider<ZVLinxoImportDataProvider>(QStringLiteral("LINXO"));
    ASSERT_TRUE(aggregation);
    EXPECT_EQ(aggregation->mail(), QStringLiteral("me@example.org"));
    EXPECT_EQ(aggregation->accountInfosDescription(), QStringLiteral("Main, Savings"));
    ASSERT_TRUE(aggregation->accountInfos());
    EXPECT_EQ(aggregation->accountInfos()->value(1)->ID(), 8);

    // Saved and read again, the document holds no trace of the password.
    saveAndReopen();
    QFile file(manager->URL().toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cr3t-Pa55"));
    EXPECT_TRUE(manager->objectWithID<ZVURLImportDataProvider>(QStringLiteral("URL")));
}

// Names from the store pick only registered classes of the expected base; references that
// lead nowhere stay empty; the rest of the configurations still come over. Each row uses
// its own identifiers, all in one store.
TEST_F(ZV5ConfigurationsImportTests, badConfigurationsAreSkippedOrLeftEmpty)
{
    struct Case {
        const char* name;
        std::function<void()> build;
        std::function<void()> check;
    };
    const QList<Case> cases = {
        {"a list naming a class that is no import plug-in",
         [this] {
             ZV5ManagedObject* list = addList("importPluginsLists", QStringLiteral("L1"), QStringLiteral("ZVAccount"));
             list->addObject(QStringLiteral("plugins"), builder.insert(QStringLiteral("CSVImportPlugin"), QStringLiteral("C1")));
         },
         [this] {
             EXPECT_FALSE(manager->objectWithID(QStringLiteral("C1")));
             EXPECT_FALSE(manager->objectWithID(QStringLiteral("L1")));
         }},
        {"an export list naming an import plug-in class",
         [this] {
             ZV5ManagedObject* list = addList("exportPluginsLists", QStringLiteral("L2"), QStringLiteral("ZVQIFImportPlugin"));
             list->addObject(QStringLiteral("plugins"), builder.insert(QStringLiteral("QIFExportPlugin"), QStringLiteral("Q2")));
         },
         [this] { EXPECT_FALSE(manager->objectWithID(QStringLiteral("Q2"))); }},
        {"a configuration in the list of another class",
         [this] {
             ZV5ManagedObject* list = addList("importPluginsLists", QStringLiteral("L3"), QStringLiteral("ZVQIFImportPlugin"));
             list->addObject(QStringLiteral("plugins"), builder.insert(QStringLiteral("JSONImportPlugin"), QStringLiteral("J3")));
             list->addObject(QStringLiteral("plugins"), builder.insert(QStringLiteral("QIFImportPlugin"), QStringLiteral("Q3")));
         },
         [this] {
             EXPECT_FALSE(manager->objectWithID(QStringLiteral("J3")));
             auto* qif = manager->objectWithID<ZVQIFImportPlugin>(QStringLiteral("Q3"));
             ASSERT_TRUE(qif && qif->list());
             EXPECT_EQ(qif->list()->ID(), QStringLiteral("L3"));
         }},
        {"a provider whose configuration was never imported",
         [this] {
             ZV5ManagedObject* stray = builder.insert(QStringLiteral("OFXImportPlugin"), QStringLiteral("STRAY4"));
             ZV5ManagedObject* provider = addProvider(QStringLiteral("URLImportDataProvider"), QStringLiteral("P4"), stray);
             provider->setValue(QStringLiteral("pluginClassName"), QStringLiteral("ZVOFXImportPlugin"));
         },
         [this] {
             auto* provider = importedProvider<ZVURLImportDataProvider>(QStringLiteral("P4"));
             ASSERT_TRUE(provider);
             EXPECT_FALSE(provider->plugin());
             EXPECT_FALSE(manager->objectWithID(QStringLiteral("STRAY4")));
             EXPECT_EQ(provider->pluginClass(), &ZVOFXImportPlugin::staticClass());
         }},
        {"a provider naming a class that is no plug-in of its own",
         [this] {
             ZV5ManagedObject* provider = addProvider(QStringLiteral("OFXDirectConnectImportDataProvider"), QStringLiteral("P5"));
             provider->setValue(QStringLiteral("pluginClassName"), QStringLiteral("ZVCSVImportPlugin"));
         },
         [this] {
             auto* provider = importedProvider<ZVOFXDirectConnectImportDataProvider>(QStringLiteral("P5"));
             ASSERT_TRUE(provider);
             EXPECT_NE(provider->pluginClass(), &ZVCSVImportPlugin::staticClass());
         }},
        {"a provider with a configuration its kind cannot read",
         [this] {
             ZV5ManagedObject* list = addList("importPluginsLists", QStringLiteral("L7"), QStringLiteral("ZVCSVImportPlugin"));
             ZV5ManagedObject* csv = builder.insert(QStringLiteral("CSVImportPlugin"), QStringLiteral("C7"));
             list->addObject(QStringLiteral("plugins"), csv);
             addProvider(QStringLiteral("OFXDirectConnectImportDataProvider"), QStringLiteral("P7"), csv);
         },
         [this] {
             auto* provider = importedProvider<ZVOFXDirectConnectImportDataProvider>(QStringLiteral("P7"));
             ASSERT_TRUE(provider);
             EXPECT_TRUE(manager->objectWithID(QStringLiteral("C7")));
             EXPECT_FALSE(provider->plugin());
         }},
        {"chosen accounts that are no archive of account records",
         [this] {
             ZV5ManagedObject* provider = addProvider(QStringLiteral("LinxoImportDataProvider"), QStringLiteral("P6"));
             provider->setValue(QStringLiteral("mail"), QStringLiteral("me@example.org"));
             provider->setValue(QStringLiteral("accountInfos"), QBKeyedArchiver::archivedData(QStringLiteral("not a list")));
         },
         [this] {
             auto* provider = importedProvider<ZVLinxoImportDataProvider>(QStringLiteral("P6"));
             ASSERT_TRUE(provider);
             EXPECT_EQ(provider->mail(), QStringLiteral("me@example.org"));
             EXPECT_FALSE(provider->accountInfos());
         }},
    };
    for (const Case& test : cases)
        test.build();
    ASSERT_TRUE(convert());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.check();
    }
}

TEST_F(ZV5ConfigurationsImportTests, filtersBarsKeepTheirSavedConditionsThatHaveACondition)
{
    ZV5ManagedObject* bar = builder.insert(QStringLiteral("FiltersBarData"), QStringLiteral("BAR"));
    bar->setValue(QStringLiteral("name"), QStringLiteral("Transactions"));
    for (const char* ID : {"FIRST", "EMPTY", "LAST"}) {
        ZV5ManagedObject* saved = builder.insert(QStringLiteral("SavedCondition"), QString::fromLatin1(ID));
        saved->setValue(QStringLiteral("name"), QString::fromLatin1(ID).toLower());
        saved->setValue(QStringLiteral("lastModificationDate"), QDateTime(QDate(2016, 1, 1), QTime(0, 0), Qt::UTC));
        if (qstrcmp(ID, "EMPTY") != 0) {
            ZV5ManagedObject* compound = builder.insert(QStringLiteral("CompoundCondition"), QString::fromLatin1(ID) + QStringLiteral("-C"));
            compound->setValue(QStringLiteral("type"), 1);
            saved->setObject(QStringLiteral("condition"), compound);
        }
        bar->addObject(QStringLiteral("savedConditions"), saved);
    }
    ASSERT_TRUE(convert());

    auto* data = dynamic_cast<QBFiltersBarData*>(manager->filtersBarData(QStringLiteral("Transactions")));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->ID(), QStringLiteral("BAR"));
    QStringList saved;
    for (const QBSavedCondition* condition : data->savedConditions()) {
        saved << condition->ID() + QLatin1Char(' ') + condition->name() + QLatin1Char(' ')
                     + (condition->condition() ? condition->condition()->ID() : QStringLiteral("-"));
        EXPECT_EQ(condition->filtersBarData(), data);
        EXPECT_EQ(condition->lastModificationDate(), QDateTime(QDate(2016, 1, 1), QTime(0, 0), Qt::UTC));
    }
    EXPECT_EQ(saved, QStringList({QStringLiteral("FIRST first FIRST-C"), QStringLiteral("LAST last LAST-C")}));
}
