/*
 * Checks the registered readers, the undo guard and the protected v5 export against a plain
 * manager. Reader lookups go through the shared registry, which the fixture fills and empties
 * around each test, while the export is called directly on the writer class.
 */
#include "legacy/screens/ZVLegacyDocumentReaders.h"
#include "legacy/screens/ZVLegacyDocumentWriters.h"
#include "legacy/screens/ZVLegacyUndoGuard.h"

#include "ZVModelTestSupport.h"

#include "legacy/ZV5DocumentReader.h"
#include "library/screens/ZVDocumentType.h"
#include "platform/QBUndoManager.h"

#include <QDir>

#include <stdexcept>

namespace {

// The legacy formats as they register with the document's registry, over a bare
// manager: no document class is needed to read or write them.
class ZVLegacyDocumentFormatsTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        ZVLegacyDocumentReaders::registerReaders();
    }
    void TearDown() override
    {
        // The factory is shared state, so it is emptied to keep one test's registration out of the
        // next.
        ZVLegacyDocumentFormats::setReaderFactory({});
        ZVModelTest::TearDown();
    }
};

TEST_F(ZVLegacyDocumentFormatsTest, eachLegacyTypeHasItsReaderAndTheCurrentTypeNone)
{
    EXPECT_NE(ZVLegacyDocumentFormats::readerForType(ZVDocumentType::packageTypeIdentifier), nullptr);
    EXPECT_NE(ZVLegacyDocumentFormats::readerForType(ZVDocumentType::archiveTypeIdentifier), nullptr);
    EXPECT_EQ(ZVLegacyDocumentFormats::readerForType(ZVDocumentType::currentTypeIdentifier), nullptr);
}

// Crosses both starting states with a normal and a throwing end. When registration was off
// beforehand, the guard must leave it off.
TEST_F(ZVLegacyDocumentFormatsTest, aConversionThatStopsHalfwayLeavesUndoRegistrationAsItWas)
{
    QBUndoManager* undo = manager->undoManager();
    ASSERT_NE(undo, nullptr);
    const struct {
        bool enabledBefore;
        bool throws;
    } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled before " << c.enabledBefore << ", throws " << c.throws);
        if (!c.enabledBefore)
            undo->disableUndoRegistration();
        try {
            // Destroyed at the end of the try block or while the exception unwinds, in both cases
            // before the check below.
            const ZVLegacyUndoGuard guard(*manager);
            // An importer turns registration off, once or more, and may not get to turn it on.
            undo->disableUndoRegistration();
            undo->disableUndoRegistration();
            if (c.throws)
                throw std::runtime_error("unreadable section");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(undo->isUndoRegistrationEnabled(), c.enabledBefore);
        // Resets the shared manager for the next case. In the third one, registration has been
        // turned off three times by now: once before the guard and twice under it.
        while (!undo->isUndoRegistrationEnabled())
            undo->enableUndoRegistration();
    }
}

// Exports with a wrong password first, so the empty folder can be checked before the right one
// writes the package.
TEST_F(ZVLegacyDocumentFormatsTest, aProtectedDocumentsPackageNeedsItsPasswordAndAWrongOneWritesNothing)
{
    QTemporaryDir output;
    manager->protectWithPassword(QStringLiteral("Sésame"));
    const QString path = output.filePath(QStringLiteral("locked.zelvadb"));
    QBError error;
    EXPECT_FALSE(ZVLegacyDocumentWriters::exportPackage(*manager, QStringLiteral("wrong"), QUrl::fromLocalFile(path), &error));
    EXPECT_FALSE(error.isNull());
    // Hidden entries count too, so a leftover temporary file would fail the test.
    EXPECT_TRUE(QDir(output.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    ASSERT_TRUE(ZVLegacyDocumentWriters::exportPackage(*manager, QStringLiteral("Sésame"), QUrl::fromLocalFile(path), &error))
        << error.message().toStdString();
    ZV5DocumentReader reader;
    // Opening succeeds without the password, so the result of open alone does not tell whether the
    // content can be read; isLocked does.
    ASSERT_TRUE(reader.open(QUrl::fromLocalFile(path), QString(), &error));
    EXPECT_TRUE(reader.isLocked());
    // A fresh reader is used for the second attempt, as each stands for one loading of the
    // package.
    ZV5DocumentReader unlocked;
    ASSERT_TRUE(unlocked.open(QUrl::fromLocalFile(path), QStringLiteral("Sésame"), &error));
    EXPECT_FALSE(unlocked.isLocked());
}

} // namespace
