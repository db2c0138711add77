/*
 * Orders pairs of variants and tests texts against wildcard patterns and regular expressions.
 * compare settles two pointers of one type first, then gives each value a kind and picks one rule
 * for the pair; equal is compare answering Same, and lists call equal back for their elements.
 * Both like and matches pass the text through fold, but only like folds its pattern too. Compiled
 * expressions and the patterns that hit their limits are kept per thread, so they need no lock.
 */
#include "platform/QBPredicateValues.h"

#include "platform/QBVariantNumber.h"

#include "platform/QBDecimal.h"
#include "platform/QBLogging.h"
#include "platform/QBRuntimeObject.h"

#include <QSet>
#include <unicode/uregex.h>

#include <QDateTime>
#include <QHash>

#include <cmath>
#include <functional>
#include <optional>

namespace QBPredicateValues {

namespace {

enum class Kind { Null, Integer, Double, Decimal, Text, Instant, Day, Object, List, Other };

Kind kindOf(const QVariant& v)
{
    if (!v.isValid())
        return Kind::Null;
    // A null text is "no text" (properties answer QString() for none); "" is a text.
    if (v.typeId() == QMetaType::QString)
        return static_cast<const QString*>(v.constData())->isNull() ? Kind::Null : Kind::Text;
    // In Qt 6 this does not ask a contained QString whether it is null, which is why texts are
    // decided above it.
    if (v.isNull())
        return Kind::Null;
    // Truth values join the integers, so true against 1 compares as 1 against 1.
    switch (QBVariantNumber::kind(v)) {
    case QBVariantNumber::Boolean:
    case QBVariantNumber::Signed:
    case QBVariantNumber::Unsigned:
        return Kind::Integer;
    case QBVariantNumber::Floating:
        return Kind::Double;
    case QBVariantNumber::NotANumber:
        break;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::QDateTime:
        return Kind::Instant;
    case QMetaType::QDate:
        return Kind::Day;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::List;
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<QBDecimal>())
        return Kind::Decimal;
    if (v.metaType() == QMetaType::fromType<QBRuntimeObject*>())
        return qbUnwrap(v) ? Kind::Object : Kind::Null;
    return Kind::Other;
}

bool isNumber(Kind k)
{
    return k == Kind::Integer || k == Kind::Double || k == Kind::Decimal;
}

// Needs only operator<, and answers Same when neither side is less. A double that is not a number
// would therefore come out as Same, so callers must sort it out beforehand.
template <class T>
Order order(const T& a, const T& b)
{
    return a < b ? Order::Less : (b < a ? Order::Greater : Order::Same);
}

// Both kinds must be numbers. The pair is compared in the widest kind present: decimal before
// double, double before integer. So 2 against 2.5 compares as doubles, and either of them against
// a decimal as decimals.
Order compareNumbers(const QVariant& a, Kind ka, const QVariant& b, Kind kb)
{
    if (ka == Kind::Decimal && kb == Kind::Decimal) {
        const QBDecimal& x = *static_cast<const QBDecimal*>(a.constData());
        const QBDecimal& y = *static_cast<const QBDecimal*>(b.constData());
        // Two decimals that are not numbers are Same, so such a value equals itself; the double
        // branch below answers Unordered even for that pair.
        if (x.isNaN() || y.isNaN())
            return x.isNaN() && y.isNaN() ? Order::Same : Order::Unordered;
        const int c = x.compare(y);
        return c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Same);
    }
    if (ka == Kind::Decimal || kb == Kind::Decimal) {
        const QBDecimal x = QBDecimal::decimalNumber(a), y = QBDecimal::decimalNumber(b);
        if (x.isNaN() || y.isNaN())
            return x.isNaN() && y.isNaN() ? Order::Same : Order::Unordered;
        const int c = x.compare(y);
        return c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Same);
    }
    if (ka == Kind::Double || kb == Kind::Double) {
        // An integer beside a double is widened here, which is exact up to 2^53 in magnitude.
        const double x = a.toDouble(), y = b.toDouble();
        if (std::isnan(x) || std::isnan(y))
            return Order::Unordered;
        return order(x, y);
    }
    if (a.typeId() == QMetaType::ULongLong || b.typeId() == QMetaType::ULongLong) {
        // Beyond the signed range only unsigned values can lie.
        const bool aNeg = a.typeId() != QMetaType::ULongLong && a.toLongLong() < 0;
        const bool bNeg = b.typeId() != QMetaType::ULongLong && b.toLongLong() < 0;
        // Signs are settled before the unsigned comparison, because a negative value read as
        // unsigned wraps to a huge one: -1 against an unsigned 5 is Less here and never gets that
        // far.
        if (aNeg != bNeg)
            return aNeg ? Order::Less : Order::Greater;
        if (!aNeg)
            return order(a.toULongLong(), b.toULongLong());
    }
    return order(a.toLongLong(), b.toLongLong());
}

} // namespace

