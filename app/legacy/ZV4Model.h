/*
 * Holds the data of a v4 document as plain objects with getters, setters and archive coding,
 * generated largely by two macros. Three kinds of object form trees: categories, accounts with
 * people, and budgets each have a group class that derives from the item class and lists further
 * items. Operations hang below accounts and carry category and person shares. Objects refer to
 * their children by raw pointer and to other sections by text, so a renamed category or account is
 * not followed by the objects that name it. Setters store what they are given, with no checks and
 * no notification.
 */
#pragma once

// The classes stored in the sections of a v4 document: categories, currencies,
// accounts and people, operations with their shares, budgets. They carry fields
// and their archived form only; names of other sections are texts (full paths
// joined by " : ", currency codes, operation identifiers), resolved by the importer.
// The archived keys are written in the order of the format.

#include "legacy/ZV4Constants.h"
#include "legacy/ZV4Object.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QSet>
#include <QStringList>

// Declares a private member with its getter and setter, and leaves the class in public access. The
// const stands after Type on purpose: for a pointer such as const ZV4AccountType*, it then applies
// to the pointer itself, and the setter can take a temporary. A Type containing a comma outside
// parentheses would be split into two macro arguments.
#define ZV4_FIELD(Type, getter, setter, initial)                                                                       \
public:                                                                                                                \
    Type const& getter() const { return getter##_; }                                                                   \
    void setter(Type const& value) { getter##_ = value; }                                                              \
                                                                                                                       \
private:                                                                                                               \
    Type getter##_ = initial;                                                                                          \
                                                                                                                       \
public:

// Declares the coding pair defined in the .cpp file. It does not set access itself, so it has to
// stand in a public section. A class that adds fields without it would inherit its base's coding
// and lose those fields on saving.
#define ZV4_CODING                                                                                                     \
    void encodeWithCoder(QBKeyedArchiver& coder) const override;                                                       \
    void initWithCoder(QBKeyedUnarchiver& coder) override;

// Accounts list operations before that class is defined; pointers need no more than this
// declaration.
class ZV4Operation;

// A category (in the older layout its name is its full path).
class ZV4OperationType : public ZV4Object {
    QB_RUNTIME_CLASS(ZV4OperationType)
    ZV4_FIELD(QString, name, setName, {})
    ZV4_FIELD(QColor, color, setColor, {})
public:
    ZV4_CODING
};

// A category that contains others. Being a category itself, it has its own name and colour and can
// appear in any list of categories.
class ZV4OperationTypesGroup : public ZV4OperationType {
    QB_RUNTIME_CLASS(ZV4OperationTypesGroup)
    ZV4_FIELD(QList<ZV4OperationType*>, types, setTypes, {})
public:
    // Lets code that walks the tree tell a group from an item without a cast.
    bool isLeaf() const override { return false; }
    ZV4_CODING
};

// A currency and its rate. A new object starts at 1.0, while one decoded without a rate gets 0.0.
class ZV4Currency : public ZV4Object {
    QB_RUNTIME_CLASS(ZV4Currency)
    ZV4_FIELD(QString, code, setCode, {})
    ZV4_FIELD(double, changeRate, setChangeRate, 1.0)
public:
    ZV4_CODING
};

// A checkbook of an account; the next number is a text, so its leading zeros are kept.
class ZV4Checkbook : public ZV4Object {
    QB_RUNTIME_CLASS(ZV4Checkbook)
    ZV4_FIELD(QString, name, setName, {})
    ZV4_FIELD(QString, nextCheckNumber, setNextCheckNumber, {})
public:
    ZV4_CODING
};

class ZV4CreditCard : public ZV4Object {
    QB_RUNTIME_CLASS(ZV4CreditCard)
    ZV4_FIELD(QString, name, setName, {})
    ZV4_FIELD(QString, number, setNumber, {})
public:
    ZV4_CODING
};

// An account with its operations, checkbooks and cards. The owner, currency and deferred debit
// account are texts, not pointers. The account type starts as a checking account and is held as a
// pointer to a shared constant, so it is not to be deleted here.
class ZV4Account : public ZV4Object {
    QB_RUNTIME_CLASS(ZV4Account)
    ZV4_FIELD(QString, name, setName, {})
    ZV4_FIELD(QString, comment, setComment, {})
    ZV4_FIELD(QString, owner, setOwner, {})
    ZV4_FIELD(QString, coOwner, setCoOwner, {})
    ZV4_FIELD(QString, currency, setCurrency, {})
    ZV4_FIELD(double, initialBalance, setInitialBalance, 0)
    ZV4_FIELD(double, warningBalance, setWarningBalance, 0)
    ZV4_FIELD(QList<ZV4Operation*>, operations, setOperations, {})
    ZV4_FIELD(QImage, icon, setIcon, {})
    ZV4_FIELD(QString, accountID, setAccountID, {})
    ZV4_FIELD(const ZV4AccountType*, accountType, setAccountType, ZV4AccountType::checkingAccount())
    ZV4_FIELD(QString, deferredDebitAccount, setDeferredDebitAccount, {})
    ZV4_FIELD(QString, bankURL, setBankURL, {})
    ZV4_FIELD(QString, bankLogin, setBankLogin, {})
    ZV4_FIELD(QString, serverURL, setServerURL, {})
    ZV4_FIELD(QString, organization, setOrganization, {})
    ZV4_FIELD(QString, institutionID, setInstitutionID, {})
    ZV4_FIELD(bool, institutionIDEnabled, setInstitutionIDEnabled, false)
    ZV4_FIELD(QString, bankID, setBankID, {})
    ZV4_FIELD(bool, bankIDEnabled, setBankIDEnabled, false)
    ZV4_FIELD(QString, brokerID, setBrokerID, {})
    ZV4_FIELD(bool, brokerIDEnabled, setBrokerIDEnabled, false)
    ZV4_FIELD(QList<ZV4Checkbook*>, checkbooks, setCheckbooks, {})
    ZV4_FIELD(QList<ZV4CreditCard*>, creditCards, setCreditCards, {})
public:
    ZV4_CODING
};

// An account that contains others. It inherits the full set of account fields, including a list of
// operations separate from those of its members.
class ZV4AccountsGroup : public ZV4Account {
    QB_RUNTIME_CLASS(ZV4AccountsGroup)
    ZV4_FIELD(QList<ZV4Account*>, accounts, setAccounts, {})
public:
    bool isLeaf() const override { return false; }
    ZV4_CODING
};

// A person is stored with the same fields and archive keys as an account; the runtime class alone
// tells them apart.
class ZV4Person : public ZV4Account {
    QB_RUNTIME_CLASS(ZV4Person)
};

// Derives from ZV4Person, not from ZV4AccountsGroup, so a check for the accounts group does not
// match it.
class ZV4PeopleGroup : public ZV4Person {
    QB_RUNTIME_CLASS(ZV4PeopleGroup)
    ZV4_FIELD(QList<ZV4Person*>, people, setPeople, {})
public:
    bool isLeaf() const override { return false; }
    ZV4_CODING
};

// A category share of an operation.
class ZV4TypePart : public ZV4Object {
    // The ratio starts at 1, so a lone share covers the whole operation; with several shares it
    // has to be set on each.
    QB_RUNTIME_CLASS(ZV4TypePart)
    ZV4_FIELD(QString, type, setType, {})
    ZV4_FIELD(float, ratio, setRatio, 1.0f)
    ZV4_FIELD(QString, comment, setComment, {})
public:
    ZV4_CODING
};

// A person share of an operation.
class ZV4Part : public ZV4Object {
    // The ratio starts at 0 here, unlike a category share, so a new person share takes nothing
    // until it is set.
    QB_RUNTIME_CLASS(ZV4Part)
    ZV4_FIELD(QString, person, setPerson, {})
    ZV4_FIELD(float, ratio, setRatio, 0.0f)
    ZV4_FIELD(bool, isChecked, setIsChecked, false)
    ZV4_FIELD(QString, comment, setComment, {})
public:
    ZV4_CODING
};

// One transaction; repeating when its event type is not single.
class ZV4Operation : public ZV4Object {
    // The defaults describe a single, pending operation that counts in statistics. The date starts
    // unset, though decoding an archive without one fills in the current time.
    QB_RUNTIME_CLASS(ZV4Operation)
    ZV4_FIELD(QString, name, setName, {})
    ZV4_FIELD(QDateTime, date, setDate, {})
    ZV4_FIELD(const ZV4OperationEvent*, eventType, setEventType, ZV4OperationEvent::singleOperation())
    ZV4_FIELD(QDateTime, endingDate, setEndingDate, {})
    ZV4_FIELD(const ZV4OperationTransaction*, transactionType, setTransactionType,
              ZV4OperationTransaction::otherTransaction())
    ZV4_FIELD(QString, transactionInfo, setTransactionInfo, {})
    ZV4_FIELD(QList<ZV4TypePart*>, types, setTypes, {})
    ZV4_FIELD(double, amount, setAmount, 0)
    ZV4_FIELD(double, baseAmount, setBaseAmount, 0)
    ZV4_FIELD(float, taxesRatio, setTaxesRatio, 0.0f)
    ZV4_FIELD(const ZV4OperationStatus*, status, setStatus, ZV4OperationStatus::pendingStatus())
    ZV4_FIELD(QDateTime, checkDate, setCheckDate, {})
    ZV4_FIELD(QList<ZV4Part*>, parts, setParts, {})
    ZV4_FIELD(QString, comment, setComment, {})
    ZV4_FIELD(bool, includeInStatistics, setIncludeInStatistics, true)
    ZV4_FIELD(bool, isRefund, setIsRefund, false)
    ZV4_FIELD(bool, isHighlighted, setIsHighlighted, false)
    ZV4_FIELD(QString, linkedOperation, setLinkedOperation, {})
    ZV4_FIELD(QVariantList, links, setLinks, {})
public:
    ZV4_CODING
};

// One budgeted category: the amount for one period, negative for an expense.
class ZV4BudgetPart : public ZV4Object {
    // The sign alone marks an expense: -50 is an expense of 50. No separate flag is kept.
    QB_RUNTIME_CLASS(ZV4BudgetPart)
    ZV4_FIELD(QString, type, setType, {})
    ZV4_FIELD(double, amount, setAmount, 0)
public:
    ZV4_CODING
};

// A budget over a choice of accounts and people, with amounts by category. A new one has a length
// of one month and no extra days; both parts of the length are stored separately.
class ZV4Budget : public ZV4Object {
    QB_RUNTIME_CLASS(ZV4Budget)
    ZV4_FIELD(QString, name, setName, {})
    ZV4_FIELD(QImage, icon, setIcon, {})
    ZV4_FIELD(QString, currency, setCurrency, {})
    // "Account <full name>" or "Person <full name>".
    ZV4_FIELD(QStringList, accounts, setAccounts, {})
    ZV4_FIELD(QList<ZV4BudgetPart*>, types, setTypes, {})
    ZV4_FIELD(QDateTime, startDate, setStartDate, {})
    ZV4_FIELD(QDateTime, endDate, setEndDate, {})
    ZV4_FIELD(qint64, monthsDuration, setMonthsDuration, 1)
    ZV4_FIELD(qint64, daysDuration, setDaysDuration, 0)
public:
    ZV4_CODING
};

// A budget that contains others, and also keeps the currency, dates and parts it inherits.
class ZV4BudgetsGroup : public ZV4Budget {
    QB_RUNTIME_CLASS(ZV4BudgetsGroup)
    ZV4_FIELD(QList<ZV4Budget*>, budgets, setBudgets, {})
public:
    bool isLeaf() const override { return false; }
    ZV4_CODING
};
