/*
 * Checks that import and export configurations survive the trip to a v5 package and back. A test
 * fills plugins and providers in the current document, exports them, and either inspects the v5
 * objects or imports the package into a second document and compares. Objects are found again by
 * the fixed IDs they got at the start. A further check holds the settings tables against the v5
 * model, so an attribute missing from either side is noticed.
 */
#include "legacy/ZV5DocumentExporter.h"
#include "export/ZVLibraryExport.h"
#include "import/ZVLibraryImport.h"
#include "legacy/ZV5DocumentImporter.h"
#include "legacy/ZV5PluginSettings.h"
#include "legacy/ZV5ValueTransformer.h"

#include "accounts/ZVAccountType.h"
#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoImportDataProvider.h"
#include "export/ZVExportPluginsList.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/providers/ZVOFXDirectConnectImportDataProvider.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "import/readers/ZVXMLImportPlugin.h"

#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBStringEncoding.h"
#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

class ZV5ExportConfigurationTests : public ZVModelTest {
protected:
    // Creates the object in the manager and gives it a known ID, by which it can be looked up in
    // the v5 store and in the converted document.
    template <class T>
    T* make(const QString& ID)
    {
        auto* object = QBDatabaseObject::create<T>(manager.get());
        object->setID(ID);
        return object;
    }

    // Writes the package under a fixed name, which the tests use again to import it, and reads the
    // store file inside directly instead of through the importer. ASSERT cannot be used in a
    // function that returns a value, so failures are recorded with EXPECT and a context is
    // returned in either case.
    std::unique_ptr<ZV5ManagedObjectContext> exportAndRead()
    {
        const QString package = place.filePath(QStringLiteral("Old.zelvadb"));
        ZV5DocumentExporter exporter(manager.get());
        QBError error;
        EXPECT_TRUE(exporter.exportManagedObjectContextAtURL(QUrl::fromLocalFile(package), &error)) << error.message().toStdString();
        auto context = std::make_unique<ZV5ManagedObjectContext>();
        EXPECT_TRUE(context->read(QDir(package).filePath(ZV5DocumentImporter::StorePath), &error)) << error.message().toStdString();
        return context;
    }

    ZVTestEnvironment::ScopedTimeZone zone{QByteArray("UTC")};
    QTemporaryDir place;
};

