/*
 * Groups transaction splits into a tree of items by the report's key paths and adds optional Total
 * and Average items. After construction, setEarliestDate may fix where periods are counted from,
 * analyseSplit takes the splits one by one, and finalize then orders the tree and collects the
 * titles. During analysis the object also offers shared lookups, such as period starts, rate
 * quotients, category ancestors and icons, each cached on first use. Ordering goes through
 * orderOfKeys, which ranks texts beforehand when there are many. At the end adoptDocumentObjects
 * moves the result over to the document's report.
 */
#include "reports/ZVStatistics.h"

#include <algorithm>
#include <numeric>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBOffMainThreadDelete.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "reports/ZVReportType.h"
#include "reports/ZVReportsLogging.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"

using K = ZVStatisticsGroupingKeyPath;

// Gathers the defaults, locale and localized titles in one place, so a computation works with one
// fixed set of values from start to end.
ZVStatisticsOptions ZVStatisticsOptions::current()
{
    ZVStatisticsOptions options;
    options.planned = ZVReportPlannedTransactions::fromDefaults(QBUserDefaults::standardUserDefaults());
    options.locale = QLocale();
    options.noCategoryTitle = QBLocalizedString(QStringLiteral("NoCategory"));
    options.noPersonTitle = QBLocalizedString(QStringLiteral("NoPerson"));
    options.totalTitle = QBLocalizedString(QStringLiteral("Total"));
    options.averageTitle = QBLocalizedString(QStringLiteral("Average"));
    return options;
}

// The collator takes its locale from options_, not from the parameter, which has been moved from
// by then. options_ must therefore stay declared before collator_ in the class.
ZVStatistics::ZVStatistics(ZVReport* report, ZVStatisticsOptions options)
    : report_(report)
    , options_(std::move(options))
    , collator_(options_.locale)
{
    // Numeric mode compares runs of digits as numbers, so "Item 9" comes before "Item 10".
    collator_.setNumericMode(true);
    if (report_) {
        period_ = report_->period();
        // A valid start date fixes the anchor: setEarliestDate then has no effect, and days before
        // it belong to no period.
        if (report_->startDate().isValid()) {
            anchor_ = startOfDay(dayOf(report_->startDate()));
            fixedAnchor_ = true;
        }
        barChart_ = report_->type() == ZVReportType::barChart();
    }
    rootItem_ = std::make_unique<ZVStatisticsItem>(this, nullptr, nullptr, QString(), QString(), QImage(),
                                                   ZVStatisticsGroupKey());
    // Total and Average stay owned here even after finalize puts them among the root's children,
    // so the root must not delete them.
    totalItem_ = std::make_unique<ZVStatisticsItem>(this, nullptr, nullptr, QStringLiteral("Total"),
                                                    options_.totalTitle, QImage(), ZVStatisticsGroupKey());
    averageItem_ = std::make_unique<ZVStatisticsItem>(this, nullptr, nullptr, QStringLiteral("Average"),
                                                      options_.averageTitle, QImage(), ZVStatisticsGroupKey());
}

ZVStatistics::~ZVStatistics() = default;

std::shared_ptr<ZVStatistics> ZVStatistics::makeShared(ZVReport* report, ZVStatisticsOptions options)
{
    return QBOffMainThreadDelete::makeShared<ZVStatistics>(report, std::move(options));
}

// Counts periods from 1 January of the earliest year: 17 May 2021 gives 1 January 2021. Cached
// starts depend on the anchor, so both caches are emptied with it. Call it before the first split
// is analysed, since groups already made keep their old starts.
void ZVStatistics::setEarliestDate(const QDateTime& date)
{
    if (fixedAnchor_ || !date.isValid())
        return;
    anchor_ = startOfDay(QDate(dayOf(date).year(), 1, 1));
    periodStarts_.clear();
    periodStartsByInstant_.clear();
}

