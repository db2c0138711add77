#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QBDatabaseManager;
class ZV4Account;
class ZV4Budget;
class ZV4Currency;
class ZV4Manager;
class ZV4Object;
class ZV4Operation;
class ZV4OperationTransaction;
class ZV4OperationType;
class ZV4Person;
class ZVAbstractAccount;
class ZVAbstractBudget;
class ZVAbstractTransaction;
class ZVAccountsGroup;
class ZVCategory;
class ZVCurrency;
class ZVLibrary;
class ZVScheduledTransaction;
class ZVTransaction;

// Builds the graph of a v4 document from the open document: currencies,
// categories as operation types, persons and accounts with their operations,
// the user's schedules as repeating operations, and budgets. The same graph
// serves both archive versions; the manager's writer lays it out.
//
// Every v4 object takes the identifier of the object it comes from, unless a
// live object of the manager already holds it: an accounts group is exported
// once as a people group and once as an accounts group, so the second gets a
// fresh identifier whenever the first is still alive (always at the top level).
// The exporter reads the document and changes nothing in it.
class ZV4DocumentExporter {
public:
    explicit ZV4DocumentExporter(QBDatabaseManager* databaseManager);
    ~ZV4DocumentExporter();

    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    void setDatabaseManager(QBDatabaseManager* databaseManager);
    ZV4Manager* manager() const { return manager_.get(); }
    void setManager(std::unique_ptr<ZV4Manager> manager);
    // The manager, handed over (the exporter keeps none afterwards).
    std::unique_ptr<ZV4Manager> takeManager();

    // A new manager filled from the document's library (also kept in manager()).
    ZV4Manager* exportDocument();

    // Each answers an object of the exporter's manager (created on demand), or
    // nullptr where the node has no counterpart (an account for exportPerson).
    ZV4Currency* exportCurrency(const ZVCurrency& currency);
    ZV4OperationType* exportCategory(const ZVCategory& category);
    ZV4Person* exportPerson(const ZVAbstractAccount& node);
    ZV4Account* exportAccount(const ZVAbstractAccount& node);
    ZV4Operation* exportTransaction(const ZVTransaction& transaction);
    ZV4Operation* exportScheduledTransaction(const ZVScheduledTransaction& schedule);
    ZV4Budget* exportBudget(const ZVAbstractBudget& node);

private:
    template <class T>
    std::unique_ptr<T> make();
    template <class T>
    T* keep(std::unique_ptr<T> object);
    ZV4Manager& ensureManager();
    ZVLibrary* library() const;

    // Not yet kept: the caller drops an empty group, which frees its identifier.
    std::unique_ptr<ZV4Person> personFor(const ZVAbstractAccount& node);
    std::unique_ptr<ZV4Account> accountFor(const ZVAbstractAccount& node);
    template <class T>
    QList<T*> keptMembers(const ZVAccountsGroup& group,
                          std::unique_ptr<T> (ZV4DocumentExporter::*convert)(const ZVAbstractAccount&));
    // The identity a person and an account share: ID, name and stored icon.
    static void fillNode(ZV4Account& v4, const ZVAbstractAccount& node);
    void addOperations(ZV4Account& v4, const ZVAbstractAccount& node);
    void fillOperation(ZV4Operation& operation, const ZVAbstractTransaction& transaction);
    const ZV4OperationTransaction* transactionTypeFor(const QString& type);
    // The library's schedules by account, built once per export instead of a scan per account.
    const QList<ZVScheduledTransaction*>& schedulesOf(const ZVAbstractAccount& node);

    QBDatabaseManager* databaseManager_ = nullptr;
    std::unique_ptr<ZV4Manager> manager_;
    QHash<const ZVAbstractAccount*, QList<ZVScheduledTransaction*>> schedules_;
    bool schedulesIndexed_ = false;
    QHash<QString, const ZV4OperationTransaction*> transactionTypes_;
};
