/*
 * Computes a report's statistics on a background copy of the document and delivers them to the
 * main thread. Every change of input goes through reloadData, which drops the old result, cancels
 * the running operation and posts one deferred start. That start either adds a database operation
 * or joins the document's line in a table shared by all computations, so that a document runs one
 * report operation at a time. When an operation is over, its end notice wakes the line. A finished
 * result is delivered only if its computation still exists and the operation was not cancelled.
 */
#include "reports/ZVReportComputation.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "library/ZVLibrary.h"
#include "platform/QBUserDefaults.h"
#include "reports/ZVReport.h"
#include "reports/ZVStatistics.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVTransaction.h"

namespace {

// Per document: its last report operation, and the computations waiting for it to end.
struct Gate {
    // Weak, so the table does not keep a finished operation alive; hasEnded reads an expired
    // pointer as ended.
    std::weak_ptr<QBDatabaseOperation> last;
    QList<QPointer<ZVReportComputation>> waiting;
};

// No lock guards the table, so it must stay on one thread. EndNotice therefore posts to the
// application object instead of calling from the thread it is destroyed on.
QHash<const QBDatabaseManager*, Gate>& gates()
{
    static QHash<const QBDatabaseManager*, Gate> instance;
    return instance;
}

bool hasEnded(const std::weak_ptr<QBDatabaseOperation>& operation)
{
    const QBDatabaseOperationPtr held = operation.lock();
    return !held || held->isFinished();
}

// Grows with each added operation, across all documents, and is not reduced when one is cancelled.
qint64 addedOperations = 0;

// Captured by the work block: the block is dropped once it has run, or with its operation when
// that never runs (cancelled while queued), either way once the operation is over. It then
// tells the main thread, which may start the next computation.
class EndNotice {
public:
    explicit EndNotice(const QBDatabaseManager* manager, std::function<void(const QBDatabaseManager*)> ended)
        : manager_(manager), ended_(std::move(ended)) {}
    ~EndNotice()
    {
        // During shutdown there may be no application object left to post to, and then the notice
        // is dropped.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [manager = manager_, ended = std::move(ended_)] { ended(manager); },
                                      Qt::QueuedConnection);
    }
    // A copy would announce the same end twice; the work block shares one instance through a
    // shared_ptr instead.
    EndNotice(const EndNotice&) = delete;
    EndNotice& operator=(const EndNotice&) = delete;

private:
    const QBDatabaseManager* manager_; // a key only, never read
    std::function<void(const QBDatabaseManager*)> ended_;
};

// Should an end never be told, the waiting computation looks again this often.
constexpr int RetryMilliseconds = 250;

} // namespace

qint64 ZVReportComputation::addedOperationCount()
{
    return addedOperations;
}

ZVReportComputation::ZVReportComputation(QObject* parent)
    : QObject(parent)
{
    // They change which splits a report selects.
    if (QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults()) {
        showPlannedObserver_ = defaults->addObserver(ZVReport::ShowPlannedTransactionsDefaultsKey,
                                                     [this](const QVariant&) { reloadData(); });
        maxDateObserver_ = defaults->addObserver(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey,
                                                 [this](const QVariant&) { reloadData(); });
    }
}

ZVReportComputation::~ZVReportComputation()
{
    if (QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults()) {
        defaults->removeObserver(showPlannedObserver_);
        defaults->removeObserver(maxDateObserver_);
    }
    // The operation may outlive this object; its work block holds only a QPointer here, which is
    // null by the time a result would be delivered.
    if (operation_)
        operation_->cancel();
    // Out of the line without a word: nobody listens to a computation going away.
    if (waiting_)
        if (const auto found = gates().find(databaseManager_); found != gates().end())
            found->waiting.removeAll(QPointer<ZVReportComputation>(this));
}

void ZVReportComputation::setDatabaseManager(QBDatabaseManager* manager)
{
    if (databaseManager_ == manager)
        return;
    // Must precede the assignment below, since the line to leave is looked up by the old manager.
    stopWaiting();
    objectsToken_.reset();
    databaseManager_ = manager;
    if (manager) {
        objectsToken_ = QBNotificationCenter::defaultCenter().addObserver(
            QBDatabaseManagerObjectsDidChangeNotification, manager, [this](const QBNotification&) { reloadData(); });
    }
    reloadData();
}

void ZVReportComputation::setReport(ZVReport* report)
{
    if (report_ == report)
        return;
    transactionsObservation_.reset();
    report_ = report;
    if (report_) {
        // Setting the transactions counts as no modification of the report, so they are observed
        // here directly.
        transactionsObservation_ = report_->observe(
            QStringLiteral("transactions"),
            [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { reloadData(); });
    }
    reloadData();
}

void ZVReportComputation::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    reloadData();
}

void ZVReportComputation::reloadData()
{
    setStatistics(nullptr);
    stopWaiting();
    if (operation_) {
        operation_->cancel();
        setOperation(nullptr);
    }
    // Several changes in one pass of the event loop share one start: setting manager, report and
    // activity in a row calls this three times but posts once.
    if (active_ && report_ && databaseManager_ && !startPending_) {
        startPending_ = true;
        QMetaObject::invokeMethod(this, &ZVReportComputation::startPendingOperation, Qt::QueuedConnection);
    }
}

