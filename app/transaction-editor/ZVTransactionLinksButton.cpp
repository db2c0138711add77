/*
 * Hands a group of transactions to the base links button as its containers and, through the edit
 * block set at construction, wraps a change to their links in one named undo group.
 */
#include "transaction-editor/ZVTransactionLinksButton.h"

#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVAbstractTransaction.h"

#include <QWheelEvent>

ZVTransactionLinksButton::ZVTransactionLinksButton(QWidget* parent) : QBLinksButton(parent)
{
    setObjectName(QStringLiteral("links"));
    // StrongFocus takes tab and click but not the wheel, so a wheel turn can't bring the focus
    // that wheelEvent() asks for.
    setFocusPolicy(Qt::StrongFocus);
    setEditBlock([this](const std::function<void()>& change) { editLinks(change); });
}

void ZVTransactionLinksButton::setTransactions(const QList<ZVAbstractTransaction*>& transactions)
{
    setContainers(QList<QBRuntimeObject*>(transactions.cbegin(), transactions.cend()));
    setEnabled(!transactions.isEmpty());
}

void ZVTransactionLinksButton::editLinks(const std::function<void()>& change)
{
    QBUndoManager* undo = databaseManager_ ? databaseManager_->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    change();
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("Links")));
        undo->endUndoGrouping();
    }
}

void ZVTransactionLinksButton::wheelEvent(QWheelEvent* event)
{
    if (hasFocus())
        QBLinksButton::wheelEvent(event);
    else
        event->ignore();
}
