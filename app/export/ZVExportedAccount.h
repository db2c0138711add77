#pragma once

#include <QList>

#include <memory>

class ZVAbstractAccount;
class ZVAbstractTransaction;
class ZVExportedTransaction;

// One account of an export run and its exported transactions in export
// order. The transactions are either records added one by one (kept), or
// positions in a run's shared list of transactions, whose records are made as
// they are read and dropped after, so that a long run holds no record per
// transaction; keptTransactions() turns positions into kept records for a
// caller that formats everything before writing. Never stored.
class ZVExportedAccount {
public:
    class Transactions;

    ZVExportedAccount();
    ~ZVExportedAccount();

    ZVAbstractAccount* account() const { return account_; }
    void setAccount(ZVAbstractAccount* account) { account_ = account; }
    // The records in order: the kept ones, else one made per transaction as it is read.
    Transactions transactions() const;
    qsizetype transactionsCount() const;
    // Appends it as a kept record and makes this record its account.
    void addTransaction(std::shared_ptr<ZVExportedTransaction> transaction);
    // The transaction at position in source joins the account (source is shared, not copied).
    void addTransactionAt(const QList<ZVAbstractTransaction*>& source, qsizetype position);
    // How many positions will come: room for exactly that many once they stop following each other.
    void reserveTransactions(qsizetype count) { expectedCount_ = count; }
    // The kept records, made once from the positions.
    const QList<std::shared_ptr<ZVExportedTransaction>>& keptTransactions();
    // The transaction of the record at index, without making the record (a pass that reads
    // only the transactions); nullptr out of range.
    ZVAbstractTransaction* transactionAt(qsizetype index) const;
    // Every cache line of the transaction fetched, for a pass that will read it soon.
    static void prefetchTransaction(const ZVAbstractTransaction* transaction);

private:
    std::shared_ptr<ZVExportedTransaction> recordAt(qsizetype index) const;
    void prefetchAhead(qsizetype index) const;
    // Inlined: a record's reading and its prefetches ask for five positions.
    qsizetype sourcePosition(qsizetype index) const
    {
        return positions_.isEmpty() ? rangeStart_ + index : qsizetype(positions_.at(index));
    }
    qsizetype positionsCount() const { return positions_.isEmpty() ? rangeCount_ : positions_.size(); }

    ZVAbstractAccount* account_ = nullptr;
    QList<std::shared_ptr<ZVExportedTransaction>> kept_;
    QList<ZVAbstractTransaction*> source_;
    // Positions in source_: one range while they follow each other (no memory per transaction),
    // the explicit list once one comes out of turn.
    qsizetype rangeStart_ = 0;
    qsizetype rangeCount_ = 0;
    QList<quint32> positions_;
    qsizetype expectedCount_ = 0;
    // The record made last: once its reader has let it go, the next read takes it again
    // instead of a new one.
    mutable std::shared_ptr<ZVExportedTransaction> spare_;
};

// The records of an account in order, as shared pointers made on reading.
class ZVExportedAccount::Transactions {
public:
    class Iterator {
    public:
        Iterator(const ZVExportedAccount* account, qsizetype index)
            : account_(account)
            , index_(index)
        {
        }
        std::shared_ptr<ZVExportedTransaction> operator*() const { return account_->recordAt(index_); }
        Iterator& operator++()
        {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const ZVExportedAccount* account_;
        qsizetype index_;
    };

    explicit Transactions(const ZVExportedAccount* account)
        : account_(account)
    {
    }
    Iterator begin() const { return {account_, 0}; }
    Iterator end() const { return {account_, size()}; }
    qsizetype size() const { return account_->transactionsCount(); }
    bool isEmpty() const { return size() == 0; }
    std::shared_ptr<ZVExportedTransaction> operator[](qsizetype index) const { return account_->recordAt(index); }

private:
    const ZVExportedAccount* account_;
};

using ZVExportedAccountList = QList<std::shared_ptr<ZVExportedAccount>>;
