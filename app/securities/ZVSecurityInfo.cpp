#include "securities/ZVSecurityInfo.h"

#include <algorithm>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {
using Type = ZVInvestmentTransactionType;

bool isNoneOrZero(const QBDecimal& number)
{
    return number.isNaN() || number.isZero();
}
} // namespace

ZVSecurityInfo::ZVSecurityInfo(ZVSecurity* security)
    : ZVAbstractSecurityInfo(security)
{
    const QDateTime startOfToday = QB::startOfDay(QBClock::now());
    periods_.insert(std::nullopt, ZVSecurityInfoPeriod());
    for (const PeriodKey& key : periodKeys()) {
        ZVSecurityInfoPeriod period;
        period.startDate = key->addToDate(startOfToday, -1);
        periods_.insert(key, period);
    }
    if (!security)
        return;
    quotes_ = security->quotes();
    std::stable_sort(quotes_.begin(), quotes_.end(),
                     [](const ZVQuote* a, const ZVQuote* b) { return a->date() < b->date(); });
}

QList<ZVSecurityInfo::PeriodKey> ZVSecurityInfo::periodKeys()
{
    return {QBDuration::durationWithYears(3), QBDuration::durationWithYears(1), QBDuration::durationWithMonths(3)};
}





const ZVSecurityInfoPeriod& ZVSecurityInfo::wholeHistory() const
{
    static const ZVSecurityInfoPeriod empty;
    const auto found = periods_.constFind(std::nullopt);
    return found == periods_.cend() ? empty : *found;
}


QBDecimal ZVSecurityInfo::profit() const
{
    const std::optional<QBDecimal> average = averageShareCost();
    if (!average)
        return QBDecimal::zero();
    const ZVCurrency* in = currency();
    const QBDecimal cost = average->decimalNumberByMultiplyingBy(shares_, in);
    return value_.decimalNumberBySubtracting(cost, in).decimalNumberByAdding(wholeHistory().dividends, in);
}

QBDecimal ZVSecurityInfo::commissions() const
{
    return wholeHistory().commissions;
}

std::optional<QBDecimal> ZVSecurityInfo::initialValue(const PeriodKey& key) const
{
    const auto found = periods_.constFind(key);
    if (found == periods_.cend())
        return std::nullopt;
    return found->initialValue.decimalNumberByAdding(found->purchases, currency());
}

std::optional<QBDecimal> ZVSecurityInfo::finalValue(const PeriodKey& key) const
{
    const auto found = periods_.constFind(key);
    if (found == periods_.cend())
        return std::nullopt;
    const ZVCurrency* in = currency();
    return value_.decimalNumberByAdding(found->sales, in).decimalNumberByAdding(found->dividends, in);
}



QBDecimal ZVSecurityInfo::converted(const QBDecimal& amount, const ZVCurrency* from, const ZVCurrency* to)
{
    if (!from || !to || from == to)
        return amount;
    const QBDecimal fromRate = from->changeRate();
    const QBDecimal toRate = to->changeRate();
    if (fromRate.isNaN() || isNoneOrZero(toRate))
        return amount;
    return amount.decimalNumberByMultiplyingBy(fromRate / toRate, to);
}

void ZVSecurityInfo::updateValue()
{
    value_ = currentQuote_ ? currentQuote_->value().decimalNumberByMultiplyingBy(shares_, currency()) : QBDecimal::zero();
}

void ZVSecurityInfo::setCurrentQuote(ZVQuote* quote)
{
    if (quote == currentQuote_)
        return;
    currentQuote_ = quote;
    updateValue();
    if (!quote)
        return;
    for (ZVSecurityInfoPeriod& period : periods_) {
        if (period.startDate.isValid() && period.startDate > quote->date())
            period.initialValue = value_;
    }
}

void ZVSecurityInfo::advanceQuotes(const QDateTime& until)
{
    while (nextQuote_ < quotes_.size() && (!until.isValid() || !(quotes_.at(nextQuote_)->date() > until)))
        setCurrentQuote(quotes_.at(nextQuote_++));
}

