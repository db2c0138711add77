#pragma once

#include <QSet>

#include <functional>
#include <memory>

class QBDatabaseManager;
class QBViewController;
class QWidget;
class ZVTransaction;

// The preview list a screen shows for what stands behind a row, a slice, a tile or an
// invoice: a list of transactions. That list lives above the screens (in the transactions
// screen's library), so the shell registers how to make one at start-up. Main thread only.
class ZVTransactionsPreviews {
public:
    using Factory = std::function<std::unique_ptr<QBViewController>(QBDatabaseManager* manager,
                                                                     const QSet<ZVTransaction*>& transactions)>;
    // Returns a token for a static initialiser; a later factory replaces the earlier one.
    static int setFactory(Factory factory);
    static Factory currentFactory();
    // A list of the transactions, width wide (its own width for 0); none for no
    // transactions or without a factory.
    static std::unique_ptr<QBViewController> previewForTransactions(const QSet<ZVTransaction*>& transactions,
                                                                    QBDatabaseManager* manager, int width);
    // The same list as a view that owns its controller (for a popover that deletes its content).
    static QWidget* previewViewForTransactions(const QSet<ZVTransaction*>& transactions, QBDatabaseManager* manager,
                                               int width);
};
