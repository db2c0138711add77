/*
 * Sums splits into a tree of groups and turns the sums into the figures a report reads. A split
 * enters at the top through analyseSplit(), is added to every item on its way down and finds or
 * makes a child at each level, with one branch per owner. Sums wait in buckets, one per owner
 * share, until finalize() multiplies them out and sorts the children. copyAnalysisOf() must come
 * before finalize(), since it copies the buckets, and divideAmountsBy() after it, since it divides
 * the final amounts.
 */
#include "reports/ZVStatisticsItem.h"

#include <algorithm>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVOwner.h"
#include "accounts/ZVPerson.h"
#include "reports/ZVReport.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"

using K = ZVStatisticsGroupingKeyPath;

namespace {

// Limits how many parent groups analyseOwners() collects above one person.
constexpr int MaxDepth = 1000;

// A zero rate converts nothing: the amount is added unconverted.
bool hasRate(const ZVCurrency* currency)
{
    return currency && ZVAmountArithmetic::isRate(currency->changeRate());
}


// A rate of 0.055 becomes 5.5, which a locale with a decimal comma shows as 5,5 followed by its
// percent sign. The rounding to two decimals touches the title alone; the key keeps the exact
// rate.
QString percentText(const QBDecimal& rate, const QLocale& locale)
{
    const QBDecimal percent = rate.decimalNumberByMultiplyingByPowerOf10(2).decimalNumberByRoundingAccordingToBehavior(
        QBDecimalBehavior::plain(2));
    QString text = percent.toString();
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text + locale.percent();
}

} // namespace

ZVStatisticsItem::ZVStatisticsItem(ZVStatistics* statistics, const ZVStatisticsGroupingKeyPath* groupingKeyPath,
                                   ZVStatisticsItem* parent, QString ID, QString title, QImage icon,
                                   ZVStatisticsGroupKey key)
    : statistics_(statistics)
    , groupingKeyPath_(groupingKeyPath)
    , parent_(parent)
    , ID_(std::move(ID))
    , title_(std::move(title))
    , icon_(std::move(icon))
    , key_(std::move(key))
{
    // A currency group counts in its own currency, and everything below it inherits that one
    // through the parent; the top item takes the report's. The choice has to be made before the
    // first split arrives, because addSplit() converts into it and the sums hold no currency of
    // their own.
    if (auto* currency = dynamic_cast<ZVCurrency*>(key_.object()))
        currency_ = currency;
    else if (parent_)
        currency_ = parent_->currency_;
    else if (statistics_ && statistics_->report())
        currency_ = statistics_->report()->currency();
    // Read from the copy now; the document's object is only used on the main thread.
    originalCurrency_ = currency_ ? static_cast<ZVCurrency*>(currency_->originalObject()) : nullptr;
}

ZVStatisticsItem::~ZVStatisticsItem() = default;

// A subset of the names that valueForKeyPath() answers: the taxes and the ratios can be asked for
// but are not listed here.
const QStringList& ZVStatisticsItem::valueKeyPaths()
{
    static const QStringList keyPaths{QStringLiteral("expense"), QStringLiteral("expenseWithoutTaxes"),
                                      QStringLiteral("income"),  QStringLiteral("incomeWithoutTaxes"),
                                      QStringLiteral("total"),   QStringLiteral("totalWithoutTaxes")};
    return keyPaths;
}

// The null key and the two sentinels give an invalid variant, and so does an object key whose
// document object was deleted before the hand-over.
QVariant ZVStatisticsItem::representedObject() const
{
    switch (key_.kind()) {
    case ZVStatisticsGroupKey::Kind::Date:
        return key_.date();
    case ZVStatisticsGroupKey::Kind::Object:
        return key_.object() ? qbWrap(key_.object()) : QVariant();
    case ZVStatisticsGroupKey::Kind::Text:
        return key_.text();
    case ZVStatisticsGroupKey::Kind::Decimal:
        return QVariant::fromValue(key_.decimal());
    default:
        return QVariant();
    }
}

