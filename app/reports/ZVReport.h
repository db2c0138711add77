#pragma once

#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

#include "foundation/QBDuration.h"
#include "platform/QBDecimal.h"
#include "reports/ZVAbstractReport.h"

class QBCompoundCondition;
class QBUserDefaults;
class ZVAbstractTransactionSplit;
class ZVCurrency;
class ZVReportType;
class ZVStatisticsGroupingKeyPath;
class ZVTransaction;

// A split handed over by a report's enumeration: a stored split of a matching
// transaction, or the remainder of a transaction whose split ratios do not add
// up to one (a transient split that no manager registers, valid during the
// block call only, with the remainder's amounts).
struct ZVReportSplit {
    ZVAbstractTransactionSplit* split = nullptr;
    ZVTransaction* owner = nullptr; // the split's transaction
    bool isRemainder = false;
    // The remainder's amounts: the transaction's less the other splits'.
    QBDecimal remainderAmount;
    QBDecimal remainderAmountWithoutTaxes;

    ZVTransaction* transaction() const { return owner; }
    QBDecimal amount() const;
    // Not-a-number when the split has none.
    QBDecimal amountWithoutTaxes() const;
};

// What a report reads of the user's defaults to admit planned transactions;
// taken on the main thread, read anywhere.
struct ZVReportPlannedTransactions {
    bool show = true;
    std::optional<QDateTime> maxDate;

    static ZVReportPlannedTransactions fromDefaults(const QBUserDefaults* defaults);
};

// A stored definition of one analysis: which transactions and splits it covers
// (two owned condition trees and a start date), its currency, its grouping
// levels, its period and extra columns, and its type. The inline report is the
// one report without a holder.
class ZVReport : public ZVAbstractReport {
    QB_RUNTIME_CLASS(ZVReport)
public:
    // Registered on by the application shell: planned transactions may count.
    static inline const QString ShowPlannedTransactionsDefaultsKey = QStringLiteral("ZVShowPlannedTransactions");

    using GroupingKeyPaths = QList<const ZVStatisticsGroupingKeyPath*>;
    using SplitBlock = std::function<void(const ZVReportSplit& split, bool& stop)>;

    ZVReport();
    ~ZVReport() override;

    // A new report without holder, named after the type, with the type's defaults.
    static ZVReport* createDefaultReport(const ZVReportType* type, QBDatabaseManager* manager);

    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency (not while loading or copying).
    void setCurrency(ZVCurrency* currency);

    // Not stored: when set, the only transactions the report covers.
    const std::optional<QList<ZVTransaction*>>& transactions() const { return transactions_; }
    // Always stores and announces "transactions"; no undo, no modification.
    void setTransactions(const std::optional<QList<ZVTransaction*>>& transactions);

    QBCompoundCondition* transactionsCondition() const { return transactionsCondition_; }
    // Deletes the old condition; the new one gets this report as owner.
    void setTransactionsCondition(QBCompoundCondition* condition);
    QBCompoundCondition* splitsCondition() const { return splitsCondition_; }
    void setSplitsCondition(QBCompoundCondition* condition);

    bool usesValueDate() const { return usesValueDate_; }
    void setUsesValueDate(bool uses);
    // "valueDate" or "date".
    QString dateKeyPath() const;

    const ZVReportType* type() const { return type_; }
    // A different type then applies its defaults through the setters, each real
    // change its own undo step. Observers of "type" hear of every call.
    void setType(const ZVReportType* type);

    const GroupingKeyPaths& groupingKeyPaths() const { return groupingKeyPaths_; }
    void setGroupingKeyPaths(const GroupingKeyPaths& keyPaths);
    // The second of exactly two levels, else none.
    const ZVStatisticsGroupingKeyPath* groupingKeyPath() const;
    // Period followed by the key path, or Period alone for none.
    void setGroupingKeyPath(const ZVStatisticsGroupingKeyPath* keyPath);

    const QDateTime& startDate() const { return startDate_; }
    void setStartDate(const QDateTime& date);
    const std::optional<QBDuration>& period() const { return period_; }
    void setPeriod(const std::optional<QBDuration>& period);
    bool addTotalPeriod() const { return addTotalPeriod_; }
    void setAddTotalPeriod(bool add);
    bool addAveragePeriod() const { return addAveragePeriod_; }
    void setAddAveragePeriod(bool add);
    bool groupsByParent() const { return groupsByParent_; }
    void setGroupsByParent(bool groups);
    // Kept as stored; read through valueKeyPath().
    const QString& comparisonKeyPath() const { return comparisonKeyPath_; }
    void setComparisonKeyPath(const QString& keyPath);
    // The compared value: one of the statistics' six value key paths, "expense" otherwise.
    QString comparisonValueKeyPath() const;

    QImage defaultIcon() const override;

    // The candidate transactions in delivery order (see enumerateMatchingSplits).
    // Stops early, giving what it has, once `cancelled` answers true.
    QList<ZVTransaction*> matchingTransactions(const ZVReportPlannedTransactions& planned,
                                               const std::function<bool()>& cancelled = {}) const;
    // Hands every split the report covers to the block, with a remainder split
    // where a proportional transaction's ratios do not add up to one. The block
    // may set `stop`; the transaction's remainder step still runs.
    void enumerateMatchingSplits(const SplitBlock& block, const ZVReportPlannedTransactions& planned) const;
    // The same over given candidates.
    void enumerateSplitsOfTransactions(const QList<ZVTransaction*>& candidates, const SplitBlock& block) const;

    // The conditions are stored objects of their own: archived here, compared as such.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // The stored form of grouping key paths, and back (entries that are no
    // name of a constant are dropped and logged).
    static QVariantList groupingKeyPathNames(const GroupingKeyPaths& keyPaths);
    static GroupingKeyPaths groupingKeyPathsFromNames(const QVariant& names);

protected:
    QString defaultName() const override;
    void awakeFromCreation() override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    void setCondition(QBCompoundCondition*& field, QBCompoundCondition* condition, bool splits);
    QBCompoundCondition* readCondition(QBDatabaseResultSet& row, const QString& column);
    void applyTypeDefaults();
    QVariant typeValue() const;
    void setTypeValue(const QVariant& type);
    QVariant groupingKeyPathsValue() const;
    void setGroupingKeyPathsValue(const QVariant& names);
    QVariant periodValue() const;
    void setPeriodValue(const QVariant& period);

    ZVCurrency* currency_ = nullptr;
    std::optional<QList<ZVTransaction*>> transactions_;
    QBCompoundCondition* transactionsCondition_ = nullptr;
    QBCompoundCondition* splitsCondition_ = nullptr;
    bool usesValueDate_ = false;
    const ZVReportType* type_ = nullptr;
    GroupingKeyPaths groupingKeyPaths_;
    QDateTime startDate_;
    std::optional<QBDuration> period_;
    bool addTotalPeriod_ = false;
    bool addAveragePeriod_ = false;
    bool groupsByParent_ = false;
    QString comparisonKeyPath_;
};
