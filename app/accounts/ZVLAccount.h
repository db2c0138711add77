#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "foundation/QBCurrency.h"
#include "platform/QBDecimal.h"
#include "platform/QBError.h"

// A light, self-contained copy of one node of the account tree with its
// figures: plain values only, no stored object, archived without a manager.
// A group's snapshot carries its children's snapshots.
class ZVLAccount {
public:
    const QString& ID() const { return ID_; }
    void setID(const QString& ID) { ID_ = ID; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    // The account type's name, "Group" or "Person".
    const QString& iconName() const { return iconName_; }
    void setIconName(const QString& name) { iconName_ = name; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool isPerson() const { return person_; }
    void setPerson(bool person) { person_ = person; }
    const QBCurrency& currency() const { return currency_; }
    void setCurrency(const QBCurrency& currency) { currency_ = currency; }

    // Not-a-number when absent.
    const QBDecimal& warningBalance() const { return warningBalance_; }
    void setWarningBalance(const QBDecimal& value) { warningBalance_ = value; }
    const QBDecimal& balance() const { return balance_; }
    void setBalance(const QBDecimal& value) { balance_ = value; }
    const QBDecimal& taxesBalance() const { return taxesBalance_; }
    void setTaxesBalance(const QBDecimal& value) { taxesBalance_ = value; }
    const QBDecimal& clearedBalance() const { return clearedBalance_; }
    void setClearedBalance(const QBDecimal& value) { clearedBalance_ = value; }
    const QBDecimal& securitiesBalance() const { return securitiesBalance_; }
    void setSecuritiesBalance(const QBDecimal& value) { securitiesBalance_ = value; }
    const QBDecimal& securitiesClearedBalance() const { return securitiesClearedBalance_; }
    void setSecuritiesClearedBalance(const QBDecimal& value) { securitiesClearedBalance_ = value; }
    const QBDecimal& ownedAccountsBalance() const { return ownedAccountsBalance_; }
    void setOwnedAccountsBalance(const QBDecimal& value) { ownedAccountsBalance_ = value; }
    const QBDecimal& situationsBalance() const { return situationsBalance_; }
    void setSituationsBalance(const QBDecimal& value) { situationsBalance_ = value; }

    // A group's children in its order; none for other nodes.
    const std::optional<QList<ZVLAccount>>& accounts() const { return accounts_; }
    void setAccounts(const std::optional<QList<ZVLAccount>>& accounts) { accounts_ = accounts; }

    // Keyed archive, archived as class "ZVLAccount": "ID", "name", "iconName",
    // "hidden", "person", "currency", "warningBalance", "balance",
    // "taxesBalance", "clearedBalance", "securitiesBalance",
    // "securitiesClearedBalance", "ownedAccountsBalance", "situationsBalance",
    // "accounts". Decoding admits this class and plain values only; a missing
    // key leaves its field absent.
    QByteArray archivedData(QBError* error = nullptr) const;
    static std::optional<ZVLAccount> fromArchivedData(const QByteArray& data, QBError* error = nullptr);

    friend bool operator==(const ZVLAccount&, const ZVLAccount&);

private:
    QString ID_;
    QString name_;
    QString iconName_;
    bool hidden_ = false;
    bool person_ = false;
    QBCurrency currency_;
    QBDecimal warningBalance_ = QBDecimal::notANumber();
    QBDecimal balance_ = QBDecimal::notANumber();
    QBDecimal taxesBalance_ = QBDecimal::notANumber();
    QBDecimal clearedBalance_ = QBDecimal::notANumber();
    QBDecimal securitiesBalance_ = QBDecimal::notANumber();
    QBDecimal securitiesClearedBalance_ = QBDecimal::notANumber();
    QBDecimal ownedAccountsBalance_ = QBDecimal::notANumber();
    QBDecimal situationsBalance_ = QBDecimal::notANumber();
    std::optional<QList<ZVLAccount>> accounts_;
};
