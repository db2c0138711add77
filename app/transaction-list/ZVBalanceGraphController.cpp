/*
 * Computes the accounts' balance points off the main document and hands them to the graph view,
 * together with the period and the currency they belong to. The triggers meet in reloadData, which
 * marks the result stale and queues startPendingOperation; the operation's block comes back
 * through deliver, which stores the result with its options and calls showResult. Three members
 * carry the state: stale_ says a result is owed, startPending_ that a start is queued, operation_
 * that work is running. Accounts cross to the worker as IDs, and results are accepted by comparing
 * operation pointers, so late work changes nothing.
 */
#include "ZVBalanceGraphController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ZVAbstractTransactionsDataSource.h"
#include "ZVBalanceGraphView.h"
#include "ZVTransactionsPreviewController.h"
#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBDateField.h"
#include "controls/QBDurationField.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"

namespace {

constexpr int MinimumGraphHeight = 160;

using Computation = ZVBalanceGraphComputation;

QLabel* fieldLabel(const QString& key, QWidget* parent)
{
    return new QLabel(QBLocalizedString(key), parent);
}

// Without a defaults store planned rows count as shown; with one, the stored flag decides.
bool showsPlannedTransactions()
{
    const QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    return !defaults || defaults->boolForKey(ZVAbstractTransactionsDataSource::ZVShowPlannedTransactions);
}

} // namespace

ZVBalanceGraphController::ZVBalanceGraphController(QObject* parent) : QBViewController(parent)
{
    // A year back and half a year ahead: the recent history, the planned rows and a forecast.
    const QDateTime today = QB::today();
    // On 15 March 2024 the period runs from 15 March 2023 to 15 September 2024. The step keeps the
    // default of Options.
    options_.startDate = QB::dateByAddingYears(today, -1, 0, 0);
    options_.endDate = QB::dateByAddingYears(today, 0, 6, 0);
    // The new value need not be stored here, because options() reads the default afresh whenever
    // it is called.
    if (QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults())
        showPlannedObserver_ = defaults->addObserver(ZVAbstractTransactionsDataSource::ZVShowPlannedTransactions,
                                                     [this](const QVariant&) { reloadData(); });
}

ZVBalanceGraphController::~ZVBalanceGraphController()
{
    // The observer's block captures a bare this, so it has to go before the object does. The
    // worker holds a QPointer instead, which reads null from then on, so an operation that still
    // finishes delivers nothing.
    if (QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults())
        defaults->removeObserver(showPlannedObserver_);
    if (operation_)
        operation_->cancel();
}

void ZVBalanceGraphController::setDatabaseManager(QBDatabaseManager* manager)
{
    if (databaseManager() == manager)
        return;
    // The old subscription ends before the switch, so a change in the former document no longer
    // reaches reloadData.
    objectsToken_.reset();
    QBViewController::setDatabaseManager(manager);
    if (manager) {
        objectsToken_ = QBNotificationCenter::defaultCenter().addObserver(
            QBDatabaseManagerObjectsDidChangeNotification, manager, [this](const QBNotification&) { reloadData(); });
    } else {
        accounts_.clear(); // they belonged to the manager that is gone
    }
    // Must follow the clearing of accounts_, because showResult asks the first account for its
    // currency.
    clearResult();
    reloadData();
}

void ZVBalanceGraphController::setAccounts(const QList<ZVAbstractAccount*>& accounts)
{
    // Order is kept and the first of repeated accounts stays: A, null, B, A becomes A, B. The
    // order matters, since the first account gives the graph its currency; B, A therefore counts
    // as a change below.
    QList<ZVAbstractAccount*> live;
    for (ZVAbstractAccount* account : accounts)
        if (account && !account->isDeleted() && !live.contains(account))
            live << account;
    if (live == accounts_)
        return;
    accounts_ = live;
    clearResult();
    reloadData();
}

Computation::Options ZVBalanceGraphController::options() const
{
    // A copy, so the planned flag is current in what is returned while options_ keeps just what
    // the fields set.
    Computation::Options options = options_;
    options.showsPlanned = showsPlannedTransactions();
    return options;
}

ZVBalanceGraphView* ZVBalanceGraphController::graphView()
{
    // Asking for the view first has loadView create the widgets; before that the pointer is null.
    // The three field getters below do the same.
    view();
    return graphView_;
}

QBDateField* ZVBalanceGraphController::startDateField()
{
    view();
    return startDateField_;
}

QBDateField* ZVBalanceGraphController::endDateField()
{
    view();
    return endDateField_;
}

