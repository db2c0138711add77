#include "export/ZVExportedAccount.h"

#include "export/ZVExportedTransaction.h"
#include "foundation/QBPrefetch.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

#include <algorithm>
#include <limits>
#include <utility>

void ZVExportedAccount::prefetchTransaction(const ZVAbstractTransaction* transaction)
{
    QB::prefetchObject<sizeof(ZVTransaction)>(transaction);
}

ZVExportedAccount::ZVExportedAccount() = default;
ZVExportedAccount::~ZVExportedAccount() = default;

ZVExportedAccount::Transactions ZVExportedAccount::transactions() const
{
    return Transactions(this);
}

qsizetype ZVExportedAccount::transactionsCount() const
{
    return kept_.isEmpty() ? positionsCount() : kept_.size();
}

void ZVExportedAccount::addTransaction(std::shared_ptr<ZVExportedTransaction> transaction)
{
    if (!transaction)
        return;
    keptTransactions();
    transaction->setAccount(this);
    kept_.append(std::move(transaction));
}

void ZVExportedAccount::addTransactionAt(const QList<ZVAbstractTransaction*>& source, qsizetype position)
{
    if (position < 0 || position >= source.size())
        return;
    const bool otherSource = positionsCount() > 0 && source_.constData() != source.constData();
    if (!kept_.isEmpty() || otherSource || quint64(position) > std::numeric_limits<quint32>::max()) {
        auto record = std::make_shared<ZVExportedTransaction>();
        record->setTransaction(source.at(position));
        addTransaction(std::move(record));
        return;
    }
    if (positionsCount() == 0) {
        source_ = source;
        rangeStart_ = position;
        rangeCount_ = 1;
        return;
    }
    if (positions_.isEmpty() && position == rangeStart_ + rangeCount_) {
        ++rangeCount_;
        return;
    }
    if (positions_.isEmpty()) {
        positions_.reserve(std::max(expectedCount_, rangeCount_ + 1));
        for (qsizetype i = 0; i < rangeCount_; ++i)
            positions_.append(quint32(rangeStart_ + i));
    }
    positions_.append(quint32(position));
}

const QList<std::shared_ptr<ZVExportedTransaction>>& ZVExportedAccount::keptTransactions()
{
    if (kept_.isEmpty() && positionsCount() > 0) {
        QList<std::shared_ptr<ZVExportedTransaction>> records;
        records.reserve(positionsCount());
        for (qsizetype i = 0; i < positionsCount(); ++i)
            records.append(recordAt(i));
        kept_ = std::move(records);
        source_.clear();
        rangeCount_ = 0;
        positions_.clear();
    }
    return kept_;
}

std::shared_ptr<ZVExportedTransaction> ZVExportedAccount::recordAt(qsizetype index) const
{
    if (index < 0 || index >= transactionsCount())
        return nullptr;
    if (!kept_.isEmpty())
        return kept_.at(index);
    prefetchAhead(index);
    ZVAbstractTransaction* transaction = source_.at(sourcePosition(index));
    if (spare_ && spare_.use_count() == 1) {
        // Nobody holds the last one: it starts afresh, keeping its room.
        spare_->values().clear();
        spare_->splits().clear();
    } else {
        spare_ = std::make_shared<ZVExportedTransaction>();
    }
    spare_->setAccount(this);
    spare_->setTransaction(transaction);
    return spare_;
}

ZVAbstractTransaction* ZVExportedAccount::transactionAt(qsizetype index) const
{
    if (index < 0 || index >= transactionsCount())
        return nullptr;
    if (!kept_.isEmpty())
        return kept_.at(index)->transaction();
    // A pass over the transactions alone reads a few fields spread over each object: the whole
    // object is fetched a few ahead, its slot in the shared list before.
    const qsizetype count = positionsCount();
    if (index + 16 < count)
        __builtin_prefetch(&source_.at(sourcePosition(index + 16)));
    if (index + 6 < count)
        QB::prefetchObject<sizeof(ZVTransaction)>(source_.at(sourcePosition(index + 6)));
    return source_.at(sourcePosition(index));
}

// A writer reads the records in order, and their transactions and splits lie scattered in
// memory: each first touch would wait for memory. A few records ahead, the transaction is
// fetched; one nearer, its list of splits and its name (the transaction is in cache by then);
// at the next one, its splits.
void ZVExportedAccount::prefetchAhead(qsizetype index) const
{
    const qsizetype count = positionsCount();
    // An account's positions lie apart in the shared list: its slot is fetched first.
    if (index + 8 < count)
        __builtin_prefetch(&source_.at(sourcePosition(index + 8)));
    if (index + 3 < count)
        QB::prefetchObject<sizeof(ZVTransaction)>(source_.at(sourcePosition(index + 3)));
    if (index + 2 < count) {
        const ZVAbstractTransaction* transaction = source_.at(sourcePosition(index + 2));
        __builtin_prefetch(transaction->splits().constData());
        // Loaded texts share blocks in load order, which an account's rows do not follow.
        __builtin_prefetch(transaction->name().constData());
    }
    if (index + 1 < count) {
        for (const ZVAbstractTransactionSplit* split : source_.at(sourcePosition(index + 1))->splits())
            QB::prefetchObject<sizeof(ZVTransactionSplit)>(split);
    }
}