namespace {
// Built from the list at the first request and then kept, so it must not be asked for while splits
// are still being added: later ones would be missing. The list may name a transaction several
// times, and the set removes the repeats. As const getters fill it, an item should be read by one
// thread at a time.
const QSet<ZVTransaction*>& setOf(const std::vector<ZVTransaction*>& list, std::optional<QSet<ZVTransaction*>>& set)
{
    if (!set) {
        set.emplace();
        set->reserve(qsizetype(list.size()));
        for (ZVTransaction* transaction : list)
            set->insert(transaction);
    }
    return *set;
}
} // namespace

const QSet<ZVTransaction*>& ZVStatisticsItem::expenseTransactions() const
{
    return setOf(expenseTransactionsList_, expenseTransactions_);
}

const QSet<ZVTransaction*>& ZVStatisticsItem::incomeTransactions() const
{
    return setOf(incomeTransactionsList_, incomeTransactions_);
}

// A transaction with splits on both sides is in both sets but appears once in the union.
QSet<ZVTransaction*> ZVStatisticsItem::transactions() const
{
    return expenseTransactions() | incomeTransactions();
}

// Finds the child for a key, or makes it with its ID, title and icon. These are worked out once,
// when the first split of the group arrives; later splits cost a lookup.
ZVStatisticsItem* ZVStatisticsItem::itemForKey(const ZVStatisticsGroupKey& key,
                                               const ZVStatisticsGroupingKeyPath* groupingKeyPath)
{
    // Splits come transaction by transaction: the child of the last split is often the one.
    if (lastFound_ && lastFound_->key_ == key)
        return lastFound_;
    // objectKey() turns a missing object into the null key, which is of another kind, so the table
    // by object holds no null pointer and the group without an object lives in the other table.
    const bool byObject = key.kind() == ZVStatisticsGroupKey::Kind::Object;
    if (ZVStatisticsItem* found = byObject ? itemsByObject_.value(key.object()) : itemsByKey_.value(key))
        return lastFound_ = found;
    QString part;
    QString title;
    QImage icon;
    ZVStatistics& statistics = *statistics_;
    // Null for keys of other kinds. The casts below then give null too, which leads to the
    // placeholder title and an empty ID part.
    QBDatabaseObject* object = key.object();
    if (groupingKeyPath == K::periodKeyPath()) {
        if (!key.isNull()) {
            // The day is taken in the statistics' time zone, so a period starting there on 1 March
            // 2024 gives the part 20240301.
            part = statistics.dayOf(key.date()).toString(QStringLiteral("yyyyMMdd"));
            title = statistics.periodTitle(key.date());
        } else {
            title = QStringLiteral("");
        }
    } else if (groupingKeyPath == K::categoryKeyPath()) {
        if (const auto* category = dynamic_cast<const ZVCategory*>(object)) {
            part = category->ID();
            title = category->name();
            icon = statistics.iconOf(category, [category] { return category->icon(); });
        } else {
            title = statistics.options().noCategoryTitle;
        }
    } else if (groupingKeyPath == K::ownerKeyPath() || groupingKeyPath == K::accountKeyPath()) {
        if (const auto* node = dynamic_cast<const ZVAbstractAccount*>(object)) {
            part = node->ID();
            title = node->name();
            icon = statistics.iconOf(node, [node] { return node->roundedIcon(); });
        } else {
            title = statistics.options().noPersonTitle;
        }
    } else if (groupingKeyPath == K::currencyKeyPath()) {
        if (const auto* currency = dynamic_cast<const ZVCurrency*>(object)) {
            part = currency->ID();
            title = currency->symbol();
        }
    } else if (groupingKeyPath == K::transactionKeyPath()) {
        if (const auto* transaction = dynamic_cast<const ZVTransaction*>(object)) {
            part = transaction->ID();
            const bool valueDate = statistics.report() && statistics.report()->usesValueDate();
            title = QStringLiteral("%1 - %2").arg(
                statistics.shortDate(valueDate ? transaction->valueDate() : transaction->date()), transaction->name());
        }
    } else if (groupingKeyPath == K::taxesRateKeyPath()) {
        part = key.text();
        title = percentText(key.decimal(), statistics.options().locale);
    } else {
        part = key.text();
        title = key.text();
    }
    // IDs are paths from the top: below an item with the ID 20240301, a category with the ID c7
    // becomes 20240301.c7. An item with an empty ID adds no leading dot.
    const QString childID = ID_.isEmpty() ? part : ID_ + QLatin1Char('.') + part;
    auto child = std::make_unique<ZVStatisticsItem>(statistics_, groupingKeyPath, this, childID, title, icon, key);
    ZVStatisticsItem* made = child.get();
    // This list owns the children and keeps the order they were made in; items_ holds plain
    // pointers to them, which sortChildren() may rearrange freely.
    ownedItems_.push_back(std::move(child));
    // An object key is identified by its object alone: a smaller table than of whole keys.
    if (byObject)
        itemsByObject_.insert(key.object(), made);
    else
        itemsByKey_.insert(key, made);
    items_.append(made);
    return lastFound_ = made;
}

