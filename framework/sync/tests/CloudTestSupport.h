#pragma once

// Two real copies of one document, each with its synchronization queue and the
// framework's session controller, for the transports' end-to-end tests.

#include "SessionTestSupport.h"

#include "store/QBDocumentSynchronizationHandler.h"
#include "sync/session/QBDatabaseSynchronizationSessionController.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

class CloudDocument : public QBDatabaseManagerDocument, public QBDatabaseManagerDocumentSynchronization {
public:
    // Opens the file; its item "root" (made when missing) is the root object.
    static std::unique_ptr<CloudDocument> open(const QString& path);
    ~CloudDocument() override;

    QBDatabaseSynchronizationSessionControllerProtocol*
    startSynchronizationSessionController(const std::shared_ptr<QBDatabaseSynchronizationSession>& session, bool,
                                          Completion completion) override;
    void synchronizationHandlersDidChange() override { ++edits; }

    // Saves and hands the archive to the active handlers.
    bool save(QBError* error = nullptr);
    SessionItem* add(const QString& name);
    template <class Handler>
    Handler* handler() const
    {
        return dynamic_cast<Handler*>(manager->synchronizationHandler(Handler::classDescription()));
    }

    QString path;
    std::unique_ptr<SessionTestManager> manager;
    std::unique_ptr<QBDatabaseManagerSynchronization> queue;
    std::vector<std::unique_ptr<QBDatabaseSynchronizationSessionController>> controllers;
    int sessions = 0;
    int edits = 0;
};

// A private data folder (the sessions' working folders) and a fixed clock that the test
// moves forward by whole seconds.
class CloudTestEnvironment {
public:
    CloudTestEnvironment();
    ~CloudTestEnvironment();
    // Now plus the seconds; also the clock from then on.
    QDateTime advance(int seconds);
    // A first document with a root and one item, and a file copy of it, both open.
    void makeTwoCopies();

    QTemporaryDir folder;
    QTemporaryDir dataHome;
    QByteArray previousDataHome;
    QDateTime start;
    QDateTime now;
    std::unique_ptr<CloudDocument> a;
    std::unique_ptr<CloudDocument> b;
};
