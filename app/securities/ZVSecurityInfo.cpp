/*
 * Replays investment transactions in order and turns them into one position per security: shares,
 * their cost, realised profit, current value and the amounts of each reporting period.
 * Transactions become Operation records, which are sorted, filtered and passed one by one to
 * apply; finish must follow the last. Each position keeps a cursor over its security's quotes that
 * only moves forward, and quotes up to an operation's date are passed before its shares change.
 * Amounts are kept in the security's currency. During static initialization the computation for a
 * whole account is installed in ZVAbstractAccount, together with the merging of positions.
 */
#include "securities/ZVSecurityInfo.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "securities/ZVSecurityInfosGroup.h"
#include "transactions/ZVAmountArithmetic.h"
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

// a / b rounded plainly at the scale, by integers when both fit in 64 bits: the
// same value the decimal division gives (it rounds the exact quotient too), at a
// fraction of its cost; none when they do not fit.
std::optional<QBDecimal> quotientByIntegers(const QBDecimal& a, const QBDecimal& b, int scale)
{
    using Mantissa = QBDecimal::Mantissa;
    constexpr int MaxPower = 18;
    // Mantissas below 2^63 and a factor of at most 10^18, itself below 2^60, keep the scaled
    // operands under 2^123 and the doubled remainder under 2^124.
    if (a.isNaN() || b.isNaN() || b.isZero() || (a.mantissa() >> 63) != 0 || (b.mantissa() >> 63) != 0)
        return std::nullopt;
    // Shifts one operand so that the integer quotient counts units of the scale. With a = 2.00
    // (200, exponent -2), b = 3 and scale 2, the power is 0: 200 / 3 gives 66 remainder 2, and as
    // 4 >= 3 it becomes 67, read back as 0.67.
    const int power = a.exponent() + scale - b.exponent();
    if (power > MaxPower || power < -MaxPower)
        return std::nullopt;
    Mantissa ten = 1;
    for (int i = 0; i < (power < 0 ? -power : power); ++i)
        ten *= 10;
    const Mantissa dividend = power >= 0 ? a.mantissa() * ten : a.mantissa();
    const Mantissa divisor = power >= 0 ? b.mantissa() : b.mantissa() * ten;
    Mantissa quotient = dividend / divisor;
    if (2 * (dividend % divisor) >= divisor)
        ++quotient; // a tie goes away from zero
    return QBDecimal::fromParts(quotient, -scale, a.isNegative() != b.isNegative());
}

// Date comparisons of one pass read each date's instant once; none comes first.
qint64 timeOf(const QDateTime& date)
{
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}
} // namespace

// Prepares the period slots and the sorted quotes before any operation is applied. slots_[0] keeps
// its default key and stays undated, which makes it the whole history. Without a security there is
// no currency and no quote, so the value ends as zero.
ZVSecurityInfo::ZVSecurityInfo(ZVSecurity* security)
    : ZVAbstractSecurityInfo(security)
{
    const QDateTime startOfToday = QB::startOfDay(QBClock::now());
    const QList<PeriodKey> keys = periodKeys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        Slot& slot = slots_[size_t(i) + 1];
        slot.key = keys[i];
        // Steps back by one duration from midnight: on 15 June the three-month period starts on 15
        // March at 00:00.
        slot.period.startDate = keys[i]->addToDate(startOfToday, -1);
        slot.period.startTime = timeOf(slot.period.startDate);
        slot.dated = slot.period.startDate.isValid();
    }
    if (!security)
        return;
    currency_ = security->currency();
    const QList<ZVQuote*>& quotes = security->quotes();
    std::vector<std::pair<qint64, ZVQuote*>> dated;
    dated.reserve(size_t(quotes.size()));
    for (ZVQuote* quote : quotes)
        dated.emplace_back(timeOf(quote->date()), quote);
    // Stable, so quotes of the same instant keep the security's order and the last of them counts.
    // advanceQuotes bisects quoteTimes_ and takes the quote at the same position, so both lists
    // must stay sorted and in step.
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





QHash<ZVSecurityInfo::PeriodKey, ZVSecurityInfoPeriod> ZVSecurityInfo::periods() const
{
    QHash<PeriodKey, ZVSecurityInfoPeriod> periods;
    for (const Slot& slot : slots_)
        periods.insert(slot.key, slot.period);
    return periods;
}