// The item is shown here but not owned, so the caller must keep it alive. finalize() and
// adoptDocumentObjects() follow the owned children and do not reach it, whereas divideAmountsBy()
// follows items_ and does. Put in before finalize(), it would be sorted among the other children.
void ZVStatisticsItem::insertItemAtFront(ZVStatisticsItem* item)
{
    items_.prepend(item);
}

// Adds the split to this item first, then hands it to the child of the next level, which does the
// same. The level is an index into keyPaths, and the descent ends when it runs past the last one.
// The ratio is the product of the owner shares met so far.
void ZVStatisticsItem::analyseSplit(ZVStatisticsSplit& split,
                                    const QList<const ZVStatisticsGroupingKeyPath*>& keyPaths, qsizetype level,
                                    const QBDecimal& ratio)
{
    addSplit(split, ratio);
    if (level >= keyPaths.size())
        return;
    const ZVStatisticsGroupingKeyPath* keyPath = keyPaths[level];
    if (keyPath == K::categoryKeyPath()) {
        analyseCategory(split, keyPaths, level, ratio);
        return;
    }
    if (keyPath == K::ownerKeyPath()) {
        analyseOwners(split, keyPaths, level, ratio);
        return;
    }
    const ZVAbstractTransactionSplit* stored = split.split->split;
    ZVTransaction* transaction = split.transaction;
    ZVStatisticsGroupKey key;
    if (keyPath == K::periodKeyPath()) {
        // Without a transaction or a period start the key stays null, so the split is still
        // counted, in a group of its own kind, and the children go on adding up to this item.
        if (transaction) {
            const bool valueDate = statistics_->report() && statistics_->report()->usesValueDate();
            if (const std::optional<QDateTime> start
                = statistics_->periodStartForDate(valueDate ? transaction->valueDate() : transaction->date()))
                key = ZVStatisticsGroupKey::dateKey(*start);
        }
    } else if (keyPath == K::accountKeyPath()) {
        key = ZVStatisticsGroupKey::objectKey(transaction ? transaction->account() : nullptr);
    } else if (keyPath == K::currencyKeyPath()) {
        key = ZVStatisticsGroupKey::objectKey(transaction && transaction->account() ? transaction->account()->currency()
                                                                                      : nullptr);
    } else if (keyPath == K::transactionKeyPath()) {
        key = ZVStatisticsGroupKey::objectKey(transaction);
    } else if (keyPath == K::taxesRateKeyPath()) {
        const QBDecimal rate = stored->taxesRate();
        // A not-a-number rate joins the group of rate zero instead of opening another one.
        key = ZVStatisticsGroupKey::decimalKey(rate.isNaN() ? QBDecimal::zero() : rate);
    } else if (keyPath == K::commentKeyPath()) {
        key = ZVStatisticsGroupKey::textKey(stored->comment());
    } else if (keyPath == K::projectKeyPath()) {
        key = ZVStatisticsGroupKey::textKey(stored->project());
    } else if (keyPath == K::taxesCategoryKeyPath()) {
        key = ZVStatisticsGroupKey::textKey(stored->taxesCategory());
    } else if (transaction && keyPath == K::transactionNameKeyPath()) {
        key = ZVStatisticsGroupKey::textKey(transaction->name());
    } else if (transaction && keyPath == K::transactionCommentKeyPath()) {
        key = ZVStatisticsGroupKey::textKey(transaction->comment());
    } else if (transaction && keyPath == K::transactionPayeeKeyPath()) {
        key = ZVStatisticsGroupKey::textKey(transaction->payee());
    } else if (transaction && keyPath == K::transactionTypeKeyPath()) {
        key = ZVStatisticsGroupKey::textKey(transaction->type());
    } else if (transaction && keyPath == K::transactionNumberKeyPath()) {
        key = ZVStatisticsGroupKey::textKey(transaction->number());
    } else if (keyPath->isTextKeyPath()) {
        // Reached when a level reads its text from the transaction and there is none: the split
        // joins those whose text is empty.
        key = ZVStatisticsGroupKey::textKey(QString());
    }
    itemForKey(key, keyPath)->analyseSplit(split, keyPaths, level + 1, ratio);
}

