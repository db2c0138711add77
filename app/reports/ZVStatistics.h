#pragma once

#include <QCollator>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QTimeZone>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/QBDuration.h"
#include "foundation/QBOrderedMap.h"
#include "reports/ZVReport.h"
#include "reports/ZVStatisticsGroupKey.h"
#include "reports/ZVStatisticsItem.h"

class ZVCategory;
class ZVCurrency;
class ZVStatisticsGroupingKeyPath;

// What a computation reads of the main thread, taken there before it starts:
// the planned-transactions defaults, the locale and the localized titles.
struct ZVStatisticsOptions {
    ZVReportPlannedTransactions planned;
    QLocale locale;
    // Calendar days are taken in this zone (the system's), without a time-zone
    // lookup of the C library per split.
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QString noCategoryTitle;
    QString noPersonTitle;
    QString totalTitle;
    QString averageTitle;

    // From the standard user defaults and the string tables; main thread only.
    static ZVStatisticsOptions current();
};

// The tree of amounts of one report: one level per grouping key path, with a
// Total item (every split grouped by the key paths less the first) and an
// Average item (the same divided by the number of first-level groups). Built
// split by split on the computation's thread, finalized once, then only read
// (after the hand-over, on the main thread).
//
// Periods are aligned on the report's start date, or without one on 1 January
// of the year of the earliest candidate, computed by calendar arithmetic for any
// date. Siblings and titles are ordered once, when finalized, by the grouping
// level's rule with ties broken by ID or raw text, so one document gives one tree.
class ZVStatistics {
public:
    explicit ZVStatistics(ZVReport* report, ZVStatisticsOptions options = ZVStatisticsOptions::current());
    ~ZVStatistics();
    ZVStatistics(const ZVStatistics&) = delete;
    ZVStatistics& operator=(const ZVStatistics&) = delete;
    // A result the main thread will hold: whoever lets it go last, its tree is freed off the
    // main thread (a report of 100k splits takes several milliseconds to give back).
    static std::shared_ptr<ZVStatistics> makeShared(ZVReport* report, ZVStatisticsOptions options);

    // The copy's report while computing, the document's after the hand-over.
    ZVReport* report() const { return report_; }
    void setReport(ZVReport* report) { report_ = report; }
    const ZVStatisticsOptions& options() const { return options_; }

    ZVStatisticsItem* rootItem() const { return rootItem_.get(); }
    ZVStatisticsItem* totalItem() const { return totalItem_.get(); }
    ZVStatisticsItem* averageItem() const { return averageItem_.get(); }

    // Without a start date, periods are aligned on 1 January of this date's year.
    void setEarliestDate(const QDateTime& date);
    // Every transaction's date at the report's date key; none for none.
    static std::optional<QDateTime> earliestDate(const QList<ZVTransaction*>& transactions, const QString& dateKeyPath);

    void analyseSplit(const ZVReportSplit& split);
    void finalize();
    bool isFinalized() const { return finalized_; }

    // For each grouping level, the title of every group key met, in sibling order.
    QBOrderedMap<ZVStatisticsGroupKey, QString> titlesForGroupingKeyPath(const ZVStatisticsGroupingKeyPath* keyPath) const;

    // On the main thread, once handed over: the document's report, objects and
    // transactions take the copy's places.
    void adoptDocumentObjects(ZVReport* documentReport);

    // What the items ask.
    std::optional<QDateTime> periodStartForDate(const QDateTime& date);
    QString periodTitle(const QDateTime& start);
    // Formatted once per day.
    QString shortDate(const QDateTime& date) const;
    QDate dayOf(const QDateTime& date) const { return date.toTimeZone(options_.timeZone).date(); }
    QDateTime startOfDay(const QDate& day) const { return day.startOfDay(options_.timeZone); }
    // Positions into keys (of one level) in sibling order. The texts are ranked
    // once, through collation keys, and a transaction's date and name read once,
    // so each comparison compares plain values.
    std::vector<qsizetype> orderOfKeys(const ZVStatisticsGroupingKeyPath* keyPath,
                                       const QList<const ZVStatisticsGroupKey*>& keys);
    // The sibling order of the level (strict: ties broken by ID or raw text).
    bool keyComesBefore(const ZVStatisticsGroupingKeyPath* keyPath, const ZVStatisticsGroupKey& a,
                        const ZVStatisticsGroupKey& b);
    // A damaged file's not-a-number amounts count as zero, logged once per run.
    QBDecimal countable(const QBDecimal& value);
    // from's change rate divided by to's, unrounded; made once per pair.
    const QBDecimal& rateQuotient(const ZVCurrency* from, const ZVCurrency* to);
    // With groupsByParent: the category's groups above it, outermost first (its
    // parent's line for a leaf, itself included otherwise), walked once per category.
    const QList<ZVCategory*>& categoryAncestorsOf(ZVCategory* category);
    // A group object's icon, drawn once per object.
    QImage iconOf(const QBDatabaseObject* object, const std::function<QImage()>& make);

private:
    // Per grouping level, one item of each key met, in sibling order: the titles' source.
    void collectTitleItems();
    const QList<qsizetype>& indexPathOf(const ZVStatisticsGroupKey& key);
    int compareTexts(const QString& a, const QString& b) const;
    void rankTexts(const ZVStatisticsGroupingKeyPath* keyPath, const QList<const ZVStatisticsGroupKey*>& keys);
    std::vector<qsizetype> orderOfTransactionKeys(const QList<const ZVStatisticsGroupKey*>& keys);

    ZVReport* report_;
    ZVStatisticsOptions options_;
    std::unique_ptr<ZVStatisticsItem> rootItem_;
    std::unique_ptr<ZVStatisticsItem> totalItem_;
    std::unique_ptr<ZVStatisticsItem> averageItem_;
    QHash<const ZVStatisticsGroupingKeyPath*, QList<const ZVStatisticsItem*>> titleItems_;
    mutable QHash<qint64, QString> shortDates_; // by Julian day
    std::optional<QBDuration> period_;
    std::optional<QDateTime> anchor_;
    bool fixedAnchor_ = false;
    QHash<qint64, std::optional<QDateTime>> periodStarts_; // by Julian day
    QHash<qint64, std::optional<QDateTime>> periodStartsByInstant_; // many splits share an instant
    QHash<const void*, QList<qsizetype>> indexPaths_;
    QHash<QPair<const void*, const void*>, QBDecimal> rateQuotients_;
    QHash<const void*, QImage> icons_;
    QHash<const ZVCategory*, QList<ZVCategory*>> categoryAncestors_;
    QHash<QString, int> textRanks_;
    QCollator collator_;
    bool barChart_ = false;
    bool loggedNotANumber_ = false;
    bool finalized_ = false;
};
