/*
 * Queues requests to merge another copy of a document and runs them one at a time. A request
 * becomes a block in queue_ that checks access to the file, has a session made and passes it to
 * the document, whose completion answers the caller and starts the next block. The front entry
 * stays in queue_ for as long as it runs, so each path through a block has to end in exactly one
 * dequeueSynchronizationBlock(). cancellations_, controller_ and closed_ let cancelling reach a
 * block in any phase. The remaining methods choose and order the objects each comparison step
 * covers and align record IDs beforehand.
 */
#include "sync/QBDatabaseManagerSynchronization.h"

#include "platform/QBClass.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "store/QBDocumentSynchronizationHandler.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>

#include <algorithm>
#include <map>

namespace {

// The lookup hands back the key itself when it has no text, and that is taken as "not translated".
// So "SynchronizationInProgress" without a translation shows as "A synchronization is already in
// progress."
QString frameworkText(const QString& key, const QString& fallback)
{
    const QString text = QBFrameworkLocalizedString(key);
    return text == key ? fallback : text;
}

} // namespace

QBDatabaseManagerSynchronization::QBDatabaseManagerSynchronization(QBDatabaseManager& manager,
                                                                   QBDatabaseManagerDocumentSynchronization* document)
    : manager_(manager)
    , document_(document)
{
    for (QBDocumentSynchronizationHandler* handler : manager_.synchronizationHandlers())
        serveHandler(*handler);
}

// The manager (and its handlers) may go first: the handlers learn that the queue is gone
// through alive_, never from here.
QBDatabaseManagerSynchronization::~QBDatabaseManagerSynchronization() = default;

void QBDatabaseManagerSynchronization::serveHandler(QBDocumentSynchronizationHandler& handler)
{
    // The weak pointer is tested before this is touched, because the handler may call after the
    // queue is destroyed. alive_ is owned by the queue alone, so it expires together with it.
    handler.setSynchronizer([this, alive = std::weak_ptr<int>(alive_)](const QUrl& file, const QImage& otherIcon,
                                                                       StartHandler start, Completion completion) {
        if (!alive.lock()) {
            completion(false, frameworkText(QStringLiteral("Synchronization is not available."),
                                            QStringLiteral("Synchronization is not available.")));
            return;
        }
        synchronizeWithDatabaseAtURL(file, true, otherIcon, std::move(start), std::move(completion));
    });
}

