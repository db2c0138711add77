/*
 * Keeps one test of a rule: a key path, an operator and an owned parameter holding the value to
 * compare with. The class definition handles the two texts, while the parameter is loaded, copied,
 * compared, archived and deleted by the overrides here, which also run their base class versions.
 * predicate() turns the three into something that can be evaluated, and a condition that cannot be
 * used becomes a false predicate.
 */
#include "rules/QBComparisonCondition.h"

#include "platform/QBLocalizedString.h"
#include "rules/QBConditionSyntax.h"
#include "rules/QBParameter.h"
#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(QBComparisonCondition, QBCondition, [](QBStoredClassBuilder<QBComparisonCondition>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("keyPath"), QBColumnEncoding::String}, &QBComparisonCondition::keyPath,
            &QBComparisonCondition::setKeyPath)
        .synchronizedAs(QStringLiteral("ComparisonCondition.keyPath"))
        .archivedAs(QStringLiteral("keyPath"));
    c.field({QStringLiteral("operator"), QBColumnEncoding::String}, &QBComparisonCondition::conditionOperator,
            &QBComparisonCondition::setOperator)
        .synchronizedAs(QStringLiteral("ComparisonCondition.operator"))
        .archivedAs(QStringLiteral("operator"));
    // An owned child: only its ID is bound generically.
    c.field({QStringLiteral("parameter"), QBColumnEncoding::Reference}, &QBComparisonCondition::parameter,
            &QBComparisonCondition::setParameter)
        .byClass(QBStoredAspect::All & ~QBStoredAspects(QBStoredAspect::Bind));
    c.creatable();
})

QBComparisonCondition::QBComparisonCondition() = default;
QBComparisonCondition::~QBComparisonCondition() = default;

void QBComparisonCondition::setKeyPath(const QString& keyPath)
{
    setStoredValue<&QBComparisonCondition::setKeyPath>(keyPath_, keyPath);
}

void QBComparisonCondition::setOperator(const QString& conditionOperator)
{
    setStoredValue<&QBComparisonCondition::setOperator>(operator_, conditionOperator);
}

// Replaces the owned operand; null leaves the condition without one. Setting the present operand
// again must do nothing, as it would otherwise be deleted while still in use. Undo runs this same
// setter with the earlier operand, which registers the opposite step in turn.
void QBComparisonCondition::setParameter(QBParameter* parameter)
{
    QBParameter* old = parameter_;
    if (old == parameter)
        return;
    registerUndo([this, old] { setParameter(old); });
    if (old)
        old->deleteObject(true);
    parameter_ = parameter;
    didChangeValueForKey(u"parameter");
    addModification();
}

QString QBComparisonCondition::description() const
{
    const QString kind = QBLocalizedString(QStringLiteral("Condition.%1.#").arg(keyPath_));
    // The operator's text is looked up by kind, not by key path. If the kind text of "title" is
    // "string", the operator "=" is sought under "Condition.#string.=", so key paths of one kind
    // share their wording.
    const QString bare = QBConditionOperator::bareOperator(operator_);
    // Passing the three texts in one call fills the places in a single pass, so a "%1" inside an
    // operand's text is left alone.
    return QStringLiteral("%1 %2 %3")
        .arg(QBLocalizedString(QStringLiteral("Condition.%1").arg(keyPath_)),
             QBLocalizedString(QStringLiteral("Condition.#%1.%2").arg(kind, bare)),
             parameter_ ? parameter_->description() : QString());
}

void QBComparisonCondition::deleteOwnedObjects(bool recordTombstone)
{
    if (parameter_)
        parameter_->deleteObject(recordTombstone);
    QBCondition::deleteOwnedObjects(recordTombstone);
}

void QBComparisonCondition::readColumns(QBDatabaseResultSet& row)
{
    QBCondition::readColumns(row);
    // The field is set directly, since loading must not register an undo step or mark the
    // condition as modified. A null column leaves the field untouched.
    if (!row.isNullForColumn(QStringLiteral("parameter")))
        parameter_ = QBParameter::loadParameterWithID(databaseManager(), row.stringForColumn(QStringLiteral("parameter")));
}