QBDurationField* ZVBalanceGraphController::stepField()
{
    view();
    return stepField_;
}

void ZVBalanceGraphController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("BalanceGraph"));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 0);
    startDateField_ = new QBDateField(root);
    endDateField_ = new QBDateField(root);
    stepField_ = new QBDurationField(root);
    // The fields are filled before their actions are connected, so setting the first values cannot
    // start fieldsChanged.
    startDateField_->setObjectValue(options_.startDate);
    endDateField_->setObjectValue(options_.endDate);
    stepField_->setObjectValue(QVariant::fromValue(options_.step));
    bar->addWidget(fieldLabel(QStringLiteral("BalanceGraphFrom"), root));
    bar->addWidget(startDateField_);
    bar->addWidget(fieldLabel(QStringLiteral("BalanceGraphTo"), root));
    bar->addWidget(endDateField_);
    bar->addWidget(fieldLabel(QStringLiteral("BalanceGraphStep"), root));
    bar->addWidget(stepField_);
    bar->addStretch(1);
    // The list type is spelled out because the fields are of two different classes, and a bare
    // braced list would find no common pointer type.
    for (QBTextField* field : std::initializer_list<QBTextField*>{startDateField_, endDateField_, stepField_})
        connect(field, &QBTextField::action, this, &ZVBalanceGraphController::fieldsChanged);

    auto* area = new QScrollArea(root);
    area->setFrameShape(QFrame::NoFrame);
    // Room for the legend, the axes and a line whose weeks can be told apart.
    area->setMinimumHeight(MinimumGraphHeight);
    // Created without a parent: the scroll area takes ownership in setWidget.
    graphView_ = new ZVBalanceGraphView;
    area->setWidget(graphView_);
    graphView_->setScrollView(area);
    // The container the view is put in may keep it after this controller is gone.
    const QPointer<ZVBalanceGraphController> owner(this);
    graphView_->setPreviewBlock([owner](qsizetype index) -> std::unique_ptr<QBViewController> {
        return owner ? owner->previewControllerForPoint(index) : nullptr;
    });

    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(bar);
    layout->addWidget(area, 1);
    // Lets eventFilter see the root's Show and Resize events, on which a computation put off while
    // out of sight depends.
    root->installEventFilter(this);
    setView(root);
    // With no result yet this still gives the graph its period, so the axes are there before the
    // first points.
    showResult();
}

bool ZVBalanceGraphController::eventFilter(QObject* watched, QEvent* event)
{
    // A pane folded open, or shown for the first time, computes what it missed meanwhile.
    const QEvent::Type type = event->type();
    // The checks on operation_ and startPending_ keep a drag of the splitter, with its many Resize
    // events, from cancelling and restarting the same computation over and over.
    if (watched == view() && (type == QEvent::Show || type == QEvent::Resize) && stale_ && !operation_
        && !startPending_ && isOnScreen())
        reloadData();
    return QBViewController::eventFilter(watched, event);
}

bool ZVBalanceGraphController::isOnScreen() const
{
    // isViewLoaded comes first so that merely asking does not create the view; the cast is there
    // because view() is not const.
    const QWidget* root = isViewLoaded() ? const_cast<ZVBalanceGraphController*>(this)->view() : nullptr;
    // A folded pane clips its content away without hiding it.
    return root && root->isVisible() && !root->visibleRegion().isEmpty();
}

void ZVBalanceGraphController::fieldsChanged()
{
    // Each field is judged alone: a readable start is taken even when the end beside it is not.
    const QDateTime start = startDateField_->objectValue().toDateTime();
    const QDateTime end = endDateField_->objectValue().toDateTime();
    const QVariant step = stepField_->objectValue();
    // An unreadable entry keeps the last good value and shows it again.
    if (start.isValid())
        options_.startDate = start;
    if (end.isValid())
        options_.endDate = end;
    if (step.canConvert<QBDuration>() && step.value<QBDuration>().isValid())
        options_.step = step.value<QBDuration>();
    startDateField_->setObjectValue(options_.startDate);
    endDateField_->setObjectValue(options_.endDate);
    stepField_->setObjectValue(QVariant::fromValue(options_.step));
    reloadData();
}

void ZVBalanceGraphController::reloadData()
{
    // Set before the on-screen test, so a trigger that arrives while the pane is hidden is
    // remembered and eventFilter can act on it later.
    stale_ = true;
    if (operation_) {
        // Cancelling may come too late to stop the block from finishing. Dropping the pointer as
        // well makes deliver refuse that result, since the addresses no longer agree.
        operation_->cancel();
        operation_ = nullptr;
    }
    // The flag folds triggers together: setDatabaseManager and setAccounts called in one pass
    // queue a single start, which then reads the final accounts and options.
    if (isOnScreen() && !startPending_) {
        startPending_ = true;
        QMetaObject::invokeMethod(this, &ZVBalanceGraphController::startPendingOperation, Qt::QueuedConnection);
    }
}

