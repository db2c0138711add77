#pragma once

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVOwnerListParent.h"

class QBConstant;
class ZVAccountInfo;
class ZVAccountType;
class ZVBankStatement;
class ZVCheckingAccountInfo;
class ZVCreditCardAccountInfo;
class ZVFinancialInstitution;
class ZVLoanAccountInfo;
class ZVSavingsAccountInfo;
class ZVSecretStore;

// A bank, cash, card, loan or investment account: the leaf of the account
// tree that carries transactions. Rows in "ZVAccount" with class "ZVAccount".
//
// Columns after ZVAbstractAccount's: "number", "webSite", "includedInTotal",
// "type", and the IDs of the detail records by kind ("checkingAccountInfo",
// "creditCardAccountInfo", "savingsAccountInfo", "loanAccountInfo"). The
// detail record of its type and its bank statements are loaded with it and
// deleted with it; a record ID without a row leaves that record none.
class ZVAccount : public ZVAbstractAccount, public ZVOwnerListParent {
    QB_RUNTIME_CLASS(ZVAccount)
public:
    // Also clears other accounts' card and loan links to this one.
    void setDeleted(bool deleted) override;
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
    // None keeps the checking type. Outside undo and redo the detail records
    // follow (a fresh one of the type, the others none) and so do the
    // investment parts of the account's transactions and schedules.
    void setType(const ZVAccountType* type);
    // The record of the type takes the ID "<account>-<type name>".
    void updateAccountInfoID();
    QImage defaultIcon() const override;

    // The detail records; a change deletes the old record (undoably).
    ZVCheckingAccountInfo* checkingAccountInfo() const { return checkingAccountInfo_; }
    void setCheckingAccountInfo(ZVCheckingAccountInfo* info);
    ZVCreditCardAccountInfo* creditCardAccountInfo() const { return creditCardAccountInfo_; }
    void setCreditCardAccountInfo(ZVCreditCardAccountInfo* info);
    ZVSavingsAccountInfo* savingsAccountInfo() const { return savingsAccountInfo_; }
    void setSavingsAccountInfo(ZVSavingsAccountInfo* info);
    ZVLoanAccountInfo* loanAccountInfo() const { return loanAccountInfo_; }
    void setLoanAccountInfo(ZVLoanAccountInfo* info);

    // The names of the checkbooks, then those of the cards, each distinct and
    // in localized standard order; none without checking record.
    QStringList numberCompletions() const;

    // The statements of the account (unordered); each names the account back.
    QSet<ZVBankStatement*> statements() const { return statements_; }
    void setStatements(const QSet<ZVBankStatement*>& statements);
    void addStatements(const QSet<ZVBankStatement*>& statements);
    void removeStatements(const QSet<ZVBankStatement*>& statements);

    // The account's transactions, then (investment) its positions drop.
    void setTransactions(const QSet<ZVTransaction*>& transactions) override;
    void addTransactions(const QSet<ZVTransaction*>& transactions) override;
    void addTransaction(ZVTransaction* transaction) override;
    void removeTransactions(const QSet<ZVTransaction*>& transactions) override;

    // The web form fields captured on the bank's site: in the secret store
    // under the service "<executable> Web" and the account's ID, never in the
    // document or a log. An empty value deletes the item.
    QString webStoredFields() const;
    void setWebStoredFields(const QString& fields);
    static QString webStoredFieldsService();
    // Where the web form fields live; none means the desktop keychain.
    static void setSecretStore(ZVSecretStore* store);

    // The institution's icon and web address ("webURL" of its properties).
    void setValuesFromFinancialInstitution(const ZVFinancialInstitution* institution);

    // A card account paying through a transfer that does not repeat (ZVDeferredDebit).
    bool canMakeDeferredDebit() const;
    void makeDeferredDebitFromDate(const QDateTime& from, const QDateTime& to);
    // The opening balance transaction, none for a missing or zero amount (ZVOpeningBalance).
    ZVTransaction* createInitialBalanceTransactionWithAmount(const QBDecimal& amount);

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
    void setOwners(const QList<ZVOwner*>& owners) override;
    void insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes) override;
    void removeOwnersAtIndexes(const QList<qsizetype>& indexes) override;
    QBDatabaseObject* ownersHolder() override { return this; }
    static const QBClass& ownersClass();
    const QBClass& ownerClass() const override { return ownersClass(); }
    // Both bases answer owners: the account tree's and the owner list's are one.
    QList<ZVOwner*> owners() const override { return owners_; }
    // The classes an account's keyed archive holds (for the decoding call sites).
    static QList<const QBClass*> archiveClasses();
    // The first person of the tree (in tree order) as the only owner, or none.
    void setDefaultOwners();
    // Every node of the library's tree drops its situations.
    void invalidateAccountsSituations() const;

    // Then the owners' persons drop their owned balance and situations.
    void invalidateBalances() override;
    // Then the owners' persons drop their owned balance.
    void invalidateSecurityInfos() override;
    ZVLAccount lightRepresentation() const override;

    // After the base's changes: number, web site, owners, included in total,
    // type, then the compared parts of the card, savings and loan records.
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // Archive keys after the base's: "number", "webSite", "owners",
    // "includedInTotal", "type" and the four records; no statements.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    static inline const QString ValidateCashAssetsPersonAccountsTransactionsKey
        = QStringLiteral("ZVValidateCashAssetsPersonAccountsTransactions");

protected:
    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;
    // The positions of an investment account, valued in the account's currency.
    void computeSecurityInfos() override;

private:
    template <class Info>
    void replaceAccountInfo(Info*& field, Info* info, void (ZVAccount::*setter)(Info*), QString& IDField,
                            QAnyStringView key);
    void updateAccountInfos();
    void updateInvestmentParts();
    void loadAccountInfos();
    void loadStatements();
    void adoptStatements(const QSet<ZVBankStatement*>& statements);
    void clearLinksToThisAccount();
    void ownerLinked(ZVOwner* owner) const;
    // Takes owners as read, copied or decoded: parent and index, no undo.
    void adoptOwners(const QList<ZVOwner*>& owners);

    QString number_;
    QString webSite_;
    bool includedInTotal_ = true;
    const ZVAccountType* type_;
    QString checkingAccountInfoID_;
    QString creditCardAccountInfoID_;
    QString savingsAccountInfoID_;
    QString loanAccountInfoID_;
    ZVCheckingAccountInfo* checkingAccountInfo_ = nullptr;
    ZVCreditCardAccountInfo* creditCardAccountInfo_ = nullptr;
    ZVSavingsAccountInfo* savingsAccountInfo_ = nullptr;
    ZVLoanAccountInfo* loanAccountInfo_ = nullptr;
    QSet<ZVBankStatement*> statements_;
    // The web form fields taken out of the secret store by a deletion, put back by its undo.
    QString deletedWebStoredFields_;
};
