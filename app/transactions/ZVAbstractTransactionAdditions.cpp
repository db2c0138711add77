/*
 * Rewrites the comparisons inside predicates on transactions and splits so that missing texts,
 * times of day, tiny amount differences, missing colours and empty split lists give the expected
 * match, and averages balances over past years or months. Both predicate functions register the
 * custom comparisons first, then pass each leaf to a chooser that picks a rule by key path; a rule
 * that does not apply returns nothing and the leaf stays as it was. Both averages read dates
 * through the same key path reader, shrink the number of periods to what the history covers, and
 * sum converted transaction values before dividing. An average is missing, rather than zero, when
 * the key path is unknown, no date is valid or no whole period is covered.
 */
#include "transactions/ZVAbstractTransactionAdditions.h"

#include <QColor>
#include <QDateTime>

#include <cmath>
#include <functional>

#include "platform/QBCurrencyProtocol.h"
#include "accounts/ZVCategory.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVModelSupport.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace ZVAbstractTransactionAdditions {

namespace {

using A = ZVAmountArithmetic;
using DateReader = std::function<QDateTime(const ZVTransaction&)>;

// Only the transaction's own dates can be read: a stored key path names no other member.
std::optional<DateReader> dateReader(const QString& keyPath)
{
    if (keyPath == u"date")
        return DateReader([](const ZVTransaction& row) { return row.date(); });
    if (keyPath == u"valueDate")
        return DateReader([](const ZVTransaction& row) { return row.valueDate(); });
    qCWarning(lcZVModel) << "An average balance names an unknown date key path:" << keyPath;
    return std::nullopt;
}

// Null rows and invalid dates are passed over; with no valid date left the result is empty and the
// callers give no average. The status is not looked at, so a canceled row can still mark where the
// history begins.
std::optional<QDateTime> earliestDate(const QList<ZVTransaction*>& transactions, const DateReader& read)
{
    std::optional<QDateTime> earliest;
    for (const ZVTransaction* row : transactions) {
        if (!row)
            continue;
        const QDateTime date = read(*row);
        if (date.isValid() && (!earliest || date < *earliest))
            earliest = date;
    }
    return earliest;
}

// How many of the last periods before the reference start on or after the earliest date.
int periodCount(int asked, const QDateTime& earliest, const std::function<QDateTime(int)>& moved)
{
    // Walks from the oldest period towards the reference until one starts no earlier than the
    // history. Asked for 3 months before 1 June with a first transaction on 20 April, -3 (1 March)
    // and -2 (1 April) start too early and -1 (1 May) holds, so the count is 1: the partly covered
    // April is dropped. Zero means that no period fits, and a negative request comes back
    // negative, which is why the callers test for zero or less.
    int k = -asked;
    while (k < 0 && moved(k) < earliest)
        ++k;
    return -k;
}

// Decides which rows enter a sum: a canceled transaction adds nothing, while every other status
// counts.
bool counts(const ZVTransaction* row)
{
    return row && row->status() != ZVTransactionStatus::canceledStatus();
}

using P = QBPredicate;
using E = QBExpression;

// Builds the direct form, key path on the left and constant on the right. An invalid variant as
// the value makes it a test against none, which the text rule relies on.
P compare(const QString& keyPath, P::PredicateOperatorType type, const QVariant& value)
{
    return P::comparisonPredicate(E::expressionForKeyPath(keyPath), E::expressionForConstantValue(value),
                                  P::DirectPredicateModifier, type);
}

// As compare, but over a to-many key path: it holds as soon as one element satisfies the
// comparison, and therefore never for an empty list.
P compareAny(const QString& keyPath, P::PredicateOperatorType type, const QVariant& value)
{
    return P::comparisonPredicate(E::expressionForKeyPath(keyPath), E::expressionForConstantValue(value),
                                  P::AnyPredicateModifier, type);
}

// An invalid QColor counts as missing like an absent value, because a transaction without a
// highlight hands out a default-constructed colour rather than none.
bool isMissingColor(const QVariant& value)
{
    return !value.isValid() || value.isNull() || !value.canConvert<QColor>() || !value.value<QColor>().isValid();
}

void registerComparisons()
{
    // The static initializer runs once per process, however often predicates are rewritten, and
    // C++ makes concurrent first calls wait for it.
    static const bool registered = [] {
        P::registerCustomComparison(SameOrEqualColorSelector, [](const QVariant& left, const QVariant& right) {
            // Two missing colours are equal and a missing one differs from any real one, so a rule
            // asking for no highlight matches transactions that have none.
            if (isMissingColor(left) || isMissingColor(right))
                return isMissingColor(left) && isMissingColor(right);
            return left.value<QColor>() == right.value<QColor>();
        });
        P::registerCustomComparison(SameOrDescendantCategorySelector, [](const QVariant& left, const QVariant& right) {
            const auto* category = dynamic_cast<const ZVCategory*>(qbUnwrap(left));
            const auto* ancestor = dynamic_cast<const ZVCategory*>(qbUnwrap(right));
            // At least one side is none here, so the pointers are equal only when both are: no
            // category matches no category, and nothing else. This also keeps null away from the
            // descendant test below.
            if (!category || !ancestor)
                return category == ancestor;
            return category->isDescendantOfCategory(ancestor);
        });
        return true;
    }();
    Q_UNUSED(registered);
}

bool isEmptyText(const QVariant& value)
{
    return !value.isValid() || value.isNull() || value.toString().isEmpty();
}

// A text may be stored as none or as an empty string, and users of a rule mean the same by both.
// Comparisons for equality and inequality are widened to cover the two forms; other operators,
// other modifiers and custom selectors are declined.
std::optional<P> textRule(const P& leaf, const QString& keyPath, const QVariant& value)
{
    if (leaf.comparisonPredicateModifier() != P::DirectPredicateModifier || !leaf.customSelector().isEmpty())
        return std::nullopt;
    const QString empty = QStringLiteral("");
    switch (leaf.predicateOperatorType()) {
    case P::EqualToPredicateOperatorType:
        // Equality with a real text needs no widening, since neither none nor the empty string can
        // equal it.
        if (!isEmptyText(value))
            return std::nullopt;
        return P::orPredicate({compare(keyPath, P::EqualToPredicateOperatorType, {}),
                               compare(keyPath, P::EqualToPredicateOperatorType, empty)});
    case P::NotEqualToPredicateOperatorType:
        // "Is not empty" must exclude both forms, hence AND where the equality above uses OR.
        if (isEmptyText(value))
            return P::andPredicate({compare(keyPath, P::NotEqualToPredicateOperatorType, {}),
                                    compare(keyPath, P::NotEqualToPredicateOperatorType, empty)});
        // A transaction without the text also "is not X", so none is accepted explicitly instead
        // of depending on how a comparison with none turns out.
        return P::orPredicate({compare(keyPath, P::EqualToPredicateOperatorType, {}),
                               compare(keyPath, P::NotEqualToPredicateOperatorType, value.toString())});
    default:
        return std::nullopt;
    }
}

// Makes a comparison work on whole days, whatever time the constant or the stored date carries.
// With a constant of 15 March 14:30, "before" means before the start of the 15th, "after" means
// after its end, and "equal" spans both bounds inclusively. Using the wrong bound would let "after
// the 15th" match a transaction later on that same day.
std::optional<P> dayRule(const P& leaf, const QString& keyPath, const QVariant& value)
{
    if (leaf.comparisonPredicateModifier() != P::DirectPredicateModifier || !value.canConvert<QDateTime>())
        return std::nullopt;
    const QDateTime day = value.toDateTime();
    if (!day.isValid())
        return std::nullopt;
    const QVariant start = QB::startOfDay(day);
    const QVariant end = QB::endOfDay(day);
    switch (leaf.predicateOperatorType()) {
    case P::LessThanPredicateOperatorType:
        return compare(keyPath, P::LessThanPredicateOperatorType, start);
    case P::LessThanOrEqualToPredicateOperatorType:
        return compare(keyPath, P::LessThanOrEqualToPredicateOperatorType, end);
    case P::GreaterThanPredicateOperatorType:
        return compare(keyPath, P::GreaterThanPredicateOperatorType, end);
    case P::GreaterThanOrEqualToPredicateOperatorType:
        return compare(keyPath, P::GreaterThanOrEqualToPredicateOperatorType, start);
    case P::EqualToPredicateOperatorType:
        return P::andPredicate({compare(keyPath, P::GreaterThanOrEqualToPredicateOperatorType, start),
                                compare(keyPath, P::LessThanOrEqualToPredicateOperatorType, end)});
    case P::NotEqualToPredicateOperatorType:
        return P::orPredicate({compare(keyPath, P::LessThanPredicateOperatorType, start),
                               compare(keyPath, P::GreaterThanPredicateOperatorType, end)});
    default:
        return std::nullopt;
    }
}

// Reads a constant of varying type as a decimal, with not-a-number for anything that is no number.
// The double serves only as a check; the value is parsed from the text, so 0.1 does not pick up
// the binary error of a double.
QBDecimal decimalOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QBDecimal::notANumber();
    if (value.canConvert<QBDecimal>() && value.metaType() == QMetaType::fromType<QBDecimal>())
        return value.value<QBDecimal>();
    bool ok = false;
    const QString text = value.toString();
    const double number = value.toDouble(&ok);
    if (!ok || std::isnan(number))
        return QBDecimal::notANumber();
    return QBDecimal::fromString(text);
}

