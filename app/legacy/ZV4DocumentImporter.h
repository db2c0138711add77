#pragma once

#include "store/QBRequestsMap.h"
#include "platform/QBDecimal.h"
#include "platform/QBError.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QVariant>

#include <functional>
#include <optional>

class QBAbstractRule;
class QBAction;
class QBDatabaseObject;
class QBPredicate;
class ZV4Account;
class ZV4Budget;
class ZV4Currency;
class ZV4Manager;
class ZV4Object;
class ZV4Operation;
class ZV4OperationType;
class ZV4Person;
class ZV4Rule;
class ZVAbstractAccount;
class ZVAccount;
class ZVAbstractBudget;
class ZVAbstractTransaction;
class ZVCategory;
class ZVCurrency;
class ZVDatabaseManager;
class ZVPerson;
class ZVScheduledTransaction;
class ZVTransaction;

// Converts the graph of a v4 document into the new document of a manager.
//
// References between v4 objects are texts (codes, full names, identifiers); each
// goes through a request on the map of its kind, so conversion order does not
// matter and a name that never resolves ends as no value. Errors are values: a
// failed conversion leaves the manager for the caller to discard, undo on again.
class ZV4DocumentImporter {
public:
    explicit ZV4DocumentImporter(ZVDatabaseManager* manager) : databaseManager_(manager) {}
    ZVDatabaseManager* databaseManager() const { return databaseManager_; }

    // Converts the whole root into the manager's library; false with *error when the
    // data breaks the model (a currency without code, a node without name).
    bool importManager(const ZV4Manager& manager, QBError* error = nullptr);

    ZVCurrency* importCurrency(const ZV4Currency& v4);
    ZVCategory* importCategory(const ZV4OperationType& v4);
    ZVAbstractAccount* importPerson(const ZV4Person& v4);
    ZVAbstractAccount* importAccount(const ZV4Account& v4);
    ZVTransaction* importTransaction(const ZV4Operation& v4, ZVAbstractAccount* account);
    ZVScheduledTransaction* importScheduledTransaction(const ZV4Operation& v4, ZVAbstractAccount* account);
    ZVAbstractBudget* importBudget(const ZV4Budget& v4);
    // A rule whose condition the engine cannot hold whole comes over inactive, noted in
    // its name, never matching more than it did.
    QBAbstractRule* importRule(const ZV4Rule& v4);
    // The next index of the day (the start of a day); transactions and schedules share it.
    qint64 nextIndex(const QDateTime& day);
    // The start of the date's day, remembered per instant: operations share few days, and
    // each day's start asks the time zone.
    QDateTime startOfDay(const QDateTime& date);
    // Records a balance owed between two persons, netted per pair.
    void addBalance(const QBDecimal& balance, ZVPerson* person, ZVPerson* other);

    // The currency symbols the system's locales give, by code (built once).
    static const QHash<QString, QString>& currencySymbols();

    QBRequestsMap<ZVCurrency>& currencies() { return currencies_; }
    QBRequestsMap<ZVCategory>& categories() { return categories_; }
    QBRequestsMap<ZVAbstractAccount>& people() { return people_; }
    QBRequestsMap<ZVAbstractAccount>& accounts() { return accounts_; }
    QBRequestsMap<ZVTransaction>& transactions() { return transactions_; }
    QBRequestsMap<ZVScheduledTransaction>& scheduledTransactions() { return scheduledTransactions_; }
    const QHash<const ZV4Object*, QBDatabaseObject*>& oldObjects() const { return oldObjects_; }

private:
    bool registerCurrencies(const QList<ZVCurrency*>& currencies);
    bool registerCategories(const QList<ZVCategory*>& categories);
    bool registerAccounts(const QList<ZVAbstractAccount*>& nodes, QBRequestsMap<ZVAbstractAccount>& map);
    ZVAbstractAccount* importNode(const ZV4Account& v4, const std::function<QList<ZVAbstractAccount*>()>& importMembers,
                                  const std::function<ZVAbstractAccount*()>& importLeaf);
    ZVAccount* importLeafAccount(const ZV4Account& v4);
    void fillTransaction(ZVAbstractTransaction* transaction, const ZV4Operation& v4, ZVAbstractAccount* account,
                         const QString& suffix);
    void importOperations(const ZV4Account& v4, ZVAbstractAccount* account, ZVPerson* owner, const QString& ownerName);
    void recordParticipations(const ZV4Operation& v4, ZVAbstractAccount* account, const QString& ownerName);
    void createResetTransactions();
    std::optional<QBPredicate> convertedComparison(const QBPredicate& comparison) const;
    QVariant convertedConstant(const QVariant& value) const;
    QBAction* importAction(const QVariant& v4);
    // Group lists read from a file may contain themselves: a node met again is skipped, logged.
    bool enterNode(const ZV4Object& v4);
    void leaveNode(const ZV4Object& v4) { visiting_.remove(&v4); }
    bool fail(const QString& message, QBError* error);

    ZVDatabaseManager* databaseManager_;
    QBRequestsMap<ZVCurrency> currencies_;
    QBRequestsMap<ZVCategory> categories_;
    QBRequestsMap<ZVAbstractAccount> people_;
    QBRequestsMap<ZVAbstractAccount> accounts_;
    QBRequestsMap<ZVTransaction> transactions_;
    QBRequestsMap<ZVScheduledTransaction> scheduledTransactions_;
    QHash<const ZV4Object*, QBDatabaseObject*> oldObjects_;
    QMap<QDateTime, qint64> indexes_;
    QHash<qint64, QDateTime> dayStarts_;
    // Person → (person → balance in the first person's currency), in the order recorded.
    QList<ZVPerson*> resetOrder_;
    QHash<ZVPerson*, QList<QPair<ZVPerson*, QBDecimal>>> resets_;
    QSet<const ZV4Object*> visiting_;
    QSet<const ZV4Object*> converted_;
    QString registrationError_;
};