// When the report groups by parent, each group above the category becomes an item on the way down.
// Those groups get the split through addSplit() alone; the last item runs analyseSplit(), so the
// next grouping levels hang below the category and not below its groups as well.
void ZVStatisticsItem::analyseCategory(ZVStatisticsSplit& split,
                                       const QList<const ZVStatisticsGroupingKeyPath*>& keyPaths, qsizetype level,
                                       const QBDecimal& ratio)
{
    ZVCategory* category = split.split->split->category();
    ZVStatisticsItem* at = this;
    if (statistics_->report() && statistics_->report()->groupsByParent() && category) {
        for (ZVCategory* ancestor : statistics_->categoryAncestorsOf(category)) {
            at = at->itemForKey(ZVStatisticsGroupKey::objectKey(ancestor), K::categoryKeyPath());
            at->addSplit(split, ratio);
        }
    }
    at->itemForKey(ZVStatisticsGroupKey::objectKey(category), K::categoryKeyPath())
        ->analyseSplit(split, keyPaths, level + 1, ratio);
}

// Sends the split down once per owner, each time with that owner's share. With two owners at 0.5,
// both branches count the split at half its amount, while this item has already taken it whole. A
// second owner level would multiply again, to 0.25. A split without owners goes no deeper and
// stays in this item's sums.
void ZVStatisticsItem::analyseOwners(ZVStatisticsSplit& split,
                                     const QList<const ZVStatisticsGroupingKeyPath*>& keyPaths, qsizetype level,
                                     const QBDecimal& ratio)
{
    // The account's owners, or the split's own rows.
    for (const ZVOwner* owner : split.split->split->owners()) {
        if (!owner)
            continue;
        // Unrounded: each share's sums are multiplied once, when finalized.
        const QBDecimal share = ratio * statistics_->countable(owner->ratio());
        ZVStatisticsItem* at = this;
        if (statistics_->report() && statistics_->report()->groupsByParent()) {
            // Walking upwards and prepending puts the outermost group first, the order in which
            // the items are nested. The walk ends at a parent that is not an account, at the depth
            // limit or at a node already collected, so a loop among the parents cannot hold it.
            QList<ZVAbstractAccount*> groups;
            const ZVAbstractAccount* person = owner->person();
            for (auto* node = person ? dynamic_cast<ZVAbstractAccount*>(person->parent()) : nullptr;
                 node && groups.size() < MaxDepth && !groups.contains(node);
                 node = dynamic_cast<ZVAbstractAccount*>(node->parent()))
                groups.prepend(node);
            for (ZVAbstractAccount* group : std::as_const(groups)) {
                at = at->itemForKey(ZVStatisticsGroupKey::objectKey(group), K::ownerKeyPath());
                at->addSplit(split, share);
            }
        }
        // An owner without a person gets the null key, and so the group titled for no person.
        at->itemForKey(ZVStatisticsGroupKey::objectKey(owner->person()), K::ownerKeyPath())
            ->analyseSplit(split, keyPaths, level + 1, share);
    }
}

