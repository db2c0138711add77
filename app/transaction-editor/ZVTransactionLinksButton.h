#pragma once

#include "controls/QBLinksButton.h"
#include "controls/QBLinksPreviewWindow.h"

#include <QList>

class QBDatabaseManager;
class ZVAbstractTransaction;

// The attachments pop-up of transactions: the links button over their "links", whose
// every change (files added, all removed) is one undo step named "Links". Made by the
// editor for its transactions, and by any list cell for its row's.
class ZVTransactionLinksButton : public QBLinksButton {
    Q_OBJECT
public:
    explicit ZVTransactionLinksButton(QWidget* parent = nullptr);

    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    // The manager whose undo manager records the changes (none: unnamed, as they come).
    void setDatabaseManager(QBDatabaseManager* manager) { databaseManager_ = manager; }
    void setTransactions(const QList<ZVAbstractTransaction*>& transactions);

protected:
    // A wheel is the pane's unless the button has the focus.
    void wheelEvent(QWheelEvent* event) override;

private:
    void editLinks(const std::function<void()>& change);

    QBDatabaseManager* databaseManager_ = nullptr;
};