// Compares amounts with a tolerance, so that a tiny arithmetic remainder does not decide a match.
// The bounds are chosen so that less, equal and greater never overlap and leave no gap: for 10,
// less is up to and including 9.999999999, greater is from 10.000000001 on, and equal lies
// strictly between. Changing one operator's strictness means changing its counterpart as well.
std::optional<P> amountRule(const P& leaf, const QString& keyPath, const QVariant& value)
{
    if (leaf.comparisonPredicateModifier() != P::DirectPredicateModifier || !leaf.customSelector().isEmpty())
        return std::nullopt;
    const QBDecimal v = decimalOf(value);
    if (v.isNaN())
        return std::nullopt;
    static const QBDecimal epsilon = QBDecimal::fromString(QStringLiteral("0.000000001"));
    const QVariant low = QVariant::fromValue(v - epsilon);
    const QVariant high = QVariant::fromValue(v + epsilon);
    switch (leaf.predicateOperatorType()) {
    case P::EqualToPredicateOperatorType:
        return P::andPredicate({compare(keyPath, P::GreaterThanPredicateOperatorType, low),
                                compare(keyPath, P::LessThanPredicateOperatorType, high)});
    case P::NotEqualToPredicateOperatorType:
        return P::orPredicate({compare(keyPath, P::LessThanOrEqualToPredicateOperatorType, low),
                               compare(keyPath, P::GreaterThanOrEqualToPredicateOperatorType, high)});
    case P::LessThanPredicateOperatorType:
        return compare(keyPath, P::LessThanOrEqualToPredicateOperatorType, low);
    case P::LessThanOrEqualToPredicateOperatorType:
        return compare(keyPath, P::LessThanPredicateOperatorType, high);
    case P::GreaterThanPredicateOperatorType:
        return compare(keyPath, P::GreaterThanOrEqualToPredicateOperatorType, high);
    case P::GreaterThanOrEqualToPredicateOperatorType:
        return compare(keyPath, P::GreaterThanPredicateOperatorType, low);
    default:
        return std::nullopt;
    }
}

