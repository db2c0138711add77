/*
 * Drives one synchronization run as a chain of main-thread stages joined by work on a private
 * thread. start() enters prepare(), which opens the other copy on the queue; compute() compares
 * there; changesComputed() then waits for a review or goes straight to validate(), which applies
 * the step and returns to prepare() until the last step is done. From prepare() on, the stages
 * first check ended_ and the session's cancelled state, because either can change while work or a
 * delay is pending.
 */
#include "sync/session/QBDatabaseSynchronizationSessionController.h"

#include "platform/QBDeferredCalls.h"
#include "platform/QBLocalizedString.h"
#include "store/QBMainThreadHandOver.h"

#include <QThread>

namespace {

// A lookup that gives back the key itself counts as untranslated, and the fallback is returned
// instead.
QString frameworkText(const QString& key, const QString& fallback)
{
    const QString text = QBFrameworkLocalizedString(key);
    return text == key ? fallback : text;
}

} // namespace

QBDatabaseSynchronizationSessionController::QBDatabaseSynchronizationSessionController(
    std::shared_ptr<QBDatabaseSynchronizationSession> session, Completion completion)
    : session_(std::move(session))
    , completion_(std::move(completion))
    , queue_(std::make_unique<QThread>())
{
    queue_->setObjectName(QueueName);
    queue_->start();
    progressTimer_.setInterval(100);
    QObject::connect(&progressTimer_, &QTimer::timeout, [this] { showProgress(); });
}

QBDatabaseSynchronizationSessionController::~QBDatabaseSynchronizationSessionController()
{
    // The order matters: delayed calls and the timer use this controller, so they stop first; the
    // session is cancelled before the wait; and dropping alive_ makes results already posted to
    // the main thread skip their continuation.
    QBDeferredCalls::cancelPreviousPerformRequests(this);
    progressTimer_.stop();
    if (session_)
        session_->cancel();
    alive_.reset();
    queue_->quit();
    queue_->wait();
    if (!ended_) {
        ended_ = true;
        if (completion_)
            completion_(false, frameworkText(QStringLiteral("SynchronizationInterrupted"),
                                             QStringLiteral("The synchronization was interrupted.")));
    }
}

void QBDatabaseSynchronizationSessionController::runOnQueue(std::function<void()> work, std::function<void()> then)
{
    std::weak_ptr<int> alive = alive_;
    // The session travels back with the result, so that it is always released on the main thread.
    QB::RunOnThread(queue_.get(), false,
                    [session = session_, work = std::move(work), then = std::move(then), alive]() mutable {
                        work();
                        qbDispatchMain([session = std::move(session), then = std::move(then), alive] {
                            // Checked on the main thread just before the continuation, which uses
                            // the controller: an expired pointer means it was destroyed in the
                            // meantime.
                            if (alive.lock())
                                then();
                        });
                    });
}

void QBDatabaseSynchronizationSessionController::start()
{
    if (ended_)
        return;
    if (!session_) {
        dismiss(false, frameworkText(QStringLiteral("SynchronizationOtherCopyMissing"),
                                     QStringLiteral("The other copy of the document could not be found.")));
        return;
    }
    // With a stored step of 0 and two steps, start() sets 1, validate() applies it and sets 2, and
    // after the second apply 2 >= 2 ends the run.
    session_->setCurrentStep(session_->currentStep() + 1);
    prepare();
}

void QBDatabaseSynchronizationSessionController::prepare()
{
    if (ended_ || session_->isCanceled())
        return;
    waitingForValidation_ = false;
    if (presenter_)
        presenter_->showPreparing(frameworkText(QStringLiteral("PreparingSynchronization"),
                                                QStringLiteral("Preparing the synchronization...")));
    // The queue fills the pair before the continuation is posted and the main thread reads it
    // afterwards, so it needs no lock.
    auto outcome = std::make_shared<std::pair<bool, QBError>>(false, QBError());
    // A plain pointer is enough, since runOnQueue() holds a shared reference while the work runs.
    QBDatabaseSynchronizationSession* session = session_.get();
    runOnQueue([session, outcome] { outcome->first = session->createOtherDatabaseManager(&outcome->second); },
               [this, outcome] {
                   if (ended_ || session_->isCanceled())
                       return;
                   if (!outcome->first) {
                       dismiss(false, outcome->second.message());
                       return;
                   }
                   QBMainThreadHandOver::handOver(session_->otherDatabaseManager());
                   session_->prepareSynchronization();
                   compute();
               });
}

void QBDatabaseSynchronizationSessionController::compute()
{
    if (ended_ || session_->isCanceled())
        return;
    if (presenter_) {
        presenter_->showComputing(frameworkText(QStringLiteral("ComputingChanges"),
                                                QStringLiteral("Computing the changes...")));
        presenter_->showProgress(0, session_->maxProgress());
    }
    progressTimer_.start();
    QBDatabaseSynchronizationSession* session = session_.get();
    runOnQueue([session] { session->computeChanges(); },
               [this] {
                   progressTimer_.stop();
                   // One last reading, since the latest timer tick may be up to 100 ms old.
                   showProgress();
                   QBDeferredCalls::performAfterDelay(this, [this] { changesComputed(); }, ReviewDelayMilliseconds);
               });
}

void QBDatabaseSynchronizationSessionController::showProgress()
{
    if (presenter_ && session_)
        presenter_->showProgress(session_->progress(), session_->maxProgress());
}

void QBDatabaseSynchronizationSessionController::changesComputed()
{
    if (ended_ || session_->isCanceled())
        return;
    // A step without changes is not shown but still goes through validate(), which applies it and
    // moves the run on.
    if (presenter_ && presenter_->isOnScreen() && !session_->changes().isEmpty()) {
        waitingForValidation_ = true;
        presenter_->showChanges(session_->changes());
        return;
    }
    validate();
}

void QBDatabaseSynchronizationSessionController::validate()
{
    if (ended_ || session_->isCanceled())
        return;
    waitingForValidation_ = false;
    session_->applyChanges();
    if (session_->currentStep() >= session_->numberOfSteps()) {
        dismiss(false, QString());
        return;
    }
    // The next step opens the other copy afresh; the one written just now goes here, on
    // the main thread, with its notifications.
    session_->releaseOtherDatabaseManager();
    session_->setCurrentStep(session_->currentStep() + 1);
    prepare();
}

void QBDatabaseSynchronizationSessionController::cancel()
{
    if (ended_)
        return;
    if (session_)
        session_->cancel();
    dismiss(true, QString());
}

void QBDatabaseSynchronizationSessionController::cancelAndWait()
{
    // The completion may release this controller, whose destructor then waits.
    const std::weak_ptr<int> alive = alive_;
    cancel();
    // The lines below use members, which is possible only if the completion left the controller
    // alive.
    if (!alive.lock())
        return;
    // Nothing more is queued once the run has ended: the queue stops after its current work.
    queue_->quit();
    queue_->wait();
}

void QBDatabaseSynchronizationSessionController::dismiss(bool canceled, const QString& error)
{
    if (ended_)
        return;
    // Set before the presenter and the completion are called, so that a cancel() made from inside
    // them returns at once.
    ended_ = true;
    waitingForValidation_ = false;
    progressTimer_.stop();
    QBDeferredCalls::cancelPreviousPerformRequests(this);
    if (presenter_)
        presenter_->close();
    // Last: the completion may release this controller.
    const Completion completion = completion_;
    // The local copy is called because completion_ itself would be destroyed along with the
    // controller while still running.
    if (completion)
        completion(canceled, error);
}
