#pragma once

#include "ZVAbstractTransactionsDataSource.h"

#include "platform/QBDecimal.h"

#include <QHash>

#include <optional>
#include <vector>

class ZVAbstractAccount;

// The list of the transactions screen: the transactions of the shown accounts, with
// a running balance when one account is shown in date order; planned transactions
// only while the user shows them.
class ZVTransactionsDataSource : public ZVAbstractTransactionsDataSource {
    QB_RUNTIME_CLASS(ZVTransactionsDataSource)
public:
    explicit ZVTransactionsDataSource(const QString& name = QStringLiteral("Transactions"));
    ~ZVTransactionsDataSource() override;

    const QList<ZVAbstractAccount*>& accounts() const { return accounts_; }
    // Deleted nodes are left out.
    void setAccounts(const QList<ZVAbstractAccount*>& accounts);
    ZVAbstractAccount* accountForNewTransaction() const override;

    // The balance after the transaction in list order; none unless one account is
    // shown sorted by date.
    std::optional<QBDecimal> runningBalance(const ZVTransaction* transaction) const;
    bool showsRunningBalance() const;
    QString textForValue(const QVariant& value, ZVTransaction* transaction, const QBColumn* column) const override;
    QString keyPathForColumn(const QBColumn* column) const override;

    std::optional<QBPredicate> filterPredicate() const override;
    void listDidUpdate() override;

private:
    void computeRunningBalances();

    QList<ZVAbstractAccount*> accounts_;
    // The rows summed and the balance after each, oldest first, as of the observer's
    // pass balancesPass_ in the order balancesAscending_.
    std::vector<const ZVTransaction*> balanceRows_;
    std::vector<QBDecimal> balances_;
    quint64 balancesPass_ = 0;
    bool balancesAscending_ = true;
};
