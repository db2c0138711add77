/*
 * Drives the export sheet from the first handler to the results. addDataHandler queues a run; run
 * takes the session through its steps, shows progress while handlers are still working and is
 * queued again by their completion, then shows the results and waits for OK. OK finalizes the
 * shown handlers and runs once more, which ends the sheet when the session has no handlers left.
 * Once ended_ is set, run and addDataHandler return at once. The manager has to be set before
 * handlers are added, because setting it replaces the session.
 */
#include "shell/ZVExportSessionController.h"

#include "export/ZVExportDataHandler.h"
#include "export/ZVExportSession.h"
#include "foundation/QBBufferedCaller.h"
#include "library/ZVDatabaseManager.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManagerCopy.h"
#include "window/QBAttachedWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString text(const QString& key)
{
    return QBLocalizedString(key, ZVExportSessionController::StringTable);
}

} // namespace

// Starts with a session without a manager, so the methods can use session_ before
// setDatabaseManager is called.
ZVExportSessionController::ZVExportSessionController()
    : session_(std::make_unique<ZVExportSession>(nullptr))
{
}

ZVExportSessionController::~ZVExportSessionController()
{
    // Queued runs hold a bare pointer to this object and have to go with it. The session goes
    // next, ahead of the scratch copy it was built on.
    QBBufferedCaller::clearInvocationsForTarget(this);
    session_.reset();
}

void ZVExportSessionController::setDatabaseManager(QBDatabaseManager* manager)
{
    if (!manager) {
        scratchCopy_.reset();
    } else if (auto* ledger = dynamic_cast<ZVDatabaseManager*>(manager)) {
        // C++ picks the function by static type, so the cast lets the copy be made from a
        // ZVDatabaseManager as such.
        scratchCopy_ = QB::copyDatabaseManager(*ledger);
    } else {
        scratchCopy_ = QB::copyDatabaseManager(*manager);
    }
    QBViewController::setDatabaseManager(scratchCopy_.get());
    session_ = std::make_unique<ZVExportSession>(scratchCopy_.get());
}

void ZVExportSessionController::addDataHandler(ZVExportDataHandler* handler)
{
    if (!handler || ended_)
        return;
    session_->addDataHandler(handler);
    QBBufferedCaller::forTarget(this).send(QStringLiteral("run"), [this] { run(); });
}

void ZVExportSessionController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVExportSessionController"));
    auto* layout = new QVBoxLayout(root);
    titleLabel_ = new QLabel(root);
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    titleLabel_->setTextFormat(Qt::PlainText);
    layout->addWidget(titleLabel_);

    pages_ = new QStackedWidget(root);
    auto* loading = new QWidget(pages_);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* progress = new QProgressBar(loading);
    // A range from 0 to 0 turns the bar into a busy indicator without a percentage.
    progress->setRange(0, 0);
    loadingLayout->addStretch();
    loadingLayout->addWidget(progress);
    loadingLayout->addStretch();
    // The pages are added in the order of the Page enum, since showPage uses its value as the
    // index: Loading is 0, Results is 1.
    pages_->addWidget(loading);

    auto* results = new QSplitter(Qt::Vertical, pages_);
    handlersList_ = new QListWidget(results);
    handlersList_->setObjectName(QStringLiteral("dataHandlersView"));
    logView_ = new QTextBrowser(results);
    logView_->setOpenLinks(false);
    connect(handlersList_, &QListWidget::currentRowChanged, this, [this](int row) { showLogOfRow(row); });
    pages_->addWidget(results);
    layout->addWidget(pages_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton_ = new QPushButton(QBFrameworkLocalizedString(QStringLiteral("Cancel")), root);
    validateButton_ = new QPushButton(QBFrameworkLocalizedString(QStringLiteral("OK")), root);
    validateButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(validateButton_);
    layout->addLayout(buttons);
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        // The block is copied before the call, because it may lead to configureButtons, which
        // would replace the member while it runs.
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
    root->resize(520, 380);
    // The view is set before the two calls below, as both begin by asking for it.
    setView(root);
    configureButtons({}, {});
    showPage(Page::Loading, QString());
}

// A button is visible when its block is set, even if the block does nothing. A validate block also
// sets waiting_, which holds back further runs until the user has answered.
void ZVExportSessionController::configureButtons(Block cancelBlock, Block validateBlock)
{
    view();
    cancelBlock_ = std::move(cancelBlock);
    validateBlock_ = std::move(validateBlock);
    cancelButton_->setVisible(bool(cancelBlock_));
    validateButton_->setVisible(bool(validateBlock_));
    if (validateBlock_)
        waiting_ = true;
}

