/*
 * Builds predicate trees of constants, compounds and comparisons and decides whether an object
 * satisfies them. Copies of a predicate share one constant content block; substitution and
 * rewriting make new blocks. Evaluation has two routes: a general walk that reads both sides as
 * QVariants, and a tree of nodes prepared for one class, which tries to read properties directly
 * and otherwise falls back to the same value comparison. Filtering a list prepares that tree at
 * once, while repeated single evaluations prepare it on the third. A change to what an operator
 * means must be carried into the shortcuts as well.
 */
#include "platform/QBPredicate.h"

#include "platform/QBDecimal.h"
#include "platform/QBClass.h"
#include "platform/QBKeyPathReader.h"
#include "platform/QBLogging.h"
#include "platform/QBPredicateValues.h"
#include "platform/QBRuntimeObject.h"

#include <QHash>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

using namespace QBPredicateValues;

namespace {

// A direct comparison of a key path with a constant number, decided without the
// general value comparison when the value read is of the constant's kind (integers
// with integers, decimals with decimals); the results are those of compareOne.
struct NumberComparison {
    // None leaves the comparison to the general path; integer and decimal have a meaning only for
    // the kind of their own name.
    enum Kind { None, Integer, Decimal } kind = None;
    qint64 integer = 0;
    QBDecimal decimal;

    // Only these two types take the shortcut; a bool, an unsigned or a double constant leaves kind
    // at None and is compared the general way.
    static bool isInteger(const QVariant& v)
    {
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
    }
    // Reads the stored number in place, without a conversion, so v must already have passed
    // isInteger: whatever is not a LongLong is read as an int.
    static qint64 integerOf(const QVariant& v)
    {
        return v.typeId() == QMetaType::LongLong ? *static_cast<const qint64*>(v.constData())
                                                 : *static_cast<const int*>(v.constData());
    }
    static bool isDecimal(const QVariant& v) { return v.metaType() == QMetaType::fromType<QBDecimal>(); }

    // Worked out once, when the predicate is made. ANY and ALL are left out because they compare
    // the elements of a value and not the value itself. Example: "total > 100" with an int
    // constant gives kind Integer and integer 100, while a double constant of 99.5 gives None.
    static NumberComparison forComparison(QBPredicate::ComparisonPredicateModifier modifier,
                                          QBPredicate::PredicateOperatorType type, const QBExpression& right)
    {
        NumberComparison made;
        if (modifier != QBPredicate::DirectPredicateModifier
            || right.expressionType() != QBExpression::ConstantValueExpressionType)
            return made;
        // Only operators that an Order can answer go on; the text, list and custom operators keep
        // None.
        switch (type) {
        case QBPredicate::LessThanPredicateOperatorType:
        case QBPredicate::LessThanOrEqualToPredicateOperatorType:
        case QBPredicate::GreaterThanPredicateOperatorType:
        case QBPredicate::GreaterThanOrEqualToPredicateOperatorType:
        case QBPredicate::EqualToPredicateOperatorType:
        case QBPredicate::NotEqualToPredicateOperatorType:
            break;
        default:
            return made;
        }
        const QVariant& constant = right.constantValue();
        if (isInteger(constant)) {
            made.kind = Integer;
            made.integer = integerOf(constant);
        } else if (isDecimal(constant)) {
            made.kind = Decimal;
            made.decimal = *static_cast<const QBDecimal*>(constant.constData());
        }
        return made;
    }

    // Turns an order into the operator's answer. Unordered fails every operator here except
    // not-equal, which holds whenever the order is not Same.
    static bool holds(QBPredicate::PredicateOperatorType type, Order order)
    {
        switch (type) {
        case QBPredicate::LessThanPredicateOperatorType: return order == Order::Less;
        case QBPredicate::LessThanOrEqualToPredicateOperatorType: return order == Order::Less || order == Order::Same;
        case QBPredicate::GreaterThanPredicateOperatorType: return order == Order::Greater;
        case QBPredicate::GreaterThanOrEqualToPredicateOperatorType:
            return order == Order::Greater || order == Order::Same;
        case QBPredicate::EqualToPredicateOperatorType: return order == Order::Same;
        case QBPredicate::NotEqualToPredicateOperatorType: return order != Order::Same;
        default: break;
        }
        return false;
    }

    // The same with the value read straight from the property's getter, when its
    // type is the constant's kind; false when it is not.
    bool evaluateProperty(QBPredicate::PredicateOperatorType type, const QBProperty& property,
                          const QBRuntimeObject& object, bool* result) const
    {
        // Without an exact getter the caller has to read the value as a QVariant instead.
        if (!property.getExact)
            return false;
        Order order = Order::Unordered;
        // The getter writes to the address it is given, so the local must have exactly the
        // property's type: an int property is read into an int and widened only in the comparison.
        // With integer at 100 and a property holding 150 the order is Greater, so > holds and <=
        // does not.
        if (kind == Integer && property.type == QMetaType::fromType<qint64>()) {
            qint64 x = 0;
            property.getExact(object, &x);
            order = x < integer ? Order::Less : (x > integer ? Order::Greater : Order::Same);
        } else if (kind == Integer && property.type == QMetaType::fromType<int>()) {
            int x = 0;
            property.getExact(object, &x);
            order = x < integer ? Order::Less : (x > integer ? Order::Greater : Order::Same);
        } else if (kind == Decimal && property.type == QMetaType::fromType<QBDecimal>()) {
            QBDecimal x;
            property.getExact(object, &x);
            order = decimalOrder(x);
        } else {
            // False here means "not compared", which is not the same as a comparison that came out
            // false; *result is left untouched.
            return false;
        }
        *result = holds(type, order);
        return true;
    }

    // NaN is settled before compare() is asked. Two NaNs count as Same, so == holds between them;
    // NaN against a number is Unordered, which makes != the only operator that holds.
    Order decimalOrder(const QBDecimal& x) const
    {
        if (x.isNaN() || decimal.isNaN())
            return x.isNaN() && decimal.isNaN() ? Order::Same : Order::Unordered;
        const int c = x.compare(decimal);
        return c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Same);
    }

