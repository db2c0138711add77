#pragma once

#include "accounts/ZVAbstractAccount.h"

class QBConstant;
class ZVAccountType;

// A bank, cash, card, loan or investment account: the leaf of the account
// tree that carries transactions. Rows in "ZVAccount" with class "ZVAccount".
//
// Columns after ZVAbstractAccount's: "number", "webSite", "includedInTotal",
// "type", and the IDs of the detail records by kind ("checkingAccountInfo",
// "creditCardAccountInfo", "savingsAccountInfo", "loanAccountInfo"), kept as
// read until those records are modelled.
class ZVAccount : public ZVAbstractAccount {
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

    static inline const QString ValidateCashAssetsPersonAccountsTransactionsKey
        = QStringLiteral("ZVValidateCashAssetsPersonAccountsTransactions");

protected:
    // The positions of an investment account, valued in the account's currency.
    void computeSecurityInfos() override;

private:
    QString number_;
    QString webSite_;
    bool includedInTotal_ = true;
    const ZVAccountType* type_;
    QString checkingAccountInfoID_;
    QString creditCardAccountInfoID_;
    QString savingsAccountInfoID_;
    QString loanAccountInfoID_;
};
