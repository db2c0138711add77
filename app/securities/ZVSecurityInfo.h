#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "foundation/QBDuration.h"
#include "platform/QBDecimal.h"
#include "securities/ZVAbstractSecurityInfo.h"

class ZVCurrency;
class ZVInvestmentTransactionType;
class ZVQuote;
class ZVSecurity;
class ZVTransaction;
class ZVTransactionStatus;

// The accumulators of one reporting period of a position, in its currency.
struct ZVSecurityInfoPeriod {
    // None: the whole history.
    QDateTime startDate;
    QBDecimal initialValue = QBDecimal::zero();
    QBDecimal purchases = QBDecimal::zero();
    QBDecimal sales = QBDecimal::zero();
    // Dividends, income and expenses, signed.
    QBDecimal dividends = QBDecimal::zero();
    QBDecimal commissions = QBDecimal::zero();
    // startDate in milliseconds since the epoch, for the comparisons of one pass.
    qint64 startTime = 0;
};

// One position: what a set of investment transactions holds of one security,
// with its cost, its value at the latest quote, its realised profit and its
// return over the whole history and the last 3 years, 1 year and 3 months.
// Computed in one pass, never stored.
class ZVSecurityInfo : public ZVAbstractSecurityInfo {
public:

    // What one investment transaction tells the computation.
    struct Operation {
        ZVSecurity* security = nullptr;
        const ZVInvestmentTransactionType* type = nullptr;
        const ZVTransactionStatus* status = nullptr;
        // Unsigned count; none for an operation without shares.
        std::optional<QBDecimal> shares;
        std::optional<QBDecimal> commission;
        // Signed: a debit is negative.
        QBDecimal amount = QBDecimal::zero();
        const ZVCurrency* accountCurrency = nullptr;
        QDateTime date;
        // The ordering date (the key path's value) and the list index.
        QDateTime sortDate;
        qint64 index = 0;
    };

    ZVSecurityInfo() = default;
    explicit ZVSecurityInfo(ZVSecurity* security);

    const QBDecimal& shares() const { return shares_; }
    const QBDecimal& sharesCost() const { return sharesCost_; }
    std::optional<QBDecimal> sharesAmount() const override { return shares_; }
    std::optional<QBDecimal> sharesCostAmount() const override { return sharesCost_; }
    QBDecimal salesProfit() const override { return salesProfit_; }
    // The latest quote reached times the shares held (zero without a quote).
    QBDecimal value() const override { return value_; }
    void setValue(const QBDecimal& value) { value_ = value; }
    QBDecimal profit() const override;
    QBDecimal commissions() const override;
    std::optional<QBDecimal> initialValue(const PeriodKey& key) const override;
    std::optional<QBDecimal> finalValue(const PeriodKey& key) const override;
    QHash<PeriodKey, ZVSecurityInfoPeriod> periods() const;

    // The three dated periods besides the whole history.
    static QList<PeriodKey> periodKeys();

    // One position per security of the counted transactions (neither planned
    // nor canceled), ordered by the date key path then the index.
    static QList<ZVSecurityInfo> securityInfosFromTransactions(const QList<ZVTransaction*>& transactions,
                                                               const QString& dateKeyPath);
    static QList<ZVSecurityInfo> securityInfosFromOperations(QList<Operation> operations);

    // x in the account currency into the target currency, at today's rates;
    // unchanged for the same currency, a missing rate or a zero target rate.
    static QBDecimal converted(const QBDecimal& amount, const ZVCurrency* from, const ZVCurrency* to);

private:
    // One period during the pass. Its start value is the value of the last event
    // before its start: kept as that quote and those shares, multiplied once.
    struct Slot {
        PeriodKey key;
        ZVSecurityInfoPeriod period;
        bool dated = false;
        ZVQuote* startQuote = nullptr;
        QBDecimal startShares = QBDecimal::zero();
    };

    // time: the operation's date in milliseconds since the epoch.
    void apply(const Operation& operation, qint64 time);
    // Up to the last quote dated at or before until (every quote without it).
    void advanceQuotes(std::optional<qint64> until);
    // averageShareCost, by integers where they suffice.
    std::optional<QBDecimal> averageCostBeforeSale() const;
    // After the last operation: every quote applied, values multiplied.
    void finish();
    QBDecimal valueOf(const ZVQuote* quote, const QBDecimal& shares) const;
    const Slot* slotOf(const PeriodKey& key) const;

    QBDecimal shares_ = QBDecimal::zero();
    QBDecimal sharesCost_ = QBDecimal::zero();
    QBDecimal salesProfit_ = QBDecimal::zero();
    QBDecimal value_ = QBDecimal::zero();
    // The whole history first, then the dated periods.
    std::array<Slot, 4> slots_;
    ZVCurrency* currency_ = nullptr;
    // The security's quotes, oldest first, their dates in milliseconds since
    // the epoch, and the first one not yet reached.
    QList<ZVQuote*> quotes_;
    std::vector<qint64> quoteTimes_;
    qsizetype nextQuote_ = 0;
    ZVQuote* currentQuote_ = nullptr;
};

inline std::size_t qHash(const ZVAbstractSecurityInfo::PeriodKey& key, std::size_t seed = 0) noexcept
{
    return key ? qHash(*key, seed) : seed ^ 0x9e3779b9U;
}
