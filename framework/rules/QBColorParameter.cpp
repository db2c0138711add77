#include "rules/QBColorParameter.h"

#include "rules/QBRulesSupport.h"

QB_RULES_STORED_CLASS(QBColorParameter, QBParameter, QString(),
                      (QBRulesSupport::customColumns({QStringLiteral("color")})),
                      [](QBClassBuilder<QBColorParameter>& c) {
                          c.property(QStringLiteral("color"), &QBColorParameter::color, &QBColorParameter::setColor);
                          c.dependent(QStringLiteral("value"), {QStringLiteral("color")});
                          c.creatable();
                      })

void QBColorParameter::setColor(const QColor& color)
{
    setStoredValue<QBColorParameter>(color_, color, u"color", &QBColorParameter::setColor);
}

void QBColorParameter::setValue(const QVariant& value)
{
    setColor(value.canConvert<QColor>() ? value.value<QColor>() : QColor());
}

QBDatabaseBinder QBColorParameter::prepareBlock() const
{
    QBDatabaseBinder base = QBParameter::prepareBlock();
    const QColor color = color_;
    return [base, color](QBDatabaseQuery& query) {
        base(query);
        query.setColor(color, QStringLiteral("color"));
    };
}

void QBColorParameter::readColumns(QBDatabaseResultSet& row)
{
    QBParameter::readColumns(row);
    color_ = row.colorForColumn(QStringLiteral("color"));
}

void QBColorParameter::takeValuesFrom(const QBDatabaseObject& source)
{
    QBParameter::takeValuesFrom(source);
    if (const auto* parameter = dynamic_cast<const QBColorParameter*>(&source))
        color_ = parameter->color_;
}

QBSynchronizationChangeList QBColorParameter::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBParameter::compareWithObject(other);
    const auto* parameter = dynamic_cast<const QBColorParameter*>(other);
    QBRulesSupport::addChange(
        changes, QBSynchronizationChange::compareColor(color_, this, parameter ? parameter->color_ : QColor(), other,
                                                       QStringLiteral("ColorParameter.color"),
                                                       [](QBDatabaseObject* target, const QColor& color) {
                                                           if (auto* p = dynamic_cast<QBColorParameter*>(target))
                                                               p->setColor(color);
                                                       }));
    return changes;
}

// The colour travels in its stored text form.
void QBColorParameter::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBParameter::encodeWithCoder(coder);
    coder.encodeObject(color_.isValid() ? QVariant(QBDatabaseQuery::colorText(color_)) : QVariant(),
                       QStringLiteral("color"));
}

void QBColorParameter::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBParameter::initWithCoder(coder);
    const QString text = coder.decodeString(QStringLiteral("color"));
    color_ = text.isEmpty() ? QColor() : QBDatabaseResultSet::colorFromText(text);
}
