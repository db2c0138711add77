#pragma once

#include "controls/QBPart.h"
#include "controls/QBPartsView.h"
#include "platform/QBKeyValueObserving.h"

#include <memory>
#include <vector>

class ZVOwner;
class ZVOwnerParent;

// One owner's share in the owners bar.
class ZVOwnerPart : public QBPart {
public:
    explicit ZVOwnerPart(ZVOwner* owner) : owner_(owner) {}
    ZVOwner* owner() const { return owner_; }
    std::optional<QBDecimal> ratio() const override;
    QBRuntimeObject* observableObject() override;

private:
    ZVOwner* owner_;
};

// The owners of an account, a split or a rule parameter drawn as a bar of their
// shares: each part shows its person's rounded icon and name, and follows the
// parent's owners and the persons' icons and names.
class ZVOwnersView : public QBPartsView {
    Q_OBJECT
public:
    explicit ZVOwnersView(QWidget* parent = nullptr);
    ~ZVOwnersView() override;

    ZVOwnerParent* ownerParent() const { return ownerParent_; }
    void setOwnerParent(ZVOwnerParent* parent);
    QList<ZVOwner*> owners() const;

    QImage iconForPart(QBPart* part) const override;
    QString titleForPart(QBPart* part) const override;
    // The person's name, a line break, and the share as a percentage (at most 2 digits).
    QString toolTipForPart(QBPart* part) const override;
    QStringList observedKeyPaths() const override;
    QBPartsView* createPopupView() const override;

private:
    void reloadParts();

    ZVOwnerParent* ownerParent_ = nullptr;
    QBObservation ownersObservation_;
    std::vector<std::unique_ptr<ZVOwnerPart>> ownedParts_;
};
