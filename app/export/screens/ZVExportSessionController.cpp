#include "export/screens/ZVExportSessionController.h"

#include "export/ZVExportDataHandler.h"
#include "export/ZVExportSession.h"
#include "platform/QBLocalizedString.h"

#include <QApplication>
#include <QListWidget>
#include <QStyle>
#include <QTextBrowser>

#include <algorithm>

namespace {

QString text(const QString& key)
{
    return QBLocalizedString(key, ZVExportSessionController::StringTable);
}

} // namespace

ZVExportSessionController::ZVExportSessionController()
    : session_(std::make_unique<ZVExportSession>(nullptr))
{
}

ZVExportSessionController::~ZVExportSessionController()
{
    session_.reset();
}

void ZVExportSessionController::sessionManagerDidChange(QBDatabaseManager* copy)
{
    session_ = std::make_unique<ZVExportSession>(copy);
}

void ZVExportSessionController::addDataHandler(ZVExportDataHandler* handler)
{
    if (!handler || ended_)
        return;
    session_->addDataHandler(handler);
    scheduleRun();
}

void ZVExportSessionController::loadView()
{
    QWidget* root = beginSheet(QStringLiteral("ZVExportSessionController"));
    finishSheet(root, QStringLiteral("dataHandlersView"), QSize(520, 380));
}

void ZVExportSessionController::showPage(Page page, const QString& title)
{
    page_ = page;
    showPageAt(int(page), title);
}

void ZVExportSessionController::run()
{
    if (ended_)
        return;
    if (session_->dataHandlers().isEmpty()) {
        endSheet(true);
        return;
    }
    if (waiting_ || running_)
        return;
    running_ = true;
    session_->checkUnmappedValues();
    session_->formatTransactions();
    session_->createData();
    QPointer<ZVExportSessionController> self(this);
    session_->handleDataWithCompletionHandler([self](ZVExportDataHandler*) {
        if (self)
            self->scheduleRun();
    });
    running_ = false;

    const QList<ZVExportDataHandler*>& handlers = session_->dataHandlers();
    if (session_->isHandlingData()) {
        const auto done = std::count_if(handlers.cbegin(), handlers.cend(), [](const ZVExportDataHandler* handler) {
            return handler->status() != ZVExportDataHandler::Handling;
        });
        showPage(Page::Loading, QStringLiteral("%1 : %2 / %3").arg(text(QStringLiteral("HandlingData"))).arg(done).arg(handlers.size()));
        configureButtons([] {}, {});
        return;
    }
    showResults();
    // Once the data is handed on there is nothing left to cancel.
    configureButtons({}, [this] {
        session_->finalizeDataHandlers(std::exchange(resultsSnapshot_, {}));
        resultsList()->clear();
        waiting_ = false;
        run();
    });
}

void ZVExportSessionController::showResults()
{
    view();
    resultsSnapshot_ = session_->dataHandlers();
    resultsList()->clear();
    for (ZVExportDataHandler* handler : std::as_const(resultsSnapshot_)) {
        const bool failed = handler->status() == ZVExportDataHandler::Failed;
        auto* item = new QListWidgetItem(
            QApplication::style()->standardIcon(failed ? QStyle::SP_DialogCancelButton : QStyle::SP_DialogApplyButton),
            handler->name(), resultsList());
        item->setData(Qt::UserRole, failed);
    }
    resultsList()->setCurrentRow(resultsSnapshot_.isEmpty() ? -1 : 0);
    showLogOfRow(resultsList()->currentRow());
    showPage(Page::Results, text(QStringLiteral("ExportResults")));
}

void ZVExportSessionController::showLogOfRow(int row)
{
    logView()->setHtml(row >= 0 && row < resultsSnapshot_.size() ? resultsSnapshot_[row]->log() : QString());
}

void ZVExportSessionController::cancelRunningSession()
{
    session_->cancel();
}
