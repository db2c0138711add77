#pragma once

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"
#include "securities/ZVAbstractSecurityInfo.h"

#include <QList>
#include <QVariant>

#include <memory>
#include <vector>

class ZVSecurity;

// A position (or the "Total" group) as a row of the positions list: its figures
// read through key-value coding ("name", "shares", "value", "ratio", "ROI", ...),
// its merged positions as "securityInfos", "leaf" for the rows without them.
class ZVSecurityInfoRow : public QBRuntimeObject {
    QB_RUNTIME_CLASS(ZVSecurityInfoRow)
public:
    ZVSecurityInfoRow() = default;
    explicit ZVSecurityInfoRow(std::shared_ptr<ZVAbstractSecurityInfo> info);
    ~ZVSecurityInfoRow() override;

    const std::shared_ptr<ZVAbstractSecurityInfo>& info() const { return info_; }
    ZVSecurity* security() const { return info_ ? info_->security() : nullptr; }
    bool isLeaf() const { return children_.empty(); }
    QList<ZVSecurityInfoRow*> securityInfos() const;
    // The figure a column shows; none for an unknown key.
    QVariant figure(const QString& key) const;

private:
    std::shared_ptr<ZVAbstractSecurityInfo> info_;
    std::vector<std::unique_ptr<ZVSecurityInfoRow>> children_;
};