bool isNull(const QVariant& value)
{
    return kindOf(value) == Kind::Null;
}

// The result stays decomposed after marks are removed, so both sides of a comparison must be
// folded with the same options.
QString fold(const QString& text, unsigned folding)
{
    if (folding == NoFolding)
        return text;
    QString out = text;
    if (folding & DiacriticInsensitive) {
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        // ASCII text holds no marks, so it skips the decomposition and its copy.
        if (!ascii) {
            // Form D splits U+00E9 into "e" and U+0301, and the loop then drops the second as a
            // nonspacing mark. It walks UTF-16 units; the halves of a surrogate pair are not marks
            // and are kept.
            const QString decomposed = text.normalized(QString::NormalizationForm_D);
            out.clear();
            out.reserve(decomposed.size());
            for (QChar c : decomposed)
                if (c.category() != QChar::Mark_NonSpacing)
                    out.append(c);
        }
    }
    if (folding & CaseInsensitive)
        out = out.toCaseFolded();
    return out;
}

namespace {

// Two pointers of one type (statuses and other constants, objects) order as the
// general path orders them: a null only beside a null, objects by identity only,
// other pointers by address. Answered without working out their kinds.
std::optional<Order> comparePointers(const QVariant& a, const QVariant& b)
{
    const QMetaType type = a.metaType();
    // Two empty variants, pointers of different types and everything that is no pointer are left
    // to the kinds in compare.
    if (!type.isValid() || !(type.flags() & QMetaType::IsPointer) || type != b.metaType())
        return std::nullopt;
    const void* x = *static_cast<const void* const*>(a.constData());
    const void* y = *static_cast<const void* const*>(b.constData());
    if (!x || !y)
        return !x && !y ? Order::Same : Order::Unordered;
    if (x == y)
        return Order::Same;
    if (type == QMetaType::fromType<QBRuntimeObject*>())
        return Order::Unordered;
    // std::less orders unrelated addresses consistently, which the plain operator does not
    // promise.
    return std::less<const void*>()(x, y) ? Order::Less : Order::Greater;
}

} // namespace

Order compare(const QVariant& a, const QVariant& b, unsigned folding)
{
    if (const std::optional<Order> pointers = comparePointers(a, b))
        return *pointers;
    const Kind ka = kindOf(a), kb = kindOf(b);
    // This must precede the other rules: Null is a kind like the rest, and here a null beside any
    // value is Unordered, not Less. Callers that sort place nulls themselves.
    if (ka == Kind::Null || kb == Kind::Null)
        return ka == kb ? Order::Same : Order::Unordered;
    if (isNumber(ka) && isNumber(kb))
        return compareNumbers(a, ka, b, kb);
    if (ka != kb)
        return Order::Unordered;
    switch (ka) {
    case Kind::Text: {
        const QString& x = *static_cast<const QString*>(a.constData());
        const QString& y = *static_cast<const QString*>(b.constData());
        int c = 0;
        if (folding == NoFolding)
            c = x.compare(y);
        else if (folding == CaseInsensitive)
            c = x.compare(y, Qt::CaseInsensitive); // folds character by character, no copies
        else
            c = fold(x, folding).compare(fold(y, folding));
        return c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Same);
    }
    case Kind::Instant:
        // Only the moment counts: 12:00 UTC and 14:00 at two hours ahead of it are Same.
        return order(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
    case Kind::Day:
        return order(a.toDate().toJulianDay(), b.toDate().toJulianDay());
    case Kind::Object:
        return qbUnwrap(a) == qbUnwrap(b) ? Order::Same : Order::Unordered;
    // Lists are Same or Unordered, never Less: [1, 2] against [1, 3] is Unordered. Elements go
    // through equal with the same folding, so [1] equals [1.0] and nested lists work; two empty
    // lists are Same.
    case Kind::List: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return Order::Unordered;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!equal(x[i], y[i], folding))
                return Order::Unordered;
        return Order::Same;
    }
    default:
        break;
    }
    if (a.metaType() != b.metaType())
        return Order::Unordered;
    const QPartialOrdering c = QVariant::compare(a, b);
    if (c == QPartialOrdering::Less)
        return Order::Less;
    if (c == QPartialOrdering::Greater)
        return Order::Greater;
    if (c == QPartialOrdering::Equivalent)
        return Order::Same;
    // A type without an ordering answers Unordered above, yet may still have an equality to ask.
    return a == b ? Order::Same : Order::Unordered;
}

