#include "legacy/ZV5DocumentExporter.h"
#include "legacy/ZV5DocumentImporter.h"
#include "legacy/ZV5ValueTransformer.h"

#include "accounts/ZVAccountType.h"
#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoImportDataProvider.h"
#include "export/ZVExportPluginsList.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/providers/ZVOFXDirectConnectImportDataProvider.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/readers/ZVCSVImportPlugin.h"

#include "foundation/QBCharacterSeparator.h"
#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

class ZV5ExportConfigurationTests : public ZVModelTest {
protected:
    template <class T>
    T* make(const QString& ID)
    {
        auto* object = QBDatabaseObject::create<T>(manager.get());
        object->setID(ID);
        return object;
    }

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
    csv->setFirstLine(3);
    csv->setHasHeader(true);
    csv->setAccountNameColumn(QStringLiteral("Account"));
    library->importPluginsList(ZVCSVImportPlugin::staticClass())->addPlugins({csv});
    auto* url = make<ZVURLImportDataProvider>(QStringLiteral("URL"));
    url->setName(QStringLiteral("Download"));
    url->setPlugin(csv);
    auto* ofx = make<ZVOFXDirectConnectImportDataProvider>(QStringLiteral("OFX"));
    ofx->setName(QStringLiteral("Direct"));
    ofx->setAccountType(ZVAccountType::savingsAccount());
    ofx->setBankID(QStringLiteral("30004"));
    auto* direct = make<ZVLinxoImportDataProvider>(QStringLiteral("LINXO"));
    direct->setMail(QStringLiteral("me@example.org"));
    direct->setAccountInfos(ZVLinxoAccountInfoList{
        std::make_shared<ZVLinxoAccountInfo>(QVariantMap{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Main")}})});
    auto* relayed = make<ZVLinxo2ImportDataProvider>(QStringLiteral("LINXO2"));
    library->addImportDataProviders({url, ofx, direct, relayed});
    auto* writer = make<ZVCSVExportPlugin>(QStringLiteral("CSV-OUT"));
    writer->setName(QStringLiteral("Spreadsheet"));
    library->exportPluginsList(ZVCSVExportPlugin::staticClass())->addPlugins({writer});

    const auto context = exportAndRead();
    ASSERT_TRUE(context);
    const QList<ZV5ManagedObject*> plugins = context->fetch(QStringLiteral("CSVImportPlugin"));
    ASSERT_EQ(plugins.size(), 1);
    const ZV5ManagedObject& plugin = *plugins.first();
    EXPECT_EQ(plugin.text(QStringLiteral("name")), QStringLiteral("Bank CSV"));
    EXPECT_EQ(plugin.value(QStringLiteral("separator")).value<ZV5Constant>().name, QBCharacterSeparator::commaSeparator()->name());
    EXPECT_EQ(plugin.integer(QStringLiteral("firstLine")), 3);
    EXPECT_TRUE(plugin.boolean(QStringLiteral("hasHeader")));
    ASSERT_EQ(context->fetch(QStringLiteral("ImportPluginsList")).size(), library->importPluginsLists().size());

    const QList<ZV5ManagedObject*> downloads = context->fetch(QStringLiteral("URLImportDataProvider"));
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads.first()->object(QStringLiteral("plugin")), &plugin);
    EXPECT_EQ(downloads.first()->text(QStringLiteral("pluginClassName")), QStringLiteral("ZVCSVImportPlugin"));
    const QList<ZV5ManagedObject*> direct5 = context->fetch(QStringLiteral("OFXDirectConnectImportDataProvider"));
    ASSERT_EQ(direct5.size(), 1);
    EXPECT_EQ(direct5.first()->value(QStringLiteral("accountType")).value<ZV5Constant>().name, QStringLiteral("SavingsAccount"));
    EXPECT_EQ(direct5.first()->text(QStringLiteral("bankID")), QStringLiteral("30004"));
    // The relayed aggregation provider has no v5 entity: only the direct one travels.
    const QList<ZV5ManagedObject*> linxo = context->fetch(QStringLiteral("LinxoImportDataProvider"));
    ASSERT_EQ(linxo.size(), 1);
    EXPECT_EQ(linxo.first()->ID(), QStringLiteral("LINXO"));
    EXPECT_EQ(context->fetch(QStringLiteral("ImportDataProvider")).size(), 3);

    const QList<ZV5ManagedObject*> writers = context->fetch(QStringLiteral("CSVExportPlugin"));
    ASSERT_EQ(writers.size(), 1);
    EXPECT_EQ(writers.first()->text(QStringLiteral("name")), QStringLiteral("Spreadsheet"));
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
    ASSERT_TRUE(importer.importManagedObjectContextAtURL(QUrl::fromLocalFile(place.filePath(QStringLiteral("Old.zelvadb"))), &error))
        << error.message().toStdString();
    auto* csvBack = converted->objectWithID<ZVCSVImportPlugin>(QStringLiteral("CSV"));
    ASSERT_TRUE(csvBack);
    EXPECT_EQ(csvBack->firstLine(), 3);
    EXPECT_EQ(csvBack->separator(), QBCharacterSeparator::commaSeparator());
    auto* urlBack = converted->objectWithID<ZVURLImportDataProvider>(QStringLiteral("URL"));
    ASSERT_TRUE(urlBack);
    EXPECT_EQ(urlBack->plugin(), csvBack);
    auto* directBack = converted->objectWithID<ZVLinxoImportDataProvider>(QStringLiteral("LINXO"));
    ASSERT_TRUE(directBack);
    EXPECT_EQ(directBack->accountInfosDescription(), QStringLiteral("Main"));
    EXPECT_FALSE(converted->objectWithID(QStringLiteral("LINXO2")));
}
