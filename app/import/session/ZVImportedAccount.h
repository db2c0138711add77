#pragma once

#include <QList>
#include <QString>

#include <memory>

class QBDatabaseManager;
class ZVAbstractAccount;
class ZVAccountType;
class ZVImportedAccount;
class ZVImportedTransaction;

// What an imported account needs of the data provider holding it (the
// providers come with their own classes): its place in the provider's list.
class ZVImportedAccountsHolder {
public:
    virtual ~ZVImportedAccountsHolder() = default;
    virtual QList<const ZVImportedAccount*> importedAccounts() const = 0;
};

// One account as a statement gives it, with the document account it maps to
// (or the wish to create one) and its imported transactions. The account and
// the creation exclude each other.
class ZVImportedAccount {
public:
    ZVImportedAccount();
    ~ZVImportedAccount();

    bool createAccount() const { return createAccount_; }
    // Yes clears the account.
    void setCreateAccount(bool create);
    ZVAbstractAccount* account() const { return account_; }
    // An account turns the creation off.
    void setAccount(ZVAbstractAccount* account);
    ZVImportedAccountsHolder* dataProvider() const { return dataProvider_; }
    void setDataProvider(ZVImportedAccountsHolder* provider) { dataProvider_ = provider; }

    const QString& name() const { return name_; }
    // Stored as an object path: trimmed parts joined with " : ".
    void setName(const QString& name);
    const QString& number() const { return number_; }
    void setNumber(const QString& number) { number_ = number; }
    const ZVAccountType* type() const { return type_; }
    void setType(const ZVAccountType* type) { type_ = type; }
    // The name, else "Account" and the position in the provider's list; then
    // " [number]" when there is a number. The key of the account mapping.
    QString title() const;

    const QList<std::shared_ptr<ZVImportedTransaction>>& transactions() const { return transactions_; }
    void addTransaction(std::shared_ptr<ZVImportedTransaction> transaction);
    void removeTransaction(const ZVImportedTransaction* transaction);

    // Makes the document account when creation is asked for; once.
    void createAccountInDatabaseManager(QBDatabaseManager* manager);

    // A date the reader could not read: the transaction comes in dated today,
    // and the import's log names the statement's line and its text.
    struct UnreadableDate {
        qint64 line = 0;
        QString text;
        bool operator==(const UnreadableDate&) const = default;
    };
    const QList<UnreadableDate>& unreadableDates() const { return unreadableDates_; }
    void addUnreadableDate(qint64 line, const QString& text) { unreadableDates_.append({line, text}); }

private:
    bool createAccount_ = true;
    ZVAbstractAccount* account_ = nullptr;
    ZVImportedAccountsHolder* dataProvider_ = nullptr;
    QString name_;
    QString number_;
    const ZVAccountType* type_;
    QList<std::shared_ptr<ZVImportedTransaction>> transactions_;
    QList<UnreadableDate> unreadableDates_;
};
