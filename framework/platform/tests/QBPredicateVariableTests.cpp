/*
 * Checks where a named variable inside a predicate gets its value. Predicates are built with
 * expressionForVariable and then either evaluated together with a map of bindings or rewritten by
 * predicateWithSubstitutionVariables, which returns a predicate to compare or print. Plain,
 * compound, aggregate and custom comparisons are covered, as is a variable without a binding.
 */
#include "platform/QBPredicate.h"

#include "platform/QBDecimal.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace {

using P = QBPredicate;
using E = QBExpression;

P variableEquals(const QString& name, const QVariant& value)
{
    return P::comparisonPredicate(E::expressionForVariable(name), E::expressionForConstantValue(value),
                                  P::DirectPredicateModifier, P::EqualToPredicateOperatorType);
}

TEST(PredicateVariables, AreBoundBySubstitutionAndReadAsNoneOtherwise)
{
    const QVariantMap imported{{"import", QVariant::fromValue(QBDecimal(1))}};
    const QVariantMap notImported{{"import", QVariant::fromValue(QBDecimal(0))}};
    const P leaf = variableEquals("import", QVariant::fromValue(QBDecimal(1)));
    // TRUE AND NOT leaf inverts the leaf, so the binding has to travel two levels down to matter:
    // with import bound to 0 the leaf is false and the whole predicate true.
    const P nested = P::andPredicate({P::truePredicate(), P::notPredicate(leaf)});
    const QVariantMap object{{"import", QVariant::fromValue(QBDecimal(1))}}; // a key path would read this

    struct Case {
        const char* name;
        P predicate;
        QVariantMap variables;
        bool expected;
    };
    const QList<Case> cases{
        {"bound and equal", leaf, imported, true},
        {"bound and different", leaf, notImported, false},
        {"unbound: none, never the object's key", leaf, {}, false},
        {"inside a compound", nested, notImported, true},
        {"inside a compound, equal", nested, imported, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.predicate.evaluateWithObject(QVariant(object), c.variables), c.expected) << c.name;

    EXPECT_EQ(leaf.predicateFormat(), "$import == 1");
    // A replaced variable prints as its constant, so no $ name is left in the text.
    EXPECT_EQ(leaf.predicateWithSubstitutionVariables(imported).predicateFormat(), "1 == 1");
    EXPECT_EQ(leaf.predicateWithSubstitutionVariables({{"other", 2}}), leaf) << "unbound variables stay";
}

TEST(PredicateVariables, SubstituteInsideAggregatesAndCustomComparisons)
{
    // Registered ahead of the predicate below, which refers to the comparison only by this name.
    P::registerCustomComparison("isVariableTestMatch:", [](const QVariant& left, const QVariant& right) {
        return left.toString() == right.toString();
    });
    const P custom = P::customComparisonPredicate(E::expressionForKeyPath("name"), E::expressionForVariable("value"),
                                                  P::DirectPredicateModifier, "isVariableTestMatch:");
    // The object's name is "b" and the constant in the list is "a", so IN can match only through
    // the variable: bound to "b" it holds, bound to "c" it fails.
    const P within = P::comparisonPredicate(
        E::expressionForKeyPath("name"),
        E::expressionForAggregate({E::expressionForConstantValue("a"), E::expressionForVariable("value")}),
        P::DirectPredicateModifier, P::InPredicateOperatorType);
    const QVariantMap object{{"name", "b"}};
    for (const P& predicate : {custom, within}) {
        EXPECT_TRUE(predicate.evaluateWithObject(QVariant(object), {{"value", "b"}})) << predicate.predicateFormat().toStdString();
        EXPECT_FALSE(predicate.evaluateWithObject(QVariant(object), {{"value", "c"}}));
    }
}

} // namespace