// Multiplies by the source's rate over this item's: 10 in a currency of rate 1.5 becomes 30 in one
// of rate 0.5, as the quotient is 3. With the same currency on both sides, or a currency or rate
// missing on either, the amount is returned as it came.
QBDecimal ZVStatisticsItem::converted(const QBDecimal& amount, const ZVCurrency* from) const
{
    if (from && currency_ && from != currency_ && hasRate(from) && hasRate(currency_)
        && !currency_->changeRate().isZero()) {
        return amount.decimalNumberByMultiplyingBy(statistics_->rateQuotient(from, currency_), currency_);
    }
    return amount;
}

// Keeps one set of sums per distinct ratio, so that splits of equal share are added up before
// anything is multiplied. The reference points into a vector, and a later call that adds a bucket
// may move it, so it must not be kept across calls.
ZVStatisticsItemAmounts& ZVStatisticsItem::bucketForRatio(const QBDecimal& ratio)
{
    for (Bucket& bucket : buckets_) {
        if (bucket.ratio == ratio)
            return bucket.amounts;
    }
    buckets_.push_back(Bucket{ratio, {}});
    return buckets_.back().amounts;
}

// The result is stored in the split, so a path of items in one currency converts once. A currency
// group further down asks for another currency and the work is redone from the original amounts,
// not from the converted ones, so roundings do not pile up.
void ZVStatisticsItem::convertInto(ZVStatisticsSplit& split) const
{
    if (split.hasConverted && split.convertedInto == currency_)
        return;
    split.convertedInto = currency_;
    // An item may have no currency, so the null pointer alone could not tell a finished conversion
    // from one not yet made.
    split.hasConverted = true;
    split.convertedAmount = converted(split.amount, split.accountCurrency);
    // A not-a-number amount without taxes means none is known, and the full amount stands in for
    // it: such a split adds no taxes.
    split.convertedWithoutTaxes
        = split.withoutTaxes.isNaN() ? split.convertedAmount : converted(split.withoutTaxes, split.accountCurrency);
}

// Expenses are kept as positive sums. An amount of -12 adds 12 to the expense and 12 adds 12 to
// the income; for a refund, -12 takes 12 off the income and 12 takes 12 off the expense. Zero is
// not negative, so it goes to the income side, or to the expense side for a refund.
void ZVStatisticsItem::addSplit(ZVStatisticsSplit& split, const QBDecimal& ratio)
{
    ++numberOfSplits_;
    convertInto(split);
    const QBDecimal& amount = split.convertedAmount;
    const QBDecimal& withoutTaxes = split.convertedWithoutTaxes;
    ZVStatisticsItemAmounts& bucket = bucketForRatio(statistics_->countable(ratio));
    const bool refund = split.refund;
    const QBCurrencyProtocol* currency = currency_;
    bool expenseSide = true;
    if (!refund && amount.isNegative()) {
        bucket.expense = bucket.expense.decimalNumberByAdding(amount.absoluteDecimalNumber(), currency);
    } else if (!refund) {
        bucket.income = bucket.income.decimalNumberByAdding(amount, currency);
        expenseSide = false;
    } else if (amount.isNegative()) {
        bucket.income = bucket.income.decimalNumberBySubtracting(amount.absoluteDecimalNumber(), currency);
        expenseSide = false;
    } else {
        bucket.expense = bucket.expense.decimalNumberBySubtracting(amount, currency);
    }
    // Comparing with the last one listed skips the repeats from consecutive splits of one
    // transaction without a set per item; setOf() removes the others. A split without an original
    // transaction counts in the sums but is not listed.
    ZVTransaction*& last = expenseSide ? lastExpenseTransaction_ : lastIncomeTransaction_;
    if (split.original && split.original != last) {
        (expenseSide ? expenseTransactionsList_ : incomeTransactionsList_).push_back(split.original);
        last = split.original;
    }
    // By its own sign, whatever the sign of the amount.
    if (!refund && withoutTaxes.isNegative())
        bucket.expenseWithoutTaxes
            = bucket.expenseWithoutTaxes.decimalNumberByAdding(withoutTaxes.absoluteDecimalNumber(), currency);
    else if (!refund)
        bucket.incomeWithoutTaxes = bucket.incomeWithoutTaxes.decimalNumberByAdding(withoutTaxes, currency);
    else if (withoutTaxes.isNegative())
        bucket.incomeWithoutTaxes
            = bucket.incomeWithoutTaxes.decimalNumberBySubtracting(withoutTaxes.absoluteDecimalNumber(), currency);
    else
        bucket.expenseWithoutTaxes = bucket.expenseWithoutTaxes.decimalNumberBySubtracting(withoutTaxes, currency);
}

