#pragma once

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVOwnerParent.h"

class QBConstant;
class ZVAccountType;

// A bank, cash, card, loan or investment account: the leaf of the account
// tree that carries transactions. Rows in "ZVAccount" with class "ZVAccount".
//
// Columns after ZVAbstractAccount's: "number", "webSite", "includedInTotal",
// "type", and the IDs of the detail records by kind ("checkingAccountInfo",
// "creditCardAccountInfo", "savingsAccountInfo", "loanAccountInfo"), kept as
// read until those records are modelled.
class ZVAccount : public ZVAbstractAccount, public ZVOwnerParent {
    QB_RUNTIME_CLASS(ZVAccount)
public:
    ZVAccount();
    ~ZVAccount() override;

    // An empty name becomes the "NewAccount" text, then the tree's rules apply.
    void setName(const QString& name) override;

    const QString& number() const { return number_; }
    void setNumber(const QString& number);
    const QString& webSite() const { return webSite_; }
    void setWebSite(const QString& webSite);
    bool isIncludedInTotal() const { return includedInTotal_; }
    void setIncludedInTotal(bool included);
    const ZVAccountType* type() const { return type_; }
    // None keeps the checking type.
    void setType(const ZVAccountType* type);

    const QString& checkingAccountInfoID() const { return checkingAccountInfoID_; }
    void setCheckingAccountInfoID(const QString& ID);
    const QString& creditCardAccountInfoID() const { return creditCardAccountInfoID_; }
    void setCreditCardAccountInfoID(const QString& ID);
    const QString& savingsAccountInfoID() const { return savingsAccountInfoID_; }
    void setSavingsAccountInfoID(const QString& ID);
    const QString& loanAccountInfoID() const { return loanAccountInfoID_; }
    void setLoanAccountInfoID(const QString& ID);

    bool isAccount() const override { return true; }
    // Cash and assets accounts, while "ZVValidateCashAssetsPersonAccountsTransactions" is on.
    bool validatesTransactionsAutomatically() const override;

    // The owners (ZVAccountOwner rows of table "ZVOwner", loaded with the
    // account). Each list operation is one undo step, drops the owned-accounts
    // balance of the persons concerned and every node's situations.
    QList<ZVOwner*> owners() const override { return owners_; }
    void setOwners(const QList<ZVOwner*>& owners) override;
    void insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes) override;
    void removeOwnersAtIndexes(const QList<qsizetype>& indexes) override;
    void addOwners(const QList<ZVOwner*>& owners) override;
    void removeOwners(const QList<ZVOwner*>& owners) override;
    void updateOwners() override;
    QVariantList ownersHash() const override;
    void copyOwnersFromObject(ZVOwnerParent* source) override;
    QBDatabaseObject* ownersHolder() override { return this; }
    static const QBClass& ownersClass();
    // The first person of the tree (in tree order) as the only owner, or none.
    void setDefaultOwners();
    // Every node of the library's tree drops its situations.
    void invalidateAccountsSituations() const;

    // Then the owners' persons drop their owned balance and situations.
    void invalidateBalances() override;
    // Then the owners' persons drop their owned balance.
    void invalidateSecurityInfos() override;
    ZVLAccount lightRepresentation() const override;

    // After the base's changes, the owners ("Account.owners").
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // Archive key after the base's: "owners".
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    static inline const QString ValidateCashAssetsPersonAccountsTransactionsKey
        = QStringLiteral("ZVValidateCashAssetsPersonAccountsTransactions");

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;
    // The positions of an investment account, valued in the account's currency.
    void computeSecurityInfos() override;

private:
    void ownerLinked(ZVOwner* owner) const;
    // Takes owners as read, copied or decoded: parent and index, no undo.
    void adoptOwners(const QList<ZVOwner*>& owners);

    QList<ZVOwner*> owners_;
    QString number_;
    QString webSite_;
    bool includedInTotal_ = true;
    const ZVAccountType* type_;
    QString checkingAccountInfoID_;
    QString creditCardAccountInfoID_;
    QString savingsAccountInfoID_;
    QString loanAccountInfoID_;
};