// A default key finds the whole history, since slots_[0] never gets another key. An unknown key
// gives null, which initialValue and finalValue turn into none.
const ZVSecurityInfo::Slot* ZVSecurityInfo::slotOf(const PeriodKey& key) const
{
    for (const Slot& slot : slots_) {
        if (slot.key == key)
            return &slot;
    }
    return nullptr;
}

// Unrealised gain plus the dividends of the whole history; the profit of past sales stays in
// salesProfit_. Ten shares at an average of 5, now worth 60, with dividends of 3, give 60 - 50 + 3
// = 13. Without an average cost the result is zero, whatever the dividends.
QBDecimal ZVSecurityInfo::profit() const
{
    const std::optional<QBDecimal> average = averageShareCost();
    if (!average)
        return QBDecimal::zero();
    const ZVCurrency* in = currency();
    const QBDecimal cost = average->decimalNumberByMultiplyingBy(shares_, in);
    return value_.decimalNumberBySubtracting(cost, in).decimalNumberByAdding(slots_[0].period.dividends, in);
}

QBDecimal ZVSecurityInfo::commissions() const
{
    return slots_[0].period.commissions;
}

// Everything put into the period: the value held at its start plus the purchases made since.
// Purchases are stored positive, so they add up.
std::optional<QBDecimal> ZVSecurityInfo::initialValue(const PeriodKey& key) const
{
    const Slot* found = slotOf(key);
    if (!found)
        return std::nullopt;
    return found->period.initialValue.decimalNumberByAdding(found->period.purchases, currency());
}

// Everything got out of the period: the present value plus the sales and the signed dividends
// since its start. Compared with initialValue it gives the period's return.
std::optional<QBDecimal> ZVSecurityInfo::finalValue(const PeriodKey& key) const
{
    const Slot* found = slotOf(key);
    if (!found)
        return std::nullopt;
    const ZVCurrency* in = currency();
    return value_.decimalNumberByAdding(found->period.sales, in).decimalNumberByAdding(found->period.dividends, in);
}



QBDecimal ZVSecurityInfo::converted(const QBDecimal& amount, const ZVCurrency* from, const ZVCurrency* to)
{
    if (!from || !to || from == to)
        return amount;
    const QBDecimal fromRate = from->changeRate();
    const QBDecimal toRate = to->changeRate();
    if (fromRate.isNaN() || isNoneOrZero(toRate))
        return amount;
    // Rounded once, in the target currency: 100 at rates 2 and 4 becomes 100 * (2 / 4) = 50.
    return amount.decimalNumberByMultiplyingBy(fromRate / toRate, to);
}

QBDecimal ZVSecurityInfo::valueOf(const ZVQuote* quote, const QBDecimal& shares) const
{
    return quote ? quote->value().decimalNumberByMultiplyingBy(shares, currency_) : QBDecimal::zero();
}

// Quotes dated exactly at until are included. Operations are ordered by sortDate but quotes by
// date, so an operation may be dated earlier than the one before it; the range is then empty and
// the cursor stays where it is.
void ZVSecurityInfo::advanceQuotes(std::optional<qint64> until)
{
    // The shares do not change between operations: only the last quote reached
    // makes the value, and each period's start value is the one of the last
    // quote before the start, so the quotes in between are skipped.
    const auto begin = quoteTimes_.begin() + nextQuote_;
    const auto end = until ? std::upper_bound(begin, quoteTimes_.end(), *until) : quoteTimes_.end();
    if (begin == end)
        return;
    for (Slot& slot : slots_) {
        if (!slot.dated || slot.period.startTime <= *begin)
            continue;
        // Finds the last pending quote strictly before the period's start. With quotes on days 1,
        // 2, 3 and 5, a start on day 3 and until on day 4, the start quote is that of day 2, while
        // the current quote becomes that of day 3.
        const auto before = std::lower_bound(begin, end, slot.period.startTime);
        if (before != begin) {
            slot.startQuote = quotes_.at(qsizetype(before - quoteTimes_.begin()) - 1);
            slot.startShares = shares_;
        }
    }
    nextQuote_ = qsizetype(end - quoteTimes_.begin());
    currentQuote_ = quotes_.at(nextQuote_ - 1);
}

