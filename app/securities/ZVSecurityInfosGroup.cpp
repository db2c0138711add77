/*
 * Adds up security positions through a tree in which a group's members can be single positions or
 * further groups. Money amounts are read downwards: a group asks each member, converts the answer
 * from the member's currency into its own and sums, so nested groups convert level by level. The
 * total value travels the same way but is written, converted from the group's currency into the
 * member's. Merging gives one element per security, and the root is a group without a security;
 * the methods test for that null to behave as "Total".
 */
#include "securities/ZVSecurityInfosGroup.h"

#include <QHash>

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "securities/ZVSecurity.h"
#include "securities/ZVSecurityInfo.h"

namespace {
ZVCurrency* commonCurrency(const QList<ZVSecurityInfosGroup::Member>& members)
{
    // An empty list or a first member without a currency makes `same` false at once. Members in
    // EUR and EUR give EUR; members in EUR and USD go on to the library's first currency.
    ZVCurrency* first = members.isEmpty() ? nullptr : members.first()->currency();
    bool same = first != nullptr;
    for (const auto& member : members)
        same = same && member->currency() == first;
    if (same)
        return first;
    for (const auto& member : members) {
        // The library is reached through the first member that has a security. The break ends the
        // search there even if that security leads to no library, and the result is then null.
        if (ZVSecurity* security = member->security()) {
            if (const ZVLibrary* library = ZVLibrary::libraryOf(security->databaseManager()))
                return library->firstCurrency();
            break;
        }
    }
    return nullptr;
}

// A copy the root may write its total into.
ZVSecurityInfosGroup::Member ownCopy(const ZVSecurityInfosGroup::Member& member)
{
    if (const auto* position = dynamic_cast<const ZVSecurityInfo*>(member.get()))
        return std::make_shared<ZVSecurityInfo>(*position);
    // A group is rebuilt from copies of its members, because setTotalValue goes down to them: with
    // shared members, the root's total would be written into the originals.
    if (const auto* group = dynamic_cast<const ZVSecurityInfosGroup*>(member.get())) {
        QList<ZVSecurityInfosGroup::Member> copies;
        for (const auto& inner : group->securityInfos())
            copies.append(ownCopy(inner));
        return std::make_shared<ZVSecurityInfosGroup>(group->security(), copies);
    }
    return member;
}
} // namespace

// The currency is worked out from members_, not from the parameter, which has been moved from by
// then. This relies on members_ being declared before currency_, since fields are initialised in
// the order of their declaration.
ZVSecurityInfosGroup::ZVSecurityInfosGroup(ZVSecurity* security, QList<Member> members)
    : ZVAbstractSecurityInfo(security)
    , members_(std::move(members))
    , currency_(commonCurrency(members_))
{
}

QString ZVSecurityInfosGroup::ID() const
{
    return security_ ? ZVAbstractSecurityInfo::ID() : QStringLiteral("Total");
}

QString ZVSecurityInfosGroup::name() const
{
    return security_ ? ZVAbstractSecurityInfo::name() : QBLocalizedString(QStringLiteral("Total"));
}

ZVQuote* ZVSecurityInfosGroup::lastQuote() const
{
    return security_ ? ZVAbstractSecurityInfo::lastQuote() : nullptr;
}

QBDecimal ZVSecurityInfosGroup::convertedSum(
    const std::function<std::optional<QBDecimal>(const ZVAbstractSecurityInfo&)>& amount) const
{
    QBDecimal sum = QBDecimal::zero();
    for (const Member& member : members_) {
        // A member that has no such amount, or a NaN, counts as nothing: in one currency, 10,
        // nullopt and 5 give 15.
        const std::optional<QBDecimal> part = amount(*member);
        if (!part || part->isNaN())
            continue;
        sum = sum.decimalNumberByAdding(ZVSecurityInfo::converted(*part, member->currency(), currency_), currency_);
    }
    return sum;
}

std::optional<QBDecimal> ZVSecurityInfosGroup::sharesAmount() const
{
    // Share counts of different securities do not add up to anything, so the total has none.
    // Within one security they are summed without conversion, a missing count taken as 0.
    if (!security_)
        return std::nullopt;
    QBDecimal sum = QBDecimal::zero();
    for (const Member& member : members_)
        sum = sum + member->sharesAmount().value_or(QBDecimal::zero());
    return sum;
}

