/*
 * Wraps a position or a group of positions as a tree row whose figures are read by key. The
 * constructor builds the child rows once from the group's members, and securityInfos hands them
 * out while the row keeps owning them. The runtime class registers each key of figureKeys as a
 * property that calls figure, so key-value coding and direct calls give the same result.
 */
#include "ZVSecurityInfoRow.h"

#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "securities/ZVSecurityInfosGroup.h"

namespace {

// Keeps a missing figure apart from zero: no value becomes an invalid QVariant, while a decimal 0
// stays a valid one.
QVariant decimal(const std::optional<QBDecimal>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Each key here needs a branch in figure; without one its property would exist but read as an
// invalid QVariant.
const QStringList& figureKeys()
{
    static const QStringList keys = {"name",   "shares",      "averageShareCost", "sharesCost", "lastQuote",
                                     "value",  "ratio",       "profit",           "salesProfit", "commissions",
                                     "ROI",    "ROI3Years",   "ROI1Year",         "ROI3Months"};
    return keys;
}

} // namespace

QB_DEFINE_RUNTIME_CLASS(ZVSecurityInfoRow, QBRuntimeObject, [](QBClassBuilder<ZVSecurityInfoRow>& c) {
    for (const QString& key : figureKeys())
        c.property(key, [key](const ZVSecurityInfoRow& row) { return row.figure(key); });
    c.property(QStringLiteral("security"), [](const ZVSecurityInfoRow& row) {
        // Stored as the base pointer type, so readers must ask the QVariant for QBRuntimeObject*
        // and not for ZVSecurity*.
        return row.security() ? QVariant::fromValue(static_cast<QBRuntimeObject*>(row.security())) : QVariant();
    });
    c.property(QStringLiteral("leaf"), &ZVSecurityInfoRow::isLeaf);
    c.list(QStringLiteral("securityInfos"), &ZVSecurityInfoRow::securityInfos);
})

ZVSecurityInfoRow::ZVSecurityInfoRow(std::shared_ptr<ZVAbstractSecurityInfo> info) : info_(std::move(info))
{
    // Members that are groups themselves get their children by the same constructor, so the tree
    // is as deep as the groups. A group that calls itself a leaf gets none, which makes the row's
    // own isLeaf true as well.
    if (auto* group = dynamic_cast<ZVSecurityInfosGroup*>(info_.get()); group && !group->isLeaf())
        for (const ZVSecurityInfosGroup::Member& member : group->securityInfos())
            children_.push_back(std::make_unique<ZVSecurityInfoRow>(member));
}

ZVSecurityInfoRow::~ZVSecurityInfoRow() = default;

QList<ZVSecurityInfoRow*> ZVSecurityInfoRow::securityInfos() const
{
    QList<ZVSecurityInfoRow*> rows;
    rows.reserve(qsizetype(children_.size()));
    // The pointers are borrowed and end with this row.
    for (const auto& child : children_)
        rows << child.get();
    return rows;
}

QVariant ZVSecurityInfoRow::figure(const QString& key) const
{
    if (!info_)
        return {};
    if (key == u"name")
        return info_->name();
    if (key == u"shares")
        return decimal(info_->sharesAmount());
    if (key == u"averageShareCost")
        return decimal(info_->averageShareCost());
    if (key == u"sharesCost")
        return decimal(info_->sharesCostAmount());
    if (key == u"lastQuote") {
        ZVQuote* quote = info_->lastQuote();
        // A quote without a valid date counts as no quote, so its value is not shown as a price.
        return quote && quote->date().isValid() ? QVariant::fromValue(quote->value()) : QVariant();
    }
    if (key == u"value")
        return QVariant::fromValue(info_->value());
    if (key == u"ratio")
        return decimal(info_->ratio());
    if (key == u"profit")
        return QVariant::fromValue(info_->profit());
    if (key == u"salesProfit")
        return QVariant::fromValue(info_->salesProfit());
    if (key == u"commissions")
        return QVariant::fromValue(info_->commissions());
    if (key == u"ROI")
        return decimal(info_->ROI());
    if (key == u"ROI3Years")
        return decimal(info_->ROI3Years());
    if (key == u"ROI1Year")
        return decimal(info_->ROI1Year());
    if (key == u"ROI3Months")
        return decimal(info_->ROI3Months());
    return {};
}
