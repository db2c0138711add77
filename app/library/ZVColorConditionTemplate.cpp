/*
 * Takes the colour picker the base class builds for a comparison and sets its items to the
 * transaction highlight colours, converted one by one to the variant list setItems takes.
 */
#include "library/ZVColorConditionTemplate.h"

#include "transactions/ZVAbstractTransaction.h"

QB_DEFINE_RUNTIME_CLASS(ZVColorConditionTemplate, QBColorConditionTemplate, [](QBClassBuilder<ZVColorConditionTemplate>&) {})

QBTemplateWidgetPointer ZVColorConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    QBTemplateWidgetPointer picker = QBColorConditionTemplate::createWidgetForObject(condition);
    QVariantList colors;
    for (const QColor& color : ZVAbstractTransaction::highlightColors())
        colors.append(color);
    picker->setItems(colors);
    return picker;
}