std::optional<QDateTime> ZVStatistics::earliestDate(const QList<ZVTransaction*>& transactions,
                                                    const QString& dateKeyPath)
{
    const bool valueDate = dateKeyPath == QLatin1String("valueDate");
    // Stays empty when no transaction has a valid date, so the caller can tell this from a real
    // date.
    std::optional<QDateTime> earliest;
    for (const ZVTransaction* transaction : transactions) {
        const QDateTime date = valueDate ? transaction->valueDate() : transaction->date();
        if (date.isValid() && (!earliest || date < *earliest))
            earliest = date;
    }
    return earliest;
}

void ZVStatistics::analyseSplit(const ZVReportSplit& split)
{
    if (!report_ || !split.split)
        return;
    const QList<const ZVStatisticsGroupingKeyPath*>& keyPaths = report_->groupingKeyPaths();
    static const QBDecimal one = QBDecimal::one();
    ZVStatisticsSplit values;
    values.split = &split;
    values.transaction = split.transaction();
    values.original = values.transaction ? static_cast<ZVTransaction*>(values.transaction->originalObject()) : nullptr;
    values.accountCurrency = values.transaction && values.transaction->account()
        ? values.transaction->account()->currency()
        : nullptr;
    // The amount is made countable before it reaches the tree, because a single NaN would spread
    // into the sums it enters.
    values.amount = countable(split.amount());
    values.withoutTaxes = split.amountWithoutTaxes();
    values.refund = split.split->isRefund();
    // The root starts at key path 0, Total at 1. With the key paths period and category, the root
    // groups by period and then category, while Total groups by category across all periods. Total
    // is also fed when only Average is wanted, because Average is derived from it.
    rootItem_->analyseSplit(values, keyPaths, 0, one);
    // Average is Total divided: it takes Total's analysis when finalized.
    if (!keyPaths.isEmpty() && (report_->addTotalPeriod() || report_->addAveragePeriod()))
        totalItem_->analyseSplit(values, keyPaths, 1, one);
}

void ZVStatistics::finalize()
{
    // A second call must do nothing: it would insert Total and Average again and divide the
    // average twice.
    if (finalized_)
        return;
    finalized_ = true;
    // Counted before Total and Average join the root, as they must not count as groups. This
    // number is the divisor for Average.
    const qsizetype groups = rootItem_->items().size();
    // The root's children are ordered by finalize; Total and Average go first after.
    rootItem_->finalize();
    // Before Total and Average enter the root, while the sort caches hold.
    collectTitleItems();
    // Without groups there is nothing to total, and the check also keeps the divisor above zero.
    if (groups > 0) {
        if (report_ && report_->addAveragePeriod()) {
            // Average copies what Total has gathered before Total itself is finalized. It enters
            // at the front first and Total after it, so the final order is Total, Average, then
            // the groups.
            averageItem_->copyAnalysisOf(*totalItem_);
            averageItem_->finalize();
            rootItem_->insertItemAtFront(averageItem_.get());
        }
        if (report_ && report_->addTotalPeriod()) {
            totalItem_->finalize();
            rootItem_->insertItemAtFront(totalItem_.get());
        }
        // Twelve groups with a total of 1200 give an average of 100. Only Average's own amounts
        // are divided, so Total keeps its sum.
        if (report_ && report_->addAveragePeriod())
            averageItem_->divideAmountsBy(QBDecimal::decimalNumberWithInteger(groups));
    }
    // These caches serve analysis and sorting, which are over now. They are keyed by object
    // pointers and so should not outlive this step.
    indexPaths_.clear();
    icons_.clear();
    categoryAncestors_.clear();
}