void QBComparisonCondition::takeValuesFrom(const QBDatabaseObject& source)
{
    QBCondition::takeValuesFrom(source);
    const auto* comparison = dynamic_cast<const QBComparisonCondition*>(&source);
    if (!comparison)
        return;
    // The source's operand is not taken over as it is, because each condition deletes its own. A
    // source of another class has given only its base values by this point.
    parameter_ = isBeingImported() ? QBParameter::importParameter(comparison->parameter_, databaseManager())
                                   : QBParameter::copyParameter(comparison->parameter_, databaseManager());
}

namespace {

// The comparison with its left side replaced.
QBPredicate withLeftExpression(const QBPredicate& comparison, const QBExpression& left)
{
    // A custom comparison is defined by its selector, the others by operator type and options, so
    // each form is rebuilt through its own factory.
    if (comparison.predicateOperatorType() == QBPredicate::CustomSelectorPredicateOperatorType)
        return QBPredicate::customComparisonPredicate(left, comparison.rightExpression(),
                                                      comparison.comparisonPredicateModifier(),
                                                      comparison.customSelector());
    return QBPredicate::comparisonPredicate(left, comparison.rightExpression(), comparison.comparisonPredicateModifier(),
                                            comparison.predicateOperatorType(), comparison.options());
}

} // namespace

// The result is never empty: each failure gives a false predicate, so a broken condition does not
// match by itself.
std::optional<QBPredicate> QBComparisonCondition::predicate() const
{
    const QVariant value = parameter_ ? parameter_->value() : QVariant();
    // Only the equality operators make sense without a value: "=" can ask whether a property is
    // none, but "<" has nothing to compare with and is false.
    if (!value.isValid() && operator_ != u"=" && operator_ != u"!=" && operator_ != u"isEqualToColor:")
        return QBPredicate::falsePredicate();
    const bool isVariable = keyPath_.startsWith(u'$');
    if (isVariable && !QBConditionVariables::isRegistered(keyPath_.mid(1))) {
        qCWarning(lcQBRules) << "Condition" << ID() << "compares an unknown variable" << keyPath_;
        return QBPredicate::falsePredicate();
    }
    QBError error;
    // A variable is checked above; its comparison is made on a stand-in key path.
    std::optional<QBPredicate> made = QBPredicate::comparisonPredicate(
        isVariable ? QStringLiteral("variable") : keyPath_, operator_, value, &error);
    // For "$city" = "Rome" the comparison is first built as variable = "Rome", then its left side
    // is exchanged for the variable city. The operator and the right side stay as they were made.
    if (made && isVariable)
        made = withLeftExpression(*made, QBExpression::expressionForVariable(keyPath_.mid(1)));
    if (!made) {
        qCWarning(lcQBRules) << "Condition" << ID() << "cannot compare key path" << keyPath_ << "by" << operator_
                             << ":" << error.message();
        return QBPredicate::falsePredicate();
    }
    return made;
}

// The base class reports its differences first, and the operand is added as an owned reference. An
// object of another class adds nothing more.
QBSynchronizationChangeList QBComparisonCondition::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBCondition::compareWithObject(other);
    const auto* comparison = dynamic_cast<const QBComparisonCondition*>(other);
    if (!comparison)
        return changes;
    changes += QBSynchronizationChange::compareOwnedReference(
        parameter_, this, comparison->parameter_, other, QStringLiteral("ComparisonCondition.parameter"),
        [](QBDatabaseObject* target, QBDatabaseObject* parameter) {
            // Applying the change goes through the setter, so the replaced operand is deleted and
            // the step can be undone. A null parameter removes the operand.
            if (auto* node = dynamic_cast<QBComparisonCondition*>(target))
                node->setParameter(dynamic_cast<QBParameter*>(parameter));
        });
    return changes;
}

void QBComparisonCondition::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBCondition::encodeWithCoder(coder);
    coder.encodeObject(parameter_, QStringLiteral("parameter"));
}

void QBComparisonCondition::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBCondition::initWithCoder(coder);
    // The key must match the one used in encodeWithCoder(). As when loading from a row, the setter
    // is bypassed.
    parameter_ = coder.decodeObjectOfClass<QBParameter>(QStringLiteral("parameter"));
}
