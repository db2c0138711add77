#pragma once

#include "platform/QBError.h"
#include "platform/QBExpression.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QBClass;
class QBRuntimeObject;

// A condition evaluated against an object, built as a tree: the constant true and
// false predicates; compound predicates (Not, And, Or over an ordered list); and
// comparison predicates of a left and a right expression with a modifier, an
// operator and options. Values are reached through key-value coding
// (qbValueForKeyPath), so any QVariant receiver works: objects, maps, lists.
//
// Stored text never becomes a predicate by parsing: callers build trees, and
// comparisonPredicate() accepts an operator only from the closed list of operator
// texts and a key path only of plain property names. Custom comparisons come from a
// fixed table of functions registered by code.
//
// An immutable value; copies share their content. Evaluation is reentrant.
class QBPredicate {
public:
    enum class Kind { True, False, Compound, Comparison };
    enum CompoundPredicateType { NotPredicateType = 0, AndPredicateType = 1, OrPredicateType = 2 };
    enum ComparisonPredicateModifier { DirectPredicateModifier = 0, AllPredicateModifier = 1, AnyPredicateModifier = 2 };
    enum PredicateOperatorType {
        LessThanPredicateOperatorType = 0,
        LessThanOrEqualToPredicateOperatorType = 1,
        GreaterThanPredicateOperatorType = 2,
        GreaterThanOrEqualToPredicateOperatorType = 3,
        EqualToPredicateOperatorType = 4,
        NotEqualToPredicateOperatorType = 5,
        MatchesPredicateOperatorType = 6,      // ICU regular expression, whole text
        LikePredicateOperatorType = 7,         // "*" and "?" wildcards
        BeginsWithPredicateOperatorType = 8,
        EndsWithPredicateOperatorType = 9,
        InPredicateOperatorType = 10,          // left is an element of the right list (or a part of the right text)
        CustomSelectorPredicateOperatorType = 11,
        ContainsPredicateOperatorType = 99,    // left text contains right text, or left list contains right
        BetweenPredicateOperatorType = 100,    // right is a list {low, high}, both included
    };
    enum ComparisonPredicateOption : unsigned {
        CaseInsensitivePredicateOption = 1,
        DiacriticInsensitivePredicateOption = 2,
        NormalizedPredicateOption = 4, // accepted; texts are compared as given
    };

    // The constant true predicate.
    QBPredicate();
    static QBPredicate truePredicate();
    static QBPredicate falsePredicate();
    static QBPredicate notPredicate(const QBPredicate& predicate);
    static QBPredicate andPredicate(const QList<QBPredicate>& subpredicates);
    static QBPredicate orPredicate(const QList<QBPredicate>& subpredicates);
    static QBPredicate compoundPredicate(CompoundPredicateType type, const QList<QBPredicate>& subpredicates);
    static QBPredicate comparisonPredicate(const QBExpression& left, const QBExpression& right,
                                           ComparisonPredicateModifier modifier, PredicateOperatorType type,
                                           unsigned options = 0);
    // A comparison by a function of the custom table (see registerCustomComparison).
    static QBPredicate customComparisonPredicate(const QBExpression& left, const QBExpression& right,
                                                 ComparisonPredicateModifier modifier, const QString& selectorName);

    // Key path (optionally "ANY " or "ALL " in front) compared with a constant value by an
    // operator text: "=", "==", "!=", "<>", "<", "<=", "=<", ">", ">=", "=>", or MATCHES,
    // LIKE, BEGINSWITH, ENDSWITH, IN, CONTAINS, BETWEEN (any case) with optional options
    // in brackets ("CONTAINS[cd]"), or the name of a registered custom comparison
    // ("isEqualToColor:"). Anything else is refused with an error: the texts may come
    // from stored data.
    static std::optional<QBPredicate> comparisonPredicate(const QString& keyPath, const QString& operatorText,
                                                          const QVariant& value, QBError* error = nullptr);

    // Custom comparisons: a closed table filled by code at start-up.
    using CustomComparison = std::function<bool(const QVariant& left, const QVariant& right)>;
    static void registerCustomComparison(const QString& selectorName, CustomComparison comparison);
    static bool hasCustomComparison(const QString& selectorName);

    Kind kind() const;
    bool isCompound() const { return kind() == Kind::Compound; }
    bool isComparison() const { return kind() == Kind::Comparison; }

    // Compound predicates.
    CompoundPredicateType compoundPredicateType() const;
    const QList<QBPredicate>& subpredicates() const;

    // Comparison predicates.
    const QBExpression& leftExpression() const;
    const QBExpression& rightExpression() const;
    ComparisonPredicateModifier comparisonPredicateModifier() const;
    PredicateOperatorType predicateOperatorType() const;
    unsigned options() const;
    const QString& customSelector() const;

    bool evaluateWithObject(const QVariant& object) const;
    bool evaluateWithObject(const QBRuntimeObject* object) const;
    // With the variables bound first (see predicateWithSubstitutionVariables); for many
    // objects, substitute once and evaluate the result.
    bool evaluateWithObject(const QVariant& object, const QVariantMap& substitutionVariables) const;
    // A copy in which each variable expression bound in the map is a constant of its
    // value; unbound variables stay and read as none.
    QBPredicate predicateWithSubstitutionVariables(const QVariantMap& variables) const;
    // The elements for which the predicate is true, in order (through an Evaluator
    // made for the class of the first element).
    QVariantList filteredArray(const QVariantList& elements) const;


    // A copy in which each comparison is replaced by the function's result; compounds are
    // rebuilt over the rewritten subpredicates, leaving out those that give none; the
    // constant predicates stay as they are.
    using ComparisonTransform = std::function<std::optional<QBPredicate>(const QBPredicate& comparison)>;
    std::optional<QBPredicate> transformUsingBlock(const ComparisonTransform& transform) const;

    // The predicate-format text ("ANY splits.amount > 5 AND name CONTAINS[c] \"x\"").
    QString predicateFormat() const;
    QString description() const { return predicateFormat(); }

    friend bool operator==(const QBPredicate& a, const QBPredicate& b);

    struct Data; // the shared content (internal)

    // The predicate prepared for many objects of one class: the first key of each key
    // path is resolved to the class's property once (QBKeyPathReader), and constants
    // are not copied per object. Answers exactly as evaluateWithObject; objects of
    // another class (a mixed list) take the general path.
    class Evaluator {
    public:
        Evaluator(const QBPredicate& predicate, const QBClass* cls);
        ~Evaluator();
        bool evaluateWithObject(const QVariant& object) const;
        // The same answer; the object is wrapped in a QVariant only for a comparison
        // that cannot read it through its getter.
        bool evaluateWithObject(const QBRuntimeObject* object) const;

        struct Node; // (internal)

    private:
        std::shared_ptr<const Data> content_; // keeps what the nodes point to alive
        std::unique_ptr<const Node> root_;
    };

private:
    explicit QBPredicate(std::shared_ptr<const Data> data) : d(std::move(data)) {}
    std::shared_ptr<const Data> d;
};