void ZVStatistics::collectTitleItems()
{
    titleItems_.clear();
    if (!report_)
        return;
    const QList<const ZVStatisticsGroupingKeyPath*>& keyPaths = report_->groupingKeyPaths();
    for (const ZVStatisticsGroupingKeyPath* keyPath : keyPaths) {
        if (titleItems_.contains(keyPath))
            continue;
        // When grouping by parent, category and owner items can sit below others of the same key
        // path, so the root's children alone would not be the full set.
        const bool nested = report_->groupsByParent() && (keyPath == K::categoryKeyPath() || keyPath == K::ownerKeyPath());
        if (keyPath == keyPaths.first() && keyPaths.count(keyPath) == 1 && !nested) {
            // The first level's keys are the root's children, already in sibling order.
            titleItems_.insert(keyPath, QList<const ZVStatisticsItem*>(rootItem_->items().cbegin(), rootItem_->items().cend()));
            continue;
        }
        // Elsewhere a key may occur under many parents: each is kept once, then ordered.
        QList<const ZVStatisticsItem*> met;
        // Object keys are told apart by address, the other kinds by value. The comma expressions
        // insert a key and yield true only when it is new.
        QSet<const void*> objects;
        QSet<ZVStatisticsGroupKey> others;
        const std::function<void(const ZVStatisticsItem*)> walk = [&](const ZVStatisticsItem* item) {
            for (const ZVStatisticsItem* child : item->items()) {
                if (child->groupingKeyPath() == keyPath) {
                    const ZVStatisticsGroupKey& key = child->key();
                    const bool added = key.kind() == ZVStatisticsGroupKey::Kind::Object
                        ? !objects.contains(key.object()) && (objects.insert(key.object()), true)
                        : !others.contains(key) && (others.insert(key), true);
                    if (added)
                        met << child;
                }
                walk(child);
            }
        };
        // The root goes first, so for a key found in both trees the root's item is the one kept.
        walk(rootItem_.get());
        walk(totalItem_.get());
        QList<const ZVStatisticsGroupKey*> keys;
        keys.reserve(met.size());
        for (const ZVStatisticsItem* item : std::as_const(met))
            keys.append(&item->key());
        QList<const ZVStatisticsItem*> ordered;
        ordered.reserve(met.size());
        // The returned positions index keys, which runs parallel to met, so they select the
        // matching items.
        for (qsizetype position : orderOfKeys(keyPath, keys))
            ordered.append(met[position]);
        titleItems_.insert(keyPath, ordered);
    }
}

QBOrderedMap<ZVStatisticsGroupKey, QString>
ZVStatistics::titlesForGroupingKeyPath(const ZVStatisticsGroupingKeyPath* keyPath) const
{
    // Made when asked (the comparative columns): items hold the keys and titles.
    QBOrderedMap<ZVStatisticsGroupKey, QString> titles;
    // A key path that was not collected, as for any before finalize, gives an empty map.
    for (const ZVStatisticsItem* item : titleItems_.value(keyPath))
        titles.addObject(item->title(), item->key());
    return titles;
}

void ZVStatistics::adoptDocumentObjects(ZVReport* documentReport)
{
    // Until now report_ is the report given to the constructor. Later reads of its settings, such
    // as usesValueDate, go to the document's report.
    report_ = documentReport;
    // Items adopt the children they own: Total and Average, even inside the root, are ours.
    rootItem_->adoptDocumentObjects();
    totalItem_->adoptDocumentObjects();
    averageItem_->adoptDocumentObjects();
}

