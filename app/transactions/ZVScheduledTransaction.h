#pragma once

#include <QDateTime>
#include <QMultiHash>
#include <QSet>
#include <QString>

#include <optional>

#include "foundation/QBDuration.h"
#include "transactions/ZVAbstractTransaction.h"

class ZVScheduledTransactionSplit;
class ZVTransaction;

// A transaction template that repeats ("schedule"): one row of table
// "ZVScheduledTransaction", with after the shared columns "accountInfo" (the
// account detail that maintains it, none for a schedule of the scheduler),
// "frequency" / "frequencyUnit", "numberOfOccurrences" (NULL: endless) and
// "nextOccurrence" (the index of the next occurrence to generate). Its own
// date is the start date; occurrence n falls on the start date plus n times
// the frequency, computed from the start in one calendar addition. It keeps
// the planned transactions it generated and that are still planned
// (`transactions`), generates them up to a horizon, and passes its edits on
// to them. Its splits are templates (ZVScheduledTransactionSplit).
class ZVScheduledTransaction : public ZVAbstractTransaction {
    QB_RUNTIME_CLASS(ZVScheduledTransaction)
public:
    // A synchronization aligns at most this many occurrences per schedule and call.
    static constexpr qint64 MaximumOccurrencesPerAlignment = 10000;

    ZVScheduledTransaction();
    ~ZVScheduledTransaction() override;

    // The account detail owning the schedule; plain accessors, no undo.
    QBDatabaseObject* accountInfo() const { return accountInfo_; }
    void setAccountInfo(QBDatabaseObject* info);

    // None, or a duration; valid when it has one unit or more.
    const std::optional<QBDuration>& frequency() const { return frequency_; }
    // Reaches the schedules on the other side of transfers, makes the count
    // endless for an invalid frequency, discards every occurrence and asks
    // for a recomputation.
    void setFrequency(const std::optional<QBDuration>& frequency);
    const std::optional<QBDuration>& rawFrequency() const { return frequency_; }
    // Stores alone (undo and a modification), for importers.
    void setRawFrequency(const std::optional<QBDuration>& frequency);
    // A unit no calendar knows never advances a date: such a frequency is not valid.
    bool hasValidFrequency() const { return frequency_ && frequency_->isKnownUnit() && frequency_->isValid(); }

    // None means endless. A negative count, or any count without a valid
    // frequency, is stored as none. A lower count discards the occurrences
    // beyond it.
    const std::optional<qint64>& numberOfOccurrences() const { return numberOfOccurrences_; }
    void setNumberOfOccurrences(std::optional<qint64> count);
    qint64 nextOccurrence() const { return nextOccurrence_; }
    // Counts a modification; no undo.
    void setNextOccurrence(qint64 next);

    // The generated occurrences still attached (still planned). The set
    // operations register their inverse and keep each member's schedule.
    const QSet<ZVTransaction*>& transactions() const { return transactions_; }
    void setTransactions(const QSet<ZVTransaction*>& transactions);
    void addTransactions(const QSet<ZVTransaction*>& transactions);
    void removeTransactions(const QSet<ZVTransaction*>& transactions);

    // Occurrence arithmetic. Without a valid frequency only occurrence 0 has
    // a date (the start date).
    using ZVAbstractTransaction::date;
    using ZVAbstractTransaction::valueDate;
    QDateTime date(qint64 occurrence) const;
    QDateTime valueDate(qint64 occurrence) const;
    // The first occurrence on or after the date (with the flag) or the last
    // one on or before it; negative before the start.
    qint64 occurrence(const QDateTime& date, bool takeFollowingOneIfNotExact) const;
    // None once the count is exhausted.
    QDateTime nextTransactionDate() const;
    // The attached occurrence with that index.
    ZVTransaction* transaction(qint64 occurrence) const;
    // For a member whose index changed.
    void occurrenceDidChange(ZVTransaction* member, qint64 previous);
    // The date of the first occurrence from now on that is not realised: the
    // attached one's own date, or the computed one; none once the count is
    // reached.
    QDateTime currentDate() const;
    QDateTime currentValueDate() const;
    // The date of the last occurrence (none when endless); setting it derives the count.
    QDateTime endDate() const;
    void setEndDate(const QDateTime& date);
    // Occurrences not yet realised: those not generated plus the attached ones.
    std::optional<qint64> numberOfOccurrencesRemaining() const;
    void setNumberOfOccurrencesRemaining(std::optional<qint64> remaining);
    // Start day "yyyyMMdd", frequency unit and number of units ("20240131.2.1"),
    // the same on every machine.
    QString configurationID() const;
    // The same text for any start date and frequency (the legacy stores share it).
    static QString configurationIDWithDate(const QDateTime& date, const QBDuration& frequency);
    // An ID of the occurrence derived from the base ID: "<base>.<configurationID>#<occurrence>".
    QString derivedID(const QString& baseID, qint64 occurrence) const;

