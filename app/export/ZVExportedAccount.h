#pragma once

#include <QList>

#include <memory>

class ZVAbstractAccount;
class ZVExportedTransaction;

// One account of an export run and its exported transactions in export
// order; owns them. Never stored.
class ZVExportedAccount {
public:
    ZVExportedAccount();
    ~ZVExportedAccount();

    ZVAbstractAccount* account() const { return account_; }
    void setAccount(ZVAbstractAccount* account) { account_ = account; }
    const QList<std::shared_ptr<ZVExportedTransaction>>& transactions() const { return transactions_; }
    // Appends it and makes this record its account.
    void addTransaction(std::shared_ptr<ZVExportedTransaction> transaction);

private:
    ZVAbstractAccount* account_ = nullptr;
    QList<std::shared_ptr<ZVExportedTransaction>> transactions_;
};

using ZVExportedAccountList = QList<std::shared_ptr<ZVExportedAccount>>;
