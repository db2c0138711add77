#pragma once

#include <QSet>

#include <functional>
#include <memory>

class QBDatabaseManager;
class QBViewController;
class ZVTransaction;

// The preview list the report screens show for a row, a slice or a bar pair. The
// list of transactions lives above the screens (in the transactions screen's
// library), so the shell registers how to make one at start-up. Main thread only.
class ZVReportPreviews {
public:
    using Factory = std::function<std::unique_ptr<QBViewController>(QBDatabaseManager* manager,
                                                                     const QSet<ZVTransaction*>& transactions)>;
    // Returns a token for a static initialiser; a later factory replaces the earlier one.
    static int setFactory(Factory factory);
    // A list of the transactions, width wide (its own width for 0); none for no
    // transactions or without a factory.
    static std::unique_ptr<QBViewController> previewForTransactions(const QSet<ZVTransaction*>& transactions,
                                                                    QBDatabaseManager* manager, int width);
};
