#pragma once

#include <QSet>

#include "accounts/ZVAbstractAccount.h"

class ZVAccountOwner;
class ZVOwner;
struct ZVPersonContactRecord;

// Someone who owns accounts and shares expenses; also an account of its own.
// Rows in "ZVAccount" with class "ZVPerson"; its column "owner" holds the ID of
// the person's own owner row (a ZVAccountOwner of the person, ratio one, no
// parent), read with the person and made anew when the row is missing.
class ZVPerson : public ZVAbstractAccount {
    QB_RUNTIME_CLASS(ZVPerson)
public:
    ZVPerson();
    ~ZVPerson() override;

    static inline const QString ShowPlannedTransactionsKey = QStringLiteral("ZVShowPlannedTransactions");
    static inline const QString PlannedTransactionsMaxDateKey = QStringLiteral("ZVPlannedTransactionsMaxDate");

    // An empty name becomes the "NewPerson" text, then the tree's rules apply.
    void setName(const QString& name) override;

    ZVAccountOwner* owner() const { return owner_; }
    void setOwner(ZVAccountOwner* owner) { owner_ = owner; }
    // Every owner row naming the person, kept by the owners themselves.
    const QSet<ZVOwner*>& referringOwners() const { return referringOwners_; }
    void setReferringOwners(const QSet<ZVOwner*>& owners) { referringOwners_ = owners; }
    void addReferringOwner(ZVOwner* owner) { referringOwners_.insert(owner); }
    void removeReferringOwner(ZVOwner* owner) { referringOwners_.remove(owner); }

    // The person's own owner alone: its transactions are wholly its own.
    QList<ZVOwner*> owners() const override;
    bool isPerson() const override { return true; }
    // Follows "ZVValidateCashAssetsPersonAccountsTransactions".
    bool validatesTransactionsAutomatically() const override;
    // Holds a share in some bank account of the tree.
    bool ownsAccounts() const override;
    QImage defaultIcon() const override;
    ZVLAccount lightRepresentation() const override;

    // The name from the card, and its picture when the data is an image.
    void initializeFromRecord(const ZVPersonContactRecord& record);

    QString synchronizationDescription() const override;
    QBDatabaseBinder prepareBlock() const override;
    // Decoding gives the person a fresh own owner.
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    // The person's shares of the balances of the accounts it owns, each
    // rounded in its account's currency, converted and added.
    void computeOwnedAccountsBalance() override;
    // The net transfers with every other person, from the accounts whose
    // first owner is the person (its own account included).
    void computeSituations() override;

    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    // The own owner, then every owner naming the person.
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    void makeOwnOwner();
    // The owners of the person that sit in bank accounts of the library's tree.
    QList<ZVOwner*> accountShares() const;

    ZVAccountOwner* owner_ = nullptr;
    QSet<ZVOwner*> referringOwners_;
    QList<int> defaultsObservers_;
};