void QBDatabaseManagerSynchronization::synchronizeWithDatabaseAtURL(const QUrl& URL, bool inBackground,
                                                                    const QImage& otherIcon, StartHandler startHandler,
                                                                    Completion completionHandler)
{
    // Shared by every outcome below, so callers may pass an empty completion handler.
    auto answer = [completionHandler](bool cancelled, const QString& message) {
        if (completionHandler)
            completionHandler(cancelled, message);
    };
    if (closed_) {
        answer(false, frameworkText(QStringLiteral("Synchronization is not available."),
                                    QStringLiteral("Synchronization is not available.")));
        return;
    }
    // Only a running session refuses a foreground request. While the head still waits for file
    // access controller_ is null, and the request is queued like a background one.
    if (!inBackground && controller_) {
        answer(false, frameworkText(QStringLiteral("SynchronizationInProgress"),
                                    QStringLiteral("A synchronization is already in progress.")));
        return;
    }

    auto block = [this, URL, inBackground, otherIcon, startHandler, answer] {
        const QString format = frameworkText(QStringLiteral("SandboxingFix"),
                                             QStringLiteral("%@ needs access to the other copy of the document."));
        const QString message = QString(format).replace(QStringLiteral("%@"), QGuiApplication::applicationDisplayName());
        // Remembered so that a cancellation during the access request shows: if the counter was 3
        // here and is 4 when access is granted, the request is abandoned.
        const quint64 cancellationsAtStart = cancellations_;
        accessFileAtPath(
            URL.toLocalFile(), message,
            [this, URL, inBackground, otherIcon, startHandler, answer, cancellationsAtStart] {
                // Cancelled while the access was asked for: abandoned, nothing started.
                if (cancellations_ != cancellationsAtStart || !document_) {
                    // A null document_ ends here too. The entry must still leave the queue, or all
                    // later requests would wait behind it for good.
                    answer(true, QString());
                    dequeueSynchronizationBlock();
                    return;
                }
                std::shared_ptr<QBDatabaseSynchronizationSession> session;
                if (sessionFactory_)
                    session = sessionFactory_(manager_, URL, otherIcon);
                // Shared with the completion, which may run before
                // startSynchronizationSessionController returns. It guards against a second answer
                // and tells the code after the call that the session is already over.
                auto ended = std::make_shared<bool>(false);
                QBDatabaseSynchronizationSessionControllerProtocol* controller =
                    document_->startSynchronizationSessionController(
                        session, inBackground, [this, answer, ended](bool cancelled, const QString& message) {
                            if (*ended)
                                return; // answered once only
                            *ended = true;
                            answer(cancelled, message);
                            // Cleared before dequeuing, because the next block can start at once
                            // and store its own controller; clearing afterwards would lose that
                            // one.
                            controller_ = nullptr;
                            dequeueSynchronizationBlock();
                        });
                // A session that ended before it was handed back leaves nothing running.
                if (*ended)
                    return;
                // Reached only while the session still runs. Had it ended during the call, the
                // next block might already have set controller_, and this assignment would
                // overwrite it with a finished session's controller. The start handler is likewise
                // not called for such a session.
                controller_ = controller;
                if (startHandler)
                    startHandler(controller);
            },
            [this, URL, answer] {
                // Not a silent cancel: the user learns which copy and why.
                const QFileInfo copy(URL.toLocalFile());
                const QString reason = copy.exists()
                    ? frameworkText(QStringLiteral("SynchronizationCopyRefused"), QStringLiteral("it cannot be read"))
                    : frameworkText(QStringLiteral("SynchronizationCopyMissing"), QStringLiteral("it does not exist"));
                // Both values go in through one arg call, so a "%2" inside the file name is left
                // as it is and not replaced by the reason.
                answer(false, frameworkText(QStringLiteral("SynchronizationCopyNotAccessible"),
                                            QStringLiteral("The copy “%1” cannot be synchronized: %2."))
                                  .arg(copy.fileName(), reason));
                dequeueSynchronizationBlock();
            });
    };
    // The second function answers cancelled without a message when the request is dropped before
    // its turn.
    enqueueSynchronizationBlock(block, [answer] { answer(true, QString()); });
}

void QBDatabaseManagerSynchronization::enqueueSynchronizationBlock(std::function<void()> block,
                                                                   std::function<void()> dropped)
{
    // Added before the size test, since the running entry counts as well. With A running, adding B
    // makes the size 2 and B waits; when A dequeues itself, B becomes the head and runs.
    queue_.push_back(Entry{std::move(block), std::move(dropped)});
    if (queue_.size() == 1)
        runHead();
}

void QBDatabaseManagerSynchronization::dequeueSynchronizationBlock()
{
    // Called on an empty queue, this does nothing.
    if (!queue_.empty())
        queue_.pop_front();
    if (!queue_.empty())
        runHead();
}

void QBDatabaseManagerSynchronization::runHead()
{
    // Copied: the block may dequeue itself while it runs.
    const std::function<void()> block = queue_.front().block;
    if (block)
        block();
}

void QBDatabaseManagerSynchronization::cancelPendingSynchronizations()
{
    cancel(false);
}

void QBDatabaseManagerSynchronization::close()
{
    // Set before cancelling, so that a synchronization requested from one of the dropped callbacks
    // is answered as unavailable instead of being queued.
    closed_ = true;
    cancel(true);
}

