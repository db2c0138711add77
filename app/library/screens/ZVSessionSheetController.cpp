/*
 * Runs the shared life of a session sheet: it copies the document's manager in timed slices, hands
 * the finished copy to the subclass, and ends the session once. Setting a manager starts a copy
 * task; copyNextSlice requeues itself until the task is over, then didCopy installs the copy and
 * runs the waiting steps. copyTask_ tells whether a copy is under way and ended_ stops late work,
 * so both are updated before calls that may come back into the controller. Subclasses build the
 * view with beginSheet, their own pages, then finishSheet, and the buttons and titles can be set
 * only after that.
 */
#include "library/screens/ZVSessionSheetController.h"

#include "controls/QBAlert.h"
#include "controls/QBModalPanelFrame.h"
#include "controls/QBModalPanelLabel.h"
#include "foundation/QBBufferedCaller.h"
#include "library/ZVDatabaseManager.h"
#include "library/screens/ZVSessionLogView.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseManagerCopyTask.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// About a third of a 60 Hz frame: the sheet's own drawing fits beside a slice.
std::atomic<qint64> sliceBudgetNanoseconds {6'000'000};

} // namespace

ZVSessionSheetController::ZVSessionSheetController() = default;

ZVSessionSheetController::~ZVSessionSheetController()
{
    // Drops a buffered run that has not fired yet for this target.
    QBBufferedCaller::clearInvocationsForTarget(this);
}

std::chrono::nanoseconds ZVSessionSheetController::copySliceBudget()
{
    return std::chrono::nanoseconds(sliceBudgetNanoseconds.load(std::memory_order_relaxed));
}

void ZVSessionSheetController::setCopySliceBudget(std::chrono::nanoseconds budget)
{
    // The budget is kept at 1 ns or more, so 0 or -5 is stored as 1. Zero is the value
    // setDatabaseManager itself passes to advance for a small document.
    sliceBudgetNanoseconds.store(std::max<qint64>(1, budget.count()), std::memory_order_relaxed);
}

void ZVSessionSheetController::setDatabaseManager(QBDatabaseManager* manager)
{
    setDatabaseManager(manager, nullptr);
}

void ZVSessionSheetController::setDatabaseManager(QBDatabaseManager* manager,
                                                  std::unique_ptr<QBDatabaseManagerCopyTask> started)
{
    // Any earlier copy and the steps waiting for it are dropped first, and the base class lets go
    // of its manager before the scratch copy it points to is destroyed.
    stopCopying();
    QBViewController::setDatabaseManager(nullptr);
    if (scratchCopy_) {
        // The session holds the copy's objects: it goes before them.
        sessionManagerDidChange(nullptr);
        scratchCopy_.reset();
    }
    if (!manager) {
        sessionManagerDidChange(nullptr);
        return;
    }
    // Registered before the task below is made, and only when the manager really is a
    // ZVDatabaseManager.
    if (dynamic_cast<ZVDatabaseManager*>(manager))
        QB::registerDatabaseManagerClassForCopies<ZVDatabaseManager>();
    copiedManager_ = manager;
    // An abandoned task is of no use; a fresh one is started in its place.
    if (started && started->isAbandoned())
        started.reset();
    copyTask_ = started ? std::move(started) : std::make_unique<QBDatabaseManagerCopyTask>(*manager);
    // A small document's sheet has its copy at once.
    if (QBDatabaseManagerCopyTask::fitsInOneSlice(*manager, copySliceBudget()))
        copyTask_->advance(std::chrono::nanoseconds::zero());
    // This may finish the copy and clear copyTask_, hence the test after it. The empty but set
    // cancel block makes the Cancel button visible; its click then goes on to cancelSession.
    copyNextSlice();
    // A copy that takes more passes can be given up on the busy page.
    if (copyTask_)
        configureButtons([] {}, {});
}