void ZVExportSessionController::showPage(Page page, const QString& title)
{
    view();
    page_ = page;
    titleLabel_->setText(title);
    pages_->setCurrentIndex(int(page));
}

void ZVExportSessionController::run()
{
    if (ended_)
        return;
    if (session_->dataHandlers().isEmpty()) {
        endSheet(true);
        return;
    }
    // waiting_ keeps a handler that joins now from replacing results not yet confirmed; the run
    // after OK takes it up. running_ stops a second run from starting inside the steps below.
    if (waiting_ || running_)
        return;
    running_ = true;
    session_->checkUnmappedValues();
    session_->formatTransactions();
    session_->createData();
    QPointer<ZVExportSessionController> self(this);
    // A completion may come while running_ is still set, when a direct run() would return without
    // effect. The queued one starts later, and checks again that the controller still exists.
    session_->handleDataWithCompletionHandler([self](ZVExportDataHandler*) {
        if (self)
            QBBufferedCaller::forTarget(self.data()).send(QStringLiteral("run"), [self] {
                if (self)
                    self->run();
            });
    });
    running_ = false;

    const QList<ZVExportDataHandler*>& handlers = session_->dataHandlers();
    if (session_->isHandlingData()) {
        // With three handlers of which one is still Handling, the title ends in "2 / 3".
        const auto done = std::count_if(handlers.cbegin(), handlers.cend(), [](const ZVExportDataHandler* handler) {
            return handler->status() != ZVExportDataHandler::Handling;
        });
        showPage(Page::Loading, QStringLiteral("%1 : %2 / %3").arg(text(QStringLiteral("HandlingData"))).arg(done).arg(handlers.size()));
        // The empty block is enough to show Cancel; the click handler itself cancels the session.
        configureButtons([] {}, {});
        return;
    }
    showResults();
    // Once the data is handed on there is nothing left to cancel.
    configureButtons({}, [this] {
        // The exchange empties the snapshot, so clearing the list below cannot show the log of a
        // finalized handler. waiting_ must be cleared before run(), which would otherwise return
        // early.
        session_->finalizeDataHandlers(std::exchange(resultsSnapshot_, {}));
        handlersList_->clear();
        waiting_ = false;
        run();
    });
}

void ZVExportSessionController::showResults()
{
    view();
    // A copy, because the list's rows index it: they stay right when another handler joins the
    // session while the results are shown.
    resultsSnapshot_ = session_->dataHandlers();
    handlersList_->clear();
    for (ZVExportDataHandler* handler : std::as_const(resultsSnapshot_)) {
        const bool failed = handler->status() == ZVExportDataHandler::Failed;
        auto* item = new QListWidgetItem(
            QApplication::style()->standardIcon(failed ? QStyle::SP_DialogCancelButton : QStyle::SP_DialogApplyButton),
            handler->name(), handlersList_);
        item->setData(Qt::UserRole, failed);
    }
    handlersList_->setCurrentRow(resultsSnapshot_.isEmpty() ? -1 : 0);
    // currentRowChanged is emitted only on a change of row, so the log is also set directly.
    showLogOfRow(handlersList_->currentRow());
    showPage(Page::Results, text(QStringLiteral("ExportResults")));
}

void ZVExportSessionController::showLogOfRow(int row)
{
    logView_->setHtml(row >= 0 && row < resultsSnapshot_.size() ? resultsSnapshot_[row]->log() : QString());
}

void ZVExportSessionController::cancelSession()
{
    if (ended_)
        return;
    session_->cancel();
    endSheet(false);
}

void ZVExportSessionController::endSheet(bool validated)
{
    // Set before the sheet is closed: sheetDidEnd() would otherwise take a validated session for
    // an abandoned one and cancel it.
    ended_ = true;
    QBBufferedCaller::clearInvocationsForTarget(this);
    if (!attachedWindow_)
        return;
    if (validated) {
        if (!attachedWindow_->validateSheet())
            attachedWindow_->endSheet();
    } else {
        attachedWindow_->cancelSheet();
    }
}

void ZVExportSessionController::sheetDidEnd()
{
    // Still false when the sheet went by another way than endSheet, and then the session is
    // cancelled here.
    if (!ended_) {
        session_->cancel();
        ended_ = true;
    }
    QBBufferedCaller::clearInvocationsForTarget(this);
}