// Repeats the whole subtree below this item, so a second tree of the same groups needs no second
// pass over the splits. The sums are copied as they are, hence both top items must have the same
// currency. The copied children are not entered in the lookup tables, so no split may be analysed
// into the copy afterwards.
void ZVStatisticsItem::copyAnalysisOf(const ZVStatisticsItem& source)
{
    numberOfSplits_ = source.numberOfSplits_;
    expenseTransactionsList_ = source.expenseTransactionsList_;
    incomeTransactionsList_ = source.incomeTransactionsList_;
    lastExpenseTransaction_ = source.lastExpenseTransaction_;
    lastIncomeTransaction_ = source.lastIncomeTransaction_;
    buckets_ = source.buckets_;
    // Below Total, the ID Total.20240301 loses its first 6 characters and gives 20240301. Cutting
    // by length keeps a part that holds a dot itself, such as the rate 0.055, in one piece.
    for (const ZVStatisticsItem* from : source.items_) {
        // The same path below a different ID: "Total.x" becomes "Average.x".
        const QString part = source.ID_.isEmpty() ? from->ID_ : from->ID_.mid(source.ID_.size() + 1);
        const QString childID = ID_.isEmpty() ? part : ID_ + QLatin1Char('.') + part;
        auto child = std::make_unique<ZVStatisticsItem>(statistics_, from->groupingKeyPath_, this, childID, from->title_,
                                                        from->icon_, from->key_);
        ZVStatisticsItem* made = child.get();
        ownedItems_.push_back(std::move(child));
        items_.append(made);
        made->copyAnalysisOf(*from);
    }
}

void ZVStatisticsItem::sortChildren()
{
    if (items_.size() < 2)
        return;
    // Pointers into the children themselves, which stay where they are while the list of pointers
    // to them is rebuilt.
    QList<const ZVStatisticsGroupKey*> keys;
    keys.reserve(items_.size());
    for (const ZVStatisticsItem* child : std::as_const(items_))
        keys.append(&child->key_);
    // Siblings share one level (by parent, category groups and categories alike).
    const std::vector<qsizetype> order = statistics_->orderOfKeys(items_.first()->groupingKeyPath_, keys);
    // The order lists old positions: with children A, B, C, the order 2, 0, 1 gives C, A, B. It
    // must name each position once, or a child would be lost or shown twice.
    QList<ZVStatisticsItem*> sorted;
    sorted.reserve(items_.size());
    for (qsizetype position : order)
        sorted.append(items_[position]);
    items_ = std::move(sorted);
}

// Must run once, after the last split. It empties the buckets and the lookup tables, so a second
// run would replace the amounts with empty sums, and a split analysed later would get a second
// child for a key already present.
void ZVStatisticsItem::finalize()
{
    ZVStatisticsItemAmounts final;
    const QBCurrencyProtocol* currency = currency_;
    // One multiplication per share and sum: three splits of 0.01 held at one half give 0.03 * 0.5
    // = 0.015, rounded at most once, where split by split 0.005 could be rounded three times.
    auto addShare = [currency](QBDecimal& sum, const QBDecimal& value, const QBDecimal& ratio) {
        sum = sum.decimalNumberByAdding(value.decimalNumberByMultiplyingBy(ratio, currency), currency);
    };
    for (const Bucket& bucket : buckets_) {
        addShare(final.expense, bucket.amounts.expense, bucket.ratio);
        addShare(final.expenseWithoutTaxes, bucket.amounts.expenseWithoutTaxes, bucket.ratio);
        addShare(final.income, bucket.amounts.income, bucket.ratio);
        addShare(final.incomeWithoutTaxes, bucket.amounts.incomeWithoutTaxes, bucket.ratio);
    }
    finalAmounts_ = final;
    buckets_.clear();
    // clear() alone keeps the capacity, which would stay allocated in each item for as long as the
    // tree lives.
    buckets_.shrink_to_fit();
    // Children are only looked up while splits are analysed.
    itemsByKey_ = {};
    itemsByObject_ = {};
    lastFound_ = nullptr;
    // In the order made, which is the order in memory: a large level is walked once
    // through, not hopping in sibling order.
    for (const std::unique_ptr<ZVStatisticsItem>& child : ownedItems_)
        child->finalize();
    sortChildren();
}

