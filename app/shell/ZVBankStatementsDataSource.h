#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

#include <QHash>
#include <QPointer>

#include <memory>

class ZVAccount;
class ZVBankStatement;
class ZVBankStatementBalanceCell;
class ZVAbstractTransactionsDataSource;

// The statements of one account, newest first. A double click shows, in the
// transaction list, the transactions of the selected statements; adding one
// does not. Removed statements are deleted (their transactions lose them).
class ZVBankStatementsDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVBankStatementsDataSource)
public:
    ZVBankStatementsDataSource();
    ~ZVBankStatementsDataSource() override;

    // The account whose statements are listed; none (or a deleted one) empties the list.
    ZVAccount* account() const { return account_; }
    void setAccount(ZVAccount* account);
    // The list whose filters bar a double click filters (not owned).
    void setTransactionsDataSource(ZVAbstractTransactionsDataSource* list) { transactions_ = list; }
    ZVAbstractTransactionsDataSource* transactionsDataSource() const { return transactions_; }

    // The listed statements, newest first.
    QList<ZVBankStatement*> statements() const;
    // Shows the transactions of the statements in the transaction list ("statement IN").
    void filterTransactionsByStatements(const QList<ZVBankStatement*>& statements);

    // The balance column shows in its own cell; the others in plain ones.
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    static inline const QString BalanceColumn = QStringLiteral("endingBalance");

private:
    ZVAccount* account_ = nullptr;
    ZVAbstractTransactionsDataSource* transactions_ = nullptr;
    std::unique_ptr<QWidget> cellsOwner_;
    mutable QHash<QString, QWidget*> cells_;
};
