#pragma once

#include "window/QBGroupsController.h"

#include <QList>
#include <QSet>

class ZVAbstractTransactionsDataSource;
class ZVTransaction;

// A read-only list of given transactions (the previews of budgets, reports and
// invoices), grouped as the transactions screen groups them.
class ZVTransactionsPreviewController : public QBGroupsController {
    Q_OBJECT
public:
    explicit ZVTransactionsPreviewController(QObject* parent = nullptr);
    ~ZVTransactionsPreviewController() override;

    ZVAbstractTransactionsDataSource* masterDataSource() const;
    const QSet<ZVTransaction*>& transactions() const { return transactions_; }
    // An equal set changes nothing; deleted transactions are left out.
    void setTransactions(const QSet<ZVTransaction*>& transactions);
    void setTransactions(const QList<ZVTransaction*>& transactions);

protected:
    void loadView() override;

private:
    QSet<ZVTransaction*> transactions_;
};