void ZVBalanceGraphController::startPendingOperation()
{
    // Cleared before the early return, or later triggers would find a start pending that has
    // already run. If the pane was hidden meanwhile, stale_ stays true and the next Show begins
    // again.
    startPending_ = false;
    if (!stale_ || operation_ || !isOnScreen())
        return;
    const Computation::Options options = this->options();
    QBDatabaseManager* manager = databaseManager();
    // With nothing to compute an empty result is delivered at once. It still counts as a result,
    // so the graph becomes up to date without points.
    if (!manager || accounts_.isEmpty()) {
        deliver(Computation::Result(), options, nullptr);
        return;
    }
    // The account objects belong to the live document, so only their IDs go to the worker, which
    // looks up the counterparts in its copy. An ID the copy does not know is skipped.
    QStringList accountIDs;
    for (const ZVAbstractAccount* account : accounts_)
        accountIDs << account->ID();
    const QPointer<ZVBalanceGraphController> owner(this);
    // Runs on the manager's queue and reads only its copy and the values captured here.
    auto work = [owner, accountIDs, options](QBDatabaseOperation& operation, QBDatabaseManager& copy) {
        QList<ZVAbstractAccount*> accounts;
        for (const QString& ID : accountIDs)
            if (auto* account = copy.objectWithID<ZVAbstractAccount>(ID))
                accounts << account;
        const Computation::Result result
            = Computation::compute(accounts, options, [&operation] { return operation.isCancelled(); });
        if (result.cancelled || operation.isCancelled()) {
            operation.finalizeWithBlock({});
            return;
        }
        // Weak, so that the block handed to the operation does not itself keep the operation
        // alive.
        const std::weak_ptr<QBDatabaseOperation> self = operation.weak_from_this();
        operation.finalizeWithBlock([owner, result, options, self] {
            // Catches a cancellation that came after the computation ended but before this block
            // ran. The locked pointer also keeps the operation alive while deliver lets go of
            // operation_.
            const QBDatabaseOperationPtr delivered = self.lock();
            if (owner && delivered && !delivered->isCancelled())
                owner->deliver(result, options, delivered.get());
        });
    };
    operation_ = QBDatabaseOperation::addOperationWithBlock(*manager, std::move(work));
}

void ZVBalanceGraphController::deliver(const Computation::Result& result, const Computation::Options& options,
                                       const QBDatabaseOperation* operation)
{
    // A null operation marks the direct delivery of an empty result and skips this test.
    if (operation && operation_.get() != operation)
        return; // a later trigger replaced it
    // State is settled before the signal, so a listener of resultChanged sees isComputing() false
    // and the new result in place.
    operation_ = nullptr;
    stale_ = false;
    result_ = result;
    // Kept beside the result because the fields may move on: the period shown and the previews
    // must use the options these points were computed with.
    resultOptions_ = options;
    showResult();
    emit resultChanged();
}

void ZVBalanceGraphController::clearResult()
{
    // Another document's or accounts' points would be previewed with these accounts' rows, and
    // the graph would keep titling its axis in a currency that may go with its document.
    const bool hadResult = result_.has_value();
    result_.reset();
    showResult();
    if (hadResult)
        emit resultChanged();
}

void ZVBalanceGraphController::showResult()
{
    if (!graphView_)
        return;
    // While a new end date is being computed, the old points stay over their old period; the
    // fields' own period is used just when there is no result.
    const auto [start, end] = Computation::periodBounds(result_ ? resultOptions_ : options());
    const ZVCurrency* currency = accounts_.isEmpty() ? nullptr : accounts_.first()->currency();
    graphView_->setResult(result_.value_or(Computation::Result()), start, end, currency);
}

std::unique_ptr<ZVTransactionsPreviewController> ZVBalanceGraphController::previewControllerForPoint(qsizetype index) const
{
    // The index counts computed points, not forecast ones: with three points 0 to 2 are accepted.
    // The rows are then looked up in the live accounts, with the options of the result so that the
    // step's limits agree with the graph.
    if (!result_ || index < 0 || index >= result_->points.size())
        return nullptr;
    auto preview = std::make_unique<ZVTransactionsPreviewController>();
    preview->setTransactions(Computation::transactionsOfPoint(accounts_, resultOptions_, *result_, index));
    return preview;
}
