#include "export/ZVExportedAccount.h"

#include "export/ZVExportedTransaction.h"

ZVExportedAccount::ZVExportedAccount() = default;
ZVExportedAccount::~ZVExportedAccount() = default;

void ZVExportedAccount::addTransaction(std::shared_ptr<ZVExportedTransaction> transaction)
{
    if (!transaction)
        return;
    transaction->setAccount(this);
    transactions_.append(std::move(transaction));
}