void QBDatabaseManagerSynchronization::cancel(bool waitForRunningWork)
{
    // Raised first, for a head that still waits for file access: it has no controller to cancel
    // and learns of the cancellation only from this counter.
    ++cancellations_;
    // The head is running or waiting for file access: it ends through its own path and
    // then dequeues itself. Everything behind it is dropped, and answered.
    std::deque<Entry> dropped;
    if (queue_.size() > 1) {
        // Moved out of queue_ before any callback runs, since a callback may enqueue again and
        // change the deque. With A, B and C queued, A stays while B and C are answered; an entry
        // added by their callbacks goes behind A and is not dropped.
        dropped.assign(std::make_move_iterator(queue_.begin() + 1), std::make_move_iterator(queue_.end()));
        queue_.erase(queue_.begin() + 1, queue_.end());
    }
    for (const Entry& entry : dropped)
        if (entry.dropped)
            entry.dropped();
    if (controller_ && waitForRunningWork)
        controller_->cancelAndWait();
    else if (controller_)
        controller_->cancel();
    for (QBDocumentSynchronizationHandler* handler : manager_.synchronizationHandlers())
        handler->deactivate();
}

quint64 QBDatabaseManagerSynchronization::maximumSynchronizationPriorityForStep(int) const
{
    // No upper bound for any step, which suits the default of a single step: it then takes in
    // objects of every priority. A subclass with more steps has to override this as well.
    return NoPriorityBound;
}

void QBDatabaseManagerSynchronization::prepareSynchronization(int step, QBDatabaseManager& other)
{
    if (step != numberOfSynchronizationSteps())
        return;
    const QBClass* filtersBarClass = QBClass::classNamed(QStringLiteral("QBFiltersBarData"));
    if (!filtersBarClass)
        return;
    // The other copy's records of each name, the oldest first when a name occurs twice; the
    // other copy itself is left as it is.
    QSet<QString> names;
    for (QBDatabaseObject* record : other.allObjects()) {
        // Besides deleted records and other classes, this skips a record that is not the one
        // registered under its own ID in the other copy.
        if (record->isDeleted() || !record->isKindOfClass(*filtersBarClass)
            || other.objects().objectForKey(record->ID()) != record)
            continue;
        const QString name = record->valueForKey(QStringLiteral("name")).toString();
        // The first record of a name decides. If the other copy lists "Recent" with ID X and then
        // with ID Y, the own record takes X.
        if (names.contains(name))
            continue;
        names.insert(name);
        // Only this manager's record changes. A null result leaves the name without a counterpart,
        // and nothing is done for it.
        if (QBDatabaseObject* own = manager_.filtersBarData(name))
            own->setID(record->ID());
    }
}

QStringList QBDatabaseManagerSynchronization::synchronizingObjectIDsForStep(const QBDatabaseManager& manager,
                                                                            int step) const
{
    const quint64 maximum = maximumSynchronizationPriorityForStep(step);
    // The bounds form half-open ranges, so a priority falls into one step only. With maxima 10 and
    // 20, priority 10 fails 10 < 10 in step 1 and passes 10 >= 10 and 10 < 20 in step 2.
    // NoPriorityBound switches off the test it stands in.
    const quint64 minimum = step >= 2 ? maximumSynchronizationPriorityForStep(step - 1) : NoPriorityBound;
    // Grouped by priority in registry order: a few distinct priorities, so one
    // pass into buckets keeps the order a stable sort gives, without the sort's
    // n log n visits of scattered objects.
    std::map<quint64, QList<QBDatabaseObject*>> byPriority;
    qsizetype count = 0;
    for (QBDatabaseObject* object : manager.objects()) {
        if (object->isDeleted())
            continue;
        const quint64 priority = object->synchronizationPriority();
        if (maximum != NoPriorityBound && !(priority < maximum))
            continue;
        if (minimum != NoPriorityBound && !(priority >= minimum))
            continue;
        byPriority[priority].append(object);
        ++count;
    }
    QStringList IDs;
    IDs.reserve(count);
    // The map runs through its keys in ascending order. Objects a, b, c, d with priorities 5, 2,
    // 5, 2 come out as b, d, a, c.
    for (const auto& [priority, objects] : byPriority)
        for (const QBDatabaseObject* object : objects)
            IDs.append(object->ID());
    return IDs;
}

// Calls exactly one of the two functions, before returning; an override may do so later, and the
// block allows for that. The message is not used here. A URL that is not a local file arrives as
// an empty path and fails, as does a folder.
void QBDatabaseManagerSynchronization::accessFileAtPath(const QString& path, const QString&,
                                                        std::function<void()> success,
                                                        std::function<void()> failure)
{
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isFile() && info.isReadable())
        success();
    else
        failure();
}