// Divides each item by itself, so 120 over 4 groups becomes 30. Where the currency rounds to
// cents, children need not add up to their parent any more: 10 and 10 over 3 give 3.33 each, their
// parent 6.67.
void ZVStatisticsItem::divideAmountsBy(const QBDecimal& divisor)
{
    if (finalAmounts_) {
        const QBCurrencyProtocol* currency = currency_;
        auto divide = [&](QBDecimal& value) { value = value.decimalNumberByDividingBy(divisor, currency); };
        divide(finalAmounts_->expense);
        divide(finalAmounts_->expenseWithoutTaxes);
        divide(finalAmounts_->income);
        divide(finalAmounts_->incomeWithoutTaxes);
    }
    for (ZVStatisticsItem* child : std::as_const(items_))
        child->divideAmountsBy(divisor);
}

QBDecimal ZVStatisticsItem::finalValue(QBDecimal ZVStatisticsItemAmounts::*field) const
{
    // Until finalize() has run there is no amount, and not-a-number keeps that apart from a true
    // zero.
    return finalAmounts_ ? (*finalAmounts_).*field : QBDecimal::notANumber();
}

QBDecimal ZVStatisticsItem::expense() const { return finalValue(&ZVStatisticsItemAmounts::expense); }
QBDecimal ZVStatisticsItem::expenseWithoutTaxes() const { return finalValue(&ZVStatisticsItemAmounts::expenseWithoutTaxes); }
QBDecimal ZVStatisticsItem::income() const { return finalValue(&ZVStatisticsItemAmounts::income); }
QBDecimal ZVStatisticsItem::incomeWithoutTaxes() const { return finalValue(&ZVStatisticsItemAmounts::incomeWithoutTaxes); }

QBDecimal ZVStatisticsItem::total() const
{
    // The expense is a positive sum, so it is subtracted: an income of 100 and an expense of 30
    // give 70.
    return income().decimalNumberBySubtracting(std::optional<QBDecimal>(expense()), currency_);
}

QBDecimal ZVStatisticsItem::totalWithoutTaxes() const
{
    return incomeWithoutTaxes().decimalNumberBySubtracting(std::optional<QBDecimal>(expenseWithoutTaxes()), currency_);
}

QBDecimal ZVStatisticsItem::taxesOnPurchases() const
{
    return expense().decimalNumberBySubtracting(std::optional<QBDecimal>(expenseWithoutTaxes()), currency_);
}

QBDecimal ZVStatisticsItem::taxesOnSales() const
{
    return income().decimalNumberBySubtracting(std::optional<QBDecimal>(incomeWithoutTaxes()), currency_);
}

// Comes to the taxes on sales less those on purchases. With an income of 240 (200 without taxes)
// and an expense of 120 (100 without), the totals are 120 and 100, which leaves 20, the same as 40
// - 20.
QBDecimal ZVStatisticsItem::taxes() const
{
    return total().decimalNumberBySubtracting(std::optional<QBDecimal>(totalWithoutTaxes()), currency_);
}

