#pragma once

#include <QString>
#include <optional>

#include "foundation/QBDuration.h"
#include "platform/QBDecimal.h"

class ZVCurrency;
class ZVQuote;
class ZVSecurity;

// What a position and a group of positions both answer: amounts in their own
// currency, returns per period, and the share of a portfolio total.
class ZVAbstractSecurityInfo {
public:
    // None is the whole history; otherwise the period ending now.
    using PeriodKey = std::optional<QBDuration>;

    virtual ~ZVAbstractSecurityInfo() = default;

    ZVSecurity* security() const { return security_; }
    virtual QString ID() const;
    virtual QString name() const;
    virtual bool isLeaf() const { return true; }
    virtual ZVCurrency* currency() const;
    virtual ZVQuote* lastQuote() const;

    virtual std::optional<QBDecimal> sharesAmount() const { return std::nullopt; }
    virtual std::optional<QBDecimal> sharesCostAmount() const { return std::nullopt; }
    virtual QBDecimal value() const { return QBDecimal::zero(); }
    virtual QBDecimal profit() const { return QBDecimal::zero(); }
    virtual QBDecimal salesProfit() const { return QBDecimal::zero(); }
    virtual QBDecimal commissions() const { return QBDecimal::zero(); }
    virtual std::optional<QBDecimal> initialValue(const PeriodKey& key) const;
    virtual std::optional<QBDecimal> finalValue(const PeriodKey& key) const;

    // sharesCost / shares in the currency; none without shares.
    virtual std::optional<QBDecimal> averageShareCost() const;
    // final / initial - 1; none for a missing or zero initial value.
    std::optional<QBDecimal> ROI(const PeriodKey& key) const;
    std::optional<QBDecimal> ROI() const { return ROI(std::nullopt); }
    std::optional<QBDecimal> ROI3Years() const { return ROI(QBDuration::durationWithYears(3)); }
    std::optional<QBDecimal> ROI1Year() const { return ROI(QBDuration::durationWithYears(1)); }
    std::optional<QBDecimal> ROI3Months() const { return ROI(QBDuration::durationWithMonths(3)); }

    const std::optional<QBDecimal>& totalValue() const { return totalValue_; }
    virtual void setTotalValue(const std::optional<QBDecimal>& total) { totalValue_ = total; }
    // value / totalValue; none for a missing or zero total.
    std::optional<QBDecimal> ratio() const;

protected:
    ZVAbstractSecurityInfo() = default;
    explicit ZVAbstractSecurityInfo(ZVSecurity* security) : security_(security) {}

    ZVSecurity* security_ = nullptr;
    std::optional<QBDecimal> totalValue_;
};