// Returns the start of the period holding the date, or nothing if the date or period is unusable
// or the day lies before a fixed anchor. The first cache answers repeated instants without working
// out the day; the second serves different times on one day. Empty answers are cached too.
std::optional<QDateTime> ZVStatistics::periodStartForDate(const QDateTime& date)
{
    if (!date.isValid() || !period_ || !period_->isValid() || !period_->isKnownUnit())
        return std::nullopt;
    const qint64 instant = date.toMSecsSinceEpoch();
    if (const auto known = periodStartsByInstant_.constFind(instant); known != periodStartsByInstant_.cend())
        return *known;
    const QDate day = dayOf(date);
    // Without an anchor, the first date asked for decides it, so later results depend on that date
    // unless setEarliestDate was called earlier.
    if (!anchor_)
        anchor_ = startOfDay(QDate(day.year(), 1, 1));
    const auto cached = periodStarts_.constFind(day.toJulianDay());
    if (cached != periodStarts_.cend()) {
        periodStartsByInstant_.insert(instant, *cached);
        return *cached;
    }
    std::optional<QDateTime> result;
    const QDateTime dayStart = startOfDay(day);
    // With an anchor that is not fixed, earlier days are allowed and simply get a negative period
    // number.
    if (!(fixedAnchor_ && dayStart < *anchor_)) {
        // Arithmetic, not a table: a far date costs what a near one does.
        qint64 n = period_->numberOfPeriodsBetweenDate(*anchor_, dayStart, false);
        // The count is an estimate that the two loops correct by at most four steps each. With
        // months from 1 January and the day 15 March, a count of 2 gives 1 March and stands, as 1
        // April is too late; a count of 3 gives 1 April and is stepped back. Each start is added
        // from the anchor, so deviations do not build up.
        QDateTime start = period_->addToDate(*anchor_, n);
        for (int guard = 0; start.isValid() && start > dayStart && guard < 4; ++guard)
            start = period_->addToDate(*anchor_, --n);
        for (int guard = 0; start.isValid() && guard < 4; ++guard) {
            const QDateTime next = period_->addToDate(*anchor_, n + 1);
            if (!next.isValid() || next > dayStart)
                break;
            start = next;
            ++n;
        }
        // If the corrections ran out while the start was still after the day, the result stays
        // empty instead of naming a wrong period.
        if (start.isValid() && start <= dayStart)
            result = start;
    }
    periodStarts_.insert(day.toJulianDay(), result);
    periodStartsByInstant_.insert(instant, result);
    return result;
}

QString ZVStatistics::shortDate(const QDateTime& date) const
{
    // A transaction-level report formats one date per transaction, most of them shared.
    const QDate day = dayOf(date);
    // Keyed by day, so transactions at different times of one day share the formatted text.
    auto found = shortDates_.find(day.toJulianDay());
    if (found == shortDates_.end())
        found = shortDates_.insert(day.toJulianDay(), options_.locale.toString(day, QLocale::ShortFormat));
    return *found;
}

QString ZVStatistics::periodTitle(const QDateTime& start)
{
    QDateTime end;
    if (period_ && anchor_) {
        // The end is one second before the next start, so its day is the period's last: for 1
        // March, the next start 1 April gives 31 March. If the count comes out one too low, the
        // next start equals this one, and the following period is taken instead.
        const qint64 n = period_->numberOfPeriodsBetweenDate(*anchor_, start, false);
        QDateTime next = period_->addToDate(*anchor_, n + 1);
        if (next.isValid() && next <= start)
            next = period_->addToDate(*anchor_, n + 2);
        if (next.isValid())
            end = next.addSecs(-1);
    }
    return QStringLiteral("%1 - %2").arg(shortDate(start), end.isValid() ? shortDate(end) : QString());
}

QBDecimal ZVStatistics::countable(const QBDecimal& value)
{
    if (!value.isNaN())
        return value;
    // The warning is given once per statistics object, so a damaged document does not flood the
    // log.
    if (!loggedNotANumber_) {
        loggedNotANumber_ = true;
        qCWarning(lcZVReports) << "A damaged amount or share counts as zero in the statistics";
    }
    return QBDecimal::zero();
}

const QBDecimal& ZVStatistics::rateQuotient(const ZVCurrency* from, const ZVCurrency* to)
{
    // The pair is ordered: rates of 1.2 and 0.8 give 1.5 one way and its inverse the other. Both
    // currencies must be non-null, as a first lookup reads their rates. Use the returned reference
    // before the next call, which may insert and move it.
    const QPair<const void*, const void*> pair(from, to);
    auto found = rateQuotients_.find(pair);
    if (found == rateQuotients_.end())
        found = rateQuotients_.insert(pair, from->changeRate() / to->changeRate());
    return *found;
}