// Only swaps the selector: both expressions and the modifier are kept, and the new name leads to
// the comparison registered above, which accepts missing colours.
std::optional<P> colorRule(const P& leaf, const QString& keyPath)
{
    if (keyPath != u"highlightColor" || leaf.customSelector() != u"isEqualToColor:")
        return std::nullopt;
    return P::customComparisonPredicate(leaf.leftExpression(), leaf.rightExpression(),
                                        leaf.comparisonPredicateModifier(), SameOrEqualColorSelector);
}

std::optional<P> categoryRule(const P& leaf, const QString& keyPath)
{
    if (keyPath != u"category" || leaf.customSelector() != u"isDescendantOfCategory:")
        return std::nullopt;
    return P::customComparisonPredicate(leaf.leftExpression(), leaf.rightExpression(),
                                        leaf.comparisonPredicateModifier(), SameOrDescendantCategorySelector);
}

// Every or any split against none. ANY over no splits is false, so "there
// are splits" is "some split has a value or some lacks one".
std::optional<P> splitRule(const P& leaf, const QString& keyPath, const QVariant& value)
{
    static const QString prefix = QStringLiteral("splits.");
    // Applies only to a member of the splits compared with none; a comparison with an actual value
    // is left alone.
    if (!keyPath.startsWith(prefix) || keyPath.size() == prefix.size() || value.isValid())
        return std::nullopt;
    const P::ComparisonPredicateModifier modifier = leaf.comparisonPredicateModifier();
    const P::PredicateOperatorType type = leaf.predicateOperatorType();
    if (modifier == P::DirectPredicateModifier
        || (type != P::EqualToPredicateOperatorType && type != P::NotEqualToPredicateOperatorType))
        return std::nullopt;
    const P someLacks = compareAny(keyPath, P::EqualToPredicateOperatorType, {});
    const P someHas = compareAny(keyPath, P::NotEqualToPredicateOperatorType, {});
    const bool equal = type == P::EqualToPredicateOperatorType;
    // "All are none" holds for a transaction without splits, as no split has a value. "All have a
    // value" needs the extra someHas, because without it an empty list would pass: nothing lacks a
    // value there either.
    if (modifier == P::AllPredicateModifier) {
        if (equal)
            return P::notPredicate(someHas);
        return P::andPredicate({P::notPredicate(someLacks), someHas});
    }
    // A transaction without splits counts as lacking the value, so the second part admits it. It
    // also admits lists where every split lacks the value, which the first part already covers.
    if (equal)
        return P::orPredicate({someLacks, P::notPredicate(someHas)});
    return someHas;
}

