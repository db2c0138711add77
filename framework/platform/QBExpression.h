#pragma once

#include "platform/QBKeyValueCoding.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QBRuntimeObject;

// One side of a comparison predicate: a key path read from the evaluated object, a
// constant value, or an aggregate (a list of expressions, evaluated element by element).
// An immutable value; copies share their content.
class QBExpression {
public:
    enum ExpressionType { ConstantValueExpressionType = 0, KeyPathExpressionType = 3, AggregateExpressionType = 14 };

    // A null constant.
    QBExpression();
    static QBExpression expressionForConstantValue(const QVariant& value);
    static QBExpression expressionForKeyPath(const QString& keyPath);
    static QBExpression expressionForAggregate(const QList<QBExpression>& expressions);

    ExpressionType expressionType() const;
    const QVariant& constantValue() const;  // constant expressions
    const QString& keyPath() const;         // key-path expressions
    const QList<QBExpression>& collection() const; // aggregate expressions

    // The value for the object: the constant, the value at the key path (through
    // key-value coding), or the list of the elements' values.
    QVariant expressionValueWithObject(const QVariant& object) const;

    // The predicate-format text: a key path as written, texts in double quotes, numbers
    // in the C locale, TRUE/FALSE, nil, dates as CAST(seconds since 2001, "NSDate"),
    // lists and aggregates in braces.
    QString description() const;
    static QString descriptionOfValue(const QVariant& value);

    friend bool operator==(const QBExpression& a, const QBExpression& b);

    struct Data; // the shared content (internal)

private:
    std::shared_ptr<const Data> d;
};