void ZVSecurityInfo::apply(const Operation& operation)
{
    advanceQuotes(operation.date);
    const ZVCurrency* in = currency();
    const std::optional<QBDecimal> average = averageShareCost();
    if (operation.shares) {
        const bool leaves = operation.type == Type::sellTransaction() || operation.type == Type::removeTransaction();
        shares_ = shares_ + (leaves ? -*operation.shares : *operation.shares);
    }
    const QBDecimal amount = converted(operation.amount, operation.accountCurrency, in);
    const QBDecimal soldCost = average && operation.shares
        ? average->decimalNumberByMultiplyingBy(*operation.shares, in)
        : QBDecimal::zero();
    if (operation.type == Type::buyTransaction())
        sharesCost_ = sharesCost_.decimalNumberBySubtracting(amount, in);
    else if (operation.type == Type::sellTransaction() && average)
        sharesCost_ = sharesCost_.decimalNumberBySubtracting(soldCost, in);
    updateValue();
    const bool isSale = operation.type == Type::sellTransaction();
    if (isSale)
        salesProfit_ = salesProfit_.decimalNumberByAdding(amount.decimalNumberBySubtracting(soldCost, in), in);
    const bool isIncome = operation.type == Type::dividendTransaction() || operation.type == Type::incomeTransaction()
        || operation.type == Type::expenseTransaction();
    const std::optional<QBDecimal> commission = operation.commission
        ? std::optional<QBDecimal>(converted(*operation.commission, operation.accountCurrency, in))
        : std::nullopt;
    for (ZVSecurityInfoPeriod& period : periods_) {
        // A period starting strictly after the operation only learns the value it leaves.
        if (period.startDate.isValid() && period.startDate > operation.date) {
            period.initialValue = value_;
            continue;
        }
        if (operation.type == Type::buyTransaction())
            period.purchases = period.purchases.decimalNumberBySubtracting(amount, in);
        else if (isSale)
            period.sales = period.sales.decimalNumberByAdding(amount, in);
        else if (isIncome)
            period.dividends = period.dividends.decimalNumberByAdding(amount, in);
        if (commission)
            period.commissions = period.commissions.decimalNumberByAdding(*commission, in);
    }
}

QList<ZVSecurityInfo> ZVSecurityInfo::securityInfosFromOperations(QList<Operation> operations)
{
    std::stable_sort(operations.begin(), operations.end(), [](const Operation& a, const Operation& b) {
        if (a.sortDate != b.sortDate)
            return a.sortDate < b.sortDate;
        return a.index < b.index;
    });
    QList<ZVSecurityInfo> infos;
    QHash<const ZVSecurity*, qsizetype> places;
    for (const Operation& operation : operations) {
        if (!operation.security)
            continue;
        if (operation.status == ZVTransactionStatus::plannedStatus()
            || operation.status == ZVTransactionStatus::canceledStatus())
            continue;
        auto place = places.constFind(operation.security);
        if (place == places.cend()) {
            place = places.insert(operation.security, infos.size());
            infos.append(ZVSecurityInfo(operation.security));
        }
        infos[*place].apply(operation);
    }
    for (ZVSecurityInfo& info : infos)
        info.advanceQuotes(QDateTime());
    return infos;
}

QList<ZVSecurityInfo> ZVSecurityInfo::securityInfosFromTransactions(const QList<ZVTransaction*>& transactions,
                                                                    const QString& dateKeyPath)
{
    QList<Operation> operations;
    operations.reserve(transactions.size());
    const bool byValueDate = dateKeyPath == QLatin1String("valueDate");
    for (const ZVTransaction* transaction : transactions) {
        ZVSecurity* security = transaction->investmentSecurity();
        if (!security)
            continue;
        Operation operation;
        operation.security = security;
        operation.type = transaction->investmentTransactionType();
        if (const ZVInvestmentTransactionInfo* info = transaction->investmentTransactionInfo()) {
            if (!info->shares().isNaN())
                operation.shares = info->shares();
            if (!info->commission().isNaN())
                operation.commission = info->commission();
        }
        operation.status = transaction->status();
        operation.amount = transaction->amount();
        operation.accountCurrency = transaction->account() ? transaction->account()->currency() : nullptr;
        operation.date = transaction->date();
        operation.sortDate = byValueDate ? transaction->valueDate()
                                         : transaction->valueForKeyPath(dateKeyPath).toDateTime();
        operation.index = transaction->index();
        operations.append(operation);
    }
    return securityInfosFromOperations(std::move(operations));
}