bool isKeyPathComparison(const P& leaf)
{
    return leaf.isComparison() && leaf.leftExpression().expressionType() == E::KeyPathExpressionType;
}

QVariant constantOf(const P& leaf)
{
    const E& right = leaf.rightExpression();
    return right.expressionType() == E::ConstantValueExpressionType ? right.constantValue() : QVariant();
}

// Each key path belongs to one group, and whatever is in none of them falls through to the split
// rule, which checks its own prefix. Anything but a comparison with a key path on the left passes
// unchanged.
std::optional<P> rewriteForTransactions(const P& leaf)
{
    if (!isKeyPathComparison(leaf))
        return leaf;
    const QString& keyPath = leaf.leftExpression().keyPath();
    const QVariant value = constantOf(leaf);
    static const QStringList texts{"name", "comment", "payee", "type", "number"};
    static const QStringList days{"date", "valueDate"};
    static const QStringList amounts{"amount", "amountWithoutTaxes", "taxes"};
    std::optional<P> rewritten;
    if (texts.contains(keyPath))
        rewritten = textRule(leaf, keyPath, value);
    else if (days.contains(keyPath))
        rewritten = value.isValid() && leaf.predicateOperatorType() != P::BetweenPredicateOperatorType
                        ? dayRule(leaf, keyPath, value)
                        : std::nullopt;
    else if (amounts.contains(keyPath))
        rewritten = amountRule(leaf, keyPath, value);
    else if (keyPath == u"highlightColor")
        rewritten = colorRule(leaf, keyPath);
    else
        rewritten = splitRule(leaf, keyPath, value);
    return rewritten ? *rewritten : leaf;
}

// The rules share one optional here, so each later rule is tried only while none has answered. A
// leaf that no rule takes is returned as it came.
std::optional<P> rewriteForSplits(const P& leaf)
{
    if (!isKeyPathComparison(leaf))
        return leaf;
    const QString& keyPath = leaf.leftExpression().keyPath();
    const QVariant value = constantOf(leaf);
    static const QStringList texts{"taxesCategory", "comment", "project"};
    static const QStringList amounts{"amount", "amountWithoutTaxes", "taxes"};
    std::optional<P> rewritten = categoryRule(leaf, keyPath);
    if (!rewritten && texts.contains(keyPath))
        rewritten = textRule(leaf, keyPath, value);
    if (!rewritten && amounts.contains(keyPath))
        rewritten = amountRule(leaf, keyPath, value);
    return rewritten ? *rewritten : leaf;
}

} // namespace

// Registration comes first because the rewritten leaves name custom selectors that must be known
// when the predicate is evaluated. Should the transformation yield nothing, the predicate is used
// as given.
QBPredicate predicateForTransactions(const QBPredicate& predicate)
{
    registerComparisons();
    return predicate.transformUsingBlock(rewriteForTransactions).value_or(predicate);
}

QBPredicate predicateForSplits(const QBPredicate& predicate)
{
    registerComparisons();
    return predicate.transformUsingBlock(rewriteForSplits).value_or(predicate);
}