    // Generation, with undo registration off. createTransactions generates
    // every missing occurrence dated before the horizon (the
    // "ZVPlannedTransactionsMaxDate" default, else the end of today).
    void createTransactions();
    void createTransactions(const QDateTime& horizon);
    // Builds occurrence nextOccurrence, attached to nothing, and advances nextOccurrence.
    ZVTransaction* createNextTransaction();
    // All: every occurrence, restarting after the latest one no longer
    // attached. Otherwise the occurrences at or beyond the count.
    void cleanTransactions(bool all);
    // Restarts generation at the first attached occurrence.
    void trimTransactions();
    // Deletes attached occurrences that share an index with another and whose
    // ID is not derived from this schedule.
    void cleanDuplicateTransactions();
    // Brings every copy (this one included) to the largest nextOccurrence,
    // when they share a frequency; bounded by the count and per call.
    void synchronizeTransactionsWithScheduledTransactions(const QList<ZVScheduledTransaction*>& others);

    // Propagation of edits to the attached occurrences.
    qint64 disablePropagationCount() const { return disablePropagationCount_; }
    void setDisablePropagationCount(qint64 count) { disablePropagationCount_ = count; }
    void disablePropagation() { ++disablePropagationCount_; }
    void enablePropagation() { --disablePropagationCount_; }
    bool shouldPropagate() const { return disablePropagationCount_ == 0; }
    // "splits" rebuilds every occurrence's splits; any other key path sets
    // the schedule's value on every occurrence. Nothing while undoing or redoing.
    void propagateChangeForKeyPath(const QString& keyPath);

    // The occurrences move with the schedule.
    void setAccount(ZVAbstractAccount* account) override;
    using ZVAbstractTransaction::setDate;
    using ZVAbstractTransaction::setValueDate;
    void setDate(const QDateTime& date, bool updateLinkedTransactions) override;
    void setValueDate(const QDateTime& date, bool updateLinkedTransactions) override;
    // Re-derives the occurrences' IDs.
    void setID(const QString& ID) override;
    void setName(const QString& name) override;
    void setComment(const QString& comment) override;
    void setPayee(const QString& payee) override;
    void setType(const QString& type) override;
    void setNumber(const QString& number) override;
    void setUseSumOfSplits(bool useSumOfSplits) override;
    void setHighlightColor(const QColor& color) override;
    void setLinksData(const QByteArray& data) override;
    void setSplits(const QList<ZVAbstractTransactionSplit*>& splits) override;
    void insertSplits(const QList<ZVAbstractTransactionSplit*>& splits, const QList<qsizetype>& indexes) override;
    void removeSplitsAtIndexes(const QList<qsizetype>& indexes) override;
    using ZVAbstractTransaction::setAmount;
    using ZVAbstractTransaction::setAmountWithoutTaxes;
    using ZVAbstractTransaction::setTaxes;
    using ZVAbstractTransaction::setTaxesRate;
    bool setAmount(const QBDecimal& amount, bool updateLinkedTransactions) override;
    bool setAmountPreservingRawKeys(const QBDecimal& amount, bool updateLinkedTransactions) override;
    bool setAmountWithoutTaxes(const QBDecimal& amount, bool updateLinkedTransactions) override;
    bool setTaxes(const QBDecimal& taxes, bool updateLinkedTransactions) override;
    bool setTaxesRate(const QBDecimal& rate, bool updateLinkedTransactions) override;

    // Same frequency and count, placed in the account and the scheduler.
    ZVAbstractTransaction* makeLinkedTransaction(ZVAbstractAccount* account) const override;
    const QBClass& splitsClass() const override;

    QString synchronizationDescription() const override;
    bool shouldCreateIfMissing() const override { return accountInfo_ == nullptr; }
    bool shouldSynchronizeProperties() const override { return accountInfo_ == nullptr; }
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // Then the owning info's.
    void addModification() override;
    // After the base keys: "accountInfo" (conditional), "accountID",
    // "frequency", "numberOfOccurrences". A decoded schedule starts at 0.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    // Where the schedule stands now: the first attached occurrence from today's on, else
    // the index of the first not generated yet; neither once the schedule is over.
    struct CurrentOccurrence {
        ZVTransaction* attached = nullptr;
        std::optional<qint64> index;
    };
    CurrentOccurrence currentOccurrence() const;
    void loadTransactions();
    void indexMembers(const QSet<ZVTransaction*>& members, bool add);
    void askForRecomputation() const;
    bool isReplaying() const;
    QList<ZVScheduledTransactionSplit*> templates() const;
    // The last old occurrence below nextOccurrence that is no longer attached.
    QDateTime latestDetachedOccurrenceDate() const;
    void restartAfter(const QDateTime& detachedDate);
    template <class Apply>
    void onEveryOccurrence(Apply apply);

    QBDatabaseObject* accountInfo_ = nullptr;
    std::optional<QBDuration> frequency_;
    std::optional<qint64> numberOfOccurrences_;
    qint64 nextOccurrence_ = 0;
    QSet<ZVTransaction*> transactions_;
    // The members by index, so that finding an occurrence does not grow with their number.
    QMultiHash<qint64, ZVTransaction*> byOccurrence_;
    qint64 disablePropagationCount_ = 0;
};