const QList<ZVCategory*>& ZVStatistics::categoryAncestorsOf(ZVCategory* category)
{
    auto found = categoryAncestors_.find(category);
    if (found != categoryAncestors_.end())
        return *found;
    // Parent links of a damaged file may loop: a group met twice ends the walk.
    constexpr qsizetype MaxDepth = 1000;
    // The list runs from the outermost group inwards. For a leaf Bread in Food in Household it is
    // Household, Food; asked for Food itself it is the same, as a group counts as its own last
    // ancestor while a leaf does not.
    QList<ZVCategory*> ancestors;
    ZVCategory* first = category->isLeaf() ? dynamic_cast<ZVCategory*>(category->parent()) : category;
    for (ZVCategory* node = first; node && ancestors.size() < MaxDepth && !ancestors.contains(node);
         node = dynamic_cast<ZVCategory*>(node->parent()))
        ancestors.prepend(node);
    return *categoryAncestors_.insert(category, ancestors);
}

QImage ZVStatistics::iconOf(const QBDatabaseObject* object, const std::function<QImage()>& make)
{
    // The maker runs only on the first request for an object; later ones get the stored image,
    // even with a different maker.
    auto found = icons_.find(object);
    if (found == icons_.end())
        found = icons_.insert(object, make());
    return *found;
}

// Returns positions, not keys: for texts B, A the result is 1, 0. Ranks made by rankTexts are
// valid for this one set of keys and are cleared before returning, so a later comparison cannot
// use stale ones.
std::vector<qsizetype> ZVStatistics::orderOfKeys(const ZVStatisticsGroupingKeyPath* keyPath,
                                                 const QList<const ZVStatisticsGroupKey*>& keys)
{
    rankTexts(keyPath, keys);
    std::vector<qsizetype> order;
    if (keyPath == K::transactionKeyPath()) {
        order = orderOfTransactionKeys(keys);
    } else if (keyPath->isTextKeyPath() && !textRanks_.isEmpty()) {
        // keyComesBefore's text rule with each key's rank looked up once.
        std::vector<int> ranks(size_t(keys.size()));
        for (qsizetype i = 0; i < keys.size(); ++i)
            ranks[size_t(i)] = textRanks_.value(keys[i]->text());
        order.resize(size_t(keys.size()));
        std::iota(order.begin(), order.end(), 0);
        // The null and kind tests must stay the same as in keyComesBefore, or long lists would be
        // ordered differently from short ones.
        std::sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
            const ZVStatisticsGroupKey& a = *keys[x];
            const ZVStatisticsGroupKey& b = *keys[y];
            if (a.isNull() || b.isNull())
                return a.isNull() && !b.isNull();
            if (a.kind() != b.kind())
                return a.kind() < b.kind();
            return ranks[size_t(x)] < ranks[size_t(y)];
        });
    } else {
        order.resize(size_t(keys.size()));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return keyComesBefore(keyPath, *keys[a], *keys[b]);
        });
    }
    textRanks_.clear();
    return order;
}