    // Whether the value could be compared here; the result goes to *result.
    bool evaluate(QBPredicate::PredicateOperatorType type, const QVariant& value, bool* result) const
    {
        Order order = Order::Unordered;
        if (kind == Integer && isInteger(value)) {
            const qint64 x = integerOf(value);
            order = x < integer ? Order::Less : (x > integer ? Order::Greater : Order::Same);
        } else if (kind == Decimal && isDecimal(value)) {
            order = decimalOrder(*static_cast<const QBDecimal*>(value.constData()));
        } else {
            // A null, a text or a number of the other kind is left to the general comparison.
            return false;
        }
        *result = holds(type, order);
        return true;
    }
};

} // namespace

// The content that copies of a predicate share. A compound uses compoundType and subpredicates, a
// comparison the expressions and the members after them. Apart from prepared, nothing changes once
// the predicate is made, which lets several threads read it without a lock. Since custom and
// number are derived from other members, code that copies a Data and alters the copy must keep
// them in step.
struct QBPredicate::Data {
    Kind kind = Kind::True;
    CompoundPredicateType compoundType = AndPredicateType;
    QList<QBPredicate> subpredicates;
    QBExpression left, right;
    ComparisonPredicateModifier modifier = DirectPredicateModifier;
    PredicateOperatorType operatorType = EqualToPredicateOperatorType;
    unsigned options = 0;
    QString selector;
    CustomComparison custom; // resolved from the table when the predicate is made
    NumberComparison number; // a comparison with a constant number, decided directly

    // A predicate evaluated object by object over a list prepares itself on its third
    // evaluation for the class of the object at hand, as filteredArray does, and keeps
    // that for its life. Objects of other classes take the general path inside it.
    // Shared between threads like the rest of the content: the first preparation
    // stored wins. A copy of the content prepares anew.
    struct Prepared {
        static constexpr int EvaluationsBefore = 2;

        Prepared() = default;
        // Takes over neither the count nor the root: a tree has one owner and its nodes point at
        // the content it was made for, so a copied pointer would be deleted twice.
        Prepared(const Prepared&) {}
        Prepared& operator=(const Prepared&) = delete;
        ~Prepared();

        // The answer through the prepared tree, made now if this is the evaluation to
        // make it; none for the general path.
        std::optional<bool> evaluate(const QBPredicate& predicate, const QVariant& object) const;
        const Evaluator::Node* rootFor(const QBPredicate& predicate, const QVariant& object) const;

        // Goes no higher than EvaluationsBefore; evaluations after that are not counted.
        mutable std::atomic<int> evaluations{0};
        // Goes from null to a tree once and is not replaced afterwards, so a tree read from here
        // stays valid as long as the content does.
        mutable std::atomic<const Evaluator::Node*> root{nullptr};
    } prepared;
};

namespace {

// The registered custom comparisons by selector name, shared by the whole process; functions is
// read and changed only under lock.
struct CustomTable {
    QReadWriteLock lock;
    QHash<QString, QBPredicate::CustomComparison> functions;
};

// The table is made on first use, so a registration that runs from a static initialiser in another
// file finds it ready.
CustomTable& customTable()
{
    static CustomTable table;
    return table;
}

std::shared_ptr<const QBPredicate::Data> constantData(QBPredicate::Kind kind)
{
    auto data = std::make_shared<QBPredicate::Data>();
    data->kind = kind;
    return data;
}

// Keeps the two bits that the value comparisons are given; other option bits stay with the
// predicate but do not reach them.
unsigned foldingOf(unsigned options)
{
    return options & (CaseInsensitive | DiacriticInsensitive);
}

// A non-null text (a null QString stands for none).
bool isText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString && !static_cast<const QString*>(v.constData())->isNull();
}

