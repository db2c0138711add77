/*
 * Builds the filter from up to two conditions that must both hold, one on the key path "name" and
 * one on "hidden".
 */
#include "window/QBLibraryTreeFilter.h"

#include "platform/QBExpression.h"
#include "platform/QBPredicate.h"

namespace QBLibraryTreeFilter {

QBObserverFilter namedAndShown(const QString& searchString, bool showsHiddenItems)
{
    QList<QBPredicate> conditions;
    if (!searchString.isEmpty())
        conditions.append(QBPredicate::comparisonPredicate(
            QBExpression::expressionForKeyPath(QStringLiteral("name")), QBExpression::expressionForConstantValue(searchString),
            QBPredicate::DirectPredicateModifier, QBPredicate::ContainsPredicateOperatorType,
            QBPredicate::CaseInsensitivePredicateOption | QBPredicate::DiacriticInsensitivePredicateOption));
    // The condition is added only to leave hidden objects out; showing them needs no condition at
    // all.
    if (!showsHiddenItems)
        conditions.append(QBPredicate::comparisonPredicate(
            QBExpression::expressionForKeyPath(QStringLiteral("hidden")), QBExpression::expressionForConstantValue(false),
            QBPredicate::DirectPredicateModifier, QBPredicate::EqualToPredicateOperatorType, 0));
    // With an empty search and hidden items shown there is nothing to join, so a default filter is
    // returned.
    return conditions.isEmpty() ? QBObserverFilter() : QBObserverFilter(QBPredicate::andPredicate(conditions));
}

} // namespace QBLibraryTreeFilter
