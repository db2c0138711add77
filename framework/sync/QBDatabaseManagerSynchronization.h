#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <limits>
#include <memory>

class QBDatabaseManager;
class QBDatabaseSynchronizationSession;
class QBDocumentSynchronizationHandler;

// The running synchronization's controller, as the document gives it back.
class QBDatabaseSynchronizationSessionControllerProtocol {
public:
    virtual ~QBDatabaseSynchronizationSessionControllerProtocol() = default;
    // Stops the session; its completion is then reported as usual.
    virtual void cancel() = 0;
    // The same, returning only once the session's work off the main thread has stopped:
    // the document is closing and its manager goes next.
    virtual void cancelAndWait() { cancel(); }
};

// The document's part: shows a session and reports its end (cancelled flag, message or
// none) through the completion, on the main thread.
class QBDatabaseManagerDocumentSynchronization {
public:
    using Completion = std::function<void(bool cancelled, const QString& message)>;
    virtual ~QBDatabaseManagerDocumentSynchronization() = default;
    virtual QBDatabaseSynchronizationSessionControllerProtocol*
    startSynchronizationSessionController(const std::shared_ptr<QBDatabaseSynchronizationSession>& session,
                                          bool inBackground, Completion completion) = 0;
};

// Where every transport hands in another copy of a document: synchronizations of one
// document are queued and run one at a time, first in first out, on the main thread. The
// queue serves the manager's handlers from its making: their background merges come here
// while it lives, and are answered "Synchronization is not available." after. Also
// the division of the comparison into steps by class priority, and the preparation run
// before each step. The application derives from it to change the steps and to align its
// own identifiers.
//
// A completion handler is always answered: with a message for an error to show; with no
// message and cancelled = false when the synchronization went through; with no message
// and cancelled = true when it was abandoned (access to the other file denied, or the
// request dropped by cancelPendingSynchronizations).
class QBDatabaseManagerSynchronization {
public:
    using Completion = QBDatabaseManagerDocumentSynchronization::Completion;
    using StartHandler = std::function<void(QBDatabaseSynchronizationSessionControllerProtocol* controller)>;
    // Makes the session that compares the manager with the database at the URL.
    using SessionFactory = std::function<std::shared_ptr<QBDatabaseSynchronizationSession>(
        QBDatabaseManager& manager, const QUrl& otherDatabaseURL, const QImage& otherIcon)>;

    static constexpr quint64 NoPriorityBound = std::numeric_limits<quint64>::max();

    QBDatabaseManagerSynchronization(QBDatabaseManager& manager, QBDatabaseManagerDocumentSynchronization* document);
    virtual ~QBDatabaseManagerSynchronization();
    QBDatabaseManagerSynchronization(const QBDatabaseManagerSynchronization&) = delete;
    QBDatabaseManagerSynchronization& operator=(const QBDatabaseManagerSynchronization&) = delete;

    QBDatabaseManager& databaseManager() const { return manager_; }
    void setSessionFactory(SessionFactory factory) { sessionFactory_ = std::move(factory); }
    // Takes the handler's background merges (done for each of the manager's handlers when
    // the queue is made; a handler made apart is handed over here).
    void serveHandler(QBDocumentSynchronizationHandler& handler);

    // A foreground request while a session runs is refused at once with the
    // "SynchronizationInProgress" message; otherwise the request is queued.
    void synchronizeWithDatabaseAtURL(const QUrl& URL, bool inBackground, const QImage& otherIcon,
                                      StartHandler startHandler, Completion completionHandler);

    // Appends the block; runs it at once when it is the only one. dropped (or none) is
    // called instead of the block when cancelPendingSynchronizations drops it.
    void enqueueSynchronizationBlock(std::function<void()> block, std::function<void()> dropped = {});
    // Removes the head and runs the next block, if any.
    void dequeueSynchronizationBlock();
    // Drops every queued synchronization behind the running one (answering each as
    // cancelled), cancels the running session and deactivates every handler.
    void cancelPendingSynchronizations();
    // The document closes: the same, but the running session's work off the main thread
    // has stopped on return, and later requests are answered
    // "Synchronization is not available.".
    void close();
    bool isClosed() const { return closed_; }

    qsizetype pendingSynchronizationsCount() const { return qsizetype(queue_.size()); }
    QBDatabaseSynchronizationSessionControllerProtocol* synchronizationSessionController() const { return controller_; }

    // Steps: 1 to numberOfSynchronizationSteps(); a step covers the classes whose
    // synchronization priority is below its maximum and, from step 2 on, at or above the
    // previous step's maximum. NoPriorityBound means no upper bound.
    virtual int numberOfSynchronizationSteps() const { return 1; }
    virtual quint64 maximumSynchronizationPriorityForStep(int step) const;
    // Run by the session before each step. At the last step, the filters-bar records take
    // the IDs of the other copy's records of the same name (made here when missing).
    virtual void prepareSynchronization(int step, QBDatabaseManager& other);
    // The IDs of the live objects of the step's classes in the manager, in ascending
    // priority of their classes.
    QStringList synchronizingObjectIDsForStep(const QBDatabaseManager& manager, int step) const;

protected:
    // Grants access to the other copy's file: success when it can be read here.
    virtual void accessFileAtPath(const QString& path, const QString& message, std::function<void()> success,
                                  std::function<void()> failure);

private:
    struct Entry {
        std::function<void()> block;
        std::function<void()> dropped;
    };
    void runHead();
    void cancel(bool waitForRunningWork);

    QBDatabaseManager& manager_;
    QBDatabaseManagerDocumentSynchronization* document_;
    SessionFactory sessionFactory_;
    std::deque<Entry> queue_;
    QBDatabaseSynchronizationSessionControllerProtocol* controller_ = nullptr;
    // Counts cancellations, so that a head still waiting for file access knows it was cancelled.
    quint64 cancellations_ = 0;
    bool closed_ = false;
    // Watched by the handlers served: they may outlive the queue.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
