#include "reports/ZVReportComputation.h"

#include <QMetaObject>
#include <QPointer>

#include "library/ZVLibrary.h"
#include "platform/QBUserDefaults.h"
#include "reports/ZVReport.h"
#include "reports/ZVStatistics.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVTransaction.h"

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
    if (operation_)
        operation_->cancel();
}

void ZVReportComputation::setDatabaseManager(QBDatabaseManager* manager)
{
    if (databaseManager_ == manager)
        return;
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
    if (operation_) {
        operation_->cancel();
        setOperation(nullptr);
    }
    if (active_ && report_ && databaseManager_ && !startPending_) {
        startPending_ = true;
        QMetaObject::invokeMethod(this, &ZVReportComputation::startPendingOperation, Qt::QueuedConnection);
    }
}

void ZVReportComputation::startPendingOperation()
{
    startPending_ = false;
    if (!active_ || !report_ || !databaseManager_ || operation_)
        return;
    const QString reportID = report_->ID();
    const ZVStatisticsOptions options = ZVStatisticsOptions::current();
    const QPointer<ZVReportComputation> owner(this);
    const SplitHook hook = splitHook_;
    // The block runs on the manager's queue and reads only its copy and the snapshot.
    auto work = [owner, reportID, options, hook](QBDatabaseOperation& operation, QBDatabaseManager& copy) {
        auto* report = copy.objectWithID<ZVReport>(reportID);
        if (report && report->isDeleted())
            report = nullptr;
        auto statistics = std::make_shared<ZVStatistics>(report, options);
        if (report) {
            const QList<ZVTransaction*> candidates
                = report->matchingTransactions(options.planned, [&operation] { return operation.isCancelled(); });
            if (const std::optional<QDateTime> earliest = ZVStatistics::earliestDate(candidates, report->dateKeyPath()))
                statistics->setEarliestDate(*earliest);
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
        const std::weak_ptr<QBDatabaseOperation> self = operation.weak_from_this();
        operation.finalizeWithBlock([owner, statistics, self] {
            const QBDatabaseOperationPtr delivered = self.lock();
            if (owner && delivered && !delivered->isCancelled())
                owner->deliver(statistics, delivered.get());
        });
    };
    setOperation(QBDatabaseOperation::addOperationWithBlock(*databaseManager_, std::move(work)));
}

void ZVReportComputation::deliver(const std::shared_ptr<ZVStatistics>& statistics, const QBDatabaseOperation* operation)
{
    statistics->adoptDocumentObjects(report_);
    setStatistics(statistics);
    if (operation_.get() == operation)
        setOperation(nullptr);
}

void ZVReportComputation::setOperation(QBDatabaseOperationPtr operation)
{
    if (operation_ == operation)
        return;
    const bool wasComputing = operation_ != nullptr;
    operation_ = std::move(operation);
    if (wasComputing != (operation_ != nullptr))
        emit computingChanged(operation_ != nullptr);
}

void ZVReportComputation::setStatistics(std::shared_ptr<ZVStatistics> statistics)
{
    if (!statistics_ && !statistics)
        return;
    statistics_ = std::move(statistics);
    emit statisticsChanged();
}
