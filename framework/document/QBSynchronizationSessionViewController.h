#pragma once

#include "sync/QBDatabaseManagerSynchronization.h"
#include "window/QBViewController.h"

#include <functional>
#include <memory>

// The review sheet of a synchronization session, as the document shows it:
// the synchronization registers the factory that makes the real one.
class QBSynchronizationSessionViewController : public QBViewController,
                                               public QBDatabaseSynchronizationSessionControllerProtocol {
    Q_OBJECT
public:
    using Completion = QBDatabaseManagerDocumentSynchronization::Completion;
    using Factory = std::function<std::unique_ptr<QBSynchronizationSessionViewController>(
        const std::shared_ptr<QBDatabaseSynchronizationSession>& session, Completion completion)>;

    using QBViewController::QBViewController;

    // Advances the session, prepares it and shows its changes; the completion
    // runs when the session ends.
    virtual void start() = 0;

    static void setFactory(Factory factory);
    static const Factory& factory();
};
