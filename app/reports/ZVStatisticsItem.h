#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

#include "platform/QBDecimal.h"
#include "reports/ZVStatisticsGroupKey.h"

class ZVCurrency;
class ZVStatistics;
class ZVStatisticsGroupingKeyPath;
class ZVTransaction;
struct ZVReportSplit;

// The four sums of an item, each zero when made.
struct ZVStatisticsItemAmounts {
    QBDecimal expense;
    QBDecimal expenseWithoutTaxes;
    QBDecimal income;
    QBDecimal incomeWithoutTaxes;
};

// One split's figures as every item it reaches adds them, read once per split;
// the conversion into an item's currency is kept for the last currency asked,
// the one most items share.
struct ZVStatisticsSplit {
    const ZVReportSplit* split = nullptr;
    ZVTransaction* transaction = nullptr;
    // The document's transaction: collected on the worker, only read on the main thread.
    ZVTransaction* original = nullptr;
    const ZVCurrency* accountCurrency = nullptr;
    QBDecimal amount;       // not-a-number counted as zero
    QBDecimal withoutTaxes; // not-a-number when the split has none
    bool refund = false;
    const ZVCurrency* convertedInto = nullptr;
    bool hasConverted = false;
    QBDecimal convertedAmount;
    QBDecimal convertedWithoutTaxes;
};

// One group of the statistics tree (or its root, Total or Average item): its
// sums per distinct share while splits are analysed, its final amounts once
// finalized, the document's transactions behind each side, and its children,
// found by key and ordered once, when finalized.
class ZVStatisticsItem {
public:
    ZVStatisticsItem(ZVStatistics* statistics, const ZVStatisticsGroupingKeyPath* groupingKeyPath,
                     ZVStatisticsItem* parent, QString ID, QString title, QImage icon, ZVStatisticsGroupKey key);
    ~ZVStatisticsItem();
    ZVStatisticsItem(const ZVStatisticsItem&) = delete;
    ZVStatisticsItem& operator=(const ZVStatisticsItem&) = delete;

    // The six values a comparative report may compare, in the editor's order.
    static const QStringList& valueKeyPaths();

    ZVStatistics* statistics() const { return statistics_; }
    const ZVStatisticsGroupingKeyPath* groupingKeyPath() const { return groupingKeyPath_; }
    ZVStatisticsItem* parent() const { return parent_; }
    const QString& ID() const { return ID_; }
    const QString& title() const { return title_; }
    const QImage& icon() const { return icon_; }
    const ZVStatisticsGroupKey& key() const { return key_; }
    // The group key as a value: a period start, a stored object (qbWrap), a text
    // or a decimal; none for the null key, the root, Total and Average.
    QVariant representedObject() const;
    // Fixed at creation: a currency group's own, else the parent's, else the report's.
    ZVCurrency* currency() const { return currency_; }
    QBDecimal numberOfSplits() const { return QBDecimal::decimalNumberWithInteger(numberOfSplits_); }
    // Made from the transactions collected, on first read (main thread, once handed over).
    const QSet<ZVTransaction*>& expenseTransactions() const;
    const QSet<ZVTransaction*>& incomeTransactions() const;
    QSet<ZVTransaction*> transactions() const;

    // The children in sibling order (Total and Average first in the root).
    const QList<ZVStatisticsItem*>& items() const { return items_; }
    // The child of the key, made on first use; only while splits are analysed.
    ZVStatisticsItem* itemForKey(const ZVStatisticsGroupKey& key, const ZVStatisticsGroupingKeyPath* groupingKeyPath);
    // For the statistics' finalize: Total and Average enter the root first.
    void insertItemAtFront(ZVStatisticsItem* item);

