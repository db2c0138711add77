#include "rules/QBConstantParameter.h"

#include "foundation/QBConstant.h"
#include "rules/QBRulesSupport.h"

QB_RULES_STORED_CLASS(QBConstantParameter, QBParameter, QString(),
                      (QBRulesSupport::customColumns({QStringLiteral("constant")})),
                      [](QBClassBuilder<QBConstantParameter>& c) {
                          c.property(QStringLiteral("constant"), &QBConstantParameter::value,
                                     &QBConstantParameter::setValue);
                          c.dependent(QStringLiteral("value"), {QStringLiteral("constant")});
                          c.creatable();
                      })

void QBConstantParameter::setConstant(const QBConstant* constant)
{
    setStoredValue<QBConstantParameter>(constant_, constant, u"constant", &QBConstantParameter::setConstant);
}

QVariant QBConstantParameter::value() const
{
    return constant_ ? QVariant::fromValue(constant_) : QVariant();
}

void QBConstantParameter::setValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<const QBConstant*>())
        setConstant(value.value<const QBConstant*>());
    else if (value.metaType() == QMetaType::fromType<QBConstant*>())
        setConstant(value.value<QBConstant*>());
    else
        setConstant(nullptr);
}

QBDatabaseBinder QBConstantParameter::prepareBlock() const
{
    QBDatabaseBinder base = QBParameter::prepareBlock();
    const QBConstant* constant = constant_;
    return [base, constant](QBDatabaseQuery& query) {
        base(query);
        query.setConstant(constant, QStringLiteral("constant"));
    };
}

void QBConstantParameter::readColumns(QBDatabaseResultSet& row)
{
    QBParameter::readColumns(row);
    constant_ = row.constantForColumn(QStringLiteral("constant"));
}

void QBConstantParameter::takeValuesFrom(const QBDatabaseObject& source)
{
    QBParameter::takeValuesFrom(source);
    if (const auto* parameter = dynamic_cast<const QBConstantParameter*>(&source))
        constant_ = parameter->constant_;
}

QBSynchronizationChangeList QBConstantParameter::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBParameter::compareWithObject(other);
    const auto* parameter = dynamic_cast<const QBConstantParameter*>(other);
    QBRulesSupport::addChange(
        changes, QBSynchronizationChange::compareValue(
                     value(), this, parameter ? parameter->value() : QVariant(), other,
                     QStringLiteral("ConstantParameter.constant"),
                     [](QBDatabaseObject* target, const QVariant& value) {
                         if (auto* p = dynamic_cast<QBConstantParameter*>(target))
                             p->setValue(value);
                     },
                     [](QBDatabaseObject*, const QVariant& value) { return describeValue(value); }));
    return changes;
}

// The constant travels in its stored form ("Class.Name").
void QBConstantParameter::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBParameter::encodeWithCoder(coder);
    coder.encodeObject(constant_ ? QVariant(constant_->ID()) : QVariant(), QStringLiteral("constant"));
}

void QBConstantParameter::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBParameter::initWithCoder(coder);
    const QString text = coder.decodeString(QStringLiteral("constant"));
    constant_ = text.isEmpty() ? nullptr : QBDatabaseResultSet::constantFromText(text);
}