// This item's part of its parent's value, as a fraction. It is zero for an item without a parent
// or not yet finalized, and when the parent's value is zero or not a number, so the division at
// the end has a usable divisor.
QBDecimal ZVStatisticsItem::ratioOf(QBDecimal (ZVStatisticsItem::*value)() const) const
{
    if (!parent_ || !finalAmounts_)
        return QBDecimal::zero();
    const QBDecimal parentValue = (parent_->*value)();
    if (parentValue.isNaN() || parentValue.isZero())
        return QBDecimal::zero();
    QBDecimal own = (this->*value)();
    // A currency group and its parent may count in different currencies, so its own value is
    // converted first: 50 at rate 2 is 100 at rate 1, and against a parent of 400 the ratio is
    // 0.25. The rates are read at the time of the call.
    const ZVCurrency* target = parent_->currency_;
    if (currency_ && target && currency_ != target && hasRate(currency_) && hasRate(target)
        && !target->changeRate().isZero())
        own = own.decimalNumberByMultiplyingBy(currency_->changeRate() / target->changeRate(), target);
    return own / parentValue;
}

QBDecimal ZVStatisticsItem::expenseRatio() const { return ratioOf(&ZVStatisticsItem::expense); }
QBDecimal ZVStatisticsItem::expenseWithoutTaxesRatio() const { return ratioOf(&ZVStatisticsItem::expenseWithoutTaxes); }
QBDecimal ZVStatisticsItem::incomeRatio() const { return ratioOf(&ZVStatisticsItem::income); }
QBDecimal ZVStatisticsItem::incomeWithoutTaxesRatio() const { return ratioOf(&ZVStatisticsItem::incomeWithoutTaxes); }

QBDecimal ZVStatisticsItem::valueForKeyPath(const QString& keyPath) const
{
    static const QHash<QString, QBDecimal (ZVStatisticsItem::*)() const> values{
        {QStringLiteral("expense"), &ZVStatisticsItem::expense},
        {QStringLiteral("expenseWithoutTaxes"), &ZVStatisticsItem::expenseWithoutTaxes},
        {QStringLiteral("income"), &ZVStatisticsItem::income},
        {QStringLiteral("incomeWithoutTaxes"), &ZVStatisticsItem::incomeWithoutTaxes},
        {QStringLiteral("total"), &ZVStatisticsItem::total},
        {QStringLiteral("totalWithoutTaxes"), &ZVStatisticsItem::totalWithoutTaxes},
        {QStringLiteral("taxesOnPurchases"), &ZVStatisticsItem::taxesOnPurchases},
        {QStringLiteral("taxesOnSales"), &ZVStatisticsItem::taxesOnSales},
        {QStringLiteral("taxes"), &ZVStatisticsItem::taxes},
        {QStringLiteral("expenseRatio"), &ZVStatisticsItem::expenseRatio},
        {QStringLiteral("expenseWithoutTaxesRatio"), &ZVStatisticsItem::expenseWithoutTaxesRatio},
        {QStringLiteral("incomeRatio"), &ZVStatisticsItem::incomeRatio},
        {QStringLiteral("incomeWithoutTaxesRatio"), &ZVStatisticsItem::incomeWithoutTaxesRatio},
    };
    // An unknown name finds no entry and gives a null member pointer, answered with not-a-number.
    // A new value has to be entered in the table above to be reachable by name.
    const auto value = values.value(keyPath);
    return value ? (this->*value)() : QBDecimal::notANumber();
}

// Swaps the pointers used while computing for the document's own, here and in all owned items
// below. The amounts are left as they are, even when the currency was deleted and becomes null.
void ZVStatisticsItem::adoptDocumentObjects()
{
    key_.adoptDocumentObject();
    currency_ = originalCurrency_ && !originalCurrency_->isDeleted() ? originalCurrency_ : nullptr;
    auto dropDeleted = [](std::vector<ZVTransaction*>& transactions, std::optional<QSet<ZVTransaction*>>& set) {
        // The flag is read through the pointer, so a transaction deleted meanwhile must still be
        // in memory at this point.
        std::erase_if(transactions, [](const ZVTransaction* transaction) { return transaction->isDeleted(); });
        // A set built earlier could still hold the dropped transactions; the next request builds
        // it again from the shortened list.
        set.reset();
    };
    dropDeleted(expenseTransactionsList_, expenseTransactions_);
    dropDeleted(incomeTransactionsList_, incomeTransactions_);
    // Its own children, in the order made (Total and Average in the root are the statistics').
    for (const std::unique_ptr<ZVStatisticsItem>& child : ownedItems_)
        child->adoptDocumentObjects();
}