// On the main thread, between other events: the user's changes come between two slices
// (the task starts over after one).
void ZVSessionSheetController::copyNextSlice()
{
    // A queued pass can arrive after stopCopying has dropped the task.
    if (!copyTask_)
        return;
    // Not over yet: the next slice is queued, not called, so other events get their turn. With
    // this as the context object, Qt drops the call if the controller is destroyed first.
    if (!copyTask_->advance(copySliceBudget())) {
        QMetaObject::invokeMethod(this, [this] { copyNextSlice(); }, Qt::QueuedConnection);
        return;
    }
    didCopy();
}

void ZVSessionSheetController::didCopy()
{
    // The task is moved out before anything else, so from here isCopyingDocument is false and a
    // step given to performWhenCopied runs at once instead of joining a list nobody will read
    // again.
    const std::unique_ptr<QBDatabaseManagerCopyTask> task = std::move(copyTask_);
    copiedManager_ = nullptr;
    scratchCopy_ = task->takeCopy();
    if (!scratchCopy_) {
        // The document went before its copy was complete: there is nothing to import into.
        whenCopied_.clear();
        sessionManagerDidChange(nullptr);
        cancelSession();
        return;
    }
    QBViewController::setDatabaseManager(scratchCopy_.get());
    sessionManagerDidChange(scratchCopy_.get());
    // The list is swapped out before the loop: a step may end the sheet, and stopCopying would
    // then clear the list being walked. The steps after such a step are not run.
    for (std::function<void()>& step : std::exchange(whenCopied_, {})) {
        if (ended_)
            break;
        step();
    }
}

// Waiting steps are discarded, not run: they were meant for a copy that will not come.
void ZVSessionSheetController::stopCopying()
{
    copyTask_.reset();
    copiedManager_ = nullptr;
    whenCopied_.clear();
}

void ZVSessionSheetController::performWhenCopied(std::function<void()> step)
{
    if (ended_ || !step)
        return;
    if (copyTask_)
        whenCopied_.append(std::move(step));
    else
        step();
}

std::unique_ptr<QBDatabaseManager> ZVSessionSheetController::releaseScratchCopy()
{
    // The base class must forget the copy before ownership leaves, or databaseManager() could
    // point to an object the new owner has freed.
    QBViewController::setDatabaseManager(nullptr);
    return std::move(scratchCopy_);
}

QWidget* ZVSessionSheetController::beginSheet(const QString& objectName)
{
    // The shared sheet frame: the title on the modal-panel bar, the buttons under a line.
    auto* root = new QBModalPanelFrame;
    root->setObjectName(objectName);
    titleLabel_ = root->titleLabel();

    pages_ = new QStackedWidget(root);
    auto* busy = new QWidget(pages_);
    auto* busyLayout = new QVBoxLayout(busy);
    auto* progress = new QProgressBar(busy);
    progress->setRange(0, 0); // busy until the session's runners report
    busyLayout->addStretch();
    busyLayout->addWidget(progress);
    busyLayout->addStretch();
    pages_->addWidget(busy);
    return root;
}

void ZVSessionSheetController::finishSheet(QWidget* root, const QString& resultsListName, QSize size)
{
    // Added after the subclass's pages, which makes it the last in the stack; the busy page from
    // beginSheet stays at index 0.
    auto* results = new QSplitter(Qt::Vertical, pages_);
    resultsPage_ = results;
    resultsList_ = new QListWidget(results);
    resultsList_->setObjectName(resultsListName);
    logView_ = new ZVSessionLogView(results);
    connect(resultsList_, &QListWidget::currentRowChanged, this, [this](int row) { showLogOfRow(row); });
    pages_->addWidget(results);
    // The cast is unchecked: root must be the widget beginSheet returned.
    auto* frame = static_cast<QBModalPanelFrame*>(root);
    frame->contentLayout()->addWidget(pages_, 1);
    cancelButton_ = new QPushButton(QBFrameworkLocalizedString(QStringLiteral("Cancel")));
    validateButton_ = new QPushButton(QBFrameworkLocalizedString(QStringLiteral("OK")));
    validateButton_->setDefault(true);
    frame->addButton(cancelButton_);
    frame->addButton(validateButton_);
    // The block is copied before it is called, since it may call configureButtons and replace the
    // member while running. Cancelling follows in every case, whatever the block did.
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (Block block = cancelBlock_)
            block();
        cancelSession();
    });
    connect(validateButton_, &QPushButton::clicked, this, [this] {
        if (attachedWindow_)
            attachedWindow_->resignFirstResponder(true);
        if (Block block = validateBlock_)
            block();
    });
    root->resize(size);
    setView(root);
    configureButtons({}, {});
    showPageAt(0, QString());
}

