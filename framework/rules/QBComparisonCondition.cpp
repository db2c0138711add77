#include "rules/QBComparisonCondition.h"

#include "platform/QBLocalizedString.h"
#include "rules/QBConditionSyntax.h"
#include "rules/QBParameter.h"
#include "rules/QBRulesSupport.h"

QB_RULES_STORED_CLASS(QBComparisonCondition, QBCondition, QString(),
                      (QBRulesSupport::customColumns(
                          {QStringLiteral("keyPath"), QStringLiteral("operator"), QStringLiteral("parameter")})),
                      [](QBClassBuilder<QBComparisonCondition>& c) {
                          c.property(QStringLiteral("keyPath"), &QBComparisonCondition::keyPath,
                                     &QBComparisonCondition::setKeyPath);
                          c.property(QStringLiteral("operator"), &QBComparisonCondition::conditionOperator,
                                     &QBComparisonCondition::setOperator);
                          c.property(QStringLiteral("parameter"), &QBComparisonCondition::parameter,
                                     &QBComparisonCondition::setParameter);
                          c.creatable();
                      })

QBComparisonCondition::QBComparisonCondition() = default;
QBComparisonCondition::~QBComparisonCondition() = default;

void QBComparisonCondition::setKeyPath(const QString& keyPath)
{
    setStoredValue<QBComparisonCondition>(keyPath_, keyPath, u"keyPath", &QBComparisonCondition::setKeyPath);
}

void QBComparisonCondition::setOperator(const QString& conditionOperator)
{
    setStoredValue<QBComparisonCondition>(operator_, conditionOperator, u"operator",
                                          &QBComparisonCondition::setOperator);
}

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
    const QString bare = QBConditionOperator::bareOperator(operator_);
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

QBDatabaseBinder QBComparisonCondition::prepareBlock() const
{
    QBDatabaseBinder base = QBCondition::prepareBlock();
    const QString keyPath = keyPath_;
    const QString conditionOperator = operator_;
    const QString parameterID = QBRulesSupport::IDOf(parameter_);
    return [base, keyPath, conditionOperator, parameterID](QBDatabaseQuery& query) {
        base(query);
        query.setString(keyPath, QStringLiteral("keyPath"));
        query.setString(conditionOperator, QStringLiteral("operator"));
        query.setString(parameterID, QStringLiteral("parameter"));
    };
}

void QBComparisonCondition::readColumns(QBDatabaseResultSet& row)
{
    QBCondition::readColumns(row);
    keyPath_ = row.stringForColumn(QStringLiteral("keyPath"));
    operator_ = row.stringForColumn(QStringLiteral("operator"));
    if (!row.isNullForColumn(QStringLiteral("parameter")))
        parameter_ = QBParameter::loadParameterWithID(databaseManager(), row.stringForColumn(QStringLiteral("parameter")));
}

void QBComparisonCondition::takeValuesFrom(const QBDatabaseObject& source)
{
    QBCondition::takeValuesFrom(source);
    const auto* comparison = dynamic_cast<const QBComparisonCondition*>(&source);
    if (!comparison)
        return;
    keyPath_ = comparison->keyPath_;
    operator_ = comparison->operator_;
    parameter_ = isBeingImported() ? QBParameter::importParameter(comparison->parameter_, databaseManager())
                                   : QBParameter::copyParameter(comparison->parameter_, databaseManager());
}

std::optional<QBPredicate> QBComparisonCondition::predicate() const
{
    const QVariant value = parameter_ ? parameter_->value() : QVariant();
    if (!value.isValid() && operator_ != u"=" && operator_ != u"!=" && operator_ != u"isEqualToColor:")
        return QBPredicate::falsePredicate();
    QBError error;
    std::optional<QBPredicate> made = QBPredicate::comparisonPredicate(keyPath_, operator_, value, &error);
    if (!made) {
        qCWarning(lcQBRules) << "Condition" << ID() << "cannot compare key path" << keyPath_ << "by" << operator_
                             << ":" << error.message();
        return QBPredicate::falsePredicate();
    }
    return made;
}

QBSynchronizationChangeList QBComparisonCondition::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBCondition::compareWithObject(other);
    const auto* comparison = dynamic_cast<const QBComparisonCondition*>(other);
    if (!comparison)
        return changes;
    QBRulesSupport::addChange(changes, QBSynchronizationChange::compareValue(
                                           QVariant(keyPath_), this, QVariant(comparison->keyPath_), other,
                                           QStringLiteral("ComparisonCondition.keyPath"),
                                           [](QBDatabaseObject* target, const QVariant& value) {
                                               if (auto* node = dynamic_cast<QBComparisonCondition*>(target))
                                                   node->setKeyPath(value.toString());
                                           }));
    QBRulesSupport::addChange(changes, QBSynchronizationChange::compareValue(
                                           QVariant(operator_), this, QVariant(comparison->operator_), other,
                                           QStringLiteral("ComparisonCondition.operator"),
                                           [](QBDatabaseObject* target, const QVariant& value) {
                                               if (auto* node = dynamic_cast<QBComparisonCondition*>(target))
                                                   node->setOperator(value.toString());
                                           }));
    changes += QBSynchronizationChange::compareOwnedReference(
        parameter_, this, comparison->parameter_, other, QStringLiteral("ComparisonCondition.parameter"),
        [](QBDatabaseObject* target, QBDatabaseObject* parameter) {
            if (auto* node = dynamic_cast<QBComparisonCondition*>(target))
                node->setParameter(dynamic_cast<QBParameter*>(parameter));
        });
    return changes;
}

void QBComparisonCondition::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBCondition::encodeWithCoder(coder);
    coder.encodeObject(QVariant(keyPath_), QStringLiteral("keyPath"));
    coder.encodeObject(QVariant(operator_), QStringLiteral("operator"));
    coder.encodeObject(parameter_, QStringLiteral("parameter"));
}

void QBComparisonCondition::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBCondition::initWithCoder(coder);
    keyPath_ = coder.decodeString(QStringLiteral("keyPath"));
    operator_ = coder.decodeString(QStringLiteral("operator"));
    parameter_ = coder.decodeObjectOfClass<QBParameter>(QStringLiteral("parameter"));
}
