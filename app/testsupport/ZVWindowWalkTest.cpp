/*
 * Sets up and takes down a real document window for walk tests. SetUp() writes a household
 * document and puts the test's own document controller in the shared place; openWindow() then
 * opens the file through it, and TearDown() undoes this in reverse. Whoever changes the order must
 * keep documents closing while the test's controller is still the shared one.
 */
#include "ZVWindowWalkTest.h"

#include "store/QBDatabaseOperation.h"

#include "ZVHouseholdData.h"
#include "platform/QBError.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVAppDelegate.h"

#include <QApplication>
#include <QTest>
#include <QUrl>

namespace {

// Built on first use, as constants defined in another source file may not be initialised yet
// during static initialisation.
const QStringList& downloadKeys()
{
    static const QStringList keys = {ZVAppDelegate::ZVDownloadQuotes, ZVAppDelegate::ZVUpdateChangeRates};
    return keys;
}

} // namespace

ZVWalkDocument::ZVWalkDocument()
{
    setAutosaveDelay(-1);
}

void ZVWalkDocument::presentError(const QBError& error)
{
    ADD_FAILURE() << error.message().toStdString();
}

void ZVWindowWalkTest::SetUp()
{
    for (const QString& key : downloadKeys())
        QBUserDefaults::standardUserDefaults()->setBool(false, key);
    path = folder.filePath(QStringLiteral("Household.zdb"));
    QBError error;
    ASSERT_TRUE(ZVHouseholdData::write(path, {1, 1}, &error)) << error.message().toStdString();
    previous = QBDocumentController::sharedDocumentController();
    controller.setDocumentFactory([] { return std::make_unique<ZVWalkDocument>(); });
    QBDocumentController::setSharedDocumentController(&controller);
}

void ZVWindowWalkTest::TearDown()
{
    closeAll();
    QBDocumentController::setSharedDocumentController(previous);
    for (const QString& key : downloadKeys())
        QBUserDefaults::standardUserDefaults()->setObject(QVariant(), key);
}

void ZVWindowWalkTest::openWindow(QSize size)
{
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true, {});
    ASSERT_EQ(controller.documents().size(), 1);
    // The cast holds because the factory set in SetUp() makes nothing but ZVWalkDocument.
    document = static_cast<ZVDocument*>(controller.documents().first());
    ASSERT_TRUE(document->window());
    document->window()->resize(size);
    QApplication::setActiveWindow(document->window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
}

void ZVWindowWalkTest::closeAll()
{
    for (QBDocument* open : controller.documents())
        open->close();
    // Objects given to deleteLater() wait for an event loop; this destroys them now, before the
    // controller is swapped back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A background computation still taking its copy in slices ends once the event loop
    // serves it again (its document gone, it runs nothing).
    static_cast<void>(QTest::qWaitFor([] { return QBDatabaseOperation::numberOfQueuedOperations() == 0; }, 5000));
    document = nullptr;
}