void ZVSecurityInfo::apply(const Operation& operation, qint64 time)
{
    // Must come before shares_ changes: the quotes passed here belong to the time when the old
    // number of shares was held.
    advanceQuotes(time);
    const ZVCurrency* in = currency_;
    // Only a sale reads the average cost: a division per operation otherwise.
    const bool isSale = operation.type == Type::sellTransaction();
    // Taken before the shares are reduced, since the sold shares leave at the average cost of the
    // holding they came from.
    const std::optional<QBDecimal> average = isSale ? averageCostBeforeSale() : std::nullopt;
    if (operation.shares) {
        // The count is unsigned, so the type decides the direction: a sale or removal takes shares
        // out, and any other type that carries shares adds them.
        const bool leaves = operation.type == Type::sellTransaction() || operation.type == Type::removeTransaction();
        shares_ = leaves ? shares_ - *operation.shares : shares_ + *operation.shares;
    }
    const QBDecimal amount = converted(operation.amount, operation.accountCurrency, in);
    const QBDecimal soldCost = average && operation.shares
        ? average->decimalNumberByMultiplyingBy(*operation.shares, in)
        : QBDecimal::zero();
    // A purchase is a debit, so subtracting its negative amount raises the cost. A sale lowers it
    // by the average cost of the shares sold, not by the proceeds: with 10 shares costing 100,
    // selling 4 for 60 leaves a cost of 60 and a realised profit of 20.
    if (operation.type == Type::buyTransaction())
        sharesCost_ = sharesCost_.decimalNumberBySubtracting(amount, in);
    else if (operation.type == Type::sellTransaction() && average)
        sharesCost_ = sharesCost_.decimalNumberBySubtracting(soldCost, in);
    // When no average exists soldCost is zero, and the whole amount counts as profit.
    if (isSale)
        salesProfit_ = salesProfit_.decimalNumberByAdding(amount.decimalNumberBySubtracting(soldCost, in), in);
    const bool isIncome = operation.type == Type::dividendTransaction() || operation.type == Type::incomeTransaction()
        || operation.type == Type::expenseTransaction();
    const std::optional<QBDecimal> commission = operation.commission
        ? std::optional<QBDecimal>(converted(*operation.commission, operation.accountCurrency, in))
        : std::nullopt;
    for (Slot& slot : slots_) {
        ZVSecurityInfoPeriod& period = slot.period;
        // A period starting strictly after the operation only learns the value it leaves.
        if (slot.dated && period.startTime > time) {
            // Uses shares_ after the operation, so the start value reflects what the operation
            // left. An operation at the very instant the period starts is not skipped; it counts
            // within the period.
            slot.startQuote = currentQuote_;
            slot.startShares = shares_;
            continue;
        }
        if (operation.type == Type::buyTransaction())
            period.purchases = period.purchases.decimalNumberBySubtracting(amount, in);
        else if (isSale)
            period.sales = period.sales.decimalNumberByAdding(amount, in);
        else if (isIncome)
            period.dividends = period.dividends.decimalNumberByAdding(amount, in);
        // Tallied separately for information: neither the cost nor the purchases are adjusted by
        // it here.
        if (commission)
            period.commissions = period.commissions.decimalNumberByAdding(*commission, in);
    }
}

// None when no shares are held, which also keeps zero out of the divisor.
std::optional<QBDecimal> ZVSecurityInfo::averageCostBeforeSale() const
{
    if (shares_.isNaN() || shares_.isZero())
        return std::nullopt;
    const QBDecimalBehavior behavior = currency_ ? currency_->behavior() : QBDecimalBehavior::defaultBehavior();
    // The integer path rounds only plainly and at a fixed scale, so a currency with another
    // behavior must go through the decimal division.
    if (behavior.roundingMode == QBDecimalBehavior::Plain && behavior.scale != QBDecimalBehavior::NoScale) {
        if (const std::optional<QBDecimal> quotient = quotientByIntegers(sharesCost_, shares_, behavior.scale))
            return quotient;
    }
    return averageShareCost();
}

void ZVSecurityInfo::finish()
{
    // Quotes later than the last operation still decide the current value, and may still move the
    // start quote of a period. Both must be settled before the multiplications below.
    advanceQuotes(std::nullopt);
    for (Slot& slot : slots_) {
        if (slot.dated)
            slot.period.initialValue = valueOf(slot.startQuote, slot.startShares);
    }
    value_ = valueOf(currentQuote_, shares_);
}

