#pragma once

#include "window/QBViewController.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

#include "ZVBalanceGraphComputation.h"
#include "platform/QBNotificationCenter.h"
#include "store/QBDatabaseOperation.h"

class QBDateField;
class QBDurationField;
class ZVAbstractAccount;
class ZVBalanceGraphView;
class ZVTransactionsPreviewController;

// The balance graph pane of the transactions screen: a bar with the period (two date
// fields) and the step (a duration field, one week at first), over the graph of the
// accounts' balance in the first account's currency.
//
// The points are computed by a database operation on a copy of the document. Every trigger
// (the accounts, the manager, a field, the planned-transactions default, a change of the
// document) cancels the running operation; one new operation starts at the end of the
// event-loop pass while the view is on screen, however many triggers came in it. A result
// reaches the graph only from the latest operation.
//
// Wiring: put view() in a container, then call setDatabaseManager and setAccounts as the
// list's accounts change.
class ZVBalanceGraphController : public QBViewController {
    Q_OBJECT
public:
    explicit ZVBalanceGraphController(QObject* parent = nullptr);
    ~ZVBalanceGraphController() override;

    void setDatabaseManager(QBDatabaseManager* manager) override;
    const QList<ZVAbstractAccount*>& accounts() const { return accounts_; }
    // Deleted and repeated nodes are left out.
    void setAccounts(const QList<ZVAbstractAccount*>& accounts);

    // The period and step as the fields show them, and the planned-transactions default.
    ZVBalanceGraphComputation::Options options() const;

    ZVBalanceGraphView* graphView();
    QBDateField* startDateField();
    QBDateField* endDateField();
    QBDurationField* stepField();

    // The computation in progress; none when idle.
    const QBDatabaseOperationPtr& operation() const { return operation_; }
    bool isComputing() const { return operation_ != nullptr; }
    // The graph shows what the latest trigger asked for.
    bool isUpToDate() const { return !stale_; }
    // The result the graph shows; none before the first one arrived.
    const std::optional<ZVBalanceGraphComputation::Result>& result() const { return result_; }

    // Cancels, and (while on screen) computes anew once this pass ends.
    void reloadData();

    // A preview of the rows of the step that ends at that point; none for no such point.
    std::unique_ptr<ZVTransactionsPreviewController> previewControllerForPoint(qsizetype index) const;

signals:
    void resultChanged();

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isOnScreen() const;
    void fieldsChanged();
    void startPendingOperation();
    void deliver(const ZVBalanceGraphComputation::Result& result, const ZVBalanceGraphComputation::Options& options,
                 const QBDatabaseOperation* operation);
    void clearResult();
    void showResult();

    QList<ZVAbstractAccount*> accounts_;
    ZVBalanceGraphComputation::Options options_;
    std::optional<ZVBalanceGraphComputation::Result> result_;
    ZVBalanceGraphComputation::Options resultOptions_;
    QBDatabaseOperationPtr operation_;
    bool startPending_ = false;
    bool stale_ = true;
    QBNotificationToken objectsToken_;
    int showPlannedObserver_ = -1;
    QPointer<ZVBalanceGraphView> graphView_;
    QPointer<QBDateField> startDateField_;
    QPointer<QBDateField> endDateField_;
    QPointer<QBDurationField> stepField_;
};
