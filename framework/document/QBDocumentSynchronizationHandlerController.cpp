/*
 * Shows a synchronization handler's state as a list and passes the user's choices back to it.
 * Changes observed on the handler are sent to the main thread, where updateInfos takes a snapshot
 * into infos_ and versions_ and reload rebuilds the rows from it. Row 0 holds the information
 * text, so row n stands for versions_[n - 1], an offset that the double-click and delete paths
 * rely on. The handler is a plain pointer that is not owned here, so it must be replaced or set to
 * null before it is destroyed.
 */
#include "document/QBDocumentSynchronizationHandlerController.h"

#include "controls/QBAlert.h"
#include "document/QBDocumentVersionCell.h"
#include "foundation/QBBufferedCaller.h"
#include "foundation/QBDateFormatter.h"
#include "platform/QBActivityQueue.h"
#include "platform/QBDeferredCalls.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "sync/QBDatabaseManagerSynchronization.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

QBDocumentSynchronizationHandlerController::QBDocumentSynchronizationHandlerController(QObject* parent)
    : QBViewController(parent)
{
}

QBDocumentSynchronizationHandlerController::~QBDocumentSynchronizationHandlerController() = default;

void QBDocumentSynchronizationHandlerController::loadView()
{
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QTreeWidget(root);
    list->setObjectName(QStringLiteral("versionsToSynchronizeView"));
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setColumnCount(1);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMinimumHeight(90);
    list->setMaximumHeight(180);
    // The item is turned into a row number at once, because items live only until the next reload.
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this, list](QTreeWidgetItem* item) { handleDoubleClick(list->indexOfTopLevelItem(item)); });
    auto* remove = new QAction(QBFrameworkLocalizedString(QStringLiteral("DeleteAction")), list);
    remove->setObjectName(QStringLiteral("delete:"));
    remove->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // With this context the Delete and Backspace keys act only while the list itself has the
    // focus, so they stay usable for editing elsewhere in the window.
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this, [this] { deleteSelected(); });
    list->addAction(remove);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(list, &QTreeWidget::itemSelectionChanged, remove, [this, remove] { remove->setEnabled(validateDelete()); });
    remove->setEnabled(false);
    layout->addWidget(list);
    // Must be set before reload, which does nothing without a list. That final call shows whatever
    // updateInfos gathered before the view existed.
    list_ = list;
    setView(root);
    reload();
}

void QBDocumentSynchronizationHandlerController::setSynchronizationHandler(QBDocumentSynchronizationHandler* handler)
{
    if (handler == handler_)
        return;
    // The old handler's observations go first, so that none of its changes arrive on behalf of the
    // new one. A null handler is allowed and leaves the panel with the "NeverSynchronized" text
    // and no versions.
    observations_.clear();
    handler_ = handler;
    observeHandler();
    updateInfos();
}

void QBDocumentSynchronizationHandlerController::observeHandler()
{
    if (!handler_)
        return;
    // The guarded pointer is tested at each step, since the panel may be destroyed between a
    // change on another thread and the update on this one.
    QPointer<QBDocumentSynchronizationHandlerController> self(this);
    const auto changed = [self](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        // Listings end on other threads; the views are the main thread's.
        qbDispatchMain([self] {
            if (self)
                QBBufferedCaller::forTarget(self.data()).send(QStringLiteral("updateInfos"), [self] {
                    if (self)
                        self->updateInfos();
                });
        });
    };
    for (const char* key : {"lastSynchronizationDate", "versionsToSynchronize", "active"})
        observations_.push_back(handler_->observe(QString::fromLatin1(key), changed));
}

// Takes a fresh snapshot of the handler and redraws. Without a handler or a valid date the text
// falls back to "NeverSynchronized".
void QBDocumentSynchronizationHandlerController::updateInfos()
{
    const QDateTime date = handler_ ? handler_->lastSynchronizationDate() : QDateTime();
    const QString dateText = date.isValid()
                                 ? QBDateFormatter::formatDate(date, QBDateFormatter::FullStyle, QBDateFormatter::ShortStyle)
                                 : QBFrameworkLocalizedString(QStringLiteral("NeverSynchronized"));
    // Versions no longer listed are left out here, so versions_ matches the rows exactly and may
    // be shorter than the handler's own list.
    versions_.clear();
    if (handler_)
        for (const QBDocumentVersionPtr& version : handler_->versionsToSynchronize())
            if (version->status() != QBDocumentVersion::NoLongerListed)
                versions_ << version;
    // The first entry is present after every update; the second exists only while versions_ has
    // something to show, and reload tests for it by size.
    infos_ = {QBFrameworkLocalizedString(QStringLiteral("LastSynchronization")).arg(dateText)};
    if (!versions_.isEmpty())
        infos_ << QBFrameworkLocalizedString(QStringLiteral("VersionsToSynchronizeHelp"));
    reload();
}