// Operations without a sort date come first, equal dates follow the index, and equal indexes keep
// the given order. The positions come out in the order in which their securities first appear
// among the counted operations.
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
    // Holds positions in the list rather than pointers, because appending to infos may move its
    // elements.
    QHash<const ZVSecurity*, qsizetype> places;
    const ZVTransactionStatus* planned = ZVTransactionStatus::plannedStatus();
    const ZVTransactionStatus* canceled = ZVTransactionStatus::canceledStatus();
    for (const Placed& placed : order) {
        const Operation& operation = operations.at(placed.position);
        if (!operation.security || operation.status == planned || operation.status == canceled)
            continue;
        auto place = places.constFind(operation.security);
        if (place == places.cend()) {
            place = places.insert(operation.security, infos.size());
            infos.append(ZVSecurityInfo(operation.security));
        }
        // The sort date only sets the order; quotes and periods are matched against the
        // operation's own date.
        infos[*place].apply(operation, timeOf(operation.date));
    }
    for (ZVSecurityInfo& info : infos)
        info.finish();
    return infos;
}

// Transactions without a security are left out. The cast is unchecked, so each investment security
// must really be a ZVSecurity.
QList<ZVSecurityInfo> ZVSecurityInfo::securityInfosFromTransactions(const QList<ZVTransaction*>& transactions,
                                                                    const QString& dateKeyPath)
{
    QList<Operation> operations;
    operations.reserve(transactions.size());
    const bool byValueDate = dateKeyPath == QLatin1String("valueDate");
    for (const ZVTransaction* transaction : transactions) {
        auto* security = static_cast<ZVSecurity*>(transaction->investmentSecurity());
        if (!security)
            continue;
        Operation operation;
        operation.security = security;
        operation.type = transaction->investmentTransactionType();
        if (const ZVInvestmentTransactionInfo* info = transaction->investmentTransactionInfo()) {
            // NaN stands for a missing number here and becomes none, so apply leaves the share
            // count alone.
            if (!info->shares().isNaN())
                operation.shares = info->shares();
            if (!info->commission().isNaN())
                operation.commission = info->commission();
        }
        operation.status = transaction->status();
        operation.amount = transaction->amount();
        operation.accountCurrency = transaction->account() ? transaction->account()->currency() : nullptr;
        operation.date = transaction->date();
        // The value date is read directly, sparing a key path lookup for each transaction in the
        // usual account computation.
        operation.sortDate = byValueDate ? transaction->valueDate()
                                         : transaction->valueForKeyPath(dateKeyPath).toDateTime();
        operation.index = transaction->index();
        operations.append(operation);
    }
    return securityInfosFromOperations(std::move(operations));
}

namespace {

// An investment account's positions by value date, valued in its currency.
ZVAbstractAccount::SecurityPositions positionsOfAccount(const ZVAccount& account)
{
    const QString dateKeyPath = QStringLiteral("valueDate");
    const QSet<ZVTransaction*> all = account.transactions();
    const QList<ZVTransaction*> transactions(all.begin(), all.end());
    QList<ZVTransaction*> cleared;
    for (ZVTransaction* transaction : transactions) {
        if (transaction->status() == ZVTransactionStatus::clearedStatus()
            || transaction->status() == ZVTransactionStatus::lockedStatus())
            cleared.append(transaction);
    }
    // Positions may be in different currencies, so each value is converted to the account's before
    // it is added.
    const auto valueOf = [&account](const QList<ZVSecurityInfo>& infos) {
        QBDecimal sum = QBDecimal::zero();
        for (const ZVSecurityInfo& info : infos)
            sum = ZVAmountArithmetic::add(sum, account.convertedAmount(info.value(), info.currency()), account.currency());
        return sum;
    };
    const QList<ZVSecurityInfo> positions = ZVSecurityInfo::securityInfosFromTransactions(transactions, dateKeyPath);
    ZVAbstractAccount::SecurityPositions held;
    held.infos.reserve(positions.size());
    for (const ZVSecurityInfo& position : positions)
        held.infos.append(std::make_shared<ZVSecurityInfo>(position));
    held.balance = valueOf(positions);
    // Needs a replay of its own: the cleared and locked transactions may hold other share counts
    // than the full set, so their value can't be taken from the positions above.
    held.clearedBalance = valueOf(ZVSecurityInfo::securityInfosFromTransactions(cleared, dateKeyPath));
    return held;
}

// The constant exists only to run this installation during static initialization. The account code
// then reaches these computations through function pointers.
const bool accountPositionsInstalled = [] {
    ZVAbstractAccount::setSecurityInfosComputation({&positionsOfAccount, &ZVSecurityInfosGroup::mergedSecurityInfos});
    return true;
}();

} // namespace
