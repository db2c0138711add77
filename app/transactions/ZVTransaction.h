#pragma once

#include "foundation/QBPrefetch.h"
#include "transactions/ZVAbstractTransaction.h"

class ZVBankStatement;
class ZVSplitBudgetPeriod;
class ZVCategory;
class ZVScheduledTransaction;
class ZVTransactionStatus;

// A booked, imported, planned or reconciled movement of an account: one row
// of table "ZVTransaction", with after the shared columns
// "scheduledTransaction" (the schedule that generated it), "occurrence" (its
// index there, -1 for none), "status", "budgetItemPeriod" (set on a remaining
// transaction of a budget), "statement" (the reconciling bank statement) and
// "externalID" (its identifier at the import source). Its splits are
// ZVTransactionSplit rows; it belongs to its account's transactions.
class ZVTransaction : public ZVAbstractTransaction {
    QB_RUNTIME_CLASS(ZVTransaction)
public:
    ZVTransaction();
    ~ZVTransaction() override;
    // A document holds these by the million: each takes a slot of its own size (QBObjectSlab).
    static void* operator new(std::size_t bytes);
    static void operator delete(void* storage, std::size_t bytes);

    QBDatabaseObject* scheduledTransaction() const { return connections().scheduledTransaction; }
    // No undo: the schedule's own operations carry it.
    void setScheduledTransaction(QBDatabaseObject* schedule);
    qint64 occurrence() const { return connections().occurrence; }
    void setOccurrence(qint64 occurrence);
    const ZVTransactionStatus* status() const { return statusOfCode(statusCode_); }
    // Asks for the lines a running balance reads of it (its list of splits, its amount and
    // its status: the last fields of its base class and its own), ahead of a pass that
    // sums many rows.
    void prefetchAmount() const { QB::prefetchBytes(&splits(), &statusCode_ + 1); }
    // None means Created; the same status does nothing at all. The undo
    // restores the old status alone. With the flag, the other sides of the
    // transfers take the status too. Leaving Planned realises a planned
    // occurrence (detached from its schedule and templates, its planned
    // transfer sides Created, or Canceled) or a remaining transaction of a
    // budget (its splits take the period).
    void setStatus(const ZVTransactionStatus* status) { setStatus(status, false); }
    virtual void setStatus(const ZVTransactionStatus* status, bool updateLinkedTransactions);
    // Moves the transaction from the old account's set to the new one's and its
    // dependent totals along; a statement stays only
    // in its own account; Created becomes Cleared in an account that
    // validates its transactions automatically.
    void setAccount(ZVAbstractAccount* account) override;
    // The splits' budget periods read their figures again (an amount of its
    // own or a share of the transaction's).
    void setUseSumOfSplits(bool useSumOfSplits) override;
    using ZVAbstractTransaction::setDate;
    using ZVAbstractTransaction::setValueDate;
    void setDate(const QDateTime& date, bool updateLinkedTransactions) override;
    void setValueDate(const QDateTime& date, bool updateLinkedTransactions) override;
    // After an amount change: the account's balances, the splits' dependent
    // totals (proportional), the statement's sum, and the library's
    // recomputations of schedules and budgets.
    void amountDidChange();
    ZVSplitBudgetPeriod* budgetItemPeriod() const { return connections().budgetItemPeriod; }
    // No undo: the period's remaining-transaction operations carry it.
    void setBudgetItemPeriod(ZVSplitBudgetPeriod* period);
    QBDatabaseObject* statement() const { return connections().statement; }
    // Keeps both statements' transaction index and empties their sums.
    void setStatement(QBDatabaseObject* statement);
    ZVBankStatement* bankStatement() const;
    void setDeleted(bool deleted) override;
    const QString& externalID() const { return connections().externalID; }
    void setExternalID(const QString& externalID);

    void setNumber(const QString& number) override;
    // Draws the next check number of the checkbook whose name was typed as
    // the number (bank accounts only, not while Planned or Locked).
    void updateNumberIfNeeded();

    // A row kept up to date automatically: a remaining transaction of a budget,
    // or an occurrence of a schedule an account detail maintains.
    bool isReadOnly() const override;
    // A new monthly schedule in the scheduler with this transaction's stored
    // values and splits, whose first generated occurrence falls a month after
    // this date; the transaction itself is left as it is.
    ZVScheduledTransaction* moveToScheduler() const;
    // Fills this new transaction with the sum of the others split by
    // category (canceled ones left out; transfer splits each kept apart; the
    // part of a proportional transaction its splits do not cover as a split
    // without category), dated on the latest of them.
    void initializeFromTransactions(const QList<ZVTransaction*>& transactions);

    // With this status, added to the account's transactions.
    ZVAbstractTransaction* makeLinkedTransaction(ZVAbstractAccount* account) const override;
    const QBClass& splitsClass() const override;

    // Whether two import identifiers come from the same source: equal texts
    // before their first "_" (none without one); a missing one never compares.
    static bool canCompareExternalID(QStringView ID, QStringView otherID);

    static const TemplatesMap& conditionTemplates();
    // The condition templates with "newlyCreated" and "$import" after "hasLinks".
    static const TemplatesMap& conditionTemplatesForRules();
    static const TemplatesMap& actionTemplates();
    static QStringList externalKeyPaths();

    QString synchronizationDescription() const override;
    QString synchronizationParentID() const override;
    bool shouldCreateIfMissing() const override;
    bool shouldSynchronizeProperties() const override { return !isReadOnly(); }
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    const QStringList& columnsTakenByClass() const override;

protected:
    void amountsDidChange() override { amountDidChange(); }
    // The occurrence, status and external ID, each through its setter in declaration order.
    void takeOwnColumnsFrom(const ZVAbstractTransaction& source) override;
    // Its overrides of the plain setters hand loading to the base's.
    bool storesPlainColumnsWhileLoading() const override { return true; }
    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    void invalidateSplitTotals() const;
    // The budget periods of the splits read their figures again.
    void splitFiguresDidChange() const;
    void invalidateStatementSum() const;
    void invalidateSecurityInfosIfNeeded() const;
    // Splits whose budget period no longer holds the date leave it.
    void leaveBudgetPeriodsOutsideDate();
    void realisePlannedOccurrence(const ZVTransactionStatus* status);
    void realiseRemainingTransaction();
    void mergeIntoSummary(ZVCategory* category, ZVAbstractTransactionSplit* linkedSplit, const QBDecimal& amount,
                          const QBDecimal& amountWithoutTaxes, const QBCurrencyProtocol* currency);

    // What only some transactions have: the schedule that made them, the budget
    // period they remain in, the statement that reconciles them and the import
    // source's identifier. Made when one is first set and kept while the
    // transaction lives (the getters hand out references); without it every value
    // reads as its default (noConnections_). A document holds transactions by the million.
    struct Connections {
        QBDatabaseObject* scheduledTransaction = nullptr;
        qint64 occurrence = -1;
        ZVSplitBudgetPeriod* budgetItemPeriod = nullptr;
        QBDatabaseObject* statement = nullptr;
        QString externalID;
    };
    static const Connections noConnections_;
    const Connections& connections() const { return connections_ ? *connections_ : noConnections_; }
    Connections& connectionsForWriting();

    // The status as its place among the six constants (0 for none): one byte, which the
    // base leaves free after its own fields, where a pointer took eight more.
    static const ZVTransactionStatus* statusOfCode(quint8 code);
    static quint8 codeOfStatus(const ZVTransactionStatus* status);
    quint8 statusCode_;
    std::unique_ptr<Connections> connections_;
};