bool equal(const QVariant& a, const QVariant& b, unsigned folding)
{
    return compare(a, b, folding) == Order::Same;
}

// Walks both texts once, going back only to the latest "*". Folding the pattern first does not
// disturb its wildcards or backslashes, which are ASCII and have no case.
bool like(const QString& textIn, const QString& patternIn, unsigned folding)
{
    const QString text = fold(textIn, folding);
    const QString pattern = fold(patternIn, folding);
    // Iterative wildcard match with one backtrack point for the latest "*".
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar c = pattern[p];
            if (c == u'*') {
                starP = p++;
                starT = t;
                continue;
            }
            if (c == u'?') {
                ++p;
                ++t;
                continue;
            }
            // A backslash that ends the pattern has nothing to escape and stands for itself.
            const bool escaped = c == u'\\' && p + 1 < pattern.size();
            const QChar literal = escaped ? pattern[p + 1] : c;
            if (literal == text[t]) {
                p += escaped ? 2 : 1;
                ++t;
                continue;
            }
        }
        // Also reached when the pattern is used up but text remains; without a "*" to stretch,
        // that is a mismatch.
        if (starP < 0)
            return false;
        // The star takes one more character and matching resumes behind it. For "a*c" on "abcc" it
        // first takes "b", matches the first "c", finds text left over, then takes "bc" and ends
        // on the second "c".
        p = starP + 1;
        t = ++starT;
    }
    // Stars left at the end match an empty run. An empty pattern thus matches only an empty text.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

namespace {

// Compiled patterns per thread: ICU expressions are not shared between threads.
class RegexCache {
public:
    ~RegexCache() { clear(); }

    // The cache owns the expression it returns, and a later get may close it, so use it before
    // asking for another. Null means the pattern is invalid.
    URegularExpression* get(const QString& pattern, uint32_t flags)
    {
        const QString key = QString::number(flags) + u':' + pattern;
        if (auto it = cache_.constFind(key); it != cache_.cend())
            return *it;
        // A full cache is emptied as a whole, with no tracking of what was used last.
        if (cache_.size() >= 64)
            clear();
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        URegularExpression* re = uregex_open(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()),
                                             flags, &parseError, &status);
        if (U_FAILURE(status)) {
            qCWarning(lcQBPlatform) << "predicate: invalid regular expression at offset" << parseError.offset;
            // The null is cached as well, so an invalid pattern is compiled and logged once, not
            // per evaluated object, until the cache is emptied.
            re = nullptr;
        } else {
            uregex_setTimeLimit(re, 2000, &status);       // steps of the match engine
            uregex_setStackLimit(re, 1 << 20, &status);   // bytes of backtracking stack
        }
        cache_.insert(key, re);
        return re;
    }

private:
    void clear()
    {
        for (URegularExpression* re : std::as_const(cache_))
            if (re)
                uregex_close(re);
        cache_.clear();
    }
    QHash<QString, URegularExpression*> cache_;
};

} // namespace

bool matches(const QString& textIn, const QString& pattern, unsigned folding)
{
    thread_local RegexCache cache;
    // Patterns that ran out of time or stack once answer false from then on:
    // a predicate evaluated over many objects pays the limit once, not per object.
    thread_local QSet<QString> exhausted;
    // Case is left to ICU by flag, not done by folding the pattern: folding would turn the class
    // \W into \w, its opposite.
    const uint32_t flags = (folding & CaseInsensitive) ? UREGEX_CASE_INSENSITIVE : 0;
    const QString key = QString::number(flags) + u':' + pattern;
    if (exhausted.contains(key))
        return false;
    // Only marks are removed here, and only from the text; the pattern reaches ICU as written.
    // This local must outlive the match, since ICU reads its characters in place.
    const QString text = fold(textIn, folding & DiacriticInsensitive);
    URegularExpression* re = cache.get(pattern, flags);
    if (!re)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(re, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    const UBool found = uregex_matches(re, 0, &status);
    const bool ok = U_SUCCESS(status) && found;
    // The key includes the flags, so the same pattern with the other case setting still gets its
    // own try.
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
        qCWarning(lcQBPlatform) << "predicate: regular expression stopped by its limits; it now matches nothing";
        exhausted.insert(key);
    }
    // ICU functions do nothing when handed a failed status. Without this reset, the call below
    // would be skipped after a timeout and the cached expression would keep pointing at the freed
    // text.
    status = U_ZERO_ERROR;
    uregex_setText(re, u"", 0, &status); // do not keep a pointer to the text
    return ok;
}

} // namespace QBPredicateValues