void ZVSessionSheetController::scheduleRun()
{
    // The buffered call holds the controller weakly, so it does nothing if the controller is gone.
    QPointer<ZVSessionSheetController> self(this);
    QBBufferedCaller::forTarget(this).send(QStringLiteral("run"), [self] {
        if (self)
            self->run();
    });
}

void ZVSessionSheetController::configureButtons(Block cancelBlock, Block validateBlock)
{
    // The buttons are null until finishSheet has run, so the view is asked for first.
    view();
    cancelBlock_ = std::move(cancelBlock);
    validateBlock_ = std::move(validateBlock);
    cancelButton_->setVisible(bool(cancelBlock_));
    validateButton_->setVisible(bool(validateBlock_));
    // A page with a validate action is one that waits for the user. The flag is only raised here,
    // never lowered.
    if (validateBlock_)
        waiting_ = true;
}

void ZVSessionSheetController::showPageAt(int index, const QString& title)
{
    view();
    titleLabel_->setText(title);
    pages_->setCurrentIndex(index);
}

void ZVSessionSheetController::cancelSession()
{
    if (ended_)
        return;
    cancelRunningSession();
    endSheet(false);
}

void ZVSessionSheetController::endSheet(bool validated)
{
    // Set before the window is told to close: if that leads to sheetDidEnd, it finds the session
    // ended and does not cancel one that was just validated.
    ended_ = true;
    stopCopying();
    QBBufferedCaller::clearInvocationsForTarget(this);
    if (!attachedWindow_)
        return;
    if (validated) {
        if (!attachedWindow_->validateSheet())
            attachedWindow_->endSheet(); // the session is committed: nothing left to edit
    } else {
        attachedWindow_->cancelSheet();
    }
}

void ZVSessionSheetController::sheetDidEnd()
{
    // A sheet closed from outside (Escape, the window going) is a cancellation.
    if (!ended_) {
        cancelRunningSession();
        ended_ = true;
    }
    stopCopying();
    QBBufferedCaller::clearInvocationsForTarget(this);
}

QBDatabaseManager* ZVSessionSheetController::originalDatabaseManager() const
{
    // During the copy there is no scratch copy to ask, so the remembered source answers;
    // afterwards the copy knows its original. With neither, the result is null.
    if (copyTask_)
        return copiedManager_;
    return scratchCopy_ ? scratchCopy_->originalDatabaseManager() : nullptr;
}

void ZVSessionSheetController::databaseManagerWillBeReplaced()
{
    if ((!scratchCopy_ && !copyTask_) || ended_)
        return;
    // No path from here may reach the old manager: a late commit finds no original, a
    // copy being taken is dropped.
    stopCopying();
    if (scratchCopy_)
        scratchCopy_->setOriginalDatabaseManager(nullptr);
    // Read before cancelling, which closes the sheet: the alert belongs on the window underneath,
    // not on the sheet going away.
    QWidget* window = attachedWindow_ ? attachedWindow_->parentWidget() : nullptr;
    cancelSession();
    ended_ = true;
    presentAlert(QBFrameworkLocalizedString(QStringLiteral("Error")),
                 QBLocalizedString(QStringLiteral("SessionSheetManagerReplaced")), window);
}

void ZVSessionSheetController::presentAlert(const QString& title, const QString& message, QWidget* window)
{
    // A presenter replaces the alert entirely, and the window is then not looked at.
    if (alertPresenter_) {
        alertPresenter_(title, message);
        return;
    }
    if (!window)
        window = view()->window();
    if (!window)
        return;
    auto* alert = new QBAlert(title, message, QString(), {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window);
    alert->showInWindow(window, [](QBAlert* shown, qint64) { shown->deleteLater(); });
}
