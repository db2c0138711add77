#include "securities/ZVSecurityInfo.h"

#include <algorithm>
#include <limits>
#include <utility>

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

// Date comparisons of one pass read each date's instant once; none comes first.
qint64 timeOf(const QDateTime& date)
{
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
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
        period.startTime = timeOf(period.startDate);
        periods_.insert(key, period);
    }
    if (!security)
        return;
    const QList<ZVQuote*>& quotes = security->quotes();
    std::vector<std::pair<qint64, ZVQuote*>> dated;
    dated.reserve(size_t(quotes.size()));
    for (ZVQuote* quote : quotes)
        dated.emplace_back(timeOf(quote->date()), quote);
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    quotes_.reserve(qsizetype(dated.size()));
    quoteTimes_.reserve(dated.size());
    for (const auto& [time, quote] : dated) {
        quotes_.append(quote);
        quoteTimes_.push_back(time);
    }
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

void ZVSecurityInfo::advanceQuotes(std::optional<qint64> until)
{
    // The shares do not change between operations: only the last quote reached
    // makes the value, and each period's start value is the one of the last
    // quote before the start, so the quotes in between are skipped.
    const auto begin = quoteTimes_.begin() + nextQuote_;
    const auto end = until ? std::upper_bound(begin, quoteTimes_.end(), *until) : quoteTimes_.end();
    if (begin == end)
        return;
    for (ZVSecurityInfoPeriod& period : periods_) {
        if (!period.startDate.isValid())
            continue;
        const auto before = std::lower_bound(begin, end, period.startTime);
        if (before != begin) {
            ZVQuote* last = quotes_.at(qsizetype(before - quoteTimes_.begin()) - 1);
            period.initialValue = last->value().decimalNumberByMultiplyingBy(shares_, currency());
        }
    }
    nextQuote_ = qsizetype(end - quoteTimes_.begin());
    const qsizetype lastReached = nextQuote_ - 1;
    if (quotes_.at(lastReached) != currentQuote_) {
        currentQuote_ = quotes_.at(lastReached);
        updateValue();
    }
}

void ZVSecurityInfo::apply(const Operation& operation, qint64 time)
{
    advanceQuotes(time);
    const ZVCurrency* in = currency();
    // Only a sale reads the average cost: a division per operation otherwise.
    const bool isSale = operation.type == Type::sellTransaction();
    const std::optional<QBDecimal> average = isSale ? averageShareCost() : std::nullopt;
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
    if (isSale)
        salesProfit_ = salesProfit_.decimalNumberByAdding(amount.decimalNumberBySubtracting(soldCost, in), in);
    const bool isIncome = operation.type == Type::dividendTransaction() || operation.type == Type::incomeTransaction()
        || operation.type == Type::expenseTransaction();
    const std::optional<QBDecimal> commission = operation.commission
        ? std::optional<QBDecimal>(converted(*operation.commission, operation.accountCurrency, in))
        : std::nullopt;
    for (ZVSecurityInfoPeriod& period : periods_) {
        // A period starting strictly after the operation only learns the value it leaves.
        if (period.startDate.isValid() && period.startTime > time) {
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
    // Sorted on instants read once per operation, not per comparison.
    struct Placed {
        qint64 sortTime;
        qint64 index;
        qsizetype position;
    };
    std::vector<Placed> order;
    order.reserve(size_t(operations.size()));
    for (qsizetype i = 0; i < operations.size(); ++i)
        order.push_back({timeOf(operations.at(i).sortDate), operations.at(i).index, i});
    std::stable_sort(order.begin(), order.end(), [](const Placed& a, const Placed& b) {
        if (a.sortTime != b.sortTime)
            return a.sortTime < b.sortTime;
        return a.index < b.index;
    });
    QList<ZVSecurityInfo> infos;
    QHash<const ZVSecurity*, qsizetype> places;
    for (const Placed& placed : order) {
        const Operation& operation = operations.at(placed.position);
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
        infos[*place].apply(operation, timeOf(operation.date));
    }
    for (ZVSecurityInfo& info : infos)
        info.advanceQuotes(std::nullopt);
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