bool isList(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

// Returns a reference into v without a check: v must hold a QString and outlive the use of the
// result.
const QString& text(const QVariant& v)
{
    return *static_cast<const QString*>(v.constData());
}

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

enum class TextOperation { BeginsWith, EndsWith, Contains };

// Qt folds case code unit by code unit, and an ASCII unit folds to its ASCII
// lower case whatever comes before it, so the first ASCII pair that differs
// settles the comparison. Answers nothing once a unit outside ASCII comes
// first: then Qt's folding decides.
std::optional<bool> asciiCaseInsensitiveEqual(const QChar* a, const QChar* b, qsizetype length)
{
    // Only A to Z move, by 32: Q is 81 and becomes 113, which is q.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        // Tested before the units are compared, because a letter outside ASCII may fold to one
        // inside it: the Kelvin sign, U+212A, folds to k. Either side may hold such a letter, so
        // both are tested.
        if (x >= 0x80 || y >= 0x80)
            return std::nullopt;
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

// Case-insensitive BEGINSWITH and ENDSWITH without Qt's folding on ASCII;
// both texts are non-null, as Qt's own checks expect.
std::optional<bool> asciiCaseInsensitiveAffix(const QString& text, const QString& part, TextOperation operation)
{
    // An empty text has no beginning or end but the empty one.
    if (text.isEmpty())
        return part.isEmpty();
    if (part.size() > text.size())
        return false;
    // For an ending, the comparison starts part.size() units before the end of the text: ".pdf"
    // against "Scan.PDF" starts at 8 - 4 = 4, and from there the pairs differ at most in case. The
    // size test above keeps this offset from going negative.
    const QChar* start = operation == TextOperation::BeginsWith ? text.constData()
                                                                : text.constData() + (text.size() - part.size());
    return asciiCaseInsensitiveEqual(start, part.constData(), part.size());
}

// Under the folding; case alone needs no copies.
bool textOperation(const QString& text, const QString& part, unsigned folding, TextOperation operation)
{
    const auto run = [operation](const QString& t, const QString& p, Qt::CaseSensitivity cs) {
        switch (operation) {
        case TextOperation::BeginsWith: return t.startsWith(p, cs);
        case TextOperation::EndsWith: return t.endsWith(p, cs);
        case TextOperation::Contains: break;
        }
        return t.contains(p, cs);
    };
    if (folding == NoFolding)
        return run(text, part, Qt::CaseSensitive);
    // Beginnings and endings try the ASCII comparison first. An empty optional means that it met a
    // unit outside ASCII before a difference, and Qt then decides from the start.
    if (folding == CaseInsensitive) {
        if (operation != TextOperation::Contains) {
            if (const std::optional<bool> quick = asciiCaseInsensitiveAffix(text, part, operation))
                return *quick;
        }
        return run(text, part, Qt::CaseInsensitive);
    }
    // Diacritics fold away only outside ASCII: ASCII texts need the case alone, without copies.
    if (isAscii(text) && isAscii(part))
        return run(text, part, folding & CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    // Both sides must go through the same folding; after that an exact search is enough.
    return run(fold(text, folding), fold(part, folding), Qt::CaseSensitive);
}

// The elements an ANY or ALL comparison visits: nested lists are flattened (a to-many
// path through another to-many path gives a list of lists), a null gives none and a
// single value is its own only element.
void appendElements(const QVariant& value, QVariantList& out)
{
    // An invalid value adds no element, so ANY over it is false and ALL over it is true.
    if (!value.isValid())
        return;
    if (!isList(value)) {
        out.append(value);
        return;
    }
    // Goes depth first and keeps the order: [[1, 2], [3]] becomes 1, 2, 3.
    for (const QVariant& element : value.toList())
        appendElements(element, out);
}

// Decides one pair of values by the predicate's operator and ignores the modifier, for which
// evaluateComparison has already taken the list apart. Values of a type that a text operator
// cannot use make it false; they are not reported as an error.
bool compareOne(const QBPredicate::Data& p, const QVariant& left, const QVariant& right)
{
    const unsigned folding = foldingOf(p.options);
    switch (p.operatorType) {
    case QBPredicate::LessThanPredicateOperatorType:
        return compare(left, right, folding) == Order::Less;
    case QBPredicate::LessThanOrEqualToPredicateOperatorType: {
        // Same does not count when the left side is null, so null <= null is false even if the two
        // sides compare as Same. The >= case below keeps the same rule.
        const Order o = compare(left, right, folding);
        return o == Order::Less || (o == Order::Same && !isNull(left));
    }
    case QBPredicate::GreaterThanPredicateOperatorType:
        return compare(left, right, folding) == Order::Greater;
    case QBPredicate::GreaterThanOrEqualToPredicateOperatorType: {
        const Order o = compare(left, right, folding);
        return o == Order::Greater || (o == Order::Same && !isNull(left));
    }
    case QBPredicate::EqualToPredicateOperatorType:
        return equal(left, right, folding);
    case QBPredicate::NotEqualToPredicateOperatorType:
        return !equal(left, right, folding);
    case QBPredicate::MatchesPredicateOperatorType:
        return isText(left) && isText(right) && matches(left.toString(), right.toString(), folding);
    case QBPredicate::LikePredicateOperatorType:
        return isText(left) && isText(right) && like(left.toString(), right.toString(), folding);
    case QBPredicate::BeginsWithPredicateOperatorType:
        return isText(left) && isText(right) && textOperation(text(left), text(right), folding, TextOperation::BeginsWith);
    case QBPredicate::EndsWithPredicateOperatorType:
        return isText(left) && isText(right) && textOperation(text(left), text(right), folding, TextOperation::EndsWith);
    case QBPredicate::ContainsPredicateOperatorType:
        // A text is searched for a part, a list for an equal element, and the folding applies in
        // both cases.
        if (isText(left) && isText(right))
            return textOperation(text(left), text(right), folding, TextOperation::Contains);
        if (isList(left)) {
            for (const QVariant& element : left.toList())
                if (equal(element, right, folding))
                    return true;
            return false;
        }
        // An element that ANY or ALL took out of a nested list ("ANY
        // splits.owners.person CONTAINS x") is a list of that one element.
        return !isText(left) && !isNull(left) && equal(left, right, folding);
    case QBPredicate::InPredicateOperatorType:
        // IN is CONTAINS with the sides exchanged. With a list on the right, left is looked for
        // among its elements; with two texts left is the part, so "bin" IN "cabinet" is true.
        if (isList(right)) {
            for (const QVariant& element : right.toList())
                if (equal(left, element, folding))
                    return true;
            return false;
        }
        return isText(left) && isText(right) && textOperation(text(right), text(left), folding, TextOperation::Contains);
    case QBPredicate::BetweenPredicateOperatorType: {
        if (!isList(right))
            return false;
        // There must be exactly two bounds, the low one first, and both are included: 10 between 1
        // and 10 is Greater against the first and Same against the second, so it holds. An
        // Unordered result on either side makes the answer false.
        const QVariantList bounds = right.toList();
        if (bounds.size() != 2 || isNull(left))
            return false;
        const Order low = compare(left, bounds[0], folding), high = compare(left, bounds[1], folding);
        return (low == Order::Greater || low == Order::Same) && (high == Order::Less || high == Order::Same);
    }
    case QBPredicate::CustomSelectorPredicateOperatorType:
        // A name that was not registered left custom empty; the test keeps an empty function from
        // being called.
        return p.custom && p.custom(left, right);
    }
    return false;
}

// A comparison of the two sides' values, through its modifier.
bool evaluateComparison(const QBPredicate::Data& d, const QVariant& left, const QVariant& right)
{
    // A direct comparison takes a list as one value, as CONTAINS needs on its left; only ANY and
    // ALL split it into elements.
    if (d.modifier == QBPredicate::DirectPredicateModifier)
        return compareOne(d, left, right);
    QVariantList elements;
    // A QVariantList with no list inside can be used as it stands. A nested list, a QStringList or
    // a single value has to go through appendElements.
    if (left.typeId() == QMetaType::QVariantList && std::none_of(static_cast<const QVariantList*>(left.constData())->cbegin(),
                                     static_cast<const QVariantList*>(left.constData())->cend(), isList))
        elements = left.toList(); // flat already: shared, not copied
    else
        appendElements(left, elements);
    // ANY stops at the first element that holds and is false over no elements; ALL stops at the
    // first that fails and is true over none. For [1, 2, 3] and "> 2", ANY becomes true at 3 and
    // ALL becomes false at 1.
    if (d.modifier == QBPredicate::AnyPredicateModifier) {
        for (const QVariant& element : elements)
            if (compareOne(d, element, right))
                return true;
        return false;
    }
    for (const QVariant& element : elements)
        if (!compareOne(d, element, right))
            return false;
    return true;
}

// The operator as predicateFormat writes it. A custom comparison gives an empty text because its
// selector name is written instead.
const char* operatorText(QBPredicate::PredicateOperatorType type)
{
    switch (type) {
    case QBPredicate::LessThanPredicateOperatorType: return "<";
    case QBPredicate::LessThanOrEqualToPredicateOperatorType: return "<=";
    case QBPredicate::GreaterThanPredicateOperatorType: return ">";
    case QBPredicate::GreaterThanOrEqualToPredicateOperatorType: return ">=";
    case QBPredicate::EqualToPredicateOperatorType: return "==";
    case QBPredicate::NotEqualToPredicateOperatorType: return "!=";
    case QBPredicate::MatchesPredicateOperatorType: return "MATCHES";
    case QBPredicate::LikePredicateOperatorType: return "LIKE";
    case QBPredicate::BeginsWithPredicateOperatorType: return "BEGINSWITH";
    case QBPredicate::EndsWithPredicateOperatorType: return "ENDSWITH";
    case QBPredicate::InPredicateOperatorType: return "IN";
    case QBPredicate::ContainsPredicateOperatorType: return "CONTAINS";
    case QBPredicate::BetweenPredicateOperatorType: return "BETWEEN";
    case QBPredicate::CustomSelectorPredicateOperatorType: break;
    }
    return "";
}

} // namespace

namespace {

// Made on first use, so a static object in another file may default-construct a predicate whatever
// order the statics start in.
const std::shared_ptr<const QBPredicate::Data>& trueData()
{
    static const std::shared_ptr<const QBPredicate::Data> data = constantData(QBPredicate::Kind::True);
    return data;
}

} // namespace

// A default predicate is the true one, so d points at content from the start and the accessors can
// follow it.
QBPredicate::QBPredicate() : d(trueData()) {}

QBPredicate QBPredicate::truePredicate()
{
    return QBPredicate(trueData());
}

QBPredicate QBPredicate::falsePredicate()
{
    static const std::shared_ptr<const Data> data = constantData(Kind::False);
    return QBPredicate(data);
}

// Nothing is simplified: a single subpredicate keeps its compound around it, and an empty list is
// accepted. An empty And evaluates to true, an empty Or to false and an empty Not to true.
QBPredicate QBPredicate::compoundPredicate(CompoundPredicateType type, const QList<QBPredicate>& subpredicates)
{
    auto data = std::make_shared<Data>();
    data->kind = Kind::Compound;
    data->compoundType = type;
    data->subpredicates = subpredicates;
    return QBPredicate(std::move(data));
}

QBPredicate QBPredicate::notPredicate(const QBPredicate& predicate)
{
    return compoundPredicate(NotPredicateType, {predicate});
}

QBPredicate QBPredicate::andPredicate(const QList<QBPredicate>& subpredicates)
{
    return compoundPredicate(AndPredicateType, subpredicates);
}

QBPredicate QBPredicate::orPredicate(const QList<QBPredicate>& subpredicates)
{
    return compoundPredicate(OrPredicateType, subpredicates);
}

// Works number out from the modifier, the operator and the right side, so a comparison that gets
// another right side must be made anew through here. A custom selector goes through
// customComparisonPredicate instead, which looks up its function.
QBPredicate QBPredicate::comparisonPredicate(const QBExpression& left, const QBExpression& right,
                                             ComparisonPredicateModifier modifier, PredicateOperatorType type,
                                             unsigned options)
{
    auto data = std::make_shared<Data>();
    data->kind = Kind::Comparison;
    data->left = left;
    data->right = right;
    data->modifier = modifier;
    data->operatorType = type;
    data->options = options;
    data->number = NumberComparison::forComparison(modifier, type, right);
    return QBPredicate(std::move(data));
}

// The function is looked up once, now: registering another one under this name later does not
// reach predicates already made. An unknown name still gives a predicate, along with a warning in
// the log.
QBPredicate QBPredicate::customComparisonPredicate(const QBExpression& left, const QBExpression& right,
                                                   ComparisonPredicateModifier modifier, const QString& selectorName)
{
    auto data = std::make_shared<Data>();
    data->kind = Kind::Comparison;
    data->left = left;
    data->right = right;
    data->modifier = modifier;
    data->operatorType = CustomSelectorPredicateOperatorType;
    data->selector = selectorName;
    {
        // The lock covers the lookup alone. The function is copied out of the table, so it later
        // runs without the lock and may itself look up or register comparisons.
        CustomTable& table = customTable();
        QReadLocker lock(&table.lock);
        data->custom = table.functions.value(selectorName);
    }
    if (!data->custom)
        qCWarning(lcQBPlatform) << "predicate: no custom comparison" << selectorName << "(it is always false)";
    return QBPredicate(std::move(data));
}

// May be called from several threads. A second registration under the same name replaces the
// first.
void QBPredicate::registerCustomComparison(const QString& selectorName, CustomComparison comparison)
{
    CustomTable& table = customTable();
    QWriteLocker lock(&table.lock);
    table.functions.insert(selectorName, std::move(comparison));
}

bool QBPredicate::hasCustomComparison(const QString& selectorName)
{
    CustomTable& table = customTable();
    QReadLocker lock(&table.lock);
    return table.functions.contains(selectorName);
}

// Makes a comparison from a key path with an optional modifier, an operator with optional letters
// in brackets, and a value, which is not parsed but becomes the constant right side. A refused
// input gives an empty result and hands the reason to error. "ANY splits.memo" with
// "beginswith[cd]" gives an ANY comparison of splits.memo with both folding options set.
std::optional<QBPredicate> QBPredicate::comparisonPredicate(const QString& keyPathText, const QString& operatorTextIn,
                                                            const QVariant& value, QBError* error)
{
    // Group 1 is the modifier, group 2 the path. A modifier needs a space after it, so
    // "anyone.name" is a plain path, while "ANY" alone matches as a path and is refused below as a
    // reserved word. SOME and NONE are part of the pattern so that they reach their own message.
    static const QRegularExpression keyPathPattern(
        QStringLiteral("^(?:(ANY|ALL|SOME|NONE) +)?([A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z_][A-Za-z0-9_]*)*)$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto refuse = [error](const QString& message) -> std::optional<QBPredicate> {
        QBError::set(error, QStringLiteral("QBPredicateErrorDomain"), 1, message);
        return std::nullopt;
    };
    const QRegularExpressionMatch path = keyPathPattern.match(keyPathText.trimmed());
    if (!path.hasMatch())
        return refuse(QStringLiteral("“%1” is not a key path.").arg(keyPathText));
    static const QStringList reserved = {"ANY", "ALL", "SOME", "NONE", "AND", "OR", "NOT", "IN", "LIKE", "MATCHES",
                                         "CONTAINS", "BEGINSWITH", "ENDSWITH", "BETWEEN", "TRUEPREDICATE",
                                         "FALSEPREDICATE", "NULL", "NIL", "TRUE", "FALSE", "YES", "NO"};
    // Only the whole path is compared with the reserved words: "in" is refused, "status.in" is
    // not.
    if (reserved.contains(path.captured(2).toUpper()))
        return refuse(QStringLiteral("“%1” is not a key path.").arg(keyPathText));
    const QString modifierText = path.captured(1).toUpper();
    if (modifierText == u"SOME" || modifierText == u"NONE")
        return refuse(QStringLiteral("The modifier “%1” is not supported.").arg(modifierText));
    const ComparisonPredicateModifier modifier = modifierText == u"ANY"   ? AnyPredicateModifier
                                                 : modifierText == u"ALL" ? AllPredicateModifier
                                                                          : DirectPredicateModifier;
    const QBExpression left = QBExpression::expressionForKeyPath(path.captured(2));
    const QBExpression right = QBExpression::expressionForConstantValue(value);

    const QString operatorText = operatorTextIn.trimmed();
    // A colon at the end marks a custom selector. Its registration is checked first, so an unknown
    // name is refused here and does not become a predicate without a function.
    if (operatorText.endsWith(u':')) {
        if (!hasCustomComparison(operatorText))
            return refuse(QStringLiteral("“%1” is not a known comparison.").arg(operatorText));
        return customComparisonPredicate(left, right, modifier, operatorText);
    }
    static const QHash<QString, PredicateOperatorType> symbols = {
        {QStringLiteral("="), EqualToPredicateOperatorType},
        {QStringLiteral("=="), EqualToPredicateOperatorType},
        {QStringLiteral("!="), NotEqualToPredicateOperatorType},
        {QStringLiteral("<>"), NotEqualToPredicateOperatorType},
        {QStringLiteral("<"), LessThanPredicateOperatorType},
        {QStringLiteral("<="), LessThanOrEqualToPredicateOperatorType},
        {QStringLiteral("=<"), LessThanOrEqualToPredicateOperatorType},
        {QStringLiteral(">"), GreaterThanPredicateOperatorType},
        {QStringLiteral(">="), GreaterThanOrEqualToPredicateOperatorType},
        {QStringLiteral("=>"), GreaterThanOrEqualToPredicateOperatorType},
        {QStringLiteral("MATCHES"), MatchesPredicateOperatorType},
        {QStringLiteral("LIKE"), LikePredicateOperatorType},
        {QStringLiteral("BEGINSWITH"), BeginsWithPredicateOperatorType},
        {QStringLiteral("ENDSWITH"), EndsWithPredicateOperatorType},
        {QStringLiteral("IN"), InPredicateOperatorType},
        {QStringLiteral("CONTAINS"), ContainsPredicateOperatorType},
        {QStringLiteral("BETWEEN"), BetweenPredicateOperatorType},
    };
    QString name = operatorText;
    unsigned options = 0;
    // For "BEGINSWITH[cd]", 14 units long, open is 10, so the options are the 14 - 10 - 2 = 2
    // units from index 11 on: c and d. Their case and order do not matter, a repeated letter
    // changes nothing and empty brackets set no option.
    if (const qsizetype open = operatorText.indexOf(u'['); open >= 0) {
        if (!operatorText.endsWith(u']'))
            return refuse(QStringLiteral("“%1” is not a comparison operator.").arg(operatorText));
        name = operatorText.left(open);
        for (QChar c : QStringView(operatorText).mid(open + 1, operatorText.size() - open - 2)) {
            switch (c.toLower().unicode()) {
            case 'c': options |= CaseInsensitivePredicateOption; break;
            case 'd': options |= DiacriticInsensitivePredicateOption; break;
            case 'n': options |= NormalizedPredicateOption; break;
            default: return refuse(QStringLiteral("“%1” has an unknown option.").arg(operatorText));
            }
        }
    }
    // The table's words are in upper case, so "like" and "LIKE" both match. The name is whatever
    // stands before the bracket, spaces included: "LIKE [c]" gives a name that ends in a space and
    // is refused.
    const auto found = symbols.constFind(name.toUpper());
    if (found == symbols.cend())
        return refuse(QStringLiteral("“%1” is not a comparison operator.").arg(operatorText));
    return comparisonPredicate(left, right, modifier, *found, options);
}

QBPredicate::Kind QBPredicate::kind() const { return d->kind; }
QBPredicate::CompoundPredicateType QBPredicate::compoundPredicateType() const { return d->compoundType; }
const QList<QBPredicate>& QBPredicate::subpredicates() const { return d->subpredicates; }
const QBExpression& QBPredicate::leftExpression() const { return d->left; }
const QBExpression& QBPredicate::rightExpression() const { return d->right; }
QBPredicate::ComparisonPredicateModifier QBPredicate::comparisonPredicateModifier() const { return d->modifier; }
QBPredicate::PredicateOperatorType QBPredicate::predicateOperatorType() const { return d->operatorType; }
unsigned QBPredicate::options() const { return d->options; }
const QString& QBPredicate::customSelector() const { return d->selector; }

bool QBPredicate::evaluateWithObject(const QBRuntimeObject* object) const
{
    return evaluateWithObject(qbWrap(object));
}

// The general route. The prepared tree is asked first and can answer from the third evaluation on;
// until then a compound calls this same method on its subpredicates, so they count evaluations of
// their own too.
bool QBPredicate::evaluateWithObject(const QVariant& object) const
{
    if (const std::optional<bool> prepared = d->prepared.evaluate(*this, object))
        return *prepared;
    switch (d->kind) {
    case Kind::True:
        return true;
    case Kind::False:
        return false;
    case Kind::Compound:
        switch (d->compoundType) {
        case NotPredicateType:
            // A Not of several subpredicates is true when none of them is.
            for (const QBPredicate& p : d->subpredicates)
                if (p.evaluateWithObject(object))
                    return false;
            return true;
        case AndPredicateType:
            for (const QBPredicate& p : d->subpredicates)
                if (!p.evaluateWithObject(object))
                    return false;
            return true;
        case OrPredicateType:
            for (const QBPredicate& p : d->subpredicates)
                if (p.evaluateWithObject(object))
                    return true;
            return false;
        }
        return false;
    case Kind::Comparison:
        break;
    }
    const QVariant left = d->left.expressionValueWithObject(object);
    bool result = false;
    // Settles the comparison only when the left value is of the constant's kind; otherwise result
    // means nothing and the general comparison follows with the value already read.
    if (d->number.kind != NumberComparison::None && d->number.evaluate(d->operatorType, left, &result))
        return result;
    // A constant does not depend on the object, so its value is used by reference without
    // evaluating the expression.
    if (d->right.expressionType() == QBExpression::ConstantValueExpressionType)
        return evaluateComparison(*d, left, d->right.constantValue());
    return evaluateComparison(*d, left, d->right.expressionValueWithObject(object));
}

// Substituting into a comparison or a compound builds a new predicate on each call, so nothing
// prepared carries over from one call to the next. To test many objects against the same
// variables, substitute once and evaluate the result.
bool QBPredicate::evaluateWithObject(const QVariant& object, const QVariantMap& substitutionVariables) const
{
    return predicateWithSubstitutionVariables(substitutionVariables).evaluateWithObject(object);
}

// Rebuilds the tree from its leaves up and leaves this predicate as it was. The constants hold no
// expressions and so return themselves.
QBPredicate QBPredicate::predicateWithSubstitutionVariables(const QVariantMap& variables) const
{
    switch (d->kind) {
    case Kind::True:
    case Kind::False:
        return *this;
    case Kind::Compound: {
        QList<QBPredicate> substituted;
        substituted.reserve(d->subpredicates.size());
        for (const QBPredicate& p : d->subpredicates)
            substituted.append(p.predicateWithSubstitutionVariables(variables));
        return compoundPredicate(d->compoundType, substituted);
    }
    case Kind::Comparison:
        break;
    }
    const QBExpression left = d->left.expressionWithSubstitutionVariables(variables);
    const QBExpression right = d->right.expressionWithSubstitutionVariables(variables);
    if (d->operatorType == CustomSelectorPredicateOperatorType) {
        // Copying the content keeps the function found when the predicate was made, so there is no
        // second lookup and no second warning. number can be copied as well: it is None for a
        // custom comparison.
        auto data = std::make_shared<Data>(*d);
        data->left = left;
        data->right = right;
        return QBPredicate(std::move(data));
    }
    // Goes through the factory because right may have turned from a variable into a constant, and
    // number then has to be worked out for it.
    return comparisonPredicate(left, right, d->modifier, d->operatorType, d->options);
}

// Prepares one tree before the loop, for the class of the first object in the list, and does not
// wait for a third evaluation as single calls do. The result keeps the order and the duplicates of
// the input.
QVariantList QBPredicate::filteredArray(const QVariantList& elements) const
{
    const Evaluator evaluator(*this, QBKeyPathReader::classOfFirstObject(elements));
    QVariantList out;
    for (const QVariant& element : elements)
        if (evaluator.evaluateWithObject(element))
            out.append(element);
    return out;
}


namespace {

// What one evaluation is about: the object, and its QVariant, which is made only when a
// comparison reads the general way.
class EvaluatedObject {
public:
    // Keeps only the address of value, so the QVariant must outlive this object.
    explicit EvaluatedObject(const QVariant& value) : receiver_(qbUnwrap(value)), value_(&value) {}
    explicit EvaluatedObject(const QBRuntimeObject* object) : receiver_(object) {}
    // value_ may point into made_, so a copy would refer to the storage of the object it was
    // copied from.
    EvaluatedObject(const EvaluatedObject&) = delete;
    EvaluatedObject& operator=(const EvaluatedObject&) = delete;

    const QBRuntimeObject* receiver() const { return receiver_; }
    // Wraps the receiver at most once and keeps the result, so all the comparisons of one
    // evaluation share it.
    const QVariant& value()
    {
        if (!value_)
            value_ = &made_.emplace(qbWrap(receiver_));
        return *value_;
    }

private:
    const QBRuntimeObject* receiver_;
    const QVariant* value_ = nullptr;
    std::optional<QVariant> made_;
};

} // namespace

// One node of the predicate's tree, with readers for its key-path sides.
struct QBPredicate::Evaluator::Node {
    // Not owned: whoever holds the tree must keep the predicate's content alive. The content of a
    // child lives in its parent's subpredicates.
    const QBPredicate::Data* data = nullptr;
    std::vector<Node> children;
    // Empty for a side that is not a key path; value() then asks the expression itself.
    std::optional<QBKeyPathReader> left, right;
    // BEGINSWITH or ENDSWITH of a key path against a constant text, the whole
    // rules' common case: the property's text is read without a QVariant.
    std::optional<TextOperation> constantAffix;
    // EQUAL, NOT EQUAL or IN of a key path against constant pointers of one type
    // (statuses and other constants): two pointers of one type are equal when they are
    // the same address, so the getter's pointer is compared without a QVariant.
    QMetaType constantPointerType; // invalid: none
    // One address for EQUAL and NOT EQUAL, one for each list element for IN.
    std::vector<const void*> constantPointers;

    Node(const QBPredicate& predicate, const QBClass* cls);
    void prepareConstantPointers();
    bool evaluate(EvaluatedObject& object) const;
    QVariant value(const QBExpression& expression, const std::optional<QBKeyPathReader>& reader,
                   EvaluatedObject& object) const
    {
        return reader ? reader->read(object.value()) : expression.expressionValueWithObject(object.value());
    }
};

namespace {

std::optional<QBKeyPathReader> readerFor(const QBExpression& expression, const QBClass* cls)
{
    if (expression.expressionType() != QBExpression::KeyPathExpressionType)
        return std::nullopt;
    return QBKeyPathReader(QBKeyPath(expression.keyPath()), cls);
}

} // namespace

// Mirrors the predicate's tree and settles here which shortcuts a comparison may try, so that
// evaluate() has only to test the members. Compounds pass the same class down to all their
// children.
QBPredicate::Evaluator::Node::Node(const QBPredicate& predicate, const QBClass* cls) : data(predicate.d.get())
{
    switch (data->kind) {
    case Kind::Compound:
        children.reserve(size_t(data->subpredicates.size()));
        for (const QBPredicate& p : data->subpredicates)
            children.emplace_back(p, cls);
        break;
    case Kind::Comparison:
        left = readerFor(data->left, cls);
        right = readerFor(data->right, cls);
        // isText keeps out a null constant and one that is no text, so evaluate() can take the
        // right side's text by reference without testing it again.
        if (left && data->modifier == QBPredicate::DirectPredicateModifier
            && data->right.expressionType() == QBExpression::ConstantValueExpressionType
            && isText(data->right.constantValue())) {
            if (data->operatorType == QBPredicate::BeginsWithPredicateOperatorType)
                constantAffix = TextOperation::BeginsWith;
            else if (data->operatorType == QBPredicate::EndsWithPredicateOperatorType)
                constantAffix = TextOperation::EndsWith;
        }
        if (left && data->modifier == QBPredicate::DirectPredicateModifier
            && data->right.expressionType() == QBExpression::ConstantValueExpressionType)
            prepareConstantPointers();
        break;
    case Kind::True:
    case Kind::False:
        break;
    }
}

// Leaves constantPointerType invalid, which switches the shortcut off, unless the constant fits:
// one pointer for EQUAL and NOT EQUAL, a list of pointers of one type for IN.
void QBPredicate::Evaluator::Node::prepareConstantPointers()
{
    // Objects are wrapped as QBRuntimeObject*, which a getter's own pointer type need not match.
    const auto isPointer = [](const QVariant& v) {
        const QMetaType type = v.metaType();
        return type.isValid() && (type.flags() & QMetaType::IsPointer) && type != QMetaType::fromType<QBRuntimeObject*>();
    };
    // Reads the stored address whatever type it points to, so it may be used only on a QVariant
    // that passed isPointer.
    const auto pointerOf = [](const QVariant& v) { return *static_cast<const void* const*>(v.constData()); };
    const QVariant& constant = data->right.constantValue();
    switch (data->operatorType) {
    case QBPredicate::EqualToPredicateOperatorType:
    case QBPredicate::NotEqualToPredicateOperatorType:
        if (isPointer(constant)) {
            constantPointerType = constant.metaType();
            constantPointers = {pointerOf(constant)};
        }
        return;
    case QBPredicate::InPredicateOperatorType: {
        if (constant.typeId() != QMetaType::QVariantList)
            return;
        const QVariantList& list = *static_cast<const QVariantList*>(constant.constData());
        // One element that does not fit gives up the whole list: the shortcut answers for all the
        // elements at once and could miss a match with one it cannot compare. The test for an
        // empty list comes first because first() needs an element.
        if (list.isEmpty() || !std::all_of(list.cbegin(), list.cend(), [&](const QVariant& element) {
                return isPointer(element) && element.metaType() == list.first().metaType();
            }))
            return;
        constantPointerType = list.first().metaType();
        for (const QVariant& element : list)
            constantPointers.push_back(pointerOf(element));
        return;
    }
    default:
        return;
    }
}

// Tries the shortcuts first and reads the sides as QVariants when none of them can answer. A
// shortcut that cannot read the property has to fall through and must not return false, because
// the object may be of another class than the tree was prepared for.
bool QBPredicate::Evaluator::Node::evaluate(EvaluatedObject& object) const
{
    switch (data->kind) {
    case Kind::True:
        return true;
    case Kind::False:
        return false;
    // The children are evaluated as nodes and not as predicates, so the counters and trees of the
    // subpredicates stay out of it, and one EvaluatedObject serves the whole tree.
    case Kind::Compound:
        switch (data->compoundType) {
        case NotPredicateType:
            for (const Node& child : children)
                if (child.evaluate(object))
                    return false;
            return true;
        case AndPredicateType:
            for (const Node& child : children)
                if (!child.evaluate(object))
                    return false;
            return true;
        case OrPredicateType:
            for (const Node& child : children)
                if (child.evaluate(object))
                    return true;
            return false;
        }
        return false;
    case Kind::Comparison:
        break;
    }
    // A valid type is set only where left has a reader. The property must have exactly the
    // constants' type, since the addresses of two different pointer types say nothing here about
    // equality.
    if (constantPointerType.isValid()) {
        const QBRuntimeObject* receiver = object.receiver();
        const QBProperty* property = receiver ? left->directProperty(receiver) : nullptr;
        if (property && property->type == constantPointerType && property->getPointer) {
            // The address is looked up among the constants, so IN with three statuses makes at
            // most three pointer comparisons. A null pointer is found only if a null is among
            // them. NOT EQUAL turns the same answer round.
            const void* pointer = property->getPointer(*receiver);
            const bool found = std::find(constantPointers.cbegin(), constantPointers.cend(), pointer) != constantPointers.cend();
            return data->operatorType == QBPredicate::NotEqualToPredicateOperatorType ? !found : found;
        }
    }
    if (constantAffix) {
        const QBRuntimeObject* receiver = object.receiver();
        const QBProperty* property = left->directProperty(receiver);
        if (QString leftText; property && property->readExact(*receiver, &leftText)) {
            // A null text stands for none, as in the general comparison.
            return !leftText.isNull()
                   && textOperation(leftText, text(data->right.constantValue()), foldingOf(data->options), *constantAffix);
        }
    }
    bool result = false;
    // number depends only on the right side, the modifier and the operator; the left side may be
    // something other than a key path, hence the test of left.
    if (data->number.kind != NumberComparison::None && left) {
        const QBRuntimeObject* receiver = object.receiver();
        if (const QBProperty* property = left->directProperty(receiver))
            if (data->number.evaluateProperty(data->operatorType, *property, *receiver, &result))
                return result;
    }
    // From here on the left side is read as a QVariant. number gets a second try, because a value
    // that could not be read through a getter may still be of the constant's kind.
    const QVariant leftValue = value(data->left, left, object);
    if (data->number.kind != NumberComparison::None && data->number.evaluate(data->operatorType, leftValue, &result))
        return result;
    if (data->right.expressionType() == QBExpression::ConstantValueExpressionType)
        return evaluateComparison(*data, leftValue, data->right.constantValue());
    return evaluateComparison(*data, leftValue, value(data->right, right, object));
}

// The tree belongs to this content. Defined after Node because deleting one needs the complete
// type; if no tree was made, deleting the null pointer does nothing.
QBPredicate::Data::Prepared::~Prepared()
{
    delete root.load(std::memory_order_acquire);
}

// An empty result tells the caller to evaluate by itself; it does not mean false.
std::optional<bool> QBPredicate::Data::Prepared::evaluate(const QBPredicate& predicate, const QVariant& object) const
{
    if (const Evaluator::Node* prepared = rootFor(predicate, object)) {
        EvaluatedObject evaluated(object);
        return prepared->evaluate(evaluated);
    }
    return std::nullopt;
}

const QBPredicate::Evaluator::Node* QBPredicate::Data::Prepared::rootFor(const QBPredicate& predicate,
                                                                        const QVariant& object) const
{
    // The acquire pairs with the release in the exchange below: a thread that sees the pointer
    // also sees the finished nodes.
    if (const Evaluator::Node* made = root.load(std::memory_order_acquire))
        return made;
    // A constant is answered by the caller's switch alone, so a tree would gain nothing.
    const Kind kind = predicate.d->kind;
    if (kind != Kind::Comparison && kind != Kind::Compound)
        return nullptr;
    // Counted loosely: threads racing here at most prepare a little later.
    const int seen = evaluations.load(std::memory_order_relaxed);
    // With EvaluationsBefore at 2, the calls that see 0 and 1 only count, and the one that sees 2
    // prepares.
    if (seen < EvaluationsBefore) {
        evaluations.store(seen + 1, std::memory_order_relaxed);
        return nullptr;
    }
    // A tree is prepared for a class, so a value that is not an object leaves root empty and a
    // later evaluation tries again.
    const QBRuntimeObject* receiver = qbUnwrap(object);
    if (!receiver)
        return nullptr;
    auto made = std::make_unique<const Evaluator::Node>(predicate, &receiver->objectClass());
    const Evaluator::Node* stored = nullptr;
    // Only one thread finds null here and hands its tree over to root. A thread that comes later
    // gets the winner's pointer in stored, and its own tree is deleted when made goes out of
    // scope.
    if (root.compare_exchange_strong(stored, made.get(), std::memory_order_acq_rel))
        return made.release();
    return stored; // another thread's, as good as this one
}

// The nodes point into the predicate's content, so content_ shares in owning it and the evaluator
// remains usable after the predicate itself is gone.
QBPredicate::Evaluator::Evaluator(const QBPredicate& predicate, const QBClass* cls)
    : content_(predicate.d), root_(std::make_unique<const Node>(predicate, cls))
{
}

// Defaulted here, where Node is complete, because the unique_ptr has to delete it.
QBPredicate::Evaluator::~Evaluator() = default;

bool QBPredicate::Evaluator::evaluateWithObject(const QVariant& object) const
{
    EvaluatedObject evaluated(object);
    return root_->evaluate(evaluated);
}

bool QBPredicate::Evaluator::evaluateWithObject(const QBRuntimeObject* object) const
{
    EvaluatedObject evaluated(object);
    return root_->evaluate(evaluated);
}

// The block sees only comparisons, and an empty result from it removes the comparison from its
// compound. That changes what matches: "a AND b" without b accepts more, "a OR b" without b
// accepts less. A compound comes back even when nothing is left in it, an And then being true and
// an Or false, so the result is empty only for a comparison at the top.
std::optional<QBPredicate> QBPredicate::transformUsingBlock(const ComparisonTransform& transform) const
{
    switch (d->kind) {
    case Kind::Comparison:
        return transform(*this);
    case Kind::Compound: {
        QList<QBPredicate> rewritten;
        for (const QBPredicate& p : d->subpredicates)
            if (std::optional<QBPredicate> r = p.transformUsingBlock(transform))
                rewritten.append(*r);
        return compoundPredicate(d->compoundType, rewritten);
    }
    case Kind::True:
    case Kind::False:
        break;
    }
    return *this;
}

QString QBPredicate::predicateFormat() const
{
    switch (d->kind) {
    case Kind::True:
        return QStringLiteral("TRUEPREDICATE");
    case Kind::False:
        return QStringLiteral("FALSEPREDICATE");
    case Kind::Compound: {
        QStringList parts;
        // A compound part is put in parentheses unless it stands under a Not and has exactly one
        // subpredicate. A Not around "a AND b" gives "NOT (a AND b)", while a Not around a Not
        // gives "NOT NOT a".
        for (const QBPredicate& p : d->subpredicates)
            parts.append(p.isCompound() && p.subpredicates().size() != 1 || (p.isCompound() && d->compoundType != NotPredicateType)
                             ? u'(' + p.predicateFormat() + u')'
                             : p.predicateFormat());
        switch (d->compoundType) {
        case NotPredicateType:
            if (parts.size() == 1)
                return QStringLiteral("NOT ") + parts.front();
            // Joined with OR because a Not of several parts is true only when none of them is.
            return QStringLiteral("NOT (") + parts.join(QStringLiteral(" OR ")) + u')';
        case AndPredicateType:
            // An empty And or Or is written as the constant it evaluates to.
            return parts.isEmpty() ? QStringLiteral("TRUEPREDICATE") : parts.join(QStringLiteral(" AND "));
        case OrPredicateType:
            return parts.isEmpty() ? QStringLiteral("FALSEPREDICATE") : parts.join(QStringLiteral(" OR "));
        }
        return {};
    }
    case Kind::Comparison:
        break;
    }
    QString text;
    if (d->modifier == AnyPredicateModifier)
        text = QStringLiteral("ANY ");
    else if (d->modifier == AllPredicateModifier)
        text = QStringLiteral("ALL ");
    text += d->left.description() + u' ';
    if (d->operatorType == CustomSelectorPredicateOperatorType) {
        text += d->selector;
    } else {
        text += QLatin1String(operatorText(d->operatorType));
        // The letters are written in the order c, d, n whatever order they were given in:
        // "LIKE[dc]" comes out as "LIKE[cd]".
        if (d->options & (CaseInsensitivePredicateOption | DiacriticInsensitivePredicateOption | NormalizedPredicateOption)) {
            text += u'[';
            if (d->options & CaseInsensitivePredicateOption)
                text += u'c';
            if (d->options & DiacriticInsensitivePredicateOption)
                text += u'd';
            if (d->options & NormalizedPredicateOption)
                text += u'n';
            text += u']';
        }
    }
    return text + u' ' + d->right.description();
}

// Compares structure and not meaning: "a AND b" differs from "b AND a". The selector name stands
// for the custom function, so two predicates made before and after its replacement are still
// equal. number is left out because it follows from the members compared, and prepared because it
// only speeds up evaluation.
bool operator==(const QBPredicate& a, const QBPredicate& b)
{
    if (a.d == b.d)
        return true;
    if (a.d->kind != b.d->kind)
        return false;
    switch (a.d->kind) {
    case QBPredicate::Kind::True:
    case QBPredicate::Kind::False:
        return true;
    case QBPredicate::Kind::Compound:
        return a.d->compoundType == b.d->compoundType && a.d->subpredicates == b.d->subpredicates;
    case QBPredicate::Kind::Comparison:
        break;
    }
    return a.d->left == b.d->left && a.d->right == b.d->right && a.d->modifier == b.d->modifier
           && a.d->operatorType == b.d->operatorType && a.d->options == b.d->options && a.d->selector == b.d->selector;
}