void ZVReportComputation::startPendingOperation()
{
    startPending_ = false;
    // Inputs may have changed between posting and running, so they are checked again. An operation
    // already under way also makes this start superfluous.
    if (!active_ || !report_ || !databaseManager_ || operation_)
        return;
    Gate& gate = gates()[databaseManager_];
    // A cancelled operation counts as running until it has finished, so a reload can find itself
    // waiting for its own predecessor.
    if (!hasEnded(gate.last)) {
        if (!gate.waiting.contains(this))
            gate.waiting.append(this);
        setWaiting(true);
        return;
    }
    setWaiting(false);
    // The ID is carried over because the block must find the report's counterpart in the copy; the
    // document's own object belongs to the main thread.
    const QString reportID = report_->ID();
    const ZVStatisticsOptions options = ZVStatisticsOptions::current();
    const QPointer<ZVReportComputation> owner(this);
    const SplitHook hook = splitHook_;
    const auto notice = std::make_shared<EndNotice>(databaseManager_, &ZVReportComputation::operationDidEnd);
    // The block runs on the manager's queue and reads only its copy and the snapshot.
    auto work = [owner, reportID, options, hook, notice](QBDatabaseOperation& operation, QBDatabaseManager& copy) {
        auto* report = copy.objectWithID<ZVReport>(reportID);
        if (report && report->isDeleted())
            report = nullptr;
        auto statistics = ZVStatistics::makeShared(report, options);
        if (report) {
            const QList<ZVTransaction*> candidates
                = report->matchingTransactions(options.planned, [&operation] { return operation.isCancelled(); });
            if (const std::optional<QDateTime> earliest = ZVStatistics::earliestDate(candidates, report->dateKeyPath()))
                statistics->setEarliestDate(*earliest);
            // Cancellation is checked after each split, so at most the current one, and a
            // remainder of the same transaction, is still analysed.
            report->enumerateSplitsOfTransactions(candidates, [&](const ZVReportSplit& split, bool& stop) {
                statistics->analyseSplit(split);
                if (hook)
                    hook(split);
                stop = operation.isCancelled();
            });
        }
        if (operation.isCancelled()) {
            operation.finalizeWithBlock({});
            return;
        }
        statistics->finalize();
        // Weak, so that the block does not itself keep its operation alive.
        const std::weak_ptr<QBDatabaseOperation> self = operation.weak_from_this();
        operation.finalizeWithBlock([owner, statistics, self] {
            const QBDatabaseOperationPtr delivered = self.lock();
            // A reload can cancel after the work is done but before this runs; the check keeps the
            // outdated result from replacing the cleared one.
            if (owner && delivered && !delivered->isCancelled())
                owner->deliver(statistics, delivered.get());
        });
    };
    QBDatabaseOperationPtr operation = QBDatabaseOperation::addOperationWithBlock(*databaseManager_, std::move(work));
    ++addedOperations;
    gate.last = operation;
    setOperation(std::move(operation));
}

void ZVReportComputation::operationDidEnd(const QBDatabaseManager* manager)
{
    // The first that still wants to compute starts; the others wait for its end. Looked up
    // again each time: a start may add another document's gate.
    for (;;) {
        // With B and C waiting for A, A's end starts B; the next pass finds B's operation running
        // and returns, leaving C in line. Had B become inactive, the same pass would go on to C.
        // An empty line removes the gate.
        const auto found = gates().find(manager);
        if (found == gates().end() || !hasEnded(found->last))
            return;
        if (found->waiting.isEmpty()) {
            gates().erase(found);
            return;
        }
        const QPointer<ZVReportComputation> next = found->waiting.takeFirst();
        if (next) {
            next->setWaiting(false);
            next->startPendingOperation();
        }
    }
}

void ZVReportComputation::setWaiting(bool waiting)
{
    if (waiting_ == waiting)
        return;
    const bool wasComputing = isComputing();
    waiting_ = waiting;
    if (waiting_)
        QTimer::singleShot(RetryMilliseconds, this, &ZVReportComputation::retryWaiting);
    if (wasComputing != isComputing())
        emit computingChanged(isComputing());
}

void ZVReportComputation::retryWaiting()
{
    if (!waiting_)
        return;
    // Serves the head of the line, which may be another computation, so this one can still be
    // waiting afterwards and then needs a new timer.
    operationDidEnd(databaseManager_);
    if (waiting_)
        QTimer::singleShot(RetryMilliseconds, this, &ZVReportComputation::retryWaiting);
}

void ZVReportComputation::stopWaiting()
{
    if (!waiting_)
        return;
    if (const auto found = gates().find(databaseManager_); found != gates().end())
        found->waiting.removeAll(QPointer<ZVReportComputation>(this));
    setWaiting(false);
}

void ZVReportComputation::deliver(const std::shared_ptr<ZVStatistics>& statistics, const QBDatabaseOperation* operation)
{
    statistics->adoptDocumentObjects(report_);
    // Set before the operation is cleared, so listeners told that computing has ended already find
    // the result.
    setStatistics(statistics);
    // A listener to the new statistics may have reloaded meanwhile; only the operation that
    // delivered is cleared.
    if (operation_.get() == operation)
        setOperation(nullptr);
}

void ZVReportComputation::setOperation(QBDatabaseOperationPtr operation)
{
    if (operation_ == operation)
        return;
    const bool wasComputing = isComputing();
    operation_ = std::move(operation);
    if (wasComputing != isComputing())
        emit computingChanged(isComputing());
}

void ZVReportComputation::setStatistics(std::shared_ptr<ZVStatistics> statistics)
{
    // Clearing what is already empty stays silent, so repeated reloads without a result send no
    // signal.
    if (!statistics_ && !statistics)
        return;
    statistics_ = std::move(statistics);
    emit statisticsChanged();
}
