/*
 * Exports an untitled document through exportInOlderFormat, reads the result back with the
 * matching legacy reader and compares it with the library it came from. Tags 1 and 2 are read by
 * ZV4Manager and converted by ZV4DocumentImporter, tag 3 is read and converted by
 * ZV5DocumentReader. Each result is imported into a second untitled document, so the written files
 * and their conversion are both covered. The writers are registered through a static call, so the
 * fixture does that before each test and clears the factory after it.
 */
#include "legacy/screens/ZVLegacyDocumentWriters.h"

#include "shell/ZVDocument.h"

#include "legacy/ZV4DocumentImporter.h"
#include "legacy/ZV4Manager.h"
#include "legacy/ZV5DocumentReader.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A document that runs without a user: the overrides have empty bodies, so nothing waits on a
// dialog. Since presentError drops what it is given, a test learns of a failure only from the
// return value and the QBError it passes in.
class ExportingDocument : public ZVDocument {
public:
    ExportingDocument() { setAutosaveDelay(-1); }
    void presentError(const QBError&) override {}

protected:
    void showConversionAlert(const QString&) override {}
    void runLaunchBlocks() override {}
    void launchImportDataProviders() override {}
    void checkBankConnections() override {}
    void updatePlannedTransactionsStatus() override {}
};

class ZVLegacyDocumentWritersTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZVLegacyDocumentWriters::registerWriters();
        // A fatal failure here makes googletest skip the test body, while TearDown still runs and
        // clears the factory.
        ASSERT_TRUE(document.initializeUntitled(nullptr));
    }
    void TearDown() override { ZVLegacyDocumentFormats::setWriterFactory({}); }

    QTemporaryDir folder;
    ExportingDocument document;
};

TEST_F(ZVLegacyDocumentWritersTests, theArchiveTagsWriteTheDocumentInTheOlderAndTheCurrentLayout)
{
    const ZVLibrary* library = document.zvDatabaseManager()->library();
    // Guards the [0] accesses below, and keeps the size comparisons from passing on two empty
    // lists.
    ASSERT_FALSE(library->currencies().isEmpty());
    const struct {
        int tag;
        const char* version;
    } cases[] = {{1, "3.0"}, {2, "4.0"}};
    // Tag 1 writes "export 1.zelva" and must read back as version "3.0", tag 2 writes "export
    // 2.zelva" and must read back as "4.0". Separate names keep the second pass from reading the
    // first pass's file.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.version);
        const QString path = folder.filePath(QStringLiteral("export %1.zelva").arg(test.tag));
        QBError error;
        ASSERT_TRUE(document.exportInOlderFormat(test.tag, QUrl::fromLocalFile(path), &error)) << error.message().toStdString();
        std::unique_ptr<ZV4Manager> read = ZV4Manager::managerWithContentsOfFile(path, QString(), &error);
        ASSERT_TRUE(read) << error.message().toStdString();
        EXPECT_EQ(read->version(), QString::fromLatin1(test.version));
        EXPECT_FALSE(read->usesEncryption());
        ASSERT_EQ(read->currencies().size(), library->currencies().size());
        EXPECT_EQ(read->currencies()[0]->code(), library->currencies()[0]->code());
        // The older layout's flat categories are regrouped on reading.
        EXPECT_EQ(read->types().size(), library->categories().size());

        // Converted into a new document, whose own initial currencies bear the same codes.
        ExportingDocument converted;
        ASSERT_TRUE(converted.initializeUntitled(nullptr));
        ASSERT_TRUE(ZV4DocumentImporter(converted.zvDatabaseManager()).importManager(*read, &error))
            << error.message().toStdString();
        const ZVLibrary* back = converted.zvDatabaseManager()->library();
        // Catches an import that adds currencies beside the initial ones: with 3 in the source,
        // that would give 6 here.
        ASSERT_EQ(back->currencies().size(), library->currencies().size());
        EXPECT_EQ(back->currencies()[0]->code(), library->currencies()[0]->code());
        EXPECT_EQ(back->currencies()[0]->symbol(), library->currencies()[0]->symbol());
    }
}

TEST_F(ZVLegacyDocumentWritersTests, thePackageTagWritesAPackageTheV5ReaderConvertsBack)
{
    ZVDatabaseManager* manager = document.zvDatabaseManager();
    const QString path = folder.filePath(QStringLiteral("export.zelvadb"));
    QBError error;
    ASSERT_TRUE(document.exportInOlderFormat(3, QUrl::fromLocalFile(path), &error)) << error.message().toStdString();
    // Only the package is left: its temporary sibling went with the rename.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("export.zelvadb")});

    // Opening and importing are separate steps; the lock check sits between them because an export
    // made without a password must open unlocked.
    ZV5DocumentReader reader;
    ASSERT_TRUE(reader.open(QUrl::fromLocalFile(path), QString(), &error)) << error.message().toStdString();
    EXPECT_FALSE(reader.isLocked());
    ExportingDocument converted;
    ASSERT_TRUE(converted.initializeUntitled(nullptr));
    ASSERT_TRUE(reader.importInto(*converted.zvDatabaseManager(), &error)) << error.message().toStdString();
    const ZVLibrary* library = manager->library();
    const ZVLibrary* read = converted.zvDatabaseManager()->library();
    ASSERT_EQ(read->currencies().size(), library->currencies().size());
    // The new document's initial currencies bear the same codes and symbols.
    EXPECT_EQ(read->currencies()[0]->code(), library->currencies()[0]->code());
    EXPECT_EQ(read->currencies()[0]->symbol(), library->currencies()[0]->symbol());
    EXPECT_EQ(read->categories().size(), library->categories().size());
}

} // namespace
