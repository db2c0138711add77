/*
 * Implements an expression as a type tag plus shared content, and branches on that tag to
 * substitute, evaluate, describe and compare. The factories fill a fresh Data and then hand it
 * over as a pointer to const, so copies can share it. Aggregates recurse into their elements, and
 * substitution returns an expression while leaving the receiver as it was. Substitution has to
 * come before evaluation, since a variable evaluates to an invalid QVariant.
 */
#include "platform/QBExpression.h"

#include "platform/QBDecimal.h"
#include "platform/QBClass.h"
#include "platform/QBPredicateValues.h"
#include "platform/QBRuntimeObject.h"

#include <QDateTime>
#include <QStringList>

// The type decides which fields count: constant for constants, path with compiledPath for key
// paths, path alone for variables, collection for aggregates. The rest keep their defaults, so an
// accessor that does not fit the type gives an empty value, except that keyPath() and variable()
// read the same field.
struct QBExpression::Data {
    ExpressionType type = ConstantValueExpressionType;
    QVariant constant;
    QString path;
    QBKeyPath compiledPath;
    QList<QBExpression> collection;
};

namespace {

// A default-constructed expression points here rather than at null, because the methods
// dereference d without a check. The block is allocated once and shared.
const std::shared_ptr<const QBExpression::Data>& nullConstant()
{
    static const auto data = std::make_shared<const QBExpression::Data>();
    return data;
}

} // namespace

QBExpression::QBExpression() : d(nullConstant()) {}

QBExpression QBExpression::expressionForConstantValue(const QVariant& value)
{
    auto data = std::make_shared<Data>();
    data->constant = value;
    QBExpression e;
    e.d = std::move(data);
    return e;
}

QBExpression QBExpression::expressionForKeyPath(const QString& keyPath)
{
    auto data = std::make_shared<Data>();
    data->type = KeyPathExpressionType;
    data->path = keyPath;
    data->compiledPath = QBKeyPath(keyPath);
    QBExpression e;
    e.d = std::move(data);
    return e;
}

QBExpression QBExpression::expressionForAggregate(const QList<QBExpression>& expressions)
{
    auto data = std::make_shared<Data>();
    data->type = AggregateExpressionType;
    data->collection = expressions;
    QBExpression e;
    e.d = std::move(data);
    return e;
}

QBExpression QBExpression::expressionForVariable(const QString& name)
{
    auto data = std::make_shared<Data>();
    data->type = VariableExpressionType;
    data->path = name;
    QBExpression e;
    e.d = std::move(data);
    return e;
}

QBExpression QBExpression::expressionWithSubstitutionVariables(const QVariantMap& variables) const
{
    switch (d->type) {
    case VariableExpressionType: {
        const auto bound = variables.constFind(d->path);
        // A name bound to a null value is still found, so it becomes a null constant; a name
        // missing from the map stays a variable.
        return bound == variables.cend() ? *this : expressionForConstantValue(*bound);
    }
    case AggregateExpressionType: {
        QList<QBExpression> elements;
        elements.reserve(d->collection.size());
        for (const QBExpression& e : d->collection)
            elements.append(e.expressionWithSubstitutionVariables(variables));
        return expressionForAggregate(elements);
    }
    case ConstantValueExpressionType:
    case KeyPathExpressionType:
        break;
    }
    return *this;
}

QBExpression::ExpressionType QBExpression::expressionType() const { return d->type; }
const QString& QBExpression::variable() const { return d->path; }
const QVariant& QBExpression::constantValue() const { return d->constant; }
const QString& QBExpression::keyPath() const { return d->path; }
const QList<QBExpression>& QBExpression::collection() const { return d->collection; }

QVariant QBExpression::expressionValueWithObject(const QVariant& object) const
{
    switch (d->type) {
    case KeyPathExpressionType:
        if (QBRuntimeObject* receiver = qbUnwrap(object))
            return qbValueForKeyPath(receiver, d->compiledPath);
        return qbValueForKeyPath(object, d->compiledPath);
    case AggregateExpressionType: {
        QVariantList values;
        values.reserve(d->collection.size());
        for (const QBExpression& e : d->collection)
            values.append(e.expressionValueWithObject(object));
        return values;
    }
    case VariableExpressionType:
        return {};
    case ConstantValueExpressionType:
        break;
    }
    return d->constant;
}

QString QBExpression::descriptionOfValue(const QVariant& value)
{
    // In Qt 6 a QVariant holding a null QString does not itself report null, so that case is read
    // from the payload. An empty but non-null text still prints as a pair of quotes.
    if (!value.isValid() || value.isNull()
        || (value.typeId() == QMetaType::QString && static_cast<const QString*>(value.constData())->isNull()))
        return QStringLiteral("nil");
    if (value.metaType() == QMetaType::fromType<QBDecimal>())
        return value.value<QBDecimal>().toString();
    if (QBRuntimeObject* object = qbUnwrap(value))
        return u'<' + object->objectClass().name() + u'>';
    switch (value.typeId()) {
    case QMetaType::QString: {
        QString text = value.toString();
        // Backslashes are doubled first; done later, this step would also double the ones the
        // other replacements add.
        text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        text.replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
        return u'"' + text + u'"';
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Double:
    case QMetaType::Float:
        // Gives the shortest digits that read back as the same double. A float is widened first,
        // so 0.1f prints as 0.10000000149011612.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        // Milliseconds since 1970 become seconds since 2001: 978307201500 is divided to
        // 978307201.5 and prints as 1.500. Earlier dates come out negative.
        return QStringLiteral("CAST(%1, \"NSDate\")")
            .arg(QString::number(double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0 - 978307200.0, 'f', 3));
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        for (const QVariant& element : value.toList())
            parts.append(descriptionOfValue(element));
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    default:
        break;
    }
    // Handles the types without a case above. One that can be ordered against 0 prints bare;
    // another goes back in as a QString, so it comes out quoted and escaped and the recursion ends
    // there. A value with no text, or an empty one, falls through to its type name.
    if (value.canConvert<QString>() && !value.toString().isEmpty()) {
        const QString text = value.toString();
        // Integers print bare; other values as their text.
        return QBPredicateValues::compare(value, qlonglong(0)) != QBPredicateValues::Order::Unordered
                   ? text
                   : descriptionOfValue(text);
    }
    return u'<' + QString::fromLatin1(value.metaType().name()) + u'>';
}

QString QBExpression::description() const
{
    switch (d->type) {
    case KeyPathExpressionType:
        return d->path;
    case VariableExpressionType:
        return u'$' + d->path;
    case AggregateExpressionType: {
        QStringList parts;
        for (const QBExpression& e : d->collection)
            parts.append(e.description());
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    case ConstantValueExpressionType:
        break;
    }
    return descriptionOfValue(d->constant);
}

bool operator==(const QBExpression& a, const QBExpression& b)
{
    // Copies share d, so this settles their equality without walking an aggregate.
    if (a.d == b.d)
        return true;
    if (a.d->type != b.d->type)
        return false;
    switch (a.d->type) {
    case QBExpression::KeyPathExpressionType:
    case QBExpression::VariableExpressionType:
        // Paths compare as text, so "self.name" and "name" count as different.
        return a.d->path == b.d->path;
    case QBExpression::AggregateExpressionType:
        return a.d->collection == b.d->collection;
    case QBExpression::ConstantValueExpressionType:
        break;
    }
    // Constants follow the equality that QBPredicateValues defines, not QVariant's own operator.
    return QBPredicateValues::equal(a.d->constant, b.d->constant);
}
