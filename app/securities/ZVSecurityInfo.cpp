#include "securities/ZVSecurityInfo.h"

#include "securities/ZVSecurity.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

ZVCurrency* ZVSecurityInfo::currency() const
{
    return security_ ? security_->currency() : nullptr;
}

QList<ZVSecurityInfo> ZVSecurityInfo::securityInfosFromTransactions(const QList<ZVTransaction*>& transactions,
                                                                    const QString& dateKeyPath)
{
    // Quotes and shares come with the securities; until then every position is worth zero.
    Q_UNUSED(dateKeyPath);
    QList<ZVSecurityInfo> infos;
    QList<ZVSecurity*> seen;
    for (const ZVTransaction* transaction : transactions) {
        const ZVTransactionStatus* status = transaction->status();
        if (status == ZVTransactionStatus::plannedStatus() || status == ZVTransactionStatus::canceledStatus())
            continue;
        ZVSecurity* security = transaction->investmentSecurity();
        if (!security || seen.contains(security))
            continue;
        seen.append(security);
        infos.append(ZVSecurityInfo(security));
    }
    return infos;
}
