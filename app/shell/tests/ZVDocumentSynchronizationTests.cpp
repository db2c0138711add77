/*
 * Runs two documents opened from copies of one file in a single process and lets them exchange
 * changes through a shared temporary folder. Each round moves a fixed clock, changes one copy,
 * saves it and waits until the other copy's handler reports that date as synchronized and shows
 * the change. Saves and merges finish asynchronously, so the helpers poll instead of assuming a
 * result. Environment, defaults and clock are process-wide and are put back at the end.
 */
#include "shell/ZVDocument.h"

#include "accounts/ZVPerson.h"
#include "foundation/QBClock.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ZVTestEnvironment.h"

namespace {

using ZVTestEnvironment::waitUntil;

// Skips deleted people and returns null when no name matches, so it can be polled while a merge is
// still under way.
ZVPerson* personNamed(QBDocument& document, const QString& name)
{
    for (ZVPerson* person : document.databaseManager()->objectsOfClass<ZVPerson>())
        if (!person->isDeleted() && person->name() == name)
            return person;
    return nullptr;
}

// Turns the asynchronous save into a blocking call. An empty URL saves in place, any other one
// saves under that URL. If no answer comes in time, the expectation fails and a default error is
// returned.
QBError save(QBDocument& document, const QUrl& url = {})
{
    std::optional<QBError> outcome;
    auto done = [&outcome](const QBError& error) { outcome = error; };
    if (url.isEmpty())
        document.saveDocument(done);
    else
        document.saveDocumentAs(url, done);
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(QBError());
}

// Two conditions must hold: the handler has reached exactly this date, and no listed version is
// still waiting or being synchronized. The comparison relies on the status values up to
// Synchronizing being the unfinished ones.
bool merged(QBDocumentSynchronizationHandler* handler, const QDateTime& date)
{
    if (handler->lastSynchronizationDate() != date)
        return false;
    const QList<QBDocumentVersionPtr> versions = handler->versionsToSynchronize();
    return std::none_of(versions.begin(), versions.end(),
                        [](const QBDocumentVersionPtr& version) { return version->status() <= QBDocumentVersion::Synchronizing; });
}

// Two copies of one real document, each with its window-less ZVDocument, merge what the
// other saved into a folder that both see.
TEST(ZVDocumentSynchronization, TwoCopiesOfADocumentMergeThroughASharedFolder)
{
    QTemporaryDir folder;
    QTemporaryDir shared;
    QTemporaryDir dataHome;
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    // Application data goes to a temporary folder for the duration of the test.
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    QBDocument::registerSynchronizationSessionController();
    QBFolderDocumentSynchronizationHandler::registerPlugin();
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    defaults->setObject(shared.path(), QBFolderDocumentSynchronizationHandler::FolderPathDefaultsKey);
    defaults->setBool(true, QBDocumentSynchronizationHandler::SynchronizeInBackgroundKey);
    // Cut to whole seconds because merged() compares dates for equality.
    QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    QBClock::setFixedNow(now);
    {
        const QUrl urlA = QUrl::fromLocalFile(folder.filePath("A.zdb"));
        const QUrl urlB = QUrl::fromLocalFile(folder.filePath("B.zdb"));
        ZVDocument a;
        ASSERT_TRUE(a.initializeUntitled(nullptr));
        ASSERT_TRUE(save(a, urlA).isNull());
        // The file is copied before any person exists, so Alice can reach B only through a merge.
        ASSERT_TRUE(QFile::copy(urlA.toLocalFile(), urlB.toLocalFile()));
        ZVDocument b;
        QBError error;
        ASSERT_TRUE(b.readFromURL(urlB, &error)) << error.message().toStdString();
        ASSERT_TRUE(a.synchronization() && b.synchronization()) << "each manager has its synchronization queue";

        QBDocumentSynchronizationHandler* handlerA = a.databaseManager()->synchronizationHandler("Folder");
        QBDocumentSynchronizationHandler* handlerB = b.databaseManager()->synchronizationHandler("Folder");
        ASSERT_TRUE(handlerA && handlerB);
        handlerA->setActive(true);
        handlerB->setActive(true);
        ASSERT_TRUE(handlerA->isActive() && handlerB->isActive());

        // Ten seconds between rounds give each save a date of its own, which merged() can tell
        // from the previous one.
        now = now.addSecs(10);
        QBClock::setFixedNow(now);
        auto* alice = QBDatabaseObject::create<ZVPerson>(a.databaseManager());
        alice->setName("Alice");
        static_cast<ZVDatabaseManager*>(a.databaseManager())->library()->addAccounts({alice});
        const QDateTime savedByA = now;
        ASSERT_TRUE(save(a).isNull());
        ASSERT_TRUE(waitUntil([&] { return merged(handlerB, savedByA) && personNamed(b, "Alice"); }));

        now = now.addSecs(10);
        QBClock::setFixedNow(now);
        // The rename changes the object B received, so A must update its existing person.
        personNamed(b, "Alice")->setName("Alice from B");
        const QDateTime savedByB = now;
        ASSERT_TRUE(save(b).isNull());
        ASSERT_TRUE(waitUntil([&] { return merged(handlerA, savedByB) && personNamed(a, "Alice from B"); }));

        // What A merged is saved with A and reads back; no merge runs on when the copies close.
        handlerB->setActive(false);
        ASSERT_TRUE(save(a).isNull());
        handlerA->setActive(false);
        // Both queues must be empty before the documents go out of scope.
        ASSERT_TRUE(waitUntil([&] {
            return a.synchronization()->pendingSynchronizationsCount() == 0 && b.synchronization()->pendingSynchronizationsCount() == 0;
        }));
        ZVDocument reopened;
        ASSERT_TRUE(reopened.readFromURL(urlA, &error)) << error.message().toStdString();
        EXPECT_TRUE(personNamed(reopened, "Alice from B"));
    }
    // An invalid date releases the fixed clock.
    QBClock::setFixedNow(QDateTime());
    defaults->removeObjectForKey(QBFolderDocumentSynchronizationHandler::FolderPathDefaultsKey);
    defaults->removeObjectForKey(QBDocumentSynchronizationHandler::SynchronizeInBackgroundKey);
    qputenv("XDG_DATA_HOME", previousDataHome);
}

} // namespace