std::optional<QBDecimal> ZVSecurityInfosGroup::sharesCostAmount() const
{
    if (!security_)
        return std::nullopt;
    return convertedSum([](const ZVAbstractSecurityInfo& info) { return info.sharesCostAmount(); });
}

QBDecimal ZVSecurityInfosGroup::value() const
{
    return convertedSum([](const ZVAbstractSecurityInfo& info) { return std::optional<QBDecimal>(info.value()); });
}

QBDecimal ZVSecurityInfosGroup::profit() const
{
    return convertedSum([](const ZVAbstractSecurityInfo& info) { return std::optional<QBDecimal>(info.profit()); });
}

QBDecimal ZVSecurityInfosGroup::salesProfit() const
{
    return convertedSum([](const ZVAbstractSecurityInfo& info) { return std::optional<QBDecimal>(info.salesProfit()); });
}

QBDecimal ZVSecurityInfosGroup::commissions() const
{
    return convertedSum([](const ZVAbstractSecurityInfo& info) { return std::optional<QBDecimal>(info.commissions()); });
}

std::optional<QBDecimal> ZVSecurityInfosGroup::initialValue(const PeriodKey& key) const
{
    // The result is set even if no member has a value for the key; it is then zero. Capturing the
    // key by reference works because convertedSum calls the lambda before it returns.
    return convertedSum([&key](const ZVAbstractSecurityInfo& info) { return info.initialValue(key); });
}

std::optional<QBDecimal> ZVSecurityInfosGroup::finalValue(const PeriodKey& key) const
{
    return convertedSum([&key](const ZVAbstractSecurityInfo& info) { return info.finalValue(key); });
}

void ZVSecurityInfosGroup::setTotalValue(const std::optional<QBDecimal>& total)
{
    totalValue_ = total;
    for (const Member& member : members_) {
        // Each member gets the whole total in its own currency, not a fraction of it: with one
        // currency and a total of 1000, members worth 600 and 400 both receive 1000. A missing or
        // NaN total is passed on unconverted.
        std::optional<QBDecimal> share = total;
        if (total && !total->isNaN())
            share = ZVSecurityInfo::converted(*total, currency_, member->currency());
        member->setTotalValue(share);
    }
}

QList<ZVSecurityInfosGroup::Member> ZVSecurityInfosGroup::mergedSecurityInfos(const QList<Member>& infos)
{
    // Keeps the order in which securities first turn up, which the hash does not. Positions A1,
    // B1, A2 give a group of A1 and A2, then B1.
    QList<ZVSecurity*> securities;
    QHash<ZVSecurity*, QList<Member>> bySecurity;
    const auto addMember = [&](ZVSecurity* security, const Member& member) {
        QList<Member>& members = bySecurity[security];
        // Members are compared by pointer, so the same object given twice is counted once, while
        // two equal positions both stay.
        if (!members.contains(member))
            members.append(member);
    };
    for (const Member& info : infos) {
        ZVSecurity* security = info->security();
        if (!bySecurity.contains(security))
            securities.append(security);
        if (const auto* group = dynamic_cast<const ZVSecurityInfosGroup*>(info.get())) {
            // Creates the entry even for a group without members. Otherwise a later element of the
            // same security would append it to the order a second time. A list that stays empty is
            // dropped below.
            bySecurity[security];
            for (const Member& inner : group->securityInfos())
                addMember(security, inner);
        } else {
            addMember(security, info);
        }
    }
    QList<Member> merged;
    for (ZVSecurity* security : securities) {
        const QList<Member>& members = bySecurity.value(security);
        if (members.size() == 1)
            merged.append(members.first());
        else if (!members.isEmpty())
            merged.append(std::make_shared<ZVSecurityInfosGroup>(security, members));
    }
    return merged;
}

std::shared_ptr<ZVSecurityInfosGroup> ZVSecurityInfosGroup::rootSecurityInfosGroup(const QList<Member>& infos)
{
    QList<Member> copies;
    for (const Member& info : infos)
        copies.append(ownCopy(info));
    auto root = std::make_shared<ZVSecurityInfosGroup>(nullptr, copies);
    // value() is in the root's currency, which is the one setTotalValue converts from.
    root->setTotalValue(root->value());
    return root;
}
