#include "rules/QBStringParameter.h"

#include "rules/QBRulesSupport.h"

QB_RULES_STORED_CLASS(QBStringParameter, QBParameter, QString(),
                      (QBRulesSupport::customColumns({QStringLiteral("string")})),
                      [](QBClassBuilder<QBStringParameter>& c) {
                          c.property(QStringLiteral("string"), &QBStringParameter::string,
                                     &QBStringParameter::setString);
                          c.dependent(QStringLiteral("value"), {QStringLiteral("string")});
                          c.creatable();
                      })

void QBStringParameter::setString(const QString& string)
{
    setStoredValue<QBStringParameter>(string_, string, u"string", &QBStringParameter::setString);
}

void QBStringParameter::setValue(const QVariant& value)
{
    setString(value.isValid() ? value.toString() : QString());
}

QBDatabaseBinder QBStringParameter::prepareBlock() const
{
    QBDatabaseBinder base = QBParameter::prepareBlock();
    const QString string = string_;
    return [base, string](QBDatabaseQuery& query) {
        base(query);
        query.setString(string, QStringLiteral("string"));
    };
}

void QBStringParameter::readColumns(QBDatabaseResultSet& row)
{
    QBParameter::readColumns(row);
    string_ = row.stringForColumn(QStringLiteral("string"));
}

void QBStringParameter::takeValuesFrom(const QBDatabaseObject& source)
{
    QBParameter::takeValuesFrom(source);
    if (const auto* parameter = dynamic_cast<const QBStringParameter*>(&source))
        string_ = parameter->string_;
}

QBSynchronizationChangeList QBStringParameter::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBParameter::compareWithObject(other);
    const auto* parameter = dynamic_cast<const QBStringParameter*>(other);
    QBRulesSupport::addChange(
        changes, QBSynchronizationChange::compareValue(value(), this, parameter ? parameter->value() : QVariant(), other,
                                                       QStringLiteral("StringParameter.string"),
                                                       [](QBDatabaseObject* target, const QVariant& value) {
                                                           if (auto* p = dynamic_cast<QBStringParameter*>(target))
                                                               p->setValue(value);
                                                       }));
    return changes;
}

void QBStringParameter::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBParameter::encodeWithCoder(coder);
    coder.encodeObject(string_.isNull() ? QVariant() : QVariant(string_), QStringLiteral("string"));
}

void QBStringParameter::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBParameter::initWithCoder(coder);
    string_ = coder.decodeString(QStringLiteral("string"));
}
