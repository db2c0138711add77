#include "shell/ZVLegacyDocumentReaders.h"

#include "shell/ZVDocument.h"
#include "shell/ZVDocumentType.h"

#include "legacy/tests/ZV4Fixtures.h"
#include "legacy/tests/ZV5StoreBuilder.h"
#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBUndoManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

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

class ZVLegacyDocumentReadersTests : public ::testing::Test {
protected:
    void SetUp() override { ZVLegacyDocumentReaders::registerReaders(); }
    void TearDown() override { ZVLegacyDocumentFormats::setReaderFactory({}); }

    QTemporaryDir folder;
    ZV5StoreBuilder builder;
};

TEST_F(ZVLegacyDocumentReadersTests, eachLegacyTypeHasItsReaderAndTheCurrentTypeNone)
{
    EXPECT_NE(ZVLegacyDocumentFormats::readerForType(ZVDocumentType::packageTypeIdentifier), nullptr);
    EXPECT_NE(ZVLegacyDocumentFormats::readerForType(ZVDocumentType::archiveTypeIdentifier), nullptr);
    EXPECT_EQ(ZVLegacyDocumentFormats::readerForType(ZVDocumentType::currentTypeIdentifier), nullptr);
}

TEST_F(ZVLegacyDocumentReadersTests, aProtectedV5PackageOpensThroughTheDocumentWithItsPrintSettings)
{
    ZV5ManagedObject* library = builder.libraryWithCurrency();
    ZV5ManagedObject* food = builder.insert(QStringLiteral("Category"), QStringLiteral("FOOD"));
    food->setValue(QStringLiteral("name"), QStringLiteral("Food"));
    library->addObject(QStringLiteral("categories"), food);
    const QVariantMap invoices{{QStringLiteral("orientation"), QStringLiteral("landscape")}, {QStringLiteral("scale"), 0.5}};
    builder.context.setMetadata({
        {QStringLiteral("password"), QB::SHA1(QStringLiteral("secret"))},
        {QStringLiteral("printInfos"), ZV5ValueTransformer::transformedValue(QVariantMap{{QStringLiteral("Invoices"), invoices}})},
    });
    const QUrl url = QUrl::fromLocalFile(builder.writePackage(folder, QStringLiteral("Household.zelvadb")));

    ConvertingDocument document;
    QBError error;
    ASSERT_TRUE(document.readFromURL(url, &error)) << error.message().toStdString();
    EXPECT_TRUE(document.isProtected());
    EXPECT_FALSE(document.unlock(QStringLiteral("Secret")));
    ASSERT_TRUE(document.unlock(QStringLiteral("secret")));

    ZVLibrary* converted = ZVLibrary::libraryOf(document.databaseManager());
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->categories().size(), 1);
    EXPECT_EQ(converted->categories().first()->name(), QStringLiteral("Food"));
    EXPECT_TRUE(document.databaseManager()->checkPassword(QStringLiteral("secret")));
    EXPECT_TRUE(document.databaseManager()->undoManager()->isUndoRegistrationEnabled());
    const QBPrintInfo* printInfo = document.printInfos().printInfoForName(QStringLiteral("Invoices"));
    ASSERT_NE(printInfo, nullptr);
    EXPECT_DOUBLE_EQ(printInfo->scalingFactor(), 0.5);
    EXPECT_EQ(printInfo->orientation(), QBPrintInfo::Orientation::Landscape);
    QCoreApplication::processEvents();
    EXPECT_EQ(document.conversionAlerts, QStringList{QStringLiteral("Household.zelvadb")});
}

TEST_F(ZVLegacyDocumentReadersTests, aPackageWithoutLibraryOpensNothingAndNamesTheFile)
{
    builder.insert(QStringLiteral("Category"), QStringLiteral("ALONE"));
    const QUrl url = QUrl::fromLocalFile(builder.writePackage(folder, QStringLiteral("Empty.zelvadb")));
    ConvertingDocument document;
    QBError error;
    EXPECT_FALSE(document.readFromURL(url, &error));
    EXPECT_TRUE(error.message().contains(QStringLiteral("Empty.zelvadb"))) << error.message().toStdString();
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
    file.close();

    ConvertingDocument document;
    QBError error;
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(path), &error)) << error.message().toStdString();
    EXPECT_FALSE(document.isProtected());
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

} // namespace
