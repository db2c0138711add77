#pragma once

#include <QList>
#include <functional>
#include <memory>

#include "securities/ZVAbstractSecurityInfo.h"

// Positions added up as one: the positions several accounts hold in one
// security, or the root "Total" over every merged position. Every amount is
// the members' converted into the group's currency, computed on each read.
class ZVSecurityInfosGroup : public ZVAbstractSecurityInfo {
public:
    using Member = std::shared_ptr<ZVAbstractSecurityInfo>;

    // The currency is the members' common one, else the document's first.
    ZVSecurityInfosGroup(ZVSecurity* security, QList<Member> members);

    const QList<Member>& securityInfos() const { return members_; }

    QString ID() const override;
    QString name() const override;
    bool isLeaf() const override { return security_ != nullptr; }
    ZVCurrency* currency() const override { return currency_; }
    ZVQuote* lastQuote() const override;
    std::optional<QBDecimal> sharesAmount() const override;
    std::optional<QBDecimal> sharesCostAmount() const override;
    QBDecimal value() const override;
    QBDecimal profit() const override;
    QBDecimal salesProfit() const override;
    QBDecimal commissions() const override;
    std::optional<QBDecimal> initialValue(const PeriodKey& key) const override;
    std::optional<QBDecimal> finalValue(const PeriodKey& key) const override;
    // Stores the total and gives each member its converted share of it.
    void setTotalValue(const std::optional<QBDecimal>& total) override;

    // One element per security: a lone member itself, else a group of the
    // members, groups dissolved into their members.
    static QList<Member> mergedSecurityInfos(const QList<Member>& infos);
    // The "Total" group over copies of the members, its total set to its value
    // (the positions accounts keep are never written).
    static std::shared_ptr<ZVSecurityInfosGroup> rootSecurityInfosGroup(const QList<Member>& infos);

private:
    QBDecimal convertedSum(const std::function<std::optional<QBDecimal>(const ZVAbstractSecurityInfo&)>& amount) const;

    QList<Member> members_;
    ZVCurrency* currency_ = nullptr;
};
