#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "platform/QBKeyValueObserving.h"
#include "platform/QBNotificationCenter.h"
#include "store/QBDatabaseOperation.h"

class QBDatabaseManager;
class ZVReport;
class ZVStatistics;
struct ZVReportSplit;

// The statistics cycle of one report, without widgets: a screen owns one, gives
// it the document's manager and the report, and keeps it active while it can be
// seen. Every trigger (another report, the report's "transactions", the
// planned-transactions defaults, the manager's objects-did-change notification,
// activation) drops the result and cancels the running operation; while active,
// one new operation starts at the end of the event-loop pass, however many
// triggers came in it. The operation computes on its own copy of the document
// and hands its result over on the main thread only when still not cancelled,
// with the document's report and objects in the copy's places.
//
// The report computations of one document keep at most one operation unfinished:
// a new one waits until the previous one (cancelled or not) has ended, so holding an
// arrow key over a list of reports, or over transactions with the report pane open,
// takes one copy of the document per finished computation, not one per step.
class ZVReportComputation : public QObject {
    Q_OBJECT
public:
    explicit ZVReportComputation(QObject* parent = nullptr);
    ~ZVReportComputation() override;

    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    void setDatabaseManager(QBDatabaseManager* manager);
    ZVReport* report() const { return report_; }
    void setReport(ZVReport* report);
    bool isActive() const { return active_; }
    void setActive(bool active);

    // The last result handed over; none while computing or inactive.
    const std::shared_ptr<ZVStatistics>& statistics() const { return statistics_; }
    // The computation in progress; none when idle.
    const QBDatabaseOperationPtr& operation() const { return operation_; }
    // Computing, or waiting for the document's previous computation to end.
    bool isComputing() const { return operation_ != nullptr || waiting_; }
    bool isWaiting() const { return waiting_; }
    // Operations added to the documents' queues by every computation so far (main thread).
    static qint64 addedOperationCount();

    // Drops the result, cancels, and (while active) starts anew once this pass ends.
    void reloadData();

    // For tests: called on the worker after each analysed split.
    using SplitHook = std::function<void(const ZVReportSplit& split)>;
    void setSplitHookForTesting(SplitHook hook) { splitHook_ = std::move(hook); }

signals:
    void statisticsChanged();
    void computingChanged(bool computing);

private:
    void startPendingOperation();
    // The manager's last operation has ended: its first waiting computation starts.
    static void operationDidEnd(const QBDatabaseManager* manager);
    void setWaiting(bool waiting);
    // Should an end never be told: looks again while waiting.
    void retryWaiting();
    void stopWaiting();
    void setOperation(QBDatabaseOperationPtr operation);
    void setStatistics(std::shared_ptr<ZVStatistics> statistics);
    void deliver(const std::shared_ptr<ZVStatistics>& statistics, const QBDatabaseOperation* operation);

    QBDatabaseManager* databaseManager_ = nullptr;
    ZVReport* report_ = nullptr;
    bool active_ = false;
    bool startPending_ = false;
    bool waiting_ = false;
    std::shared_ptr<ZVStatistics> statistics_;
    QBDatabaseOperationPtr operation_;
    QBObservation transactionsObservation_;
    QBNotificationToken objectsToken_;
    int showPlannedObserver_ = -1;
    int maxDateObserver_ = -1;
    SplitHook splitHook_;
};