TEST_F(ZV5ExportConfigurationTests, configurationsTravelWithoutSecretsOrKindsTheOlderFormatLacks)
{
    auto* csv = make<ZVCSVImportPlugin>(QStringLiteral("CSV"));
    csv->setName(QStringLiteral("Bank CSV"));
    csv->setSeparator(QBCharacterSeparator::commaSeparator());
    // A value chosen to be recognizable: 3 has to show up both in the v5 object and in the plugin
    // that comes back.
    csv->setFirstLine(3);
    csv->setHasHeader(true);
    csv->setAccountNameColumn(QStringLiteral("Account"));
    ZVLibraryImport::of(library).importPluginsList(ZVCSVImportPlugin::staticClass())->addPlugins({csv});
    auto* url = make<ZVURLImportDataProvider>(QStringLiteral("URL"));
    url->setName(QStringLiteral("Download"));
    // The provider refers to the plugin above. This link is checked as a relation between two v5
    // objects, and again between the two converted ones.
    url->setPlugin(csv);
    auto* ofx = make<ZVOFXDirectConnectImportDataProvider>(QStringLiteral("OFX"));
    ofx->setName(QStringLiteral("Direct"));
    ofx->setAccountType(ZVAccountType::savingsAccount());
    ofx->setBankID(QStringLiteral("30004"));
    auto* direct = make<ZVLinxoImportDataProvider>(QStringLiteral("LINXO"));
    direct->setMail(QStringLiteral("me@example.org"));
    // Built from a map like the service's account data. Only the name is visible in the
    // description, so "Main" is what the converted provider is asked for at the end.
    direct->setAccountInfos(ZVLinxoAccountInfoList{
        std::make_shared<ZVLinxoAccountInfo>(QVariantMap{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Main")}})});
    auto* relayed = make<ZVLinxo2ImportDataProvider>(QStringLiteral("LINXO2"));
    // Four providers go in, but only three have a v5 counterpart.
    ZVLibraryImport::of(library).addImportDataProviders({url, ofx, direct, relayed});
    auto* writer = make<ZVCSVExportPlugin>(QStringLiteral("CSV-OUT"));
    writer->setName(QStringLiteral("Spreadsheet"));
    ZVLibraryExport::of(library).exportPluginsList(ZVCSVExportPlugin::staticClass())->addPlugins({writer});

    const auto context = exportAndRead();
    ASSERT_TRUE(context);
    const QList<ZV5ManagedObject*> plugins = context->fetch(QStringLiteral("CSVImportPlugin"));
    ASSERT_EQ(plugins.size(), 1);
    // A reference to the object in the context, not a copy, so its address can be compared with
    // the target of the provider's relation below.
    const ZV5ManagedObject& plugin = *plugins.first();
    EXPECT_EQ(plugin.text(QStringLiteral("name")), QStringLiteral("Bank CSV"));
    // Constants such as separators are stored by name, so the names are compared, not the objects.
    EXPECT_EQ(plugin.value(QStringLiteral("separator")).value<ZV5Constant>().name, QBCharacterSeparator::commaSeparator()->name());
    EXPECT_EQ(plugin.integer(QStringLiteral("firstLine")), 3);
    EXPECT_TRUE(plugin.boolean(QStringLiteral("hasHeader")));
    // There is one list for each kind of import plugin, and the lists without any plugin are
    // exported too.
    ASSERT_EQ(context->fetch(QStringLiteral("ImportPluginsList")).size(), ZVLibraryImport::of(library).importPluginsLists().size());

    const QList<ZV5ManagedObject*> downloads = context->fetch(QStringLiteral("URLImportDataProvider"));
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads.first()->object(QStringLiteral("plugin")), &plugin);
    // The class name is stored next to the relation, so the kind of plugin can be known without
    // following it.
    EXPECT_EQ(downloads.first()->text(QStringLiteral("pluginClassName")), QStringLiteral("ZVCSVImportPlugin"));
    const QList<ZV5ManagedObject*> direct5 = context->fetch(QStringLiteral("OFXDirectConnectImportDataProvider"));
    ASSERT_EQ(direct5.size(), 1);
    EXPECT_EQ(direct5.first()->value(QStringLiteral("accountType")).value<ZV5Constant>().name, QStringLiteral("SavingsAccount"));
    EXPECT_EQ(direct5.first()->text(QStringLiteral("bankID")), QStringLiteral("30004"));
    // The relayed aggregation provider has no v5 entity: only the direct one travels.
    const QList<ZV5ManagedObject*> linxo = context->fetch(QStringLiteral("LinxoImportDataProvider"));
    ASSERT_EQ(linxo.size(), 1);
    EXPECT_EQ(linxo.first()->ID(), QStringLiteral("LINXO"));
    // Fetching the parent entity also returns its subentities: the URL, OFX and direct Linxo
    // providers make 3.
    EXPECT_EQ(context->fetch(QStringLiteral("ImportDataProvider")).size(), 3);

    const QList<ZV5ManagedObject*> writers = context->fetch(QStringLiteral("CSVExportPlugin"));
    ASSERT_EQ(writers.size(), 1);
    EXPECT_EQ(writers.first()->text(QStringLiteral("name")), QStringLiteral("Spreadsheet"));
    // There are several export lists. The writer must be in the one whose class name is that of
    // the CSV plugin; being in some other list does not count.
    bool listed = false;
    for (const ZV5ManagedObject* list : context->fetch(QStringLiteral("ExportPluginsList")))
        listed |= list->text(QStringLiteral("pluginsClassName")) == QLatin1String("ZVCSVExportPlugin")
                  && list->objects(QStringLiteral("plugins")).contains(writers.first());
    EXPECT_TRUE(listed);
    EXPECT_TRUE(context->fetch(QStringLiteral("ExportDataHandler")).isEmpty());

    // And back: the import reads the same configurations.
    std::unique_ptr<ZVDatabaseManager> converted = openDocument(QStringLiteral("converted.zdb"));
    ASSERT_TRUE(converted);
    ZV5DocumentImporter importer(converted.get());
    QBError error;
    // Opens the package and imports it in one call.
    ASSERT_TRUE(importer.importManagedObjectContextAtURL(QUrl::fromLocalFile(place.filePath(QStringLiteral("Old.zelvadb"))), &error))
        << error.message().toStdString();
    auto* csvBack = converted->objectWithID<ZVCSVImportPlugin>(QStringLiteral("CSV"));
    ASSERT_TRUE(csvBack);
    EXPECT_EQ(csvBack->firstLine(), 3);
    EXPECT_EQ(csvBack->separator(), QBCharacterSeparator::commaSeparator());
    auto* urlBack = converted->objectWithID<ZVURLImportDataProvider>(QStringLiteral("URL"));
    ASSERT_TRUE(urlBack);
    // Compares pointers: the provider must refer to the converted plugin itself, not to a second
    // copy with the same values.
    EXPECT_EQ(urlBack->plugin(), csvBack);
    auto* directBack = converted->objectWithID<ZVLinxoImportDataProvider>(QStringLiteral("LINXO"));
    ASSERT_TRUE(directBack);
    EXPECT_EQ(directBack->accountInfosDescription(), QStringLiteral("Main"));
    // The relayed provider was left out of the package, so its ID must be unknown here.
    EXPECT_FALSE(converted->objectWithID(QStringLiteral("LINXO2")));
}

namespace {

template <class Plugin>
QStringList keysOf()
{
    // Collects the keys of one settings table. They are sorted because the table and the model may
    // list the same names in different orders, and only the set of names matters.
    QStringList keys;
    for (const auto& setting : ZV5PluginSettings<Plugin>::settings())
        keys << QString::fromLatin1(setting.key);
    keys.sort();
    return keys;
}

// Besides the identity, which every configuration has.
QStringList ownAttributesOf(const char* entity)
{
    QStringList names;
    // Only attributes the entity declares itself are taken, not inherited ones. That matches the
    // settings tables, which are also split between the parent plugin class and the concrete one.
    for (const ZV5Attribute& attribute : ZV5ManagedObjectModel::shared().entity(QString::fromLatin1(entity))->ownAttributes)
        if (attribute.name != QLatin1String("ID") && attribute.name != QLatin1String("lastModificationDate"))
            names << attribute.name;
    names.sort();
    return names;
}

// Every setting of the table holds another value than a new configuration's and comes back as it left.
template <class Plugin>
void expectSameSettings(const Plugin& back, const Plugin& original, const Plugin& fresh)
{
    // The first check protects the second. If a setting still had its default value, losing it on
    // the way would go unnoticed, because the import would produce the same default again. A
    // setting added to a table must therefore also be given a value other than its default in the
    // test that calls this.
    for (const auto& setting : ZV5PluginSettings<Plugin>::settings()) {
        SCOPED_TRACE(setting.key);
        EXPECT_NE(setting.value(original), setting.value(fresh));
        EXPECT_EQ(setting.value(back), setting.value(original));
    }
}

} // namespace

// The settings table covers every setting the older format keeps, and each travels there and back.
TEST_F(ZV5ExportConfigurationTests, everySharedSettingTravelsBothWays)
{
    // An attribute present in the v5 model but missing from the table, or the reverse, fails here
    // by name, before any values are compared.
    EXPECT_EQ(keysOf<ZVImportPlugin>(), ownAttributesOf("ImportPlugin"));
    EXPECT_EQ(keysOf<ZVExportPlugin>(), ownAttributesOf("ExportPlugin"));
    EXPECT_EQ(keysOf<ZVXMLImportPlugin>(), ownAttributesOf("XMLImportPlugin"));
    EXPECT_EQ(keysOf<ZVJSONImportPlugin>(), ownAttributesOf("JSONImportPlugin"));
    EXPECT_EQ(keysOf<ZVXMLExportPlugin>(), ownAttributesOf("XMLExportPlugin"));
    EXPECT_EQ(keysOf<ZVJSONExportPlugin>(), ownAttributesOf("JSONExportPlugin"));

    // The reader stands for the import side and covers the shared import settings as well as the
    // XML ones. Each value has to differ from that of a new plugin, so a switch set to false here
    // is one that starts as true, and the other way round.
    auto* reader = make<ZVXMLImportPlugin>(QStringLiteral("XML-IN"));
    reader->setName(QStringLiteral("Bank XML"));
    reader->setEncoding(QBStringEncoding::ISOLatin1StringEncoding());
    reader->setDateFormat(QStringLiteral("dd.MM.yy"));
    reader->setDecimalSeparator(QBCharacterSeparator::commaSeparator());
    reader->setGroupingSeparator(QBCharacterSeparator::spaceSeparator());
    reader->setAccountsMapping({{QStringLiteral("Main"), QStringLiteral("ACC")}});
    reader->setTransactionsMapping({{QStringLiteral("when"), QStringLiteral("date")}});
    reader->setSplitsMapping({{QStringLiteral("part"), QStringLiteral("amount")}});
    reader->setMappedValues({{QStringLiteral("X"), QStringLiteral("cleared")}});
    reader->setSetClearedStatusByDefault(true);
    reader->setApplyRules(false);
    reader->setReconcile(false);
    reader->setReconcileUsingName(true);
    reader->setReconcileUsingDate(false);
    // Like the other values, 9 only has to differ from a new plugin's number of days.
    reader->setNumberOfDays(9);
    reader->setUpdateDate(true);
    reader->setUpdateValueDate(false);
    reader->setUpdateName(true);
    reader->setUpdateComment(true);
    reader->setUpdateStatus(false);
    reader->setShowSettings(false);
    reader->setShowMapping(false);
    reader->setAccountsPath(QStringLiteral("bank/account"));
    reader->setAccountNamePath(QStringLiteral("@name"));
    reader->setAccountNumberPath(QStringLiteral("@number"));
    reader->setTransactionsPath(QStringLiteral("operation"));
    reader->setSplitsPath(QStringLiteral("part"));
    ZVLibraryImport::of(library).importPluginsList(ZVXMLImportPlugin::staticClass())->addPlugins({reader});
    // The writer does the same for the export side, with JSON. JSON import and XML export are
    // covered only by the comparison of names above.
    auto* writer = make<ZVJSONExportPlugin>(QStringLiteral("JSON-OUT"));
    writer->setName(QStringLiteral("Feed"));
    writer->setEncoding(QBStringEncoding::ISOLatin1StringEncoding());
    writer->setDateFormat(QStringLiteral("yyyy/MM/dd"));
    writer->setDecimalSeparator(QBCharacterSeparator::commaSeparator());
    writer->setGroupingSeparator(QBCharacterSeparator::spaceSeparator());
    writer->setTransactionsFields({QStringLiteral("when"), QStringLiteral("what")});
    writer->setSplitsFields({QStringLiteral("part")});
    writer->setTransactionsMapping({{QStringLiteral("when"), QStringLiteral("date")}});
    writer->setSplitsMapping({{QStringLiteral("part"), QStringLiteral("amount")}});
    writer->setMappedValues({{QStringLiteral("X"), QStringLiteral("cleared")}});
    writer->setShowSettings(false);
    writer->setShowMapping(false);
    writer->setAccountsPath(QStringLiteral("ledger.accounts"));
    writer->setAccountNamePath(QStringLiteral("title"));
    writer->setAccountNumberPath(QStringLiteral("iban"));
    writer->setTransactionsPath(QStringLiteral("lines"));
    writer->setSplitsPath(QStringLiteral("parts"));
    ZVLibraryExport::of(library).exportPluginsList(ZVJSONExportPlugin::staticClass())->addPlugins({writer});
    // The returned context is not needed. The call is made for the package it leaves on disk,
    // which the import below reads.
    ASSERT_TRUE(exportAndRead());

    std::unique_ptr<ZVDatabaseManager> converted = openDocument(QStringLiteral("converted.zdb"));
    ASSERT_TRUE(converted);
    ZV5DocumentImporter importer(converted.get());
    QBError error;
    ASSERT_TRUE(importer.importManagedObjectContextAtURL(QUrl::fromLocalFile(place.filePath(QStringLiteral("Old.zelvadb"))), &error))
        << error.message().toStdString();
    auto* readerBack = converted->objectWithID<ZVXMLImportPlugin>(QStringLiteral("XML-IN"));
    auto* writerBack = converted->objectWithID<ZVJSONExportPlugin>(QStringLiteral("JSON-OUT"));
    ASSERT_TRUE(readerBack);
    ASSERT_TRUE(writerBack);
    // Made after the export and left untouched, these two hold the default values that the
    // originals must differ from. They are not in the package.
    auto* freshReader = QBDatabaseObject::create<ZVXMLImportPlugin>(manager.get());
    auto* freshWriter = QBDatabaseObject::create<ZVJSONExportPlugin>(manager.get());
    // The template argument selects the settings table, not the object's real class. Each plugin
    // is therefore compared twice: once with the table of its parent class and once with its own.
    expectSameSettings<ZVImportPlugin>(*readerBack, *reader, *freshReader);
    expectSameSettings<ZVXMLImportPlugin>(*readerBack, *reader, *freshReader);
    expectSameSettings<ZVExportPlugin>(*writerBack, *writer, *freshWriter);
    expectSameSettings<ZVJSONExportPlugin>(*writerBack, *writer, *freshWriter);
}
