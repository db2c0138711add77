#pragma once

#include "accounts/ZVOwnerParent.h"

class QBClass;

// A holder whose owners are always its own list (a bank account, an owners rule
// parameter): the list operations that need nothing else of the holder.
class ZVOwnerListParent : public ZVOwnerParent {
public:
    QList<ZVOwner*> owners() const override { return owners_; }
    void addOwners(const QList<ZVOwner*>& owners) override;
    void removeOwners(const QList<ZVOwner*>& owners) override;
    void updateOwners() override;
    QVariantList ownersHash() const override;
    void copyOwnersFromObject(ZVOwnerParent* source) override;

protected:
    // The class of the owners the holder makes.
    virtual const QBClass& ownerClass() const = 0;

    QList<ZVOwner*> owners_;
};
