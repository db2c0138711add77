#include "rules/QBNumberParameter.h"

#include "rules/QBRulesSupport.h"

QB_RULES_STORED_CLASS(QBNumberParameter, QBParameter, QString(),
                      (QBRulesSupport::customColumns({QStringLiteral("number")})),
                      [](QBClassBuilder<QBNumberParameter>& c) {
                          c.property(QStringLiteral("number"), &QBNumberParameter::value,
                                     &QBNumberParameter::setValue);
                          c.dependent(QStringLiteral("value"), {QStringLiteral("number")});
                          c.creatable();
                      })

void QBNumberParameter::setNumber(const std::optional<QBDecimal>& number)
{
    setStoredValue<QBNumberParameter>(number_, number, u"number", &QBNumberParameter::setNumber);
}

QVariant QBNumberParameter::value() const
{
    return number_ ? QVariant::fromValue(*number_) : QVariant();
}

void QBNumberParameter::setValue(const QVariant& value)
{
    if (!value.isValid()) {
        setNumber(std::nullopt);
        return;
    }
    const QBDecimal number = QBDecimal::decimalNumber(value);
    setNumber(number.isNaN() ? std::nullopt : std::optional<QBDecimal>(number));
}

QBDatabaseBinder QBNumberParameter::prepareBlock() const
{
    QBDatabaseBinder base = QBParameter::prepareBlock();
    const std::optional<QBDecimal> number = number_;
    return [base, number](QBDatabaseQuery& query) {
        base(query);
        query.setDecimalNumber(number, QStringLiteral("number"));
    };
}

void QBNumberParameter::readColumns(QBDatabaseResultSet& row)
{
    QBParameter::readColumns(row);
    number_ = row.decimalNumberForColumn(QStringLiteral("number"));
}

void QBNumberParameter::takeValuesFrom(const QBDatabaseObject& source)
{
    QBParameter::takeValuesFrom(source);
    if (const auto* parameter = dynamic_cast<const QBNumberParameter*>(&source))
        number_ = parameter->number_;
}

QBSynchronizationChangeList QBNumberParameter::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBParameter::compareWithObject(other);
    const auto* parameter = dynamic_cast<const QBNumberParameter*>(other);
    QBRulesSupport::addChange(
        changes, QBSynchronizationChange::compareValue(value(), this, parameter ? parameter->value() : QVariant(), other,
                                                       QStringLiteral("NumberParameter.number"),
                                                       [](QBDatabaseObject* target, const QVariant& value) {
                                                           if (auto* p = dynamic_cast<QBNumberParameter*>(target))
                                                               p->setValue(value);
                                                       }));
    return changes;
}

void QBNumberParameter::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBParameter::encodeWithCoder(coder);
    coder.encodeObject(value(), QStringLiteral("number"));
}

void QBNumberParameter::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBParameter::initWithCoder(coder);
    const QBDecimal number = coder.decodeDecimal(QStringLiteral("number"));
    number_ = number.isNaN() ? std::nullopt : std::optional<QBDecimal>(number);
}
