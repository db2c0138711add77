#include "accounts/ZVAccount.h"

#include "accounts/ZVAccountType.h"
#include "accounts/ZVCurrency.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAccount, ZVAbstractAccount, [](QBStoredClassBuilder<ZVAccount>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.field({QStringLiteral("number"), QBColumnEncoding::String}, &ZVAccount::number, &ZVAccount::setNumber);
    c.field({QStringLiteral("webSite"), QBColumnEncoding::String}, &ZVAccount::webSite, &ZVAccount::setWebSite);
    c.field({QStringLiteral("includedInTotal"), QBColumnEncoding::Bool}, &ZVAccount::isIncludedInTotal,
            &ZVAccount::setIncludedInTotal);
    c.field(
         {QStringLiteral("type"), QBColumnEncoding::Constant},
         [](const ZVAccount& account) -> const QBConstant* { return account.type(); },
         [](ZVAccount& account, const QBConstant* type) { account.setType(dynamic_cast<const ZVAccountType*>(type)); })
        .alsoSetBy(&ZVAccount::setType);
    c.field({QStringLiteral("checkingAccountInfo"), QBColumnEncoding::String, QStringLiteral("checkingAccountInfoID")},
            &ZVAccount::checkingAccountInfoID, &ZVAccount::setCheckingAccountInfoID);
    c.field({QStringLiteral("creditCardAccountInfo"), QBColumnEncoding::String,
             QStringLiteral("creditCardAccountInfoID")},
            &ZVAccount::creditCardAccountInfoID, &ZVAccount::setCreditCardAccountInfoID);
    c.field({QStringLiteral("savingsAccountInfo"), QBColumnEncoding::String, QStringLiteral("savingsAccountInfoID")},
            &ZVAccount::savingsAccountInfoID, &ZVAccount::setSavingsAccountInfoID);
    c.field({QStringLiteral("loanAccountInfo"), QBColumnEncoding::String, QStringLiteral("loanAccountInfoID")},
            &ZVAccount::loanAccountInfoID, &ZVAccount::setLoanAccountInfoID);
    c.creatable();
})

ZVAccount::ZVAccount() : type_(ZVAccountType::checkingAccount()) {}
ZVAccount::~ZVAccount() = default;

void ZVAccount::setName(const QString& name)
{
    ZVAbstractAccount::setName(name.isEmpty() ? QBLocalizedString(QStringLiteral("NewAccount")) : name);
}

void ZVAccount::setNumber(const QString& number)
{
    setStoredValue<&ZVAccount::setNumber>(number_, number);
}

void ZVAccount::setWebSite(const QString& webSite)
{
    setStoredValue<&ZVAccount::setWebSite>(webSite_, webSite);
}

void ZVAccount::setIncludedInTotal(bool included)
{
    setStoredValue<&ZVAccount::setIncludedInTotal>(includedInTotal_, included);
}

void ZVAccount::setType(const ZVAccountType* type)
{
    setStoredValue<&ZVAccount::setType>(type_, type ? type : ZVAccountType::checkingAccount());
}

void ZVAccount::setCheckingAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setCheckingAccountInfoID>(checkingAccountInfoID_, ID);
}

void ZVAccount::setCreditCardAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setCreditCardAccountInfoID>(creditCardAccountInfoID_, ID);
}

void ZVAccount::setSavingsAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setSavingsAccountInfoID>(savingsAccountInfoID_, ID);
}

void ZVAccount::setLoanAccountInfoID(const QString& ID)
{
    setStoredValue<&ZVAccount::setLoanAccountInfoID>(loanAccountInfoID_, ID);
}

bool ZVAccount::validatesTransactionsAutomatically() const
{
    if (type_ != ZVAccountType::cashAccount() && type_ != ZVAccountType::assetsAccount())
        return false;
    return QBUserDefaults::standardUserDefaults()->boolForKey(ValidateCashAssetsPersonAccountsTransactionsKey);
}

void ZVAccount::computeSecurityInfos()
{
    if (type_ != ZVAccountType::investmentAccount()) {
        ZVAbstractAccount::computeSecurityInfos();
        return;
    }
    const QString dateKeyPath = QStringLiteral("valueDate");
    const QSet<ZVTransaction*> all = transactions();
    const QList<ZVTransaction*> transactions(all.begin(), all.end());
    QList<ZVTransaction*> cleared;
    for (ZVTransaction* transaction : transactions) {
        if (transaction->status() == ZVTransactionStatus::clearedStatus()
            || transaction->status() == ZVTransactionStatus::lockedStatus())
            cleared.append(transaction);
    }
    const auto valueOf = [this](const QList<ZVSecurityInfo>& infos) {
        QBDecimal sum = QBDecimal::zero();
        for (const ZVSecurityInfo& info : infos)
            sum = ZVAmountArithmetic::add(sum, convertedAmount(info.value(), info.currency()), currency());
        return sum;
    };
    const QList<ZVSecurityInfo> positions = ZVSecurityInfo::securityInfosFromTransactions(transactions, dateKeyPath);
    setSecurityInfos(positions);
    setSecuritiesBalance(valueOf(positions));
    setSecuritiesClearedBalance(valueOf(ZVSecurityInfo::securityInfosFromTransactions(cleared, dateKeyPath)));
}