    void analyseSplit(ZVStatisticsSplit& split, const QList<const ZVStatisticsGroupingKeyPath*>& keyPaths,
                      qsizetype level, const QBDecimal& ratio);
    void addSplit(ZVStatisticsSplit& split, const QBDecimal& ratio);
    // Before finalize: the sums, transactions and children of source, an item
    // of the same level (Average takes Total's analysis instead of its own).
    void copyAnalysisOf(const ZVStatisticsItem& source);
    // Multiplies each share's sums once, orders and finalizes the children.
    void finalize();
    void divideAmountsBy(const QBDecimal& divisor);

    // None before finalize.
    const std::optional<ZVStatisticsItemAmounts>& finalAmounts() const { return finalAmounts_; }
    QBDecimal expense() const;
    QBDecimal expenseWithoutTaxes() const;
    QBDecimal income() const;
    QBDecimal incomeWithoutTaxes() const;
    QBDecimal total() const;
    QBDecimal totalWithoutTaxes() const;
    QBDecimal taxesOnPurchases() const;
    QBDecimal taxesOnSales() const;
    QBDecimal taxes() const;
    QBDecimal expenseRatio() const;
    QBDecimal expenseWithoutTaxesRatio() const;
    QBDecimal incomeRatio() const;
    QBDecimal incomeWithoutTaxesRatio() const;
    // One of the values above by its key path; not-a-number for another.
    QBDecimal valueForKeyPath(const QString& keyPath) const;

    // After the hand-over: represented objects, currency and transactions
    // become the document's, deleted ones dropping out.
    void adoptDocumentObjects();

private:
    struct Bucket {
        QBDecimal ratio;
        ZVStatisticsItemAmounts amounts;
    };
    ZVStatisticsItemAmounts& bucketForRatio(const QBDecimal& ratio);
    QBDecimal converted(const QBDecimal& amount, const ZVCurrency* from) const;
    QBDecimal ratioOf(QBDecimal (ZVStatisticsItem::*value)() const) const;
    QBDecimal finalValue(QBDecimal ZVStatisticsItemAmounts::*field) const;
    void analyseCategory(ZVStatisticsSplit& split, const QList<const ZVStatisticsGroupingKeyPath*>& keyPaths,
                         qsizetype level, const QBDecimal& ratio);
    void analyseOwners(ZVStatisticsSplit& split, const QList<const ZVStatisticsGroupingKeyPath*>& keyPaths,
                       qsizetype level, const QBDecimal& ratio);
    // The split's amount and amount without taxes in the item's currency.
    void convertInto(ZVStatisticsSplit& split) const;
    void sortChildren();

    ZVStatistics* statistics_;
    const ZVStatisticsGroupingKeyPath* groupingKeyPath_;
    ZVStatisticsItem* parent_;
    QString ID_;
    QString title_;
    QImage icon_;
    ZVStatisticsGroupKey key_;
    ZVCurrency* currency_ = nullptr;
    ZVCurrency* originalCurrency_ = nullptr;
    qint64 numberOfSplits_ = 0;
    // Collected per split, repeats included: a set per item would cost a hash
    // insertion per item a split reaches.
    std::vector<ZVTransaction*> expenseTransactionsList_;
    std::vector<ZVTransaction*> incomeTransactionsList_;
    mutable std::optional<QSet<ZVTransaction*>> expenseTransactions_;
    mutable std::optional<QSet<ZVTransaction*>> incomeTransactions_;
    // Splits come transaction by transaction: the same one again needs no lookup.
    ZVTransaction* lastExpenseTransaction_ = nullptr;
    ZVTransaction* lastIncomeTransaction_ = nullptr;
    std::vector<std::unique_ptr<ZVStatisticsItem>> ownedItems_;
    // Until finalized: the children by object, by any other key, and the last one found.
    QHash<const void*, ZVStatisticsItem*> itemsByObject_;
    QHash<ZVStatisticsGroupKey, ZVStatisticsItem*> itemsByKey_;
    ZVStatisticsItem* lastFound_ = nullptr;
    QList<ZVStatisticsItem*> items_; // creation order until finalize
    std::vector<Bucket> buckets_;
    std::optional<ZVStatisticsItemAmounts> finalAmounts_;
};
