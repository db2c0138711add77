#pragma once

#include "accounts/ZVAbstractAccount.h"

// Someone who owns accounts and shares expenses; also an account of its own.
// Rows in "ZVAccount" with class "ZVPerson"; its column "owner" holds the ID of
// the person's own owner row, kept as read until owners are modelled.
class ZVPerson : public ZVAbstractAccount {
    QB_RUNTIME_CLASS(ZVPerson)
public:
    ZVPerson();
    ~ZVPerson() override;

    // An empty name becomes the "NewPerson" text, then the tree's rules apply.
    void setName(const QString& name) override;

    const QString& ownerID() const { return ownerID_; }
    void setOwnerID(const QString& ID);

    bool isPerson() const override { return true; }

private:
    QString ownerID_;
};
