#pragma once

#include "store/QBDatabaseObject.h"

class ZVAccount;

// The base of a bank account's detail record (checking, credit card, savings,
// loan): the "account" column, a weak back link the account sets. A record is
// compared as part of its account, never on its own; each of its changes
// counts as one of the account too.
class ZVAccountInfo : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVAccountInfo)
public:
    ZVAccountInfo();
    ~ZVAccountInfo() override;

    ZVAccount* account() const { return account_; }
    // No undo: the account's record setter carries it.
    void setAccount(ZVAccount* account);

    bool shouldCreateIfMissing() const override { return false; }
    bool shouldSynchronizeProperties() const override { return false; }
    // Then the account's.
    void addModification() override;

protected:
    // Re-resolves the account by ID in this manager.
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

private:
    ZVAccount* account_ = nullptr;
};