// keyComesBefore's transaction rule over values read once per key. The names are ranked
// here, each distinct name collated once and each key's name looked up once.
std::vector<qsizetype> ZVStatistics::orderOfTransactionKeys(const QList<const ZVStatisticsGroupKey*>& keys)
{
    struct Facts {
        const ZVStatisticsGroupKey* key;
        const ZVTransaction* transaction;
        qint64 date;
        bool hasDate;
        int name; // index into names: its rank once they are ranked
    };
    const bool valueDate = report_ && report_->usesValueDate();
    std::vector<Facts> facts;
    facts.reserve(size_t(keys.size()));
    QHash<QString, int> nameIndexes;
    QList<QString> names;
    for (const ZVStatisticsGroupKey* key : keys) {
        // A key without a transaction keeps the name -1, is skipped when names are ranked, and is
        // compared by keyComesBefore.
        Facts made{key, nullptr, 0, false, -1};
        if (key->kind() == ZVStatisticsGroupKey::Kind::Object)
            made.transaction = dynamic_cast<const ZVTransaction*>(key->object());
        if (made.transaction) {
            const QDateTime date = valueDate ? made.transaction->valueDate() : made.transaction->date();
            made.hasDate = date.isValid();
            made.date = made.hasDate ? date.toMSecsSinceEpoch() : 0;
            const QString& name = made.transaction->name();
            auto found = nameIndexes.constFind(name);
            if (found == nameIndexes.cend()) {
                found = nameIndexes.insert(name, int(names.size()));
                names.append(name);
            }
            made.name = *found;
        }
        facts.push_back(made);
    }
    // Ranks by the collation, ties by the raw text, as compareTexts orders them.
    std::vector<std::pair<QCollatorSortKey, int>> sortKeys;
    sortKeys.reserve(size_t(names.size()));
    for (int i = 0; i < int(names.size()); ++i)
        sortKeys.emplace_back(collator_.sortKey(names[i]), i);
    std::sort(sortKeys.begin(), sortKeys.end(), [&](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first);
        return order != 0 ? order < 0 : QString::compare(names[a.second], names[b.second], Qt::CaseSensitive) < 0;
    });
    // Replaces each name's index by its rank. Names b, a, b get the indexes 0, 1, 0; sorted, a
    // ranks 0 and b ranks 1, so the facts end with 1, 0, 1.
    std::vector<int> ranks(size_t(names.size()));
    for (size_t i = 0; i < sortKeys.size(); ++i)
        ranks[size_t(sortKeys[i].second)] = int(i);
    for (Facts& made : facts)
        if (made.name >= 0)
            made.name = ranks[size_t(made.name)];
    std::vector<qsizetype> order(facts.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        const Facts& a = facts[size_t(x)];
        const Facts& b = facts[size_t(y)];
        if (!a.transaction || !b.transaction)
            return keyComesBefore(K::transactionKeyPath(), *a.key, *b.key);
        // Newest first; invalid dates (equal to each other) after valid ones, as QDateTime orders them.
        if (a.hasDate != b.hasDate)
            return a.hasDate;
        if (a.date != b.date)
            return a.date > b.date;
        if (a.name != b.name)
            return a.name < b.name;
        // Equal dates and names fall back to the ID, which keeps the order the same from one
        // computation to the next.
        return a.transaction->ID() < b.transaction->ID();
    });
    return order;
}

void ZVStatistics::rankTexts(const ZVStatisticsGroupingKeyPath* keyPath, const QList<const ZVStatisticsGroupKey*>& keys)
{
    textRanks_.clear();
    // A few keys compare as fast without ranks.
    constexpr qsizetype FewKeys = 32;
    // Transactions rank their names themselves (orderOfTransactionKeys).
    if (keys.size() < FewKeys || !keyPath->isTextKeyPath())
        return;
    // Each distinct text is collated once into a sort key, and comparing these is cheaper than
    // collating two strings at every step of the sort.
    QSet<QString> distinct;
    for (const ZVStatisticsGroupKey* key : keys)
        distinct.insert(key->text());
    std::vector<std::pair<QCollatorSortKey, QString>> ordered;
    ordered.reserve(size_t(distinct.size()));
    for (const QString& text : std::as_const(distinct))
        ordered.emplace_back(collator_.sortKey(text), text);
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first);
        return order != 0 ? order < 0 : QString::compare(a.second, b.second, Qt::CaseSensitive) < 0;
    });
    textRanks_.reserve(qsizetype(ordered.size()));
    // Distinct texts get distinct ranks, so equal ranks mean identical text.
    for (size_t i = 0; i < ordered.size(); ++i)
        textRanks_.insert(ordered[i].second, int(i));
}

int ZVStatistics::compareTexts(const QString& a, const QString& b) const
{
    // The difference of two ranks has the sign a comparison needs. A text without a rank sends the
    // pair to the collator, which follows the same rule.
    if (!textRanks_.isEmpty()) {
        const auto ra = textRanks_.constFind(a);
        const auto rb = textRanks_.constFind(b);
        if (ra != textRanks_.cend() && rb != textRanks_.cend())
            return *ra - *rb;
    }
    const int order = collator_.compare(a, b);
    // The raw comparison separates texts the collator holds equal, so the result is zero only for
    // identical strings.
    return order != 0 ? order : QString::compare(a, b, Qt::CaseSensitive);
}