void QBDocumentSynchronizationHandlerController::reload()
{
    if (!list_)
        return;
    // Clearing deletes the items and the widgets set on them, so a cell or item pointer must not
    // be kept across a reload. The selection goes with them.
    list_->clear();
    // The first line's label, up to its colon, in bold; every text is escaped.
    QString first = infos_.value(0).toHtmlEscaped();
    // The text "Last: today" becomes "<b>Last:</b> today"; a translation without a colon stays
    // plain. Escaping comes first, so the tags added here are the only markup. The two-argument
    // arg() fills both places in one pass, so a "%2" inside the text is not replaced.
    const qsizetype colon = first.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        first = QStringLiteral("<b>%1</b>%2").arg(first.left(colon + 1), first.mid(colon + 1));
    QString html = first;
    if (infos_.size() > 1)
        html += QStringLiteral("<br><i>%1</i>").arg(infos_[1].toHtmlEscaped());
    auto* infosItem = new QTreeWidgetItem(list_);
    // Enabled but not selectable, which keeps the information row out of reach of Delete.
    infosItem->setFlags(Qt::ItemIsEnabled);
    auto* label = new QLabel(html);
    label->setObjectName(QStringLiteral("Infos"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setContentsMargins(4, 4, 4, 4);
    list_->setItemWidget(infosItem, 0, label);
    // A wrapped label's height depends on its width, so it is computed for the viewport less 16
    // pixels, and never for less than 100: a viewport of 300 gives 284, one of 90 gives 100.
    infosItem->setSizeHint(0, QSize(0, label->heightForWidth(qMax(100, list_->viewport()->width() - 16)) + 8));
    infosLabel_ = label;
    for (const QBDocumentVersionPtr& version : std::as_const(versions_)) {
        auto* item = new QTreeWidgetItem(list_);
        auto* cell = new QBDocumentVersionCell;
        cell->setVersion(version);
        list_->setItemWidget(item, 0, cell);
        item->setSizeHint(0, QSize(0, qMax(24, cell->sizeHint().height())));
    }
}

// Null for the information row, for rows out of range and before the view is loaded.
QBDocumentVersionCell* QBDocumentSynchronizationHandlerController::cellForRow(int row) const
{
    if (!list_ || row <= 0 || row >= list_->topLevelItemCount())
        return nullptr;
    return qobject_cast<QBDocumentVersionCell*>(list_->itemWidget(list_->topLevelItem(row), 0));
}

void QBDocumentSynchronizationHandlerController::handleDoubleClick(int row)
{
    // With two versions, rows 1 and 2 are valid, hence the comparison with size() itself. Row -1,
    // the index of an item not found, is refused too.
    if (row <= 0 || row > versions_.size() || !block_ || !handler_)
        return;
    const QBDocumentVersionPtr version = versions_[row - 1];
    // A copy being fetched or merged is already on its way.
    if (version->status() == QBDocumentVersion::Waiting || version->status() == QBDocumentVersion::Failed)
        block_(*handler_, version);
}

bool QBDocumentSynchronizationHandlerController::validateDelete() const
{
    if (!list_)
        return false;
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return !selected.isEmpty() && list_->indexOfTopLevelItem(selected.first()) > 0;
}

bool QBDocumentSynchronizationHandlerController::deleteSelected()
{
    // Checked again although the action is disabled without a selection, because this method can
    // also be called directly.
    if (!validateDelete() || !handler_)
        return false;
    const int row = list_->indexOfTopLevelItem(list_->selectedItems().first());
    // value() gives a null version when the row has no counterpart in versions_, which the next
    // test catches.
    const QBDocumentVersionPtr version = versions_.value(row - 1);
    if (!version)
        return false;
    auto* alert = new QBAlert(QBFrameworkLocalizedString(QStringLiteral("SureRemoveDocumentVersion")), QString(),
                              QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, view()->window());
    // The question outlives this method, so the alert is on the heap and deletes itself on
    // closing. The true returned below means that the question was put, not that it was answered.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QBDocumentSynchronizationHandlerController> self(this);
    // Captures the version rather than its row, since the list may be rebuilt while the question
    // is open.
    const auto answered = [self, version](QBAlert* ending, qint64 index) {
        if (!self || !self->handler_ || index == ending->cancelButtonIndex() || index == QBAlert::DismissedIndex)
            return;
        // A running merge is cancelled before the version is marked as dealt with.
        if (QBDatabaseSynchronizationSessionControllerProtocol* running = version->synchronizationSessionController())
            running->cancel();
        self->handler_->validateSynchronizationWithVersion(version);
    };
    if (activities_)
        alert->showInWindow(view()->window(), *activities_, answered);
    else
        alert->showInWindow(view()->window(), answered);
    return true;
}
