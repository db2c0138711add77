#pragma once

#include "platform/QBKeyValueCoding.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QBRuntimeObject;

// One side of a comparison predicate: a key path read from the evaluated object, a
// constant value, a variable ("$name", bound by substitution before evaluation), or an
// aggregate (a list of expressions, evaluated element by element).
// An immutable value; copies share their content.
class QBExpression {
public:
    enum ExpressionType {
        ConstantValueExpressionType = 0,
        VariableExpressionType = 2,
        KeyPathExpressionType = 3,
        AggregateExpressionType = 14
    };

    // A null constant.
    QBExpression();
    static QBExpression expressionForConstantValue(const QVariant& value);
    static QBExpression expressionForKeyPath(const QString& keyPath);
    static QBExpression expressionForAggregate(const QList<QBExpression>& expressions);
    // The variable of that name (without the "$").
    static QBExpression expressionForVariable(const QString& name);

    ExpressionType expressionType() const;
    const QVariant& constantValue() const;  // constant expressions
    const QString& keyPath() const;         // key-path expressions
    const QList<QBExpression>& collection() const; // aggregate expressions
    const QString& variable() const;        // variable expressions

    // A copy in which each variable bound in the map (also inside aggregates) is a
    // constant of its value; variables left unbound stay.
    QBExpression expressionWithSubstitutionVariables(const QVariantMap& variables) const;

    // The value for the object: the constant, the value at the key path (through
    // key-value coding), or the list of the elements' values; none for a variable
    // that was not substituted.
    QVariant expressionValueWithObject(const QVariant& object) const;

    // The predicate-format text: a key path as written, a variable as "$name", texts in double quotes, numbers
    // in the C locale, TRUE/FALSE, nil, dates as CAST(seconds since 2001, "NSDate"),
    // lists and aggregates in braces.
    QString description() const;
    static QString descriptionOfValue(const QVariant& value);

    friend bool operator==(const QBExpression& a, const QBExpression& b);

    struct Data; // the shared content (internal)

private:
    std::shared_ptr<const Data> d;
};