const QList<qsizetype>& ZVStatistics::indexPathOf(const ZVStatisticsGroupKey& key)
{
    auto found = indexPaths_.find(key.object());
    if (found != indexPaths_.end())
        return *found;
    // Objects that are neither a category nor an account node keep an empty path, which sorts
    // before any other.
    QList<qsizetype> path;
    if (const auto* category = dynamic_cast<const ZVCategory*>(key.object()))
        path = category->indexPath();
    else if (const auto* node = dynamic_cast<const ZVAbstractAccount*>(key.object()))
        path = node->indexPath();
    return *indexPaths_.insert(key.object(), path);
}

// Must be a strict ordering, as std::sort requires: two null keys, or two equal ones, give false
// both ways. Null keys come first, then kinds in the order of their enumeration, and only keys of
// one kind reach the rules per key path.
bool ZVStatistics::keyComesBefore(const ZVStatisticsGroupingKeyPath* keyPath, const ZVStatisticsGroupKey& a,
                                  const ZVStatisticsGroupKey& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && !b.isNull();
    if (a.kind() != b.kind())
        return a.kind() < b.kind();
    auto byID = [](const ZVStatisticsGroupKey& x, const ZVStatisticsGroupKey& y) {
        const QBDatabaseObject* ox = x.object();
        const QBDatabaseObject* oy = y.object();
        if (ox && oy)
            return ox->ID() < oy->ID();
        return x.text() < y.text();
    };
    // Periods run from newest to oldest, but a bar chart takes them from oldest to newest.
    if (keyPath == K::periodKeyPath())
        return barChart_ ? a.dateMilliseconds() < b.dateMilliseconds() : a.dateMilliseconds() > b.dateMilliseconds();
    if (keyPath == K::taxesRateKeyPath()) {
        // The same reversal applies to rates: 20 comes before 10, except in a bar chart.
        const int order = a.decimal().compare(b.decimal());
        return barChart_ ? order < 0 : order > 0;
    }
    if (keyPath == K::categoryKeyPath() || keyPath == K::ownerKeyPath() || keyPath == K::accountKeyPath()) {
        // Copies (shared, so cheap): the second lookup may grow the cache and move the first.
        const QList<qsizetype> pa = indexPathOf(a);
        const QList<qsizetype> pb = indexPathOf(b);
        // Paths compare level by level: 0, 2 comes before 1, and 1 comes before 1, 0, so a parent
        // precedes its children.
        if (pa != pb)
            return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end());
        return byID(a, b);
    }
    if (keyPath == K::currencyKeyPath()) {
        const auto* ca = dynamic_cast<const ZVCurrency*>(a.object());
        const auto* cb = dynamic_cast<const ZVCurrency*>(b.object());
        if (ca && cb && ca->index() != cb->index())
            return ca->index() < cb->index();
        return byID(a, b);
    }
    // Orders transactions by the same rule as orderOfTransactionKeys, which reads the values once
    // per key. Change both together.
    if (keyPath == K::transactionKeyPath()) {
        const auto* ta = dynamic_cast<const ZVTransaction*>(a.object());
        const auto* tb = dynamic_cast<const ZVTransaction*>(b.object());
        if (!ta || !tb)
            return byID(a, b);
        const bool valueDate = report_ && report_->usesValueDate();
        const QDateTime da = valueDate ? ta->valueDate() : ta->date();
        const QDateTime db = valueDate ? tb->valueDate() : tb->date();
        if (da != db)
            return da > db;
        const int order = compareTexts(ta->name(), tb->name());
        return order != 0 ? order < 0 : byID(a, b);
    }
    return compareTexts(a.text(), b.text()) < 0;
}
