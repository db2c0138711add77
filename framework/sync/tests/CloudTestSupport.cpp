/*
 * Builds the fixture for tests that synchronize two files of the same document. makeTwoCopies()
 * saves a first document, copies its file and opens the copy, so both sides start from the same
 * content. Each opened document has its own manager and synchronization queue and acts as the host
 * that creates and starts session controllers. The environment redirects the data folder and fixes
 * the clock for as long as it lives.
 */
#include "CloudTestSupport.h"

#include "foundation/QBClock.h"
#include "sync/session/QBDatabaseSynchronizationSession.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

std::unique_ptr<CloudDocument> CloudDocument::open(const QString& path)
{
    auto document = std::make_unique<CloudDocument>();
    document->path = path;
    document->manager = openSessionDocument(path);
    if (!document->manager)
        return nullptr;
    document->manager->setDocument(document.get());
    // A root already in the file is reused, so opening a copy does not add a second one.
    SessionItem* root = document->manager->item(QStringLiteral("root"));
    if (!root)
        root = document->add(QStringLiteral("root"));
    document->manager->setRootObject(root);
    document->queue = std::make_unique<QBDatabaseManagerSynchronization>(*document->manager, document.get());
    QBDatabaseSynchronizationSession::registerWithSynchronization<SessionTestManager>(*document->queue);
    return document;
}

CloudDocument::~CloudDocument()
{
    if (!manager)
        return;
    for (QBDocumentSynchronizationHandler* handler : manager->synchronizationHandlers())
        handler->setActive(false);
    // A controller destroyed in mid-run waits for its thread and calls its completion, so the
    // controllers go while the queue and the manager still exist.
    controllers.clear();
    queue.reset();
    manager.reset();
}

QBDatabaseSynchronizationSessionControllerProtocol*
CloudDocument::startSynchronizationSessionController(const std::shared_ptr<QBDatabaseSynchronizationSession>& session, bool,
                                                     Completion completion)
{
    ++sessions;
    // Controllers are kept after their run has ended, so the returned pointer stays valid until
    // the document is destroyed.
    controllers.push_back(std::make_unique<QBDatabaseSynchronizationSessionController>(session, completion));
    controllers.back()->start();
    return controllers.back().get();
}

bool CloudDocument::save(QBError* error)
{
    return manager->saveChanges(manager->computeChanges(), true, QFileInfo(path).fileName(), error).has_value();
}

SessionItem* CloudDocument::add(const QString& name)
{
    auto* item = QBDatabaseObject::create<SessionItem>(manager.get());
    item->setName(name);
    return item;
}

CloudTestEnvironment::CloudTestEnvironment()
    : previousDataHome(qgetenv("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    start = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    now = start;
    QBClock::setFixedNow(now);
}

CloudTestEnvironment::~CloudTestEnvironment()
{
    // The documents close while the test's clock and data folder are still in place.
    a.reset();
    b.reset();
    QBClock::setFixedNow(QDateTime());
    qputenv("XDG_DATA_HOME", previousDataHome);
}

QDateTime CloudTestEnvironment::advance(int seconds)
{
    now = now.addSecs(seconds);
    QBClock::setFixedNow(now);
    return now;
}

void CloudTestEnvironment::makeTwoCopies()
{
    const QString pathA = folder.filePath(QStringLiteral("A.zdb"));
    a = CloudDocument::open(pathA);
    ASSERT_TRUE(a);
    a->add(QStringLiteral("shared"));
    QBError error;
    // Saved before the copy, which takes only what is on disk. A failed assertion leaves just this
    // function, so the caller has to check for it.
    ASSERT_TRUE(a->manager->saveChanges(a->manager->computeChanges(), &error)) << error.message().toStdString();
    const QString pathB = folder.filePath(QStringLiteral("B.zdb"));
    ASSERT_TRUE(QFile::copy(pathA, pathB));
    b = CloudDocument::open(pathB);
    ASSERT_TRUE(b);
}