// What one transaction adds to an average: its amount less the splits ignored in average balances,
// in the wanted currency. An amount of -100 with an ignored split of -30 gives -100 - (-30) = -70.
// The transaction must not be null; the averages filter such rows out beforehand.
QBDecimal averageBalanceValue(const ZVTransaction* transaction, const QBCurrencyProtocol* currency)
{
    const QBCurrencyProtocol* own = transaction->amountCurrency();
    QBDecimal ignored = QBDecimal::zero();
    for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
        if (split->isIgnoredInAverageBalance())
            ignored = A::add(ignored, split->amount(), own);
    }
    // Rounded where the amounts live, so a currency with fewer digits
    // rounds only the converted value.
    const QBDecimal net = A::subtract(transaction->amount(), ignored, own);
    if (own == currency)
        return net;
    const QBDecimal quotient = own && currency ? A::rateQuotient(own->changeRate(), currency->changeRate())
                                               : QBDecimal::notANumber();
    // Without a usable rate the figure is carried over one to one; adding zero puts it through the
    // arithmetic of the target currency.
    if (quotient.isNaN())
        return A::add(net, QBDecimal::zero(), currency);
    return A::multiply(net, quotient, currency);
}

// Averages one calendar month over past years. The reference is the first of that month in the
// current year and is itself left out: for March, asked in 2024 for 2 years, the windows are March
// 2023 and March 2022.
std::optional<QBDecimal> averageBalanceOfLastYears(const QList<ZVTransaction*>& transactions, int years, int month,
                                                   const QString& dateKeyPath, const QBCurrencyProtocol* currency)
{
    const std::optional<DateReader> read = dateReader(dateKeyPath);
    if (!read)
        return std::nullopt;
    const std::optional<QDateTime> earliest = earliestDate(transactions, *read);
    if (!earliest)
        return std::nullopt;
    const QDateTime reference = QB::dateWithYear(QB::yearOfCommonEra(QB::today()), month, 1);
    const auto movedByYears = [&reference](int k) { return QB::dateByAddingYears(reference, k, 0, 0); };
    const int count = periodCount(years, *earliest, movedByYears);
    if (count <= 0)
        return std::nullopt;
    QList<QDateTime> starts;
    QList<QDateTime> ends;
    for (int u = 1; u <= count; ++u) {
        starts.append(movedByYears(-u));
        // The end is exclusive, one month after the start, so neighbouring months never share a
        // transaction.
        ends.append(QB::dateByAddingYears(starts.last(), 0, 1, 0));
    }
    QBDecimal total = QBDecimal::zero();
    for (const ZVTransaction* row : transactions) {
        if (!counts(row))
            continue;
        const QDateTime date = (*read)(*row);
        for (qsizetype u = 0; u < starts.size(); ++u) {
            if (date >= starts.at(u) && date < ends.at(u)) {
                total = A::add(total, averageBalanceValue(row, currency), currency);
                // The windows lie a year apart and cannot overlap, so the first hit is the only
                // one.
                break;
            }
        }
    }
    // The divisor is the number of periods, not of transactions, and an empty period still counts:
    // 120 in March 2023 and nothing in March 2022 average to 60. The early return above keeps it
    // from being zero.
    return A::divide(total, QBDecimal(count), currency);
}

// Averages the whole months before the current one, which is left out because it is still running.
// Unlike the yearly windows these months adjoin, so a single range from the oldest start up to the
// reference covers them all.
std::optional<QBDecimal> averageBalanceOfLastMonths(const QList<ZVTransaction*>& transactions, int months,
                                                    const QString& dateKeyPath, const QBCurrencyProtocol* currency)
{
    const std::optional<DateReader> read = dateReader(dateKeyPath);
    if (!read)
        return std::nullopt;
    const std::optional<QDateTime> earliest = earliestDate(transactions, *read);
    if (!earliest)
        return std::nullopt;
    const QDateTime reference = QB::startOfMonth(QB::today());
    const auto movedByMonths = [&reference](int k) { return QB::dateByAddingYears(reference, 0, k, 0); };
    const int count = periodCount(months, *earliest, movedByMonths);
    if (count <= 0)
        return std::nullopt;
    const QDateTime from = movedByMonths(-count);
    QBDecimal total = QBDecimal::zero();
    for (const ZVTransaction* row : transactions) {
        if (!counts(row))
            continue;
        const QDateTime date = (*read)(*row);
        // Half-open: the first instant of the oldest month counts, that of the current month does
        // not.
        if (date >= from && date < reference)
            total = A::add(total, averageBalanceValue(row, currency), currency);
    }
    return A::divide(total, QBDecimal(count), currency);
}

} // namespace ZVAbstractTransactionAdditions
